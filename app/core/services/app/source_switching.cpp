/*
 * Replaces the active source by another saved one and answers with a result value. The outer call
 * turns away what must not start and runs the rest as a counted source operation. The switch
 * empties the library, moves the watch state, stores the profiles and adapts the downloads; the
 * commit then names the target in the session and starts its catalog load. A shared Run carries
 * the target, the previous profile, the watch-state snapshot and the ownership test through these
 * asynchronous steps. The session's profile is set in the commit alone, so up to that point a
 * failure can go back by restoring the snapshot and loading the previous catalog again.
 */
#include "core/services/app/source_switching.h"

#include "core/services/app/app_core.h"
#include "core/services/app/auto_refresh_scheduler.h"
#include "core/services/app/source_onboarding.h"
#include "core/services/app/source_registry.h"
#include "core/services/app/startup_catalog.h"
#include "core/services/downloads/download_controller.h"
#include "core/services/library/catalog_index.h"
#include "core/services/library/detail_cache.h"
#include "core/services/library/favorites_controller.h"
#include "core/services/library/visible_catalog.h"
#include "core/services/stalker/stalker_service.h"
#include "core/services/stalker/stb_vod_browser.h"
#include "core/services/storage/catalog_store.h"
#include "core/services/storage/local_store.h"
#include "core/services/storage/storage_failure.h"
#include "core/services/xtream/xtream_stream_urls.h"
#include "core/util/async.h"

#include <memory>

namespace oxlen {

namespace {

// A watch-state restore whose failure is reported and otherwise ignored.
QFuture<void> restoreReporting(FavoritesController& favorites, QObject* context, const FavoritesSnapshot& snapshot,
                               const std::optional<QString>& profileId, std::optional<int> transition) {
    // A throw from the call itself becomes a failed future, so the one handler below covers a
    // restore that fails at once and one that fails later.
    const QFuture<void> restored = attempt([&] { return favorites.restoreSnapshot(snapshot, profileId, transition); });
    return thenOn(restored, context, [](QFuture<void> done) {
        try {
            done.waitForFinished();
        } catch (...) {
            reportStorageFailure(StorageFailure::write, std::current_exception());
        }
    });
}

}  // namespace

// What one switch carries between its steps. It is held by a shared pointer because the
// continuations outlive the call that made it. The snapshot is taken just before the watch state
// moves and is what both ways back restore.
struct SourceSwitching::Run {
    PlaylistProfile target;
    std::optional<PlaylistProfile> previous;
    FavoritesSnapshot snapshot;
    OperationStamp stamp;
    // Built from the stamp above. It is a plain function so that the catalog store can ask it too
    // when it saves the target.
    std::function<bool()> owns;

