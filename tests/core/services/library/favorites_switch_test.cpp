/*
 * Checks how the controller moves the shared watch slot (recent, positions, watched) from one
 * source to another, and how it puts a snapshot back. A switch parks the old source's data, marks
 * the hand-over in the stored owner, loads the new source's data, applies it and then writes it
 * out with the final owner. Many tests start a switch or restore without awaiting it and make
 * changes meanwhile, so the order of calls before the first await is part of what they test.
 * Checks on the controller cover its state in memory, those on the store what was written.
 */
#include "favorites_fixture.h"

using namespace oxlen;

namespace {

using test::await;

// Both park the outgoing source. They differ in the second flag: with kPark the target's parked
// data is taken in, with kActivate the target starts empty.
const SwitchOptions kPark{true, true};
const SwitchOptions kActivate{true, false};

class FavoritesSwitch : public test::FavoritesFixture {
protected:
    // Source A active and owning the slot, with data of its own; B parked with data of its own.
    void seed() {
        // The controller and the store get the same values for A, so memory and storage agree
        // before a test begins. The a- and b- prefixes show in a failed check whose data ended up
        // where.
        fav().initialize("A", {"a-recent"}, ResumePositions{{"a-pos", 100}}, {"a-watched"}, {"a-list"});
        store->saveWatchlist({"a-list"}, QString("A"));
        store->saveRecent({"a-recent"});
        store->saveResumePositions({{"a-pos", 100}});
        store->saveWatchedIds({"a-watched"});
        store->saveWatchSlotOwner("A");
        // A watchlist is stored per source and is not part of the parked data, so B needs both
        // this write and the next.
        store->saveWatchlist({"b-list"}, QString("B"));
        store->saveParkedWatchData("B", {{"b-recent"}, {{"b-pos", 200}}, {"b-watched"}});
    }
    // Reads the stored marker, not the controller's source; the two differ after an upgrade or an
    // unfinished hand-over.
    std::optional<QString> owner() { return store->loadWatchSlotOwner(); }
};

TEST_F(FavoritesSwitch, SwitchingAwayAndBackBringsEachSourcesParkedData) {
    seed();
    // The result is the number of the transition that the switch began. Its commit advances the
    // counter once more, hence the check for *t + 1 below.
    const std::optional<int> t = await(fav().switchProfile(true, "B", kPark));
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(fav().sourceId(), "B");
    EXPECT_EQ(fav().watchlistIds(), QStringList{"b-list"});
    EXPECT_EQ(fav().recentIds(), QStringList{"b-recent"});
    EXPECT_EQ(fav().watchedIds(), QStringList{"b-watched"});
    EXPECT_EQ(fav().resumePosition("b-pos"), 200);
    EXPECT_EQ(store->loadParkedWatchData("A"), (ParkedWatchData{{"a-recent"}, {{"a-pos", 100}}, {"a-watched"}}));
    // The unsuffixed keys are the slot itself, which now holds B's data.
    EXPECT_EQ(store->loadRecent(), QStringList{"b-recent"});
    EXPECT_EQ(owner(), "B");
    EXPECT_EQ(listenerNotifies, 1);
    EXPECT_EQ(fav().transition(), *t + 1);

    // Changes B after it was loaded, so the way back must park B's current state: b-new in front
    // of b-recent, not the list parked earlier.
    await(fav().markPlayed("b-new"));
    ASSERT_TRUE(await(fav().switchProfile(true, "A", kPark)).has_value());
    EXPECT_EQ(fav().recentIds(), QStringList{"a-recent"});
    EXPECT_EQ(fav().resumePosition("a-pos"), 100);
    EXPECT_EQ(fav().watchedIds(), QStringList{"a-watched"});
    EXPECT_EQ(fav().watchlistIds(), QStringList{"a-list"});
    EXPECT_EQ(store->loadParkedWatchData("B"),
              (ParkedWatchData{{"b-new", "b-recent"}, {{"b-pos", 200}}, {"b-watched"}}));
    EXPECT_EQ(owner(), "A");
}

TEST_F(FavoritesSwitch, AnActivationStartsEmptyWhateverIsParkedUnderItsId) {
    seed();
    ASSERT_TRUE(await(fav().switchProfile(true, "B", kActivate)).has_value());
    EXPECT_TRUE(fav().recentIds().isEmpty());
    EXPECT_TRUE(fav().watchedIds().isEmpty());
    EXPECT_TRUE(fav().resumePositions().isEmpty());
    // The slot is emptied in storage too; otherwise A's old entries would stay there under B's
    // ownership.
    EXPECT_TRUE(store->loadRecent().isEmpty());
    EXPECT_TRUE(store->loadResumePositions().isEmpty());
    EXPECT_EQ(store->loadParkedWatchData("A").recent, QStringList{"a-recent"});
    EXPECT_EQ(owner(), "B");
}

TEST_F(FavoritesSwitch, ParkedPositionsAtOrBelowZeroAreNotTakenIn) {
    seed();
    // Replaces B's seeded parked data. Of 200, 0 and -5 just the first is above zero, so one
    // position reaches both memory and the slot.
    store->saveParkedWatchData("B", {{}, {{"b-pos", 200}, {"zero", 0}, {"negative", -5}}, {}});
    ASSERT_TRUE(await(fav().switchProfile(true, "B", kPark)).has_value());
    EXPECT_EQ(fav().resumePositions().size(), 1);
    EXPECT_EQ(store->loadResumePositions(), (ResumePositions{{"b-pos", 200}}));
}

TEST_F(FavoritesSwitch, ChangesDuringTheWaitAreReplayedAndAFreshSlotDropsAPosition) {
    seed();
    // Not awaited: the switch is still pending while the four changes below are made.
    QFuture<std::optional<int>> switched = fav().switchProfile(true, "B", kPark);
    // Made while the switch waits: applied to A's state at once, carried to B by the replay.
    QFuture<void> played = fav().markPlayed("movie-1");
    QFuture<void> position = fav().saveResumePosition("movie-1", 5000, false);
    QFuture<void> watched = fav().markWatched("episode-1");
    QFuture<WatchlistToggle> toggled = fav().toggleWatchlist("movie-2");
    EXPECT_EQ(fav().recentIds().front(), "movie-1");
    ASSERT_TRUE(await(switched).has_value());
    // These futures complete without an error although the writes behind them were dropped.
    await(played);
    await(position);
    await(watched);
    EXPECT_EQ(await(toggled), WatchlistToggle::added);
    // The replay runs on B's loaded lists: a play goes to the front of recent, while watched and
    // watchlist entries are appended.
    EXPECT_EQ(fav().recentIds(), (QStringList{"movie-1", "b-recent"}));
    // An id without a position reads as 0. The 5000 saved during the wait is gone, and b-pos is
    // the one position left.
    EXPECT_EQ(fav().resumePosition("movie-1"), 0);
    EXPECT_EQ(fav().resumePositions().size(), 1);
    EXPECT_EQ(fav().watchedIds(), (QStringList{"b-watched", "episode-1"}));
    EXPECT_EQ(fav().watchlistIds(), (QStringList{"b-list", "movie-2"}));
    // The changes' own writes dropped out: what is stored is B's state with the replay.
    EXPECT_EQ(store->loadRecent(), (QStringList{"movie-1", "b-recent"}));
    EXPECT_EQ(store->loadResumePositions(), (ResumePositions{{"b-pos", 200}}));
    EXPECT_EQ(store->loadWatchedIds(), (QStringList{"b-watched", "episode-1"}));
    EXPECT_EQ(store->loadWatchlist(QString("B")), (QStringList{"b-list", "movie-2"}));
    // movie-2 was toggled while A was active, yet it went to B through the replay and A's stored
    // watchlist stays as it was.
    EXPECT_EQ(store->loadWatchlist(QString("A")), QStringList{"a-list"});
    // A parked what it held at the call.
    EXPECT_EQ(store->loadParkedWatchData("A").recent, QStringList{"a-recent"});
}

TEST_F(FavoritesSwitch, AnUpgradeKeepsTheSlotDataAndItsOwner) {
    seed();
    // With false as the first argument the slot is not fresh: its data stays and passes to the new
    // id. That is why the position of 900 saved during the wait survives here, unlike in a switch
    // with a fresh slot.
    QFuture<std::optional<int>> switched = fav().switchProfile(false, "A2");
    fav().saveResumePosition("movie-9", 900, false);
    ASSERT_TRUE(await(switched).has_value());
    EXPECT_EQ(fav().sourceId(), "A2");
    EXPECT_EQ(fav().recentIds(), QStringList{"a-recent"});
    EXPECT_EQ(fav().watchedIds(), QStringList{"a-watched"});
    EXPECT_EQ(fav().resumePosition("a-pos"), 100);
    EXPECT_EQ(fav().resumePosition("movie-9"), 900);
    EXPECT_EQ(store->loadResumePositions(), (ResumePositions{{"a-pos", 100}, {"movie-9", 900}}));
    // The switch leaves the marker on the old id; adoptWatchSlot is the separate step that moves
    // it to A2.
    EXPECT_EQ(owner(), "A");
    await(fav().adoptWatchSlot("A2"));
    EXPECT_EQ(owner(), "A2");
}

TEST_F(FavoritesSwitch, ASecondSwitchOvertakesTheFirst) {
    seed();
    QFuture<std::optional<int>> first = fav().switchProfile(true, "B", kPark);
    QFuture<std::optional<int>> second = fav().switchProfile(true, "C", kPark);
    // An overtaken switch ends with an empty result, not with an error, so callers have to check
    // for a value.
    EXPECT_FALSE(await(first).has_value());
    ASSERT_TRUE(await(second).has_value());
    EXPECT_EQ(fav().sourceId(), "C");
    EXPECT_EQ(owner(), "C");
    // B was never switched to: its parked data is untouched.
    EXPECT_EQ(store->loadParkedWatchData("B").recent, QStringList{"b-recent"});
}

// One refused write (or a failed load) at each step of a switch from A to B with parking.
TEST_F(FavoritesSwitch, AFailureAtEachWriteOfASwitch) {
    struct Case {
        const char* name;
        // Tells whether to refuse a write, given its key and the number of owner writes before it.
        // A switch writes the owner twice: 0 picks the hand-over marker, 1 the final owner.
        std::function<bool(const QString& key, int ownerWrites)> refuse;
        bool failLoad;
        const char* error;
        // Whether memory has moved to B when the error arrives. Failures up to the loads leave A
        // in place; later ones come after the commit and do not undo it.
        bool applied;
        // The stored owner once the writes have drained. ">B" is the hand-over marker: it stays
        // when a write after the commit fails, because the final "B" was not stored.
        const char* owner;
    };
    const Case cases[] = {
        {"old watchlist", [](const QString& k, int) { return k == "watchlist_A"; }, false, "Failed to save watchlist",
         false, "A"},
        {"park", [](const QString& k, int) { return k == "resume_positions_A"; }, false,
         "İzleme verisi park edilemedi.", false, "A"},
        {"marker", [](const QString& k, int n) { return k == "watch_slot_owner" && n == 0; }, false,
         "İzleme verisi sahibi kaydedilemedi.", false, "A"},
        {"loads", {}, true, "preferences unavailable", false, "A"},
        {"new watchlist", [](const QString& k, int) { return k == "watchlist_B"; }, false, "Failed to save watchlist",
         true, ">B"},
        {"recent", [](const QString& k, int) { return k == "recent"; }, false, "Failed to save recent list", true,
         ">B"},
        {"watched", [](const QString& k, int) { return k == "watched_ids"; }, false, "Failed to save watched list",
         true, ">B"},
        {"positions", [](const QString& k, int) { return k == "resume_positions"; }, false,
         "Failed to save resume positions", true, ">B"},
        {"owner", [](const QString& k, int n) { return k == "watch_slot_owner" && n == 1; }, false,
         "İzleme verisi sahibi kaydedilemedi.", true, ">B"},
    };
    useMemory();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prefs.values.clear();
        prefs.refuseWrite = {};
        // One controller serves all rounds, and a round that applied leaves it on B; seeding makes
        // A active again.
        seed();
        listenerNotifies = 0;
        int ownerWrites = 0;
        bool refusedOnce = false;
        prefs.refuseWrite = [&](const QString& key) {
            // The "loads" case has an empty refuse, which must not be called. After one refusal
            // further writes of the same key pass, so each round tests a single failure.
            const bool refused = !refusedOnce && c.refuse && c.refuse(key, ownerWrites);
            refusedOnce = refusedOnce || refused;
            if (key == "watch_slot_owner") {
                // The marker is the last write before the loads.
                if (c.failLoad && ownerWrites == 0) failOpens = 1;
                // Counted after the check and also when refused, so refuse sees 0 for the first
                // owner write and 1 for the second.
                ++ownerWrites;
            }
            return refused;
        };
        QFuture<std::optional<int>> switched = fav().switchProfile(true, "B", kPark);
        // The new watchlist differs from the loaded one only through a change during the wait.
        fav().toggleWatchlist("movie-2");
        EXPECT_EQ(test::errorText(switched), QString::fromUtf8(c.error));
        EXPECT_EQ(fav().sourceId(), c.applied ? "B" : "A");
        EXPECT_EQ(listenerNotifies, c.applied ? 2 : 1);  // the toggle, then the switch if applied
        // The hook refers to locals of this round, so it is removed before they go out of scope.
        prefs.refuseWrite = {};
        drain();
        EXPECT_EQ(owner(), QString::fromUtf8(c.owner));
        if (!c.applied) {
            // A's state stands, with the change made during the wait.
            EXPECT_EQ(fav().recentIds(), QStringList{"a-recent"});
            EXPECT_EQ(fav().watchlistIds(), (QStringList{"a-list", "movie-2"}));
            EXPECT_EQ(store->loadRecent(), QStringList{"a-recent"});
        }
        // Keeps a failure that was not used up from reaching the next round's seeding.
        failOpens = 0;
    }
}

