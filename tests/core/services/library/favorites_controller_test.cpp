/*
 * Tests the recent list, resume positions, watched marks and watchlist that a controller holds for
 * one source at a time. A change updates memory at once and returns a future for its queued write,
 * so the tests compare the state in memory with what the store holds after drain or await. Caps,
 * resets, changes of source, pruning and id remapping are checked for what they drop and in which
 * order. In the store only the watchlist is kept per source, which is why a late write from an
 * earlier source has to be discarded.
 */
#include "favorites_fixture.h"

namespace oxlen {
namespace {

using test::await;
using test::numbered;

// The suite is named after the class it tests, which it hides here.

class FavoritesControllerTest : public test::FavoritesFixture {
protected:
    // The arguments after the source are the recent ids, resume positions, watched ids and
    // watchlist, in this order.
    void start(const QString& source = "A") { fav().initialize(source, {}, ResumePositions(), {}, {}); }
};

TEST_F(FavoritesControllerTest, RecentKeepsTheHundredNewestAndMovesARepeatToTheFront) {
    start();
    // The ids run from movie-0 to movie-100. With the newest first, the hundred kept are movie-100
    // down to movie-1, and movie-0 is dropped.
    const QStringList played = numbered("movie-", 101);
    for (const QString& id : played) fav().markPlayed(id);
    drain();
    QStringList newestFirst = played;
    std::reverse(newestFirst.begin(), newestFirst.end());
    EXPECT_EQ(fav().recentIds(), newestFirst.mid(0, 100));
    // movie-50 is already in the full list, so it moves to the front and pushes nothing out.
    await(fav().markPlayed("movie-50"));
    EXPECT_EQ(fav().recentIds().size(), 100);
    EXPECT_EQ(fav().recentIds().front(), "movie-50");
    EXPECT_EQ(fav().recentIds().count("movie-50"), 1);
    EXPECT_EQ(store->loadRecent(), fav().recentIds());
}

TEST_F(FavoritesControllerTest, TheFiveHundredAndFirstPositionDropsTheLeastRecentlySaved) {
    start();
    // The positions are kept in the order of saving, oldest first. After m0 is saved again the
    // order is m1 to m499 and then m0, so "new" as number 501 removes m1 and leaves m2 in front.
    for (const QString& id : numbered("m", 500)) fav().saveResumePosition(id, 1000, false);
    // Saving m0 again makes m1 the least recently saved.
    fav().saveResumePosition("m0", 2000, false);
    await(fav().saveResumePosition("new", 3000, false));
    EXPECT_EQ(fav().resumePositions().size(), 500);
    // An id without a position reads as 0.
    EXPECT_EQ(fav().resumePosition("m1"), 0);
    EXPECT_EQ(fav().resumePosition("m0"), 2000);
    EXPECT_EQ(fav().resumePositions().ids().front(), "m2");
    EXPECT_EQ(fav().resumePositions().ids().back(), "new");
    const ResumePositions stored = store->loadResumePositions();
    EXPECT_EQ(stored.size(), 500);
    EXPECT_FALSE(stored.contains("m1"));
    EXPECT_EQ(stored.value("new"), 3000);
}

TEST_F(FavoritesControllerTest, TheCapAfterARestartStillDropsTheLeastRecentlySaved) {
    start();
    // Saved in the reverse of the ids' own order: m499 first, m0 last.
    QStringList ids = numbered("m", 500);
    std::reverse(ids.begin(), ids.end());
    for (const QString& id : ids) fav().saveResumePosition(id, 1000, false);
    drain();
    // The new controller knows nothing of the earlier saves, so the order can come only from the
    // stored positions.
    makeController();
    fav().initialize("A", {}, store->loadResumePositions(), {}, {});
    EXPECT_EQ(fav().resumePositions().ids(), ids);
    await(fav().saveResumePosition("new", 3000, false));
    EXPECT_EQ(fav().resumePosition("m499"), 0);
    EXPECT_EQ(fav().resumePosition("m0"), 1000);
    const ResumePositions stored = store->loadResumePositions();
    EXPECT_FALSE(stored.contains("m499"));
    EXPECT_EQ(stored.begin()->first, "m498");
    EXPECT_EQ(std::prev(stored.end())->first, "new");
}

TEST_F(FavoritesControllerTest, AZeroPositionWritesOnlyWhenItChangesWhatIsStored) {
    struct Case {
        const char* name;
        ResumePositions before;
        const char* id;
        ResumePositions stored;  // what storage holds afterwards
    };
    // The marker is written to the store after initialize. If it is still there after the call,
    // nothing was written. An absent id causes no write while other positions exist, but an empty
    // map is written out.
    const ResumePositions sentinel{{"sentinel", 1}};
    const Case cases[] = {
        {"deletes a position", {{"a", 10}, {"b", 20}}, "a", {{"b", 20}}},
        {"nothing for an id without one", {{"b", 20}}, "a", sentinel},
        {"an empty map is written", {}, "a", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fav().initialize("A", {}, c.before, {}, {});
        store->saveResumePositions(sentinel);
        await(fav().saveResumePosition(c.id, 0, false));
        EXPECT_EQ(store->loadResumePositions(), c.stored);
        EXPECT_FALSE(fav().resumePositions().contains(c.id));
    }
}

TEST_F(FavoritesControllerTest, PositionsAtOrBelowZeroFromStorageAreNotTakenIn) {
    // An unreadable stored value reads as 0; a negative text stays negative.
    ResumePositions stored{{"bad", 0}, {"negative", -40}};
    for (const QString& id : numbered("m", 500)) stored.set(id, 1000);
    fav().initialize("A", {}, stored, {}, {});
    EXPECT_EQ(fav().resumePositions().size(), 500);
    EXPECT_FALSE(fav().resumePositions().contains("negative"));
    EXPECT_FALSE(fav().resumePositions().contains("bad"));
    EXPECT_EQ(fav().resumePosition("m0"), 1000);
}

TEST_F(FavoritesControllerTest, TheWatchedCapCountsOnlyEpisodeIds) {
    // The two kinds of episode ids together are exactly 5000, the cap, so initialize keeps the
    // list whole although it has 8002 entries. One more episode then removes the oldest episode,
    // episode-0, and not movie-1, which is older still.
    QStringList watched{"movie-1", "live-1"};
    watched += numbered("episode-", 2500);
    watched += numbered("stb-episode-", 2500);
    watched += numbered("movie-x", 3000);
    fav().initialize("A", {}, std::nullopt, watched, {});
    EXPECT_EQ(fav().watchedIds(), watched);
    await(fav().markWatched("episode-new"));
    EXPECT_FALSE(fav().isWatched("episode-0"));
    EXPECT_TRUE(fav().isWatched("episode-1"));
    EXPECT_TRUE(fav().isWatched("movie-1"));
    EXPECT_TRUE(fav().isWatched("live-1"));
    EXPECT_EQ(fav().watchedIds().size(), watched.size());
    EXPECT_EQ(fav().watchedIds().back(), "episode-new");
    EXPECT_EQ(store->loadWatchedIds(), fav().watchedIds());
    // A repeat mark changes and writes nothing.
    const qint64 version = fav().stateVersion();
    await(fav().markWatched("movie-1"));
    EXPECT_EQ(fav().stateVersion(), version);
}

TEST_F(FavoritesControllerTest, InitializeCapsWhatItIsGiven) {
    QStringList positionsIds = numbered("p", 600);
    ResumePositions positions;
    for (const QString& id : positionsIds) positions.set(id, 5);
    fav().initialize("A", numbered("r", 150), positions, numbered("episode-", 5100), numbered("w", 700));
    // Recent ids have the newest first, so the cap cuts the end and keeps r0 to r99. Watched ids
    // have the oldest first, so it cuts the front and keeps episode-100 to episode-5099. The
    // watchlist of 700 is not capped here.
    EXPECT_EQ(fav().recentIds(), numbered("r", 100));
    EXPECT_EQ(fav().resumePositions().size(), 500);
    EXPECT_EQ(fav().watchedIds(), numbered("episode-", 5000, 100));
    EXPECT_EQ(fav().watchlistIds().size(), 700);
    // Taking in stored state is no change by the user, so it gives no notification and no log
    // entry.
    EXPECT_EQ(listenerNotifies + appNotifies, 0);
    EXPECT_TRUE(fav().opLog().isEmpty());
}

TEST_F(FavoritesControllerTest, ToggleTargetsTheAlternativeIdUnlessItIsEmpty) {
    start();
    EXPECT_EQ(await(fav().toggleWatchlist("episode-1", QString("series-1"))), WatchlistToggle::added);
    EXPECT_EQ(fav().watchlistIds(), QStringList{"series-1"});
    EXPECT_EQ(await(fav().toggleWatchlist("episode-1", QString(""))), WatchlistToggle::added);
    EXPECT_EQ(fav().watchlistIds(), (QStringList{"series-1", "episode-1"}));
    // The alternative id decides, so toggling episode-2 removes the series-1 that was added
    // through episode-1.
    EXPECT_EQ(await(fav().toggleWatchlist("episode-2", QString("series-1"))), WatchlistToggle::removed);
    EXPECT_EQ(fav().watchlistIds(), QStringList{"episode-1"});
    EXPECT_EQ(store->loadWatchlist(QString("A")), QStringList{"episode-1"});
    EXPECT_TRUE(fav().pendingWatchlists().isEmpty());
}

// Toggles made before the first one's write has run; that write is refused.
TEST_F(FavoritesControllerTest, TwoTogglesInFlightWithTheFirstWriteFailing) {
    struct Case {
        const char* name;
        QStringList start;
        QStringList toggles;
        QStringList memory;  // the watchlist afterwards
        WatchlistToggle lastAnswer;
    };
    // In the fourth case x is removed, leaving keep, and y is added, giving keep, y. When the
    // first write fails x is put back at the end and not at its old place, so the result is keep,
    // y, x.
    const Case cases[] = {
        // The second toggle of the same item decided its place: nothing is undone.
        {"same item twice", {"keep"}, {"x", "x"}, {"keep"}, WatchlistToggle::removed},
        {"same item removed then added", {"x", "keep"}, {"x", "x"}, {"keep", "x"}, WatchlistToggle::added},
        // The first toggle is undone in memory and in the later pending copies.
        {"two items", {"keep"}, {"x", "y"}, {"keep", "y"}, WatchlistToggle::added},
        {"a removal and an addition", {"x", "keep"}, {"x", "y"}, {"keep", "y", "x"}, WatchlistToggle::added},
        // The third copy is not reordered by an undo that the second toggle overrode.
        {"removed, added, then another", {"x", "keep"}, {"x", "x", "y"}, {"keep", "x", "y"}, WatchlistToggle::added},
    };
    useMemory();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fav().initialize("A", {}, std::nullopt, {}, c.start);
        store->saveWatchlist(c.start, QString("A"));
        int refusals = 1;
        // The counter goes down only for the watchlist key, as && stops at any other key. The
        // first watchlist write is refused and the later ones pass.
        prefs.refuseWrite = [&](const QString& key) { return key == "watchlist_A" && refusals-- > 0; };
        QList<QFuture<WatchlistToggle>> answers;
        // The toggles are made without waiting in between, so they are all pending when the first
        // write fails.
        for (const QString& id : c.toggles) answers.append(fav().toggleWatchlist(id));
        EXPECT_EQ(test::errorText(answers.front()), "Failed to save watchlist");
        for (qsizetype i = 1; i < answers.size(); ++i) EXPECT_EQ(test::errorText(answers[i]), "");
        EXPECT_EQ(answers.back().result(), c.lastAnswer);
        EXPECT_EQ(fav().watchlistIds(), c.memory);
        // The later writes must carry the corrected lists. If they stored the copies made at the
        // time of the toggle, the failed change would still reach the store.
        EXPECT_EQ(store->loadWatchlist(QString("A")), c.memory);
        EXPECT_TRUE(fav().pendingWatchlists().isEmpty());
        // The hook refers to refusals, which ends with this round of the loop, so it must not stay
        // installed.
        prefs.refuseWrite = {};
    }
}

TEST_F(FavoritesControllerTest, ARefusedWriteFailsItsChangeOnlyAndLaterWritesRun) {
    useMemory();
    start();
    prefs.refuseWrites.insert("recent");
    QFuture<void> played = fav().markPlayed("m1");
    QFuture<void> watched = fav().markWatched("m1");
    QFuture<void> position = fav().saveResumePosition("m1", 500, false);
    EXPECT_EQ(test::errorText(played), "Failed to save recent list");
    EXPECT_EQ(test::errorText(watched), "");
    EXPECT_EQ(test::errorText(position), "");
    // A failed write of the recent list does not take the entry out of memory. The watchlist below
    // behaves differently, and its failed toggle is undone.
    EXPECT_EQ(fav().recentIds(), QStringList{"m1"});
    EXPECT_EQ(store->loadWatchedIds(), QStringList{"m1"});
    EXPECT_EQ(store->loadResumePositions(), (ResumePositions{{"m1", 500}}));
    prefs.refuseWrites.clear();
    prefs.refuseWrites.insert("watchlist_A");
    EXPECT_EQ(test::errorText(fav().toggleWatchlist("m1")), "Failed to save watchlist");
    EXPECT_FALSE(fav().isInWatchlist("m1"));
    // The undo is a change of its own, in the log after the failed toggle's record is gone.
    ASSERT_FALSE(fav().opLog().isEmpty());
    EXPECT_EQ(fav().opLog().back().op, oxlen::FavoritesController::Op::toggleWatchlist);
    EXPECT_FALSE(fav().opLog().back().inList);
}

TEST_F(FavoritesControllerTest, APositionNotifiesLaterOrNotAtAll) {
    start();
    fav().saveResumePosition("m", 100, true);
    // The notification is not sent from within the call, so a caller is not re-entered while it
    // saves a position.
    EXPECT_EQ(listenerNotifies, 0);
    drain();
    EXPECT_EQ(listenerNotifies, 1);
    EXPECT_EQ(appNotifies, 1);
    await(fav().saveResumePosition("m", 200, false));
    // Leaves time for a late notification to show up before the count is checked again.
    test::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(listenerNotifies, 1);
    EXPECT_EQ(fav().resumePosition("m"), 200);
    EXPECT_EQ(store->loadResumePositions().value("m"), 200);
}

TEST_F(FavoritesControllerTest, ResetRefusesChangesAndDropsQueuedWrites) {
    start();
    store->saveRecent({"before"});
    QFuture<void> queued = fav().markPlayed("m1");
    // Starting the reset empties the state in memory and forgets the source, while the stored list
    // stays as it was. The queued write of m1 finishes without an error but writes nothing.
    fav().beginReset();
    EXPECT_FALSE(fav().sourceId().has_value());
    EXPECT_TRUE(fav().recentIds().isEmpty());
    // A change during a reset is no failure: the toggle answers notApplied, and markPlayed simply
    // completes.
    EXPECT_EQ(await(fav().toggleWatchlist("m2")), WatchlistToggle::notApplied);
    await(fav().markPlayed("m3"));
    await(queued);
    EXPECT_TRUE(fav().recentIds().isEmpty());
    EXPECT_TRUE(fav().watchlistIds().isEmpty());
    EXPECT_EQ(store->loadRecent(), QStringList{"before"});
    EXPECT_FALSE(await(fav().switchProfile(true, "B")).has_value());
    fav().endReset();
    fav().endReset();  // never below 0
    EXPECT_EQ(fav().resetDepth(), 0);
    await(fav().markPlayed("m4"));
    // m1 and m3 do not come back, as the recent list started empty after the reset.
    EXPECT_EQ(store->loadRecent(), QStringList{"m4"});
}

TEST_F(FavoritesControllerTest, AWriteOfAnEarlierTransitionIsDropped) {
    start();
    QFuture<void> played = fav().markPlayed("old");
    // The stored recent list is not kept per source, so the queued write from A would otherwise
    // land among the data of B. Its future still completes normally.
    fav().initialize("B", {"b1"}, std::nullopt, {}, {});
    await(played);
    EXPECT_TRUE(store->loadRecent().isEmpty());
    EXPECT_EQ(fav().recentIds(), QStringList{"b1"});
}

TEST_F(FavoritesControllerTest, TheLogKeepsTheNewest512Operations) {
    start();
    for (int i = 0; i < 600; ++i) fav().markPlayed("m" + QString::number(i % 50));
    drain();
    EXPECT_EQ(fav().opSequence(), 600);
    ASSERT_EQ(fav().opLog().size(), 512);
    // Revisions start at 1 and repeated plays are logged as well. Of 600 operations the newest 512
    // are numbers 600 - 512 + 1 = 89 to 600.
    EXPECT_EQ(fav().opLog().front().revision, 89);
    EXPECT_EQ(fav().opLog().back().revision, 600);
}

TEST_F(FavoritesControllerTest, PersistWritesWhatIsCurrentAtItsTurn) {
    start();
    fav().initialize("A", {"r"}, ResumePositions{{"p", 7}}, {"w"}, {"l"});
    bool allowed = true;
    // persist takes no copy of the state. The second initialize comes before its turn, so the
    // newer values are stored. Unlike the write of a single change, it is not dropped by that
    // initialize.
    QFuture<void> all = fav().persist("A", {true, true, true, true}, [&] { return allowed; });
    fav().initialize("A", {"r2"}, ResumePositions{{"p", 8}}, {"w2"}, {"l2"});
    await(all);
    EXPECT_EQ(store->loadWatchlist(QString("A")), QStringList{"l2"});
    EXPECT_EQ(store->loadRecent(), QStringList{"r2"});
    EXPECT_EQ(store->loadWatchedIds(), QStringList{"w2"});
    EXPECT_EQ(store->loadResumePositions(), (ResumePositions{{"p", 8}}));
    // Another source's watchlist is not written; a commit test that says no stops everything.
    await(fav().persist("B", {true, false, false, false}));
    EXPECT_EQ(store->loadWatchlist(QString("B")), QStringList());
    allowed = false;
    fav().initialize("A", {"r3"}, std::nullopt, {}, {});
    await(fav().persist("A", {false, true, false, false}, [&] { return allowed; }));
    EXPECT_EQ(store->loadRecent(), QStringList{"r2"});
    // With no flag set there is nothing to queue, so the future is finished on return.
    EXPECT_TRUE(fav().persist("A", {}).isFinished());
}

TEST_F(FavoritesControllerTest, PruneDropsOnlyTheOldestAbsentIds) {
    QStringList watchlist = numbered("gone-", 600);
    watchlist.insert(300, "here-1");
    watchlist.append("here-2");
    fav().initialize("A", {}, std::nullopt, numbered("movie-gone-", 5003) + numbered("episode-", 10), watchlist);
    // An empty catalog changes nothing.
    PruneResult result = fav().pruneToKnownIds();
    // With an empty catalog every id would look absent, so pruning leaves the lists alone.
    EXPECT_FALSE(result.watched);
    EXPECT_EQ(fav().watchlistIds(), watchlist);
    setCatalog({"here-1", "here-2"});
    result = fav().pruneToKnownIds();
    EXPECT_TRUE(result.watched);
    EXPECT_FALSE(result.resume);
    // Of 600 absent ids the newest 500 stay, gone-100 to gone-599. The hundred dropped all stood
    // before here-1, so it moves from index 300 to 200.
    QStringList expected = numbered("gone-", 500, 100);
    expected.insert(200, "here-1");
    expected.append("here-2");
    EXPECT_EQ(fav().watchlistIds(), expected);
    // The limit for absent watched ids is 5000, and episode ids do not count towards it. So 5003
    // movies lose three, and the ten episodes remain.
    EXPECT_EQ(fav().watchedIds(), numbered("movie-gone-", 5000, 3) + numbered("episode-", 10));
    EXPECT_EQ(listenerNotifies, 1);
    // Pruning changes memory only, and storing the result is left to the caller. The returned
    // flags tell which collections changed.
    EXPECT_EQ(store->loadWatchlist(QString("A")), QStringList());  // nothing written
}

TEST_F(FavoritesControllerTest, PruneCountsTheExtraIdsAsPresent) {
    const QStringList stb = numbered("stb-movie-", 300) + numbered("stb-series-", 300) + numbered("stb-episode-", 300);
    fav().initialize("A", {}, std::nullopt, {}, stb);
    setCatalog({"other"});
    fav().pruneToKnownIds([](const QString& id) {
        return id.startsWith("stb-movie-") || id.startsWith("stb-series-") || id.startsWith("stb-episode-");
    });
    EXPECT_EQ(fav().watchlistIds(), stb);
    fav().pruneToKnownIds();
    // Without the test for extra ids all 900 count as absent. The oldest 400 go, which are the 300
    // movies and the first 100 series.
    EXPECT_EQ(fav().watchlistIds().size(), 500);
    EXPECT_EQ(fav().watchlistIds().front(), "stb-series-100");
}

TEST_F(FavoritesControllerTest, RemapKeepsOneOfIdsThatBecomeEqual) {
    fav().initialize("A", {"x", "old1", "y", "old2"}, ResumePositions{{"old1", 1}, {"old2", 2}, {"new", 3}, {"z", 4}},
                     {"old2", "w", "old1"}, {"old1", "old2"});
    // Both old ids become "new", and the first place wins: x, old1, y, old2 turns into x, new, y.
    // In the watched list old2 comes first, so "new" stands before w.
    const RemapResult result = fav().remapIds({{"old1", "new"}, {"old2", "new"}});
    EXPECT_TRUE(result.recent && result.resume && result.watched && result.watchlist);
    EXPECT_EQ(fav().recentIds(), (QStringList{"x", "new", "y"}));
    EXPECT_EQ(fav().watchedIds(), (QStringList{"new", "w"}));
    EXPECT_EQ(fav().watchlistIds(), QStringList{"new"});
    // The entry already stored under the new id wins over the mapped ones.
    EXPECT_EQ(fav().resumePosition("new"), 3);
    EXPECT_EQ(fav().resumePositions().size(), 2);
    EXPECT_EQ(listenerNotifies, 1);
    // A mapping that touches no stored id reports no change and sends no notification.
    const RemapResult none = fav().remapIds({{"absent", "other"}});
    EXPECT_FALSE(none.recent || none.resume || none.watched || none.watchlist);
    EXPECT_EQ(listenerNotifies, 1);
}

TEST_F(FavoritesControllerTest, AmongMappedPositionsTheFirstWins) {
    fav().initialize("A", {}, std::nullopt, {}, {});
    fav().saveResumePosition("b", 2, false);
    fav().saveResumePosition("a", 1, false);
    drain();
    // No position exists under n yet, so the order of saving decides. b was saved first and its 2
    // is kept, although a comes first in the mapping.
    fav().remapIds({{"a", "n"}, {"b", "n"}});
    EXPECT_EQ(fav().resumePosition("n"), 2);
}

TEST_F(FavoritesControllerTest, QueriesResolveWhatTheCatalogHas) {
    setCatalog({"a", "b"});
    fav().initialize("A", {"b", "missing", "a"}, std::nullopt, {}, {"missing", "a"});
    QStringList recent;
    for (const MediaItemPtr& item : fav().recent()) recent.append(item->id());
    EXPECT_EQ(recent, (QStringList{"b", "a"}));
    ASSERT_EQ(fav().watchlist().size(), 1u);
    // The unresolved id is only left out of the items. It stays in the watchlist, so it can show
    // again once the catalog has it.
    EXPECT_EQ(fav().watchlistIds().size(), 2);
}

TEST_F(FavoritesControllerTest, ClearsWriteEmptyCollections) {
    fav().initialize("A", {"r"}, ResumePositions{{"p", 1}}, {"w"}, {});
    // initialize writes nothing, so the store is filled by hand to give the clears something to
    // remove.
    store->saveRecent({"r"});
    store->saveWatchedIds({"w"});
    store->saveResumePositions({{"p", 1}});
    fav().clearWatchHistory();
    fav().clearWatchedItems();
    // Only the last future is awaited, so the two earlier writes must have run before it, in the
    // order of the calls.
    await(fav().clearResumePositions());
    EXPECT_TRUE(store->loadRecent().isEmpty());
    EXPECT_TRUE(store->loadWatchedIds().isEmpty());
    EXPECT_TRUE(store->loadResumePositions().isEmpty());
    EXPECT_EQ(listenerNotifies, 3);
    // Clearing notifies once per call but leaves no entry in the operation log.
    EXPECT_TRUE(fav().opLog().isEmpty());
}

}  // namespace
}  // namespace oxlen
