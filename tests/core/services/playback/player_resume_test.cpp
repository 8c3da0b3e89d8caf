/*
 * Tests the rules around a remembered position: whether an open resumes, asks or restarts, when a
 * position is saved or the item marked finished, and what to do when the app returns to the front.
 * Most rules are pure functions checked by tables that sit right on their limits. The tracker and
 * the periodic timer keep state, so their tests are sequences in which each expectation depends on
 * the calls before it.
 */
#include "core/services/playback/player_resume.h"

#include "support/manual_time.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace oxlen {
namespace {

using namespace std::chrono_literals;

TEST(ResumeDecision, StartDecisionFromPositionModeAndPreference) {
    using M = PlayerStartMode;
    using D = PlayerResumeDecision;
    struct Case {
        qint64 savedMs;
        M mode;
        const char* preference;
        D expected;
    };
    // A saved position must be above 5000 ms to count, even when resume is asked for outright.
    // Beyond that an explicit mode beats the preference both ways: resume wins over "never" and
    // restart over "always". The preference is matched exactly, and an unknown, empty or
    // differently cased one restarts.
    const Case cases[] = {
        {5000, M::preference, "always", D::restart},     {5001, M::preference, "always", D::resume},
        {5000, M::resume, "always", D::restart},         {0, M::resume, "ask", D::restart},
        {90000, M::preference, "ask", D::ask},           {90000, M::preference, "never", D::restart},
        {90000, M::resume, "never", D::resume},          {90000, M::restart, "always", D::restart},
        {90000, M::preference, "Always", D::restart},    {90000, M::preference, "", D::restart},
        {90000, M::preference, "sometimes", D::restart},
    };
    for (const auto& c : cases)
        EXPECT_EQ(playerResumeDecision(c.savedMs, c.mode, QString::fromLatin1(c.preference)), c.expected)
            << c.savedMs << " " << int(c.mode) << " " << c.preference;

    // Only a resume yields a start position. While the question is still open there is none, so
    // "ask" must be settled into one of the other two before opening.
    EXPECT_EQ(playerOpenStart(D::resume, 5001), std::optional(5001ms));
    EXPECT_EQ(playerOpenStart(D::ask, 5001), std::nullopt);
    EXPECT_EQ(playerOpenStart(D::restart, 5001), std::nullopt);
}

TEST(PositionSaves, SaveActionAtAPosition) {
    using A = ResumeSaveAction;
    // 90 % of 6000 s is 5400 s, the value on which the first rows turn.
    const auto film = 6000s;  // 100 minutes
    struct Case {
        const char* what;
        std::chrono::microseconds duration;
        bool live;
        std::chrono::microseconds position;
        bool opened;
        A expected;
    };
    // The finish limit is inclusive: 5400 s finishes, one microsecond less saves. Live items and
    // uncompleted opens are skipped before the position matters. A zero duration means unknown, so
    // no share can be worked out and any position above zero is simply saved.
    const Case cases[] = {
        {"exactly 90 %", film, false, 5400s, true, A::finish},
        {"just below 90 %", film, false, 5400s - 1us, true, A::save},
        {"past the end", film, false, 6100s, true, A::finish},
        {"a live channel", film, true, 5400s, true, A::skip},
        {"an open not completed", film, false, 600s, false, A::skip},
        {"at the start", film, false, 0us, true, A::skip},
        {"no duration known", 0us, false, 600s, true, A::save},
        {"no duration, no position", 0us, false, 0us, true, A::skip},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resumeSaveAction(c.duration, c.live, c.position, c.opened), c.expected) << c.what;
}

TEST(PositionSaves, TrackerSkipsRepeatedPeriodicSavesAndOnePeriodicFinish) {
    ResumeSaveTracker tracker;
    EXPECT_FALSE(tracker.shouldSkipPeriodic(12000));
    tracker.recordSaved(12000);
    EXPECT_TRUE(tracker.shouldSkipPeriodic(12000));
    // Only an exact repeat is skipped; a single millisecond of movement is worth a new save.
    EXPECT_FALSE(tracker.shouldSkipPeriodic(12001));

    EXPECT_TRUE(tracker.beginFinish(false));
    // The reset forgets the last saved position but not the finish, which is why the next periodic
    // finish is refused.
    tracker.reset();
    EXPECT_FALSE(tracker.lastSavedMs());
    EXPECT_FALSE(tracker.beginFinish(false)) << "the periodic ticks mark it watched once";
    EXPECT_TRUE(tracker.beginFinish(true)) << "explicit saves repeat the finish";
    // Saving an ordinary position means the item is no longer at its end, so the finish mark is
    // cleared and the next periodic finish may go through.
    tracker.recordSaved(3000);
    EXPECT_FALSE(tracker.finishing());
    EXPECT_TRUE(tracker.beginFinish(false));
}

TEST(PositionSaves, PeriodicTimerTicksEveryFiveSecondsAndStaysSuspendedAtTheEnd) {
    test::ManualTimers timers;
    int ticks = 0;
    PeriodicResumeTimer saves(timers, [&] { ++ticks; });
    saves.start();
    // Ticks fall at 5, 10 and 15 s; the manual clock returns how many timers fired.
    EXPECT_EQ(timers.advance(15s), 3);
    EXPECT_EQ(ticks, 3);

    // Completing stops the ticks but remembers that they were running, and that memory is what
    // allows the later re-arm.
    saves.complete();
    EXPECT_FALSE(saves.running());
    EXPECT_TRUE(saves.suspendedAtEnd());
    timers.advance(20s);
    EXPECT_EQ(ticks, 3);
    saves.rearm();
    EXPECT_TRUE(saves.running());
    timers.advance(5s);
    EXPECT_EQ(ticks, 4);

    // An explicit stop leaves no suspension behind, so neither a re-arm nor a completion may bring
    // the timer back to life.
    saves.stop();
    saves.rearm();
    EXPECT_FALSE(saves.running()) << "a stopped timer is not suspended";
    saves.complete();
    EXPECT_FALSE(saves.suspendedAtEnd()) << "completing a stopped timer changes nothing";

    // A tick that stops the timer keeps it stopped.
    PeriodicResumeTimer stopping(timers, [&] { stopping.stop(); });
    // The callback names the timer inside its own initialiser; that works because it first runs at
    // a tick, after construction. The stop happens during the tick, so the timer must not arm the
    // next one afterwards.
    stopping.start();
    timers.advance(5s);
    EXPECT_FALSE(stopping.running());
}

TEST(PlayerSession, LifecycleResumeAction) {
    using L = LifecycleResumeAction;
    // With a fixed now of 100 s, leaving at 70 s means exactly 30 s away, which still plays; one
    // microsecond earlier reopens.
    const auto now = 100s;
    struct Case {
        const char* what;
        std::optional<std::chrono::microseconds> since;
        bool failure, liveReconnect, loading, pending, retrying;
        L expected;
    };
    // The early rows use a start of 0 s, that is 100 s away, long enough to reopen a live stream.
    // Their results therefore come from the flags: nothing pending, a shown failure, loading or
    // retrying each lead to no action, and a stream that is not live just plays.
    const Case cases[] = {
        {"nothing pending", 0s, false, true, false, false, false, L::none},
        {"a failure shown", 0s, true, true, false, true, false, L::none},
        {"loading", 0s, false, true, true, true, false, L::none},
        {"retrying", 0s, false, true, false, true, true, L::none},
        {"not live", 0s, false, false, false, true, false, L::play},
        {"no time away known", std::nullopt, false, true, false, true, false, L::play},
        {"live, exactly 30 s away", 70s, false, true, false, true, false, L::play},
        {"live, just over 30 s away", 70s - 1us, false, true, false, true, false, L::reopen},
    };
    // The clock sits between the flags in the call but not in the table's fields. The flags are
    // plain bools, so two swapped ones would compile without a word.
    for (const auto& c : cases)
        EXPECT_EQ(lifecycleResumeAction(c.since, c.failure, c.liveReconnect, c.loading, now, c.pending, c.retrying),
                  c.expected)
            << c.what;
}

}  // namespace
}  // namespace oxlen
