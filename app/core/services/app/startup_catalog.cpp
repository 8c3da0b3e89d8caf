/*
 * Brings the active source's cached catalog onto the screens and then mends what the cache lacks.
 * A load reads the list or takes one read ahead, repairs it by source type, applies it to the
 * index and announces it; saving the repaired form, enrichment and follow-up work come afterwards.
 * A shared Load passes through these steps, with long work on large lists done by workers. Between
 * waits an ownership test ends a load that is no longer current. The cache-read signal finishes
 * once the list is applied, so a waiting refresh is not held up by the saving.
 */
#include "core/services/app/startup_catalog.h"

#include "core/services/app/app_core.h"
#include "core/services/app/auto_refresh_scheduler.h"
#include "core/services/app/catalog_favorites.h"
#include "core/services/app/catalog_load_error.h"
#include "core/services/app/source_refresh.h"
#include "core/services/catalog/catalog_sanitizing.h"
#include "core/services/catalog/catalog_transforms.h"
#include "core/services/catalog/legacy_id_migrations.h"
#include "core/services/catalog/url_secrets.h"
#include "core/services/library/catalog_index.h"
#include "core/services/library/detail_cache.h"
#include "core/services/library/favorites_controller.h"
#include "core/services/stalker/stb_vod_browser.h"
#include "core/services/storage/catalog_prefetch.h"
#include "core/services/storage/catalog_store.h"
#include "core/services/storage/local_store.h"
#include "core/services/storage/secure_store.h"
#include "core/services/storage/storage_errors.h"
#include "core/services/storage/storage_failure.h"
#include "core/services/xtream/m3u_enrichment.h"
#include "core/util/async.h"
#include "core/util/log.h"
#include "core/util/parallel_for.h"
#include "core/util/startup_steps.h"

#include <QUrl>

#include <atomic>

