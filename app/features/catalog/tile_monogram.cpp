#include "features/catalog/tile_monogram.h"

#include "l10n/display_format.h"
#include "ui/design/desktop_palette.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace oxlen {

QFont tileMonogramFont(double letterSize) {
    return desktopSerifStyle(letterSize).font();
}

QImage paintTileMonogram(const TileMonogramLook& look) {
    if (look.box.isEmpty()) return {};
    QImage image(look.box, QImage::Format_ARGB32_Premultiplied);
    const double dpr = look.devicePixelRatio > 0 ? look.devicePixelRatio : 1;
    image.setDevicePixelRatio(dpr);
    const double w = look.box.width() / dpr;
    const double h = look.box.height() / dpr;

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // A vertical gradient over a square as wide as the diagonal, turned by 45 degrees: along the
    // direction (1, 1) it runs from half a diagonal before the centre to half a diagonal after.
    const DesktopTone tone = desktopToneFor(look.title);
    const double half = std::hypot(w, h) / 2 / std::sqrt(2.0);
    const QPointF centre(w / 2, h / 2);
    QLinearGradient gradient(centre - QPointF(half, half), centre + QPointF(half, half));
    gradient.setColorAt(0, tone.light);
    gradient.setColorAt(1, tone.dark);
    p.fillRect(QRectF(0, 0, w, h), gradient);

    QFont font = look.font;
    font.setPixelSize(std::max(1, int(std::lround(look.letterSize))));
    p.setFont(font);
    QColor letter(Qt::white);
    letter.setAlphaF(0.55f);
    p.setPen(letter);
    p.drawText(QRectF(0, 0, w, h), Qt::AlignCenter, desktopInitial(look.title));
    return image;
}

}  // namespace oxlen
