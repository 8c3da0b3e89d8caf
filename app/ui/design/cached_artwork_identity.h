#pragma once

// What a shown artwork file is (its path, the cache's generation when it was handed out, the
// fingerprint of its URL, the cache), so that an undecodable file is evicted once, and only while
// the view still shows that very file of that generation.

#include <QPointer>
#include <QString>

#include <optional>

namespace oxlen {

class ImageCacheService;

class CachedArtworkIdentity {
public:
    struct Snapshot {
        QString path;
        int generation = 0;
        QString fingerprint;
        QPointer<ImageCacheService> cache;
    };

    // A new file, URL or cache: a new identity, with no eviction scheduled for it yet.
    void capture(const QString& path, const QString& url, ImageCacheService* cache);
    // After a failed decode: the identity to evict, once per identity (none the second time).
    std::optional<Snapshot> scheduleEviction();
    // Evicts when the identity is the one scheduled, has a fingerprint and the same cache. True
    // when it asked the cache.
    bool evictIfUnchanged(const Snapshot& scheduled) const;

private:
    Snapshot current_;
    bool scheduled_ = false;
};

}  // namespace oxlen
