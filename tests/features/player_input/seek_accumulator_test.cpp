// Seek bursts on manual time: the first press goes out at once, the rest together 500 ms after the
// last, the sent target is shown until the engine is within 2 s of it or 3 s have passed.
#include "features/player/seek_accumulator.h"

#include "support/manual_time.h"

#include <gtest/gtest.h>

#include <vector>

namespace oxlen {
namespace {

using namespace std::chrono_literals;
using std::chrono::microseconds;

// Seconds to whole microseconds, cut off and not rounded: s(60.5) is 60500000. Expected and passed
// values both go through it, so they compare exactly.
constexpr microseconds s(double seconds) {
    return microseconds(static_cast<long long>(seconds * 1e6));
}

class SeekAccumulatorTest : public ::testing::Test {
protected:
    SeekAccumulatorTest() {
        // The class under test is still meant here; its name is given to the suite only after the
        // fixture.
        QObject::connect(&seeks, &SeekAccumulator::changed, [this] { ++changes; });
    }
    test::ManualTimers timers;
    std::vector<microseconds> sent;
    // Only records the seek. The tests play the engine themselves through the position they pass
    // to press and display.
    SeekAccumulator seeks{timers, [this](microseconds target) { sent.push_back(target); }};
    int changes = 0;
};

// The suite's name.
using SeekAccumulator = SeekAccumulatorTest;

TEST_F(SeekAccumulator, ABurstSendsItsFirstPressAtOnceAndTheSumWhenThePressesStop) {
    // The arguments are the step in seconds, the duration and the engine's position; the result is
    // the target to show, 60 + 10 = 70.
    EXPECT_EQ(seeks.press(10, s(600), s(60)), s(70));
    EXPECT_EQ(sent, std::vector<microseconds>{s(70)});
    EXPECT_TRUE(seeks.burstInProgress());
    timers.advance(400ms);
    // The engine still reports the old position: each press adds to the shown target.
    EXPECT_EQ(seeks.press(10, s(600), s(60)), s(80));
    timers.advance(400ms);
    // 80 + 10 = 90: the slightly moved 60.5 is ignored, or the result would be 70.5.
    EXPECT_EQ(seeks.press(10, s(600), s(60.5)), s(90));
    EXPECT_EQ(seeks.display(s(61)), s(90));
    EXPECT_EQ(sent.size(), 1u);
    // Each press restarts the 500 ms window. The last came at 800 ms, so the second seek leaves at
    // 1300 ms; the 80 in between is never sent.
    timers.advance(499ms);
    EXPECT_EQ(sent.size(), 1u);
    timers.advance(1ms);
    EXPECT_EQ(sent, (std::vector<microseconds>{s(70), s(90)}));
    EXPECT_FALSE(seeks.burstInProgress());
}

TEST_F(SeekAccumulator, ATurnWithinTheWindowSendsOnlyWhatDiffersFromTheLastSeek) {
    struct Case {
        const char* what;
        std::vector<int> presses;
        std::vector<microseconds> sent;
    };
    // In the first row 70 is sent at once and the turn back to 60 differs from it, so 60 follows.
    // In the second the burst ends on 70 again and no second seek is needed.
    const Case cases[] = {
        {"+10 then -10", {10, -10}, {s(70), s(60)}},
        {"+10, -10, +10 ends where it was sent", {10, -10, 10}, {s(70)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the target still held from the row before, so that the presses count from the 60 s
        // passed in.
        seeks.cancel();
        sent.clear();
        for (int seconds : c.presses) seeks.press(seconds, s(600), s(60));
        // Taken after the presses, whose own changes must not satisfy the check below.
        const int before = changes;
        timers.advance(500ms);
        EXPECT_EQ(sent, c.sent);
        EXPECT_GT(changes, before) << "the window's close tells a change either way";
    }
}

TEST_F(SeekAccumulator, TargetsAreClampedToZeroAndAKnownDuration) {
    EXPECT_EQ(clampSeekTarget(s(-3), s(600)), s(0));
    EXPECT_EQ(clampSeekTarget(s(605), s(600)), s(600));
    EXPECT_EQ(clampSeekTarget(s(605), s(0)), s(605)) << "an unknown duration caps nothing";
    EXPECT_EQ(seeks.press(-10, s(600), s(4)), s(0));
    // Without this the next press would add to the shown 0 and give 10, never reaching the upper
    // limit.
    seeks.cancel();
    EXPECT_EQ(seeks.press(10, s(600), s(595)), s(600));
    seeks.cancel();
    EXPECT_EQ(seeks.press(10, s(0), s(595)), s(605));
}

TEST_F(SeekAccumulator, TheSentTargetIsHeldUntilTheEngineIsNearOrThreeSecondsPass) {
    seeks.press(180, s(600), s(120));  // to 300 s
    // Closes the burst window, so what is shown from here on comes from the hold alone.
    timers.advance(500ms);
    EXPECT_EQ(seeks.display(s(120)), s(300));
    EXPECT_EQ(seeks.display(s(297.9)), s(300)) << "2.1 s away still holds";
    const int before = changes;
    // display is more than a read: 298.5 is 1.5 s from the target, which ends the hold for later
    // calls too.
    EXPECT_EQ(seeks.display(s(298.5)), s(298.5));
    EXPECT_EQ(seeks.display(s(120)), s(120)) << "the hold is gone";
    EXPECT_EQ(changes, before) << "reaching the target ends the hold without a change";

    seeks.press(10, s(600), s(120));
    EXPECT_EQ(seeks.display(s(120)), s(130));
    timers.advance(2999ms);
    EXPECT_EQ(seeks.display(s(120)), s(130));
    // Taken after the burst window closed, since that close counts as a change as well.
    const int held = changes;
    timers.advance(1ms);
    EXPECT_EQ(seeks.display(s(120)), s(120)) << "an engine that never gets there";
    EXPECT_EQ(changes, held + 1);
}

TEST_F(SeekAccumulator, CancelAndDispose) {
    int before = changes;
    seeks.cancel();
    EXPECT_EQ(changes, before) << "nothing pending or held: no change";

    seeks.press(10, s(600), s(60));
    seeks.press(10, s(600), s(60));
    before = changes;
    // 70 is sent and held, 80 is waiting; dropping both tells one change, not two.
    seeks.cancel();
    EXPECT_EQ(changes, before + 1);
    timers.advance(1s);
    EXPECT_EQ(sent, std::vector<microseconds>{s(70)}) << "the pending 80 s is dropped";
    EXPECT_EQ(seeks.display(s(60)), s(60));

    seeks.dispose();
    before = changes;
    // A disposed accumulator still works out 60 + 10 = 70 for its caller, but sends nothing and
    // tells nothing.
    EXPECT_EQ(seeks.press(10, s(600), s(60)), s(70));
    timers.advance(1s);
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(changes, before);
}

}  // namespace
}  // namespace oxlen
