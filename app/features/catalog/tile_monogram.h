#pragma once

// The monogram of a tile without artwork as one picture: a diagonal gradient from the title's
// light tone at the top left to its dark tone at the bottom right, and the title's letter in the
// desktop's serif style, white at 55 %, in the middle. Safe on a worker.

#include <QFont>
#include <QImage>
#include <QSize>
#include <QString>

namespace oxlen {

struct TileMonogramLook {
    QSize box;  // in pixels
    double devicePixelRatio = 1;
    QString title;
    double letterSize = 40;  // in device-independent pixels
    QFont font;              // the serif style's font; its size is set here
};

// The look's font for `letterSize`.
QFont tileMonogramFont(double letterSize);

QImage paintTileMonogram(const TileMonogramLook& look);

}  // namespace oxlen
