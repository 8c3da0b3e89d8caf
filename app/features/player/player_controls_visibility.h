#pragma once

// When the player's controls show: at start, on every reveal and activity, after an unlock; they
// hide only after 6 s of playback with nothing holding them (a menu open, a scrub, the focus in the
// controls), by a toggle or by the lock. A paused player keeps them.

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace oxlen {

class OneShotTimer;
class Timers;

class PlayerControlsVisibility : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kHideAfter{6000};

    // `playing`: the engine plays now.
    PlayerControlsVisibility(Timers& timers, std::function<bool()> playing, QObject* parent = nullptr);
    ~PlayerControlsVisibility() override;

    bool visible() const { return visible_; }
    bool locked() const { return locked_; }
    bool menuOpen() const { return menuOpen_; }
    bool hideTimerRunning() const;

    // Shows the controls when hidden and starts the count.
    void reveal();
    // Starts the 6 s count again (unless something holds the controls).
    void scheduleHide();
    // A click on the video.
    void toggle();
    void lock();
    void unlock();
    void setMenuOpen(bool open);
    void setScrubbing(bool scrubbing);
    void setFocused(bool focused);
    // Shows them now, as a sleep pause or an in-place switch does (not while locked).
    void show();

Q_SIGNALS:
    void changed();

private:
    void setVisible(bool visible);
    void hideDue();

    std::unique_ptr<OneShotTimer> hideTimer_;
    std::function<bool()> playing_;
    bool visible_ = true;
    bool locked_ = false;
    bool menuOpen_ = false;
    bool scrubbing_ = false;
    bool focused_ = false;
};

}  // namespace oxlen
