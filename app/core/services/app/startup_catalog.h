#pragma once

// The active source's catalog at start: read from its file, repaired from what older versions
// stored, shown at once (before any network access), saved in its repaired form, and then, by the
// source's type, refreshed, probed for an Xtream upgrade or browsed lazily. Every wait is followed
// by an ownership test; a load whose source was switched, edited, reset or superseded ends
// quietly. Per-item work on catalogs above 2000 items runs in parallel chunks on workers, so the
// shown catalog never freezes. UI thread only.

#include "core/models/media.h"
#include "core/models/playlist.h"
#include "core/services/catalog/legacy_id_migrations.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace oxlen {

class AppCore;

class StartupCatalog {
public:
    // Lists above this many items are repaired on workers.
    static constexpr std::size_t kInlineLimit = 2000;

    // `core` must outlive this object.
    explicit StartupCatalog(AppCore& core);
    StartupCatalog(const StartupCatalog&) = delete;
    StartupCatalog& operator=(const StartupCatalog&) = delete;

    // The start-up load; never fails. Its result completes when the load and its follow-ups ended.
    QFuture<void> load();
    // Pending until the start-up's cached catalog was shown or given up; none otherwise.
    std::optional<QFuture<void>> cacheRead() const;
    // Whether an M3U address can be fetched as it stands: an http(s) URL with a host and no
    // masked secrets (a local file never can).
    static bool isRefreshablePlainM3uEndpoint(const QString& endpoint);
    // What the catalog's read ahead makes of the items as well (CatalogPrefetch::Preparation):
    // an M3U list's repair, made as if no playlist address were stored.
    static std::shared_ptr<void> prepareAhead(PlaylistType type, const MediaList& items);

private:
    using OwnerTest = std::function<bool()>;
    struct Load;
    struct CacheRead {
        std::shared_ptr<QPromise<void>> signal;
        QFuture<void> future;
    };

    QFuture<void> loadStartupCatalog();
    QFuture<void> loadCachedCatalog(std::function<void()> endCacheRead);
    QFuture<void> readAhead(std::shared_ptr<Load> load, MediaList items);
    QFuture<void> readStored(std::shared_ptr<Load> load);
    QFuture<void> afterRead(std::shared_ptr<Load> load, MediaList items);
    QFuture<void> repair(std::shared_ptr<Load> load);
    QFuture<void> apply(std::shared_ptr<Load> load);
    QFuture<void> saveRepaired(std::shared_ptr<Load> load);
    QFuture<void> followUp(std::shared_ptr<Load> load);
    QFuture<void> enrichCachedM3u(const PlaylistProfile& profile, SharedMediaList items, OwnerTest owns);
    QFuture<void> persistRemappedFavorites(SavedIdRemapFlags remap, const QString& profileId, OwnerTest owns);
    void startRefresh();

    AppCore& c_;
    QObject context_;
    std::optional<CacheRead> cacheRead_;
};

}  // namespace oxlen

// For the host, from the thread that loads the application library: reads the active source's
// catalog ahead, in the program's standard data folder, and repairs it ahead.
extern "C" Q_DECL_EXPORT void oxlen_app_prefetch();
