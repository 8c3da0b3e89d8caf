/*
 * Derives a full set of colour roles from the five theme colours and a flag for dark or light.
 * build() copies some roles straight from the theme, takes others from fixed values, and computes
 * the rest with the three helpers: a changed alpha, a blend over an opaque colour, or another
 * lightness of the same hue. The helpers keep no state and return new colours.
 */
#include "ui/design/color_scheme.h"

#include <algorithm>
#include <cmath>

namespace oxlen {

namespace {
QColor argb(QRgb value) {
    return QColor::fromRgba(value);
}
const QColor white = argb(0xFFFFFFFF);
}  // namespace

ThemeColors ThemeColors::dark() {
    return {argb(0xFFF5F7FA), argb(0xFFB3BDC8), argb(0xFFFF0A78), argb(0xFF05070C), argb(0xFF101820)};
}

ThemeColors ThemeColors::light() {
    return {argb(0xFF0A0D0F), argb(0xFF5A6470), argb(0xFFC90059), argb(0xFFFAFAFA), white};
}

QColor withOpacity(const QColor& color, double opacity) {
    QColor c = color;
    // Rounded to the nearest step: 0.12 gives 30.6 and so 31, 0.15 gives 38.25 and so 38. The
    // clamp keeps an opacity outside 0..1 valid.
    c.setAlpha(std::clamp(int(std::lround(opacity * 255)), 0, 255));
    return c;
}

QColor over(const QColor& top, double a, const QColor& bottom) {
    // Moves each channel from bottom towards top by the share a. White at 0.03 over 0xFF101820
    // turns 16, 24, 32 into 23, 31, 39, which is 0xFF171F27. The result is opaque, as the alpha of
    // both inputs is ignored.
    auto mix = [a](int t, int b) { return std::clamp(int(std::lround(b + (t - b) * a)), 0, 255); };
    return QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()), mix(top.blue(), bottom.blue()));
}

// The tone is used as HSL lightness, so 20 means 0.2. A grey has no hue and reports -1, which is
// raised to 0 to be accepted by fromHslF. Returning to RGB also matters for comparison, since
// QColor's == looks at the colour model.
QColor toneOf(const QColor& color, int tone) {
    const QColor hsl = color.toHsl();
    const QColor c =
        QColor::fromHslF(std::max(0.0f, hsl.hslHueF()), hsl.hslSaturationF(), std::clamp(tone, 0, 100) / 100.0f);
    return QColor::fromRgba(c.rgba());  // 8 bits per channel, as every other colour
}

ColorScheme ColorScheme::build(bool dark, const ThemeColors& c) {
    // Shadow and scrim are not assigned below and keep the black of their initializers.
    ColorScheme s;
    s.dark = dark;
    s.surface = c.background;
    s.primary = c.brand;
    s.secondary = argb(0xFF18D8FF);
    s.onSurface = c.text;
    s.onSurfaceVariant = c.muted;
    s.primaryContainer = withOpacity(c.brand, dark ? 0.15 : 0.12);
    s.onSecondaryContainer = dark ? s.secondary : argb(0xFF006974);
    s.secondaryContainer = withOpacity(s.secondary, dark ? 0.12 : 0.15);
    if (dark) {
        s.onPrimary = argb(0xFF0A0206);
        s.outline = argb(0xFF404854);
        s.outlineVariant = argb(0xFF1A2028);
        s.surfaceContainerLowest = argb(0xFF0B1015);
        s.surfaceContainerLow = c.surface;
        // On dark, higher containers are lighter: 3, 5 and 8 percent of white over the same
        // surface.
        s.surfaceContainer = over(white, 0.03, c.surface);
        s.surfaceContainerHigh = over(white, 0.05, c.surface);
        s.surfaceContainerHighest = over(white, 0.08, c.surface);
        s.onPrimaryContainer = c.brand;
        s.error = argb(0xFFFF5555);
    } else {
        s.onPrimary = white;
        s.outline = argb(0xFFB0B8C0);
        s.outlineVariant = argb(0xFFE0E4E8);
        s.surfaceContainerLowest = white;
        s.surfaceContainerLow = argb(0xFFF0F3F5);
        s.surfaceContainer = argb(0xFFE9EEEB);
        s.surfaceContainerHigh = argb(0xFFE2E8E4);
        s.surfaceContainerHighest = argb(0xFFD8E0DB);
        s.onPrimaryContainer = argb(0xFF85003A);
        s.error = argb(0xFFD32F2F);
    }
    // Roles the theme leaves to the seeded palette: the "on" colours of the accents.
    s.onSecondary = dark ? toneOf(s.secondary, 20) : white;
    s.onError = dark ? toneOf(s.error, 20) : white;
    return s;
}

}  // namespace oxlen

#include "moc_color_scheme.cpp"
