/*
 * Renders a blurred box into a small image and lets the scene graph stretch it. Each setter copies
 * the look, changes one value and passes it to setLook, which drops the cached image and requests
 * a repaint. updatePaintNode then paints the image if there is none, uploads it as a texture and
 * refits the nine-patch to the item's bounds, so a resize alone costs no new image.
 */
#include "ui/design/soft_shape.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGNinePatchNode>
#include <QSGTexture>

#include <cmath>
#include <vector>

namespace oxlen {

namespace {

// Weights reach 3 sigma to each side and are divided by their sum, so a flat area keeps its value.
// Sigma 8 gives radius 24 and 49 weights. Sigma must not be 0, as it is a divisor.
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
    std::vector<float> line(std::max(w, h));
    for (int y = 0; y < h; ++y) {
        uchar* row = mask.scanLine(y);
        for (int x = 0; x < w; ++x) {
            float v = 0;
            for (int k = -radius; k <= radius; ++k) {
                const int xx = x + k;
                // Pixels beyond the edge count as 0 and the weights are not rescaled, so the blur
                // fades out there.
                if (xx >= 0 && xx < w) v += kernel[k + radius] * row[xx];
            }
            // Results wait in a buffer because the following pixels still need the unblurred row.
            line[x] = v;
        }
        // Rounding errors can push the sum just over 255, which would wrap in a uchar.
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

SoftShape::SoftShape(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
}

void SoftShape::setLook(const Look& look) {
    if (look_ == look) return;
    look_ = look;
    image_ = QImage();
    textureDirty_ = true;
    update();
    Q_EMIT lookChanged();
}

void SoftShape::setColor(const QColor& color) {
    Look l = look_;
    l.color = color;
    setLook(l);
}

void SoftShape::setCornerRadius(int radius) {
    Look l = look_;
    l.cornerRadius = std::max(0, radius);
    setLook(l);
}

void SoftShape::setStrokeWidth(int width) {
    Look l = look_;
    l.strokeWidth = std::max(0, width);
    setLook(l);
}

void SoftShape::setSigma(int sigma) {
    Look l = look_;
    l.sigma = std::max(1, sigma);
    setLook(l);
}

// The default look has outset 3 + 24 = 27 and corner 27 + 14 + 6 + 1 = 48, so the image is 97
// pixels square.
QImage SoftShape::image(const Look& look) {
    const int corner = patchCorner(look);
    const int size = 2 * corner + 1;
    const int outset = outsetOf(look);
    QImage mask(size, size, QImage::Format_Alpha8);
    mask.fill(0);
    {
        // The scope ends the painter before blurAlpha writes to the same image.
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(outset, outset, size - 2 * outset, size - 2 * outset);
        if (look.strokeWidth > 0) {
            // The pen is centred on the box's edge, which is why outsetOf counts half the stroke
            // width.
            p.setPen(QPen(QColor(0, 0, 0, 255), look.strokeWidth));
            p.setBrush(Qt::NoBrush);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 255));
        }
        p.drawRoundedRect(box, look.cornerRadius, look.cornerRadius);
    }
    blurAlpha(mask, look.sigma);
    QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
    const QColor c = look.color;
    for (int y = 0; y < size; ++y) {
        const uchar* m = mask.constScanLine(y);
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < size; ++x) {
            const int a = int(std::lround(m[x] * c.alphaF()));
            o[x] = qPremultiply(qRgba(c.red(), c.green(), c.blue(), a));
        }
    }
    return out;
}

QSGNode* SoftShape::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<QSGNinePatchNode*>(old);
    if (!node) {
        // A new node has no texture, but a cached image_ can be uploaded again without painting.
        node = window()->createNinePatchNode();
        textureDirty_ = true;
    }
    if (textureDirty_) {
        if (image_.isNull()) {
            image_ = image(look_);
            ++paintCount_;
        }
        node->setTexture(window()->createTextureFromImage(image_));
        textureDirty_ = false;
    }
    const double c = patchCorner(look_);
    node->setBounds(boundingRect());
    node->setDevicePixelRatio(1.0);
    node->setPadding(c, c, c, c);
    // A nine-patch node applies its setters only on update(), so this comes last.
    node->update();
    return node;
}

}  // namespace oxlen

#include "moc_soft_shape.cpp"
