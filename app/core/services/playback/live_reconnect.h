#pragma once

// Reopens a live channel that had already played when its stream drops: after 1 s, 3 s and 5 s,
// then gives up. A watchdog treats 15 s without progress while playing as a drop. The retries
// start over once a reopened stream has played for a second. UI thread only.

#include "core/util/timers.h"

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace oxlen {

// The outcome of a drop, in this order.
enum class LiveDrop { ignore, reconnect, exhausted };

class LiveReconnect {
public:
    static constexpr std::array<std::chrono::milliseconds, 3> kDelays{
        std::chrono::milliseconds(1000), std::chrono::milliseconds(3000), std::chrono::milliseconds(5000)};
    static constexpr std::chrono::milliseconds kTick{1000};
    static constexpr std::chrono::microseconds kStallLimit{15000000};
    static constexpr std::chrono::microseconds kLargestStep{2000000};
    static constexpr std::chrono::microseconds kProof{1000000};

    struct Callbacks {
        // A reconnect scheduled for this attempt came due.
        std::function<void(int attempt)> onReconnectDue;
        // The watchdog saw no progress for the stall limit while playing.
        std::function<void()> onStalled;
        // The engine plays and nothing holds it (no background pause, no failure, not leaving).
        std::function<bool()> isPlaying;
        // The retry count changed (the "Reconnecting…" indication).
        std::function<void()> onChanged;
    };

    // A screen that is not a live channel played live gets a disabled one: it ignores every drop.
    LiveReconnect(Timers& timers, bool enabled, Callbacks callbacks);
    ~LiveReconnect();
    LiveReconnect(const LiveReconnect&) = delete;
    LiveReconnect& operator=(const LiveReconnect&) = delete;

    // `allowed`: the screen is there, not leaving and shows no failure.
    LiveDrop dropped(int attempt, bool allowed);
    void beginAttempt();
    void position(std::chrono::microseconds position);
    // Ends the timers and the retries.
    void stop();
    // A fresh start of playback: as if nothing had played.
    void restart();

    bool enabled() const { return enabled_; }
    bool hasPlayed() const { return hasPlayed_; }
    int retries() const { return retries_; }
    bool reconnectPending() const { return reconnectPending_; }
    bool watching() const { return watching_; }

private:
    void startWatch();
    void stopWatch();
    void armTick();
    void tick();

    Callbacks callbacks_;
    bool enabled_;
    std::unique_ptr<OneShotTimer> reconnectTimer_;
    std::unique_ptr<OneShotTimer> watchTimer_;
    bool reconnectPending_ = false;
    bool watching_ = false;
    bool hasPlayed_ = false;
    int retries_ = 0;
    std::optional<int> scheduledAttempt_;
    std::chrono::microseconds stalled_{0};
    std::optional<std::chrono::microseconds> lastPosition_;
    std::chrono::microseconds progress_{0};
};

}  // namespace oxlen
