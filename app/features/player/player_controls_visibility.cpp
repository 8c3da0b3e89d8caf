/*
 * Decides when the controls are visible from one hide timer, the lock and three holds: an open
 * menu, a scrub and the focus. Setting a hold disarms the timer and clearing one asks for a new
 * count, which starts only if no other hold remains. When the timer fires, the conditions are
 * tested again before anything is hidden.
 */
#include "features/player/player_controls_visibility.h"

#include "core/util/timers.h"

namespace oxlen {

PlayerControlsVisibility::PlayerControlsVisibility(Timers& timers, std::function<bool()> playing, QObject* parent)
    : QObject(parent), hideTimer_(timers.oneShot()), playing_(std::move(playing)) {}

PlayerControlsVisibility::~PlayerControlsVisibility() {
    hideTimer_->disarm();
}

bool PlayerControlsVisibility::hideTimerRunning() const {
    return hideTimer_->isArmed();
}

void PlayerControlsVisibility::reveal() {
    // Controls already visible keep their running count; callers that want it restarted use
    // scheduleHide() or show().
    if (visible_) return;
    setVisible(true);
    scheduleHide();
}

void PlayerControlsVisibility::scheduleHide() {
    hideTimer_->disarm();
    // If a scrub ends while a menu is open, nothing is armed here; closing the menu calls this
    // again.
    if (scrubbing_ || menuOpen_ || focused_) return;
    hideTimer_->arm(static_cast<int>(kHideAfter.count()), [this] { hideDue(); });
}

void PlayerControlsVisibility::hideDue() {
    if (focused_) return;
    // If playback is paused at this moment the controls stay and the timer is not armed again, so
    // resuming has to call scheduleHide(). An empty playing_ also keeps them shown.
    if (playing_ && playing_() && !menuOpen_ && !scrubbing_) setVisible(false);
}

void PlayerControlsVisibility::toggle() {
    if (locked_) return;
    setVisible(!visible_);
    if (visible_) scheduleHide();
}

void PlayerControlsVisibility::lock() {
    hideTimer_->disarm();
    locked_ = true;
    // Written directly instead of through setVisible(), so the lock and the visibility change
    // under one signal, sent even if the controls were already hidden.
    visible_ = false;
    Q_EMIT changed();
}

void PlayerControlsVisibility::unlock() {
    if (!locked_) return;
    locked_ = false;
    visible_ = true;
    Q_EMIT changed();
    scheduleHide();
}

void PlayerControlsVisibility::setMenuOpen(bool open) {
    menuOpen_ = open;
    if (open) {
        hideTimer_->disarm();
    } else {
        scheduleHide();
    }
}

void PlayerControlsVisibility::setScrubbing(bool scrubbing) {
    scrubbing_ = scrubbing;
    if (scrubbing) {
        hideTimer_->disarm();
    } else {
        scheduleHide();
    }
}

void PlayerControlsVisibility::setFocused(bool focused) {
    if (focused_ == focused) return;
    focused_ = focused;
    if (focused) {
        hideTimer_->disarm();
    } else {
        scheduleHide();
    }
}

void PlayerControlsVisibility::show() {
    if (locked_) return;
    setVisible(true);
    scheduleHide();
}

void PlayerControlsVisibility::setVisible(bool visible) {
    if (visible_ == visible) return;
    visible_ = visible;
    Q_EMIT changed();
}

}  // namespace oxlen
