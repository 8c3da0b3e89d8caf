// The themes, tokens, palette and styles, and how they interpolate.
#include "ui/design/app_theme.h"
#include "ui/design/desktop_tokens.h"
#include "ui/design/gadget_lerp.h"
#include "ui/design/icons.h"
#include "ui/design/theme_animator.h"
#include "ui/design/ui_settings.h"

#include "support/manual_frames.h"
#include "support/qstring_printer.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QMetaProperty>
#include <QRawFont>

#include <gtest/gtest.h>

namespace oxlen {
namespace {

using namespace std::chrono_literals;

// Packs a colour into one 0xAARRGGBB integer with 8 bits per channel, so it can be compared with
// the hex literals below. QColor's own equality also looks at the colour spec and its 16-bit
// channels, which could make two colours that paint the same count as different.
QRgb rgba(const QColor& c) {
    return c.rgba();
}

// One row of the colour table. The pointer to member picks the role, so the same row can be read
// from the dark scheme and from the light one. The name is kept for the failure message, since a
// pointer to member does not print usefully.
struct Role {
    const char* name;
    QColor ColorScheme::*member;
    QRgb dark;
    QRgb light;
};

// Translucent roles carry their alpha in the top byte: 0x26 is 38 of 255, about 15 %, and 0x1F is
// 31, about 12 %. A role without a row in the table is not checked in this loop.
TEST(Theme, ColourRolesOfTheDarkAndLightThemes) {
    const Role roles[] = {
        {"surface", &ColorScheme::surface, 0xFF05070C, 0xFFFAFAFA},
        {"primary", &ColorScheme::primary, 0xFFFF0A78, 0xFFC90059},
        {"secondary", &ColorScheme::secondary, 0xFF18D8FF, 0xFF18D8FF},
        {"onPrimary", &ColorScheme::onPrimary, 0xFF0A0206, 0xFFFFFFFF},
        {"onSurface", &ColorScheme::onSurface, 0xFFF5F7FA, 0xFF0A0D0F},
        {"onSurfaceVariant", &ColorScheme::onSurfaceVariant, 0xFFB3BDC8, 0xFF5A6470},
        {"outline", &ColorScheme::outline, 0xFF404854, 0xFFB0B8C0},
        {"outlineVariant", &ColorScheme::outlineVariant, 0xFF1A2028, 0xFFE0E4E8},
        {"secondaryContainer", &ColorScheme::secondaryContainer, 0x1F18D8FF, 0x2618D8FF},
        {"onSecondaryContainer", &ColorScheme::onSecondaryContainer, 0xFF18D8FF, 0xFF006974},
        {"surfaceContainerLowest", &ColorScheme::surfaceContainerLowest, 0xFF0B1015, 0xFFFFFFFF},
        {"surfaceContainerLow", &ColorScheme::surfaceContainerLow, 0xFF101820, 0xFFF0F3F5},
        {"surfaceContainer", &ColorScheme::surfaceContainer, 0xFF171F27, 0xFFE9EEEB},
        {"surfaceContainerHigh", &ColorScheme::surfaceContainerHigh, 0xFF1C242B, 0xFFE2E8E4},
        {"surfaceContainerHighest", &ColorScheme::surfaceContainerHighest, 0xFF232A32, 0xFFD8E0DB},
        {"primaryContainer", &ColorScheme::primaryContainer, 0x26FF0A78, 0x1FC90059},
        {"onPrimaryContainer", &ColorScheme::onPrimaryContainer, 0xFFFF0A78, 0xFF85003A},
        {"error", &ColorScheme::error, 0xFFFF5555, 0xFFD32F2F},
    };
    const ThemeData dark = ThemeData::dark();
    const ThemeData light = ThemeData::light();
    for (const Role& r : roles) {
        // The dot binds tighter than .*, so dark.colors and r.member are resolved first and then
        // combined. EXPECT instead of ASSERT lets the loop go on after a mismatch, so one run
        // reports the other wrong roles too.
        EXPECT_EQ(rgba(dark.colors.*r.member), r.dark) << "dark " << r.name;
        EXPECT_EQ(rgba(light.colors.*r.member), r.light) << "light " << r.name;
    }
    EXPECT_TRUE(dark.colors.dark);
    EXPECT_FALSE(light.colors.dark);
    // Page background and dividers.
    EXPECT_EQ(rgba(dark.background), 0xFF05070Cu);
    // The background has the value of the dark surface role and the divider that of the dark
    // outlineVariant, so these literals must change with those rows for as long as the theme keeps
    // them equal.
    EXPECT_EQ(rgba(dark.divider), 0xFF1A2028u);
    // The error toast's text needs a readable colour on the error red.
    EXPECT_LT(dark.colors.onError.lightnessF(), 0.3);
}

TEST(Theme, TextStylesOfTheTable) {
    // Size and spacing are in pixels, and a negative spacing draws the letters closer together.
    // Height is a multiple of the size, not a pixel value.
    struct Row {
        const char* name;
        TextStyle TextTheme::*member;
        double size;
        int weight;
        double spacing;
        double height;  // 0: the font's own
    };
    const Row rows[] = {
        {"displaySmall", &TextTheme::displaySmall, 36, 700, -0.8, 1.1},
        {"headlineLarge", &TextTheme::headlineLarge, 34, 800, -0.8, 1.05},
        {"headlineMedium", &TextTheme::headlineMedium, 28, 700, -0.6, 1.15},
        {"titleLarge", &TextTheme::titleLarge, 22, 600, -0.4, 1.3},
        {"titleMedium", &TextTheme::titleMedium, 17, 600, -0.3, 1.4},
        {"titleSmall", &TextTheme::titleSmall, 15, 600, -0.2, 1.4},
        {"bodyLarge", &TextTheme::bodyLarge, 17, 400, -0.3, 1.6},
        {"bodyMedium", &TextTheme::bodyMedium, 15, 400, -0.2, 1.55},
        {"bodySmall", &TextTheme::bodySmall, 13, 400, -0.1, 1.5},
        {"labelLarge", &TextTheme::labelLarge, 15, 600, -0.2, 0},
        {"labelMedium", &TextTheme::labelMedium, 13, 600, -0.1, 0},
        {"labelSmall", &TextTheme::labelSmall, 11, 600, 0, 0},
    };
    const ThemeData dark = ThemeData::dark();
    for (const Row& r : rows) {
        const TextStyle& s = dark.text.*r.member;
        EXPECT_EQ(s.size, r.size) << r.name;
        EXPECT_EQ(s.weight, r.weight) << r.name;
        // Fractions such as -0.8 have no exact binary form, so spacing and height are compared
        // within a few units in the last place. The whole sizes and weights above can be compared
        // exactly.
        EXPECT_DOUBLE_EQ(s.letterSpacing, r.spacing) << r.name;
        EXPECT_DOUBLE_EQ(s.height, r.height) << r.name;
        EXPECT_EQ(s.hasLineHeight(), r.height > 0) << r.name;
        EXPECT_EQ(rgba(s.color), 0xFFF5F7FAu) << r.name;
    }
    // What QML reads: the font and the line height in pixels.
    const QFont font = dark.text.bodyMedium.font();
    EXPECT_EQ(font.pixelSize(), 15);
    EXPECT_EQ(font.weight(), QFont::Normal);
    // -0.2 * 64 is -12.8, so the stored value is -12/64 = -0.1875 or -13/64 = -0.203. A tolerance
    // of one step accepts either.
    EXPECT_NEAR(font.letterSpacing(), -0.2, 1 / 64.0);  // Qt keeps 1/64 px
    // The type matters as much as the number: under QFont::PercentageSpacing the same value would
    // be read as a percentage of the normal spacing.
    EXPECT_EQ(font.letterSpacingType(), QFont::AbsoluteSpacing);
    // The line height is size times factor, 15 * 1.55 = 23.25 px, and is not rounded to whole
    // pixels.
    EXPECT_DOUBLE_EQ(dark.text.bodyMedium.lineHeight(), 15 * 1.55);
    EXPECT_EQ(dark.text.labelLarge.font().weight(), QFont::DemiBold);
}

TEST(Theme, ControlStylesOfTheApplicationTheme) {
    const ThemeData t = ThemeData::dark();
    // These repeat roles of the dark scheme: primary, onSurface, onSurfaceVariant and, despite the
    // name, surfaceContainerLow. The surface role itself is the darker 0xFF05070C, which the top
    // bar uses.
    const QRgb brand = 0xFFFF0A78, text = 0xFFF5F7FA, muted = 0xFFB3BDC8, surface = 0xFF101820;

    EXPECT_EQ(rgba(t.topBar.background), 0xFF05070Cu);
    EXPECT_EQ(t.topBar.height, 64);
    EXPECT_EQ(t.topBar.titleSpacing, 24);
    EXPECT_EQ(t.topBar.title.size, 28);
    EXPECT_EQ(t.topBar.title.weight, 700);
    EXPECT_DOUBLE_EQ(t.topBar.title.letterSpacing, -0.6);
    EXPECT_EQ(rgba(t.topBar.icon), text);

    EXPECT_EQ(t.navigationBar.height, 68);
    // Only the alpha is checked, because the other channels of a fully transparent colour do not
    // show.
    EXPECT_EQ(t.navigationBar.background.alpha(), 0);
    EXPECT_EQ(rgba(t.navigationBar.indicator), 0x33FF0A78u);  // brand at 20 %
    EXPECT_EQ(t.navigationBar.label.size, 12);
    EXPECT_DOUBLE_EQ(t.navigationBar.label.letterSpacing, 0.2);
    EXPECT_EQ(t.navigationBar.label.weight, 500);
    EXPECT_EQ(rgba(t.navigationBar.label.color), muted);
    EXPECT_EQ(t.navigationBar.selectedLabel.weight, 700);
    EXPECT_EQ(rgba(t.navigationBar.selectedLabel.color), brand);
    EXPECT_EQ(t.navigationBar.iconSize, 24);
    EXPECT_EQ(rgba(t.navigationBar.selectedIcon), brand);
    EXPECT_EQ(rgba(t.navigationBar.icon), muted);

    EXPECT_EQ(rgba(t.textField.fill), surface);
    EXPECT_EQ(t.textField.radius, 16);
    EXPECT_EQ(rgba(t.textField.border), 0xFF1A2028u);
    EXPECT_EQ(t.textField.borderWidth, 1);
    EXPECT_EQ(rgba(t.textField.focusedBorder), brand);
    EXPECT_EQ(t.textField.focusedBorderWidth, 2);
    EXPECT_EQ(t.textField.label.size, 15);
    EXPECT_EQ(rgba(t.textField.label.color), muted);
    EXPECT_EQ(t.textField.hint.size, 15);
    EXPECT_EQ(rgba(t.textField.hint.color), muted);
    EXPECT_EQ(rgba(t.textField.icon), muted);

    EXPECT_EQ(rgba(t.card.background), surface);
    EXPECT_EQ(t.card.radius, 16);
    // 30 % of 255 is 76.5, which rounds to 77, or 0x4D. The lower three bytes are those of
    // outlineVariant.
    EXPECT_EQ(rgba(t.card.border), 0x4D1A2028u);  // outlineVariant at 30 %

    EXPECT_EQ(rgba(t.filledButton.background), brand);
    EXPECT_EQ(rgba(t.filledButton.foreground), 0xFF0A0206u);
    EXPECT_EQ(t.filledButton.minWidth, 48);
    EXPECT_EQ(t.filledButton.minHeight, 56);
    EXPECT_EQ(t.filledButton.radius, 16);
    EXPECT_EQ(t.filledButton.text.size, 17);
    EXPECT_EQ(t.filledButton.text.weight, 600);
    EXPECT_DOUBLE_EQ(t.filledButton.text.letterSpacing, -0.4);
    EXPECT_EQ(rgba(t.outlinedButton.foreground), text);
    EXPECT_EQ(rgba(t.outlinedButton.border), 0xFF404854u);
    EXPECT_EQ(t.outlinedButton.minHeight, 56);
    // Comparing whole styles holds the outlined button to the filled one's size 17, weight 600 and
    // spacing -0.4, with the text colour as the one difference.
    EXPECT_EQ(t.outlinedButton.text, t.filledButton.text.withColor(QColor::fromRgba(text)));
    EXPECT_EQ(t.textButton.text.size, 15);
    EXPECT_DOUBLE_EQ(t.textButton.text.letterSpacing, -0.2);
    EXPECT_EQ(rgba(t.iconButton.foreground), text);

    EXPECT_EQ(rgba(t.chip.background), surface);
    // The brand colour at 15 %: 0.15 * 255 = 38.25, which gives 0x26. The dark primaryContainer
    // and the selected segment have the same value.
    EXPECT_EQ(rgba(t.chip.selectedBackground), 0x26FF0A78u);
    EXPECT_EQ(rgba(t.chip.checkmark), brand);
    EXPECT_EQ(rgba(t.chip.border), 0xFF1A2028u);
    EXPECT_EQ(t.chip.radius, 20);
    EXPECT_EQ(t.chip.label.size, 14);
    EXPECT_EQ(rgba(t.chip.label.color), text);

    EXPECT_EQ(t.segmented.radius, 12);
    EXPECT_EQ(t.segmented.minWidth, 48);
    EXPECT_EQ(t.segmented.minHeight, 54);
    EXPECT_EQ(t.segmented.text.size, 15);
    EXPECT_DOUBLE_EQ(t.segmented.text.letterSpacing, -0.3);
    // 0.38 * 255 = 96.9, which rounds to 97, or 0x61.
    EXPECT_EQ(rgba(t.segmented.disabledForeground), 0x61F5F7FAu);  // onSurface at 38 %
    EXPECT_EQ(rgba(t.segmented.selectedForeground), brand);
    EXPECT_EQ(rgba(t.segmented.selectedBackground), 0x26FF0A78u);
    EXPECT_DOUBLE_EQ(t.segmented.pressedOpacity, 0.10);
    EXPECT_DOUBLE_EQ(t.segmented.hoverOpacity, 0.08);

    EXPECT_EQ(rgba(t.listRow.icon), muted);
    // The row styles do not follow the text table. titleSmall has the same size and weight but
    // spacing -0.2 and height 1.4, and bodySmall likewise differs from the subtitle with -0.1 and
    // 1.5.
    EXPECT_EQ(t.listRow.title, TextStyle::make(15, 600, 0, 1.35, QColor::fromRgba(text)));
    EXPECT_EQ(t.listRow.subtitle, TextStyle::make(13, 400, 0, 1.4, QColor::fromRgba(muted)));
    EXPECT_EQ(t.listRow.selectedBackground.alpha(), 0);

    EXPECT_EQ(rgba(t.bottomSheet.background), surface);
    EXPECT_EQ(t.bottomSheet.radius, 28);
    EXPECT_EQ(rgba(t.bottomSheet.handle), 0xFF404854u);
    EXPECT_EQ(rgba(t.dialog.background), surface);
    EXPECT_EQ(t.dialog.radius, 28);

    EXPECT_EQ(rgba(t.progress.color), brand);
    EXPECT_EQ(rgba(t.progress.track), 0xFF232A32u);
    EXPECT_EQ(t.slider.trackHeight, 3);
    EXPECT_EQ(rgba(t.slider.activeTrack), brand);
    EXPECT_EQ(rgba(t.slider.thumb), brand);
    EXPECT_EQ(t.slider.thumbRadius, 6);
    EXPECT_EQ(t.slider.overlayRadius, 24);
    EXPECT_EQ(rgba(t.switchStyle.offThumb), muted);
    EXPECT_EQ(rgba(t.switchStyle.offOutline), muted);
    EXPECT_EQ(rgba(t.switchStyle.onTrack), brand);
}

// The form theme is built from a base theme passed in, with desktop colours laid over it. Many of
// the expected values appear again in the desktop palette test, such as 0xFF101114 as
// pageBackground and 0xFFFC287C as accent, so a palette change has to be made in both places.
TEST(Theme, FormThemeOfTheDesktopDialogs) {
    const ThemeData f = ThemeData::desktopForm(ThemeData::dark());
    EXPECT_TRUE(f.colors.dark);
    EXPECT_EQ(rgba(f.colors.primary), 0xFFFC287Cu);
    EXPECT_EQ(rgba(f.colors.onPrimary), 0xFFFFFFFFu);
    EXPECT_EQ(rgba(f.colors.surface), 0xFF101114u);
    EXPECT_EQ(rgba(f.colors.onSurface), 0xFFF4F3F5u);
    EXPECT_EQ(rgba(f.colors.onSurfaceVariant), 0xFF9799A4u);
    EXPECT_EQ(rgba(f.colors.outline), 0xFF33343Du);
    EXPECT_EQ(rgba(f.colors.outlineVariant), 0xFF2A2B31u);
    EXPECT_EQ(rgba(f.colors.error), 0xFFFF8A8Au);
    EXPECT_EQ(rgba(f.background), 0xFF101114u);
    EXPECT_EQ(rgba(f.cursor), 0xFFFC287Cu);
    EXPECT_EQ(f.topBar.background.alpha(), 0);

    EXPECT_EQ(rgba(f.textField.fill), 0xFF14151Au);
    EXPECT_EQ(f.textField.radius, 7);
    EXPECT_EQ(rgba(f.textField.border), 0xFF33343Du);
    EXPECT_EQ(rgba(f.textField.disabledBorder), 0xFF2A2B31u);
    EXPECT_EQ(rgba(f.textField.errorBorder), 0xFFFF8A8Au);
    EXPECT_EQ(rgba(f.textField.focusedBorder), 0xFFFC287Cu);
    // 1.5 is exact in binary, so plain equality holds here.
    EXPECT_EQ(f.textField.focusedBorderWidth, 1.5);
    // When a field has both the focus and an error, the error colour wins over the accent.
    EXPECT_EQ(rgba(f.textField.focusedErrorBorder), 0xFFFF8A8Au);
    // The expected style is built by desktopTextStyle with nothing but a colour given, so the
    // label follows that function's defaults. A change to those defaults moves both sides and does
    // not fail here.
    EXPECT_EQ(f.textField.label, desktopTextStyle(QColor::fromRgba(0xFF9799A4)));
    EXPECT_EQ(rgba(f.textField.floatingLabel), 0xFFFC287Cu);
    EXPECT_EQ(rgba(f.textField.hint.color), 0xFF9094A0u);
    EXPECT_EQ(f.textField.errorText.size, 12);
    EXPECT_EQ(rgba(f.textField.errorText.color), 0xFFFF8A8Au);

    // The button's fill is a deeper pink than the scheme's primary 0xFFFC287C, so it cannot be
    // taken from colors.primary.
    EXPECT_EQ(rgba(f.filledButton.background), 0xFFDF1C69u);
    EXPECT_EQ(rgba(f.filledButton.foreground), 0xFFFFFFFFu);
    EXPECT_EQ(rgba(f.filledButton.disabledBackground), 0xFF202126u);
    EXPECT_EQ(rgba(f.filledButton.disabledForeground), 0xFF9094A0u);
    EXPECT_EQ(f.filledButton.minWidth, 88);
    EXPECT_EQ(f.filledButton.minHeight, 48);
    EXPECT_EQ(f.filledButton.radius, 7);
    EXPECT_EQ(rgba(f.outlinedButton.foreground), 0xFFE1E1E7u);
    EXPECT_EQ(rgba(f.outlinedButton.border), 0xFF3A3B44u);
    EXPECT_EQ(f.outlinedButton.borderWidth, 1);
    EXPECT_EQ(f.outlinedButton.minWidth, 88);
    EXPECT_EQ(rgba(f.textButton.foreground), 0xFFFF78AAu);
    EXPECT_EQ(f.textButton.minWidth, 48);
    EXPECT_EQ(f.textButton.minHeight, 48);
    EXPECT_EQ(f.textButton.radius, 7);

    EXPECT_EQ(rgba(f.segmented.selectedBackground), 0xFF2B2029u);
    EXPECT_EQ(rgba(f.segmented.background), 0xFF14151Au);
    EXPECT_EQ(rgba(f.segmented.selectedForeground), 0xFFFF78AAu);
    EXPECT_EQ(rgba(f.segmented.foreground), 0xFF9799A4u);
    EXPECT_EQ(rgba(f.segmented.border), 0xFF2A2B31u);
    EXPECT_EQ(f.segmented.minHeight, 48);
    EXPECT_EQ(f.segmented.radius, 7);
    // The rest is the base's.
    EXPECT_EQ(f.card, ThemeData::dark().card);
    // The dark base carries default tokens, so equality with a fresh AppTokens shows that the form
    // theme left them alone.
    EXPECT_EQ(f.tokens, AppTokens{});
}

TEST(Theme, DesktopPaletteAndTextStyles) {
    DesktopTokens tokens;
    const std::pair<const char*, QRgb> palette[] = {
        {"pageBackground", 0xFF101114}, {"fieldFill", 0xFF14151A},  {"groupFill", 0xFF191A1F},
        {"dialogFill", 0xFF1B1C21},     {"menuFill", 0xFF202126},   {"selectedFill", 0xFF2B2029},
        {"quietBorder", 0xFF2A2B31},    {"cardBorder", 0xFF303139}, {"fieldBorder", 0xFF33343D},
        {"outlinedBorder", 0xFF3A3B44}, {"text", 0xFFF4F3F5},       {"secondaryText", 0xFFE1E1E7},
        {"mutedText", 0xFF9799A4},      {"hintText", 0xFF9094A0},   {"sidebarText", 0xFFAAAEB9},
        {"accent", 0xFFFC287C},         {"accentText", 0xFFFF78AA}, {"filledButton", 0xFFDF1C69},
        {"selectedChip", 0xFFA6496C},   {"success", 0xFF64C99B},    {"error", 0xFFFF8A8A},
        {"hoverFill", 0x0CFFFFFF},      {"barrier", 0xCC08090C},
    };
    for (const auto& [name, value] : palette) {
        // The lookup goes by string through Qt's property system, the way QML finds it. An unknown
        // name gives an invalid QVariant, and the ASSERT stops there, before a default colour is
        // compared and gives a misleading message.
        const QVariant v = tokens.property(name);
        ASSERT_TRUE(v.isValid()) << name;
        EXPECT_EQ(v.value<QColor>().rgba(), value) << name;
    }

    // No arguments: 13 px, weight 400, FFF4F3F5, letter spacing 0, line height 1.25, default font.
    const TextStyle plain = tokens.style();
    EXPECT_EQ(plain.size, 13);
    EXPECT_EQ(plain.weight, 400);
    EXPECT_EQ(rgba(plain.color), 0xFFF4F3F5u);
    EXPECT_EQ(plain.letterSpacing, 0);
    EXPECT_DOUBLE_EQ(plain.height, 1.25);
    EXPECT_TRUE(plain.families.isEmpty());
    // The map overrides key by key: no height is given, so the expected style below still has the
    // default 1.25, and the families stay empty.
    const TextStyle given =
        tokens.style({{"size", 15}, {"weight", 600}, {"color", QColor(Qt::red)}, {"letterSpacing", 0.5}});
    EXPECT_EQ(given, TextStyle::make(15, 600, 0.5, 1.25, QColor(Qt::red)));

    const TextStyle serif = tokens.serif(30);
    // The order counts: the families are tried from the left, and the generic name comes last as a
    // fallback.
    EXPECT_EQ(serif.families, (QStringList{"Georgia", "Times New Roman", "serif"}));
    EXPECT_EQ(serif.size, 30);
    EXPECT_EQ(serif.weight, 400);
    EXPECT_DOUBLE_EQ(serif.height, 1.1);
    EXPECT_EQ(rgba(serif.color), 0xFFF4F3F5u);
    // The fallback lands on an installed serif, not on the default sans.
    const QString resolved = QFontInfo(serif.font()).family();
    EXPECT_TRUE(QFontDatabase::families().contains(resolved)) << resolved;
    EXPECT_NE(resolved, QFontInfo(plain.font()).family());

    TvTokens tv;
    // Here the size is a required argument and the rest goes in an optional map, unlike the
    // desktop style, which takes even the size from the map.
    const TextStyle tvStyle = tv.style(20);
    EXPECT_EQ(rgba(tvStyle.color), 0xFFF5F7FAu);
    EXPECT_EQ(tvStyle.weight, 400);
    // The flag tells a spacing that was not given from one that was, which the number alone could
    // not do for a spacing of 0.
    EXPECT_FALSE(tvStyle.letterSpacingSet);
    EXPECT_TRUE(tv.style(20, {{"letterSpacing", 1.5}}).letterSpacingSet);
    EXPECT_DOUBLE_EQ(tv.style(20, {{"letterSpacing", 1.5}}).letterSpacing, 1.5);
}

TEST(Theme, TokensAndTheirDefaultsUnderAThemeWithout) {
    const AppTokens tokens;
    EXPECT_EQ(rgba(tokens.brand.base), 0xFF05070Cu);
    EXPECT_EQ(rgba(tokens.brand.primary), 0xFFFF0A78u);
    EXPECT_EQ(rgba(tokens.brand.primaryDeep), 0xFFC90059u);
    EXPECT_EQ(rgba(tokens.brand.accent), 0xFF18D8FFu);
    EXPECT_EQ(rgba(tokens.brand.backdrop), 0xFF05070Cu);
    const double spacing[] = {tokens.spacing.xs, tokens.spacing.sm, tokens.spacing.md,
                              tokens.spacing.lg, tokens.spacing.xl, tokens.spacing.xxl};
    // Built-in arrays cannot be compared by value, so both sides become vectors. That also checks
    // the order of the steps from xs to xxl.
    EXPECT_EQ(std::vector<double>(std::begin(spacing), std::end(spacing)), (std::vector<double>{4, 8, 12, 16, 24, 32}));
    const double radius[] = {tokens.radius.sm, tokens.radius.md,  tokens.radius.lg,
                             tokens.radius.xl, tokens.radius.xxl, tokens.radius.pill};
    EXPECT_EQ(std::vector<double>(std::begin(radius), std::end(radius)), (std::vector<double>{8, 12, 16, 20, 28, 999}));
    const PlayerTokens player;
    EXPECT_EQ(rgba(player.sheetBackground), 0xFF101820u);
    EXPECT_EQ(rgba(player.foreground), 0xFFFFFFFFu);
    // The translucent player colours are whole percentages of 255: 0xB3 is 179 for 70 %, 0x8C
    // below is 140 for 55 %, and 0x4D is 77 for 30 %.
    EXPECT_EQ(rgba(player.mutedForeground), 0xB3FFFFFFu);
    EXPECT_EQ(rgba(player.scrim), 0x8C000000u);
    EXPECT_EQ(rgba(player.divider), 0x4DFFFFFFu);

    // The application theme carries AppTokens only; the player theme both.
    const ThemeData dark = ThemeData::dark();
    // The two flags say which extensions a theme carries. The token members exist either way, so
    // code that reads them directly, without looking at the flag, can get values the theme does
    // not mean to offer.
    EXPECT_TRUE(dark.hasAppTokens);
    EXPECT_FALSE(dark.hasPlayerTokens);
    const ThemeData player_ = ThemeData::player();
    EXPECT_TRUE(player_.hasAppTokens && player_.hasPlayerTokens);
    EXPECT_EQ(player_.colors, dark.colors);

    // A theme with its tokens changed, and one with none: the first hands out its own, the
    // second the defaults.
    ThemeData custom = dark;
    custom.tokens.spacing.md = 99;
    custom.playerTokens.scrim = Qt::red;
    custom.hasPlayerTokens = true;
    Theme customTheme(custom);
    EXPECT_EQ(AppTheme::tokensOf(&customTheme).spacing.md, 99);
    EXPECT_EQ(AppTheme::playerTokensOf(&customTheme).scrim, QColor(Qt::red));
    ThemeData bare = dark;
    bare.hasAppTokens = false;
    // The 99 is left behind on purpose: the lookup must go by the flag. If it read the member
    // regardless, the result would be 99 and not the default 12.
    bare.tokens.spacing.md = 99;
    Theme bareTheme(bare);
    EXPECT_EQ(AppTheme::tokensOf(&bareTheme), AppTokens{});
    EXPECT_EQ(AppTheme::playerTokensOf(&bareTheme), PlayerTokens{});
    // A null theme is valid input and is answered with the defaults, so a caller without a theme
    // needs no check of its own.
    EXPECT_EQ(AppTheme::tokensOf(nullptr), AppTokens{});
}

TEST(Theme, LerpMovesColoursByChannelAndNumbersLinearly) {
    // Each channel moves on its own: alpha 255 to 0 gives 127.5, rounded to 0x80, red 0 to 255
    // gives 0x80 and green 0 to 128 gives 0x40. The colours are not weighted by alpha; if they
    // were, the transparent end would add nothing and red would stay 0.
    EXPECT_EQ(rgba(lerpColor(QColor::fromRgba(0xFF000000), QColor::fromRgba(0x00FF80FF), 0.5)), 0x80804080u);
    // The two ends must come out exactly, with no rounding error, so that a finished animation
    // rests on the real target colour.
    EXPECT_EQ(rgba(lerpColor(QColor::fromRgba(0xFF102030), QColor::fromRgba(0xFF203040), 0)), 0xFF102030u);
    EXPECT_EQ(rgba(lerpColor(QColor::fromRgba(0xFF102030), QColor::fromRgba(0xFF203040), 1)), 0xFF203040u);

    AppTokens other;
    other.brand.primary = QColor::fromRgba(0xFF000000);
    other.spacing.xs = 8;
    other.radius.pill = 0;
    const AppTokens half = AppTokens{}.lerp(other, 0.5);
    // From 0xFFFF0A78 to black at one half: red 255 becomes 127.5 and rounds to 0x80, green 10
    // becomes 5 and blue 120 becomes 60, or 0x3C.
    EXPECT_EQ(rgba(half.brand.primary), 0xFF80053Cu);
    EXPECT_EQ(half.spacing.xs, 6);
    EXPECT_EQ(half.radius.pill, 499.5);
    // A value that is equal on both sides stays as it is at the half-way point.
    EXPECT_EQ(half.brand.accent, AppTokens{}.brand.accent);

    // Whole themes: every style moves (here the text size of a style nested in a control style).
    const ThemeData dark = ThemeData::dark();
    const ThemeData light = ThemeData::light();
    const ThemeData mid = dark.lerp(light, 0.5);
    EXPECT_EQ(rgba(mid.colors.surface), rgba(lerpColor(dark.colors.surface, light.colors.surface, 0.5)));
    EXPECT_EQ(rgba(mid.filledButton.text.color),
              rgba(lerpColor(dark.filledButton.text.color, light.filledButton.text.color, 0.5)));
    ThemeData bigger = dark;
    // Changing a single nested field isolates it: 15 towards 25 at one half is 20. A lerp that
    // skipped list rows, or copied them from one side, would give 15 or 25.
    bigger.listRow.title.size = 25;
    EXPECT_EQ(dark.lerp(bigger, 0.5).listRow.title.size, 20);
    // At 0 the whole theme must equal the start. At 1 only the colour scheme is compared with the
    // target.
    EXPECT_EQ(dark.lerp(light, 0), dark);
    EXPECT_EQ(dark.lerp(light, 1).colors, light.colors);

    // An extension moves towards the other's of its type and stays when the other has none.
    ThemeData withoutTokens = light;
    withoutTokens.hasAppTokens = false;
    // A value that would show if the flag were ignored: 4 towards 100 at one half is 52, while the
    // expected result keeps the default 4.
    withoutTokens.tokens.spacing.xs = 100;
    EXPECT_EQ(dark.lerp(withoutTokens, 0.5).tokens, AppTokens{});
    EXPECT_TRUE(dark.lerp(withoutTokens, 0.5).hasAppTokens);
    ThemeData player = ThemeData::player();
    player.playerTokens.scrim = QColor::fromRgba(0x00000000);
    // The start has player tokens and the target has none, so the scrim keeps its starting value
    // and does not drift towards the defaults stored in dark.
    const ThemeData towardsPlain = player.lerp(dark, 0.5);
    EXPECT_EQ(towardsPlain.playerTokens, player.playerTokens);
    // Both sides carry the extension here, so the alpha moves from 0x8C, which is 140, towards 0
    // and is 70, or 0x46, at one half.
    EXPECT_EQ(rgba(ThemeData::player().lerp(player, 0.5).playerTokens.scrim), 0x46000000u);
    // A theme without the extension gains none from the other.
    EXPECT_FALSE(dark.lerp(player, 0.5).hasPlayerTokens);
}

TEST(Theme, TheModeInEffectIsDarkForEverySetting) {
    for (AppTheme::Mode m : {AppTheme::Mode::System, AppTheme::Mode::Light, AppTheme::Mode::Dark}) {
        EXPECT_EQ(AppTheme::effectiveMode(m), AppTheme::Mode::Dark);
    }
    // Frames run only when the test asks for them, so animation steps are exact and do not depend
    // on the clock.
    test::ManualFrameTickers frames;
    UiSettings settings{nullptr};
    AppTheme theme(frames, settings);
    EXPECT_EQ(theme.current()->data(), ThemeData::dark());
    for (const char* setting : {"light", "system", "dark", "something"}) {
        theme.setModeSetting(QString::fromLatin1(setting));
        // 300 ms is longer than the 200 ms a theme change takes, so a change to another theme
        // would have finished by the time the data is compared.
        frames.run(300ms);
        EXPECT_EQ(theme.current()->data(), ThemeData::dark()) << setting;
    }
    // The last setting in the loop was "something", so an unknown string falls back to System and
    // does not keep the Dark set just before it.
    EXPECT_EQ(theme.mode(), AppTheme::Mode::System);
    // Nothing was animated even though the setting changed, because the mode in effect was dark
    // throughout.
    EXPECT_EQ(frames.startCount(), 0);
    EXPECT_EQ(theme.light()->data(), ThemeData::light());
    // The player theme is made once.
    EXPECT_EQ(theme.player(), theme.player());
    EXPECT_EQ(theme.player()->data(), ThemeData::player());
}

TEST(Theme, ThemeChangesAnimateOver200Ms) {
    test::ManualFrameTickers frames;
    UiSettings settings{nullptr};
    // Declared before the animator, which works on it, so it is destroyed after the animator.
    Theme shown(ThemeData::dark());
    ThemeAnimator animator(shown, frames, settings);
    int changes = 0;
    QObject::connect(&shown, &Theme::changed, [&] { ++changes; });

    const ThemeData dark = ThemeData::dark();
    const ThemeData light = ThemeData::light();
    animator.animateTo(light);
    EXPECT_EQ(shown.data(), dark);  // nothing before the first frame
    frames.frame(100ms);
    // 100 of 200 ms gives exactly the 0.5 mix, so progress is linear in time, without an easing
    // curve.
    EXPECT_EQ(rgba(shown.data().colors.surface), rgba(lerpColor(dark.colors.surface, light.colors.surface, 0.5)));
    EXPECT_TRUE(animator.isAnimating());
    frames.frame(99ms);
    EXPECT_TRUE(animator.isAnimating());
    frames.frame(1ms);
    // The whole theme is compared here, not just one colour, so the last frame must land on the
    // target itself. The ticker must stop as well, or frames would go on running with nothing to
    // change.
    EXPECT_EQ(shown.data(), light);
    EXPECT_FALSE(animator.isAnimating());
    EXPECT_EQ(frames.activeCount(), 0);
    // One signal for each of the three frames, at 100, 199 and 200 ms. The call to animateTo adds
    // none.
    EXPECT_EQ(changes, 3);

    // Turned back half way: from the look of that moment to the new target, over 200 ms again.
    animator.animateTo(dark);
    frames.frame(100ms);
    // A copy, not a reference, since the frames that follow change what shown holds and this look
    // is the start of the next animation.
    const ThemeData halfWay = shown.data();
    animator.animateTo(light);
    frames.frame(100ms);
    EXPECT_EQ(rgba(shown.data().colors.surface), rgba(lerpColor(halfWay.colors.surface, light.colors.surface, 0.5)));
    frames.frame(100ms);
    EXPECT_EQ(shown.data(), light);

    // With animations off the theme changes at once and no frame runs.
    settings.setDisableAnimations(true);
    animator.animateTo(dark);
    EXPECT_EQ(shown.data(), dark);
    EXPECT_EQ(frames.activeCount(), 0);
}

TEST(Theme, IconTableMatchesTheFontAndTheQmlNames) {
    // Loaded straight from the file, without the font database, so that no fallback font can stand
    // in and make a missing glyph look present.
    QRawFont font(QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"),
                  24);
    ASSERT_TRUE(font.isValid()) << "fonts-material-design-icons-iconfont is not installed";
    EXPECT_EQ(font.familyName(), Icons().family);
    Icons icons;
    // Guards the loop below, which would pass without checking anything if the table were empty.
    ASSERT_GT(iconTable().size(), 50u);
    for (const IconEntry& entry : iconTable()) {
        EXPECT_TRUE(font.supportsCharacter(entry.codePoint)) << entry.name;
        // An unknown property and an unknown icon name both come out as an empty string and would
        // match here, which is why the next line also demands a glyph that is not empty.
        EXPECT_EQ(icons.property(entry.name).toString(), iconGlyph(QString::fromLatin1(entry.name))) << entry.name;
        EXPECT_FALSE(iconGlyph(QString::fromLatin1(entry.name)).isEmpty()) << entry.name;
    }
    EXPECT_EQ(iconGlyph(QStringLiteral("search")), QString(QChar(0xe8b6)));
    EXPECT_TRUE(iconGlyph(QStringLiteral("nothing")).isEmpty());
    // Every icon property is a table entry (and the family).
    const QMetaObject& meta = Icons::staticMetaObject;
    // propertyOffset leaves out what is inherited from QObject, such as objectName. The loop found
    // a property for each entry, so an equal count, plus one for the family, means no icon
    // property lacks an entry.
    EXPECT_EQ(meta.propertyCount() - meta.propertyOffset(), int(iconTable().size()) + 1);
}

}  // namespace
}  // namespace oxlen
