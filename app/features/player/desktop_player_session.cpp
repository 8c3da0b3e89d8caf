/*
 * Ties one open player to the desktop window. Window requests go out through window_, and the
 * state read back afterwards, not the request itself, sets the cached flags and emits the signals.
 * One RunMemory is shared by the sessions: the constructor takes its starting volume from it and
 * claims the newest slot, the volume setters write to it, and leave() consults it about full
 * screen. The asynchronous steps are chained with thenOn on the session, and dispose() ends the
 * signals, the key filter and the claim to be newest.
 */
#include "features/player/desktop_player_session.h"

#include "core/util/async.h"
#include "core/util/log.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>

#include <algorithm>

namespace oxlen {

namespace {

// What the run remembers across its players.
struct RunMemory {
    QPointer<DesktopPlayerSession> newest;
    // The last volume chosen (for a mute: the volume before it), and whether the user muted.
    std::optional<double> volume;
    bool muted = false;
    // The level toggleMute() goes back to; 0 stands for none, and unmuting then gives 100.
    double lastAudibleVolume = 0;
    // The window went into full screen through a player (not before the player opened).
    bool fullScreenEnteredByPlayer = false;
};

RunMemory& run() {
    static RunMemory memory;
    return memory;
}

double clampVolume(double percent) {
    return std::clamp(percent, 0.0, 200.0);
}

}  // namespace

void DesktopPlayerSession::forgetRun() {
    run() = RunMemory{};
}

// After setVolume(60) and toggleMute() the memory holds 60 with muted set, so this returns 0;
// after the unmute it returns 60.
double DesktopPlayerSession::runStartVolume() {
    const RunMemory& memory = run();
    if (memory.muted) return 0.0;
    return memory.volume.value_or(100.0);
}

// Clearing the mute mark makes this level the next start even after a mute. Sessions already open
// keep their own volumeValue_.
void DesktopPlayerSession::rememberRunVolume(double percent) {
    RunMemory& memory = run();
    memory.volume = clampVolume(percent);
    memory.muted = false;
}

DesktopPlayerSession::DesktopPlayerSession(Messenger* messenger, Callbacks callbacks, QObject* parent)
    : QObject(parent), window_(messenger), callbacks_(std::move(callbacks)) {
    RunMemory& memory = run();
    // The run's memory wins over initialVolume. With 80 remembered and muted, the session starts
    // at 0 and keeps 80 for its unmute. With neither source volumeValue_ stays empty, and volume()
    // asks the player through readVolume.
    if (memory.volume) {
        if (memory.muted) {
            volumeValue_ = 0.0;
            memory.lastAudibleVolume = *memory.volume;
        } else {
            volumeValue_ = *memory.volume;
        }
    } else if (callbacks_.initialVolume) {
        volumeValue_ = *callbacks_.initialVolume;
    }
    if (volumeValue_ && callbacks_.applyVolume) callbacks_.applyVolume(*volumeValue_);
    drop(refreshFullScreen(), this, logPlayback(), "reading the window's full screen");
    drop(refreshMiniWindow(), this, logPlayback(), "reading the window's mini window");
    // Takes F11 over from the session before, whose isNewest() turns false from here on.
    memory.newest = this;
    // A filter on the application sees key events whichever object has the focus, so F11 needs no
    // focus on the player.
    if (QCoreApplication* application = QCoreApplication::instance()) application->installEventFilter(this);
}

DesktopPlayerSession::~DesktopPlayerSession() {
    dispose();
}

double DesktopPlayerSession::volume() const {
    if (volumeValue_) return *volumeValue_;
    return callbacks_.readVolume ? clampVolume(callbacks_.readVolume()) : 100.0;
}

bool DesktopPlayerSession::isNewest() const {
    return !disposed_ && run().newest == this;
}

bool DesktopPlayerSession::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F11 || !isNewest()) return false;
    if (type == QEvent::ShortcutOverride) {
        // The key goes to the window as a key press, not to a window shortcut.
        event->accept();
        return true;
    }
    // One key press reaches the window first, then each item it passes: answered at the window.
    if (!watched->isWindowType()) return false;
    // Holding the key down toggles once: the repeats are swallowed below but start nothing.
    if (!key->isAutoRepeat()) drop(toggleFullScreen(), this, logPlayback(), "toggling full screen");
    return true;
}