    // No previous source gives nullopt rather than an empty id, and the restore is then made
    // without a profile id.
    std::optional<QString> previousId() const {
        if (!previous) return std::nullopt;
        return previous->id;
    }
};

SourceSwitching::SourceSwitching(AppCore& core) : c_(core) {}

QFuture<SourceSwitchResult> SourceSwitching::switchSource(const QString& profileId) {
    // The order of the refusals decides the answer: while source operations are blocked, even the
    // id of the active source gives busy and not alreadyActive.
    if (c_.sourceOperationBlocked()) return readyFuture(SourceSwitchResult::busy);
    const std::optional<PlaylistProfile>& active = c_.session().profile();
    if (active && active->id == profileId) return readyFuture(SourceSwitchResult::alreadyActive);
    const std::optional<PlaylistProfile> target = c_.registry().byId(profileId);
    if (!target) return readyFuture(SourceSwitchResult::notFound);
    // A switch never interrupts a running or queued download.
    if (active && c_.downloadController().hasRunningDownloads(active->id))
        return readyFuture(SourceSwitchResult::downloadsActive);

    // The source operation reports a bool, so the real outcome travels beside it. It starts as
    // failed and keeps that value when the switch never gets to write it.
    auto result = std::make_shared<SourceSwitchResult>(SourceSwitchResult::failed);
    QFuture<bool> done = c_.runSourceOperation([this, target = *target, result] {
        return thenOn(switchTo(target), &context_, [result](QFuture<SourceSwitchResult> f) {
            *result = f.result();
            return true;
        });
    });
    return thenOn(done, &context_, [result](QFuture<bool> f) {
        try {
            // The future has finished by now, so this does not block: it rethrows a stored
            // exception, which becomes a result here.
            f.waitForFinished();
        } catch (...) {
            return SourceSwitchResult::failed;
        }
        return *result;
    });
}

QFuture<SourceSwitchResult> SourceSwitching::switchTo(const PlaylistProfile& target) {
    AppSession& session = c_.session();
    auto run = std::make_shared<Run>();
    run->target = target;
    run->previous = session.profile();

    // A refresh scheduled or pending for the old source has no place in the switch. The commit and
    // the rollback seed the scheduler again.
    if (c_.scheduler()) c_.scheduler()->clearSchedule();
    c_.state().setAutoRefreshPending(false);

    // Both calls come before the stamp is taken. Work stamped earlier stops being current, while
    // this run's own stamp is made from the new state and passes its test.
    session.bumpProfile();
    session.beginBusyOperation();
    // No source id: the switch itself makes another source active.
    run->stamp = session.stamp();
    run->owns = session.currentTest(run->stamp);
    session.setBusy(true);

    // Leave the old source.
    if (c_.firstUse().onboarding) c_.onboarding().clearUpgradeState();
    if (c_.firstUse().detailCache) c_.detailCache().reset();
    if (c_.firstUse().stbVod) c_.stbVod().stop();
    // The session to drop is that of the source being left, so the target's is not touched, and
    // without a previous source there is none.
    if (run->previous && c_.firstUse().stalker) c_.stalker().dropSession(run->previous->id);

    // An empty, loading library: the old catalog is let go before the new one is read.
    {
        // The last references to the old items, the id index and the visible lists go on a
        // worker: freeing them for a large catalog here would freeze the screens.
        auto old = std::make_shared<std::pair<CatalogIndexHeld, std::vector<SharedMediaList>>>(
            c_.catalogIndex().release(), c_.visibleCatalog().release());
        // The reset inside the body is what frees the data on the worker. Left to the destruction
        // of the lambda, the freeing would happen on whichever thread lets go of it last.
        runOnWorker([old = std::move(old)]() mutable { old.reset(); });
    }
    // An error from the old source's load would otherwise stay on the screens beside the new
    // source.
    c_.state().setCatalogError(std::nullopt);
    c_.state().setLoading(true);
    // Told before the first wait, so the screens show the empty, loading library while the steps
    // below are still running.
    c_.notify(AppDomain::catalog | AppDomain::operation);

    // Must come before switchProfile: afterwards the controller holds the target's watch state,
    // and there would be nothing to go back to.
    run->snapshot = c_.favorites().snapshot();
    SwitchOptions options;
    options.park = true;
    const QFuture<std::optional<int>> moved =
        attempt([&] { return c_.favorites().switchProfile(true, target.id, options); });
    return thenOn(moved, &context_, [this, run](QFuture<std::optional<int>> f) {
        std::optional<int> transition;
        try {
            transition = f.result();
        } catch (...) {
            // A move that failed has given no transition, so both ways back get none.
            if (run->owns()) return rollback(run, std::nullopt);
            return releaseSuperseded(run, std::nullopt);
        }
        // The watch state refuses while a reset runs: the reset takes over all state.
        if (!transition) return readyFuture(SourceSwitchResult::busy);
        if (!run->owns()) return releaseSuperseded(run, transition);
        return persist(run, transition);
    });
}

// Chains two writes, the profile being left and then the target. A failure of either arrives at
// the one handler below, which rolls back while the run owns the state and otherwise releases it.
QFuture<SourceSwitchResult> SourceSwitching::persist(std::shared_ptr<Run> run, std::optional<int> transition) {
    // The registry keeps the latest state of the source left.
    QFuture<void> listed = run->previous ? c_.registry().update(*run->previous) : doneFuture();
    QFuture<void> saved = thenOn(listed, &context_, [this, run](QFuture<void> f) {
        // Rethrows a failed registry update, so the target is not saved after it.
        f.waitForFinished();
        return c_.catalogStore().saveProfileOwned(run->target, run->owns);
    });
    return thenOn(saved, &context_, [this, run, transition](QFuture<void> f) {
        try {
            f.waitForFinished();
        } catch (...) {
            if (run->owns()) return rollback(run, transition);
            return releaseSuperseded(run, transition);
        }
        if (!run->owns()) return releaseSuperseded(run, transition);
        // The download preparation is one more wait, which is why commit tests ownership again.
        // Its outcome is not looked at, so it cannot stop the switch.
        return thenOn(prepareOwnerDownloads(run->target), &context_,
                      [this, run, transition](QFuture<void>) { return commit(run, transition); });
    });
}

// The point at which the target becomes the active source. The catalog load is started but not
// waited for: switched means that the source is active, while its items may still be on their way.
QFuture<SourceSwitchResult> SourceSwitching::commit(std::shared_ptr<Run> run, std::optional<int> transition) {
    if (!run->owns()) return releaseSuperseded(run, transition);
    // Must come before load(), which takes the source to read from the session's profile.
    c_.session().setProfile(run->target);
    c_.session().setBusy(false);
    c_.notify(AppDomain::source | AppDomain::operation);
    // Set before the scheduler is seeded: a refresh already due waits for the new catalog.
    c_.state().setStartupCatalogLoading(true);
    if (c_.scheduler()) c_.scheduler()->seedLastRefreshedAt(run->target.updatedAt);
    c_.startupCatalog().load();
    return readyFuture(SourceSwitchResult::switched);
}

// On this path the commit was not reached, so the target was not set in the session and load()
// reads the catalog of the previous source. A restore that fails is reported by its helper and
// does not hold up the steps after it.
QFuture<SourceSwitchResult> SourceSwitching::rollback(std::shared_ptr<Run> run, std::optional<int> transition) {
    QFuture<void> restored = restoreReporting(c_.favorites(), &context_, run->snapshot, run->previousId(), transition);
    return thenOn(restored, &context_, [this, run](QFuture<void>) {
        c_.session().setBusy(false);
        // Loading stays on when there is a previous catalog to read; without one the library is
        // simply empty.
        c_.state().setLoading(run->previous.has_value());
        c_.notify(AppDomain::catalog | AppDomain::operation);
        c_.state().setStartupCatalogLoading(true);
        if (c_.scheduler())
            c_.scheduler()->seedLastRefreshedAt(run->previous ? std::optional(run->previous->updatedAt) : std::nullopt);
        // The previous source's catalog comes back from its file.
        c_.startupCatalog().load();
        return SourceSwitchResult::failed;
    });
}

// Answers busy either way. During a reset, or once the session names another source than the
// previous one, the newer state stands. If the previous source is still in place, its watch state
// is brought back, because this run had moved it away.
QFuture<SourceSwitchResult> SourceSwitching::releaseSuperseded(std::shared_ptr<Run> run,
                                                               std::optional<int> transition) {
    const AppSession& session = c_.session();
    if (session.resetDepth() > 0 || session.profileId() != run->previousId().value_or(QString()))
        return readyFuture(SourceSwitchResult::busy);
    return thenOn(restoreReporting(c_.favorites(), &context_, run->snapshot, run->previousId(), transition), &context_,
                  [](QFuture<void>) { return SourceSwitchResult::busy; });
}

// The work depends on the type: nothing for stb, an address conversion for xtream, and for m3u the
// stored full address, with which masked addresses are filled in.
QFuture<void> SourceSwitching::prepareOwnerDownloads(const PlaylistProfile& target) {
    const QString id = target.id;
    DownloadController& downloads = c_.downloadController();
    try {
        switch (target.type) {
            case PlaylistType::stb: return doneFuture();
            case PlaylistType::xtream:
                downloads.prepareOwnerItems(id, [](const MediaItemPtr& item) -> MediaItemPtr {
                    const std::optional<QString> reference = legacyXtreamUrl(item->url());
                    // An address that gives no converted form leaves the item as it is, by handing
                    // back the same pointer.
                    if (!reference) return item;
                    return makeItem(item->copyWith({.url = *reference}));
                });
                return doneFuture();
            case PlaylistType::m3u: break;
        }
    } catch (...) {
        // A failure ends as a finished future: the downloads keep the form they have and the
        // switch goes on.
        return doneFuture();
    }
    QFuture<std::optional<QString>> endpoint;
    try {
        endpoint = c_.store().loadM3uEndpoint(id);
    } catch (...) {
        return doneFuture();
    }
    return thenOn(endpoint, &context_, [this, id](QFuture<std::optional<QString>> f) {
        guarded([&] {
            std::optional<QString> full;
            try {
                full = f.result();
            } catch (...) {
                // An address that cannot be read is treated like one that was not stored: the
                // items are left alone.
                return;
            }
            if (!full) return;
            // The stored items keep "***": the download controller masks them again when it saves.
            c_.downloadController().prepareOwnerItems(id, [url = *full](const MediaItemPtr& item) -> MediaItemPtr {
                const QString restored = LocalStore::restoreSensitiveUrlMarkers(item->url(), url, true);
                const QString image = LocalStore::restoreSensitiveUrlMarkers(item->imageUrl(), url);
                // A new item is made only when one of the two addresses changed; otherwise the
                // item keeps its identity.
                if (restored == item->url() && image == item->imageUrl()) return item;
                return makeItem(item->copyWith({.url = restored, .imageUrl = image}));
            });
        });
    });
}

}  // namespace oxlen
