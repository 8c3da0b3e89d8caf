/*
 * Runs the start as a chain of continuations, `sequence`, `afterLegacyCleanup`, `afterCredentials`
 * and `afterDownloads`, which hand on one shared `Run` holding what was read. Nothing is applied
 * from the two batches of reads until both have succeeded, and the settings are applied before the
 * download limits are taken from them. A failure in a step that looks at its future travels down
 * the chain to `run`, which keeps it as the init error and notifies every domain. The catalog load
 * and the purge of orphaned secrets are started at the end and not waited for.
 */
#include "core/services/app/app_startup.h"

#include "core/services/app/app_core.h"
#include "core/services/app/auto_refresh_scheduler.h"
#include "core/services/app/settings_controller.h"
#include "core/services/app/source_registry.h"
#include "core/services/app/startup_catalog.h"
#include "core/services/downloads/download_controller.h"
#include "core/services/library/favorites_controller.h"
#include "core/services/storage/local_store.h"
#include "core/services/storage/startup_migrations.h"
#include "core/services/storage/storage_failure.h"
#include "core/util/async.h"
#include "core/util/startup_steps.h"

#include <QPromise>

namespace oxlen {

namespace {

// Runs one read of a batch; its failure is kept instead of stopping the others.
template <class T, class F>
void readInto(T& out, F&& read, std::vector<std::exception_ptr>& failures) {
    try {
        // A read that throws leaves `out` as it was.
        out = read();
    } catch (...) {
        failures.push_back(std::current_exception());
    }
}

}  // namespace

StartupReadsError::StartupReadsError(std::vector<std::exception_ptr> failures) : failures_(std::move(failures)) {}

// What one start-up has read so far.
struct AppStartup::Run {
    // Empty when there is no active source; the clean-up, the watchlist and the favorites are all
    // given it in that state too.
    std::optional<QString> profileId;
    // First batch.
    QStringList recent;
    ResumePositions resume;
    QString theme;
    QString language;
    QList<QJsonObject> completed;
    QList<QJsonObject> pending;
    QStringList watched;
    QString videoOutput;
    // Second batch.
    QString resumePreference;
    // The initial values from here on are no fallbacks: a successful read replaces them, and a
    // failed one ends the start before they are applied.
    bool autoNextEpisode = false;
    bool wifiOnlyDownload = false;
    int maxConcurrentDownloads = 2;
    int autoRefreshInterval = 0;
    double playbackRate = 1.0;
    double subtitleFontSize = 40.0;
    bool backgroundAudio = false;
    bool crashReportingEnabled = true;

