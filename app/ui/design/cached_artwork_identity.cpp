/*
 * Remembers which cached file a view shows and decides whether a failed one may still be evicted.
 * The order is capture(), then scheduleEviction() after a failure, then evictIfUnchanged() with
 * the snapshot that call returned.
 */
#include "ui/design/cached_artwork_identity.h"

#include "core/services/storage/image_cache_service.h"

namespace oxlen {

void CachedArtworkIdentity::capture(const QString& path, const QString& url, ImageCacheService* cache) {
    current_.path = path;
    current_.generation = cache ? cache->generation() : 0;
    current_.fingerprint = ImageCacheService::fingerprintOf(url);
    current_.cache = cache;
    // Also re-arms eviction when the same file is captured again.
    scheduled_ = false;
}

std::optional<CachedArtworkIdentity::Snapshot> CachedArtworkIdentity::scheduleEviction() {
    if (scheduled_) return std::nullopt;
    scheduled_ = true;
    return current_;
}

bool CachedArtworkIdentity::evictIfUnchanged(const Snapshot& scheduled) const {
    if (scheduled.path != current_.path || scheduled.generation != current_.generation) return false;
    // Two null fingerprints would compare equal, so null is refused first.
    if (scheduled.fingerprint.isNull() || scheduled.fingerprint != current_.fingerprint) return false;
    // The pointer turns null when the cache is destroyed, which ends the eviction here.
    if (!scheduled.cache || scheduled.cache != current_.cache) return false;
    scheduled.cache->evictEntryIfMatches(scheduled.fingerprint, scheduled.path, scheduled.generation);
    return true;
}

}  // namespace oxlen
