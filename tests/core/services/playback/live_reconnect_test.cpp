#include "core/services/playback/live_reconnect.h"

#include "support/manual_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace oxlen {
namespace {

using namespace std::chrono_literals;

// A screen around the reconnect: every due reconnect begins a new attempt, as the player does.
class LiveReconnectFixture : public ::testing::Test {
protected:
    test::ManualTimers timers;
    int attempt = 1;
    std::vector<int> due;
    int stalls = 0;
    int changes = 0;
    bool playingNow = true;
    std::chrono::microseconds clock{0};
    LiveReconnect reconnect{timers,
                            true,
                            {[this](int id) {
                                 due.push_back(id);
                                 ++attempt;
                                 reconnect.beginAttempt();
                             },
                             [this] { ++stalls; }, [this] { return playingNow; }, [this] { ++changes; }}};

    // The engine's position moves on by `span` in steps of 250 ms.
    void play(std::chrono::milliseconds span) {
        reconnect.position(clock);
        for (auto t = 0ms; t < span; t += 250ms) {
            clock += 250ms;
            reconnect.position(clock);
        }
    }
    // Milliseconds until the pending reconnect fires.
    int delayOfNextReconnect() {
        const std::vector<int> delays = timers.armedDelays();
        return delays.empty() ? -1 : delays.front();
    }
};

TEST_F(LiveReconnectFixture, AChannelThatNeverPlayedIsNotReconnected) {
    reconnect.beginAttempt();
    play(750ms);
    EXPECT_EQ(reconnect.dropped(attempt, true), LiveDrop::ignore);
    EXPECT_EQ(timers.armedCount(), 0);
}

TEST_F(LiveReconnectFixture, DropsReopenAfterOneThreeAndFiveSecondsThenGiveUp) {
    reconnect.beginAttempt();
    play(1500ms);
    ASSERT_TRUE(reconnect.hasPlayed());

    for (const int delay : {1000, 3000, 5000}) {
        ASSERT_EQ(reconnect.dropped(attempt, true), LiveDrop::reconnect);
        EXPECT_FALSE(reconnect.watching()) << "no watchdog while the reconnect waits";
        EXPECT_EQ(delayOfNextReconnect(), delay);
        const int before = attempt;
        timers.advance(std::chrono::milliseconds(delay - 1));
        EXPECT_TRUE(due.empty() || due.back() != before) << "not yet due";
        timers.advance(1ms);
        ASSERT_FALSE(due.empty());
        EXPECT_EQ(due.back(), before);
        EXPECT_TRUE(reconnect.watching()) << "the reopened attempt is watched";
    }
    EXPECT_EQ(reconnect.retries(), 3);
    EXPECT_EQ(reconnect.dropped(attempt, true), LiveDrop::exhausted);
    EXPECT_EQ(timers.armedCount(), 0) << "the reconnect stopped all its timers";
    EXPECT_EQ(reconnect.retries(), 0);
}

TEST_F(LiveReconnectFixture, ASecondOfPlayAfterAReopenStartsTheRetriesOver) {
    reconnect.beginAttempt();
    play(1s);
    ASSERT_EQ(reconnect.dropped(attempt, true), LiveDrop::reconnect);
    timers.advance(1s);
    ASSERT_EQ(reconnect.dropped(attempt, true), LiveDrop::reconnect);
    timers.advance(3s);
    EXPECT_EQ(reconnect.retries(), 2);
    const int changesBefore = changes;

    play(750ms);
    EXPECT_EQ(reconnect.retries(), 2) << "less than a second counts nothing";
    play(250ms);
    EXPECT_EQ(reconnect.retries(), 0);
    EXPECT_EQ(changes, changesBefore + 1) << "the indication ends at that moment";

    ASSERT_EQ(reconnect.dropped(attempt, true), LiveDrop::reconnect);
    EXPECT_EQ(delayOfNextReconnect(), 1000);
}

TEST_F(LiveReconnectFixture, TheSameAttemptSchedulesOneReconnect) {
    reconnect.beginAttempt();
    play(1s);
    ASSERT_EQ(reconnect.dropped(attempt, true), LiveDrop::reconnect);
    // The engine's end after its error, while the timer waits and after it fired for the attempt.
    EXPECT_EQ(reconnect.dropped(attempt, true), LiveDrop::reconnect);
    EXPECT_EQ(timers.armedCount(), 1);
    const int dropped = attempt;
    timers.advance(1s);
    ASSERT_EQ(due, std::vector<int>{dropped});
    EXPECT_EQ(reconnect.dropped(dropped, true), LiveDrop::reconnect);
    EXPECT_EQ(reconnect.retries(), 1);
    EXPECT_FALSE(reconnect.reconnectPending());
}

TEST_F(LiveReconnectFixture, DropsAreIgnoredWhenNotAllowedDisabledOrAfterARestart) {
    reconnect.beginAttempt();
    play(1s);
    EXPECT_EQ(reconnect.dropped(attempt, false), LiveDrop::ignore);
    reconnect.restart();
    EXPECT_EQ(reconnect.dropped(attempt, true), LiveDrop::ignore);

    int fired = 0;
    LiveReconnect disabled{timers, false, {[&](int) { ++fired; }, [&] { ++fired; }, [] { return true; }, {}}};
    disabled.beginAttempt();
    for (auto p = 0ms; p <= 3s; p += 250ms) disabled.position(p);
    EXPECT_FALSE(disabled.hasPlayed());
    EXPECT_EQ(disabled.dropped(1, true), LiveDrop::ignore);
    timers.advance(30s);
    EXPECT_EQ(fired, 0);
}

TEST_F(LiveReconnectFixture, FifteenSecondsWithoutProgressWhilePlayingIsOneStall) {
    reconnect.beginAttempt();
    play(1s);
    timers.advance(14s);
    EXPECT_EQ(stalls, 0);
    timers.advance(1s);
    EXPECT_EQ(stalls, 1);

    // Progress sets the count back; a seek's jump or a step back is no progress.
    timers.advance(10s);
    clock += 5s;
    reconnect.position(clock);
    clock -= 1s;
    reconnect.position(clock);
    timers.advance(5s);
    EXPECT_EQ(stalls, 2);
    timers.advance(10s);
    play(250ms);
    timers.advance(14s);
    EXPECT_EQ(stalls, 2);
}

TEST_F(LiveReconnectFixture, ThePausedEngineNeverStalls) {
    reconnect.beginAttempt();
    play(1s);
    playingNow = false;
    timers.advance(60s);
    EXPECT_EQ(stalls, 0);
    playingNow = true;
    timers.advance(14s);
    EXPECT_EQ(stalls, 0) << "the pause set the count back";
    timers.advance(1s);
    EXPECT_EQ(stalls, 1);
}

}  // namespace
}  // namespace oxlen
