#pragma once

// The player page's answer to the user while a stream plays: keys (the desktop and remote maps),
// seek presses with their bubble, play and pause, when the controls show and the pointer hides,
// the buffering pill, the picture fit, the sleep-timer pause, the desktop window's modes through
// the desktop player session, Escape's steps back and the save before the application exits.
// One per player session, made by it; it reads the session and its engine and acts through them.

#include "features/player/desktop_player_session.h"
#include "features/player/player_buffering.h"
#include "features/player/player_controls_visibility.h"
#include "features/player/player_exit_save.h"
#include "features/player/player_keys.h"
#include "features/player/seek_accumulator.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <memory>
#include <optional>

class QKeyEvent;

namespace oxlen {

class AppTexts;
class Clock;
class LibraryFacade;
class ListFlows;
class Messenger;
class PlayerSession;
class Timers;
class ToastCenter;

enum class VideoFitMode { contain, cover, fill };

class PlayerInput : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the player's session")
    Q_PROPERTY(oxlen::DesktopPlayerSession* desktop READ desktop CONSTANT)
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY changed)
    // A sheet over the player (the catch-up choices): Escape closes it before anything else.
    Q_PROPERTY(bool sheetShown READ sheetShown WRITE setSheetShown NOTIFY changed)
    Q_PROPERTY(bool hideCursor READ hideCursor NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(bool seekFeedbackVisible READ seekFeedbackVisible NOTIFY changed)
    Q_PROPERTY(QString seekFeedbackText READ seekFeedbackText NOTIFY changed)
    Q_PROPERTY(bool bufferingShown READ bufferingShown NOTIFY changed)
    Q_PROPERTY(bool timelineShown READ timelineShown NOTIFY positionChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY positionChanged)
    Q_PROPERTY(int fitMode READ fitModeIndex NOTIFY changed)
    Q_PROPERTY(QVariantList shortcutRows READ shortcutRows CONSTANT)
    Q_PROPERTY(QString playText READ playText CONSTANT)
    Q_PROPERTY(QString pauseText READ pauseText CONSTANT)
    Q_PROPERTY(QString backText READ backText CONSTANT)
    Q_PROPERTY(QString bufferingText READ bufferingText CONSTANT)
    Q_PROPERTY(QString shortcutsTitle READ shortcutsTitle CONSTANT)
    Q_PROPERTY(QString backToFullWindowText READ backToFullWindowText CONSTANT)
    Q_PROPERTY(QString exitPlayerText READ exitPlayerText CONSTANT)
public:
    struct Services {
        Timers& timers;
        const Clock& clock;
        const AppTexts& texts;
        ToastCenter* toasts = nullptr;
        // The host's window channel; none: a plain window.
        Messenger* messenger = nullptr;
        // My list; none: the toggle does nothing.
        LibraryFacade* library = nullptr;
        // The list picker, when the user keeps saved lists; none: My list toggles directly.
        ListFlows* lists = nullptr;
    };
    static constexpr std::chrono::milliseconds kSeekFeedbackTime{900};
    static constexpr int kSeekStepSeconds = 10;
    static constexpr double kVolumeStep = 10;

    PlayerInput(PlayerSession& session, Services services, QObject* parent = nullptr);
    ~PlayerInput() override;

    DesktopPlayerSession* desktop() const { return desktop_.get(); }
    SeekAccumulator& seeks() { return *seeks_; }
    PlayerControlsVisibility& controls() { return *controls_; }
    BufferingIndicator& bufferingIndicator() { return *buffering_; }
    PlayerExitSave& exitSave() { return *exitSave_; }

    bool controlsVisible() const { return controls_->visible(); }
    bool sheetShown() const { return sheetShown_; }
    void setSheetShown(bool shown);
    bool hideCursor() const { return !controls_->visible() && playing(); }
    bool playing() const;
    bool seekFeedbackVisible() const { return seekFeedbackVisible_; }
    int seekFeedbackSeconds() const { return seekFeedbackSeconds_; }
    QString seekFeedbackText() const;
    bool bufferingShown() const { return buffering_->shown(); }
    // The playback can seek: everything but a live channel played live.
    bool seekable() const;
    bool timelineShown() const;
    QString timeText() const;
    // The position the timeline shows: a sent seek target until the engine is near it.
    std::chrono::microseconds shownPosition() const;
    VideoFitMode fitMode() const { return fitMode_; }
    int fitModeIndex() const { return static_cast<int>(fitMode_); }
    bool sleepPaused() const;
    QVariantList shortcutRows() const;
    QString playText() const;
    QString pauseText() const;
    QString backText() const;
    QString bufferingText() const;
    QString shortcutsTitle() const;
    QString backToFullWindowText() const;
    QString exitPlayerText() const;

    // One key event of the player; true when the player took it.
    bool handleKey(const QKeyEvent& event, bool focusOnPlayer = true);
    void runDesktopCommand(DesktopKeyCommand command);
    void runRemoteCommand(PlayerRemoteCommand command);
    void seekBy(int seconds);
    // The sleep timer ran out: the player pauses, saves and shows its controls.
    void sleepExpired();
    // The player closes (not replaced): the window is restored.
    void leave();

    // From the view: keys sent to `target` (the player's root) and the items inside it.
    Q_INVOKABLE void attachKeys(QObject* target);
    Q_INVOKABLE void pointerActivity();
    Q_INVOKABLE void togglePlayback();
    Q_INVOKABLE void toggleControls();
    Q_INVOKABLE void closePlayer();
    Q_INVOKABLE void exitMiniWindow();
    Q_INVOKABLE void startWindowDrag();
    Q_INVOKABLE void cycleFitMode();
    Q_INVOKABLE void setMenuOpen(bool open);
    Q_INVOKABLE void setControlsFocused(bool focused);
    // Opens the list picker when the user keeps saved lists; else adds the route's item to My list
    // or removes it, with a toast, and completes when it is stored.
    Q_INVOKABLE void toggleWatchlist();
    QFuture<void> toggleWatchlistNow();

Q_SIGNALS:
    void changed();
    void positionChanged();
    // A navigation key while the controls show and the focus is on the player: into the controls.
    void focusControlsRequested();
    // R: the catch-up choices (the screen opens them when the item has an archive).
    void catchupRequested();
    // Escape while a sheet shows.
    void dismissSheetRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void desktopEscape();
    void showSeekFeedback(int seconds);
    void pressSeek(int seconds);
    void commitSeek(std::chrono::microseconds target);
    void applyFitMode();
    void syncBuffering();
    std::chrono::microseconds timelineDuration() const;
    void applyVolume(double percent);

    PlayerSession& session_;
    Services services_;
    std::unique_ptr<SeekAccumulator> seeks_;
    std::unique_ptr<PlayerControlsVisibility> controls_;
    std::unique_ptr<BufferingIndicator> buffering_;
    std::unique_ptr<DesktopPlayerSession> desktop_;
    std::unique_ptr<PlayerExitSave> exitSave_;
    std::unique_ptr<OneShotTimer> seekFeedbackTimer_;
    QPointer<QObject> keyTarget_;
    std::optional<int> seekAttempt_;
    int seekFeedbackSeconds_ = 0;
    bool seekFeedbackVisible_ = false;
    bool sheetShown_ = false;
    VideoFitMode fitMode_ = VideoFitMode::contain;
};

}  // namespace oxlen