// The mini window is left first. The state before the toggle is asked from the window, not taken
// from inFullScreen_, which may be out of date; comparing it with the state read back afterwards
// tells entering from leaving.
QFuture<void> DesktopPlayerSession::toggleFullScreen() {
    return thenOn(exitMiniWindowIfActive(), this, [this](QFuture<bool>) {
        return thenOn(window_.isFullScreen(), this, [this](QFuture<bool> asked) {
            const bool before = asked.result();
            return thenOn(window_.toggleFullScreen(), this, [this, before](QFuture<void>) {
                return thenOn(refreshFullScreen(), this, [this, before](QFuture<void>) {
                    // Only a change from windowed to full screen is marked. A window that was
                    // already full screen before the player is not, so leave() lets it stay that
                    // way.
                    if (!before && inFullScreen_) run().fullScreenEnteredByPlayer = true;
                    if (before && !inFullScreen_ && !disposed_ && callbacks_.onFullScreenExited)
                        callbacks_.onFullScreenExited();
                });
            });
        });
    });
}

QFuture<void> DesktopPlayerSession::enterFullScreen() {
    return thenOn(window_.isMiniWindow(), this, [this](QFuture<bool> mini) -> QFuture<void> {
        if (mini.result()) return refreshMiniWindow();
        return thenOn(window_.isFullScreen(), this, [this](QFuture<bool> full) -> QFuture<void> {
            if (full.result()) return refreshFullScreen();
            return thenOn(window_.toggleFullScreen(), this, [this](QFuture<void>) {
                return thenOn(refreshFullScreen(), this, [this](QFuture<void>) {
                    // Marked only once the window confirms full screen, so a request without
                    // effect leaves no mark for leave().
                    if (inFullScreen_) run().fullScreenEnteredByPlayer = true;
                });
            });
        });
    });
}

// False means the window was not in full screen when asked. True means an exit was requested, even
// if the window still reports full screen afterwards; the callback runs only when it really left.
QFuture<bool> DesktopPlayerSession::exitFullScreenIfActive() {
    return thenOn(window_.isFullScreen(), this, [this](QFuture<bool> full) -> QFuture<bool> {
        if (!full.result()) {
            return thenOn(refreshFullScreen(), this, [](QFuture<void>) { return false; });
        }
        return thenOn(window_.exitFullScreen(), this, [this](QFuture<void>) {
            return thenOn(refreshFullScreen(), this, [this](QFuture<void>) {
                if (!inFullScreen_ && !disposed_ && callbacks_.onFullScreenExited) callbacks_.onFullScreenExited();
                return true;
            });
        });
    });
}

QFuture<void> DesktopPlayerSession::refreshFullScreen() {
    return thenOn(window_.isFullScreen(), this, [this](QFuture<bool> asked) {
        const bool full = asked.result();
        // This mark belongs to the run, so it is cleared before the early return: also for a
        // disposed session or when the cached flag already matches.
        if (!full) run().fullScreenEnteredByPlayer = false;
        if (full == inFullScreen_ || disposed_) return;
        inFullScreen_ = full;
        notify();
    });
}

QFuture<void> DesktopPlayerSession::enterMiniWindow() {
    return thenOn(window_.isFullScreen(), this, [this](QFuture<bool> full) {
        // Leaving full screen for the mini window is no exit from full screen for the player.
        if (full.result()) (void)window_.exitFullScreen();
        return thenOn(window_.enterMiniWindow(), this, [this](QFuture<void>) {
            return thenOn(refreshFullScreen(), this, [this](QFuture<void>) { return refreshMiniWindow(); });
        });
    });
}

