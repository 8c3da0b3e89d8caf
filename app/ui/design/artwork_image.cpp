/*
 * Turns an artwork file into the pixels an item draws, in two independent steps. Decoding limits
 * the width while the file is read, and composing scales, aligns and clips that image into a box.
 * Neither step keeps state between calls, and a null image is how both report that there is
 * nothing to show.
 */
#include "ui/design/artwork_image.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace oxlen {

QImage decodeArtwork(const QString& path, int decodeWidth) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (decodeWidth > 0 && size.isValid() && size.width() > decodeWidth) {
        // The height follows the file's proportions: 1000 x 1500 at width 200 gives 300. A very
        // flat file would round to 0, an empty size, hence the minimum of 1.
        const int height = std::max(1, int(std::lround(double(size.height()) * decodeWidth / size.width())));
        reader.setScaledSize(QSize(decodeWidth, height));
    }
    QImage image = reader.read();
    if (image.isNull()) return {};
    return image;
}

QImage composeArtwork(const QImage& image, QSize box, ArtworkFit fit, Qt::Alignment alignment, double radius) {
    if (image.isNull() || box.isEmpty()) return {};
    QImage out(box, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    const QSizeF source = image.size();
    QSizeF drawn = box;
    if (fit != ArtworkFit::Fill) {
        const double sx = box.width() / source.width();
        const double sy = box.height() / source.height();
        // The larger scale covers the box, the smaller fits inside it. For 200 x 100 in a 100 x
        // 100 box, cover takes 1 and overflows sideways (x = -50); contain takes 0.5 and leaves 25
        // above and below.
        const double scale = fit == ArtworkFit::Cover ? std::max(sx, sy) : std::min(sx, sy);
        drawn = source * scale;
    }
    double x = (box.width() - drawn.width()) / 2;
    double y = (box.height() - drawn.height()) / 2;
    if (alignment & Qt::AlignLeft) x = 0;
    if (alignment & Qt::AlignRight) x = box.width() - drawn.width();
    if (alignment & Qt::AlignTop) y = 0;
    if (alignment & Qt::AlignBottom) y = box.height() - drawn.height();
    const QRectF target(QPointF(x, y), drawn);

    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (radius > 0) {
        // The picture's visible part gets the corners: the box for cover and fill, the picture for
        // contain.
        QPainterPath clip;
        clip.addRoundedRect(target.intersected(QRectF(QPointF(0, 0), QSizeF(box))), radius, radius);
        painter.setClipPath(clip);
    }
    painter.drawImage(target, image);
    painter.end();
    return out;
}

}  // namespace oxlen
