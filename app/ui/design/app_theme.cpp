/*
 * Owns the theme data and the current theme that the animator works on. A setting text becomes a
 * mode, and a changed mode starts an animation before modeChanged is emitted.
 */
#include "ui/design/app_theme.h"

#include "ui/design/ui_environment.h"

namespace oxlen {

AppTheme::AppTheme(FrameTickers& tickers, const UiSettings& settings, QObject* parent)
    : QObject(parent),
      dark_(ThemeData::dark()),
      light_(ThemeData::light()),
      current_(ThemeData::dark()),
      animator_(current_, tickers, settings) {}

AppTheme* AppTheme::create(QQmlEngine*, QJSEngine*) {
    const UiEnvironment& e = UiEnvironment::current();
    return new AppTheme(e.frameTickers(), e.settings());
}

Theme* AppTheme::player() {
    // Built on first request and owned by this object, so the returned pointer must not be deleted
    // or outlive it.
    if (!player_) player_ = std::make_unique<Theme>(ThemeData::player());
    return player_.get();
}

void AppTheme::setMode(Mode mode) {
    if (mode_ == mode) return;
    mode_ = mode;
    animator_.animateTo(effectiveMode(mode) == Mode::Dark ? dark_.data() : light_.data());
    Q_EMIT modeChanged();
}

void AppTheme::setModeSetting(const QString& setting) {
    setMode(modeOf(setting));
}

// Answers dark for each mode, so setMode animates toward the dark data.
AppTheme::Mode AppTheme::effectiveMode(Mode) {
    return Mode::Dark;
}

AppTheme::Mode AppTheme::modeOf(const QString& setting) {
    if (setting == QLatin1String("light")) return Mode::Light;
    if (setting == QLatin1String("dark")) return Mode::Dark;
    // Matching is case-sensitive; other text, empty included, means System.
    return Mode::System;
}

AppTokens AppTheme::tokensOf(const Theme* theme) {
    // A null theme yields default-constructed tokens.
    return theme ? theme->tokens() : AppTokens{};
}

PlayerTokens AppTheme::playerTokensOf(const Theme* theme) {
    return theme ? theme->playerTokens() : PlayerTokens{};
}

}  // namespace oxlen

#include "moc_app_theme.cpp"