namespace oxlen {

namespace {

// The number of items in one slice of parallel work. A list of 10000 makes three slices, of 4096,
// 4096 and 1808 items.
constexpr qsizetype kChunk = 4096;

bool large(std::size_t size) {
    // The limit itself still counts as small: a list of exactly that size is handled on the
    // calling thread.
    return size > StartupCatalog::kInlineLimit;
}

// `fn` on a worker for a large list, here otherwise; its failure reaches the result either way.
template <class F>
auto offUiFor(std::size_t size, F fn) -> QFuture<std::invoke_result_t<F>> {
    if (large(size)) return runOnWorker(std::move(fn));
    return attempt(fn);
}

// `f` over consecutive slices of the list, in parallel for a large one; the slices' results in order.
MediaList mapInChunks(const MediaList& items, const std::function<MediaList(MediaList)>& f) {
    // A small list goes to the function whole and a large one in slices, so the function must
    // treat an item without regard to its neighbours, or the result would depend on the size.
    if (!large(items.size())) return f(items);
    const qsizetype n = qsizetype(items.size());
    // Rounds up: for 10000 items, (10000 + 4095) / 4096 gives 3 parts, the last of them not full.
    std::vector<MediaList> parts(std::size_t((n + kChunk - 1) / kChunk));
    parallelFor(n, kChunk, [&](qsizetype begin, qsizetype end) {
        // Slices start at multiples of kChunk, so begin / kChunk is the slice's own slot. No two
        // threads write the same one, and the order of the list survives whichever slice ends
        // first.
        parts[std::size_t(begin / kChunk)] = f(MediaList(items.begin() + begin, items.begin() + end));
    });
    MediaList out;
    out.reserve(items.size());
    for (MediaList& part : parts)
        out.insert(out.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    return out;
}

// Whether any slice answers true.
bool anyInChunks(qsizetype n, const std::function<bool(qsizetype begin, qsizetype end)>& f) {
    if (!large(std::size_t(n))) return f(0, n);
    std::atomic<bool> found{false};
    parallelFor(n, kChunk, [&](qsizetype begin, qsizetype end) {
        // A slice that starts after a hit does no work; one already running is not stopped. The
        // relaxed read may miss a fresh hit, which costs one needless slice and does not change
        // the answer.
        if (!found.load(std::memory_order_relaxed) && f(begin, end)) found = true;
    });
    return found;
}

bool sameItemsInChunks(const MediaList& a, const MediaList& b) {
    // Comes first because both lists are cut at the same positions: a shorter second list would be
    // read past its end.
    if (a.size() != b.size()) return false;
    // Looks for a slice that differs and turns the answer round, so the first difference found
    // spares the slices not yet begun.
    return !anyInChunks(qsizetype(a.size()), [&](qsizetype begin, qsizetype end) {
        const MediaList left(a.begin() + begin, a.begin() + end);
        const MediaList right(b.begin() + begin, b.begin() + end);
        return !sameCatalogItems(left, right);
    });
}

SharedMediaList shared(MediaList items) {
    return std::make_shared<const MediaList>(std::move(items));
}

// One pass over a stored M3U list: its stream addresses restored from the full playlist URL (in
// parallel chunks for a large list), and what the other repairs need to know of it.
struct RestorePass {
    SharedMediaList items;
    bool markers = false;          // some stream URL still carries masked secrets
    bool legacyItemIds = false;    // see hasLegacyM3uItemId
    bool legacySeriesIds = false;  // see hasLegacySeriesId
    bool episodes = false;
    bool series = false;
};

// False when the address holds neither "*" nor "%", so no marker ("***", "%2a%2a%2a"): tested on
// its stored bytes, without making a text of it.
bool mayHoldMarkers(const MediaItem& item, MediaItem::Utf8Scratch& scratch,
                    MediaItem::Text address = MediaItem::Text::url) {
    // A cheap first test that lets too much through: an address with %20 passes as well. The
    // callers then ask hasSensitiveMarkers, and only for these addresses is the text made.
    const QByteArrayView url = item.utf8(address, scratch);
    return url.contains('*') || url.contains('%');
}

// Without the full address the items are examined and the same list is handed back. With it a new
// list is filled and the one passed in stays as it was, which repairM3uCatalog needs when it has
// to start again from the stored addresses.
RestorePass restorePass(const SharedMediaList& items, const std::optional<QString>& fullUrl) {
    const qsizetype n = qsizetype(items->size());
    // Created at full size, so that the slices can write to their own positions without a lock.
    std::shared_ptr<MediaList> list = fullUrl ? std::make_shared<MediaList>(items->size()) : nullptr;
    std::atomic<bool> markers{false};
    std::atomic<bool> legacyItemIds{false};
    std::atomic<bool> legacySeriesIds{false};
    std::atomic<bool> episodes{false};
    std::atomic<bool> series{false};
    const auto pass = [&](qsizetype begin, qsizetype end) {
        std::optional<M3uCatalogRestorer> restorer;  // one a chunk: no text shared between threads
        MediaItem::Utf8Scratch scratch;
        if (fullUrl) restorer.emplace(*fullUrl);
        // The findings are gathered in locals and published once at the end of the slice, instead
        // of having the threads share the atomics for each item.
        bool left = false;
        bool oldIds = false;
        bool oldSeries = false;
        bool e = false;
        bool s = false;
        for (qsizetype i = begin; i < end; ++i) {
            const MediaItemPtr& item = (*items)[std::size_t(i)];
            // Once a finding is true, the test is skipped for the rest of the slice.
            oldIds = oldIds || hasLegacyM3uItemId(*item);
            oldSeries = oldSeries || hasLegacySeriesId(*item);
            e = e || item->kind() == MediaKind::episode;
            s = s || item->kind() == MediaKind::series;
            if (restorer) {
                RestoredM3uItem one = restorer->restore(item);
                (*list)[std::size_t(i)] = std::move(one.item);
                // Here a marker counts when it is still there after the restoring; without an
                // address, the stored text itself is tested.
                left = left || one.markersLeft;
            } else {
                left = left || (mayHoldMarkers(*item, scratch) && hasSensitiveMarkers(item->url()));
            }
        }
        for (const auto& [flag, value] :
             {std::pair{&markers, left}, std::pair{&legacyItemIds, oldIds}, std::pair{&legacySeriesIds, oldSeries},
              std::pair{&episodes, e}, std::pair{&series, s}})
            if (value) *flag = true;
    };
    if (large(std::size_t(n)))
        parallelFor(n, kChunk, pass);
    else
        pass(0, n);
    return {list ? SharedMediaList(std::move(list)) : items,
            markers.load(),
            legacyItemIds.load(),
            legacySeriesIds.load(),
            episodes.load(),
            series.load()};
}

// The outcome of a repair. The two maps lead from old item ids and old series ids to the new ones,
// and the saved watch state is carried over with them. The repaired list itself is found inside
// the index.
struct RepairedM3u {
    IdMap legacyIds;
    IdMap legacyParents;
    bool markers = false;
    bool enrich = false;
    CatalogIndexBuild index;
};

// The repairs of a stored M3U list, in one go on a worker for a large one: addresses restored,
// old ids migrated, a list of episodes without series given its series, the index built.
RepairedM3u repairM3uCatalog(SharedMediaList asRead, const std::optional<QString>& fullUrl) {
    traceStartupStep("repair-begin");
    RepairedM3u out;
    RestorePass pass = restorePass(asRead, fullUrl);
    traceStartupStep("repair-restored");
    if (pass.legacyItemIds) {
        // Old ids are made from the stored (masked) addresses: migrated first, then restored.
        MigratedCatalog migrated = migrateLegacyM3uItemIds(asRead);
        out.legacyIds = std::move(migrated.idMap);
        // The result of the first pass is dropped, since its items still have the old ids. This
        // second pass also finds the flags anew, for the migrated list.
        pass = restorePass(migrated.items, fullUrl);
    }
    // The list as read is not needed from here on; if no one else holds it, its memory is released
    // before the index is built.
    asRead.reset();
    out.markers = pass.markers;
    SharedMediaList items = std::move(pass.items);
    const bool episodes = pass.episodes;
    bool seriesItems = pass.series;
    if (pass.legacySeriesIds) {
        MigratedCatalog series = migrateLegacySeriesIds(items);
        items = std::move(series.items);
        out.legacyParents = std::move(series.idMap);
        // It drops old series that no episode points to: the series may all be gone.
        seriesItems = anyInChunks(qsizetype(items->size()), [&items](qsizetype begin, qsizetype end) {
            for (qsizetype i = begin; i < end; ++i)
                if ((*items)[std::size_t(i)]->kind() == MediaKind::series) return true;
            return false;
        });
    }
    // A list that already has series items is left as it is; normalizing is for episodes that have
    // none.
    if (episodes && !seriesItems) items = shared(normalizeM3u(*items, m3uLogoIdsOfEpisodes(*items)));
    // Uses the value from before the normalizing, so a list that was given its series just above
    // is not marked for enrichment.
    out.enrich = episodes && seriesItems;
    traceStartupStep("repair-index-begin");
    out.index = CatalogIndex::build(std::move(items));
    traceStartupStep("repair-indexed");
    return out;
}

// The repair of a stored M3U list made by the read ahead, without the playlist's address: the
// same as the one with it when no address in the list carries a marker to restore.
struct PreparedM3u {
    // Kept so that preparedRepair can check that the list being loaded is the one this repair was
    // made from.
    SharedMediaList input;  // the list as read
    RepairedM3u repaired;
    bool addressMarkers = false;  // some stream or image address carries one
};

// Looks at image addresses as well as stream addresses, whereas the markers flag of restorePass
// speaks of stream addresses alone.
bool holdsAddressMarkers(const MediaList& items) {
    return anyInChunks(qsizetype(items.size()), [&items](qsizetype begin, qsizetype end) {
        MediaItem::Utf8Scratch scratch;
        for (qsizetype i = begin; i < end; ++i) {
            const MediaItem& item = *items[std::size_t(i)];
            if ((mayHoldMarkers(item, scratch) && hasSensitiveMarkers(item.url())) ||
                (mayHoldMarkers(item, scratch, MediaItem::Text::imageUrl) && hasSensitiveMarkers(item.imageUrl())))
                return true;
        }
        return false;
    });
}

// The prepared repair when it holds for `asRead` and the stored address: made from the very items.
std::optional<RepairedM3u> preparedRepair(const std::shared_ptr<void>& ahead, const MediaList& asRead,
                                          const std::optional<QString>& fullUrl) {
    // The cast is unchecked: the pointer has to come from prepareAhead. A null one stays null and
    // means that nothing was prepared.
    const auto prepared = std::static_pointer_cast<PreparedM3u>(ahead);
    if (!prepared || !prepared->input) return std::nullopt;
    // The preparation ran without an address. Without one now, the outcome would be the same and
    // it can be used. With one, it holds only if there was no marker to fill in and no old item id
    // to migrate.
    if (fullUrl && (prepared->addressMarkers || !prepared->repaired.legacyIds.isEmpty())) return std::nullopt;
    // With both ends given, lists of different length compare as unequal instead of being read
    // past the shorter one.
    if (!std::equal(asRead.begin(), asRead.end(), prepared->input->begin(), prepared->input->end()))
        return std::nullopt;
    // Moved out, so the prepared object serves one load; the caller gives up its pointer in the
    // same step.
    return std::move(prepared->repaired);
}

// A keyring that cannot be reached holds nothing for the key, as far as the cached list goes.
QFuture<std::optional<QString>> withoutKeyringFailure(QFuture<std::optional<QString>> read, QObject* context) {
    // Turns a SecureStoreError alone into no address. Another failure stays in the future and
    // reaches whoever asks for the result.
    return thenOn(read, context, [](QFuture<std::optional<QString>> done) -> std::optional<QString> {
        try {
            return done.result();
        } catch (const SecureStoreError& e) {
            qCWarning(logApp) << "the address of a cached playlist could not be read:" << e.what();
            return std::nullopt;
        }
    });
}

}  // namespace

// The state of one load, shared by its continuations. A step takes what the one before left: the
// list as read, then the repaired items with or without an index, and last the flags that decide
// on saving and follow-up work.
struct StartupCatalog::Load {
    PlaylistProfile profile;
    OperationStamp stamp;
    OwnerTest owns;
    // May be called more than once; after the first call it has no further effect.
    std::function<void()> endCacheRead;
    MediaList read;          // the list as read, until repair takes it
    SharedMediaList asRead;  // the same, kept to compare with (M3U)
    SharedMediaList items;
    QFuture<std::optional<QString>> endpoint;  // M3U: the full playlist URL, read with the list
    std::optional<CatalogIndexBuild> index;    // the index of `items`, when a worker built it
    std::shared_ptr<void> ahead;               // M3U: the read ahead's repair of `read`
    bool cleaned = false;                      // the Xtream cleaning changed something
    IdMap legacyIds;
    IdMap legacyParents;
    bool markers = false;  // some stream URL still carries masked secrets
    bool enrich = false;
    SavedIdRemapFlags remap;
};

StartupCatalog::StartupCatalog(AppCore& core) : c_(core) {}

// Does the M3U repair as part of the read ahead, where the playlist's address is not known, hence
// the nullopt. Other types and empty lists give null, which preparedRepair takes as nothing
// prepared.
std::shared_ptr<void> StartupCatalog::prepareAhead(PlaylistType type, const MediaList& items) {
    if (type != PlaylistType::m3u || items.empty()) return nullptr;
    auto prepared = std::make_shared<PreparedM3u>();
    prepared->input = shared(items);
    prepared->addressMarkers = holdsAddressMarkers(items);
    prepared->repaired = repairM3uCatalog(prepared->input, std::nullopt);
    return prepared;
}

// An empty answer means that no cache read is under way and there is nothing to wait for.
std::optional<QFuture<void>> StartupCatalog::cacheRead() const {
    if (!cacheRead_) return std::nullopt;
    return cacheRead_->future;
}

// Tells whether the endpoint in the profile can itself be fetched again. A plain path fails for
// want of a host, an ftp address by its scheme, and an address with masked secrets because the
// real ones are missing from it.
bool StartupCatalog::isRefreshablePlainM3uEndpoint(const QString& endpoint) {
    if (endpoint == kLocalFileEndpoint || hasSensitiveMarkers(endpoint)) return false;
    const QUrl url(endpoint, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

QFuture<void> StartupCatalog::load() {
    return loadStartupCatalog();
}

QFuture<void> StartupCatalog::loadStartupCatalog() {
    c_.state().setStartupCatalogLoading(true);
    const AppSession& session = c_.session();
    // Bound to the source's id, so that the end of the load can tell whether it still speaks for
    // the active source.
    const OperationStamp stamp = session.stamp(session.profileId());

    auto signal = std::make_shared<QPromise<void>>();
    signal->start();
    cacheRead_ = CacheRead{signal, signal->future()};
    // Called in apply, before the refresh of an empty cache and at the end of the load, so it has
    // to bear repetition. The member is cleared only while it holds this load's signal: an older
    // load that ends late leaves the signal of a newer one alone.
    auto endCacheRead = [this, signal] {
        if (!signal->future().isFinished()) signal->finish();
        if (cacheRead_ && cacheRead_->signal == signal) cacheRead_.reset();
    };

    // A throw from the start of the load becomes a failed future, so the end below runs for it as
    // well.
    const QFuture<void> loaded = attempt([&] { return loadCachedCatalog(endCacheRead); });
    return thenOn(loaded, &context_, [this, stamp, endCacheRead](QFuture<void> done) {
        const AppSession& s = c_.session();
        bool told = false;
        try {
            done.waitForFinished();
        } catch (...) {
            // A load that is no longer current keeps its error to itself; shown, it would appear
            // beside another source.
            if (s.isCurrent(stamp)) {
                c_.state().setCatalogError(catalogLoadError(std::current_exception()));
                told = true;
            }
        }
        // A newer refresh leaves the loading flag to this load.
        if (s.matches(stamp.sourcePart()) && c_.state().isLoading()) {
            c_.state().setLoading(false);
            told = true;
        }
        // One notification covers both an error and the end of loading, and none is sent when
        // neither changed.
        if (told) c_.notify(AppDomain::catalog);
        // Needed for loads that ended before apply: without it a refresh waiting for the cache
        // read would wait on.
        endCacheRead();
        c_.state().setStartupCatalogLoading(false);
        // A refresh that came due during the load was held back until now. Whether it is still due
        // is asked again, because a load that finds no cached items refreshes the source itself.
        if (c_.state().autoRefreshPending()) {
            c_.state().setAutoRefreshPending(false);
            if (c_.scheduler() && c_.scheduler()->isDue()) c_.onAutoRefreshDue();
        }
    });
}

QFuture<void> StartupCatalog::loadCachedCatalog(std::function<void()> endCacheRead) {
    const std::optional<PlaylistProfile>& active = c_.session().profile();
    if (!active) return doneFuture();
    auto load = std::make_shared<Load>();
    load->profile = *active;
    load->endCacheRead = std::move(endCacheRead);
    const QString id = active->id;
    load->stamp = c_.session().stamp(id);
    load->owns = c_.session().currentTest(load->stamp);

    if (load->profile.type == PlaylistType::m3u) {
        // A list read ahead that no account changes is taken without waiting for the keyring.
        const QString path = c_.store().catalogPath(id);
        // Three cases follow. A finished read ahead is taken at once. One still running is waited
        // for on a worker, as the wait would block the UI thread here. With neither, the file is
        // read in the usual way.
        bool running = false;
        if (std::optional<MediaList> ahead = CatalogPrefetch::takeForAnyAccount(path, false, &running))
            return readAhead(load, std::move(*ahead));
        if (running)
            return thenOn(runOnWorker([path] { return CatalogPrefetch::takeForAnyAccount(path, true); }), &context_,
                          [this, load](QFuture<std::optional<MediaList>> done) -> QFuture<void> {
                              // The read ahead may still end without a list, and then the file is
                              // read after all.
                              std::optional<MediaList> ahead = done.takeResult();
                              if (ahead) return readAhead(load, std::move(*ahead));
                              return readStored(load);
                          });
    }
    return readStored(load);
}

// Starts the read of the address without waiting for it; the repair waits for it later, and an
// empty list does not need it.
QFuture<void> StartupCatalog::readAhead(std::shared_ptr<Load> load, MediaList items) {
    load->endpoint = withoutKeyringFailure(c_.store().loadM3uEndpoint(load->profile.id), &context_);
    return afterRead(load, std::move(items));
}

QFuture<void> StartupCatalog::readStored(std::shared_ptr<Load> load) {
    const QString id = load->profile.id;
    // The list is taken from its future, not copied: each step below has the only reference.
    return thenOn(c_.store().catalogAccount(id), &context_,
                  [this, id, load](QFuture<SourceCredentials> account) -> QFuture<void> {
                      traceStartupStep("catalog-account");
                      const QFuture<MediaList> read = attempt([&] {
                          // For the other types a failed account read is not caught: it fails the
                          // load, and loadStartupCatalog sets the catalog error from it.
                          if (load->profile.type != PlaylistType::m3u)
                              return c_.store().loadCatalog(id, account.result());
                          // A playlist's list opens without the keyring: only its masked addresses
                          // need it, and those stay masked until the repair or a refresh mends them.
                          load->endpoint = withoutKeyringFailure(c_.store().loadM3uEndpoint(id), &context_);
                          // Stays empty when the account cannot be read, and the playlist's list
                          // is then opened with empty credentials.
                          SourceCredentials stored;
                          try {
                              stored = account.result();
                          } catch (const SecureStoreError& e) {
                              qCWarning(logApp) << "the account of a cached playlist could not be read:" << e.what();
                          }
                          return c_.store().loadCatalog(id, stored);
                      });
                      return thenOn(read, &context_, [this, load](QFuture<MediaList> done) -> QFuture<void> {
                          MediaList items;
                          try {
                              // Only a CatalogReadException leaves the list empty here; other
                              // failures end the load as failed.
                              items = done.takeResult();
                          } catch (const CatalogReadException&) {
                              // An unreadable file is an empty cache.
                          }
                          return afterRead(load, std::move(items));
                      });
                  });
}

QFuture<void> StartupCatalog::afterRead(std::shared_ptr<Load> load, MediaList items) {
    traceStartupStep("catalog-read-taken");
    // May have been made from a different list; preparedRepair compares the items before it is
    // used.
    if (load->profile.type == PlaylistType::m3u) load->ahead = CatalogPrefetch::takePrepared();
    if (!load->owns()) return doneFuture();
    // Nothing in the cache. A local file cannot be fetched again, so the user is told; for other
    // sources a refresh brings the catalog.
    if (items.empty()) {
        if (load->profile.endpoint == kLocalFileEndpoint) {
            c_.state().setCatalogError(CatalogLoadError::localFileUnreadable);
            return doneFuture();
        }
        // Must come before the refresh. A refresh may be waiting for the cache read to end while
        // this load waits for the refresh, and the two would hold each other up.
        load->endCacheRead();
        return drop(c_.sourceRefresh().refresh(), &context_, logApp(),
                    "the refresh of a source without a cached catalog");
    }
    load->read = std::move(items);
    return repair(load);
}

QFuture<void> StartupCatalog::repair(std::shared_ptr<Load> load) {
    // Read before the list is moved away, because the choice between worker and calling thread
    // needs it.
    const std::size_t size = load->read.size();
    switch (load->profile.type) {
        case PlaylistType::xtream: {
            struct Cleaned {
                bool changed = false;
                CatalogIndexBuild index;
            };
            // The only copy of the list: cleaned where it lies.
            QFuture<Cleaned> cleaned = offUiFor(size, [items = std::move(load->read)]() mutable {
                std::atomic<bool> changed{false};
                const auto clean = [&](qsizetype begin, qsizetype end) {
                    // The slices do not overlap, so they can be changed in parallel without a
                    // lock; the flag is the one thing they share, and it is atomic.
                    if (sanitizeCachedXtreamInPlace(
                            std::span(items).subspan(std::size_t(begin), std::size_t(end - begin))))
                        changed = true;
                };
                if (large(items.size()))
                    parallelFor(qsizetype(items.size()), kChunk, clean);
                else
                    clean(0, qsizetype(items.size()));
                Cleaned result;
                result.changed = changed.load();
                result.index = CatalogIndex::build(shared(std::move(items)));
                return result;
            });
            return thenOn(cleaned, &context_, [this, load](QFuture<Cleaned> done) -> QFuture<void> {
                Cleaned result = done.takeResult();
                if (!load->owns()) return doneFuture();
                load->cleaned = result.changed;
                // Shares the list held by the index before the index itself is moved. The save and
                // the detail cache read it from here.
                load->items = result.index.items;
                load->index = std::move(result.index);
                return apply(load);
            });
        }
        // Nothing is repaired and no index is built for this type, so apply hands the index the
        // items alone.
        case PlaylistType::stb: load->items = shared(std::move(load->read)); return apply(load);
        case PlaylistType::m3u: break;
    }
    load->asRead = shared(std::move(load->read));
    // The repaired list, made ahead or now, goes on the same way.
    const auto applyRepaired = [this, load](RepairedM3u result) {
        load->items = result.index.items;
        load->legacyIds = std::move(result.legacyIds);
        load->legacyParents = std::move(result.legacyParents);
        load->markers = result.markers;
        load->enrich = result.enrich;
        load->index = std::move(result.index);
        return apply(load);
    };
    return thenOn(
        load->endpoint, &context_,
        [load, applyRepaired, this](QFuture<std::optional<QString>> stored) -> QFuture<void> {
            traceStartupStep("catalog-endpoint");
            const std::optional<QString> fullUrl = stored.result();
            // The wait for the address may have lasted past a change of source, so the test comes
            // before the prepared repair is even compared.
            if (!load->owns()) return doneFuture();
            // Emptied in the same step, so that the prepared data does not stay with the load when
            // it turns out not to fit.
            if (std::optional<RepairedM3u> ahead =
                    preparedRepair(std::exchange(load->ahead, nullptr), *load->asRead, fullUrl)) {
                traceStartupStep("catalog-repaired-ahead");
                return applyRepaired(std::move(*ahead));
            }
            QFuture<RepairedM3u> repaired = offUiFor(
                load->asRead->size(), [items = load->asRead, fullUrl] { return repairM3uCatalog(items, fullUrl); });
            return thenOn(repaired, &context_, [load, applyRepaired](QFuture<RepairedM3u> finished) -> QFuture<void> {
                traceStartupStep("catalog-repaired-taken");
                RepairedM3u result = finished.takeResult();
                if (!load->owns()) return doneFuture();
                return applyRepaired(std::move(result));
            });
        });
}

// Runs up to the notification without a wait. The callers have tested ownership directly before,
// so it is not asked again here.
QFuture<void> StartupCatalog::apply(std::shared_ptr<Load> load) {
    const PlaylistProfile& profile = load->profile;
    if (profile.type == PlaylistType::xtream || profile.type == PlaylistType::stb)
        c_.detailCache().rebuildFromCatalog(*load->items, profile.id, *load->stamp.profileGeneration);
    if (load->index) {
        // An index built on a worker is taken over as it is; building it here for a large list
        // would hold up the screens.
        c_.catalogIndex().apply(std::move(*load->index));
        load->index.reset();
    } else {
        c_.catalogIndex().apply(load->items);
    }
    c_.state().setCatalogError(std::nullopt);
    // After the index is applied, because the remapping looks ids up in it, and before the
    // notification, so that the screens are not told of new ids while the saved ones still carry
    // the old.
    if (profile.type == PlaylistType::m3u)
        load->remap = remapSavedSeriesFavorites(c_.favorites(), c_.catalogIndex(),
                                                {.legacyIds = load->legacyIds, .legacyParents = load->legacyParents});
    traceStartupStep("catalog-applied");
    // The library counts as loaded as soon as it can be shown; saving and follow-up work go on
    // behind it.
    c_.state().setLoading(false);
    c_.notify(AppDomain::catalog);
    traceStartupStep("catalog-notified");
    load->endCacheRead();  // a waiting refresh may go on from here
    return saveRepaired(load);
}

QFuture<void> StartupCatalog::saveRepaired(std::shared_ptr<Load> load) {
    const PlaylistProfile& profile = load->profile;
    switch (profile.type) {
        case PlaylistType::xtream: {
            // The cleaning changed nothing, so the file already holds this list and is not written
            // again.
            if (!load->cleaned) return followUp(load);
            QFuture<void> saved = c_.catalogStore().saveSerialized(profile.id, *load->items, load->owns);
            return thenOn(saved, &context_, [this, load](QFuture<void> done) {
                done.waitForFinished();
                return followUp(load);
            });
        }
        case PlaylistType::stb: return followUp(load);
        case PlaylistType::m3u: break;
    }

    // The list as it would be written, and whether the file already holds the same.
    struct Masked {
        MediaList items;
        bool same = false;
    };
    // The items in memory may carry restored addresses, which are masked again before they go to
    // the file. The comparison is therefore made with the masked form: a list whose only change
    // was the restoring compares equal and is not written.
    QFuture<Masked> masked = offUiFor(load->items->size(), [items = load->items, asRead = std::move(load->asRead)] {
        Masked out;
        out.items = mapInChunks(*items, [](MediaList chunk) { return sanitizeM3uCatalog(std::move(chunk)); });
        out.same = sameItemsInChunks(out.items, *asRead);
        if (out.same) out.items = {};  // unused: freed here rather than on the UI thread
        return out;
    });
    load->asRead.reset();
    QFuture<void> saved = thenOn(masked, &context_, [this, load](QFuture<Masked> done) -> QFuture<void> {
        Masked result = done.takeResult();
        if (result.same) return doneFuture();
        return c_.catalogStore().saveSerialized(load->profile.id, std::move(result.items), load->owns);
    });
    return thenOn(saved, &context_, [this, load](QFuture<void> done) -> QFuture<void> {
        // A failed save rethrows here and ends the load. The remapped watch state is thus not
        // stored against a file that still has the old ids.
        done.waitForFinished();
        if (!load->owns()) return doneFuture();
        QFuture<void> remapped = persistRemappedFavorites(load->remap, load->profile.id, load->owns);
        return thenOn(remapped, &context_, [this, load](QFuture<void> persisted) -> QFuture<void> {
            try {
                persisted.waitForFinished();
            } catch (...) {
                // A watch state that could not be written is reported, and the load goes on with
                // the items it has.
                reportStorageFailure(StorageFailure::write, std::current_exception());
            }
            if (!load->enrich) return followUp(load);
            if (!load->owns()) return doneFuture();
            // The enrichment is awaited, so the follow-up work, which may start a refresh or the
            // upgrade probe, does not run beside it.
            return thenOn(enrichCachedM3u(load->profile, load->items, load->owns), &context_,
                          [this, load](QFuture<void> enriched) {
                              enriched.waitForFinished();
                              return followUp(load);
                          });
        });
    });
}

QFuture<void> StartupCatalog::persistRemappedFavorites(SavedIdRemapFlags remap, const QString& profileId,
                                                       OwnerTest owns) {
    // The write may take place after this call has returned, so the ownership test goes along with
    // it through canCommit instead of being asked once here.
    const AppSession* session = &c_.session();
    return c_.favorites().persist(
        profileId,
        {.watchlist = remap.watchlist, .recent = remap.recent, .watched = remap.watched, .resume = remap.resume},
        [session, owns = std::move(owns)] { return session->canCommit(owns); });
}

// Adds the panel's metadata to a cached playlist that has not had it yet. The result goes to the
// index and the screens first and then, masked, to the file. Ownership is tested between the
// waits, because the source may change during the requests.
QFuture<void> StartupCatalog::enrichCachedM3u(const PlaylistProfile& profile, SharedMediaList items, OwnerTest owns) {
    const QString id = profile.id;
    QFuture<bool> needed = needsM3uCacheEnrichment(c_.store().m3uEnrichmentFlagReader(), id, *items, &context_);
    return thenOn(needed, &context_, [this, id, items, owns](QFuture<bool> need) -> QFuture<void> {
        if (!need.result() || !owns()) return doneFuture();
        return thenOn(
            c_.store().loadM3uEndpoint(id), &context_,
            [this, id, items, owns](QFuture<std::optional<QString>> stored) -> QFuture<void> {
                const std::optional<QString> endpoint = stored.result();
                // Without a full address there is no account to ask, and one with masked secrets
                // would not open it.
                if (!owns() || !endpoint || hasSensitiveMarkers(*endpoint)) return doneFuture();
                QFuture<M3uEnrichmentResult> enriched = enrichM3uWithXtreamMetadata(
                    c_.xtream(), *items, *endpoint, {}, m3uPrioritySeriesKeys(c_.favorites(), c_.catalogIndex()));
                return thenOn(enriched, &context_, [this, id, owns](QFuture<M3uEnrichmentResult> done) {
                    M3uEnrichmentResult result = done.takeResult();
                    if (!owns()) return doneFuture();
                    QFuture<MediaList> normalized =
                        shouldNormalizeM3uOnWorker(result.items)
                            ? normalizeM3uOnWorker(std::move(result.items), std::move(result.m3uLogoIds))
                            : readyFuture(normalizeM3u(result.items, result.m3uLogoIds));
                    return thenOn(normalized, &context_, [this, id, owns](QFuture<MediaList> finished) {
                        MediaList list = finished.takeResult();
                        if (!owns()) return doneFuture();
                        c_.catalogIndex().apply(list);
                        c_.notify(AppDomain::catalog);
                        // Works on a copy: the list just shown keeps its usable addresses, and the
                        // masked one is meant for the file.
                        QFuture<MediaList> masked = offUiFor(list.size(), [list] {
                            return mapInChunks(list,
                                               [](MediaList chunk) { return sanitizeM3uCatalog(std::move(chunk)); });
                        });
                        QFuture<void> saved = thenOn(masked, &context_, [this, id, owns](QFuture<MediaList> m) {
                            return c_.catalogStore().saveSerialized(id, m.result(), owns);
                        });
                        return thenOn(saved, &context_, [this, id, owns](QFuture<void> written) {
                            written.waitForFinished();
                            // Set after the write and only if it succeeded: a failure has rethrown
                            // above, and the playlist remains open to enrichment on a later load.
                            if (owns()) c_.store().markM3uEnrichmentDone(id);
                        });
                    });
                });
            });
    });
}

// The last step of a load, after the saving. An M3U list ends in a refresh or an upgrade probe,
// depending on whether its stream addresses are usable.
QFuture<void> StartupCatalog::followUp(std::shared_ptr<Load> load) {
    if (!load->owns()) return doneFuture();
    const PlaylistProfile& profile = load->profile;
    // Dereferences the session's profile, so it has to be called directly after an ownership test,
    // as both callers below do.
    const auto probe = [this] {
        const AppSession& s = c_.session();
        c_.startUpgradeProbe(*s.profile(), s.stamp());
    };
    switch (profile.type) {
        case PlaylistType::xtream: return doneFuture();  // the automatic refresh decides
        case PlaylistType::stb: c_.stbVod().start(profile.id); return c_.stbVod().retireMarker(profile.id);
        case PlaylistType::m3u: break;
    }
    // The addresses carry no masks, so there is nothing to fetch again and the probe can start at
    // once.
    if (!load->markers) {
        probe();
        return doneFuture();
    }
    // Stored addresses that cannot be restored are useless: fetch the playlist again if its address
    // allows, else let the upgrade probe find the account.
    return thenOn(
        withoutKeyringFailure(c_.store().loadM3uEndpoint(profile.id), &context_), &context_,
        [this, load, probe](QFuture<std::optional<QString>> done) {
            const std::optional<QString> endpoint = done.result();
            if (!load->owns()) return;
            // A stored address decides alone when there is one. Otherwise the endpoint in the
            // profile is asked, and it must be a plain http or https address.
            if (endpoint ? !hasSensitiveMarkers(*endpoint) : isRefreshablePlainM3uEndpoint(load->profile.endpoint))
                startRefresh();
            else
                probe();
        });
}

// Nothing waits for this refresh: the cached list is already on the screens, and a failure goes to
// the log.
void StartupCatalog::startRefresh() {
    drop(c_.sourceRefresh().refresh(), &context_, logApp(), "the refresh of a source with unusable addresses");
}

}  // namespace oxlen

// Starts the read of the cached catalog before the application core asks for it. prepareAhead is
// handed along, so that an M3U list can arrive with its repair and index already made; the load
// picks both up through CatalogPrefetch.
void oxlen_app_prefetch() {
    // Called from the host's loading thread: a read ahead that cannot start only costs its time.
    try {
        oxlen::CatalogPrefetch::start(oxlen::standardSupportFolderAhead(), 8, &oxlen::StartupCatalog::prepareAhead);
    } catch (...) {
    }
}
