#pragma once

// The catalog without the items of hidden groups, memoised: the same source list and equal hidden
// groups give back the very same result list. UI thread only.

#include "core/services/library/catalog_index.h"

#include <QSet>
#include <QString>

#include <array>
#include <functional>
#include <vector>

namespace oxlen {

class VisibleCatalog {
public:
    using HiddenGroupsFor = std::function<QSet<QString>(MediaKind)>;
    using ParentSeriesOf = std::function<MediaItemPtr(const MediaItem&)>;

    // Episodes and an empty hidden set give `items` itself.
    SharedMediaList ofKind(MediaKind kind, const SharedMediaList& items, const QSet<QString>& hiddenGroups);
    // The whole list for search: episodes follow the hidden series groups of their parent series.
    SharedMediaList catalog(const SharedMediaList& items, const HiddenGroupsFor& hiddenGroupsFor,
                            const ParentSeriesOf& parentSeriesOf);
    // Forgets the memoised lists (and the items they hold): the catalog was replaced as a whole.
    void clear();
    // As clear(), the lists it held handed out, for their last references to go elsewhere.
    std::vector<SharedMediaList> release();

private:
    struct Entry {
        SharedMediaList source;
        QSet<QString> hidden;
        SharedMediaList result;
    };
    struct CatalogEntry {
        SharedMediaList source;
        QSet<QString> live, movie, series;
        SharedMediaList result;
    };
    std::array<std::optional<Entry>, 4> kinds_;
    std::optional<CatalogEntry> catalog_;
};

}  // namespace oxlen
