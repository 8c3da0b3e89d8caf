#include "core/services/catalog/catalog_sort.h"

#include "catalog_items.h"
#include "core/services/catalog/sort_text.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace oxlen;
using oxlen::test::idsOf;
using oxlen::test::listOf;
using oxlen::test::vod;

namespace {

TEST(CatalogSort, EachOptionOrdersStablyIntoANewList) {
    const auto items = listOf({
        vod("old", {.name = "Zeta", .year = "1999 extended cut", .rating = 7.0}),
        vod("none1", {.name = "alpha", .rating = std::nullopt}),
        vod("new", {.name = "Éclair", .year = "2021", .rating = 8.5}),
        vod("none2", {.name = "Alpha", .year = "soon"}),
        vod("tie", {.name = "Beta", .year = "2021", .rating = 8.5}),
        vod("same", {.name = "alpha"}),
        vod("ilk", {.name = "İlk", .year = "1999", .rating = 0.0}),
    });
    const struct {
        SortOption option;
        QStringList order;
    } cases[] = {
        {SortOption::defaultOrder, {"old", "none1", "new", "none2", "tie", "same", "ilk"}},
        // "alpha" and "Alpha" share a key: the plain names decide ("Alpha" < "alpha"); the two
        // identical names keep their input order. "Éclair" folds onto e; "İlk" sorts as "ilk".
        {SortOption::alphabetic, {"none2", "none1", "same", "tie", "new", "ilk", "old"}},
        // 2021 before 1999 followed by other words; no year last, in input order.
        {SortOption::newest, {"new", "tie", "old", "ilk", "none1", "none2", "same"}},
        // 8.5 before 7.0 before 0.0 (rated) before unrated, each tie in input order.
        {SortOption::rating, {"new", "tie", "old", "ilk", "none1", "none2", "same"}},
    };
    for (const auto& c : cases) {
        const SharedMediaList out = applyCatalogSort(items, c.option);
        EXPECT_NE(out.get(), items.get()) << int(c.option);
        EXPECT_EQ(idsOf(*out), c.order) << int(c.option);
    }
    EXPECT_EQ(idsOf(*items), (QStringList{"old", "none1", "new", "none2", "tie", "same", "ilk"}))
        << "the input is untouched";
}

TEST(CatalogSort, AlphabeticKeysAreComputedOncePerItem) {
    const auto items = listOf({vod("b", {.name = "Çay"}), vod("a", {.name = "Cem"})});
    EXPECT_EQ(idsOf(*applyCatalogSort(items, SortOption::alphabetic)), (QStringList{"a", "b"}));
    const QString* key = (*items)[0]->textCache().sortKey();
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(*key, sortKeyOf("Çay"));
    applyCatalogSort(items, SortOption::alphabetic);
    EXPECT_EQ((*items)[0]->textCache().sortKey(), key) << "the kept key is reused, not made again";
    // A copy of an item starts without the key: it may have another name.
    const MediaItem copy = *(*items)[0];
    EXPECT_EQ(copy.textCache().sortKey(), nullptr);
    // An empty name has an empty key, kept as computed.
    const auto unnamed = listOf({vod("x", {.name = " "})});
    applyCatalogSort(unnamed, SortOption::alphabetic);
    ASSERT_NE((*unnamed)[0]->textCache().sortKey(), nullptr);
    EXPECT_EQ(*(*unnamed)[0]->textCache().sortKey(), "");
}

}  // namespace
