/*
 * Wraps one ThemeData in a QObject so that QML can bind to its parts. The getters read from data_
 * at each call and keep no copies of their own, so the parts cannot drift apart. After
 * construction setData is the one way to change the data, and its single signal covers all
 * properties.
 */
#pragma once

// A theme as QML reads it: one object per theme whose parts notify together when the theme
// changes (the animated theme of the application changes on every frame of a theme change).

#include "ui/design/theme_data.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace oxlen {

// The properties have no WRITE accessor, so QML can read a theme but not alter it; changes come
// from C++ through setData.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Themes come from AppTheme and DesktopTheme.")
    Q_PROPERTY(oxlen::ThemeData data READ data NOTIFY changed)
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(oxlen::ColorScheme colors READ colors NOTIFY changed)
    Q_PROPERTY(oxlen::TextTheme text READ text NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QColor divider READ divider NOTIFY changed)
    Q_PROPERTY(QColor cursor READ cursor NOTIFY changed)
    Q_PROPERTY(oxlen::TopBarStyle topBar READ topBar NOTIFY changed)
    Q_PROPERTY(oxlen::NavigationBarStyle navigationBar READ navigationBar NOTIFY changed)
    Q_PROPERTY(oxlen::TextFieldStyle textField READ textField NOTIFY changed)
    Q_PROPERTY(oxlen::CardStyle card READ card NOTIFY changed)
    Q_PROPERTY(oxlen::ButtonStyle filledButton READ filledButton NOTIFY changed)
    Q_PROPERTY(oxlen::ButtonStyle outlinedButton READ outlinedButton NOTIFY changed)
    Q_PROPERTY(oxlen::ButtonStyle textButton READ textButton NOTIFY changed)
    Q_PROPERTY(oxlen::ButtonStyle iconButton READ iconButton NOTIFY changed)
    Q_PROPERTY(oxlen::ChipStyle chip READ chip NOTIFY changed)
    Q_PROPERTY(oxlen::SegmentedStyle segmented READ segmented NOTIFY changed)
    Q_PROPERTY(oxlen::ListRowStyle listRow READ listRow NOTIFY changed)
    Q_PROPERTY(oxlen::SurfaceStyle bottomSheet READ bottomSheet NOTIFY changed)
    Q_PROPERTY(oxlen::SurfaceStyle dialog READ dialog NOTIFY changed)
    Q_PROPERTY(oxlen::ProgressStyle progress READ progress NOTIFY changed)
    Q_PROPERTY(oxlen::SliderStyle slider READ slider NOTIFY changed)
    Q_PROPERTY(oxlen::SwitchStyle switchStyle READ switchStyle NOTIFY changed)
    // The theme's extensions, or the defaults when it carries none.
    Q_PROPERTY(oxlen::AppTokens tokens READ tokens NOTIFY changed)
    Q_PROPERTY(oxlen::PlayerTokens playerTokens READ playerTokens NOTIFY changed)
public:
    // Takes the data by value and moves it into place; no changed() is emitted for this first
    // state.
    explicit Theme(ThemeData data, QObject* parent = nullptr) : QObject(parent), data_(std::move(data)) {}

    // Returns a reference to the live member, which the next setData overwrites. Code that needs
    // the old state later must copy it, as ThemeAnimator does with its starting point.
    const ThemeData& data() const { return data_; }
    // Stores the data before emitting changed(), so handlers already read the new values. Equal
    // data is ignored without a signal.
    void setData(const ThemeData& data);

    // Read from the colour scheme, which holds the only dark flag of the theme.
    bool dark() const { return data_.colors.dark; }
    ColorScheme colors() const { return data_.colors; }
    TextTheme text() const { return data_.text; }
    QColor background() const { return data_.background; }
    QColor divider() const { return data_.divider; }
    QColor cursor() const { return data_.cursor; }
    TopBarStyle topBar() const { return data_.topBar; }
    NavigationBarStyle navigationBar() const { return data_.navigationBar; }
    TextFieldStyle textField() const { return data_.textField; }
    CardStyle card() const { return data_.card; }
    ButtonStyle filledButton() const { return data_.filledButton; }
    ButtonStyle outlinedButton() const { return data_.outlinedButton; }
    ButtonStyle textButton() const { return data_.textButton; }
    ButtonStyle iconButton() const { return data_.iconButton; }
    ChipStyle chip() const { return data_.chip; }
    SegmentedStyle segmented() const { return data_.segmented; }
    ListRowStyle listRow() const { return data_.listRow; }
    SurfaceStyle bottomSheet() const { return data_.bottomSheet; }
    SurfaceStyle dialog() const { return data_.dialog; }
    ProgressStyle progress() const { return data_.progress; }
    SliderStyle slider() const { return data_.slider; }
    SwitchStyle switchStyle() const { return data_.switchStyle; }
    // Looks at the theme's hasAppTokens flag: when it is false, the stored tokens are ignored and
    // fresh defaults returned.
    AppTokens tokens() const { return data_.appTokensOrDefault(); }
    // Themes from ThemeData::dark() and light() carry no player tokens, so they yield the defaults
    // here; player() sets its own.
    PlayerTokens playerTokens() const { return data_.playerTokensOrDefault(); }

Q_SIGNALS:
    // Says nothing about which part changed, so a binding to one colour is evaluated again even if
    // only another part differs.
    void changed();

private:
    ThemeData data_;
};

}  // namespace oxlen
