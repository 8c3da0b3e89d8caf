// When the player's controls show and hide, and when the buffering pill shows, on manual time.
#include "features/player/player_controls_visibility.h"
#include "features/player/player_buffering.h"

#include "support/manual_time.h"

#include <gtest/gtest.h>

namespace oxlen {
namespace {

using namespace std::chrono_literals;

class PlayerControlsVisibilityTest : public ::testing::Test {
protected:
    test::ManualTimers timers;
    // Read through the callback below, so a test changes it between two steps without telling the
    // controls.
    bool playing = true;
    // Declared after the timers and the flag because it uses both: they are built before it and
    // destroyed after it.
    PlayerControlsVisibility controls{timers, [this] { return playing; }};
};

// The suite's name.
using PlayerControlsVisibility = PlayerControlsVisibilityTest;

TEST_F(PlayerControlsVisibility, TheControlsHideSixSecondsAfterTheLastActivityWhilePlaying) {
    EXPECT_TRUE(controls.visible()) << "shown at start";
    controls.scheduleHide();
    timers.advance(5s);
    controls.scheduleHide();  // activity: the count starts over
    // 5 s + 5.999 s is 10.999 s after the first scheduleHide, well past its 6 s. The controls
    // still show, so the second call replaced the first count instead of running beside it.
    timers.advance(5999ms);
    EXPECT_TRUE(controls.visible());
    timers.advance(1ms);
    EXPECT_FALSE(controls.visible());

    controls.reveal();
    EXPECT_TRUE(controls.visible());
    EXPECT_TRUE(controls.hideTimerRunning()) << "a reveal starts the count";
    timers.advance(6s);
    EXPECT_FALSE(controls.visible());
}

TEST_F(PlayerControlsVisibility, APausedPlayerKeepsItsControls) {
    playing = false;
    controls.scheduleHide();
    timers.advance(6s);
    EXPECT_TRUE(controls.visible()) << "the timer fired, the controls stay";
    playing = true;
    // Changing the flag sends no notice; this call is what starts a fresh count for the playing
    // state.
    controls.scheduleHide();
    timers.advance(6s);
    EXPECT_FALSE(controls.visible());
}

TEST_F(PlayerControlsVisibility, AnOpenMenuAScrubOrTheFocusInTheControlsHoldThem) {
    struct Hold {
        const char* what;
        void (oxlen::PlayerControlsVisibility::*set)(bool);
    };
    // The three holds share one setter signature, so a single loop can run the same steps through
    // a member pointer.
    const Hold holds[] = {{"a menu", &oxlen::PlayerControlsVisibility::setMenuOpen},
                          {"a scrub", &oxlen::PlayerControlsVisibility::setScrubbing},
                          {"the focus", &oxlen::PlayerControlsVisibility::setFocused}};
    for (const Hold& hold : holds) {
        SCOPED_TRACE(hold.what);
        // The round before ends with the controls hidden, so each hold has to start by showing
        // them.
        controls.reveal();
        controls.scheduleHide();
        (controls.*hold.set)(true);
        // Asking for a hide during the hold must not get around it, even over ten times the usual
        // delay.
        controls.scheduleHide();
        timers.advance(60s);
        EXPECT_TRUE(controls.visible());
        (controls.*hold.set)(false);  // closing restarts the 6 s count
        timers.advance(5999ms);
        EXPECT_TRUE(controls.visible());
        timers.advance(1ms);
        EXPECT_FALSE(controls.visible());
    }
}

TEST_F(PlayerControlsVisibility, ToggleLockAndUnlock) {
    controls.toggle();
    EXPECT_FALSE(controls.visible());
    controls.toggle();
    EXPECT_TRUE(controls.visible());
    EXPECT_TRUE(controls.hideTimerRunning());

    controls.lock();
    EXPECT_FALSE(controls.visible());
    EXPECT_FALSE(controls.hideTimerRunning());
    // While locked, both ways to show the controls are ignored; only unlock brings them back, and
    // it starts the 6 s count itself.
    controls.toggle();
    controls.show();
    EXPECT_FALSE(controls.visible()) << "locked: neither a click nor a sleep pause shows them";
    controls.unlock();
    EXPECT_TRUE(controls.visible());
    timers.advance(6s);
    EXPECT_FALSE(controls.visible());
}

// No stall is passed as nullopt. The next transition is the time left to the mark, 700 - 200 = 500
// ms; at 700 ms, or without a stall, there is nothing left to wait for.
TEST(PlayerBuffering, ThePhaseChangesAtSevenHundredMilliseconds) {
    EXPECT_EQ(bufferingPhaseFor(std::nullopt), BufferingPhase::hidden);
    EXPECT_EQ(bufferingPhaseFor(699ms), BufferingPhase::hidden);
    EXPECT_EQ(bufferingPhaseFor(700ms), BufferingPhase::buffering);
    EXPECT_EQ(nextBufferingTransition(std::nullopt), std::nullopt);
    EXPECT_EQ(nextBufferingTransition(200ms), std::chrono::milliseconds(500));
    EXPECT_EQ(nextBufferingTransition(700ms), std::nullopt);
}

TEST(PlayerBuffering, OnlyAStallOfSevenHundredMillisecondsShowsThePill) {
    test::ManualTimers timers;
    // Clock and timers come from the same manual source, so the measured length of a stall and the
    // timer that ends the wait move together.
    BufferingIndicator indicator(timers.clock(), timers);
    int changes = 0;
    QObject::connect(&indicator, &BufferingIndicator::changed, [&] { ++changes; });

    indicator.sync(true);
    timers.advance(600ms);
    indicator.sync(false);
    // Runs far past the 700 ms mark to show that the ended stall left no timer behind that would
    // still raise the pill.
    timers.advance(2s);
    EXPECT_FALSE(indicator.shown()) << "600 ms: no pill";
    EXPECT_EQ(changes, 0);

    indicator.sync(true);
    timers.advance(300ms);
    // 300 + 399 + 1 = 700 ms counted from the first sync. Had this call restarted the spell, the
    // pill would come only at 1000 ms.
    indicator.sync(true);  // another buffering event of the same spell
    timers.advance(399ms);
    EXPECT_FALSE(indicator.shown());
    timers.advance(1ms);
    EXPECT_TRUE(indicator.shown()) << "from the 700 ms mark";
    timers.advance(100ms);
    indicator.sync(false);
    EXPECT_FALSE(indicator.shown());
    // One change for showing and one for hiding; the 600 ms stall and the repeated sync added
    // none.
    EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace oxlen
