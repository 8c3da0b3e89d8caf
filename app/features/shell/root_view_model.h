#pragma once

// What the root of the window shows: the boot screen until the controller is initialised and the
// splash has been released, then the app shell (a source exists) or the add-source screen, the
// error panel over the splash when the start-up failed, and the frame's language and theme. Built
// from a snapshot of five values that is taken again on every notification; the view is rebuilt
// only when one of them changes. The splash is released, once, when the view reports it cached
// or 500 ms after this was made, whichever comes first; the window's first frame is held until
// then. UI thread only.

#include "core/services/app/settings_controller.h"
#include "core/util/selected.h"
#include "ui/design/app_theme.h"

#include <QtQml/qqmlregistration.h>
#include <QFuture>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace oxlen {

class AppSession;
class AppState;
class AppTexts;
class OneShotTimer;
class Timers;

// The values the root is built from; equal snapshots build the same root.
struct RootSnapshot {
    ThemeMode themeMode = ThemeMode::dark;
    QString languageCode;
    bool initialized = false;
    bool initFailed = false;
    bool hasProfile = false;
    bool operator==(const RootSnapshot&) const = default;
};

class RootViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the root item")
    Q_PROPERTY(Page page READ page NOTIFY contentChanged)
    // "boot" or "content": a change of key cross-fades, the shell and the add-source screen share one.
    Q_PROPERTY(QString contentKey READ contentKey NOTIFY contentChanged)
    Q_PROPERTY(bool errorPanelShown READ errorPanelShown NOTIFY contentChanged)
    Q_PROPERTY(bool splashReleased READ splashReleased NOTIFY contentChanged)
    // A frame with the released root is on the screen.
    Q_PROPERTY(bool splashDrawn READ splashDrawn NOTIFY splashDrawnChanged)
    // The stored theme setting; the application shows AppTheme's effective mode of it (dark).
    Q_PROPERTY(oxlen::AppTheme::Mode themeMode READ themeMode NOTIFY snapshotChanged)
    // The language in effect: the setting's, else the platform's.
    Q_PROPERTY(QString languageCode READ languageCode NOTIFY snapshotChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(oxlen::AppTexts* texts READ texts CONSTANT)
public:
    enum class Page { Boot, AddSource, Shell };
    Q_ENUM(Page)

    static constexpr std::chrono::milliseconds kSplashLimit{500};
    static constexpr std::chrono::milliseconds kSwitchDuration{300};

    struct Parts {
        const AppState& state;
        const AppSession& session;
        const SettingsController& settings;
        // Takes the language of the snapshot.
        AppTexts& texts;
        Timers& timers;
        // The controller's retryInitialize.
        std::function<QFuture<void>()> retryInitialize;
    };

    // Everything in `parts` must outlive this.
    explicit RootViewModel(Parts parts, QObject* parent = nullptr);
    ~RootViewModel() override;

    const RootSnapshot& snapshot() const { return snapshot_; }
    Page page() const;
    QString contentKey() const;
    bool errorPanelShown() const;
    bool splashReleased() const { return splashReleased_; }
    bool splashDrawn() const { return splashDrawn_; }
    AppTheme::Mode themeMode() const;
    QString languageCode() const;
    QString title() const;
    AppTexts* texts() const { return &parts_.texts; }

    // The view has the splash in its image cache (or could not load it): the first frame may go.
    Q_INVOKABLE void splashCached();
    // "Try again" on the error panel.
    Q_INVOKABLE void retry();
    // The view drew its first frame after the release.
    void markSplashDrawn();

Q_SIGNALS:
    // A new snapshot: the root is rebuilt.
    void snapshotChanged();
    void contentChanged();
    // Once: the window's first frame may be shown.
    void firstFrameReleased();
    void splashDrawnChanged();

private:
    RootSnapshot read() const;
    void snapshotRead();
    void releaseSplash();
    void applyLanguage();

    Parts parts_;
    RootSnapshot snapshot_;
    std::unique_ptr<Selected<RootSnapshot>> selected_;
    std::unique_ptr<OneShotTimer> splashLimit_;
    bool splashReleased_ = false;
    bool splashDrawn_ = false;
};

}  // namespace oxlen
