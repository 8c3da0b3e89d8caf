#pragma once

// The ordered result of one catalog query (search, category, hidden categories, filter, sort),
// kept until an input changes: a screen that rebuilds with the same inputs gets the same list.
// Lists and the filter are compared by identity, texts and sets by value. Event loop only.

#include "core/services/catalog/catalog_filter.h"
#include "core/services/catalog/catalog_sort.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace oxlen {

struct CatalogQuery {
    SharedMediaList items;
    QString query;  // normalised
    std::optional<QString> group;
    QSet<QString> hiddenGroups;
    CatalogFilterPtr filter = CatalogFilter::empty();
    SortOption sort = SortOption::defaultOrder;
    QString localeName;
    // The search text of an item; valid until the next call.
    std::function<const QString&(const MediaItem&)> searchTextOf;
    QSet<QString> watchedIds;
    SharedMediaList allItems;  // for the parents of watched episodes
    QSet<QString> downloadedIds;
};

class CatalogQueryCache {
public:
    // `countSearch` is told each computed query whose text is not blank.
    explicit CatalogQueryCache(std::function<void()> countSearch = {}) : countSearch_(std::move(countSearch)) {}

    const SharedMediaList& resolve(const CatalogQuery& query);

private:
    struct Key {
        SharedMediaList items;
        QString query;
        std::optional<QString> group;
        CatalogFilterPtr filter;
        SortOption sort = SortOption::defaultOrder;
        QString localeName;
        QSet<QString> watchedIds;
        SharedMediaList allItems;
        QSet<QString> downloadedIds;
        QSet<QString> hiddenGroups;
        bool sameAs(const Key& other) const;
    };

    std::function<void()> countSearch_;
    std::optional<Key> key_;
    SharedMediaList result_;
};

}  // namespace oxlen
