/*
 * Puts a media list in one of four orders and returns the result as a new shared list. Each real
 * sort first reads one key per item into a vector, then sorts positions that index both that
 * vector and the list, so no comparison has to work out a year, rating or name key. Name keys also
 * stay in the item's text cache, which spares later alphabetic sorts the work.
 */
#include "core/services/catalog/catalog_sort.h"

#include "core/services/catalog/catalog_filter.h"
#include "core/services/catalog/sort_text.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace oxlen {

const QString& catalogSortKeyOf(const MediaItem& item) {
    if (const QString* cached = item.textCache().sortKey()) return *cached;
    return item.textCache().storeSortKey(sortKeyOf(item.name()));
}

namespace {

// Sorts the positions 0..n-1 of the list by `less`; std::stable_sort keeps the input order of
// equal items.
template <typename Less>
SharedMediaList sortedBy(const MediaList& items, Less less) {
    std::vector<std::uint32_t> order(items.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), less);
    MediaList out;
    out.reserve(items.size());
    for (const std::uint32_t i : order) out.push_back(items[i]);
    return std::make_shared<const MediaList>(std::move(out));
}

}  // namespace

SharedMediaList applyCatalogSort(const SharedMediaList& items, SortOption option) {
    // A null list gives an empty one, so the result is never null.
    if (!items) return std::make_shared<const MediaList>();
    const MediaList& list = *items;
    switch (option) {
        case SortOption::defaultOrder: break;
        case SortOption::alphabetic: {
            // Pointers are enough because the keys live inside the items, which the list holds
            // throughout the sort.
            std::vector<const QString*> keys;
            keys.reserve(list.size());
            for (const MediaItemPtr& item : list) keys.push_back(&catalogSortKeyOf(*item));
            return sortedBy(list, [&](std::uint32_t a, std::uint32_t b) {
                const int c = QStringView(*keys[a]).compare(QStringView(*keys[b]));
                if (c != 0) return c < 0;
                return list[a]->name() < list[b]->name();
            });
        }
        case SortOption::newest: {
            std::vector<int> years;
            years.reserve(list.size());
            // A missing year counts as 0, which the descending order puts behind every positive
            // year.
            for (const MediaItemPtr& item : list) years.push_back(CatalogFilter::yearOf(*item).value_or(0));
            return sortedBy(list, [&](std::uint32_t a, std::uint32_t b) { return years[a] > years[b]; });
        }
        case SortOption::rating: {
            std::vector<std::optional<double>> ratings;
            ratings.reserve(list.size());
            for (const MediaItemPtr& item : list) ratings.push_back(item->rating());
            return sortedBy(list, [&](std::uint32_t a, std::uint32_t b) {
                // Two unrated items compare false both ways, so they count as equal and keep their
                // input order; a rated item precedes an unrated one even at 0.0.
                if (!ratings[a] || !ratings[b]) return ratings[a].has_value() && !ratings[b].has_value();
                return *ratings[a] > *ratings[b];
            });
        }
    }
    return std::make_shared<const MediaList>(list);
}

}  // namespace oxlen
