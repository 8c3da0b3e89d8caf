#pragma once

// A blurred rounded rectangle, stroked or filled: the focus ring's glow and the toast's shadow.
// Drawn as a nine-patch, so it follows a gliding or growing box without being painted again; it
// is painted once per look (colour, radius, stroke, blur). The item is the shape's box grown by
// `outset` on every side (how far the blur reaches).

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QImage>
#include <QQuickItem>

namespace oxlen {

class SoftShape : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY lookChanged)
    Q_PROPERTY(int cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY lookChanged)
    // 0: filled.
    Q_PROPERTY(int strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY lookChanged)
    Q_PROPERTY(int sigma READ sigma WRITE setSigma NOTIFY lookChanged)
    Q_PROPERTY(int outset READ outset NOTIFY lookChanged)
public:
    struct Look {
        QColor color = QColor::fromRgba(0x80FF0A78);
        int cornerRadius = 14;
        int strokeWidth = 6;
        int sigma = 8;
        bool operator==(const Look&) const = default;
    };

    explicit SoftShape(QQuickItem* parent = nullptr);

    QColor color() const { return look_.color; }
    void setColor(const QColor& color);
    int cornerRadius() const { return look_.cornerRadius; }
    void setCornerRadius(int radius);
    int strokeWidth() const { return look_.strokeWidth; }
    void setStrokeWidth(int width);
    int sigma() const { return look_.sigma; }
    void setSigma(int sigma);
    int outset() const { return outsetOf(look_); }
    int paintCount() const { return paintCount_; }

    static int outsetOf(const Look& look) { return look.strokeWidth / 2 + 3 * look.sigma; }
    // The nine-patch image of a look: corners of `patchCorner` pixels around a one-pixel middle.
    static QImage image(const Look& look);
    static int patchCorner(const Look& look) { return outsetOf(look) + look.cornerRadius + look.strokeWidth + 1; }

Q_SIGNALS:
    void lookChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
    void setLook(const Look& look);

    Look look_;
    QImage image_;
    bool textureDirty_ = true;
    int paintCount_ = 0;
};

}  // namespace oxlen
