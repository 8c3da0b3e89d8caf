#pragma once

// The colours the desktop shell and pages use for the same roles everywhere, and the text-style
// functions of the desktop and TV-style views.

#include "ui/design/text_style.h"

#include <QColor>

namespace oxlen {

namespace desktop_palette {
inline constexpr QRgb pageBackground = 0xFF101114;  // window and page background
inline constexpr QRgb fieldFill = 0xFF14151A;       // field fill, unselected segment
inline constexpr QRgb groupFill = 0xFF191A1F;       // settings groups, fact boxes, editor rows
inline constexpr QRgb dialogFill = 0xFF1B1C21;      // dialogs, the search palette, filter panels
inline constexpr QRgb menuFill = 0xFF202126;        // menus, search fields, header strips, disabled filled button
inline constexpr QRgb selectedFill = 0xFF2B2029;    // selected row or chip (accent-tinted)
inline constexpr QRgb quietBorder = 0xFF2A2B31;     // quiet borders and dividers
inline constexpr QRgb cardBorder = 0xFF303139;      // card, chip and picker borders
inline constexpr QRgb fieldBorder = 0xFF33343D;
inline constexpr QRgb outlinedBorder = 0xFF3A3B44;
inline constexpr QRgb text = 0xFFF4F3F5;
inline constexpr QRgb secondaryText = 0xFFE1E1E7;  // also outlined button text
inline constexpr QRgb mutedText = 0xFF9799A4;      // muted text and labels
inline constexpr QRgb hintText = 0xFF9094A0;       // section headings, hints, disabled text
inline constexpr QRgb sidebarText = 0xFFAAAEB9;    // unselected sidebar items, key hints
inline constexpr QRgb accent = 0xFFFC287C;         // focus, cursor, selected sidebar icon
inline constexpr QRgb accentText = 0xFFFF78AA;     // selected labels, text buttons
inline constexpr QRgb filledButton = 0xFFDF1C69;
inline constexpr QRgb selectedChip = 0xFFA6496C;  // border and text of a selected chip
inline constexpr QRgb success = 0xFF64C99B;       // success and watched marks
inline constexpr QRgb error = 0xFFFF8A8A;
inline constexpr QRgb hoverFill = 0x0CFFFFFF;  // white at 5 %
inline constexpr QRgb barrier = 0xCC08090C;    // behind desktop dialogs
}  // namespace desktop_palette

// The desktop text style: the platform's default font, line height 1.25.
TextStyle desktopTextStyle(QColor color = QColor::fromRgba(desktop_palette::text), double letterSpacing = 0,
                           double size = 13, int weight = 400);
// The serif heading style of the desktop pages: Georgia, else Times New Roman, else the system's
// serif; weight 400, line height 1.1.
TextStyle desktopSerifStyle(double size, QColor color = QColor::fromRgba(desktop_palette::text),
                            double letterSpacing = 0);
// The style of the TV-style controls; the letter spacing is left to the surrounding text unless
// given.
TextStyle tvTextStyle(double size, QColor color = QColor::fromRgba(0xFFF5F7FA), int weight = 400);

}  // namespace oxlen