TEST_F(FavoritesSwitch, RecoveryAfterAFailedLoadWritesTheOwnerBackWithTheReplayedChanges) {
    useMemory();
    seed();
    prefs.refuseWrite = [&](const QString& key) {
        // The hook runs before the new value is stored, so the text is still "A" when the marker
        // is about to replace it. When recovery writes the owner back the text is ">B", so that
        // write arms no second failure.
        if (key == "watch_slot_owner" && prefs.text(key) == "A") failOpens = 1;
        return false;
    };
    QFuture<std::optional<int>> switched = fav().switchProfile(true, "B", kPark);
    fav().markPlayed("movie-1");
    fav().saveResumePosition("movie-1", 700, false);
    fav().toggleWatchlist("movie-2");
    // The three changes notify on their own; resetting here makes the zero below apply to the
    // failed switch alone.
    listenerNotifies = 0;
    EXPECT_EQ(test::errorText(switched), "preferences unavailable");
    EXPECT_EQ(listenerNotifies, 0);
    EXPECT_EQ(fav().sourceId(), "A");
    EXPECT_EQ(owner(), "A");
    EXPECT_EQ(fav().recentIds(), (QStringList{"movie-1", "a-recent"}));
    // Positions are replayed onto the old state even with a fresh slot.
    EXPECT_EQ(fav().resumePosition("movie-1"), 700);
    EXPECT_EQ(fav().watchlistIds(), (QStringList{"a-list", "movie-2"}));
    drain();
    EXPECT_EQ(store->loadRecent(), (QStringList{"movie-1", "a-recent"}));
    EXPECT_EQ(store->loadResumePositions(), (ResumePositions{{"a-pos", 100}, {"movie-1", 700}}));
    EXPECT_EQ(store->loadWatchlist(QString("A")), (QStringList{"a-list", "movie-2"}));
}

