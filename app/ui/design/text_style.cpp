/*
 * Turns a style's plain values into a QFont and derives variants of a style. The with… methods
 * change a copy and leave the original alone, so calls can be chained; TextTheme::standard fills
 * its table from TextStyle::make.
 */
#include "ui/design/text_style.h"

#include <cmath>

namespace oxlen {

QFont TextStyle::font() const {
    QFont f;
    // With no families set, the application's default font family stays in force.
    if (!families.isEmpty()) f.setFamilies(families);
    // QFont rejects pixel sizes of 0 or less, hence the minimum of 1; 12.5 rounds to 13.
    f.setPixelSize(std::max(1, int(std::lround(size))));
    f.setWeight(QFont::Weight(weight));
    f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

TextStyle TextStyle::withColor(const QColor& c) const {
    TextStyle s = *this;
    s.color = c;
    return s;
}

TextStyle TextStyle::withWeight(int w) const {
    TextStyle s = *this;
    s.weight = w;
    return s;
}

TextStyle TextStyle::withSize(double size) const {
    TextStyle s = *this;
    s.size = size;
    return s;
}

TextStyle TextStyle::withLetterSpacing(double spacing) const {
    TextStyle s = *this;
    s.letterSpacing = spacing;
    s.letterSpacingSet = true;
    return s;
}

TextStyle TextStyle::withHeight(double h) const {
    TextStyle s = *this;
    s.height = h;
    return s;
}

TextTheme TextTheme::standard(const QColor& c) {
    TextTheme t;
    t.displaySmall = TextStyle::make(36, 700, -0.8, 1.1, c);
    t.headlineLarge = TextStyle::make(34, 800, -0.8, 1.05, c);
    t.headlineMedium = TextStyle::make(28, 700, -0.6, 1.15, c);
    t.titleLarge = TextStyle::make(22, 600, -0.4, 1.3, c);
    t.titleMedium = TextStyle::make(17, 600, -0.3, 1.4, c);
    t.titleSmall = TextStyle::make(15, 600, -0.2, 1.4, c);
    t.bodyLarge = TextStyle::make(17, 400, -0.3, 1.6, c);
    t.bodyMedium = TextStyle::make(15, 400, -0.2, 1.55, c);
    t.bodySmall = TextStyle::make(13, 400, -0.1, 1.5, c);
    t.labelLarge = TextStyle::make(15, 600, -0.2, 0, c);
    t.labelMedium = TextStyle::make(13, 600, -0.1, 0, c);
    t.labelSmall = TextStyle::make(11, 600, 0, 0, c);
    return t;
}

}  // namespace oxlen

#include "moc_text_style.cpp"
