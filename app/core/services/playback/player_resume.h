#pragma once

// Where an open starts and when the player writes the position back: the start decision from the
// saved position, the start mode and the resume preference; what a save does at a position; the
// per-item record that keeps periodic saves from repeating themselves; the 5 s save timer; and what
// a return to the foreground does. UI thread only.

#include "core/util/timers.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace oxlen {

enum class PlayerStartMode { preference, resume, restart };
enum class PlayerResumeDecision { resume, restart, ask };
enum class ResumeSaveAction { skip, save, finish };
enum class LifecycleResumeAction { none, play, reopen };

// A saved position of 5000 ms or less is never offered; a preference other than "ask" or
// "always" counts as "never".
PlayerResumeDecision playerResumeDecision(qint64 savedMs, PlayerStartMode mode, const QString& preference);
// The saved position for `resume`, none otherwise.
std::optional<std::chrono::milliseconds> playerOpenStart(PlayerResumeDecision decision, qint64 savedMs);

ResumeSaveAction resumeSaveAction(std::chrono::microseconds duration, bool live, std::chrono::microseconds position,
                                  bool opened);

// Live streams away for more than this are opened again rather than resumed.
inline constexpr std::chrono::microseconds kLiveResumeLimit{30000000};
LifecycleResumeAction lifecycleResumeAction(std::optional<std::chrono::microseconds> backgroundSince, bool failureShown,
                                            bool liveReconnectEnabled, bool loading, std::chrono::microseconds now,
                                            bool resumePending, bool retrying);

// One item's save record: periodic saves at an unchanged position write nothing, and one finish
// (the watched mark) is made per pass beyond 90 % by the periodic saves.
class ResumeSaveTracker {
public:
    // Clears the last saved position only.
    void reset() { lastSavedMs_.reset(); }
    void recordSaved(qint64 positionMs) {
        lastSavedMs_ = positionMs;
        finishing_ = false;
    }
    bool shouldSkipPeriodic(qint64 positionMs) const { return lastSavedMs_ == positionMs; }
    // False when a periodic (`notify` false) finish was already made.
    bool beginFinish(bool notify) {
        if (!notify && finishing_) return false;
        finishing_ = true;
        return true;
    }
    std::optional<qint64> lastSavedMs() const { return lastSavedMs_; }
    bool finishing() const { return finishing_; }

private:
    std::optional<qint64> lastSavedMs_;
    bool finishing_ = false;
};

// Runs its tick every 5 s while started. Stopped at the natural end of the item it stays
// suspended until a seek re-arms it.
class PeriodicResumeTimer {
public:
    static constexpr std::chrono::milliseconds kInterval{5000};

    PeriodicResumeTimer(Timers& timers, std::function<void()> onTick);
    ~PeriodicResumeTimer();
    PeriodicResumeTimer(const PeriodicResumeTimer&) = delete;
    PeriodicResumeTimer& operator=(const PeriodicResumeTimer&) = delete;

    void start();
    void stop();
    void complete();
    void rearm();
    bool running() const { return timer_->isArmed(); }
    bool suspendedAtEnd() const { return suspendedAtEnd_; }

private:
    void arm();

    std::function<void()> onTick_;
    std::unique_ptr<OneShotTimer> timer_;
    bool suspendedAtEnd_ = false;
};

}  // namespace oxlen
