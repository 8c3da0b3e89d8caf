// The engine made ahead of the next player: who gets it, when the next one is made, and a
// factory that fails or changes.
#include "features/player/player_engine_spare.h"
#include "core/services/playback/engine_player.h"
#include "support/fake_media_engine.h"
#include "support/futures.h"
#include "support/manual_time.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace oxlen::player_test {
namespace {

using namespace std::chrono_literals;

class PlayerEngineSpareTest : public ::testing::Test {
protected:
    ~PlayerEngineSpareTest() override {
        spare.reset();
        // Released engines end on the event loop.
        test::spin(50ms);
    }
    PlayerEngineSpare::Make counting(int& made, bool fails = false) {
        return [this, &made, fails](const PlayerRoute& route) -> std::unique_ptr<EnginePlayer> {
            ++made;
            routes.push_back(route.compatibleVideo);
            if (fails) throw std::runtime_error("no engine library");
            EngineCreation creation;
            creation.cacheDir = cache.filePath(QStringLiteral("engine"));
            return std::make_unique<EnginePlayer>(std::make_unique<test::FakeMediaEngine>(), creation);
        };
    }
    void pass(std::chrono::milliseconds by) { timers.advance(by); }

    test::ManualTimers timers;
    QTemporaryDir cache;
    std::vector<bool> routes;
    std::unique_ptr<PlayerEngineSpare> spare;
};

TEST_F(PlayerEngineSpareTest, TheNextDefaultPlayerTakesTheSpareMadeAfterTheDelayAndTheNextIsMadeOnlyWhenRenewed) {
    int made = 0;
    spare = std::make_unique<PlayerEngineSpare>(counting(made), timers);
    // Not asked for yet: a player gone makes nothing.
    spare->renew();
    pass(1s);
    EXPECT_EQ(made, 0);

    spare->prepare();
    spare->prepare();
    pass(std::chrono::milliseconds(PlayerEngineSpare::kPrepareDelayMs - 1));
    EXPECT_EQ(made, 0);
    pass(1ms);
    ASSERT_EQ(made, 1);
    EXPECT_TRUE(spare->hasSpare());
    spare->prepare();
    pass(1s);
    EXPECT_EQ(made, 1);

    std::unique_ptr<EnginePlayer> first = spare->take(PlayerRoute{});
    EXPECT_TRUE(first);
    EXPECT_EQ(made, 1);
    EXPECT_FALSE(spare->hasSpare());
    // While it plays, no other engine is made; the one after it once it has gone.
    pass(1s);
    EXPECT_EQ(made, 1);
    spare->renew();
    pass(std::chrono::milliseconds(PlayerEngineSpare::kPrepareDelayMs));
    EXPECT_EQ(made, 2);

    // The compatible video output is made for its route; the spare stays for the next default one.
    PlayerRoute compatible;
    compatible.compatibleVideo = true;
    std::unique_ptr<EnginePlayer> second = spare->take(compatible);
    EXPECT_TRUE(second);
    EXPECT_EQ(made, 3);
    EXPECT_TRUE(spare->hasSpare());
    EXPECT_EQ(routes, (std::vector<bool>{false, false, true}));
    test::await(first->dispose());
    test::await(second->dispose());
}

TEST_F(PlayerEngineSpareTest, APlayerAskingBeforeTheDelayGetsAnEngineAtOnceAndNoSpareFollows) {
    int made = 0;
    spare = std::make_unique<PlayerEngineSpare>(counting(made), timers);
    spare->prepare();
    std::unique_ptr<EnginePlayer> engine = spare->take(PlayerRoute{});
    EXPECT_TRUE(engine);
    EXPECT_EQ(made, 1);
    pass(1s);
    EXPECT_EQ(made, 1);
    EXPECT_FALSE(spare->hasSpare());
    test::await(engine->dispose());
}

TEST_F(PlayerEngineSpareTest, ASpareThatCannotBeMadeIsLeftOutAndTheFailureMeetsThePlayer) {
    int made = 0;
    spare = std::make_unique<PlayerEngineSpare>(counting(made, true), timers);
    spare->prepare();
    pass(1s);
    EXPECT_EQ(made, 1);
    EXPECT_FALSE(spare->hasSpare());
    EXPECT_THROW(spare->take(PlayerRoute{}), std::runtime_error);
    EXPECT_EQ(made, 2);
}

TEST_F(PlayerEngineSpareTest, ANewFactoryReplacesTheSpareOnceSparesWereAskedFor) {
    int before = 0;
    int after = 0;
    spare = std::make_unique<PlayerEngineSpare>(counting(before), timers);
    spare->setMake(counting(after));
    pass(1s);
    EXPECT_EQ(after, 0);

    spare->prepare();
    pass(1s);
    ASSERT_TRUE(spare->hasSpare());
    int third = 0;
    spare->setMake(counting(third));
    EXPECT_FALSE(spare->hasSpare());
    pass(1s);
    EXPECT_EQ(third, 1);
    std::unique_ptr<EnginePlayer> engine = spare->take(PlayerRoute{});
    EXPECT_EQ(before, 0);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(third, 1);
    test::await(engine->dispose());
}

TEST_F(PlayerEngineSpareTest, EachSpareMadeIsToldOnceAndAFailingTellerLeavesTheSpare) {
    int made = 0;
    spare = std::make_unique<PlayerEngineSpare>(counting(made), timers);
    spare->prepare();
    pass(1s);
    ASSERT_TRUE(spare->hasSpare());

    // The spare there already is told at once, the next one when it is made.
    std::vector<EnginePlayer*> told;
    spare->setPrepared([&](EnginePlayer& engine) { told.push_back(&engine); });
    ASSERT_EQ(told.size(), 1u);
    std::unique_ptr<EnginePlayer> first = spare->take(PlayerRoute{});
    EXPECT_EQ(told[0], first.get());
    spare->renew();
    pass(1s);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_NE(told[1], first.get());

    // A teller that throws: the engine stays the spare, and goes to the next player.
    spare->setPrepared([](EnginePlayer&) { throw std::runtime_error("no window"); });
    EXPECT_TRUE(spare->hasSpare());
    std::unique_ptr<EnginePlayer> second = spare->take(PlayerRoute{});
    EXPECT_EQ(second.get(), told[1]);
    EXPECT_EQ(made, 2);

    // None told once the teller is taken away.
    spare->setPrepared(nullptr);
    spare->renew();
    pass(1s);
    EXPECT_EQ(made, 3);
    EXPECT_EQ(told.size(), 2u);
    test::await(first->dispose());
    test::await(second->dispose());
}

}  // namespace
}  // namespace oxlen::player_test
