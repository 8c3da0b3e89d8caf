/*
 * Exercises moving from one item to another: whether the switch happens in place, which channel or
 * episode is the neighbour, what an episode's end leads to, and how a player is left and its
 * engine stopped. The first part feeds tables to functions that decide from their inputs alone,
 * apart from the neighbour cache, which is queried repeatedly. The departure tests log the steps
 * as they run and compare their order. The gate test uses a fake engine whose commands can be held
 * or refused, with time moved by hand.
 */
#include "core/services/playback/player_switching.h"

#include "core/services/playback/engine_names.h"
#include "core/services/playback/engine_player.h"
#include "core/services/playback/player_departure.h"
#include "core/services/playback/player_switch_gate.h"
#include "core/util/async.h"
#include "support/fake_media_engine.h"
#include "support/futures.h"
#include "support/items.h"
#include "support/manual_time.h"
#include "support/qstring_printer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace oxlen {
namespace {

using namespace std::chrono_literals;
using test::channel;
using test::episode;

// A null item becomes "-", so a gap in the list shows up in the comparison and is not
// dereferenced.
QStringList ids(const MediaList& items) {
    QStringList out;
    for (const MediaItemPtr& item : items) out << (item ? item->id() : QStringLiteral("-"));
    return out;
}
QString idOf(const MediaItemPtr& item) {
    return item ? item->id() : QStringLiteral("-");
}

TEST(PlayerSwitching, OnlyEpisodesOfOneSeriesSwitchInPlaceAndKeepTheirRate) {
    const MediaItemPtr e1 = episode("e1", "s1"), e2 = episode("e2", "s1"), other = episode("x1", "s2");
    // Both episodes lack a series; two absent parent ids are equal, yet must not pass for the same
    // series.
    const MediaItemPtr orphan = test::item("o1", MediaKind::episode), orphan2 = test::item("o2", MediaKind::episode);
    const MediaItemPtr film = test::movie("m1"), live = channel("c1");
    const CatchupWindow window = CatchupWindow::rewind(30min, QDateTime::currentDateTime());
    const struct {
        const char* what;
        MediaItemPtr current, target;
        // Passing a window rules out an in-place switch even between two episodes of one series.
        std::optional<CatchupWindow> window;
        // False stands for a caller that forbids the in-place switch; the items themselves would
        // qualify in that row.
        bool allowed;
        bool inPlace;
    } cases[] = {
        {"next episode of the series", e1, e2, std::nullopt, true, true},
        {"the same episode again", e1, e1, std::nullopt, true, true},
        {"another series", e1, other, std::nullopt, true, false},
        {"from a film to an episode", film, e2, std::nullopt, true, false},
        {"from an episode to a film", e1, film, std::nullopt, true, false},
        {"episodes without a series", orphan, orphan2, std::nullopt, true, false},
        {"a live return or a hand-over forbids it", e1, e2, std::nullopt, false, false},
        {"a catch-up window", e1, e2, window, true, false},
        {"channels", live, channel("c2"), std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(playerSwitchesInPlace(c.window, c.allowed, *c.current, *c.target), c.inPlace);
        // The rate goes with the series, whatever else decides the switch.
        const bool sameSeries = c.current->kind() == MediaKind::episode && c.current->parentId() &&
                                c.current->parentId() == c.target->parentId();
        // The expectation is worked out from the items and not from the row's in-place result. The
        // catch-up row shows why: the switch is not in place, but the rate of 1.5 is still carried
        // over.
        EXPECT_EQ(playerCarriedRate(*c.current, *c.target, 1.5),
                  sameSeries ? std::optional<double>(1.5) : std::nullopt);
    }
}

TEST(PlayerSwitching, ChannelNeighboursComeFromThePassedListElseTheChannelsGroup) {
    // Three channels share a group and one is outside it, so a lookup by group has something to
    // leave out.
    const MediaItemPtr a = channel("a", {.group = "News"}), b = channel("b", {.group = "News"}),
                       c = channel("c", {.group = "News"}), d = channel("d", {.group = "Sports"}),
                       film = test::movie("m");
    // The outsider sits between the News channels and b appears twice: a, d, b, c, b must come out
    // as a, b, c.
    const auto catalog = std::make_shared<const MediaList>(MediaList{a, d, b, c, b});
    const struct {
        const char* what;
        // Without a list, or with one that lacks the item, the neighbours come from the item's
        // catalog group. A channel that is in neither gets an empty result, even though its group
        // name exists in the catalog.
        std::optional<MediaList> list;
        MediaItemPtr item;
        // Duplicates are removed before the neighbours are looked up: a, b, a, c becomes a, b, c,
        // so b has a before it and c after it. Films are taken out in the same way, which leaves a
        // as the channel before c.
        QStringList channels;
        const char* previous;
        const char* next;
    } cases[] = {
        {"the middle of the list", MediaList{d, a, c}, a, {"d", "a", "c"}, "d", "c"},
        {"the last has no next", MediaList{d, a, c}, c, {"d", "a", "c"}, "a", "-"},
        {"the first has no previous", MediaList{d, a, c}, d, {"d", "a", "c"}, "-", "a"},
        {"a duplicate is skipped", MediaList{a, b, a, c}, b, {"a", "b", "c"}, "a", "c"},
        {"films in the list are no channels", MediaList{a, film, c}, c, {"a", "c"}, "a", "-"},
        {"missing from the list: its catalog group", MediaList{d}, b, {"a", "b", "c"}, "a", "c"},
        {"no list: its catalog group, de-duplicated", std::nullopt, c, {"a", "b", "c"}, "b", "-"},
        {"alone in its group", std::nullopt, d, {"d"}, "-", "-"},
        {"not in the catalog", std::nullopt, channel("z", {.group = "News"}), {}, "-", "-"},
        {"not a channel", MediaList{film}, film, {}, "-", "-"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const ChannelSiblings siblings = channelSiblings(k.list, *k.item, catalog);
        EXPECT_EQ(ids(siblings.channels), k.channels);
        EXPECT_EQ(idOf(siblings.previous), k.previous);
        EXPECT_EQ(idOf(siblings.next), k.next);
    }
    // A null catalog is a valid input and gives no channels.
    EXPECT_TRUE(channelSiblings(std::nullopt, *a, nullptr).channels.empty());
}

TEST(PlayerSwitching, EpisodeNeighboursFollowSeasonAndEpisodeOrderAndAreComputedPerInputs) {
    // Season and episode numbers are written into each name and not set as separate fields, and
    // the last episode belongs to another series.
    const MediaItemPtr s1e1 = episode("s1e1", "show", {.name = "Show S01E01"}),
                       s1e2 = episode("s1e2", "show", {.name = "Show S01E02"}),
                       s2e1 = episode("s2e1", "show", {.name = "Show S02E01"}),
                       elsewhere = episode("x", "other", {.name = "Other S01E03"});
    // The catalog out of order, with another series between.
    const auto catalog = std::make_shared<const MediaList>(MediaList{s2e1, elsewhere, s1e2, s1e1});
    // One cache serves all the calls below while item, passed list and catalog change, so an
    // answer kept under too few inputs would show up as a wrong neighbour.
    EpisodeNeighborsCache cache;
    // The siblings come newest first, the reverse of viewing order: the next episode of s1e2 is
    // the entry before it, s2e1, and the previous one is the entry after it.
    EXPECT_EQ(ids(cache.siblings(catalog, std::nullopt, s1e2)), (QStringList{"s2e1", "s1e2", "s1e1"}));
    EXPECT_EQ(idOf(cache.next(catalog, std::nullopt, s1e2)), "s2e1");
    EXPECT_EQ(idOf(cache.previous(catalog, std::nullopt, s1e2)), "s1e1");
    EXPECT_EQ(idOf(cache.next(catalog, std::nullopt, s2e1)), "-") << "the last episode has no next";
    EXPECT_EQ(idOf(cache.previous(catalog, std::nullopt, s1e1)), "-");

    // A passed list is the series as the launcher gave it: the catalog is not looked at.
    const MediaList passed{s1e1, s1e2};
    // The catalog does hold s2e1 after this episode, but the passed list ends here, and the list
    // decides.
    EXPECT_EQ(idOf(cache.next(catalog, passed, s1e2)), "-");
    EXPECT_EQ(idOf(cache.next(catalog, passed, s1e1)), "s1e2");
    // A new catalog list is looked at anew.
    const auto grown = std::make_shared<const MediaList>(
        MediaList{s1e1, s1e2, episode("s1e3", "show", {.name = "Show S01E03"}), s2e1});
    // The new episode slides in between s1e2 and s2e1; an answer kept from the old catalog would
    // still say s2e1.
    EXPECT_EQ(idOf(cache.next(grown, std::nullopt, s1e2)), "s1e3");
}

TEST(EpisodeEnd, WhatAnEpisodesEndLeadsTo) {
    using A = EpisodeEndAction;
    const struct {
        const char* what;
        // Fields that a row does not name keep their defaults, so each row spells out only what
        // matters to it.
        EpisodeEndInputs in;
        A action;
    } cases[] = {
        {"an end that did not really play",
         {.real = false, .isEpisode = true, .autoNextEpisode = true, .hasNext = true},
         A::none},
        {"sleep at the end of the episode wins",
         {.real = true, .isEpisode = true, .sleepAtEndOfEpisode = true, .autoNextEpisode = true, .hasNext = true},
         A::sleep},
        {"a film's end", {.real = true, .isEpisode = false, .autoNextEpisode = true, .hasNext = false}, A::none},
        {"picture-in-picture",
         {.real = true, .isEpisode = true, .inPip = true, .autoNextEpisode = true, .hasNext = true},
         A::none},
        {"automatic next episode off",
         {.real = true, .isEpisode = true, .autoNextEpisode = false, .hasNext = true},
         A::endCard},
        {"on, but no next episode",
         {.real = true, .isEpisode = true, .autoNextEpisode = true, .hasNext = false},
         A::endCard},
        {"on, with a next episode",
         {.real = true, .isEpisode = true, .autoNextEpisode = true, .hasNext = true},
         A::countdown},
    };
    // The rows show the order of precedence. An end that did not really play gives nothing
    // whatever else is set; sleep beats the automatic next episode; a film or picture-in-picture
    // gives nothing. Only then do the setting and the existence of a next episode choose between
    // end card and countdown.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(episodeEndAction(c.in), c.action);
    }
}

// ---- Departures ----

class PlayerDepartureTest : public ::testing::Test {
protected:
    // Declared before the departure, which is built with its address and with the timers and so
    // has to be destroyed first.
    QObject context;
    test::ManualTimers timers;
    PlayerDeparture departure{&context, timers};
    QStringList ran;
    // Builds a full set of logging steps without a clean-up or a mounted check, so tests that
    // leave them unset also show that both are optional.
    PlayerDepartureSteps steps(std::function<void()> go = {}) {
        PlayerDepartureSteps s;
        // Logs the call and then fails, so every departure built on these steps meets a broken
        // save and has to carry on regardless.
        s.save = [this] {
            ran << "save";
            return failedFuture<void>(std::make_exception_ptr(std::runtime_error("disk full")));
        };
        s.stop = [this] { ran << "stop"; };
        // A step passed in takes the place of the logging one, so "go" does not appear in the log
        // for it.
        s.go = go ? go : [this] { ran << "go"; };
        s.undo = [this] { ran << "undo"; };
        return s;
    }
};

TEST_F(PlayerDepartureTest, PlayerSwitchingAReplacementIsOneShotAndAFailedOneGivesThePlayerBack) {
    // A push that throws: nothing left, the player usable, and a later replacement may go.
    EXPECT_FALSE(departure.replace(steps([] { throw std::runtime_error("no route"); })));
    EXPECT_EQ(ran, (QStringList{"save", "stop", "undo"})) << "a failing save never holds the departure up";
    EXPECT_FALSE(departure.leaving());
    EXPECT_FALSE(departure.left());
    ran.clear();
    EXPECT_TRUE(departure.replace(steps()));
    EXPECT_EQ(ran, (QStringList{"save", "stop", "go"}));
    EXPECT_TRUE(departure.leaving());
    EXPECT_TRUE(departure.replaced());
    EXPECT_TRUE(departure.left());
    ran.clear();
    // After a successful replacement both ways out are refused, and the empty log shows that a
    // refusal runs none of the steps.
    EXPECT_FALSE(departure.replace(steps()));
    EXPECT_FALSE(test::await(departure.close(steps())));
    EXPECT_TRUE(ran.isEmpty());
}

TEST_F(PlayerDepartureTest, PlayerSwitchingTwoQuickClosesActOnceAndAHangingCleanupIsLeftAfterASecond) {
    // Shared because a QPromise can only be moved, while the step is stored in a copyable
    // function. It has to be started for its future to count as running.
    auto hanging = std::make_shared<QPromise<void>>();
    hanging->start();
    PlayerDepartureSteps first = steps();
    first.cleanup = [hanging] { return hanging->future(); };
    bool mounted = true;
    first.mounted = [&] { return mounted; };
    QFuture<bool> closing = departure.close(first);
    // Issued while the first close still waits for its clean-up. It answers false at once, and the
    // log holds a single save and stop.
    QFuture<bool> second = departure.close(steps());
    EXPECT_FALSE(test::await(second));
    EXPECT_EQ(ran, (QStringList{"save", "stop"}));
    // Gives queued continuations real time to run before the manual clock moves; a limit armed
    // only afterwards would be measured from the wrong moment.
    test::spin(50ms);
    timers.advance(999ms);
    test::spin(50ms);
    EXPECT_FALSE(closing.isFinished()) << "the clean-up is given its second";
    // Completes the full second: the close goes on without the clean-up and still counts as a
    // success.
    timers.advance(1ms);
    EXPECT_TRUE(test::await(closing));
    EXPECT_EQ(ran, (QStringList{"save", "stop", "go"}));
    // A close ends up as left but not as replaced, which tells the two ways out apart.
    EXPECT_FALSE(departure.replaced());
    EXPECT_TRUE(departure.left());
    hanging->finish();

    // A player gone during the clean-up is not popped, and stays leaving.
    PlayerDeparture gone(&context, timers);
    // Emptied because the new departure writes to the same log. A departure that has gone through
    // cannot be used again, so each of these cases builds its own.
    ran.clear();
    PlayerDepartureSteps vanish = steps();
    // The check comes after the stop and before the go step. When it says no, neither go nor undo
    // runs, the result is false and the departure stays in its leaving state.
    vanish.mounted = [] { return false; };
    EXPECT_FALSE(test::await(gone.close(vanish)));
    EXPECT_EQ(ran, (QStringList{"save", "stop"}));
    EXPECT_TRUE(gone.leaving());

    // A stop that throws gives the player back.
    PlayerDeparture broken(&context, timers);
    ran.clear();
    PlayerDepartureSteps throwing = steps();
    // The throwing stop writes nothing to the log, so save followed by undo is the whole trace; go
    // is not reached.
    throwing.stop = [] { throw std::runtime_error("engine gone"); };
    EXPECT_FALSE(test::await(broken.close(throwing)));
    EXPECT_EQ(ran, (QStringList{"save", "undo"}));
    EXPECT_FALSE(broken.leaving());
}

// ---- The switch gate ----

class PlayerSwitchGateTest : public ::testing::Test {
protected:
    // Keeps a raw pointer to the engine before ownership moves into the player, so a test can
    // steer the engine while the player lives. The pointer must not be used once that player is
    // destroyed.
    std::unique_ptr<EnginePlayer> make() {
        auto engine = std::make_unique<test::FakeMediaEngine>();
        engine_ = engine.get();
        EngineCreation creation;
        // A temporary directory keeps engine files out of the user's real cache and is removed
        // with the fixture.
        creation.cacheDir = cache_.filePath(QStringLiteral("engine"));
        return std::make_unique<EnginePlayer>(std::move(engine), creation);
    }
    // Spinning lets outstanding work on the shared gate settle before the fixture's members are
    // destroyed.
    void TearDown() override {
        // The gate is the process's: nothing held leaks into the next case.
        test::spin(10ms);
    }
    QTemporaryDir cache_;
    test::FakeMediaEngine* engine_ = nullptr;
    test::ManualTimers timers;
    QObject context;
};

TEST_F(PlayerSwitchGateTest, PlayerSwitchingTheNextOpenWaitsForTheReplacedEngineToStopAtMostASecond) {
    PlayerSwitchGate& gate = PlayerSwitchGate::shared();
    auto player = make();
    // Has to come before the stop is asked for; otherwise the fake would answer at once and there
    // would be nothing to wait for.
    engine_->hold(engine::kStop);
    gate.stopForSwitch(*player);
    // The stop may reach the engine with a delay, so the test waits for it before it looks at the
    // recorded commands.
    ASSERT_TRUE(test::waitUntil([&] { return engine_->holding(engine::kStop); }));
    EXPECT_TRUE(engine_->commandNames().contains(engine::kStop));
    // The replaced engine is also paused, and true is the last value written.
    EXPECT_EQ(engine_->propertyWrites(engine::kPause).back().value.toBool(), true);

    // The stop answers: the wait ends, before any limit.
    QFuture<void> waiting = gate.wait(timers, &context);
    test::spin(50ms);
    EXPECT_FALSE(waiting.isFinished());
    engine_->release(engine::kStop);
    ASSERT_TRUE(test::waitFor(waiting));
    EXPECT_FALSE(gate.pending());
    // With nothing held the returned future is already finished, so an ordinary open is not
    // delayed by a turn of the event loop.
    EXPECT_TRUE(gate.wait(timers, &context).isFinished()) << "nothing held: no wait";

    // A stop that never answers holds the next open a second; a failing one not at all.
    engine_->hold(engine::kStop);
    gate.stopForSwitch(*player);
    // The limit must be armed within this call, as the clock moves right after it: 999 ms leave
    // the wait open and one more ends it.
    QFuture<void> stuck = gate.wait(timers, &context);
    timers.advance(999ms);
    test::spin(50ms);
    EXPECT_FALSE(stuck.isFinished());
    timers.advance(1ms);
    ASSERT_TRUE(test::waitFor(stuck));
    // Answers the old stop late, so that it is not still held when the next case begins.
    engine_->release(engine::kStop);

    // Refusing both commands makes the whole stop fail. A failure counts as an answer, so the wait
    // ends without any movement of the manual clock.
    engine_->refuse(engine::kStop);
    engine_->refuse(engine::kPause);
    gate.stopForSwitch(*player);
    ASSERT_TRUE(test::waitFor(gate.wait(timers, &context)));
    EXPECT_FALSE(gate.pending());
}

}  // namespace
}  // namespace oxlen
