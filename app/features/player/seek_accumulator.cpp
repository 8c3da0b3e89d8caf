/*
 * Turns seek presses into engine seeks through two one-shot timers and a few optional targets. A
 * press counts from what display() returns, so steps stack on a pending or held target, not on the
 * engine's position. send() passes a target to the callback and starts the hold; commit() does
 * this for a gathered burst. After dispose(), a press still returns a target but sends nothing.
 */
#include "features/player/seek_accumulator.h"

#include "core/util/timers.h"

namespace oxlen {

using std::chrono::microseconds;

microseconds clampSeekTarget(microseconds target, microseconds duration) {
    if (target < microseconds::zero()) return microseconds::zero();
    if (duration > microseconds::zero() && target > duration) return duration;
    return target;
}

SeekAccumulator::SeekAccumulator(Timers& timers, std::function<void(microseconds)> onSeek, QObject* parent)
    : QObject(parent), onSeek_(std::move(onSeek)), commitTimer_(timers.oneShot()), holdTimer_(timers.oneShot()) {}

SeekAccumulator::~SeekAccumulator() {
    commitTimer_->disarm();
    holdTimer_->disarm();
}

microseconds SeekAccumulator::press(int seconds, microseconds duration, microseconds position) {
    const microseconds target = clampSeekTarget(display(position) + std::chrono::seconds(seconds), duration);
    if (disposed_) return target;
    // Read before arm() below, which would make a first press look like a later one. From 10 s,
    // three +10 presses send 20 s at once and 40 s at the commit.
    const bool open = commitTimer_->isArmed();
    commitTimer_->arm(static_cast<int>(kCommitWindow.count()), [this] { commit(); });
    if (!open) {
        send(target);
    } else {
        pending_ = target;
        notify();
    }
    return target;
}

microseconds SeekAccumulator::display(microseconds position) {
    if (pending_) return *pending_;
    if (!held_) return position;
    const microseconds gap = position > *held_ ? position - *held_ : *held_ - position;
    // A gap of exactly 2 s already counts as arrived.
    if (gap > kNearEnough) return *held_;
    // The engine arrived: the hold ends early, without a notification.
    dropHold();
    return position;
}

bool SeekAccumulator::burstInProgress() const {
    return commitTimer_->isArmed();
}

void SeekAccumulator::cancel() {
    const bool something = pending_.has_value() || held_.has_value();
    commitTimer_->disarm();
    pending_.reset();
    dropHold();
    if (something) notify();
}

void SeekAccumulator::dispose() {
    // Cancelling before the flag is set lets the last changed() go out.
    cancel();
    disposed_ = true;
}

void SeekAccumulator::send(microseconds target) {
    lastSent_ = target;
    held_ = target;
    holdTimer_->arm(static_cast<int>(kHoldTime.count()), [this] {
        held_.reset();
        notify();
    });
    notify();
    if (onSeek_) onSeek_(target);
}

void SeekAccumulator::commit() {
    const std::optional<microseconds> target = std::exchange(pending_, std::nullopt);
    if (!target || disposed_) return;
    // Presses of +10, +10, -10 end on the target already sent, so no second seek follows.
    if (!lastSent_ || *target != *lastSent_) {
        send(*target);
    } else {
        notify();
    }
}

void SeekAccumulator::dropHold() {
    holdTimer_->disarm();
    held_.reset();
}

void SeekAccumulator::notify() {
    if (!disposed_) Q_EMIT changed();
}

}  // namespace oxlen
