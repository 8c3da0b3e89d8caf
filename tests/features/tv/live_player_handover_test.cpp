/*
 * Checks who owns an engine on its way from preview to player: only the matching key can adopt it,
 * and only once. After adoption the result comes from finish(), while before it cancel() settles
 * the result itself, as true.
 */
#include "features/tv/live_player_handover.h"

#include <gtest/gtest.h>

namespace oxlen {
namespace {

TEST(LiveHandover, AdoptionClaimAndTheFirstResult) {
    LivePlayerHandover h(QStringLiteral("a"), nullptr, nullptr);
    EXPECT_FALSE(h.claimOpenStream()) << "not adopted";
    EXPECT_FALSE(h.adopt(QStringLiteral("b")));
    EXPECT_TRUE(h.adopt(QStringLiteral("a")));
    EXPECT_FALSE(h.adopt(QStringLiteral("a"))) << "once";
    EXPECT_TRUE(h.claimOpenStream());
    EXPECT_FALSE(h.claimOpenStream()) << "only the first attempt";
    h.cancel();
    EXPECT_FALSE(h.finished()) << "an adopted engine's result is the player's";
    // The first finish() decides: true is kept and the later false is ignored.
    h.finish(true);
    h.finish(false);
    ASSERT_TRUE(h.finished());
    EXPECT_TRUE(h.result().result());
}

TEST(LiveHandover, UnadoptedCancelGivesTheEngineBackPlayingAndAFinishedOneIsNotAdopted) {
    LivePlayerHandover h(QStringLiteral("a"), nullptr, nullptr);
    h.cancel();
    ASSERT_TRUE(h.finished());
    EXPECT_TRUE(h.result().result());
    EXPECT_FALSE(h.adopt(QStringLiteral("a")));
}

}  // namespace
}  // namespace oxlen
