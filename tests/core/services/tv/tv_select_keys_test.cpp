/*
 * Drives the select-key state machine with scripted key events and checks, after each one, whether
 * it was consumed and which action came out. The helper run feeds a table of steps to one
 * TvSelectKeys, so a press, its repeats and its release share state and the order of the steps
 * matters. With only a primary action the press acts at key-down. Once a long-press action exists,
 * the primary action waits for key-up, because the first repeat may still turn the press into a
 * long press.
 */
#include "core/services/tv/tv_select_keys.h"

#include <Qt>

#include <gtest/gtest.h>

#include <vector>

namespace oxlen {
namespace {

using Action = TvSelectKeys::Action;
using Phase = TvKeyPhase;

struct Step {
    int key;
    Phase phase;
    bool consumed;
    Action action;
};

// A fresh TvSelectKeys for each call keeps a press left open by one scenario out of the next. A
// mismatch does not stop the loop, so a later failure can be a consequence of an earlier step.
void run(const char* name, bool hasSelect, bool hasLongPress, const std::vector<Step>& steps) {
    TvSelectKeys keys;
    for (size_t i = 0; i < steps.size(); ++i) {
        const auto result = keys.feed(steps[i].key, steps[i].phase, hasSelect, hasLongPress);
        EXPECT_EQ(result.consumed, steps[i].consumed) << name << " step " << i;
        EXPECT_EQ(result.action, steps[i].action) << name << " step " << i;
    }
}

TEST(TvFocus, KeyPhasesOfX11AutoRepeat) {
    EXPECT_EQ(tvKeyPhase(true, false), Phase::down);
    EXPECT_EQ(tvKeyPhase(true, true), Phase::repeat);
    EXPECT_EQ(tvKeyPhase(false, true), Phase::none);  // the release of a release-press pair
    EXPECT_EQ(tvKeyPhase(false, false), Phase::up);
    EXPECT_TRUE(isTvSelectKey(Qt::Key_Return, Phase::down));
    EXPECT_TRUE(isTvSelectKey(Qt::Key_Enter, Phase::down));
    EXPECT_TRUE(isTvSelectKey(Qt::Key_Select, Phase::down));
    EXPECT_FALSE(isTvSelectKey(Qt::Key_Space, Phase::down));
    EXPECT_FALSE(isTvSelectKey(Qt::Key_Return, Phase::repeat));
    EXPECT_FALSE(isTvSelectKey(Qt::Key_Return, Phase::up));
}

TEST(TvFocus, PlainControlActsOnEveryKeyDown) {
    // Without a long press the key-down settles everything: the rest of the hold passes through
    // unconsumed, and the next key-down selects again.
    run("held Enter", true, false,
        {{Qt::Key_Return, Phase::down, true, Action::select},
         {Qt::Key_Return, Phase::none, false, Action::none},
         {Qt::Key_Return, Phase::repeat, false, Action::none},
         {Qt::Key_Return, Phase::up, false, Action::none},
         {Qt::Key_Enter, Phase::down, true, Action::select}});
    run("no action", false, false, {{Qt::Key_Return, Phase::down, false, Action::none}});
    run("other key", true, false, {{Qt::Key_Space, Phase::down, false, Action::none}});
}

TEST(TvFocus, SecondaryActionOnLongPress) {
    run("short press acts on key-up", true, true,
        {{Qt::Key_Return, Phase::down, true, Action::none}, {Qt::Key_Return, Phase::up, true, Action::select}});
    // As X11 delivers a held key: release-press pairs marked auto-repeat.
    run("held until the first repeat", true, true,
        {{Qt::Key_Return, Phase::down, true, Action::none},
         {Qt::Key_Return, Phase::none, true, Action::none},
         {Qt::Key_Return, Phase::repeat, true, Action::longPress},
         {Qt::Key_Return, Phase::none, true, Action::none},
         {Qt::Key_Return, Phase::repeat, true, Action::none},
         {Qt::Key_Return, Phase::up, true, Action::none}});
    run("context menu key", true, true,
        {{Qt::Key_Menu, Phase::down, true, Action::longPress},
         {Qt::Key_Menu, Phase::repeat, true, Action::none},
         {Qt::Key_Menu, Phase::up, true, Action::none}});
    run("key-up of a press that went down elsewhere", true, true,
        {{Qt::Key_Return, Phase::up, false, Action::none}, {Qt::Key_Return, Phase::repeat, false, Action::none}});
    // The key-down is consumed even with nothing to select, since it may still grow into a long
    // press.
    run("without primary action", false, true,
        {{Qt::Key_Return, Phase::down, true, Action::none}, {Qt::Key_Return, Phase::up, true, Action::none}});
    run("other keys pass", true, true, {{Qt::Key_Space, Phase::down, false, Action::none}});
}

TEST(TvFocus, LosingFocusDropsThePress) {
    TvSelectKeys keys;
    EXPECT_TRUE(keys.feed(Qt::Key_Return, Phase::down, true, true).consumed);
    // Forgets the open press. Without this call the key-up below would be consumed and would
    // select, as in the short press scenario.
    keys.focusLost();
    const auto up = keys.feed(Qt::Key_Return, Phase::up, true, true);
    EXPECT_FALSE(up.consumed);
    EXPECT_EQ(up.action, Action::none);
}

}  // namespace
}  // namespace oxlen
