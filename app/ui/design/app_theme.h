#pragma once

// The application's themes for QML (`AppTheme`): the dark and light themes (made once), the
// player theme (made on first use) and `current`, the theme the application shows, which moves
// to the theme of the mode in effect over 200 ms. The mode in effect is dark whatever the
// setting says.

#include "ui/design/theme.h"
#include "ui/design/theme_animator.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <memory>

class QJSEngine;
class QQmlEngine;

namespace oxlen {

class FrameTickers;
class UiSettings;

class AppTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(oxlen::Theme* dark READ dark CONSTANT)
    Q_PROPERTY(oxlen::Theme* light READ light CONSTANT)
    Q_PROPERTY(oxlen::Theme* player READ player CONSTANT)
    Q_PROPERTY(oxlen::Theme* current READ current CONSTANT)
    // The stored theme setting; the shown theme follows effectiveMode of it.
    Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY modeChanged)
public:
    enum class Mode { System, Light, Dark };
    Q_ENUM(Mode)

    AppTheme(FrameTickers& tickers, const UiSettings& settings, QObject* parent = nullptr);
    static AppTheme* create(QQmlEngine*, QJSEngine*);

    Theme* dark() { return &dark_; }
    Theme* light() { return &light_; }
    Theme* player();
    Theme* current() { return &current_; }
    Mode mode() const { return mode_; }
    void setMode(Mode mode);
    // The stored setting's text ("system", "light", "dark"; anything else counts as system).
    Q_INVOKABLE void setModeSetting(const QString& setting);

    Q_INVOKABLE static oxlen::AppTheme::Mode effectiveMode(oxlen::AppTheme::Mode setting);
    static Mode modeOf(const QString& setting);
    // The tokens of a theme, or the defaults for a theme that carries none (or no theme).
    Q_INVOKABLE static oxlen::AppTokens tokensOf(const oxlen::Theme* theme);
    Q_INVOKABLE static oxlen::PlayerTokens playerTokensOf(const oxlen::Theme* theme);

    bool isAnimating() const { return animator_.isAnimating(); }

Q_SIGNALS:
    void modeChanged();

private:
    Theme dark_;
    Theme light_;
    std::unique_ptr<Theme> player_;
    Theme current_;
    ThemeAnimator animator_;
    Mode mode_ = Mode::System;
};

}  // namespace oxlen
