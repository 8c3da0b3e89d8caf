/*
 * Checks CategoryLayout, which puts a source's catalog groups into a chosen order, hides some of
 * them, and keeps both per kind as one JSON text per source. A source is activated first, then
 * sync starts loading its text, and turns lets the load and queued jobs run. Edits return futures
 * and merge with what is stored before they write. The tests compare results, stored text and list
 * data pointers, since an untouched or cached list should come back without a copy.
 */
#include "source_state_fixture.h"

#include "core/services/library/category_layout.h"
#include "core/services/storage/preference_keys.h"

namespace oxlen {
namespace {

using test::await;
using test::waitFor;

// The suite is named after the class it tests, which it hides here.
class CategoryLayoutTest : public test::SourceStateFixture {
protected:
    using Layout = oxlen::CategoryLayout;

    // The base constructor cannot reach this override, so the first layout has to be made here.
    CategoryLayoutTest() { rebuild(); }
    void rebuild() override {
        // Destroys the old layout before the new one is built; assigning alone would have both
        // alive on the same session for a moment.
        layout.reset();
        layout = std::make_unique<Layout>(session, *store, [this] { ++notifies; });
    }

    // `id` active with its layout loaded.
    void start(const QString& id = "A") {
        // Activation only changes the session. The layout starts its load in sync, and the load
        // ends on a later turn.
        activate(id);
        layout->sync();
        turns();
    }
    // Reads through the store and not from the layout's memory, so it shows what was really
    // written.
    std::optional<QString> stored(const QString& id = "A") { return store->loadCategoryLayout(id); }

