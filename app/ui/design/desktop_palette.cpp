/*
 * Builds each text style through TextStyle::make, with a line height fixed by the function rather
 * than the caller.
 */
#include "ui/design/desktop_palette.h"

namespace oxlen {

TextStyle desktopTextStyle(QColor color, double letterSpacing, double size, int weight) {
    return TextStyle::make(size, weight, letterSpacing, 1.25, color);
}

TextStyle desktopSerifStyle(double size, QColor color, double letterSpacing) {
    TextStyle s = TextStyle::make(size, 400, letterSpacing, 1.1, color);
    s.families = {QStringLiteral("Georgia"), QStringLiteral("Times New Roman"), QStringLiteral("serif")};
    return s;
}

TextStyle tvTextStyle(double size, QColor color, int weight) {
    TextStyle s = TextStyle::make(size, weight, 0, 0, color);
    // make() requires a spacing, so 0 is passed and then marked as not set.
    s.letterSpacingSet = false;
    return s;
}

}  // namespace oxlen
