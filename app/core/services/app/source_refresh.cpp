/*
 * Reloads the active source's catalog from the network and commits it, or puts the old state back.
 * refresh() decides whether to start; refreshNow() claims the operation and creates a Run, which
 * load() fills by source type. The commit then goes in a fixed order: catalog index, catalog file,
 * watch state, profile. Between asynchronous steps the code asks run->owns(), so an overtaken
 * refresh ends with false and leaves the state to its successor. A storage failure in the commit
 * restores the snapshot made before the load. Account updates and the automatic refresh build on
 * the same stamps and ownership tests.
 */
#include "core/services/app/source_refresh.h"

#include "core/services/app/app_core.h"
#include "core/services/app/auto_refresh_scheduler.h"
#include "core/services/app/catalog_favorites.h"
#include "core/services/app/catalog_load_error.h"
#include "core/services/app/m3u_background_sync.h"
#include "core/services/app/playback_urls.h"
#include "core/services/app/retry_policy.h"
#include "core/services/app/source_addresses.h"
#include "core/services/app/source_onboarding.h"
#include "core/services/app/startup_catalog.h"
#include "core/services/catalog/catalog_sanitizing.h"
#include "core/services/catalog/catalog_transforms.h"
#include "core/services/catalog/url_secrets.h"
#include "core/services/library/catalog_index.h"
#include "core/services/library/detail_cache.h"
#include "core/services/library/favorites_controller.h"
#include "core/services/m3u/m3u_service.h"
#include "core/services/stalker/stalker_account.h"
#include "core/services/stalker/stalker_catalog.h"
#include "core/services/stalker/stalker_service.h"
#include "core/services/stalker/stalker_url.h"
#include "core/services/stalker/stb_vod_browser.h"
#include "core/services/storage/catalog_store.h"
#include "core/services/storage/local_store.h"
#include "core/services/storage/storage_errors.h"
#include "core/services/storage/storage_failure.h"
#include "core/services/xtream/m3u_enrichment.h"
#include "core/services/xtream/source_error.h"
#include "core/services/xtream/xtream_catalog.h"
#include "core/services/xtream/xtream_service.h"
#include "core/services/xtream/xtream_stream_urls.h"
#include "core/util/async.h"
#include "core/util/clock.h"
#include "core/util/log.h"

#include <QUrl>

