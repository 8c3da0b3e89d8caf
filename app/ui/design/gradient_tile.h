#pragma once

// A rounded tile filled with a diagonal gradient (top left to bottom right) and a border: the
// empty state's icon tile. Qt Quick's own gradients run only horizontally or vertically.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QQuickPaintedItem>

namespace oxlen {

class GradientTile : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor startColor MEMBER startColor_ NOTIFY changed)
    Q_PROPERTY(QColor endColor MEMBER endColor_ NOTIFY changed)
    Q_PROPERTY(QColor borderColor MEMBER borderColor_ NOTIFY changed)
    Q_PROPERTY(double borderWidth MEMBER borderWidth_ NOTIFY changed)
    Q_PROPERTY(double radius MEMBER radius_ NOTIFY changed)
public:
    explicit GradientTile(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void changed();

private:
    QColor startColor_, endColor_, borderColor_;
    double borderWidth_ = 0;
    double radius_ = 0;
};

}  // namespace oxlen
