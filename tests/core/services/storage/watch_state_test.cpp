/*
 * Drives the store's watch data against preferences that the tests can preload, inspect and make
 * fail. Data goes in through the store or straight into prefs.values, and the result is read back
 * through the store or the raw keys. Parked data uses the live key plus an underscore and the
 * source id, so live and parked state can be told apart by key. Refused saves throw, while failed
 * copies, moves and deletions are recorded in failures.codes and the call still returns.
 */
#include "store_fixture.h"

#include "support/qstring_printer.h"

using namespace oxlen;

namespace {

class WatchState : public test::StoreFixture {};

TEST_F(WatchState, TheFirstSourceInheritsTheLegacyWatchlistAndTheNextStartsEmpty) {
    prefs.values.insert("watchlist", QStringList{"a", "b", "c"});
    // The first source to read moves the shared list: it is copied to watchlist_s1 and the shared
    // key is then removed, so s2 finds nothing to inherit.
    EXPECT_EQ(store.loadWatchlist(QString("s1")), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(prefs.textList("watchlist_s1"), (QStringList{"a", "b", "c"}));
    EXPECT_FALSE(prefs.contains("watchlist"));
    EXPECT_EQ(store.loadWatchlist(QString("s2")), QStringList());
    EXPECT_EQ(prefs.textList("watchlist_s2"), QStringList());
    store.saveWatchlist({"z"}, std::nullopt);
    EXPECT_EQ(store.loadWatchlist(std::nullopt), QStringList{"z"});
}

TEST_F(WatchState, AFailedLegacyCopyIsReportedAndStillGivesTheList) {
    prefs.values.insert("watchlist", QStringList{"a"});
    prefs.refuseWrites.insert("watchlist_s1");
    EXPECT_EQ(store.loadWatchlist(QString("s1")), QStringList{"a"});
    EXPECT_EQ(failures.codes, QStringList{"storage_migration_failed"});
    // The shared key may go only after the copy is written. Removing it here would lose the list,
    // because the write to watchlist_s1 was refused.
    EXPECT_TRUE(prefs.contains("watchlist"));
}

TEST_F(WatchState, RecentIsCutTo100AndPositionsReadLeniently) {
    QStringList many;
    for (int i = 0; i < 150; ++i) many.append(QString::number(i));
    store.saveRecent(many);
    // The cut keeps the front of the list: 0 to 99 stay, 100 to 149 are dropped.
    EXPECT_EQ(store.loadRecent(), many.mid(0, 100));
    prefs.values.insert("resume_positions", QStringLiteral(R"({"a":1200,"b":"3400","c":12.5,"d":true})"));
    // Numeric text is accepted, so "3400" gives 3400. A fraction is not rounded and true does not
    // become 1: both read as 0, and their ids stay in the result.
    EXPECT_EQ(store.loadResumePositions(), (ResumePositions{{"a", 1200}, {"b", 3400}, {"c", 0}, {"d", 0}}));
    // Valid JSON of the wrong shape, here an array, reads as no positions instead of failing.
    prefs.values.insert("resume_positions", QStringLiteral("[1,2]"));
    EXPECT_TRUE(store.loadResumePositions().isEmpty());
    store.saveResumePositions({{"x", 5}});
    EXPECT_EQ(prefs.text("resume_positions"), R"({"x":5})");
}

TEST_F(WatchState, PositionsKeepTheirStoredOrderBothWays) {
    // The order is the order of saving, not of the ids: the cap drops from the front.
    prefs.values.insert("resume_positions", QStringLiteral(R"({"m9":1,"m10":2,"a":3,"m9":4})"));
    const ResumePositions loaded = store.loadResumePositions();
    QStringList ids;
    for (const auto& [id, ms] : loaded) ids.append(id);
    EXPECT_EQ(ids, (QStringList{"m9", "m10", "a"}));
    EXPECT_EQ(loaded.value("m9"), 4);  // a repeated id takes its last value in its first place
    store.saveResumePositions({{"z", 1}, {"b", 2}, {"m", 3}});
    // An object with sorted keys would come out as b, m, z, so this text shows that the saving
    // order survives.
    EXPECT_EQ(prefs.text("resume_positions"), R"({"z":1,"b":2,"m":3})");
    store.saveParkedWatchData("s", {{}, {{"z", 1}, {"b", 2}}, {}});
    EXPECT_EQ(prefs.text("resume_positions_s"), R"({"z":1,"b":2})");
    EXPECT_EQ(store.loadParkedWatchData("s").resume, (ResumePositions{{"z", 1}, {"b", 2}}));
    // Comparing positions takes order into account. Without that, the equality checks in this test
    // would pass for shuffled entries too.
    EXPECT_NE(store.loadParkedWatchData("s").resume, (ResumePositions{{"b", 2}, {"z", 1}}));
}

TEST_F(WatchState, ListAndTextReadsFailOnAValueOfAnotherType) {
    // A key, a stored value of a type that does not belong there, and the read that has to reject
    // it.
    struct Case {
        const char* key;
        PreferenceValue stored;
        std::function<void()> read;
    };
    const QString s = QStringLiteral("s");
    const Case cases[] = {
        {"watchlist_s", QStringLiteral("a,b"), [&] { store.loadWatchlist(s); }},
        {"watchlist", qint64(3), [&] { store.loadWatchlist(std::nullopt); }},
        // The legacy list a source would inherit.
        {"watchlist", true, [&] { store.loadWatchlist(QString("fresh")); }},
        {"recent", QStringLiteral("a,b"), [&] { store.loadRecent(); }},
        {"watched_ids", 1.5, [&] { store.loadWatchedIds(); }},
        {"resume_positions", QStringList{"a"}, [&] { store.loadResumePositions(); }},
        {"recent_s", QStringLiteral("a"), [&] { store.loadParkedWatchData(s); }},
        {"resume_positions_s", qint64(12), [&] { store.loadParkedWatchData(s); }},
        {"watched_ids_s", false, [&] { store.loadParkedWatchData(s); }},
        {"src_s_lists", QStringList{"{}"}, [&] { store.loadExtraLists(s); }},
        {"src_s_categories", qint64(0), [&] { store.loadCategoryLayout(s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // After clearing, the bad value is the only thing stored. In the parked cases the other
        // two keys are absent, so they cannot be what throws.
        prefs.values.clear();
        prefs.values.insert(c.key, c.stored);
        try {
            c.read();
            ADD_FAILURE() << "read without an error";
        } catch (const PreferenceTypeError& e) {
            // The error names the key that held the bad value. For the source "fresh" that is
            // watchlist, not watchlist_fresh, since the read fell back to the shared list.
            EXPECT_EQ(e.key(), c.key);
        }
        // Nothing is repaired or dropped on the way.
        EXPECT_EQ(prefs.values.size(), 1);
        EXPECT_EQ(prefs.value(c.key), c.stored);
    }
    // Absent keys and a position text that is no object still read as empty.
    prefs.values.clear();
    prefs.values.insert("resume_positions_s", QStringLiteral("[1]"));
    EXPECT_EQ(store.loadParkedWatchData(s), ParkedWatchData());
    EXPECT_EQ(store.loadExtraLists(s), std::nullopt);
}

TEST_F(WatchState, RefusedWritesThrowTheirMessages) {
    // Refuses all keys, so it does not matter which one a save tries first.
    prefs.refuseWrite = [](const QString&) { return true; };
    // These saves raise PreferenceWriteError with an English text in what(). The saves in the
    // second table raise StorageStateError with a Turkish text in message(), so a caller has to
    // handle both types.
    const std::pair<std::function<void()>, const char*> plain[] = {
        {[&] { store.saveWatchlist({}, QString("s")); }, "Failed to save watchlist"},
        {[&] { store.saveRecent({}); }, "Failed to save recent list"},
        {[&] { store.saveResumePositions({}); }, "Failed to save resume positions"},
        {[&] { store.saveWatchedIds({}); }, "Failed to save watched list"},
    };
    for (const auto& [save, message] : plain) {
        try {
            save();
            ADD_FAILURE() << message;
        } catch (const PreferenceWriteError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
    const std::pair<std::function<void()>, const char*> state[] = {
        {[&] { store.saveWatchSlotOwner("s"); }, "İzleme verisi sahibi kaydedilemedi."},
        {[&] { store.saveParkedWatchData("s", {}); }, "İzleme verisi park edilemedi."},
        {[&] { store.saveExtraLists("s", QString("{}")); }, "Listeler kaydedilemedi."},
        {[&] { store.saveCategoryLayout("s", QString("{}")); }, "Kategori düzeni kaydedilemedi."},
    };
    for (const auto& [save, message] : state) {
        try {
            save();
            ADD_FAILURE() << message;
        } catch (const StorageStateError& e) {
            // The Turkish texts hold letters outside ASCII, so the literal is decoded as UTF-8
            // before the comparison.
            EXPECT_EQ(e.message(), QString::fromUtf8(message));
        }
    }
}

TEST_F(WatchState, AParkedSaveTriesAllThreeKeys) {
    prefs.refuseWrites.insert("recent_s");
    // One refused key does not stop the other two: recent_s is missing afterwards, but the
    // position and the watched id are stored although the call throws. A caller that catches the
    // error has to expect partly saved data.
    EXPECT_THROW(store.saveParkedWatchData("s", {{"r"}, {{"i", 1}}, {"w"}}), StorageStateError);
    EXPECT_EQ(store.loadParkedWatchData("s"), (ParkedWatchData{{}, {{"i", 1}}, {"w"}}));
}

TEST_F(WatchState, NothingRemovesListsAndLayoutAndARefusedRemovalFails) {
    store.saveExtraLists("s", QString("[1]"));
    EXPECT_EQ(store.loadExtraLists("s"), "[1]");
    // Passing nullopt clears the entry, which then reads as nullopt and not as empty text.
    store.saveExtraLists("s", std::nullopt);
    EXPECT_EQ(store.loadExtraLists("s"), std::nullopt);
    store.saveCategoryLayout("s", QString("{}"));
    prefs.refuseRemovals.insert("src_s_categories");
    // Clearing is done by a removal, so a refused removal has to throw just as a refused write
    // does.
    EXPECT_THROW(store.saveCategoryLayout("s", std::nullopt), StorageStateError);
}

TEST_F(WatchState, MovingCarriesKeysToTheNewIdWithoutOverwriting) {
    store.saveExtraLists("a", QString("lists of a"));
    store.saveWatchlist({"wa"}, QString("a"));
    store.saveWatchlist({"wb"}, QString("b"));
    // Put in directly under a name that no save in this test uses: the move goes by the prefix
    // src_a_ and takes along whatever follows it.
    prefs.values.insert("src_a_custom", qint64(7));
    // This key begins with src_a but not with src_a_, so it belongs to the source ab and has to
    // stay.
    prefs.values.insert("src_ab_lists", QStringLiteral("another source"));
    store.saveParkedWatchData("a", {{"r"}, {}, {}});
    store.moveProfileData("a", "b");
    EXPECT_EQ(store.loadExtraLists("b"), "lists of a");
    EXPECT_EQ(prefs.integer("src_b_custom"), 7);
    // b already had a watchlist, so its own "wb" wins. The key of a is removed all the same, as
    // checked below, and "wa" is gone.
    EXPECT_EQ(store.loadWatchlist(QString("b")), QStringList{"wb"});
    EXPECT_EQ(store.loadParkedWatchData("b").recent, QStringList{"r"});
    for (const char* gone : {"src_a_lists", "watchlist_a", "src_a_custom", "recent_a"})
        EXPECT_FALSE(prefs.contains(gone)) << gone;
    EXPECT_TRUE(prefs.contains("src_ab_lists"));
    const auto before = prefs.values;
    // Moving an id onto itself must change nothing, since copying and then removing the old key
    // would erase the data. An empty source id is ignored as well.
    store.moveProfileData("b", "b");
    store.moveProfileData("", "b");
    EXPECT_EQ(prefs.values, before);
}

TEST_F(WatchState, AFailedMoveKeepsTheOldKeyAndReportsAMigrationFailure) {
    store.saveExtraLists("a", QString("x"));
    prefs.refuseWrites.insert("src_b_lists");
    store.moveProfileData("a", "b");
    // The new key could not be written, so the old one is kept and the text is still readable
    // under a.
    EXPECT_EQ(store.loadExtraLists("a"), "x");
    EXPECT_EQ(failures.codes, QStringList{"storage_migration_failed"});
    // When the preferences cannot be opened, both calls still return. Each adds one code: a
    // migration failure for the move, a cleanup failure for the deletion.
    prefs.failOpen = true;
    store.moveProfileData("a", "b");
    store.deleteProfileData("a");
    EXPECT_EQ(failures.codes,
              (QStringList{"storage_migration_failed", "storage_migration_failed", "storage_cleanup_failed"}));
}

TEST_F(WatchState, DeletingRemovesPerSourceKeysButNotMarkersOwnerOrLiveState) {
    store.saveCategoryLayout("a", QString("{}"));
    store.saveWatchlist({"w"}, QString("a"));
    store.saveParkedWatchData("a", {});
    store.markM3uEnrichmentDone("a");
    store.saveWatchSlotOwner("a");
    store.saveRecent({"r"});
    // One refused removal must not end the cleanup: the other per-source keys still go, and a
    // single code is recorded.
    prefs.refuseRemovals.insert("watched_ids_a");
    store.deleteProfileData("a");
    for (const char* gone : {"src_a_categories", "watchlist_a", "recent_a", "resume_positions_a"})
        EXPECT_FALSE(prefs.contains(gone)) << gone;
    EXPECT_TRUE(store.isM3uEnrichmentDone("a"));
    EXPECT_EQ(store.loadWatchSlotOwner(), "a");
    EXPECT_EQ(store.loadRecent(), QStringList{"r"});
    EXPECT_EQ(failures.codes, QStringList{"storage_cleanup_failed"});
}

}  // namespace
