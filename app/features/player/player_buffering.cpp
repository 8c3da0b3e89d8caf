/*
 * Turns the age of the current buffering spell into a phase through two pure functions, and keeps
 * a one-shot timer that calls sync() again when that phase is due to change. Nothing polls: each
 * sync() reads the clock afresh, emits changed() only if the phase differs and leaves at most one
 * timer armed.
 */
#include "features/player/player_buffering.h"

#include "core/util/clock.h"
#include "core/util/timers.h"

namespace oxlen {

BufferingPhase bufferingPhaseFor(std::optional<std::chrono::milliseconds> elapsed) {
    if (!elapsed || *elapsed < kBufferingShownAfter) return BufferingPhase::hidden;
    return BufferingPhase::buffering;
}

std::optional<std::chrono::milliseconds> nextBufferingTransition(std::optional<std::chrono::milliseconds> elapsed) {
    if (!elapsed || *elapsed >= kBufferingShownAfter) return std::nullopt;
    return kBufferingShownAfter - *elapsed;
}

BufferingIndicator::BufferingIndicator(const Clock& clock, Timers& timers, QObject* parent)
    : QObject(parent), clock_(clock), timer_(timers.oneShot()) {}

BufferingIndicator::~BufferingIndicator() {
    timer_->disarm();
}

void BufferingIndicator::sync(bool active) {
    active_ = active;
    if (active) {
        // Repeated sync(true) calls keep the first start time; resetting it here would restart the
        // 700 ms with every notification.
        if (!since_) since_ = clock_.nowMs();
    } else {
        since_.reset();
    }
    timer_->disarm();
    std::optional<std::chrono::milliseconds> elapsed;
    if (since_) elapsed = std::chrono::milliseconds(clock_.nowMs() - *since_);
    const BufferingPhase phase = bufferingPhaseFor(elapsed);
    if (phase != phase_) {
        phase_ = phase;
        Q_EMIT changed();
    }
    // With 200 ms elapsed the timer is armed for 500 ms; from 700 ms on there is no next change
    // and it stays disarmed.
    if (const auto next = nextBufferingTransition(elapsed))
        timer_->arm(static_cast<int>(next->count()), [this] { sync(active_); });
}

}  // namespace oxlen
