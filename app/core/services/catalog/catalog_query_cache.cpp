/*
 * Answers a catalog query from the last computed result, or computes it anew when an input
 * differs. On a miss, the items pass the search and group test in one walk, then the filter, then
 * the sort. The inputs are kept beside the result as the key for the next call, so one query is
 * remembered at a time and two alternating queries recompute on each call.
 */
#include "core/services/catalog/catalog_query_cache.h"

#include "core/services/catalog/search_text.h"

#include <QHash>

namespace oxlen {

bool CatalogQueryCache::Key::sameAs(const Key& other) const {
    // The key shares ownership of its lists and filter, so a kept address cannot be reused by a
    // new object and match by accident.
    return items == other.items && query == other.query && group == other.group && filter == other.filter &&
           sort == other.sort && localeName == other.localeName && allItems == other.allItems &&
           watchedIds == other.watchedIds && downloadedIds == other.downloadedIds && hiddenGroups == other.hiddenGroups;
}

const SharedMediaList& CatalogQueryCache::resolve(const CatalogQuery& q) {
    // Positional initialisers: their order must follow the fields of Key. searchTextOf is left
    // out, so changing it alone does not recompute.
    Key key{q.items,      q.query,      q.group,    q.filter,        q.sort,
            q.localeName, q.watchedIds, q.allItems, q.downloadedIds, q.hiddenGroups};
    if (key_ && result_ && key_->sameAs(key)) return result_;

    if (!q.query.trimmed().isEmpty() && countSearch_) countSearch_();

    const QStringList tokens = searchTokens(q.query);
    // A chosen group overrides hiding: with "News" hidden and also chosen, its items are kept.
    const bool hiddenInEffect = !q.group && !q.hiddenGroups.isEmpty();
    SharedMediaList list = q.items ? q.items : std::make_shared<const MediaList>();
    if (!q.query.isEmpty() || q.group || hiddenInEffect) {
        // Groups repeat: most items share theirs, told by a number, so each group is looked up once.
        QHash<int, bool> hiddenByKey;
        const auto groupHidden = [&](const MediaItem& item) {
            const int groupKey = item.groupKey();
            // A negative key has no number to remember, so the group text is looked up for each
            // such item.
            if (groupKey < 0) return q.hiddenGroups.contains(item.group());
            auto it = hiddenByKey.constFind(groupKey);
            if (it == hiddenByKey.cend())
                it = hiddenByKey.insert(groupKey, q.hiddenGroups.contains(MediaItem::groupOfKey(groupKey)));
            return *it;
        };
        MediaList kept;
        for (const MediaItemPtr& item : *list) {
            if (!tokens.isEmpty() &&
                !matchesSearchTokens(q.searchTextOf ? q.searchTextOf(*item) : searchKeyOf(*item), tokens))
                continue;
            if (q.group) {
                if (!item->textEquals(MediaItem::Text::group, *q.group)) continue;
            } else if (hiddenInEffect && groupHidden(*item)) {
                continue;
            }
            kept.push_back(item);
        }
        list = std::make_shared<const MediaList>(std::move(kept));
    }

    const CatalogFilterPtr& filter = q.filter ? q.filter : CatalogFilter::empty();
    if (filter->isActive()) {
        static const MediaList kNone;
        const QSet<QString> watched = filter->watch() == WatchFilter::any
                                          ? QSet<QString>()
                                          : CatalogFilter::withParents(q.watchedIds, q.allItems ? *q.allItems : kNone);
        const QSet<QString> downloaded = filter->downloadedOnly() ? q.downloadedIds : QSet<QString>();
        list = filter->apply(list, downloaded, watched);
    }

    // Result and key are replaced only here, so an exception in an earlier step leaves the
    // previous pair matching.
    result_ = applyCatalogSort(list, q.sort);
    key_ = std::move(key);
    return result_;
}

}  // namespace oxlen
