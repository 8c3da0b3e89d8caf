#pragma once

// A text style as the theme and the token sets hand it out: families in fallback order, pixel
// size, weight (100..900), letter spacing in pixels, line height as a multiple of the size (0:
// the font's own) and colour. QML reads `font`, `color` and `lineHeight` (pixels, for
// Text.FixedHeight).

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QFont>
#include <QObject>
#include <QStringList>

namespace oxlen {

class TextStyle {
    Q_GADGET
    QML_VALUE_TYPE(textStyle)
    Q_PROPERTY(QStringList families MEMBER families)
    Q_PROPERTY(double size MEMBER size)
    Q_PROPERTY(int weight MEMBER weight)
    Q_PROPERTY(double letterSpacing MEMBER letterSpacing)
    // False when the style leaves the spacing to the surrounding text (the letter spacing is then 0).
    Q_PROPERTY(bool letterSpacingSet MEMBER letterSpacingSet)
    Q_PROPERTY(double height MEMBER height)
    Q_PROPERTY(QColor color MEMBER color)
    Q_PROPERTY(QFont font READ font STORED false)
    Q_PROPERTY(double lineHeight READ lineHeight STORED false)
    Q_PROPERTY(bool hasLineHeight READ hasLineHeight STORED false)
public:
    QStringList families;
    double size = 14;
    int weight = 400;
    double letterSpacing = 0;
    bool letterSpacingSet = true;
    double height = 0;
    QColor color = QColor::fromRgba(0xFFFFFFFF);

    static TextStyle make(double size, int weight, double letterSpacing, double height, QColor color) {
        TextStyle s;
        s.size = size;
        s.weight = weight;
        s.letterSpacing = letterSpacing;
        s.height = height;
        s.color = color;
        return s;
    }

    QFont font() const;
    double lineHeight() const { return size * height; }
    bool hasLineHeight() const { return height > 0; }

    Q_INVOKABLE oxlen::TextStyle withColor(const QColor& c) const;
    Q_INVOKABLE oxlen::TextStyle withWeight(int w) const;
    Q_INVOKABLE oxlen::TextStyle withSize(double s) const;
    Q_INVOKABLE oxlen::TextStyle withLetterSpacing(double spacing) const;
    Q_INVOKABLE oxlen::TextStyle withHeight(double h) const;

    bool operator==(const TextStyle&) const = default;
};

// The twelve styles of the application theme.
class TextTheme {
    Q_GADGET
    QML_VALUE_TYPE(textTheme)
    Q_PROPERTY(oxlen::TextStyle displaySmall MEMBER displaySmall)
    Q_PROPERTY(oxlen::TextStyle headlineLarge MEMBER headlineLarge)
    Q_PROPERTY(oxlen::TextStyle headlineMedium MEMBER headlineMedium)
    Q_PROPERTY(oxlen::TextStyle titleLarge MEMBER titleLarge)
    Q_PROPERTY(oxlen::TextStyle titleMedium MEMBER titleMedium)
    Q_PROPERTY(oxlen::TextStyle titleSmall MEMBER titleSmall)
    Q_PROPERTY(oxlen::TextStyle bodyLarge MEMBER bodyLarge)
    Q_PROPERTY(oxlen::TextStyle bodyMedium MEMBER bodyMedium)
    Q_PROPERTY(oxlen::TextStyle bodySmall MEMBER bodySmall)
    Q_PROPERTY(oxlen::TextStyle labelLarge MEMBER labelLarge)
    Q_PROPERTY(oxlen::TextStyle labelMedium MEMBER labelMedium)
    Q_PROPERTY(oxlen::TextStyle labelSmall MEMBER labelSmall)
public:
    TextStyle displaySmall, headlineLarge, headlineMedium, titleLarge, titleMedium, titleSmall;
    TextStyle bodyLarge, bodyMedium, bodySmall, labelLarge, labelMedium, labelSmall;

    // The table of the application theme, every style in `color`.
    static TextTheme standard(const QColor& color);
    bool operator==(const TextTheme&) const = default;
};

}  // namespace oxlen