QFuture<void> DesktopPlayerSession::exitMiniWindow() {
    return thenOn(window_.exitMiniWindow(), this, [this](QFuture<void>) { return refreshMiniWindow(); });
}

QFuture<bool> DesktopPlayerSession::exitMiniWindowIfActive() {
    return thenOn(window_.isMiniWindow(), this, [this](QFuture<bool> mini) -> QFuture<bool> {
        if (!mini.result()) {
            // The window has just answered, so the cached flag is corrected even though there is
            // nothing to exit.
            storeMiniWindow(false);
            return readyFuture(false);
        }
        return thenOn(exitMiniWindow(), this, [](QFuture<void>) { return true; });
    });
}

QFuture<void> DesktopPlayerSession::refreshMiniWindow() {
    return thenOn(window_.isMiniWindow(), this, [this](QFuture<bool> asked) { storeMiniWindow(asked.result()); });
}

void DesktopPlayerSession::startWindowDrag() {
    (void)window_.startWindowDrag();
}

void DesktopPlayerSession::toggleShortcuts() {
    shortcutsVisible_ = !shortcutsVisible_;
    notify();
}

void DesktopPlayerSession::setVolume(double percent) {
    const double level = clampVolume(percent);
    volumeValue_ = level;
    RunMemory& memory = run();
    memory.volume = level;
    memory.muted = false;
    if (callbacks_.applyVolume) callbacks_.applyVolume(level);
    notify();
}

// Counts from the level heard: while muted, +5 gives 5 and ends the mute; at 198, +5 stops at 200.
void DesktopPlayerSession::changeVolumeBy(double delta) {
    setVolume(volume() + delta);
}

// At 70 the first call applies 0 and stores 70 as both the run's volume and the last audible one.
// The second call finds volume() at 0 and passes 70 to setVolume(), which clears the mute mark.
void DesktopPlayerSession::toggleMute() {
    RunMemory& memory = run();
    const double now = volume();
    if (now > 0) {
        memory.lastAudibleVolume = now;
        volumeValue_ = 0.0;
        // The run keeps the volume before the mute, marked muted: the next player starts muted
        // and its unmute gives that volume back.
        memory.volume = now;
        memory.muted = true;
        if (callbacks_.applyVolume) callbacks_.applyVolume(0.0);
        notify();
        return;
    }
    setVolume(memory.lastAudibleVolume > 0 ? memory.lastAudibleVolume : 100.0);
}

// Both requests may be sent, but only the last one's future is returned: the full screen exit when
// the mark is set, otherwise the mini window exit. The mark is cleared first so that a later
// leave() does not ask again. The cached flags are not read back here.
QFuture<void> DesktopPlayerSession::leave() {
    QFuture<void> left = window_.exitMiniWindow();
    RunMemory& memory = run();
    if (memory.fullScreenEnteredByPlayer) {
        memory.fullScreenEnteredByPlayer = false;
        left = window_.exitFullScreen();
    }
    return left;
}

// May be called early by the owner and again by the destructor; the second call does nothing.
void DesktopPlayerSession::dispose() {
    if (disposed_) return;
    disposed_ = true;
    if (QCoreApplication* application = QCoreApplication::instance()) application->removeEventFilter(this);
    // A later session may have claimed the slot by now, and its claim must stay.
    if (run().newest == this) run().newest = nullptr;
}

void DesktopPlayerSession::storeMiniWindow(bool value) {
    if (disposed_ || value == miniWindow_) return;
    miniWindow_ = value;
    // The miniWindow property listens to this signal alone, so changed() by itself would not
    // update its bindings.
    Q_EMIT miniWindowChanged();
    notify();
}

void DesktopPlayerSession::notify() {
    if (!disposed_) Q_EMIT changed();
}

}  // namespace oxlen
