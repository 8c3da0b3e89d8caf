/*
 * Turns a file path and a decode width into a softened picture and draws it as one scene graph
 * texture. Either setter leads to reload(), which takes the picture from the run's cache, or
 * blanks the item and has a worker decode and blur it. The result passes through show(), which
 * marks the texture stale so that updatePaintNode() uploads it for a later frame. ticket_ ties a
 * worker's result to the request that started it. The cache has no lock, so the worker's part,
 * makeBlurred(), stays away from it.
 */
#include "features/desktop/detail/blurred_artwork.h"

#include "core/util/async.h"

#include <QCache>
#include <QImageReader>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QSGTexture>

#include <algorithm>
#include <cmath>
#include <vector>

namespace oxlen {

namespace {

// The width comes first and holds no bar, so a path with a bar in it cannot collide with another
// key: 1200 and /a.jpg give "1200|/a.jpg".
QString keyOf(const QString& file, int width) {
    return QString::number(width) + u'|' + file;
}

// Blurred pictures of the run, at most 48 MB of pixels.
QCache<QString, QImage>& blurCache() {
    // Costs are in KiB, as reload() counts them. A 1200 by 675 picture at four bytes a pixel costs
    // 3164, so fifteen such pictures fit before the least recently used one goes.
    static QCache<QString, QImage> cache(48 * 1024);
    return cache;
}

// Sigma must be above 0, as it divides. Sigma 2 gives radius 6 and 13 weights, which are scaled to
// add up to 1 so that a flat area keeps its brightness.
std::vector<float> kernelFor(double sigma) {
    const int radius = std::max(1, int(std::ceil(sigma * 3)));
    std::vector<float> k(std::size_t(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const double v = std::exp(-(i * i) / (2 * sigma * sigma));
        k[std::size_t(i + radius)] = float(v);
        sum += v;
    }
    for (float& v : k) v = float(v / sum);
    return k;
}

// One pass along rows (or columns when `vertical`), from `in` into `out`.
void blurPass(const QImage& in, QImage& out, const std::vector<float>& k, bool vertical) {
    const int w = in.width(), h = in.height();
    const int radius = int(k.size() / 2);
    for (int y = 0; y < h; ++y) {
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            float a = 0, r = 0, g = 0, b = 0;
            for (int i = -radius; i <= radius; ++i) {
                // Past an edge the border pixel repeats: at x = 0 with radius 6, the seven samples
                // from -6 to 0 all read column 0.
                const int sx = vertical ? x : std::clamp(x + i, 0, w - 1);
                const int sy = vertical ? std::clamp(y + i, 0, h - 1) : y;
                const QRgb p = reinterpret_cast<const QRgb*>(in.constScanLine(sy))[sx];
                const float f = k[std::size_t(i + radius)];
                a += f * float(qAlpha(p));
                r += f * float(qRed(p));
                g += f * float(qGreen(p));
                b += f * float(qBlue(p));
            }
            dst[x] = qRgba(int(r + 0.5f), int(g + 0.5f), int(b + 0.5f), int(a + 0.5f));
        }
    }
}

}  // namespace

BlurredArtwork::BlurredArtwork(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
}

BlurredArtwork::~BlurredArtwork() = default;

void BlurredArtwork::setFile(const QString& file) {
    if (file == file_) return;
    file_ = file;
    Q_EMIT fileChanged();
    reload();
}

void BlurredArtwork::setDecodeWidth(int width) {
    if (width == decodeWidth_) return;
    decodeWidth_ = width;
    Q_EMIT decodeWidthChanged();
    reload();
}

QImage BlurredArtwork::gaussianBlur(const QImage& image, double sigma) {
    if (image.isNull()) return {};
    const QImage in = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const std::vector<float> k = kernelFor(sigma);
    QImage across(in.size(), QImage::Format_ARGB32_Premultiplied);
    // Two one-dimensional passes take 13 + 13 samples a pixel at radius 6, where a square kernel
    // would take 169. Each needs a target apart from its source, since neighbours must still be
    // unblurred when they are read.
    blurPass(in, across, k, false);
    QImage out(in.size(), QImage::Format_ARGB32_Premultiplied);
    blurPass(across, out, k, true);
    return out;
}

QImage BlurredArtwork::makeBlurred(const QString& file, int width, double sigma) {
    QImageReader reader(file);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Pictures are scaled down but never up: 3840 by 2160 at width 1200 decodes as 1200 by 675.
    // When the size cannot be told beforehand, the picture is decoded in full.
    if (size.isValid() && width > 0 && size.width() > width)
        reader.setScaledSize(QSize(width, std::max(1, size.height() * width / size.width())));
    const QImage decoded = reader.read();
    if (decoded.isNull()) return {};
    return gaussianBlur(decoded, sigma);
}

QImage BlurredArtwork::cached(const QString& file, int width) {
    const QImage* found = blurCache().object(keyOf(file, width));
    return found ? *found : QImage();
}

void BlurredArtwork::reload() {
    // Taken even when the file is empty or cached, so that a worker still busy with an earlier
    // request cannot replace what is shown now.
    const quint64 ticket = ++ticket_;
    if (file_.isEmpty()) {
        show({}, false);
        return;
    }
    if (const QImage hit = cached(file_, decodeWidth_); !hit.isNull()) {
        show(hit, false);
        return;
    }
    // Nothing of another file or width meanwhile.
    show({}, false);
    const QString file = file_;
    const int width = decodeWidth_;
    thenOn(runOnWorker([file, width] { return makeBlurred(file, width); }), this,
           [this, ticket, file, width](QFuture<QImage> done) {
               if (ticket != ticket_) return;
               QImage made;
               try {
                   made = done.result();
               } catch (...) {
               }
               // Failures are not kept, so a later request tries the file again. The cache owns
               // its copy and may delete it at once when it is too big; show() uses `made`, which
               // is unaffected.
               if (!made.isNull())
                   blurCache().insert(keyOf(file, width), new QImage(made), int(made.sizeInBytes() / 1024));
               show(made, made.isNull());
           });
}

void BlurredArtwork::show(const QImage& image, bool failed) {
    const bool wasReady = ready(), wasFailed = failed_;
    image_ = image;
    failed_ = failed;
    textureDirty_ = true;
    update();
    if (wasReady != ready() || wasFailed != failed_) Q_EMIT readyChanged();
}

QSGNode* BlurredArtwork::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<QSGSimpleTextureNode*>(old);
    if (image_.isNull() || width() <= 0 || height() <= 0 || !window()) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = new QSGSimpleTextureNode;
        // The node frees its texture when it gets another or goes. A new node has none, so the
        // picture is uploaded again even if an earlier node had it.
        node->setOwnsTexture(true);
        textureDirty_ = true;
    }
    if (textureDirty_) {
        node->setTexture(window()->createTextureFromImage(image_));
        textureDirty_ = false;
    }
    node->setFiltering(QSGTexture::Linear);
    // Cover: the picture's middle part with the item's proportions.
    const QSizeF box = size();
    const QSizeF picture = image_.size();
    // For a 1200 by 675 picture in an 800 by 800 item the larger ratio, 800 / 675, wins: the
    // source is 675 by 675, starting at x = 262.5.
    const double scale = std::max(box.width() / picture.width(), box.height() / picture.height());
    const QSizeF shown(box.width() / scale, box.height() / scale);
    node->setSourceRect(
        QRectF(QPointF((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2), shown));
    node->setRect(QRectF(QPointF(0, 0), box));
    return node;
}

}  // namespace oxlen

#include "moc_blurred_artwork.cpp"
