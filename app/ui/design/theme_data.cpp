/*
 * Builds whole themes as values and blends between them. build derives a ColorScheme from the few
 * input colours and then fills each control style from both; player starts from the dark result,
 * and desktopForm repaints parts of a given theme with the fixed desktop palette. lerp mixes two
 * finished themes and treats the optional token sets separately, because either side may lack
 * them.
 */
#include "ui/design/theme_data.h"

#include "ui/design/desktop_palette.h"
#include "ui/design/gadget_lerp.h"

namespace oxlen {

namespace {

// Takes 0xAARRGGBB. fromRgba keeps the alpha byte, which the QColor constructor for a QRgb would
// ignore.
QColor argb(QRgb value) {
    return QColor::fromRgba(value);
}

// The label takes the foreground colour, whatever colour `text` came with. Fields not set here,
// such as border and padding, keep ButtonStyle's defaults until the caller changes them.
ButtonStyle button(QColor background, QColor foreground, double minWidth, double minHeight, double radius,
                   TextStyle text) {
    ButtonStyle b;
    b.background = background;
    b.foreground = foreground;
    b.minWidth = minWidth;
    b.minHeight = minHeight;
    b.radius = radius;
    b.text = text.withColor(foreground);
    return b;
}

}  // namespace

ThemeData ThemeData::build(bool dark, const ThemeColors& c) {
    ThemeData t;
    // A reference into the result, so it must be filled before the styles below read their colours
    // from it.
    ColorScheme& s = t.colors;
    s = ColorScheme::build(dark, c);
    t.text = TextTheme::standard(c.text);
    t.background = c.background;
    t.divider = s.outlineVariant;
    t.cursor = s.primary;

    t.topBar.background = c.background;
    t.topBar.icon = c.text;
    t.topBar.title = TextStyle::make(28, 700, -0.6, 0, c.text);

    NavigationBarStyle& nav = t.navigationBar;
    nav.indicator = withOpacity(c.brand, 0.20);
    nav.label = TextStyle::make(12, 500, 0.2, 0, c.muted);
    nav.selectedLabel = TextStyle::make(12, 700, 0.2, 0, c.brand);
    nav.icon = c.muted;
    nav.selectedIcon = c.brand;

    TextFieldStyle& field = t.textField;
    field.fill = c.surface;
    field.radius = 16;
    field.border = s.outlineVariant;
    field.borderWidth = 1;
    field.focusedBorder = c.brand;
    field.focusedBorderWidth = 2;
    field.disabledBorder = withOpacity(s.onSurface, 0.12);
    field.errorBorder = s.error;
    field.focusedErrorBorder = s.error;
    // Height 0 drops bodyLarge's multiple of 1.6, leaving the field with the font's own line
    // height.
    field.text = t.text.bodyLarge.withHeight(0);
    field.label = TextStyle::make(15, 400, 0, 0, c.muted);
    field.floatingLabel = c.brand;
    field.hint = TextStyle::make(15, 400, 0, 0, c.muted);
    field.errorText = t.text.bodySmall.withColor(s.error).withHeight(0);
    field.icon = c.muted;
    field.cursor = s.primary;
    field.selection = withOpacity(s.primary, 0.40);

    t.card.background = c.surface;
    t.card.radius = 16;
    t.card.border = withOpacity(s.outlineVariant, 0.30);

    // Shared by three buttons; button() recolours it for each, so the filled one ends up with
    // onPrimary text.
    const TextStyle buttonText = TextStyle::make(17, 600, -0.4, 0, c.text);
    t.filledButton = button(c.brand, s.onPrimary, 48, 56, 16, buttonText);
    // Disabled colours come from onSurface, so they follow the dark or light scheme.
    t.filledButton.disabledBackground = withOpacity(s.onSurface, 0.12);
    t.filledButton.disabledForeground = withOpacity(s.onSurface, 0.38);
    t.outlinedButton = button(Qt::transparent, c.text, 48, 56, 16, buttonText);
    t.outlinedButton.border = s.outline;
    t.outlinedButton.disabledBorder = withOpacity(s.onSurface, 0.12);
    t.outlinedButton.borderWidth = 1;
    t.outlinedButton.disabledForeground = withOpacity(s.onSurface, 0.38);
    t.textButton = button(Qt::transparent, s.primary, 48, 48, 16, TextStyle::make(15, 600, -0.2, 0, s.primary));
    t.textButton.horizontalPadding = 12;
    t.textButton.disabledForeground = withOpacity(s.onSurface, 0.38);
    // Radius 24 is half the minimum size of 48, giving a circle; a 24 pixel icon with 12 of
    // padding on both sides fills that width exactly.
    t.iconButton = button(Qt::transparent, c.text, 48, 48, 24, buttonText);
    t.iconButton.horizontalPadding = 12;
    t.iconButton.iconSize = 24;
    t.iconButton.disabledForeground = withOpacity(s.onSurface, 0.38);

    ChipStyle& chip = t.chip;
    chip.background = c.surface;
    chip.selectedBackground = s.primaryContainer;
    chip.checkmark = s.primary;
    chip.border = s.outlineVariant;
    chip.radius = 20;
    chip.label = TextStyle::make(14, 600, -0.2, 0, c.text);
    chip.disabledForeground = withOpacity(s.onSurface, 0.38);

    SegmentedStyle& seg = t.segmented;
    seg.radius = 12;
    seg.border = s.outlineVariant;
    seg.minWidth = 48;
    seg.minHeight = 54;
    seg.text = TextStyle::make(15, 600, -0.3, 0, s.onSurface);
    seg.foreground = s.onSurface;
    seg.selectedForeground = s.primary;
    seg.disabledForeground = withOpacity(s.onSurface, 0.38);
    seg.selectedBackground = s.primaryContainer;
    seg.overlay = s.onSurface;
    seg.selectedOverlay = s.primary;

    t.listRow.icon = c.muted;
    // Lines of 15 * 1.35 = 20.25 pixels for the title and 13 * 1.4 = 18.2 for the subtitle.
    t.listRow.title = TextStyle::make(15, 600, 0, 1.35, c.text);
    t.listRow.subtitle = TextStyle::make(13, 400, 0, 1.4, c.muted);
    t.listRow.hover = withOpacity(s.onSurface, 0.08);

    t.bottomSheet.background = c.surface;
    t.bottomSheet.radius = 28;
    t.bottomSheet.handle = s.outline;
    // Black at alpha 0x8A, 138 of 255 or about 54 percent, so the page stays visible behind the
    // sheet.
    t.bottomSheet.barrier = argb(0x8A000000);
    t.dialog.background = c.surface;
    t.dialog.radius = 28;
    t.dialog.barrier = argb(0x8A000000);

    t.progress.color = c.brand;
    t.progress.track = s.surfaceContainerHighest;

    SliderStyle& slider = t.slider;
    slider.trackHeight = 3;
    slider.activeTrack = c.brand;
    slider.inactiveTrack = s.surfaceContainerHighest;
    slider.thumb = c.brand;
    slider.thumbRadius = 6;
    slider.overlay = withOpacity(c.brand, 0.10);
    slider.overlayRadius = 24;
    slider.disabled = withOpacity(s.onSurface, 0.38);
    slider.disabledTrack = withOpacity(s.onSurface, 0.12);

    SwitchStyle& sw = t.switchStyle;
    sw.onTrack = s.primary;
    sw.onThumb = s.onPrimary;
    sw.offTrack = s.surfaceContainerHighest;
    sw.offThumb = c.muted;  // off and enabled: thumb and outline in the muted colour
    sw.offOutline = c.muted;
    sw.disabledOnTrack = withOpacity(s.onSurface, 0.12);
    sw.disabledOnThumb = s.surface;
    sw.disabledOffTrack = withOpacity(s.surfaceContainerHighest, 0.12);
    sw.disabledOffThumb = withOpacity(s.onSurface, 0.38);
    sw.disabledOutline = withOpacity(s.onSurface, 0.12);

    // Set explicitly so that lerp blends the tokens between two built themes; without the flag
    // they would stay fixed.
    t.hasAppTokens = true;
    t.tokens = AppTokens{};
    return t;
}

// The flag for PlayerTokens is off in what build returns, so it has to be raised here for the
// theme to count as carrying them.
ThemeData ThemeData::player() {
    ThemeData t = dark();
    t.hasAppTokens = true;
    t.tokens = AppTokens{};
    t.hasPlayerTokens = true;
    t.playerTokens = PlayerTokens{};
    return t;
}

ThemeData ThemeData::desktopForm(const ThemeData& base) {
    namespace p = desktop_palette;
    // Whatever is not assigned below keeps the base's value: card, chip, slider, switch, the text
    // table and the extensions among them. Their colours were worked out from the base's scheme
    // and do not follow the changes to `s`.
    ThemeData t = base;
    ColorScheme& s = t.colors;
    s.dark = true;
    s.primary = argb(0xFFFC287C);
    s.onPrimary = argb(0xFFFFFFFF);
    s.surface = argb(p::pageBackground);
    s.onSurface = argb(p::text);
    s.onSurfaceVariant = argb(p::mutedText);
    s.outline = argb(p::fieldBorder);
    s.outlineVariant = argb(p::quietBorder);
    s.error = argb(p::error);
    t.background = argb(p::pageBackground);
    t.cursor = argb(p::accent);
    // Lets the page background show through the bar.
    t.topBar.background = Qt::transparent;

    TextFieldStyle& field = t.textField;
    field.fill = argb(p::fieldFill);
    field.radius = 7;
    field.border = argb(p::fieldBorder);
    field.borderWidth = 1;
    field.disabledBorder = argb(p::quietBorder);
    field.errorBorder = argb(p::error);
    field.focusedBorder = argb(p::accent);
    field.focusedErrorBorder = argb(p::error);
    field.focusedBorderWidth = 1.5;
    field.text = desktopTextStyle(argb(p::text));
    field.label = desktopTextStyle(argb(p::mutedText));
    field.floatingLabel = argb(p::accent);
    field.hint = desktopTextStyle(argb(p::hintText));
    field.errorText = desktopTextStyle(argb(p::error), 0, 12);
    field.icon = argb(p::mutedText);
    field.cursor = argb(p::accent);
    field.selection = withOpacity(argb(p::accent), 0.40);
    field.minHeight = 48;

    // Only the base's font settings matter here, as button() replaces the colour.
    const TextStyle label = base.text.labelLarge;
    // button() starts from a new ButtonStyle, so nothing of the base's button survives and
    // borders, padding and disabled colours must be set again.
    t.filledButton = button(argb(p::filledButton), argb(0xFFFFFFFF), 88, 48, 7, label);
    t.filledButton.disabledBackground = argb(p::menuFill);
    t.filledButton.disabledForeground = argb(p::hintText);
    t.outlinedButton = button(Qt::transparent, argb(p::secondaryText), 88, 48, 7, label);
    t.outlinedButton.border = argb(p::outlinedBorder);
    t.outlinedButton.borderWidth = 1;
    t.outlinedButton.disabledBorder = argb(p::quietBorder);
    t.outlinedButton.disabledForeground = argb(p::hintText);
    t.textButton = button(Qt::transparent, argb(p::accentText), 48, 48, 7, label);
    t.textButton.horizontalPadding = 12;
    t.textButton.disabledForeground = argb(p::hintText);

    // Edited in place, unlike the buttons: the text keeps the base's size, weight and spacing and
    // changes only its colour.
    SegmentedStyle& seg = t.segmented;
    seg.background = argb(p::fieldFill);
    seg.selectedBackground = argb(p::selectedFill);
    seg.foreground = argb(p::mutedText);
    seg.selectedForeground = argb(p::accentText);
    seg.border = argb(p::quietBorder);
    seg.borderWidth = 1;
    seg.minWidth = 48;
    seg.minHeight = 48;
    seg.radius = 7;
    seg.text = seg.text.withColor(argb(p::mutedText));
    seg.overlay = argb(p::text);
    seg.selectedOverlay = argb(p::accentText);
    return t;
}

// Called on the starting theme, with t from 0 to 1. From player() to light(), the AppTokens blend
// because both carry them, while the PlayerTokens stay as they are and remain flagged as present.
ThemeData ThemeData::lerp(const ThemeData& other, double t) const {
    ThemeData out = lerpGadget(*this, other, t);
    // These assignments replace whatever lerpGadget left in the four extension fields, so a flag
    // never depends on t.
    out.hasAppTokens = hasAppTokens;
    // Blending needs real tokens on both sides; otherwise unused values from the other theme would
    // leak into this one.
    out.tokens = hasAppTokens && other.hasAppTokens ? tokens.lerp(other.tokens, t) : tokens;
    out.hasPlayerTokens = hasPlayerTokens;
    out.playerTokens =
        hasPlayerTokens && other.hasPlayerTokens ? playerTokens.lerp(other.playerTokens, t) : playerTokens;
    return out;
}

}  // namespace oxlen

#include "moc_theme_data.cpp"
