/*
 * Paints the tile from five properties that share one change signal, which the constructor ties to
 * update(), so a change to any of them schedules a new paint().
 */
#include "ui/design/gradient_tile.h"

#include <QLinearGradient>
#include <QPainter>

namespace oxlen {

GradientTile::GradientTile(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &GradientTile::changed, this, [this] { update(); });
}

void GradientTile::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF box = boundingRect();
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, startColor_);
    gradient.setColorAt(1, endColor_);
    painter->setBrush(gradient);
    if (borderWidth_ > 0) {
        painter->setPen(QPen(borderColor_, borderWidth_));
    } else {
        painter->setPen(Qt::NoPen);
    }
    // A pen is centred on its path, so half of it would fall outside the item. With a width of 2
    // and a radius of 8 the path moves in by 1 and takes radius 7.
    const double inset = borderWidth_ / 2;
    painter->drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), radius_ - inset, radius_ - inset);
}

}  // namespace oxlen

#include "moc_gradient_tile.cpp"
