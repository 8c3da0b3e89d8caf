/*
 * Works out when the next automatic refresh is due and keeps one timer armed for it. A new refresh
 * time or interval normally leads to reschedule, which disarms the timer, computes the remaining
 * wait and arms it again. When the timer fires, the due callback runs or the wait is computed
 * anew. Nothing is armed again after the callback, so its receiver has to answer to keep the cycle
 * going.
 */
#include "core/services/app/auto_refresh_scheduler.h"

#include <algorithm>

namespace oxlen {

namespace {
constexpr std::int64_t kHourMs = 3600LL * 1000;
}

AutoRefreshScheduler::AutoRefreshScheduler(int intervalHours, int retryDelayMs, const Clock& clock, Timers& timers)
    : intervalHours_(intervalHours), retryDelayMs_(retryDelayMs), clock_(clock), timers_(timers) {}

void AutoRefreshScheduler::start(std::function<void()> onDue) {
    onDue_ = std::move(onDue);
    reschedule();
}

void AutoRefreshScheduler::setInterval(int hours, bool reschedule) {
    intervalHours_ = hours;
    if (reschedule) this->reschedule();
}

void AutoRefreshScheduler::seedLastRefreshedAt(std::optional<QDateTime> time) {
    lastRefreshedAt_ = (time && time->isValid()) ? time : std::nullopt;
    reschedule();
}

void AutoRefreshScheduler::markRefreshed() {
    lastRefreshedAt_ = clock_.now();
    reschedule();
}

// The last refresh time stays as it was, so an overdue source is still due when the retry delay
// ends.
void AutoRefreshScheduler::deferRetry() {
    cancel();
    if (intervalHours_ >= 1 && onDue_) arm(retryDelayMs_);
}

// The interval and the callback stay, so a later reschedule without a new refresh time arms with
// no delay.
void AutoRefreshScheduler::clearSchedule() {
    cancel();
    lastRefreshedAt_.reset();
}

bool AutoRefreshScheduler::isDue() const {
    if (intervalHours_ < 1) return false;
    if (!lastRefreshedAt_) return true;
    return clock_.nowMs() - lastRefreshedAt_->toMSecsSinceEpoch() >= intervalHours_ * kHourMs;
}

void AutoRefreshScheduler::onAppResumed(const std::function<void()>& callback) {
    if (isDue() && callback) callback();
}

void AutoRefreshScheduler::reschedule() {
    cancel();
    if (intervalHours_ < 1 || !onDue_) return;
    std::int64_t delay = 0;
    if (lastRefreshedAt_) {
        const std::int64_t due = lastRefreshedAt_->toMSecsSinceEpoch() + intervalHours_ * kHourMs;
        delay = std::max<std::int64_t>(0, due - clock_.nowMs());
    }
    arm(delay);
}

void AutoRefreshScheduler::arm(std::int64_t delayMs) {
    if (!timer_) timer_ = timers_.oneShot();
    // With a 48 hour interval just begun, the timer is armed for 24 hours; fire then finds nothing
    // due and arms the rest.
    timer_->arm(int(std::min(delayMs, kMaxArmedDelayMs)), [this] { fire(); });
}

void AutoRefreshScheduler::fire() {
    if (intervalHours_ <= 0 || !onDue_) return;
    if (isDue()) {
        onDue_();
    } else {
        reschedule();
    }
}

void AutoRefreshScheduler::cancel() {
    if (timer_) timer_->disarm();
}

}  // namespace oxlen
