/*
 * Empties the application in three stages. The first runs at once: it stops the refresh schedule,
 * makes older work stale and puts the favourites and extra lists into their reset state. The
 * second is a sequence of asynchronous steps that drain pending writes, clear the stores and then
 * empty what is held in memory. The last leaves the reset state and tells the listeners.
 */
#include "core/services/app/data_reset.h"

#include "core/services/app/app_core.h"
#include "core/services/app/auto_refresh_scheduler.h"
#include "core/services/app/source_onboarding.h"
#include "core/services/app/source_registry.h"
#include "core/services/downloads/download_controller.h"
#include "core/services/library/catalog_index.h"
#include "core/services/library/detail_cache.h"
#include "core/services/library/extra_lists.h"
#include "core/services/library/favorites_controller.h"
#include "core/services/library/visible_catalog.h"
#include "core/services/stalker/stalker_service.h"
#include "core/services/stalker/stb_vod_browser.h"
#include "core/services/storage/catalog_store.h"
#include "core/services/storage/image_cache_service.h"
#include "core/services/storage/local_store.h"
#include "core/util/async.h"

#include <memory>
#include <vector>

namespace oxlen {

DataReset::DataReset(AppCore& core) : c_(core) {}

QFuture<void> DataReset::reset() {
    AppSession& session = c_.session();
    if (c_.scheduler()) c_.scheduler()->clearSchedule();
    // These setters tell nobody; listeners hear of the new values with the notification at the
    // end.
    c_.state().setAutoRefreshPending(false);
    c_.state().setCatalogError(std::nullopt);
    c_.state().setLoading(false);

    // Everything that ran before becomes stale, and every store refuses commits from here on.
    session.bumpProfile();
    session.beginBusyOperation();
    session.enterReset();
    session.setBusy(false);

    // These four are reset only if their first-use flag is set.
    if (c_.firstUse().onboarding) c_.onboarding().resetState();
    if (c_.firstUse().detailCache) c_.detailCache().reset();
    if (c_.firstUse().stbVod) c_.stbVod().reset();
    if (c_.firstUse().stalker) c_.stalker().dropAllSessions();
    c_.favorites().beginReset();
    c_.extraLists().beginReset();

    // The order matters: pending writes are drained before the store is cleared, since one that
    // landed later could bring old data back.
    std::vector<SequenceStep> steps{
        [this] { return c_.downloadController().reset(); },
        [this] { return c_.favorites().drainWrites(); },
        [this] { return c_.extraLists().drainWrites(); },
        // Behind every catalog and profile write queued before it.
        [this] { return c_.catalogStore().enqueue([store = &c_.store()] { return store->clear(); }); },
        [this] { return c_.imageCache().clear(); },
        [this] {
            c_.session().setProfile(std::nullopt);
            c_.registry().clear();
            c_.catalogIndex().apply(MediaList{});
            c_.visibleCatalog().clear();
            // Downloads work again for the next source.
            return c_.downloadController().initialize({}, {});
        },
    };
    // Every step runs; the first failure is raised after the notification.
    QFuture<void> ran = inSequence(&context_, std::move(steps), SequencePolicy::runAllReportFirst);
    // The continuation takes the future itself, not a value, so it also runs after a failed step.
    return thenOn(ran, &context_, [this](QFuture<void> done) {
        AppSession& s = c_.session();
        s.exitReset();
        c_.favorites().endReset();
        // Raised a second time so that work begun while the steps ran becomes stale too.
        s.bumpProfile();
        s.beginBusyOperation();
        s.setBusy(false);
        // The flag is read afresh, as onboarding may have been used first during the steps.
        if (c_.firstUse().onboarding) c_.onboarding().resetState();
        c_.notify(AppState::kAllDomains);
        // The future has already finished, so this does not block; it rethrows a stored failure,
        // which becomes the result of reset.
        done.waitForFinished();
    });
}

}  // namespace oxlen