TEST_F(FavoritesSwitch, ARestoreTiedToASwitchRunsAfterItsCommitButNotAfterALaterTransition) {
    struct Case {
        const char* name;
        bool laterSwitch;  // another transition starts before the restore's turn (T + 2)
        const char* source;
    };
    // If the switch returns 5, its commit brings the counter to 6 and a restore tied to 5 still
    // runs. A later switch takes it to 7, and the same restore then does nothing.
    const Case cases[] = {{"at T + 1", false, "A"}, {"at T + 2", true, "C"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seed();
        const FavoritesSnapshot before = fav().snapshot();
        const std::optional<int> t = await(fav().switchProfile(true, "B", kPark));
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(fav().transition(), *t + 1);
        QFuture<std::optional<int>> later;
        if (c.laterSwitch) later = fav().switchProfile(true, "C", kPark);
        // The third argument ties the restore to transition t. Its future completes in both cases,
        // so awaiting it does not tell whether anything was restored.
        QFuture<void> restored = fav().restoreSnapshot(before, QString("A"), t);
        // Made after the snapshot: the restore carries it back to A.
        fav().markPlayed("movie-1");
        await(restored);
        if (c.laterSwitch) {
            ASSERT_TRUE(await(later).has_value());
        }
        EXPECT_EQ(fav().sourceId(), c.source);
        drain();
        if (c.laterSwitch) {
            EXPECT_EQ(owner(), "C");
            // After an overtaken restore C owns the slot, so the checks on A's restored data do
            // not apply.
            continue;
        }
        EXPECT_EQ(fav().recentIds(), (QStringList{"movie-1", "a-recent"}));
        EXPECT_EQ(fav().watchlistIds(), QStringList{"a-list"});
        EXPECT_EQ(fav().resumePosition("a-pos"), 100);
        // The owner was B: the restore marked the hand-over and ended on A.
        EXPECT_EQ(owner(), "A");
        // The play's own write, computed on B's state, did not overwrite the restored slot.
        EXPECT_EQ(store->loadRecent(), (QStringList{"movie-1", "a-recent"}));
        EXPECT_EQ(store->loadWatchlist(QString("A")), QStringList{"a-list"});
    }
}

TEST_F(FavoritesSwitch, ARestoreForAnotherSourceLoadsItsWatchlist) {
    seed();
    const FavoritesSnapshot before = fav().snapshot();
    // The snapshot was taken on A, but its watchlist is not used for another source: B's own is
    // read from the store. The slot passes to B as well.
    await(fav().restoreSnapshot(before, QString("B")));
    EXPECT_EQ(fav().sourceId(), "B");
    EXPECT_EQ(fav().watchlistIds(), QStringList{"b-list"});
    EXPECT_EQ(owner(), "B");
    await(fav().restoreSnapshot(before, std::nullopt));
    EXPECT_FALSE(fav().sourceId().has_value());
    EXPECT_TRUE(fav().watchlistIds().isEmpty());
    EXPECT_EQ(owner(), "B");  // nothing is written without a source
}

TEST_F(FavoritesSwitch, ARestoreReplaysTheChangesAfterItsSnapshotAndLeavesItsOwnSlotOwnerAlone) {
    useMemory();
    seed();
    const FavoritesSnapshot before = fav().snapshot();
    // Saving 0 removes a position. The snapshot still holds a-pos at 100, so the replay has to
    // remove it again, leaving movie-1 as the one id.
    fav().saveResumePosition("a-pos", 0, false);
    fav().saveResumePosition("movie-1", 300, false);
    fav().markWatched("movie-1");
    fav().toggleWatchlist("movie-1");
    // A refresh that failed puts the snapshot back for the same source.
    int ownerWrites = 0;
    prefs.refuseWrite = [&](const QString& key) {
        // Adds 1 for each write of the owner key. The slot already belongs to A, so a restore for
        // A needs no hand-over and the count stays 0.
        ownerWrites += key == "watch_slot_owner";
        return false;
    };
    listenerNotifies = 0;
    await(fav().restoreSnapshot(before, QString("A")));
    EXPECT_EQ(listenerNotifies, 1);
    EXPECT_EQ(fav().resumePositions().ids(), QStringList{"movie-1"});
    EXPECT_EQ(fav().watchedIds(), (QStringList{"a-watched", "movie-1"}));
    EXPECT_EQ(fav().watchlistIds(), (QStringList{"a-list", "movie-1"}));
    drain();
    EXPECT_EQ(store->loadResumePositions(), (ResumePositions{{"movie-1", 300}}));
    EXPECT_EQ(store->loadWatchlist(QString("A")), (QStringList{"a-list", "movie-1"}));
    EXPECT_EQ(ownerWrites, 0);
    EXPECT_EQ(owner(), "A");
}

TEST_F(FavoritesSwitch, ARefusedRestoreWriteLeavesTheStateAppliedAndNotified) {
    const std::pair<const char*, const char*> cases[] = {
        {"watchlist_A", "Failed to save watchlist"},
        {"recent", "Failed to save recent list"},
        {"watch_slot_owner", "İzleme verisi sahibi kaydedilemedi."},
    };
    useMemory();
    for (const auto& [key, error] : cases) {
        SCOPED_TRACE(key);
        prefs.values.clear();
        seed();
        const FavoritesSnapshot before = fav().snapshot();
        // Moves the slot to B first, so that the restore to A has to write the owner; without this
        // the third case would have nothing to refuse.
        ASSERT_TRUE(await(fav().switchProfile(true, "B", kPark)).has_value());
        listenerNotifies = 0;
        // Set after the switch, which writes some of these keys itself and would fail on them.
        prefs.refuseWrites = {QString::fromUtf8(key)};
        EXPECT_EQ(test::errorText(fav().restoreSnapshot(before, QString("A"))), QString::fromUtf8(error));
        // The restore reports the error, but memory is already on A and listeners have been told
        // once.
        EXPECT_EQ(fav().sourceId(), "A");
        EXPECT_EQ(listenerNotifies, 1);
        // The next round's seeding writes the same keys, so they have to be accepted again.
        prefs.refuseWrites.clear();
    }
}

TEST_F(FavoritesSwitch, NothingSwitchesOrRestoresDuringAReset) {
    seed();
    const FavoritesSnapshot before = fav().snapshot();
    fav().beginReset();
    // During a reset a switch gives an empty result, as an overtaken one does, and a restore
    // completes without effect. The controller has no source, while the stored owner remains A.
    EXPECT_FALSE(await(fav().switchProfile(true, "B", kPark)).has_value());
    await(fav().restoreSnapshot(before, QString("A")));
    EXPECT_FALSE(fav().sourceId().has_value());
    EXPECT_EQ(owner(), "A");
}

}  // namespace
