#pragma once

// When the active source is due for an automatic catalog refresh. It knows nothing of sources:
// it keeps the last refresh time, the interval (whole hours, 0 = off) and one one-shot timer, and
// calls its due callback; the controller answers through markRefreshed or deferRetry.

#include "core/util/clock.h"
#include "core/util/timers.h"

#include <QDateTime>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace oxlen {

class AutoRefreshScheduler {
public:
    static constexpr int kDefaultRetryDelayMs = 900 * 1000;
    // A due moment further away is re-checked after this long: the timer counts in int ms.
    static constexpr std::int64_t kMaxArmedDelayMs = 24LL * 3600 * 1000;

    AutoRefreshScheduler(int intervalHours, int retryDelayMs, const Clock& clock, Timers& timers);

    void start(std::function<void()> onDue);
    void setInterval(int hours, bool reschedule = true);
    void seedLastRefreshedAt(std::optional<QDateTime> time);
    void markRefreshed();
    void deferRetry();
    void clearSchedule();
    bool isDue() const;
    bool isActive() const { return timer_ && timer_->isArmed(); }
    void onAppResumed(const std::function<void()>& callback);

    int intervalHours() const { return intervalHours_; }
    const std::optional<QDateTime>& lastRefreshedAt() const { return lastRefreshedAt_; }

private:
    void reschedule();
    void arm(std::int64_t delayMs);
    void fire();
    void cancel();

    int intervalHours_;
    int retryDelayMs_;
    const Clock& clock_;
    Timers& timers_;
    std::unique_ptr<OneShotTimer> timer_;
    std::optional<QDateTime> lastRefreshedAt_;
    std::function<void()> onDue_;
};

}  // namespace oxlen