    // Read apart from the batches, after the credentials step.
    QStringList watchlist;
};

AppStartup::AppStartup(AppCore& core) : c_(core) {}

QFuture<void> AppStartup::initialize() {
    // Callers that arrive while a start is running share its future. The continuation below
    // empties the member again, so a later call starts afresh.
    if (initializing_) return *initializing_;
    QFuture<void> ran = run();
    initializing_ = thenOn(ran, &context_, [this](QFuture<void>) { initializing_.reset(); });
    return *initializing_;
}

QFuture<void> AppStartup::retryInitialize() {
    // A call during a running start gets a finished future, not the running one, so its completion
    // does not mean that the start has ended.
    if (c_.state().initialized() || initializing_) return doneFuture();
    c_.state().setInitError(nullptr);
    // Told before the new attempt begins, so listeners can drop the old error while it runs.
    c_.notify(AppDomain::operation);
    return initialize();
}

QFuture<void> AppStartup::run() {
    c_.state().setInitError(nullptr);
    // The store reads in `sequence` are synchronous and may throw before there is a future to
    // carry the failure, hence `attempt`.
    return thenOn(attempt([this] { return sequence(); }), &context_, [this](QFuture<void> done) {
        try {
            // The future has already finished, so this does not block; it is called to rethrow a
            // stored exception. The other continuations that call it do so for the same reason.
            done.waitForFinished();
        } catch (...) {
            c_.state().setInitError(std::current_exception());
            // What the start-up had restored before it failed stays.
            c_.notify(AppState::kAllDomains);
        }
    });
}

QFuture<void> AppStartup::sequence() {
    traceStartupStep("init-begin");
    auto run = std::make_shared<Run>();
    LocalStore& store = c_.store();

    std::optional<PlaylistProfile> profile = store.loadProfile();
    // The fallback may give nothing either; the start then goes on without an active source.
    if (!profile) profile = store.fallbackForUnreadableProfile();
    c_.session().setProfile(profile);
    if (profile) run->profileId = profile->id;

    // An unreadable source list never stops the start: the stored one, else none.
    try {
        c_.registry().assign(store.migrateSources(profile));
    } catch (...) {
        // Only the migration's failure is reported. If the plain read below fails as well, the
        // list is left empty and the start continues.
        reportStorageFailure(StorageFailure::migration, std::current_exception());
        try {
            c_.registry().assign(store.loadSourceRegistry().value_or(QList<PlaylistProfile>()));
        } catch (...) {
            c_.registry().assign({});
        }
    }

    traceStartupStep("init-profile");
    // The continuation does not look at the future it gets, so the outcome of the clean-up does
    // not decide whether the start goes on.
    return thenOn(c_.migrations().cleanUpLegacyData(run->profileId), &context_,
                  [this, run](QFuture<void>) { return afterLegacyCleanup(run); });
}

QFuture<void> AppStartup::afterLegacyCleanup(std::shared_ptr<Run> run) {
    traceStartupStep("init-cleaned");
    LocalStore& store = c_.store();
    Run& r = *run;
    // Every read of both batches runs before either batch's failure is looked at.
    std::vector<std::exception_ptr> first;
    readInto(
        r.recent, [&] { return store.loadRecent(); }, first);
    readInto(
        r.resume, [&] { return store.loadResumePositions(); }, first);
    readInto(
        r.theme, [&] { return store.loadTheme(); }, first);
    readInto(
        r.language, [&] { return store.loadLanguage(); }, first);
    readInto(
        r.completed, [&] { return store.loadDownloads(); }, first);
    readInto(
        r.pending, [&] { return store.loadPendingDownloads(); }, first);
    readInto(
        r.watched, [&] { return store.loadWatchedIds(); }, first);
    readInto(
        r.videoOutput, [&] { return store.loadVideoOutput(); }, first);
    std::vector<std::exception_ptr> second;
    readInto(
        r.resumePreference, [&] { return store.loadResumePreference(); }, second);
    readInto(
        r.autoNextEpisode, [&] { return store.loadAutoNextEpisode(); }, second);
    readInto(
        r.wifiOnlyDownload, [&] { return store.loadWifiOnlyDownload(); }, second);
    readInto(
        r.maxConcurrentDownloads, [&] { return store.loadMaxConcurrentDownloads(); }, second);
    readInto(
        r.autoRefreshInterval, [&] { return store.loadAutoRefreshInterval(); }, second);
    readInto(
        r.playbackRate, [&] { return store.loadPlaybackRate(); }, second);
    readInto(
        r.subtitleFontSize, [&] { return store.loadSubtitleFontSize(); }, second);
    readInto(
        r.backgroundAudio, [&] { return store.loadBackgroundAudio(); }, second);
    readInto(
        r.crashReportingEnabled, [&] { return store.loadCrashReportingEnabled(); }, second);
    // The first batch outranks the second and gives up only its earliest failure, unwrapped. If
    // the theme, the video output and the playback rate all fail, the theme's exception alone is
    // thrown. Failures in the second batch only are thrown together, wrapped even when there is
    // just one.
    if (!first.empty()) std::rethrow_exception(first.front());
    if (!second.empty()) throw StartupReadsError(std::move(second));

    const std::optional<PlaylistProfile>& active = c_.session().profile();
    // Only an active source of the m3u type has this step; for the rest the chain continues from a
    // finished future. As with the clean-up, the continuation ignores the outcome.
    QFuture<void> credentials =
        active && active->type == PlaylistType::m3u ? c_.migrations().migrateM3uCredentials(*active) : doneFuture();
    return thenOn(credentials, &context_, [this, run](QFuture<void>) { return afterCredentials(run); });
}

QFuture<void> AppStartup::afterCredentials(std::shared_ptr<Run> run) {
    traceStartupStep("init-credentials");
    LocalStore& store = c_.store();
    Run& r = *run;
    // Not collected like the batch reads: an exception here leaves the step at once, before the
    // settings are applied.
    r.watchlist = store.loadWatchlist(r.profileId);

    LoadedSettings loaded;
    loaded.theme = r.theme;
    loaded.language = r.language;
    loaded.resumePreference = r.resumePreference;
    loaded.autoNextEpisode = r.autoNextEpisode;
    loaded.wifiOnlyDownload = r.wifiOnlyDownload;
    loaded.maxConcurrentDownloads = r.maxConcurrentDownloads;
    loaded.autoRefreshInterval = r.autoRefreshInterval;
    loaded.playbackRate = r.playbackRate;
    loaded.subtitleFontSize = r.subtitleFontSize;
    loaded.backgroundAudio = r.backgroundAudio;
    loaded.crashReportingEnabled = r.crashReportingEnabled;
    loaded.videoOutput = r.videoOutput;
    // Must come before `afterDownloads`, which reads the download limits back from the settings
    // controller.
    c_.settings().applyLoaded(loaded);

    // The legacy id repair and the restore run once a process; the secrets repair every time.
    const bool restoreDownloads = !c_.state().downloadsInitialized();
    // The flag can already be set on a second attempt, for example when the favorites failed to
    // initialize after the downloads were restored. The lists just read then pass through
    // unchanged, are still sanitized, and are not given to the download controller again.
    QFuture<DownloadLists> migrated = restoreDownloads ? c_.migrations().migrateLegacyDownloads(r.completed, r.pending)
                                                       : readyFuture(DownloadLists{r.completed, r.pending});
    QFuture<DownloadLists> sanitized = thenOn(migrated, &context_, [this](QFuture<DownloadLists> done) {
        const DownloadLists lists = done.result();
        return c_.migrations().sanitizeStoredMedia(lists.completed, lists.pending);
    });
    QFuture<void> restored = thenOn(sanitized, &context_, [this, restoreDownloads](QFuture<DownloadLists> done) {
        // Taken before the check below, so a failed repair fails the start even when there is
        // nothing to restore.
        const DownloadLists lists = done.result();
        if (!restoreDownloads) return doneFuture();
        QFuture<void> initialized =
            c_.downloadController().initialize(readStoredDownloads(lists.completed, lists.pending, c_.clock()));
        return thenOn(initialized, &context_, [this](QFuture<void> ended) {
            // Rethrows before the flag is set, so a restore that failed is tried again by the next
            // start.
            ended.waitForFinished();
            c_.state().setDownloadsInitialized(true);
        });
    });
    return thenOn(restored, &context_, [this, run](QFuture<void> done) {
        done.waitForFinished();
        return afterDownloads(run);
    });
}

QFuture<void> AppStartup::afterDownloads(std::shared_ptr<Run> run) {
    traceStartupStep("init-downloads");
    Run& r = *run;
    c_.favorites().initialize(r.profileId, r.recent, r.resume, r.watched, r.watchlist);
    // Both limits are in place before the native downloads are resumed below.
    c_.downloadController().setWifiOnly(c_.settings().wifiOnlyDownload());
    c_.downloadController().setMaxConcurrent(c_.settings().maxConcurrentDownloads());
    // From here `retryInitialize` returns without doing anything.
    c_.state().setInitialized(true);

    return thenOn(c_.downloadController().resumeNativeActiveDownloads(), &context_, [this, run](QFuture<void> done) {
        done.waitForFinished();
        const std::optional<PlaylistProfile>& active = c_.session().profile();
        // With an active source the state stays loading when listeners are told, because its
        // catalog is only loaded further down.
        c_.state().setLoading(active.has_value());
        // Everything stored is in place: the source, the list, the settings, the downloads and
        // the watch state.
        c_.notify(AppState::kAllDomains);
        c_.state().setStartupCatalogLoading(true);
        if (AutoRefreshScheduler* scheduler = c_.scheduler()) {
            scheduler->setInterval(run->autoRefreshInterval, false);
            // Without an active source there is no update time to seed.
            scheduler->seedLastRefreshedAt(active ? std::optional<QDateTime>(active->updatedAt) : std::nullopt);
            // A refresh due now finds the catalog load running and is held until it ends.
            scheduler->start([c = &c_] { c->onAutoRefreshDue(); });
        }
        traceStartupStep("catalog-load");
        // Nothing is chained to this call, so the start's future can finish while the catalog is
        // still loading.
        c_.startupCatalog().load();
        scheduleOrphanSecretCleanup();
    });
}

// ---- Orphaned secrets ----

void AppStartup::scheduleOrphanSecretCleanup() {
    // The future is kept after it has finished, so a repeated start does not purge a second time.
    if (orphanSecretCleanup_) return;
    orphanSecretCleanup_ = runOrphanSecretCleanup();
}

QFuture<void> AppStartup::frameEnd() {
    // The first call fetches the hook and the second runs it; calling an empty `std::function`
    // would throw, hence the test.
    if (c_.frameEnd()) return c_.frameEnd()();
    return yieldToLoop(&context_);
}

QFuture<void> AppStartup::runOrphanSecretCleanup() {
    QFuture<void> purged = thenOn(attempt([this] { return frameEnd(); }), &context_, [this](QFuture<void> done) {
        // If waiting for the frame failed, the purge is skipped and the failure is reported below.
        done.waitForFinished();
        const AppSession& session = c_.session();
        // The purge works from the active source's id, so without a source there is nothing to
        // start.
        if (!session.profile()) return doneFuture();
        const QString id = session.profile()->id;
        // Taken after the frame has ended, so it describes the session as it is when the purge
        // begins; `canDelete` compares against it later.
        const OperationStamp stamp = session.stamp(id);
        // Anything that may be writing a source's secrets right now makes them look orphaned.
        auto canDelete = [c = &c_, stamp] {
            const AppSession& s = c->session();
            return c->state().sourceOperationCount() == 0 && !c->upgradeHandoverInProgress() &&
                   !c->upgradeStatusChecking() && !s.busy() && s.isCurrent(stamp);
        };
        // Asked once here and also handed to the purge, because the answer can change while the
        // purge is under way: a source operation may begin or the session may move on.
        if (!canDelete()) return doneFuture();
        return c_.store().purgeOrphanSecrets(id, canDelete);
    });
    // A failed purge is reported as a storage failure and goes no further: the kept future ends
    // normally and the init error is not touched.
    return thenOn(purged, &context_, [](QFuture<void> done) {
        try {
            done.waitForFinished();
        } catch (...) {
            reportStorageFailure(StorageFailure::cleanup, std::current_exception());
        }
    });
}

}  // namespace oxlen
