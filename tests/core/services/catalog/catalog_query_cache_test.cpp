#include "core/services/catalog/catalog_query_cache.h"

#include "catalog_items.h"
#include "core/services/catalog/search_text.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

// Inside the library's namespace, so that the fixture's name hides the class it tests.
namespace oxlen {
namespace {

using test::idsOf;
using test::listOf;
using test::vod;

struct CatalogQueryCache : ::testing::Test {
    std::shared_ptr<const MediaList> items = listOf({
        vod("m1", {.name = "Dark Night", .year = "2008", .genre = "Action", .rating = 9.0, .group = "Action"}),
        vod("m2", {.name = "Darkness", .year = "2002", .group = "Horror"}),
        vod("m3", {.name = "Light", .year = "1999", .genre = "Drama", .rating = 7.0, .group = "Drama"}),
        vod("m4", {.name = "Dark Water", .year = "2005", .genre = "Horror", .group = "Horror"}),
        vod("s1", {.name = "Dark Series", .group = "Drama", .kind = MediaKind::series}),
    });
    std::shared_ptr<const MediaList> all = listOf({
        vod("s1e1", {.parentId = QString("s1"), .kind = MediaKind::episode}),
    });
    int searches = 0;
    oxlen::CatalogQueryCache cache{[this] { ++searches; }};

    CatalogQuery query() const {
        CatalogQuery q;
        q.items = items;
        q.localeName = "en";
        q.searchTextOf = [](const MediaItem& item) -> const QString& { return searchKeyOf(item); };
        return q;
    }
};

TEST_F(CatalogQueryCache, QueryGroupAndHiddenGroups) {
    const struct {
        const char* name;
        QString query;
        std::optional<QString> group;
        QSet<QString> hidden;
        QStringList ids;
    } cases[] = {
        {"nothing: the source list", "", std::nullopt, {}, {"m1", "m2", "m3", "m4", "s1"}},
        {"every token must match", "dark wat", std::nullopt, {}, {"m4"}},
        {"hidden groups leave", "", std::nullopt, {"Horror"}, {"m1", "m3", "s1"}},
        {"hidden groups and a query", "dark", std::nullopt, {"Horror"}, {"m1", "s1"}},
        {"a group is matched exactly", "", QString("Horror"), {}, {"m2", "m4"}},
        {"a group ignores the hidden ones, itself too", "", QString("Horror"), {"Horror", "Drama"}, {"m2", "m4"}},
        {"a group and a query", "dark", QString("Drama"), {}, {"s1"}},
        {"spaces only: every item", " ", std::nullopt, {}, {"m1", "m2", "m3", "m4", "s1"}},
        {"no match", "zzz", std::nullopt, {}, {}},
    };
    for (const auto& c : cases) {
        oxlen::CatalogQueryCache fresh;
        CatalogQuery q = query();
        q.query = c.query;
        q.group = c.group;
        q.hiddenGroups = c.hidden;
        const SharedMediaList out = fresh.resolve(q);
        EXPECT_EQ(idsOf(*out), c.ids) << c.name;
        EXPECT_NE(out.get(), items.get()) << c.name << ": the result is always the cache's own list";
    }
}

TEST_F(CatalogQueryCache, SameInputsGiveTheSameListAndEachChangedInputRecomputes) {
    const CatalogFilterPtr watched = CatalogFilter::empty()->copyWith({.watch = WatchFilter::watched});
    CatalogQuery base = query();
    base.filter = watched;
    base.watchedIds = {"m1"};
    base.allItems = all;
    base.hiddenGroups = {"Drama"};
    base.downloadedIds = {"m2"};
    const SharedMediaList first = cache.resolve(base);
    EXPECT_EQ(idsOf(*first), QStringList{"m1"});

    // Equal values in new objects hit: texts and sets are compared by value.
    CatalogQuery equal = base;
    equal.query = QString("x").left(0);
    equal.localeName = QString("e") + "n";
    equal.hiddenGroups = QSet<QString>{"Drama"};
    equal.watchedIds = QSet<QString>{"m1"};
    EXPECT_EQ(cache.resolve(equal).get(), first.get());

    const std::function<void(CatalogQuery&)> changes[] = {
        [&](CatalogQuery& q) { q.items = listOf(*items); },  // an equal copy of the list
        [](CatalogQuery& q) { q.query = "dark"; },
        [](CatalogQuery& q) { q.group = QString("Action"); },
        [&](CatalogQuery& q) { q.filter = watched->copyWith({}); },  // an equal copy of the filter
        [](CatalogQuery& q) { q.sort = SortOption::rating; },
        [](CatalogQuery& q) { q.localeName = "de"; },
        [](CatalogQuery& q) {
            q.watchedIds = {"m1", "m3"};
        },
        [&](CatalogQuery& q) { q.allItems = listOf(*all); },
        [](CatalogQuery& q) { q.downloadedIds = {}; },
        [](CatalogQuery& q) { q.hiddenGroups = {}; },
    };
    int index = 0;
    for (const auto& change : changes) {
        CatalogQuery q = base;
        change(q);
        const SharedMediaList out = cache.resolve(q);
        EXPECT_NE(out.get(), first.get()) << "change " << index;
        // Back to the base inputs: the previous result is gone, so it is computed anew.
        EXPECT_NE(cache.resolve(base).get(), out.get()) << "change " << index;
        ++index;
    }
}

TEST_F(CatalogQueryCache, FilterUsesParentsOfWatchedEpisodesAndSortsLast) {
    CatalogQuery q = query();
    q.filter = CatalogFilter::empty()->copyWith({.watch = WatchFilter::unwatched});
    q.watchedIds = {"s1e1"};
    q.allItems = all;
    q.sort = SortOption::newest;
    // The watched episode makes its series watched, so the unwatched list drops it.
    EXPECT_EQ(idsOf(*cache.resolve(q)), (QStringList{"m1", "m4", "m2", "m3"}));

    CatalogQuery rated = query();
    rated.filter = CatalogFilter::empty()->copyWith({.minRating = std::optional<double>(7.0)});
    rated.sort = SortOption::rating;
    rated.downloadedIds = {"m3"};  // not asked for: no criterion reads it
    EXPECT_EQ(idsOf(*cache.resolve(rated)), (QStringList{"m1", "m3"}));
}

TEST_F(CatalogQueryCache, OnlyComputedNonBlankQueriesCountAsSearches) {
    CatalogQuery q = query();
    cache.resolve(q);
    q.query = "   ";
    cache.resolve(q);
    EXPECT_EQ(searches, 0);
    q.query = "dark";
    cache.resolve(q);
    cache.resolve(q);  // a hit is no new search
    EXPECT_EQ(searches, 1);
}

}  // namespace
}  // namespace oxlen