    // Constant, so that reading it cannot detach its shared data; several tests compare its data
    // pointer.
    const QStringList catalog{"A", "B", "C", "D"};
    std::unique_ptr<Layout> layout;
};

// ---- Arranging ----------------------------------------------------------------------------

TEST_F(CategoryLayoutTest, AKindWithoutALayoutGivesBackTheCatalogsOwnList) {
    start();
    // Gives movies a layout, to show that the other kinds stay unaffected by it.
    await(layout->save(MediaKind::movie, {"B"}, {"B", "A"}));
    for (const MediaKind kind : {MediaKind::live, MediaKind::series}) {
        // Qt lists share their data, so an equal data pointer proves that no new list was built.
        EXPECT_EQ(layout->allGroups(kind, catalog).constData(), catalog.constData());
        EXPECT_EQ(layout->visibleGroups(kind, catalog).constData(), catalog.constData());
        EXPECT_TRUE(layout->hiddenGroups(kind, catalog).isEmpty());
        EXPECT_FALSE(layout->isHidden(kind, "B"));
    }
    EXPECT_TRUE(layout->isHidden(MediaKind::movie, "B"));
}

TEST_F(CategoryLayoutTest, TheOrderComesFirstThenNewGroupsInCatalogOrderWithoutTheHidden) {
    struct Case {
        const char* name;
        QStringList order;
        QStringList hidden;
        QStringList all;
        QStringList visible;
        QSet<QString> hiddenGroups;
    };
    // Ordered names come first and the rest follow in catalog order. In the third case X, D, Y, A
    // over A, B, C, D gives D, A and then B, C, as X and Y are not in the catalog.
    const Case cases[] = {
        {"an order over part of the catalog", {"B", "A"}, {}, {"B", "A", "C", "D"}, {"B", "A", "C", "D"}, {}},
        {"with a hidden group", {"B", "A"}, {"C"}, {"B", "A", "C", "D"}, {"B", "A", "D"}, {"C"}},
        {"names the catalog lost are skipped",
         {"X", "D", "Y", "A"},
         {"Z"},
         {"D", "A", "B", "C"},
         {"D", "A", "B", "C"},
         {}},
        {"hidden only", {}, {"A", "D"}, {"A", "B", "C", "D"}, {"B", "C"}, {"A", "D"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh layout, so that start reads this case's text and nothing loaded for the case
        // before remains.
        rebuild();
        store->saveCategoryLayout("A", Layout::encode({{MediaKind::series, KindCategoryLayout(c.order, c.hidden)}}));
        start();
        EXPECT_EQ(layout->allGroups(MediaKind::series, catalog), c.all);
        EXPECT_EQ(layout->visibleGroups(MediaKind::series, catalog), c.visible);
        // Hidden names are reported only if the catalog has them: the stored "Z" does not appear.
        EXPECT_EQ(layout->hiddenGroups(MediaKind::series, catalog), c.hiddenGroups);
        // What the catalog lacks stays stored.
        EXPECT_EQ(Layout::decode(stored()).at(MediaKind::series), KindCategoryLayout(c.order, c.hidden));
    }
}

TEST_F(CategoryLayoutTest, ArrangementsAreCachedForOneListObjectAndOneLayoutVersion) {
    start();
    await(layout->save(MediaKind::live, {"C"}, {"B", "A"}));
    // Order B, A with C hidden gives B, A, D. The list is kept in a variable so its data pointer
    // can be compared later.
    const QStringList first = layout->visibleGroups(MediaKind::live, catalog);
    EXPECT_EQ(layout->visibleGroups(MediaKind::live, catalog).constData(), first.constData());
    EXPECT_EQ(layout->allGroups(MediaKind::live, catalog).constData(),
              layout->allGroups(MediaKind::live, catalog).constData());

    // An equal list that is another object.
    const QStringList copy(catalog.begin(), catalog.end());
    // The copy was made from iterators and so has its own buffer; a plain copy would share the
    // original's and look like the same list.
    const QStringList rebuilt = layout->visibleGroups(MediaKind::live, copy);
    EXPECT_EQ(rebuilt, first);
    // The first result is still held, so its address cannot have been given to the new list.
    EXPECT_NE(rebuilt.constData(), first.constData());

    // A layout change.
    await(layout->show(MediaKind::live, "C"));
    // Without a new layout version the cached B, A, D would still be returned here.
    EXPECT_EQ(layout->visibleGroups(MediaKind::live, copy), (QStringList{"B", "A", "C", "D"}));
}

// ---- Saving -------------------------------------------------------------------------------

TEST_F(CategoryLayoutTest, SavingMergesWithTheStoredLayout) {
    struct Case {
        const char* name;
        KindCategoryLayout stored;
        QStringList hidden;
        QStringList order;
        KindCategoryLayout merged;
    };
    // Groups missing from the given order end up behind the groups stored ahead of them: with A,
    // B, C, D stored and C, A given, B still follows A and D stays last. The editor decides about
    // hiding just for groups it showed. In the second case A becomes hidden, D is shown again
    // because it was listed but not hidden, and B keeps its stored state.
    const Case cases[] = {
        {"groups the editor did not show keep their place",
         {{"A", "B", "C", "D"}, {}},
         {},
         {"C", "A"},
         {{"C", "A", "B", "D"}, {}}},
        {"and stay hidden",
         {{"A", "B", "C", "D"}, {"B", "D"}},
         {"A"},
         {"C", "A", "D"},
         {{"C", "A", "B", "D"}, {"A", "B"}}},
        {"before the first shown group", {{"D", "C", "B", "A"}, {}}, {}, {"A", "B"}, {{"D", "C", "A", "B"}, {}}},
        {"repeats in the given order count once", {{"A", "B"}, {}}, {}, {"B", "B", "A"}, {{"B", "A"}, {}}},
        {"new names in the given order", {{"A", "B"}, {}}, {}, {"N", "B"}, {{"A", "N", "B"}, {}}},
        {"an empty order keeps the stored one", {{"A", "B"}, {"B"}}, {}, {}, {{"A", "B"}, {"B"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Layout::merge(c.stored, c.hidden, c.order), c.merged);
    }

    start();
    // Written behind the layout's back after its load. The save can only keep B hidden and D in
    // place if it reads the stored text again before merging.
    store->saveCategoryLayout("A",
                              Layout::encode({{MediaKind::movie, KindCategoryLayout({"A", "B", "C", "D"}, {"B"})}}));
    await(layout->save(MediaKind::movie, {}, {"C", "A"}));
    EXPECT_EQ(layout->allGroups(MediaKind::movie, catalog), (QStringList{"C", "A", "B", "D"}));
    EXPECT_EQ(layout->hiddenGroups(MediaKind::movie, catalog), QSet<QString>{"B"});
    // Compares the exact text, which pins the order of the keys as well as the values.
    EXPECT_EQ(storedOnDisk(prefs::categoryLayoutKey("A")),
              R"({"v":1,"movie":{"order":["C","A","B","D"],"hidden":["B"]}})");
}

TEST_F(CategoryLayoutTest, EmptyLayoutsAreNeverStored) {
    start();
    // A save with neither order nor hidden groups leaves no key behind.
    await(layout->save(MediaKind::live, {}, {}));
    EXPECT_FALSE(storedOnDisk(prefs::categoryLayoutKey("A")).has_value());

    await(layout->save(MediaKind::series, {"X"}, {"B"}));
    // The empty live layout is left out of the text, and the series layout beside it is not
    // disturbed.
    await(layout->save(MediaKind::live, {}, {}));
    EXPECT_EQ(stored(), R"({"v":1,"series":{"order":["B"],"hidden":["X"]}})");
    // Removes the last kind with a layout, and the key goes with it.
    await(layout->reset(MediaKind::series));
    EXPECT_FALSE(storedOnDisk(prefs::categoryLayoutKey("A")).has_value());
    EXPECT_TRUE(layout->layouts().empty());
}

TEST_F(CategoryLayoutTest, ShowingUnhidesAndKeepsTheOrderAndAJobAlwaysWrites) {
    useMemory();
    start();
    await(layout->save(MediaKind::live, {"A", "C", "D"}, {"D", "C"}));
    // Takes A and C out of the hidden A, C, D, which leaves D. The order D, C is not touched.
    await(layout->showGroups(MediaKind::live, {"A", "C"}));
    EXPECT_EQ(layout->layouts().at(MediaKind::live), KindCategoryLayout({"D", "C"}, {"D"}));

    // A group that is not hidden: the same layouts are written again.
    prefs.refuseWrites.insert(prefs::categoryLayoutKey("A"));
    EXPECT_EQ(test::errorText(layout->show(MediaKind::live, "C")), "Kategori düzeni kaydedilemedi.");
    // A failed write must leave the layouts in memory as they were.
    EXPECT_EQ(layout->layouts().at(MediaKind::live), KindCategoryLayout({"D", "C"}, {"D"}));
    prefs.refuseWrites.clear();

    // An unreadable text is replaced: a show without layouts removes the key.
    store->saveCategoryLayout("A", R"({"v":2,"live":{"order":["A"],"hidden":["A"]}})");
    await(layout->show(MediaKind::live, "A"));
    EXPECT_FALSE(stored().has_value());
}

TEST_F(CategoryLayoutTest, EditsNeedAnEditableKindAndAnActiveSourceOutsideAReset) {
    start();
    QFuture<void> episode = layout->save(MediaKind::episode, {}, {"A"});
    EXPECT_TRUE(episode.isFinished());  // before anything is queued
    EXPECT_EQ(test::errorText(episode), "kind: Düzenlenemeyen tür");
    EXPECT_EQ(test::errorText(layout->reset(MediaKind::episode)), "kind: Düzenlenemeyen tür");
    EXPECT_EQ(test::errorText(layout->show(MediaKind::episode, "A")), "kind: Düzenlenemeyen tür");

    // With a reset already running, the call is refused in the same way as without a source.
    session.enterReset();
    EXPECT_EQ(test::errorText(layout->save(MediaKind::movie, {}, {"A"})), "Etkin kaynak yok.");
    session.exitReset();
    activate("");
    EXPECT_EQ(test::errorText(layout->reset(MediaKind::movie)), "Etkin kaynak yok.");
    EXPECT_FALSE(stored().has_value());

    // A job that starts while a reset runs.
    start();
    // Accepted while all is well, then overtaken by the reset before it runs. The job checks again
    // at that point, which gives a different message and writes nothing.
    QFuture<void> queued = layout->save(MediaKind::movie, {}, {"A"});
    session.enterReset();
    EXPECT_EQ(test::errorText(queued), "Sıfırlama sürüyor.");
    session.exitReset();
    EXPECT_FALSE(stored().has_value());
}

// ---- Stored text and loading --------------------------------------------------------------

TEST_F(CategoryLayoutTest, DecodesOnlyTheFirstFormatAndWhatCountsInIt) {
    struct Case {
        const char* name;
        std::optional<QString> text;
        CategoryLayouts layouts;
    };
    // The version must be the JSON number 1, so 1.0 counts and the text "1" does not. In the last
    // case the number 2 and the second "A" are dropped, a "hidden" that is no array counts as
    // empty, and movies, series and episodes give no entry.
    const Case cases[] = {
        {"no text", std::nullopt, {}},
        {"not JSON", "{", {}},
        {"not an object", "[]", {}},
        {"another version", R"({"v":2,"live":{"order":["A"]}})", {}},
        {"a version text", R"({"v":"1","live":{"order":["A"]}})", {}},
        {"the version as a real", R"({"v":1.0,"live":{"order":["A"]}})", {{MediaKind::live, {{"A"}, {}}}}},
        {"elements that are not texts, kinds that are not objects or empty, unknown kinds",
         R"({"v":1,"live":{"order":["A",2,"B","A"],"hidden":"C"},"movie":[],"series":{"order":[],"hidden":[]},"episode":{"order":["E"]}})",
         {{MediaKind::live, {{"A", "B"}, {}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Layout::decode(c.text), c.layouts);
    }
    // Live is written before series although it is given second.
    EXPECT_EQ(Layout::encode({{MediaKind::series, {{"S"}, {}}}, {MediaKind::live, {{"L"}, {"H"}}}}),
              R"({"v":1,"live":{"order":["L"],"hidden":["H"]},"series":{"order":["S"],"hidden":[]}})");
    // A map whose one kind is empty encodes to no text at all.
    EXPECT_FALSE(Layout::encode({{MediaKind::movie, {}}}).has_value());
}

TEST_F(CategoryLayoutTest, EachSourceShowsItsOwnLayoutLoadedOnALaterTurn) {
    store->saveCategoryLayout("A", Layout::encode({{MediaKind::live, {{"B"}, {"A"}}}}));
    store->saveCategoryLayout("B", Layout::encode({{MediaKind::live, {{"D"}, {}}}}));
    activate("A");
    layout->sync();
    // The load has been started but no turn has passed, so nothing is hidden yet.
    EXPECT_FALSE(layout->isHidden(MediaKind::live, "A"));
    ASSERT_TRUE(test::waitUntil([&] { return layout->isHidden(MediaKind::live, "A"); }));
    EXPECT_EQ(notifies, 1);
    const qint64 version = layout->layoutVersion();

    activate("B");
    EXPECT_FALSE(layout->isHidden(MediaKind::live, "A"));  // not B's, even before the sync
    EXPECT_EQ(layout->allGroups(MediaKind::live, catalog).constData(), catalog.constData());
    layout->sync();
    // The version rises with the sync itself, before B's text has arrived, so an arrangement
    // cached for A cannot pass for B's.
    EXPECT_GT(layout->layoutVersion(), version);
    ASSERT_TRUE(test::waitUntil([&] { return !layout->layouts().empty(); }));
    EXPECT_EQ(layout->allGroups(MediaKind::live, catalog), (QStringList{"D", "A", "B", "C"}));

    // A switch while a load is pending.
    activate("A");
    layout->sync();
    activate("B");
    layout->sync();
    turns();
    // A's late text would have given B, A, C, D here.
    EXPECT_EQ(layout->allGroups(MediaKind::live, catalog), (QStringList{"D", "A", "B", "C"}));
}

TEST_F(CategoryLayoutTest, AWriteThatCommitsWhileALoadIsPendingVoidsIt) {
    useMemory();
    store->saveCategoryLayout("A", Layout::encode({{MediaKind::movie, {{"Old"}, {}}}}));
    activate("A");  // not synced yet
    bool synced = false;
    // The hook runs inside the save's write, which places the sync, and the reading of the old
    // text, before that write commits.
    prefs.refuseWrite = [&](const QString& key) {
        // The flag limits this to the first write, so the sync happens once.
        if (key == prefs::categoryLayoutKey("A") && !synced) {
            synced = true;
            layout->sync();  // starts A's load, reading the text as it is now
        }
        // Lets the write go through; the hook is used for its timing alone.
        return false;
    };
    await(layout->save(MediaKind::movie, {}, {"New"}));
    ASSERT_TRUE(synced);
    turns();
    // "Old" comes from the merge with the stored order. If the load begun during the write had
    // won, "New" would be missing.
    EXPECT_EQ(layout->layouts().at(MediaKind::movie), KindCategoryLayout({"Old", "New"}, {}));
}

TEST_F(CategoryLayoutTest, ALayoutSurvivesARestart) {
    start();
    await(layout->save(MediaKind::series, {"C"}, {"C", "B"}));
    // Opens the same database file a second time, so nothing can come from the first store's
    // memory. The lambda owns the opened store and keeps it alive for the reference it returns.
    LocalStore reopened([&, disk = std::shared_ptr<PreferencesStore>(SqlitePreferencesStore::open(dir.filePath(
                                SqlitePreferencesStore::fileName())))]() -> PreferencesStore& { return *disk; },
                        keyring, StoreFolders{dir.path(), dir.path()});
    // Built with an empty notification callback, which the load must tolerate.
    Layout again(session, reopened, {});
    again.sync();
    ASSERT_TRUE(test::waitUntil([&] { return !again.layouts().empty(); }));
    // C is hidden, so of the order C, B just B leads, followed by A and D.
    EXPECT_EQ(again.visibleGroups(MediaKind::series, catalog), (QStringList{"B", "A", "D"}));
}

TEST_F(CategoryLayoutTest, DuringADataMoveJobsWaitAndTheLayoutReloadsAfterIt) {
    useMemory();
    start();
    await(layout->save(MediaKind::live, {}, {"Old"}));
    layout->beginProfileDataMove("A");
    layout->beginProfileDataMove("other");  // ignored while one runs
    // Accepted during the move but held back until the move of "A" ends.
    QFuture<void> held = layout->save(MediaKind::movie, {}, {"M"});
    turns();
    EXPECT_FALSE(held.isFinished());
    // Neither a sync nor the end of a move for another id may let the held job go.
    layout->sync();
    layout->endProfileDataMove("other");
    turns();
    EXPECT_FALSE(held.isFinished());

    // The move put another layout under A's key.
    store->saveCategoryLayout("A", Layout::encode({{MediaKind::live, {{"Moved"}, {}}}}));
    layout->endProfileDataMove("A");
    // The end of the move empties the layouts at once, because those in memory describe text that
    // has been replaced.
    EXPECT_TRUE(layout->layouts().empty());
    await(held);
    turns();
    // The held save merged with the moved text: live has "Moved" and not "Old", and movies have
    // the new order beside it.
    EXPECT_EQ(layout->layouts().at(MediaKind::live), KindCategoryLayout({"Moved"}, {}));
    EXPECT_EQ(layout->layouts().at(MediaKind::movie), KindCategoryLayout({"M"}, {}));
}

}  // namespace
}  // namespace oxlen
