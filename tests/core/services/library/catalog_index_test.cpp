/*
 * Checks CatalogIndex and VisibleCatalog with small hand-written lists and one generated catalog.
 * The index takes a whole list through apply, or new episodes for one series through
 * replaceEpisodesOf, and then answers by kind, group and id. VisibleCatalog filters the lists the
 * index hands out by sets of hidden groups, and asks the index for an episode's parent series.
 * Several expectations compare shared pointers instead of contents, because handing out the same
 * list object again is part of the behaviour under test. Time is manual and is not moved here, so
 * a warm-up that apply arms stays pending.
 */
#include "core/services/library/catalog_index.h"
#include "core/services/library/visible_catalog.h"
#include "support/items.h"
#include "support/manual_time.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace oxlen;

namespace {

using test::episode;
using test::item;

// Keeps the list's order, so comparing the result checks order as well as membership. Entries are
// dereferenced and must not be null.
QStringList ids(const MediaList& list) {
    QStringList out;
    for (const auto& i : list) out << i->id();
    return out;
}

class CatalogIndexTest : public ::testing::Test {
protected:
    // Stands before the index because the index is constructed from it; members are built in
    // declaration order and destroyed in reverse.
    test::ManualTimers timers;
    CatalogIndex index{timers};
};

using CatalogIndex_ = CatalogIndexTest;

// An index without a list still hands out a list object that can be dereferenced. Applying an
// empty list counts as a change, so the version goes to 1, and a null group name counts 0 instead
// of failing.
TEST_F(CatalogIndex_, EmptyApplyGivesEveryKindEmptyViews) {
    EXPECT_TRUE(index.ofKind(MediaKind::live)->empty());
    index.apply(MediaList{});
    EXPECT_EQ(index.version(), 1);
    for (auto kind : {MediaKind::live, MediaKind::movie, MediaKind::series, MediaKind::episode}) {
        EXPECT_TRUE(index.ofKind(kind)->empty());
        EXPECT_TRUE(index.groupsFor(kind).isEmpty());
        EXPECT_EQ(index.countForGroup(kind, QString()), 0);
    }
}

TEST_F(CatalogIndex_, BucketsGroupsCountsAndSharedLists) {
    index.apply(
        MediaList{item("a", MediaKind::live, {.group = "Spor"}), item("b", MediaKind::movie, {.group = "Aksiyon"}),
                  item("c", MediaKind::live, {.group = "Çocuk"}), item("d", MediaKind::live, {.group = "Spor"}),
                  item("e", MediaKind::live, {.group = "cocuk"}), item("f", MediaKind::live, {.group = "Cocuk"})});
    // The list keeps the order of the input, and "b" is missing because it is a movie.
    EXPECT_EQ(ids(*index.ofKind(MediaKind::live)), (QStringList{"a", "c", "d", "e", "f"}));
    EXPECT_EQ(index.ofKind(MediaKind::live), index.ofKind(MediaKind::live));  // the same object
    // "a" and "d" make two. The same name asked for movies gives 0, because counts are kept per
    // kind.
    EXPECT_EQ(index.countForGroup(MediaKind::live, "Spor"), 2);
    EXPECT_EQ(index.countForGroup(MediaKind::movie, "Spor"), 0);
    // Equal sort keys ("Cocuk", "cocuk") are ordered by their plain text; ç after c.
    EXPECT_EQ(index.groupsFor(MediaKind::live), (QStringList{"Cocuk", "cocuk", "Çocuk", "Spor"}));
}

// The two items share an id and differ only in their address. Lookup by id answers with the first,
// while hasExact must look past it to find the second. A match needs both parts: the same id with
// address 3 fails, and so does id "y" with address 1.
TEST_F(CatalogIndex_, DuplicateIdsFirstWinsAndHasExactSearchesAll) {
    auto first = item("x", MediaKind::movie, {.url = "http://h/1", .group = "g"});
    auto second = item("x", MediaKind::movie, {.url = "http://h/2", .group = "g"});
    index.apply(MediaList{first, second});
    EXPECT_EQ(index.byId("x"), first);
    EXPECT_TRUE(index.hasDuplicateIds());
    EXPECT_TRUE(index.hasExact(*second));
    EXPECT_FALSE(index.hasExact(*item("x", MediaKind::movie, {.url = "http://h/3", .group = "g"})));
    EXPECT_FALSE(index.hasExact(*item("y", MediaKind::movie, {.url = "http://h/1", .group = "g"})));
}

// The parent id "42" names a movie in the first list, so the lookup must reject it by kind and go
// on to "series-42".
TEST_F(CatalogIndex_, ParentSeriesTriesTheIdThenTheSeriesPrefix) {
    auto notSeries = item("42", MediaKind::movie, {.group = "g"});
    auto prefixed = item("series-42", MediaKind::series, {.group = "S"});
    auto ep = episode("e1", "42", {.group = "S"});
    index.apply(MediaList{notSeries, prefixed, ep});
    EXPECT_EQ(index.parentSeriesOf(*ep), prefixed);
    auto direct = item("42", MediaKind::series, {.group = "S"});
    // Both candidates are series now, and the plain id wins over the prefixed one.
    index.apply(MediaList{direct, prefixed, ep});
    EXPECT_EQ(index.parentSeriesOf(*ep), direct);
    // An item that is a series itself has no parent, and an empty parent id gives null too.
    EXPECT_EQ(index.parentSeriesOf(*direct), nullptr);
    EXPECT_EQ(index.parentSeriesOf(*episode("e2", "", {.group = "S"})), nullptr);
}

// The new episode takes an id that a movie already holds. The movie stands earlier in the list, so
// it must stay the answer for that id, while the episode is still reachable through its series.
// Merely pointing the id at the newest item would lose the movie.
TEST_F(CatalogIndex_, ReplacingEpisodesWithAMovieIdRebuildsAndKeepsTheMovie) {
    auto movie = item("m1", MediaKind::movie, {.group = "g"});
    index.apply(MediaList{movie, item("s", MediaKind::series, {.group = "S"}), episode("e1", "s", {.group = "Old"})});
    index.replaceEpisodesOf("s", MediaList{episode("m1", "s", {.group = "New"})});
    EXPECT_EQ(index.byId("m1"), movie);
    EXPECT_TRUE(index.hasDuplicateIds());
    EXPECT_EQ(ids(index.episodesOf("s")), QStringList{"m1"});
}

TEST_F(CatalogIndex_, FastPathDropsAnEmptiedGroup) {
    // "x1" belongs to another series and must survive the replacement with its group intact.
    index.apply(MediaList{item("s", MediaKind::series, {.group = "S"}), episode("e1", "s", {.group = "Old"}),
                          episode("x1", "t", {.group = "Other"})});
    const int before = index.version();
    index.replaceEpisodesOf("s", MediaList{episode("e1", "s", {.group = "New"}), episode("e2", "s", {.group = "New"})});
    // Removing one episode and adding two is a single version step.
    EXPECT_EQ(index.version(), before + 1);
    // "Old" lost its last episode, so it leaves the group list instead of staying there with a
    // count of 0.
    EXPECT_EQ(index.groupsFor(MediaKind::episode), (QStringList{"New", "Other"}));
    EXPECT_EQ(index.countForGroup(MediaKind::episode, "Old"), 0);
    EXPECT_EQ(index.countForGroup(MediaKind::episode, "New"), 2);
    // What remains keeps its order and the new episodes go to the end, so "x1" now stands before
    // "e1".
    EXPECT_EQ(ids(*index.items()), (QStringList{"s", "x1", "e1", "e2"}));
}

// The fast path gives exactly the views of a full apply, on a generated catalog.
TEST_F(CatalogIndex_, FastPathEqualsFullApply) {
    // A fixed seed gives the same catalogs on each run, so a failing round can be repeated.
    std::mt19937 rng(7);
    // One pair differs only in case and two names start with non-ASCII letters, which puts ties
    // and letter order into the group sorting.
    const char* groups[] = {"Aksiyon", "aksiyon", "Çizgi", "Dram", "Ödül", "Zeta"};
    for (int round = 0; round < 20; ++round) {
        MediaList items;
        std::vector<std::string> idStore;
        for (int i = 0; i < 300; ++i) {
            // The draw is cast straight to MediaKind further down, so this needs the four kinds to
            // have the values 0 to 3, with episode as 3.
            const int k = int(rng() % 4);
            const std::string id = "i" + std::to_string(i);
            const std::string parent = "p" + std::to_string(rng() % 5);
            MediaItemData d;
            d.id = QString::fromStdString(id);
            d.kind = MediaKind(k);
            d.group = QString::fromUtf8(groups[rng() % 6]);
            if (k == 3) d.parentId = QString::fromStdString(parent);
            items.push_back(makeItem(d));
        }
        const QString series = QStringLiteral("p") + QString::number(rng() % 5);
        MediaList fresh;
        // From 0 to 7 new episodes; with 0 the series just loses those it had.
        const int n = int(rng() % 8);
        for (int j = 0; j < n; ++j) {
            MediaItemData d;
            // These ids start with "new" and the catalog's with "i", so no duplicate arises here.
            // The clash with an existing id has its own test above.
            d.id = QStringLiteral("new") + QString::number(round) + u'-' + QString::number(j);
            d.kind = MediaKind::episode;
            d.group = QString::fromUtf8(groups[rng() % 6]);
            d.parentId = series;
            fresh.push_back(makeItem(d));
        }
        CatalogIndex patched(timers);
        patched.apply(items);
        patched.replaceEpisodesOf(series, fresh);
        CatalogIndex full(timers);
        // Built from the patched index's own items, so both hold the same objects in the same
        // order and a difference can only lie in the derived views. The item order itself is not
        // judged here.
        full.apply(*patched.items());
        for (auto kind : {MediaKind::live, MediaKind::movie, MediaKind::series, MediaKind::episode}) {
            EXPECT_EQ(ids(*patched.ofKind(kind)), ids(*full.ofKind(kind)));
            EXPECT_EQ(patched.groupsFor(kind), full.groupsFor(kind));
            for (const char* g : groups) EXPECT_EQ(patched.countForGroup(kind, g), full.countForGroup(kind, g));
        }
        // Compares item pointers, which works because both indexes share the items.
        for (const auto& i : *full.items()) EXPECT_EQ(patched.byId(i->id()), full.byId(i->id()));
    }
}

// A restore is a change like an apply, hence version 3 after two applies and one restore. The
// views come back as the same objects, and the id lookup follows: "a" is found again and "b" is
// gone.
TEST_F(CatalogIndex_, SnapshotAndRestoreGiveBackTheSameList) {
    index.apply(MediaList{item("a", MediaKind::live, {.group = "G"})});
    const auto snap = index.snapshot();
    const auto liveBefore = index.ofKind(MediaKind::live);
    index.apply(MediaList{item("b", MediaKind::movie, {.group = "H"})});
    index.restore(snap);
    EXPECT_EQ(index.version(), 3);
    EXPECT_EQ(index.items(), snap.items);
    EXPECT_EQ(index.ofKind(MediaKind::live), liveBefore);
    EXPECT_EQ(index.byId("a"), (*snap.items)[0]);
    EXPECT_EQ(index.byId("b"), nullptr);
}

TEST_F(CatalogIndex_, ReleaseEmptiesTheIndexAndHandsOutWhatItHeld) {
    index.apply(MediaList{item("a", MediaKind::live, {.group = "G"}), item("b", MediaKind::movie, {.group = "H"})});
    // References kept by the test, so the released lists can be compared by identity and read
    // after the index has let go of them.
    const auto items = index.items();
    const auto live = index.ofKind(MediaKind::live);
    ASSERT_NE(index.byId("a"), nullptr);  // the id index is built
    CatalogIndexHeld held = index.release();
    EXPECT_EQ(held.snapshot.items, items);
    // Each kind's views are optional, so presence is asserted before they are read. Position 0 is
    // the live kind.
    ASSERT_TRUE(held.snapshot.kinds[0].has_value());
    EXPECT_EQ(held.snapshot.kinds[0]->items, live);
    // Nothing of the old list answers any more.
    EXPECT_TRUE(index.items()->empty());
    EXPECT_EQ(index.byId("a"), nullptr);
    // Takes "b" from the test's own reference, because the index's list is empty by now.
    EXPECT_FALSE(index.hasExact(*(*items)[1]));
    for (auto kind : {MediaKind::live, MediaKind::movie}) {
        EXPECT_TRUE(index.ofKind(kind)->empty());
        EXPECT_TRUE(index.groupsFor(kind).isEmpty());
    }
    // A released index can be used again: a new apply fills both the kind list and the id lookup.
    index.apply(MediaList{item("c", MediaKind::live, {.group = "G"})});
    EXPECT_EQ(ids(*index.ofKind(MediaKind::live)), QStringList{"c"});
    EXPECT_NE(index.byId("c"), nullptr);
}

TEST_F(CatalogIndex_, WarmupStartsAfterItsDelayAndStopsForANewList) {
    index.apply(MediaList{item("a", MediaKind::live, {.group = "G"})});
    EXPECT_EQ(timers.armedDelays(), std::vector<int>{SearchKeyWarmup::kStartDelayMs});
    // The count stays at 1, so the timer for the first list was replaced. Two timers would mean a
    // warm-up for a list that is no longer held.
    index.apply(MediaList{item("b", MediaKind::live, {.group = "G"})});
    EXPECT_EQ(timers.armedCount(), 1);
}

TEST_F(CatalogIndex_, IdsAreFoundAsStoredWhateverTheirCharacters) {
    // Each of these letters takes two bytes in UTF-8, so the id is 600 bytes long.
    const QString longId(300, QChar(u'ş'));
    const QString loneSurrogate = QStringLiteral("id-") + QChar(0xD800);
    MediaItemData d;
    d.id = loneSurrogate;  // kept as well-formed text: U+FFFD in its place
    d.kind = MediaKind::movie;
    const MediaItemPtr replaced = makeItem(d);
    index.apply(MediaList{item("plain", MediaKind::live, {.group = "g"}),
                          item("Dizi ö Ş", MediaKind::movie, {.group = "g"}),
                          item("🎬-1", MediaKind::movie, {.group = "g"}), item("", MediaKind::movie, {.group = "g"}),
                          item(longId.toUtf8().constData(), MediaKind::movie, {.group = "g"}), replaced});
    for (const QString& id :
         {QStringLiteral("plain"), QStringLiteral("Dizi ö Ş"), QStringLiteral("🎬-1"), QString(), longId}) {
        SCOPED_TRACE(id.left(20));
        // An assertion that ends the test, because the next line dereferences the result.
        ASSERT_TRUE(index.byId(id));
        EXPECT_EQ(index.byId(id)->id(), id);
    }
    // The item is found under its stored text; the raw surrogate it was made from does not match
    // it.
    EXPECT_EQ(index.byId(QStringLiteral("id-") + QChar(0xFFFD)), replaced);
    EXPECT_EQ(index.byId(loneSurrogate), nullptr);
    // Near misses in case, length and accents. An id must match whole, so the first 299 of 300
    // letters find nothing.
    for (const QString& absent :
         {QStringLiteral("Plain"), QStringLiteral("plai"), QStringLiteral("Dizi o S"), longId.left(299)})
        EXPECT_EQ(index.byId(absent), nullptr) << absent.left(20).toStdString();
    EXPECT_FALSE(index.hasDuplicateIds());
}

TEST_F(CatalogIndex_, GroupsTooLongToShareCountAndHideLikeAnyOther) {
    // A group of more than 255 bytes is kept by each item on its own.
    const QByteArray longGroup = QByteArray(300, 'G');
    // Kept by name for readability of the list below: this series is hidden through its long
    // group, and "e1" hangs on it.
    auto s1 = item("s1", MediaKind::series, {.group = longGroup.constData()});
    index.apply(MediaList{item("a", MediaKind::live, {.group = longGroup.constData()}),
                          item("b", MediaKind::live, {.group = "Spor"}),
                          item("c", MediaKind::live, {.group = longGroup.constData()}), s1,
                          item("s2", MediaKind::series, {.group = "Spor"}), episode("e1", "s1", {.group = "Spor"}),
                          episode("e2", "s2", {.group = longGroup.constData()})});
    EXPECT_EQ(index.countForGroup(MediaKind::live, QString::fromLatin1(longGroup)), 2);
    EXPECT_EQ(index.countForGroup(MediaKind::live, "Spor"), 1);
    EXPECT_EQ(index.groupsFor(MediaKind::live), (QStringList{QString::fromLatin1(longGroup), "Spor"}));
    VisibleCatalog visible;
    const QSet<QString> hidden{QString::fromLatin1(longGroup)};
    EXPECT_EQ(ids(*visible.ofKind(MediaKind::live, index.ofKind(MediaKind::live), hidden)), QStringList{"b"});
    // Hides the long group for all kinds but episodes. "a", "c" and "s1" go by their own group,
    // and "e1" goes with "s1" although its group is "Spor". "e2" stays because its series "s2" is
    // shown, whatever its own group says.
    const auto all = visible.catalog(
        index.items(), [&](MediaKind k) { return k == MediaKind::episode ? QSet<QString>{} : hidden; },
        [&](const MediaItem& i) { return index.parentSeriesOf(i); });
    EXPECT_EQ(ids(*all), (QStringList{"b", "s2", "e2"}));
}

TEST(VisibleCatalog, KindFilterAndMemoIdentity) {
    VisibleCatalog visible;
    auto list = std::make_shared<const MediaList>(
        MediaList{item("a", MediaKind::live, {.group = "A"}), item("b", MediaKind::live, {.group = "B"})});
    // With nothing hidden the input list itself comes back, not a copy.
    EXPECT_EQ(visible.ofKind(MediaKind::live, list, {}), list);
    // Episodes are not filtered here even though group "A" is hidden, so this too is the input
    // list.
    EXPECT_EQ(visible.ofKind(MediaKind::episode, list, {"A"}), list);
    const auto first = visible.ofKind(MediaKind::live, list, QSet<QString>{"A"});
    EXPECT_EQ(ids(*first), QStringList{"b"});
    // A separate set with equal contents must hit the memo, so the memo compares values and not
    // set objects.
    const QSet<QString> equal{"A"};
    EXPECT_EQ(visible.ofKind(MediaKind::live, list, equal), first);
    EXPECT_NE(visible.ofKind(MediaKind::live, list, QSet<QString>{"B"}), first);
}

TEST(VisibleCatalog, ReleaseHandsOutTheMemoisedListsAndForgetsThem) {
    VisibleCatalog visible;
    auto list = std::make_shared<const MediaList>(
        MediaList{item("a", MediaKind::live, {.group = "A"}), item("b", MediaKind::live, {.group = "B"})});
    // Held weakly, so the memo is the sole owner of the filtered list until release hands it out.
    const std::weak_ptr<const MediaList> filtered = visible.ofKind(MediaKind::live, list, QSet<QString>{"A"});
    std::vector<SharedMediaList> held = visible.release();
    EXPECT_NE(std::find(held.begin(), held.end(), filtered.lock()), held.end());
    held.clear();
    EXPECT_TRUE(filtered.expired());  // the memo kept no reference of its own
    // After a release the same question is worked out anew and gives the same contents.
    const auto again = visible.ofKind(MediaKind::live, list, QSet<QString>{"A"});
    EXPECT_EQ(ids(*again), QStringList{"b"});
}

TEST(VisibleCatalog, WholeCatalogHidesEpisodesOfHiddenSeries) {
    test::ManualTimers timers;
    CatalogIndex index(timers);
    // Only series have a hidden group below. "e1" goes with its series and "e2" stays with "s2"
    // despite its own group. "e3" and "e4" have no series in the list, so the hidden series groups
    // are applied to their own groups: "e3" goes and "e4" stays. "l" stays because nothing is
    // hidden for live items.
    auto hiddenSeries = item("s1", MediaKind::series, {.group = "Hidden"});
    index.apply(MediaList{hiddenSeries, item("s2", MediaKind::series, {.group = "Shown"}),
                          episode("e1", "s1", {.group = "Shown"}), episode("e2", "s2", {.group = "Hidden"}),
                          episode("e3", "nope", {.group = "Hidden"}), episode("e4", "nope", {.group = "X"}),
                          item("l", MediaKind::live, {.group = "Hidden"})});
    VisibleCatalog visible;
    auto hidden = [](MediaKind k) { return k == MediaKind::series ? QSet<QString>{"Hidden"} : QSet<QString>{}; };
    auto parent = [&](const MediaItem& i) { return index.parentSeriesOf(i); };
    const auto result = visible.catalog(index.items(), hidden, parent);
    EXPECT_EQ(ids(*result), (QStringList{"s2", "e2", "e4", "l"}));
    // Asking again gives the same object; with nothing hidden for any kind, the index's own list
    // comes back.
    EXPECT_EQ(visible.catalog(index.items(), hidden, parent), result);
    EXPECT_EQ(visible.catalog(
                  index.items(), [](MediaKind) { return QSet<QString>{}; }, parent),
              index.items());
}

TEST(VisibleCatalog, EpisodesFollowTheirOwnSeriesWhereverTheyStand) {
    test::ManualTimers timers;
    CatalogIndex index(timers);
    // Episodes of a hidden and a shown series alternate; episodes without a series, one of them
    // without a parent id, go by their own groups.
    index.apply(MediaList{item("series-h", MediaKind::series, {.group = "Hidden"}),
                          item("s", MediaKind::series, {.group = "Shown"}), episode("e1", "h", {.group = "Shown"}),
                          episode("e2", "s", {.group = "Hidden"}), episode("e3", "h", {.group = "Shown"}),
                          episode("e4", "gone", {.group = "Hidden"}), episode("e5", "s", {.group = "Hidden"}),
                          episode("e6", "gone", {.group = "Shown"}), episode("e7", "h", {.group = "Shown"}),
                          item("x", MediaKind::episode, {.group = "Hidden"}),
                          item("y", MediaKind::episode, {.group = "Shown"})});
    VisibleCatalog visible;
    // The parent id "h" resolves to "series-h", so "e1", "e3" and "e7" go while "e2" and "e5" stay
    // with "s". Of those without a series, "e4" and "x" go by their group and "e6" and "y" stay.
    // Alternating the parents would expose an answer carried over from the episode before.
    const auto result = visible.catalog(
        index.items(), [](MediaKind k) { return k == MediaKind::series ? QSet<QString>{"Hidden"} : QSet<QString>{}; },
        [&](const MediaItem& i) { return index.parentSeriesOf(i); });
    EXPECT_EQ(ids(*result), (QStringList{"s", "e2", "e5", "e6", "y"}));
}

}  // namespace
