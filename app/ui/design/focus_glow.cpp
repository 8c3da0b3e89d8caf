/*
 * Paints a blurred rounded outline into a small square image and lets the scene graph stretch it
 * to the item's size. A colour change clears the cached image and requests an update; the next
 * updatePaintNode paints the image again and uploads it as a texture. A change of size only moves
 * the node's bounds. The image, the dirty flag and the paint count are shared between the setter
 * and the paint step.
 */
#include "ui/design/focus_glow.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGNinePatchNode>
#include <QSGTexture>

#include <cmath>
#include <vector>

namespace oxlen {

namespace {

// Weights reach three sigmas to each side, so sigma 8 gives radius 24 and 49 entries. Dividing by
// the sum makes them add up to 1, which keeps evenly filled areas at their level.
std::vector<float> gaussianKernel(int sigma) {
    const int radius = 3 * sigma;
    std::vector<float> kernel(2 * radius + 1);
    float sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        kernel[i + radius] = std::exp(-float(i * i) / float(2 * sigma * sigma));
        sum += kernel[i + radius];
    }
    for (float& k : kernel) k /= sum;
    return kernel;
}

// Blurs an alpha mask (one byte a pixel) in place, rows then columns.
void blurAlpha(QImage& mask, int sigma) {
    const std::vector<float> kernel = gaussianKernel(sigma);
    const int radius = int(kernel.size() / 2);
    const int w = mask.width(), h = mask.height();
    // Each row or column is collected here first; writing straight into the mask would feed
    // blurred pixels into the sums of their neighbours.
    std::vector<float> line(std::max(w, h));
    for (int y = 0; y < h; ++y) {
        uchar* row = mask.scanLine(y);
        for (int x = 0; x < w; ++x) {
            float v = 0;
            for (int k = -radius; k <= radius; ++k) {
                const int xx = x + k;
                // Pixels beyond the edge count as empty and the weights are not rescaled, so the
                // glow fades towards the border.
                if (xx >= 0 && xx < w) v += kernel[k + radius] * row[xx];
            }
            line[x] = v;
        }
        for (int x = 0; x < w; ++x) row[x] = uchar(std::lround(std::min(255.0f, line[x])));
    }
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            float v = 0;
            for (int k = -radius; k <= radius; ++k) {
                const int yy = y + k;
                if (yy >= 0 && yy < h) v += kernel[k + radius] * mask.scanLine(yy)[x];
            }
            line[y] = v;
        }
        for (int y = 0; y < h; ++y) mask.scanLine(y)[x] = uchar(std::lround(std::min(255.0f, line[y])));
    }
}

}  // namespace

FocusGlow::FocusGlow(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
}

void FocusGlow::setColor(const QColor& color) {
    if (color_ == color) return;
    color_ = color;
    // A null image tells updatePaintNode to paint again; the dirty flag alone would upload the old
    // picture.
    image_ = QImage();
    textureDirty_ = true;
    update();
    Q_EMIT colorChanged();
}

int FocusGlow::patchCorner() {
    // 27 + 14 + 1 = 42 pixels: the outset, the rounding and one more pixel.
    return kOutset + kRadius + 1;
}

QImage FocusGlow::glowImage(const QColor& color) {
    const int corner = patchCorner();
    // Two corners of 42 and the middle pixel make 85.
    const int size = 2 * corner + 1;
    QImage mask(size, size, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor(0, 0, 0, 255), kStroke);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The box starts at 27 and the stroke's outer edge at 24, so a blur of radius 24 just
        // reaches the image border.
        const QRectF box(kOutset, kOutset, size - 2 * kOutset, size - 2 * kOutset);
        p.drawRoundedRect(box, kRadius, kRadius);
    }
    blurAlpha(mask, kSigma);
    QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
    // Halves the colour's own alpha: for an opaque colour, a mask value of 200 becomes 100.
    const double alpha = color.alphaF() * 0.5;
    for (int y = 0; y < size; ++y) {
        const uchar* m = mask.constScanLine(y);
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < size; ++x) {
            const int a = int(std::lround(m[x] * alpha));
            o[x] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), a));
        }
    }
    return out;
}

QSGNode* FocusGlow::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<QSGNinePatchNode*>(old);
    if (!node) {
        node = window()->createNinePatchNode();
        // A new node has no texture yet. If the image is still cached, it is uploaded again
        // without being painted.
        textureDirty_ = true;
    }
    if (textureDirty_) {
        if (image_.isNull()) {
            image_ = glowImage(color_);
            ++paintCount_;
        }
        node->setTexture(window()->createTextureFromImage(image_));
        textureDirty_ = false;
    }
    const double c = patchCorner();
    node->setBounds(boundingRect());
    node->setDevicePixelRatio(1.0);
    // Margins of 42 on each side leave the single middle row and column of the 85-pixel image to
    // stretch.
    node->setPadding(c, c, c, c);
    node->update();
    return node;
}

}  // namespace oxlen
