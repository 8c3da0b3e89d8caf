#pragma once

// A whole theme as one value: colour roles, text styles, the control styles and the extensions
// (AppTokens, PlayerTokens) it carries. Built from five colours; interpolated for theme
// animations.

#include "ui/design/color_scheme.h"
#include "ui/design/control_styles.h"
#include "ui/design/design_tokens.h"
#include "ui/design/text_style.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace oxlen {

class ThemeData {
    Q_GADGET
    QML_VALUE_TYPE(themeData)
    Q_PROPERTY(oxlen::ColorScheme colors MEMBER colors)
    Q_PROPERTY(oxlen::TextTheme text MEMBER text)
    Q_PROPERTY(QColor background MEMBER background)
    Q_PROPERTY(QColor divider MEMBER divider)
    Q_PROPERTY(QColor cursor MEMBER cursor)
    Q_PROPERTY(oxlen::TopBarStyle topBar MEMBER topBar)
    Q_PROPERTY(oxlen::NavigationBarStyle navigationBar MEMBER navigationBar)
    Q_PROPERTY(oxlen::TextFieldStyle textField MEMBER textField)
    Q_PROPERTY(oxlen::CardStyle card MEMBER card)
    Q_PROPERTY(oxlen::ButtonStyle filledButton MEMBER filledButton)
    Q_PROPERTY(oxlen::ButtonStyle outlinedButton MEMBER outlinedButton)
    Q_PROPERTY(oxlen::ButtonStyle textButton MEMBER textButton)
    Q_PROPERTY(oxlen::ButtonStyle iconButton MEMBER iconButton)
    Q_PROPERTY(oxlen::ChipStyle chip MEMBER chip)
    Q_PROPERTY(oxlen::SegmentedStyle segmented MEMBER segmented)
    Q_PROPERTY(oxlen::ListRowStyle listRow MEMBER listRow)
    Q_PROPERTY(oxlen::SurfaceStyle bottomSheet MEMBER bottomSheet)
    Q_PROPERTY(oxlen::SurfaceStyle dialog MEMBER dialog)
    Q_PROPERTY(oxlen::ProgressStyle progress MEMBER progress)
    Q_PROPERTY(oxlen::SliderStyle slider MEMBER slider)
    Q_PROPERTY(oxlen::SwitchStyle switchStyle MEMBER switchStyle)
    Q_PROPERTY(bool hasAppTokens MEMBER hasAppTokens)
    Q_PROPERTY(oxlen::AppTokens tokens MEMBER tokens)
    Q_PROPERTY(bool hasPlayerTokens MEMBER hasPlayerTokens)
    Q_PROPERTY(oxlen::PlayerTokens playerTokens MEMBER playerTokens)
public:
    ColorScheme colors;
    TextTheme text;
    QColor background, divider, cursor;
    TopBarStyle topBar;
    NavigationBarStyle navigationBar;
    TextFieldStyle textField;
    CardStyle card;
    ButtonStyle filledButton, outlinedButton, textButton, iconButton;
    ChipStyle chip;
    SegmentedStyle segmented;
    ListRowStyle listRow;
    SurfaceStyle bottomSheet, dialog;
    ProgressStyle progress;
    SliderStyle slider;
    SwitchStyle switchStyle;
    // The extensions. A theme without one hands out the defaults (appTokens(), playerTokensOr()).
    bool hasAppTokens = false;
    AppTokens tokens;
    bool hasPlayerTokens = false;
    PlayerTokens playerTokens;

    // The application theme of the five colours, carrying the default AppTokens.
    static ThemeData build(bool dark, const ThemeColors& colors);
    static ThemeData dark() { return build(true, ThemeColors::dark()); }
    static ThemeData light() { return build(false, ThemeColors::light()); }
    // The dark theme with its extensions replaced by the default AppTokens and PlayerTokens.
    static ThemeData player();
    // The form theme of the desktop dialogs and the welcome screen's source form.
    static ThemeData desktopForm(const ThemeData& base);

    // The tokens of the theme, or the defaults when it carries none.
    AppTokens appTokensOrDefault() const { return hasAppTokens ? tokens : AppTokens{}; }
    PlayerTokens playerTokensOrDefault() const { return hasPlayerTokens ? playerTokens : PlayerTokens{}; }

    // Everything interpolated towards `other` at t; each extension of this theme moves towards
    // the other's extension of its type and stays as it is when the other has none.
    ThemeData lerp(const ThemeData& other, double t) const;

    bool operator==(const ThemeData&) const = default;
};

}  // namespace oxlen
