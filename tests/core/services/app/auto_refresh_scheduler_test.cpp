/*
 * Checks when an automatic refresh comes due, using a manual clock and manual timers so that hours
 * pass instantly. The due moment is the last refresh plus the interval, and a single timer is
 * armed for the time left. When it fires, the scheduler looks at the clock again and either calls
 * back or arms the remainder. After a callback nothing is armed until the caller reports a
 * refresh, defers a retry or changes the schedule.
 */
#include "core/services/app/auto_refresh_scheduler.h"
#include "support/manual_time.h"

#include <gtest/gtest.h>

#include <chrono>

using oxlen::test::ManualClock;
namespace test = oxlen::test;
using namespace std::chrono_literals;

namespace {

constexpr int kHour = 3600 * 1000;

class AutoRefreshSchedulerTest : public ::testing::Test {
protected:
    test::ManualTimers timers;
    // Advancing the timers moves this clock too; advancing the clock alone leaves armed timers as
    // they are. Both must be declared before the scheduler, which is built from them.
    test::ManualClock& clock = timers.clock();
    int dueCalls = 0;
    oxlen::AutoRefreshScheduler scheduler{0, oxlen::AutoRefreshScheduler::kDefaultRetryDelayMs, clock, timers};

    QDateTime hoursAgo(int h) { return QDateTime::fromMSecsSinceEpoch(clock.nowMs() - std::int64_t(h) * kHour); }
    void startWith(int hours, std::optional<QDateTime> last) {
        // Interval and last refresh are set before start(), so the first armed delay already
        // reflects both.
        scheduler.setInterval(hours, false);
        scheduler.seedLastRefreshedAt(last);
        scheduler.start([this] { ++dueCalls; });
    }
};

TEST_F(AutoRefreshSchedulerTest, IntervalOffArmsNothing) {
    startWith(0, hoursAgo(100));
    EXPECT_FALSE(scheduler.isActive());
    EXPECT_FALSE(scheduler.isDue());
    int resumed = 0;
    scheduler.onAppResumed([&] { ++resumed; });
    EXPECT_EQ(resumed, 0);
    scheduler.deferRetry();
    EXPECT_FALSE(scheduler.isActive());
    timers.advance(48h);
    EXPECT_EQ(dueCalls, 0);
}

// The delay is the interval minus the age of the last refresh, with 0 as the floor: 6 - 7 gives 0,
// 12 - 2 gives 10 hours, and 6 + 3 gives 9 for a refresh in the future.
TEST_F(AutoRefreshSchedulerTest, DueMomentsFromTheLastRefresh) {
    const struct {
        const char* name;
        int interval;
        std::optional<int> lastHoursAgo;  // negative: in the future
        int expectedDelayMs;
    } cases[] = {
        {"six hours, refreshed seven ago", 6, 7, 0},
        {"never refreshed", 12, std::nullopt, 0},
        {"twelve hours, refreshed two ago", 12, 2, 10 * kHour},
        {"last refresh in the future", 6, -3, 9 * kHour},
    };
    for (const auto& c : cases) {
        test::ManualTimers t;
        oxlen::AutoRefreshScheduler s(0, oxlen::AutoRefreshScheduler::kDefaultRetryDelayMs, t.clock(), t);
        int due = 0;
        s.setInterval(c.interval, false);
        if (c.lastHoursAgo)
            s.seedLastRefreshedAt(
                QDateTime::fromMSecsSinceEpoch(t.clock().nowMs() - std::int64_t(*c.lastHoursAgo) * kHour));
        s.start([&] { ++due; });
        ASSERT_EQ(t.armedDelays(), std::vector<int>{c.expectedDelayMs}) << c.name;
        EXPECT_EQ(s.isDue(), c.expectedDelayMs == 0) << c.name;
        t.advance(std::chrono::milliseconds(c.expectedDelayMs));
        EXPECT_EQ(due, 1) << c.name;
        EXPECT_FALSE(s.isActive()) << c.name;  // never periodic
    }
}

TEST_F(AutoRefreshSchedulerTest, ChangingTheIntervalMovesTheTimer) {
    startWith(24, hoursAgo(7));
    EXPECT_EQ(timers.armedDelays(), std::vector<int>{17 * kHour});
    scheduler.setInterval(6);
    EXPECT_EQ(timers.armedDelays(), std::vector<int>{0});
    // A delay of 0 still goes through the timer, so the callback needs this advance by nothing.
    timers.advance(0ms);
    EXPECT_EQ(dueCalls, 1);

    scheduler.seedLastRefreshedAt(hoursAgo(7));
    scheduler.setInterval(24);
    EXPECT_EQ(timers.armedDelays(), std::vector<int>{17 * kHour});
}

TEST_F(AutoRefreshSchedulerTest, RetryAndMarkRefreshed) {
    startWith(6, hoursAgo(7));
    timers.advance(0ms);
    ASSERT_EQ(dueCalls, 1);
    scheduler.deferRetry();
    timers.advance(100s);
    // Replaces the first retry: the callback comes 100 + 900 seconds after the first call, not at
    // 900.
    scheduler.deferRetry();
    EXPECT_EQ(timers.armedDelays(), std::vector<int>{900 * 1000});  // one timer, from the second call
    timers.advance(899s);
    EXPECT_EQ(dueCalls, 1);
    timers.advance(1s);
    EXPECT_EQ(dueCalls, 2);

    scheduler.markRefreshed();
    EXPECT_EQ(timers.armedDelays(), std::vector<int>{6 * kHour});
    EXPECT_FALSE(scheduler.isDue());
}

TEST_F(AutoRefreshSchedulerTest, ClearScheduleForgetsTheLastRefresh) {
    startWith(6, hoursAgo(1));
    ASSERT_TRUE(scheduler.isActive());
    scheduler.clearSchedule();
    EXPECT_FALSE(scheduler.isActive());
    // Without a last refresh the source counts as due, but no timer is armed, so resuming the app
    // is what triggers the callback.
    EXPECT_TRUE(scheduler.isDue());
    int resumed = 0;
    scheduler.onAppResumed([&] { ++resumed; });
    EXPECT_EQ(resumed, 1);
}

TEST_F(AutoRefreshSchedulerTest, FarDueMomentsAreArmedAtMostADayAndRechecked) {
    // A last refresh 30 days in the future: due 30 days + 24 h from now, beyond an int of ms.
    startWith(24, QDateTime::fromMSecsSinceEpoch(clock.nowMs() + 30LL * 24 * kHour));
    EXPECT_EQ(timers.armedDelays(), std::vector<int>{24 * kHour});
    timers.advance(24h);
    EXPECT_EQ(dueCalls, 0);
    EXPECT_TRUE(scheduler.isActive());  // re-armed for the rest
    timers.advance(std::chrono::hours(30 * 24));
    EXPECT_EQ(dueCalls, 1);
}

TEST_F(AutoRefreshSchedulerTest, FireRechecksWhenTheClockMovedBack) {
    startWith(6, hoursAgo(1));
    ASSERT_EQ(timers.armedDelays(), std::vector<int>{5 * kHour});
    // After the 5 hours the clock has gained only 3, so 2 hours are left and the timer is armed
    // again instead of calling back early.
    clock.advance(-2h);  // the clock was turned back while the timer ran
    timers.advance(5h);
    EXPECT_EQ(dueCalls, 0);
    EXPECT_TRUE(scheduler.isActive());
    timers.advance(2h);
    EXPECT_EQ(dueCalls, 1);
}

}  // namespace
