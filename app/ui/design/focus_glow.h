#pragma once

// The glow under the focus ring: a rounded rectangle of corner radius 14 stroked 6 px wide in the
// ring colour at 50 %, blurred with sigma 8, drawn as a nine-patch so that it follows the ring's
// gliding box without being painted again. Painted once per colour. The item is the ring box
// grown by `kOutset` on every side.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QImage>
#include <QQuickItem>

namespace oxlen {

class FocusGlow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(double outset READ outset CONSTANT)
public:
    static constexpr int kRadius = 14;
    static constexpr int kStroke = 6;
    static constexpr int kSigma = 8;
    // How far the glow reaches outside the ring box: half the stroke and three sigmas.
    static constexpr int kOutset = kStroke / 2 + 3 * kSigma;

    explicit FocusGlow(QQuickItem* parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor& color);
    double outset() const { return kOutset; }
    int paintCount() const { return paintCount_; }

    // The nine-patch image of a colour: corners of `patchCorner()` pixels, a one-pixel middle.
    static QImage glowImage(const QColor& color);
    static int patchCorner();

Q_SIGNALS:
    void colorChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
    QColor color_ = QColor::fromRgba(0xFFFF0A78);
    QImage image_;
    bool textureDirty_ = true;
    int paintCount_ = 0;
};

}  // namespace oxlen
