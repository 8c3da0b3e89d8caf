/*
 * Holds the rules for resuming and saving a position, plus the timer that drives periodic saves.
 * The rules are plain functions whose checks run in order of priority. PeriodicResumeTimer repeats
 * by re-arming a one-shot timer, and suspendedAtEnd_ separates an item that ran out, which rearm
 * may start again, from an ordinary stop, which it leaves alone.
 */
#include "core/services/playback/player_resume.h"

namespace oxlen {

PlayerResumeDecision playerResumeDecision(qint64 savedMs, PlayerStartMode mode, const QString& preference) {
    // Tested before the mode, so even an explicit resume restarts at 5000 ms; 5001 is the first
    // position that can resume.
    if (savedMs <= 5000) return PlayerResumeDecision::restart;
    if (mode == PlayerStartMode::restart) return PlayerResumeDecision::restart;
    if (mode == PlayerStartMode::resume) return PlayerResumeDecision::resume;
    if (preference == QLatin1String("ask")) return PlayerResumeDecision::ask;
    if (preference == QLatin1String("always")) return PlayerResumeDecision::resume;
    return PlayerResumeDecision::restart;
}

std::optional<std::chrono::milliseconds> playerOpenStart(PlayerResumeDecision decision, qint64 savedMs) {
    if (decision != PlayerResumeDecision::resume) return std::nullopt;
    return std::chrono::milliseconds(savedMs);
}

ResumeSaveAction resumeSaveAction(std::chrono::microseconds duration, bool live, std::chrono::microseconds position,
                                  bool opened) {
    if (live || !opened) return ResumeSaveAction::skip;
    // 0.9 × duration, in whole microseconds compared without rounding.
    if (duration.count() > 0 && position.count() * 10 >= duration.count() * 9) return ResumeSaveAction::finish;
    if (position.count() > 0) return ResumeSaveAction::save;
    return ResumeSaveAction::skip;
}

LifecycleResumeAction lifecycleResumeAction(std::optional<std::chrono::microseconds> backgroundSince, bool failureShown,
                                            bool liveReconnectEnabled, bool loading, std::chrono::microseconds now,
                                            bool resumePending, bool retrying) {
    if (!resumePending || failureShown || loading || retrying) return LifecycleResumeAction::none;
    // An absence of exactly 30 s still plays on; one microsecond more reopens. Without a recorded
    // start of the absence it plays as well.
    if (!liveReconnectEnabled || !backgroundSince || now - *backgroundSince <= kLiveResumeLimit)
        return LifecycleResumeAction::play;
    return LifecycleResumeAction::reopen;
}

PeriodicResumeTimer::PeriodicResumeTimer(Timers& timers, std::function<void()> onTick)
    : onTick_(std::move(onTick)), timer_(timers.oneShot()) {}

PeriodicResumeTimer::~PeriodicResumeTimer() {
    timer_->disarm();
}

void PeriodicResumeTimer::start() {
    timer_->disarm();
    suspendedAtEnd_ = false;
    arm();
}

void PeriodicResumeTimer::stop() {
    timer_->disarm();
    suspendedAtEnd_ = false;
}

void PeriodicResumeTimer::complete() {
    // A timer already stopped is not marked as suspended, so a later seek does not bring it back.
    if (!running()) return;
    stop();
    // Set after stop, which clears the flag.
    suspendedAtEnd_ = true;
}

void PeriodicResumeTimer::rearm() {
    if (suspendedAtEnd_) start();
}

void PeriodicResumeTimer::arm() {
    timer_->arm(static_cast<int>(kInterval.count()), [this] {
        // Armed again before the tick, so a tick that stops the timer stays stopped.
        arm();
        if (onTick_) onTick_();
    });
}

}  // namespace oxlen
