/*
 * Pairs a list in storing order with a hash of iterators into it: the hash finds an entry, the
 * list tells which one to evict. Both change together in store and remove. Callers supply the time
 * and age is checked only in lookup, so an expired entry nobody asks for stays until it is
 * replaced or evicted.
 */
#include "core/services/xtream/xtream_series_detail_cache.h"

#include "core/services/catalog/stable_hash.h"

namespace oxlen {

XtreamSeriesDetailCache::XtreamSeriesDetailCache(int capacity, std::chrono::seconds maxAge)
    : capacity_(capacity), maxAge_(maxAge) {}

QString XtreamSeriesDetailCache::keyPrefix(const QString& baseAddress, const QString& username) {
    return stableHash64(baseAddress + u'\n' + username);
}

std::optional<XtreamMetadataItem> XtreamSeriesDetailCache::lookup(const QString& key, const QDateTime& now) {
    const auto it = index_.constFind(key);
    if (it == index_.constEnd()) return std::nullopt;
    const auto& entry = **it;
    const qint64 ageMs = entry.storedAt.msecsTo(now);
    // An age of exactly maxAge has expired: at 12 hours, 43199999 ms still counts and 43200000 ms
    // does not.
    if (ageMs < std::chrono::duration_cast<std::chrono::milliseconds>(maxAge_).count()) return entry.item;
    remove(key);
    return std::nullopt;
}

void XtreamSeriesDetailCache::store(const QString& key, XtreamMetadataItem item, const QDateTime& storedAt) {
    // Without this, storing a key again would leave its old node in the list with no index entry.
    remove(key);
    order_.push_back({key, std::move(item), storedAt});
    index_.insert(key, std::prev(order_.end()));
    while (static_cast<int>(order_.size()) > capacity_) {
        const QString oldest = order_.front().key;
        remove(oldest);
    }
}

void XtreamSeriesDetailCache::remove(const QString& key) {
    const auto it = index_.find(key);
    if (it == index_.end()) return;
    // The node goes first, because its iterator is held in the index entry erased next.
    order_.erase(*it);
    index_.erase(it);
}

}  // namespace oxlen
