#pragma once

// What one open player holds about the desktop window rather than the stream: full screen and the
// mini window (as the host last reported them), the volume with its mute memory, the shortcuts
// panel and F11. Every window change goes through the window channel; the cached states are read
// back after each change the session makes. What outlives a session (the run's volume, whether a
// player entered full screen, which session is the newest) is kept for the run in memory only.

#include "core/services/playback/desktop_window.h"

#include <QtQml/qqmlregistration.h>
#include <QFuture>
#include <QObject>

#include <functional>
#include <optional>

namespace oxlen {

class Messenger;

class DesktopPlayerSession : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the player")
    Q_PROPERTY(double volume READ volume NOTIFY changed)
    Q_PROPERTY(bool fullScreen READ fullScreen NOTIFY changed)
    Q_PROPERTY(bool miniWindow READ miniWindow NOTIFY miniWindowChanged)
    Q_PROPERTY(bool shortcutsVisible READ shortcutsVisible NOTIFY changed)
public:
    struct Callbacks {
        // A percentage, 0 to 200.
        std::function<void(double percent)> applyVolume;
        std::function<double()> readVolume;
        // Applied at start when the run remembers no volume (100 after the live preview's muted
        // engine was taken over).
        std::optional<double> initialVolume;
        // The session itself took the window out of full screen.
        std::function<void()> onFullScreenExited;
    };

    DesktopPlayerSession(Messenger* messenger, Callbacks callbacks, QObject* parent = nullptr);
    ~DesktopPlayerSession() override;

    double volume() const;
    bool muted() const { return volume() <= 0; }
    bool fullScreen() const { return inFullScreen_; }
    bool miniWindow() const { return miniWindow_; }
    bool shortcutsVisible() const { return shortcutsVisible_; }
    // The newest session that is not disposed: the one that answers F11.
    bool isNewest() const;

    QFuture<void> toggleFullScreen();
    // Nothing in the mini window or when the window is already full screen.
    QFuture<void> enterFullScreen();
    QFuture<bool> exitFullScreenIfActive();
    QFuture<void> refreshFullScreen();
    QFuture<void> enterMiniWindow();
    QFuture<void> exitMiniWindow();
    QFuture<bool> exitMiniWindowIfActive();
    QFuture<void> refreshMiniWindow();
    void startWindowDrag();
    void toggleShortcuts();
    void setVolume(double percent);
    void changeVolumeBy(double delta);
    // Mutes, remembering the volume before; unmutes to it (100 when none).
    void toggleMute();
    // The player closes: the mini window goes, and full screen when a player of the run entered it.
    QFuture<void> leave();
    void dispose();
    bool disposed() const { return disposed_; }

    // Starts the run over: nothing remembered, no session the newest (for tests).
    static void forgetRun();
    // The volume the run's next player starts at: 0 after a mute, else the last chosen, else 100.
    static double runStartVolume();
    // A volume chosen outside a session's own controls (not a mute).
    static void rememberRunVolume(double percent);

Q_SIGNALS:
    void changed();
    void miniWindowChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void storeMiniWindow(bool value);
    void notify();

    DesktopWindow window_;
    Callbacks callbacks_;
    std::optional<double> volumeValue_;
    bool inFullScreen_ = false;
    bool shortcutsVisible_ = false;
    bool miniWindow_ = false;
    bool disposed_ = false;
};

}  // namespace oxlen