namespace oxlen {

namespace {

// The limit itself still counts as small: 2000 items are handled on the calling thread, 2001 go to
// a worker.
constexpr std::size_t kInlineLimit = 2000;

// `fn` on a worker for a large list, here otherwise; its failure reaches the result either way.
template <class F>
auto offUiFor(std::size_t size, F fn) -> QFuture<std::invoke_result_t<F>> {
    if (size > kInlineLimit) return runOnWorker(std::move(fn));
    return attempt(fn);
}

// Ends a chain of writes: the failure is reported and swallowed, so what follows sees success. The
// future is already finished when this runs as a continuation; waitForFinished() is called to
// rethrow its error.
void reportWriteFailure(QFuture<void> done) {
    try {
        done.waitForFinished();
    } catch (...) {
        reportStorageFailure(StorageFailure::write, std::current_exception());
    }
}

}  // namespace

// All data of one refresh. Its continuations share ownership, so it lives until the last of them
// is done, even when a newer refresh has begun with a Run of its own.
struct SourceRefresh::Run {
    PlaylistProfile profile;
    // Taken right after the operation began; end() compares it to see whether the busy state is
    // still this refresh's.
    OperationStamp stamp;
    CancelToken cancel;
    // Built from `stamp`. Once it answers false, the steps stop without touching shared state.
    std::function<bool()> owns;
    // Set for portals only.
    std::optional<StbRefreshProgress> progress;
    // The rollback snapshot.
    SharedMediaList oldItems;
    // Belongs with oldItems: both are taken at the same moment, so a rollback restores a catalog
    // and the watch state that went with it.
    FavoritesSnapshot favorites;
    // What the load brought.
    MediaList raw;     // the playlist as parsed (M3U)
    // Filled by the load and moved out by commit(), so it must not be read after that.
    MediaList loaded;  // the new catalog
    // `loaded` after the merge with the known episodes: what the index shows and what the stored
    // copy is made from.
    MediaList applied;
    // Set by the Xtream load. When it is empty, finishCommit() asks for the account separately,
    // except for portals.
    std::optional<XtreamAccount> account;
    QString storedPortal;
    QString mac;
    // The address the portal load ended up with. saveProfile() compares it with storedPortal to
    // decide whether the stored one changes.
    QString portalUsed;
    std::optional<QDateTime> expiry;
    // The profile as it was saved; finishCommit() hands it to the session.
    PlaylistProfile updated;
};

SourceRefresh::SourceRefresh(AppCore& core) : c_(core) {}

// Defined here because M3uBackgroundSync, which this class owns, is a complete type in this place.
SourceRefresh::~SourceRefresh() = default;

// ---- The refresh ----

QFuture<void> SourceRefresh::refresh() {
    const AppSession& session = c_.session();
    const std::optional<PlaylistProfile>& active = session.profile();
    // A local file has no address to load from again, so the call completes at once and
    // successfully.
    if (!active || active->endpoint == kLocalFileEndpoint) return doneFuture();
    // A copy, since `active` refers to the session's own profile, which can change before the
    // continuation below runs.
    const PlaylistProfile asked = *active;
    const auto start = [this, asked]() -> QFuture<void> {
        // Read again at the actual start: after the wait for the cache the session may hold a
        // newer version of the profile, for example with another name.
        const PlaylistProfile target = c_.session().profile() ? *c_.session().profile() : asked;
        QFuture<void> run = refreshNow(target);
        // Stored after refreshNow(), which begins the new operation. The stamp taken here is
        // therefore this refresh's own, and a waiting call can recognise it; taken before, it
        // would name the preceding operation.
        lastRefresh_ = std::make_pair(c_.session().operationStamp(), run);
        return run;
    };
    const std::optional<QFuture<void>> cacheRead = c_.startupCatalog().cacheRead();
    if (!cacheRead) return start();
    // The start-up has not shown its cached catalog yet: a refresh now would race it.
    const OperationStamp before = session.stamp(asked.id);
    return thenOn(*cacheRead, &context_, [this, before, start](QFuture<void>) {
        const AppSession& s = c_.session();
        // The wait may have been long. A reset or a source operation that runs by now goes first,
        // and this request ends quietly.
        if (s.resetDepth() > 0 || c_.state().sourceOperationCount() > 0) return doneFuture();
        if (!s.matches(before.sourcePart())) return doneFuture();
        // The source is the same but the operation is not. When two calls wait for the cache, the
        // first starts a refresh; the second then finds the operation changed and returns the
        // first one's future, so there is one load for both.
        if (!s.matches(before.operationPart())) {
            // Another refresh began meanwhile: its result is this one's.
            if (lastRefresh_ && s.matches(lastRefresh_->first)) return lastRefresh_->second;
            return doneFuture();
        }
        return start();
    });
}

// Takes over from a refresh that still runs instead of waiting for it: the new operation ends the
// older one's ownership, and its later steps then stop by themselves.
QFuture<void> SourceRefresh::refreshNow(const PlaylistProfile& profile) {
    AppSession& session = c_.session();
    // A finished upgrade's banner of this source goes; one that still checks stays.
    if (c_.firstUse().onboarding) c_.onboarding().clearCompletedUpgradeStatusFor(profile.id);

    auto run = std::make_shared<Run>();
    run->profile = profile;
    // Must come before the stamp. Taken earlier, the stamp would name the previous operation, and
    // end() would never clear the busy state set below.
    session.beginBusyOperation();
    run->stamp = session.stamp(profile.id);
    run->cancel = session.startRefreshCancel();
    run->owns = session.currentTest(run->stamp);
    if (profile.type == PlaylistType::stb) run->progress = c_.stbVod().refreshStarted(profile.id, run->owns);
    session.setBusy(true);
    c_.notify(AppDomain::operation);

    const auto start = [this, run] {
        // The snapshot is made when the load starts and not at the top of the function, so that an
        // upgrade still settling has put its changes back first.
        run->oldItems = c_.catalogIndex().items();
        run->favorites = c_.favorites().snapshot();
        return thenOn(load(run), &context_, [this, run](QFuture<bool> loaded) {
            // The load can take long, so ownership is asked once more before anything shared is
            // changed. False is a quiet end, not an error.
            if (!loaded.result() || !run->owns()) return readyFuture(false);
            return commit(run);
        });
    };
    // An upgrade this refresh overtook while it moved the watch state or saved the account puts
    // the playlist's catalog and watch state back first: those are what a rollback restores.
    const QFuture<void> settled = c_.firstUse().onboarding ? c_.onboarding().activationsSettled() : doneFuture();
    // attempt() turns a throw during the start into a failed future. The continuation below then
    // runs in that case too and clears the busy state.
    const QFuture<bool> steps = attempt([&] {
        return settled.isFinished() ? start() : thenOn(settled, &context_, [run, start](QFuture<void>) {
            return run->owns() ? start() : readyFuture(false);
        });
    });
    // The common end of success, quiet stop and failure. A cancelled retry counts as a quiet stop:
    // no error is kept and `succeeded` stays false.
    return thenOn(steps, &context_, [this, run](QFuture<bool> f) {
        bool succeeded = false;
        std::exception_ptr error;
        try {
            succeeded = f.result();
        } catch (const CatalogRetryCancelled&) {
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            // Only the owner may show its error in the app state. An overtaken refresh that was
            // cancelled drops its error; one that failed by itself still passes it to its caller.
            if (run->owns())
                c_.state().setCatalogError(catalogLoadError(error));
            else if (run->cancel.isCancelled())
                error = nullptr;  // stopped by its successor
        }
        // After the error was set, so that the one notification in end() carries it, and before
        // the rethrow, which would otherwise leave the app busy.
        end(run);
        if (error) std::rethrow_exception(error);
        if (!succeeded) return;
        // The probe gets the session's profile and not the run's, because the commit has replaced
        // it there.
        if (run->profile.type == PlaylistType::m3u && run->owns() && c_.session().profile())
            c_.startUpgradeProbe(*c_.session().profile(), run->stamp);
        // Reached after a success only. runAutoRefresh() sets the time of the next try after a
        // failure.
        if (c_.scheduler()) c_.scheduler()->markRefreshed();
    });
}

// Runs once for each Run, whether it succeeded or not. The token and the portal progress are given
// back even by an overtaken refresh; the page loading starts again only for the owner.
void SourceRefresh::end(const RunPtr& run) {
    AppSession& session = c_.session();
    session.releaseRefreshCancel(run->cancel);
    if (run->progress) {
        c_.stbVod().refreshEnded(*run->progress);
        if (run->owns()) c_.stbVod().start(run->profile.id);
    }
    // An overtaken refresh leaves the busy state alone: it belongs to the newer operation, which
    // clears it at its own end.
    if (session.matches(run->stamp.operationPart())) {
        session.setBusy(false);
        // The refresh's outcome: the catalog and the profile it committed, or its error.
        c_.notify(AppDomain::source | AppDomain::catalog | AppDomain::operation);
    }
}

QFuture<bool> SourceRefresh::load(RunPtr run) {
    switch (run->profile.type) {
        case PlaylistType::m3u: return loadM3u(std::move(run));
        case PlaylistType::stb: return loadStb(std::move(run));
        case PlaylistType::xtream: return loadXtream(std::move(run));
    }
    return readyFuture(false);
}

// Four asynchronous stages: the stored address, the download with parsing, the enrichment with
// Xtream data, and the normalising. Only the last one sets run->loaded, so a stop in between
// leaves no half-made catalog.
QFuture<bool> SourceRefresh::loadM3u(RunPtr run) {
    const QString id = run->profile.id;
    return thenOn(c_.store().loadM3uEndpoint(id), &context_, [this, run](QFuture<std::optional<QString>> stored) {
        // The store's address comes first; the profile's endpoint is the fallback when nothing is
        // stored.
        const QString endpoint = stored.result().value_or(run->profile.endpoint);
        if (!run->owns()) return readyFuture(false);
        // Thrown before a request goes out. Nothing has been applied yet, so the old catalog stays
        // as it is.
        if (hasSensitiveMarkers(endpoint)) throw SourceError::sourceNoLongerAvailable();
        M3uService& m3u = c_.m3u();
        const CancelToken cancel = run->cancel;
        // The closure holds its values itself, since a retry can call it after this continuation
        // has returned. The second function ends the retries once the refresh has lost ownership.
        QFuture<M3uPlaylist> playlist =
            retryTransient<M3uPlaylist>([&m3u, endpoint, cancel] { return m3u.loadUrl(endpoint, cancel); },
                                        [owns = run->owns] { return !owns(); }, c_.timers(), &context_);
        return thenOn(playlist, &context_, [this, run, endpoint](QFuture<M3uPlaylist> done) {
            // Kept as parsed, before the enrichment: commitWatchState() needs these items to map
            // saved series to their new ids.
            run->raw = done.result().items;
            if (!run->owns()) return readyFuture(false);
            const auto cancelled = [owns = run->owns, cancel = run->cancel] { return !owns() || cancel.isCancelled(); };
            QFuture<M3uEnrichmentResult> enriched = enrichM3uWithXtreamMetadata(
                c_.xtream(), run->raw, endpoint, cancelled, m3uPrioritySeriesKeys(c_.favorites(), c_.catalogIndex()));
            return thenOn(enriched, &context_, [this, run](QFuture<M3uEnrichmentResult> e) {
                M3uEnrichmentResult result = e.result();
                if (!run->owns()) return readyFuture(false);
                // Recorded before the commit. A later rollback restores the catalog and the watch
                // state, but does not take this mark back.
                c_.store().markM3uEnrichmentDone(run->profile.id);
                if (!run->owns()) return readyFuture(false);
                QFuture<MediaList> normalised =
                    shouldNormalizeM3uOnWorker(result.items)
                        ? normalizeM3uOnWorker(std::move(result.items), std::move(result.m3uLogoIds))
                        : readyFuture(normalizeM3u(result.items, result.m3uLogoIds));
                return thenOn(normalised, &context_, [run](QFuture<MediaList> n) {
                    run->loaded = n.result();
                    return true;
                });
            });
        });
    });
}

// Loads with the stored portal and MAC. Both are also kept in the Run, because saveProfile() needs
// them when the portal's address has moved.
QFuture<bool> SourceRefresh::loadStb(RunPtr run) {
    return thenOn(c_.store().requireStbCredentials(run->profile.id), &context_, [this, run](QFuture<StbCredentials> f) {
        const StbCredentials stored = f.result();
        if (!run->owns()) return readyFuture(false);
        run->storedPortal = stored.portal;
        run->mac = stored.mac;
        StalkerService& stalker = c_.stalker();
        const StalkerAccount account{stored.portal, stored.mac};
        const CancelToken cancel = run->cancel;
        const StalkerPager::Progress progress = run->progress ? run->progress->callback : StalkerPager::Progress{};
        const QString id = run->profile.id;
        QFuture<StalkerCatalog> loaded = retryTransient<StalkerCatalog>(
            [&stalker, account, cancel, progress, id] { return stalker.load(account, cancel, progress, id); },
            [owns = run->owns] { return !owns(); }, c_.timers(), &context_);
        return thenOn(loaded, &context_, [this, run](QFuture<StalkerCatalog> done) {
            StalkerCatalog catalog = done.result();
            if (!run->owns()) return false;
            run->portalUsed = catalog.endpoint;
            run->expiry = catalog.expiry;
            // The movie and series pages browsed so far stay.
            MediaList items = std::move(catalog.items);
            // The commit replaces the whole index, so pages left out here would vanish. They are
            // read from the index now and not from oldItems, which also keeps pages that arrived
            // during the load. With 300 channels loaded and 280 channels and 40 movies in the
            // index, the result has 340 items.
            if (const SharedMediaList& now = c_.catalogIndex().items())
                for (const MediaItemPtr& item : *now)
                    if (item->kind() == MediaKind::movie || item->kind() == MediaKind::series) items.push_back(item);
            run->loaded = std::move(items);
            return true;
        });
    });
}

QFuture<bool> SourceRefresh::loadXtream(RunPtr run) {
    const QString endpoint = XtreamService::normalizeXtreamEndpoint(run->profile.endpoint.trimmed());
    // Checked on the normalised address and before the credentials are read, so a refused address
    // causes neither a store access nor a request.
    if (hasSensitiveUrl(endpoint) || hasSensitiveMarkers(endpoint))
        return failedFuture<bool>(std::make_exception_ptr(SourceError::sourceNoLongerAvailable()));
    return thenOn(c_.store().requireCredentials(run->profile.id), &context_,
                  [this, run, endpoint](QFuture<SourceCredentials> f) {
                      const SourceCredentials account = f.result();
                      if (!run->owns()) return readyFuture(false);
                      XtreamService& xtream = c_.xtream();
                      const CancelToken cancel = run->cancel;
                      QFuture<XtreamCatalog> loaded = retryTransient<XtreamCatalog>(
                          [&xtream, endpoint, account, cancel] {
                              return xtream.load(endpoint, account.username, account.password, cancel);
                          },
                          [owns = run->owns] { return !owns(); }, c_.timers(), &context_);
                      return thenOn(loaded, &context_, [run](QFuture<XtreamCatalog> done) {
                          const XtreamCatalog catalog = done.result();
                          // No ownership test is needed here: only this Run is written, and
                          // refreshNow() asks before it commits.
                          run->loaded = catalog.all();
                          run->account = catalog.account;
                          return true;
                      });
                  });
}

// ---- The commit ----

QFuture<bool> SourceRefresh::commit(RunPtr run) {
    const PlaylistType type = run->profile.type;
    // Read before the next line moves the list away; afterwards the size would be lost.
    const std::size_t size = run->loaded.size();
    QFuture<MediaList> cleaned = readyFuture(std::move(run->loaded));
    if (type == PlaylistType::xtream) {
        cleaned = thenOn(cleaned, &context_, [size](QFuture<MediaList> f) {
            return offUiFor(size, [items = f.result()]() mutable { return sanitizeCachedXtream(std::move(items)); });
        });
    }
    QFuture<MediaList> toStore = thenOn(cleaned, &context_, [this, run](QFuture<MediaList> f) {
        MediaList items = f.result();
        // The empty list is not stored: the next step asks for ownership as well and stops.
        if (!run->owns()) return readyFuture(MediaList{});
        run->applied =
            c_.detailCache().mergeWithEpisodes(std::move(items), run->profile.id, *run->stamp.profileGeneration);
        // The index changes before the file is written, so the new catalog shows without waiting
        // for the disk. From here on a failure needs the rollback.
        c_.catalogIndex().apply(run->applied);
        if (run->profile.type != PlaylistType::m3u) return readyFuture(run->applied);
        // For M3U only the stored copy is sanitised; the index keeps `applied` as it is. The other
        // types store the same items the index got.
        return offUiFor(run->applied.size(), [items = run->applied] { return sanitizeM3uCatalog(items); });
    });
    QFuture<bool> stored = thenOn(toStore, &context_, [this, run](QFuture<MediaList> f) -> QFuture<bool> {
        if (!run->owns()) return readyFuture(false);
        QFuture<void> saved;
        // Saving can fail in two ways, by throwing from the call or through its future. Both lead
        // to the same rollback.
        try {
            saved = c_.catalogStore().saveSerialized(run->profile.id, f.result(), run->owns);
        } catch (...) {
            return rollbackThenFail(run, std::current_exception());
        }
        return thenOn(saved, &context_, [this, run](QFuture<void> done) -> QFuture<bool> {
            try {
                done.waitForFinished();
            } catch (...) {
                return rollbackThenFail(run, std::current_exception());
            }
            // Overtaken after the write: no rollback, since the newer operation now decides what
            // the catalog is.
            if (!run->owns()) return readyFuture(false);
            return commitWatchState(run);
        });
    });
    // The profile comes last, so its new update time is saved only after the catalog and the watch
    // state were stored.
    return thenOn(stored, &context_, [this, run](QFuture<bool> f) {
        if (!f.result() || !run->owns()) return readyFuture(false);
        return saveProfile(run);
    });
}

// Adapts the favorites and the history to the new catalog and saves them. It relies on commit()
// having applied the new index, because the ids are compared with that.
QFuture<bool> SourceRefresh::commitWatchState(RunPtr run) {
    FavoritesController& favorites = c_.favorites();
    const bool stb = run->profile.type == PlaylistType::stb;
    SavedIdRemapFlags remap;
    PersistFlags flags;
    try {
        // Has to come before the prune: a saved series whose id changed would otherwise be dropped
        // as unknown before it could be mapped to the new one.
        if (run->profile.type == PlaylistType::m3u)
            remap = remapSavedSeriesFavorites(favorites, c_.catalogIndex(),
                                              {.oldCatalog = run->oldItems.get(), .rawItems = &run->raw});
        // Portal movies and series page in later: their ids count as known.
        const PruneResult prune = favorites.pruneToKnownIds(
            stb ? std::function<bool(const QString&)>([](const QString& id) { return isStalkerVodId(id); })
                : std::function<bool(const QString&)>());
        // Watchlist and recent items are written after each refresh, the watched marks only when
        // the prune or the mapping changed them.
        flags.watchlist = true;
        flags.recent = true;
        flags.watched = prune.watched || remap.watched;
    } catch (...) {
        return rollbackThenFail(run, std::current_exception());
    }
    // Joins the run's ownership with the session's own condition for a commit; both writes below
    // use it.
    const auto canCommit = [s = &c_.session(), owns = run->owns] { return s->canCommit(owns); };
    QFuture<void> persisted;
    try {
        persisted = favorites.persist(run->profile.id, flags, canCommit);
    } catch (...) {
        return rollbackThenFail(run, std::current_exception());
    }
    const bool resumeChanged = remap.resume;
    return thenOn(persisted, &context_, [this, run, resumeChanged, canCommit](QFuture<void> done) -> QFuture<bool> {
        try {
            done.waitForFinished();
        } catch (...) {
            return rollbackThenFail(run, std::current_exception());
        }
        if (!run->owns()) return readyFuture(false);
        // The resume positions are written apart and not awaited. A failure is reported but does
        // not undo a refresh whose main parts are already stored.
        if (resumeChanged) {
            guarded([&] {
                PersistFlags resume;
                resume.resume = true;
                thenOn(c_.favorites().persist(run->profile.id, resume, canCommit), &context_, reportWriteFailure);
            });
        }
        return readyFuture(true);
    });
}

QFuture<bool> SourceRefresh::saveProfile(RunPtr run) {
    const AppSession& session = c_.session();
    const QDateTime now = c_.clock().now();
    PlaylistProfile updated = run->profile;
    // The run's profile dates from the start of the refresh. A rename during the load would be
    // lost without taking the session's name here.
    if (session.profile()) updated.name = session.profile()->name;
    updated.updatedAt = now;
    if (run->profile.type == PlaylistType::xtream && run->account) {
        updated = withAccount(std::move(updated), *run->account);
    } else if (run->profile.type == PlaylistType::stb && run->expiry) {
        // A portal counts as synced only when the load brought an expiry date; otherwise the old
        // date and sync time stay.
        updated.expDate = run->expiry;
        updated.lastSyncedAt = now;
    }
    run->updated = updated;

    // A portal reached under another address of the same server keeps it; one on another server
    // (a redirect) serves this session only: stored, the MAC would go there from now on.
    const bool portalMoved = run->profile.type == PlaylistType::stb && !run->portalUsed.isEmpty() &&
                             run->portalUsed != run->storedPortal &&
                             samePortalOrigin(run->portalUsed, run->storedPortal);
    QFuture<void> saved;
    try {
        // The variant for a moved portal also takes the MAC, as the address and the MAC are stored
        // together. An empty portalUsed counts as not moved.
        saved = portalMoved ? c_.catalogStore().saveStbProfileOwned(updated, run->mac, run->owns, run->portalUsed)
                            : c_.catalogStore().saveProfileOwned(updated, run->owns);
    } catch (...) {
        return rollbackThenFail(run, std::current_exception());
    }
    return thenOn(saved, &context_, [this, run](QFuture<void> done) -> QFuture<bool> {
        try {
            // Must stand before the general handler, which would roll back a catalog that is
            // already valid just because another operation saved the profile.
            done.waitForFinished();
        } catch (const ProfileSaveSupersededException&) {
            return readyFuture(false);  // the catalog and the watch state stay committed
        } catch (...) {
            return rollbackThenFail(run, std::current_exception());
        }
        return finishCommit(run);
    });
}

// The in-memory end of the commit: the session gets the new profile only after it was stored, so a
// failed save cannot leave the two apart.
QFuture<bool> SourceRefresh::finishCommit(RunPtr run) {
    if (!run->owns()) return readyFuture(false);
    // The name is taken once more, since a rename can also happen while the profile is being
    // saved.
    c_.session().setProfile(withLatestName(run->updated));
    c_.state().setCatalogError(std::nullopt);
    const PlaylistType type = run->profile.type;
    QFuture<void> retired = type == PlaylistType::stb ? c_.stbVod().retireMarker(run->profile.id) : doneFuture();
    return thenOn(retired, &context_, [this, run, type](QFuture<void> done) {
        // By now everything is stored, so a marker that could not be retired is logged and does
        // not fail the refresh.
        drop(done, logApp(), "retiring the portal's page marker");
        // Only portals had a real wait just before this, so only they need the ownership test
        // again.
        if (type == PlaylistType::stb && !run->owns()) return false;
        if (type != PlaylistType::m3u) c_.detailCache().invalidateAfterRefresh(run->applied);
        // An Xtream load that brought the account needs no second request, and portals have none
        // to ask for. For a playlist the sync runs on its own: the refresh does not wait for it
        // and does not fail with it.
        if (!run->account && type != PlaylistType::stb)
            drop(attempt([&] { return syncAccount(run->updated); }), &context_, logApp(), "the account sync");
        return true;
    });
}

// The result always carries the original error, so the caller learns why the commit failed. When
// ownership is lost, nothing is restored, because that would overwrite the newer operation's
// state.
QFuture<bool> SourceRefresh::rollbackThenFail(RunPtr run, std::exception_ptr error) {
    if (!run->owns()) return failedFuture<bool>(error);
    return thenOn(rollback(run->profile, run->oldItems, run), &context_,
                  [error](QFuture<void>) -> bool { std::rethrow_exception(error); });
}

// Restores in the order of the commit: the index at once, then the watch state and the catalog
// file, which are written side by side.
QFuture<void> SourceRefresh::rollback(const PlaylistProfile& profile, const SharedMediaList& oldItems, RunPtr run) {
    // With no catalog before the refresh, an empty list takes its place, so the failed catalog
    // still disappears from the index.
    const SharedMediaList old = oldItems ? oldItems : std::make_shared<const MediaList>();
    c_.catalogIndex().apply(old);
    QFuture<void> restored;
    try {
        restored = c_.favorites().restoreSnapshot(run->favorites, profile.id);
    } catch (...) {
        // A throw here must not stop the rollback: the old catalog file still has to be written.
        reportStorageFailure(StorageFailure::write, std::current_exception());
        restored = doneFuture();
    }
    QFuture<void> watch = thenOn(restored, &context_, reportWriteFailure);
    QFuture<MediaList> cleaned;
    // The snapshot is the in-memory form, so it gets the same cleaning before storage as a new
    // catalog of its type.
    switch (profile.type) {
        case PlaylistType::m3u: cleaned = offUiFor(old->size(), [old] { return sanitizeM3uCatalog(*old); }); break;
        case PlaylistType::xtream: cleaned = offUiFor(old->size(), [old] { return sanitizeCachedXtream(*old); }); break;
        case PlaylistType::stb: cleaned = readyFuture(*old); break;
    }
    // Starts without waiting for the watch state. The final continuation then joins the two, so
    // the rollback is finished only when both are.
    QFuture<void> file = thenOn(cleaned, &context_, [this, id = profile.id, owns = run->owns](QFuture<MediaList> f) {
        return thenOn(c_.catalogStore().saveSerialized(id, f.result(), owns), &context_, reportWriteFailure);
    });
    // Neither part fails: their failures are reported.
    return thenOn(watch, &context_, [file](QFuture<void>) { return file; });
}

// ---- Account data ----

PlaylistProfile SourceRefresh::withAccount(PlaylistProfile profile, const XtreamAccount& account) const {
    profile.expDate = account.expDate;
    profile.isTrial = account.isTrial;
    profile.status = account.status;
    profile.maxConnections = account.maxConnections;
    profile.activeConnections = account.activeConnections;
    profile.lastSyncedAt = c_.clock().now();
    switch (account.liveOutput) {
        // For `keep` the value comes from the session and not from the profile passed in, because
        // playback may have found a better one since that copy was made.
        case LiveOutputUpdate::keep: profile.liveOutput = liveOutputBase(); break;
        case LiveOutputUpdate::clear: profile.liveOutput.reset(); break;
        case LiveOutputUpdate::ts: profile.liveOutput = QStringLiteral("ts"); break;
    }
    return profile;
}

// The live output to build on: a pending "ts" found by playback wins over the active profile's
// value, but only while its ownership token is still valid.
std::optional<QString> SourceRefresh::liveOutputBase() const {
    const AppSession& session = c_.session();
    const std::optional<PlaylistProfile>& active = session.profile();
    if (!active) return std::nullopt;
    const std::optional<OwnershipToken>& learned = c_.playback().pendingLiveOutputTs();
    if (learned && session.validateOwnershipToken(*learned)) return QStringLiteral("ts");
    return active->liveOutput;
}

// Takes over the name alone; the other fields stay as the update set them. When another source is
// active by now, the profile is returned unchanged, so it cannot pick up that source's name.
PlaylistProfile SourceRefresh::withLatestName(const PlaylistProfile& profile) const {
    const std::optional<PlaylistProfile>& active = c_.session().profile();
    if (!active || active->id != profile.id || active->name == profile.name) return profile;
    PlaylistProfile renamed = profile;
    renamed.name = active->name;
    return renamed;
}

// Finds the account behind the source, asks the server for its data and saves that in the profile.
// Xtream credentials come from the store; a playlist's are read out of its address. A failure ends
// in the log.
QFuture<void> SourceRefresh::syncAccount(const PlaylistProfile& profile) {
    if (profile.type == PlaylistType::stb) return doneFuture();
    // Taken before the first wait, so an answer that arrives after a change of source is
    // recognised and dropped.
    const OperationStamp source = c_.session().sourceStamp(profile.id);
    QFuture<std::optional<M3uXtreamAccount>> found;
    if (profile.type == PlaylistType::xtream) {
        found = thenOn(c_.store().requireCredentials(profile.id), &context_, [profile](QFuture<SourceCredentials> f) {
            const SourceCredentials account = f.result();
            // The values go by position: password, server, user name. Swapped texts would still
            // compile.
            return std::optional(M3uXtreamAccount{account.password, profile.endpoint, account.username});
        });
    } else {
        found = thenOn(c_.store().loadM3uEndpoint(profile.id), &context_, [profile](QFuture<std::optional<QString>> f) {
            return m3uCredentials(f.result().value_or(profile.endpoint));
        });
    }
    QFuture<void> synced =
        thenOn(found, &context_, [this, profile, source](QFuture<std::optional<M3uXtreamAccount>> f) {
            const std::optional<M3uXtreamAccount> account = f.result();
            // The playlist's address holds no Xtream account, so there is nothing to ask for and
            // the sync ends without an error.
            if (!account) return doneFuture();
            QFuture<XtreamAccount> fetched = c_.xtream().account(account->server, account->username, account->password);
            return thenOn(fetched, &context_, [this, profile, source](QFuture<XtreamAccount> a) {
                const XtreamAccount data = a.result();
                if (!c_.session().matches(source)) return doneFuture();
                return applyAccount(profile, data, source);
            });
        });
    return drop(synced, &context_, logApp(), "the account sync");
}

// Saves account data into the active profile. `owns` is an extra condition of the caller; left
// empty, it counts as met.
QFuture<void> SourceRefresh::applyAccount(const PlaylistProfile& profile, const XtreamAccount& account,
                                          const OperationStamp& source, std::function<bool()> owns) {
    const AppSession& session = c_.session();
    const std::optional<PlaylistProfile>& active = session.profile();
    // Only the source part is compared, so another refresh of the same source does not make the
    // account data stale.
    OperationStamp owner = source.sourcePart();
    owner.sourceId = profile.id;
    if (!active || !session.matches(owner)) return doneFuture();
    // Built from the active profile and not from the parameter, which may be older: edits made
    // since then are kept.
    const PlaylistProfile update = withAccount(*active, account);
    // The same test serves three times: before the save, inside the store, and before the session
    // changes. The type is part of it, because fields prepared for a playlist must not overwrite a
    // source that has changed its type meanwhile.
    const auto stillCurrent = [s = &session, type = active->type, owner, owns] {
        return s->isCurrent(owner) && s->profile() && s->profile()->type == type && (!owns || owns());
    };
    if (!stillCurrent()) return doneFuture();
    return thenOn(c_.catalogStore().saveProfileOwned(update, stillCurrent), &context_,
                  [this, update, stillCurrent](QFuture<void> saved) {
                      saved.waitForFinished();
                      // The source changed during the save, so the session, which may hold another
                      // profile now, is left alone.
                      if (!stillCurrent()) return;
                      c_.session().setProfile(withLatestName(update));
                      c_.notify(AppDomain::source);
                  });
}

// ---- Automatic refresh ----

void SourceRefresh::runAutoRefresh() {
    guarded([&] {
        thenOn(refresh(), &context_, [this](QFuture<void> done) {
            // Fetched only when the refresh is done, since the scheduler may be gone by then;
            // without one there is no next try to plan.
            AutoRefreshScheduler* scheduler = c_.scheduler();
            if (!scheduler) return;
            try {
                done.waitForFinished();
            } catch (...) {
                // A wrong password stays wrong: the next try is a full interval away.
                if (isPermanentCatalogError(std::current_exception()))
                    scheduler->markRefreshed();
                else
                    scheduler->deferRetry();
                return;
            }
            // Ended quietly without marking: try again later.
            if (!scheduler->isActive()) scheduler->deferRetry();
        });
    });
}

// ---- The M3U add's background completion ----

QFuture<void> SourceRefresh::completeM3uAdd(const OperationStamp& stamp, MediaList items) {
    // Created on the first M3U add and kept for later ones. It gets a reference to this object,
    // which owns it and so outlives it.
    if (!background_) background_ = std::make_unique<M3uBackgroundSync>(c_, *this);
    return background_->complete(stamp, std::move(items));
}

}  // namespace oxlen
