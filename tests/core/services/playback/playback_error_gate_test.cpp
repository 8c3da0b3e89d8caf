/*
 * Checks how an engine error is held back, forgiven or passed on as fatal. The fixture builds the
 * gate from manual timers and three callbacks: one logs fatal errors, the other two read flags a
 * test may flip at any moment. A test reports an error, feeds positions or moves the clock, then
 * looks at the log and at the gate's state. Two things compete over a held error: one second of
 * counted progress forgives it, and an eight-second window without that progress delivers it.
 */
#include "core/services/playback/playback_error_gate.h"

#include "support/manual_time.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace oxlen {
namespace {

using namespace std::chrono_literals;

// The defaulted equality lets a test compare the whole log with one expected vector, so an extra
// or doubled delivery fails as well as a wrong one.
struct Fatal {
    QString message;
    int attempt;
    bool operator==(const Fatal&) const = default;
};

class GateFixture : public ::testing::Test {
protected:
    test::ManualTimers timers;
    std::vector<Fatal> fatal;
    // Both flags are read through lambdas at the moment the gate asks, so changing them after
    // construction takes effect.
    bool paused = false;
    bool progressed = false;
    // Declared last because members are built in declaration order: the gate takes the timers, and
    // its callbacks reach the other fields.
    PlaybackErrorGate gate{timers,
                           {[this](const QString& m, int a) {
                                fatal.push_back({m, a});
                            },
                            [this] { return paused; }, [this] { return progressed; }}};

    void positions(std::initializer_list<std::chrono::microseconds> at) {
        for (auto p : at) gate.position(p);
    }
};

TEST_F(GateFixture, AHeldErrorIsForgivenAfterOneSecondOfRealProgress) {
    gate.report("stream stalled", 1);
    // The first position is only a baseline; the two steps of 0.4 s make 0.8 s, and 11.2 s then
    // brings the sum to 1.2 s.
    positions({10s, 10'400ms, 10'800ms});
    EXPECT_TRUE(gate.holding()) << "0.8 s counted";
    gate.position(11'200ms);
    EXPECT_FALSE(gate.holding());
    // Longer than the window, so a timer left armed after the forgiveness would show up as a fatal
    // entry.
    timers.advance(10s);
    EXPECT_TRUE(fatal.empty());
}

TEST_F(GateFixture, JumpsBackwardsStandstillsAndStepsAboveTwoSecondsDoNotCount) {
    gate.report("stalled", 1);
    // 2,000,001 µs is a seek, 2,000,000 µs still counts; backwards and equal positions do not.
    positions({0us, 2'000'001us, 2'000'001us, 1'000'000us});
    EXPECT_TRUE(gate.holding());
    // The backward position became the new baseline: from 1,000,000 to 1,999,999 µs counts 999,999
    // µs, and one more microsecond reaches the limit exactly, which is enough.
    gate.position(1'999'999us);
    EXPECT_TRUE(gate.holding()) << "0.999999 s counted";
    gate.position(2'000'000us);
    EXPECT_FALSE(gate.holding());

    gate.report("stalled again", 2);
    positions({5s, 7s});
    EXPECT_FALSE(gate.holding()) << "a step of exactly 2 s proves playback";
}

// A second error of the same attempt neither restarts the window nor replaces the text: 4 s +
// 3.999 s is still inside it, and the next millisecond delivers "first".
TEST_F(GateFixture, NoProgressForTheWindowEndsTheAttemptWithTheFirstError) {
    gate.report("first", 3);
    timers.advance(4s);
    gate.report("second", 3);
    timers.advance(3999ms);
    EXPECT_TRUE(fatal.empty());
    timers.advance(1ms);
    EXPECT_EQ(fatal, (std::vector<Fatal>{{"first", 3}}));
    EXPECT_FALSE(gate.holding());
}

TEST_F(GateFixture, APausedEngineHoldsTheErrorUntilItPlaysThenGetsAFreshWindow) {
    gate.report("stalled", 1);
    paused = true;
    timers.advance(8s);
    EXPECT_TRUE(fatal.empty());
    EXPECT_TRUE(gate.heldForPlay());
    // Once the window runs out in pause no timer remains, so only a play signal can set the held
    // error moving again.
    EXPECT_EQ(timers.armedCount(), 0);
    gate.position(1s);
    gate.position(1'500ms);
    // These steps add up to 1.1 s and would forgive the error if they counted.
    gate.position(2'100ms);  // ignored while held
    EXPECT_TRUE(gate.holding());

    // The flag must drop as well as the signal arrive, since the gate asks for it again when the
    // new window ends.
    paused = false;
    gate.playing(true);
    EXPECT_FALSE(gate.heldForPlay());
    timers.advance(7999ms);
    EXPECT_TRUE(fatal.empty());
    timers.advance(1ms);
    EXPECT_EQ(fatal, (std::vector<Fatal>{{"stalled", 1}}));
}

TEST_F(GateFixture, DecisiveErrorsPassAtOnceOnlyBeforeTheAttemptPlayed) {
    gate.report("HTTP error 403 Forbidden", 1);
    EXPECT_EQ(fatal, (std::vector<Fatal>{{"HTTP error 403 Forbidden", 1}}));
    EXPECT_EQ(timers.armedCount(), 0);

    fatal.clear();
    // With progress already made, the same text loses its shortcut and waits out the full window
    // like any other error.
    progressed = true;
    gate.report("HTTP error 403 Forbidden", 2);
    EXPECT_TRUE(fatal.empty());
    EXPECT_TRUE(gate.holding());
    timers.advance(8s);
    EXPECT_EQ(fatal, (std::vector<Fatal>{{"HTTP error 403 Forbidden", 2}}));
}

// Within one attempt the decisive error only ends the wait, and the earlier text is what gets
// delivered. When the attempt number differs (4 held, 5 reported), the held error is dropped and
// the new one goes out under its own text.
TEST_F(GateFixture, ADecisiveErrorWhileOneIsHeldPassesTheHeldText) {
    gate.report("stalled", 4);
    gate.report("Failed to open the stream", 4);
    EXPECT_EQ(fatal, (std::vector<Fatal>{{"stalled", 4}}));

    fatal.clear();
    gate.report("stalled", 4);
    gate.report("Failed to open the stream", 5);
    EXPECT_EQ(fatal, (std::vector<Fatal>{{"Failed to open the stream", 5}})) << "another attempt's error is its own";
}

TEST_F(GateFixture, AnErrorOfANewerAttemptRestartsTheWindow) {
    gate.report("old", 3);
    timers.advance(6s);
    gate.report("new", 4);
    EXPECT_EQ(gate.pendingAttempt(), 4);
    // 13 s after "old" but only 7 s after "new": the window is measured from the newer attempt's
    // error.
    timers.advance(7s);
    EXPECT_TRUE(fatal.empty());
    timers.advance(1s);
    EXPECT_EQ(fatal, (std::vector<Fatal>{{"new", 4}}));
}

TEST_F(GateFixture, CancelForgetsTheErrorAndItsTimerButKeepsTheAttempt) {
    gate.report("stalled", 7);
    paused = true;
    timers.advance(8s);
    gate.cancel();
    EXPECT_FALSE(gate.holding());
    EXPECT_FALSE(gate.heldForPlay());
    EXPECT_EQ(gate.pendingAttempt(), 7);
    // Play would give a held error a fresh window; after the cancel there is nothing to arm, and
    // 20 s bring no delivery.
    gate.playing(true);
    timers.advance(20s);
    EXPECT_TRUE(fatal.empty());
}

}  // namespace
}  // namespace oxlen
