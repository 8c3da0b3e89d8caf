/*
 * Two one-shot timers drive this: one delays the reopen, the other re-arms itself as a watchdog.
 * Position reports supply the evidence: a second of small forward steps proves playback, which
 * lets drops count and clears the retries. Call beginAttempt() before a reopened stream reports
 * positions, or its first one is measured against the old stream's last.
 */
#include "core/services/playback/live_reconnect.h"

namespace oxlen {

LiveReconnect::LiveReconnect(Timers& timers, bool enabled, Callbacks callbacks)
    : callbacks_(std::move(callbacks)),
      enabled_(enabled),
      reconnectTimer_(timers.oneShot()),
      watchTimer_(timers.oneShot()) {}

LiveReconnect::~LiveReconnect() {
    reconnectTimer_->disarm();
    watchTimer_->disarm();
}

LiveDrop LiveReconnect::dropped(int attempt, bool allowed) {
    if (!enabled_ || !allowed || !hasPlayed_) return LiveDrop::ignore;
    // An error and the end of the same attempt schedule one reconnect.
    if (reconnectPending_ || scheduledAttempt_ == attempt) return LiveDrop::reconnect;
    // Drops without proof between them wait 1, 3 and 5 s; the fourth ends here. stop() keeps
    // hasPlayed_, so a later drop would begin again at 1 s.
    if (retries_ >= int(kDelays.size())) {
        stop();
        return LiveDrop::exhausted;
    }
    scheduledAttempt_ = attempt;
    stopWatch();
    const std::chrono::milliseconds delay = kDelays[std::size_t(retries_)];
    ++retries_;
    reconnectPending_ = true;
    reconnectTimer_->arm(int(delay.count()), [this, attempt] {
        // Cleared before the callback, because beginAttempt() called from it starts the watchdog
        // only when no reconnect is pending.
        reconnectPending_ = false;
        if (callbacks_.onReconnectDue) callbacks_.onReconnectDue(attempt);
    });
    if (callbacks_.onChanged) callbacks_.onChanged();
    return LiveDrop::reconnect;
}

void LiveReconnect::beginAttempt() {
    if (!enabled_) return;
    lastPosition_.reset();
    progress_ = std::chrono::microseconds(0);
    if (hasPlayed_ && !reconnectPending_) startWatch();
}

void LiveReconnect::position(std::chrono::microseconds position) {
    if (!enabled_) return;
    const std::optional<std::chrono::microseconds> previous = std::exchange(lastPosition_, position);
    if (!previous) return;
    const std::chrono::microseconds step = position - *previous;
    // Repeats, backward moves and jumps above 2 s prove nothing, yet still become the next
    // reference: 10 to 10.5 s adds 0.5 s, 10 to 70 s adds none.
    if (step <= std::chrono::microseconds(0) || step > kLargestStep) return;
    stalled_ = std::chrono::microseconds(0);
    if (progress_ >= kProof) return;
    progress_ += step;
    if (progress_ < kProof) return;
    if (!hasPlayed_) {
        hasPlayed_ = true;
        if (!reconnectPending_) startWatch();
    }
    if (retries_ > 0) {
        retries_ = 0;
        if (callbacks_.onChanged) callbacks_.onChanged();
    }
}

void LiveReconnect::stop() {
    reconnectTimer_->disarm();
    reconnectPending_ = false;
    stopWatch();
    retries_ = 0;
    scheduledAttempt_.reset();
}

void LiveReconnect::restart() {
    stop();
    hasPlayed_ = false;
}

void LiveReconnect::startWatch() {
    stopWatch();
    watching_ = true;
    armTick();
}

void LiveReconnect::stopWatch() {
    watchTimer_->disarm();
    watching_ = false;
    stalled_ = std::chrono::microseconds(0);
}

void LiveReconnect::armTick() {
    watchTimer_->arm(int(kTick.count()), [this] { tick(); });
}

void LiveReconnect::tick() {
    // Re-armed first: the stall's drop may stop the watchdog, which then stays stopped.
    armTick();
    if (!callbacks_.isPlaying || !callbacks_.isPlaying()) {
        stalled_ = std::chrono::microseconds(0);
        return;
    }
    // Fifteen playing ticks in a row reach the limit; the reset makes a lasting stall report again
    // after fifteen more.
    stalled_ += kTick;
    if (stalled_ < kStallLimit) return;
    stalled_ = std::chrono::microseconds(0);
    if (callbacks_.onStalled) callbacks_.onStalled();
}

}  // namespace oxlen
