#pragma once

// Artwork as the screens show it: decoded at the caller's width (never larger than the file),
// then fitted into its box and given its rounded corners in the pixels themselves (Qt 6.4 has no
// shader effect for that; a mask per card costs a quarter of the scroll speed). Both run on a
// worker: plain values in, a plain image out.

#include <QImage>
#include <QSize>
#include <QString>

namespace oxlen {

enum class ArtworkFit { Contain, Cover, Fill };

// The file's image at `decodeWidth` pixels wide (its own width when narrower or when the width is
// not above 0); a null image when the file is missing or does not decode.
QImage decodeArtwork(const QString& path, int decodeWidth);

// `image` fitted into a box of `box` pixels with the alignment, corners of `radius` pixels
// transparent outside the rounded rectangle (antialiased). Premultiplied ARGB; null for an empty
// box or image.
QImage composeArtwork(const QImage& image, QSize box, ArtworkFit fit, Qt::Alignment alignment, double radius);

}  // namespace oxlen
