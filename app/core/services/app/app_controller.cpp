#include "core/services/app/app_controller.h"

#include "core/net/http_client.h"
#include "core/services/app/app_startup.h"
#include "core/services/app/auto_refresh_scheduler.h"
#include "core/net/connectivity.h"
#include "core/services/app/playback_urls.h"
#include "core/services/app/crash_reporting.h"
#include "core/services/app/data_reset.h"
#include "core/services/app/downloads_facade.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/demo_source.h"
#include "core/services/app/settings_controller.h"
#include "core/services/app/source_editing.h"
#include "core/services/app/source_maintenance.h"
#include "core/services/app/source_refresh.h"
#include "core/services/app/source_registry.h"
#include "core/services/app/source_switching.h"
#include "core/services/app/startup_catalog.h"
#include "core/services/app/usage_counter.h"
#include "core/services/downloads/desktop_download_keep_alive.h"
#include "core/services/downloads/download_controller.h"
#include "core/services/downloads/download_service.h"
#include "core/services/library/catalog_index.h"
#include "core/services/library/category_layout.h"
#include "core/services/library/detail_cache.h"
#include "core/services/library/extra_lists.h"
#include "core/services/library/favorites_controller.h"
#include "core/services/library/visible_catalog.h"
#include "core/services/m3u/m3u_service.h"
#include "core/services/stalker/stalker_service.h"
#include "core/services/stalker/stb_vod_browser.h"
#include "core/services/storage/catalog_store.h"
#include "core/services/storage/image_cache_service.h"
#include "core/services/storage/local_store.h"
#include "core/services/storage/qt_keychain_secure_store.h"
#include "core/services/storage/startup_migrations.h"
#include "core/services/xtream/source_error.h"
#include "core/services/xtream/xtream_server_clock.h"
#include "core/services/xtream/xtream_service.h"
#include "core/util/async.h"
#include "core/util/clock.h"
#include "core/util/timers.h"

#include <QPromise>

namespace oxlen {

AppController::AppController(AutoRefreshScheduler* scheduler, CrashReporting& crashReporting,
                             AppEnvironment environment, QObject* parent)
    : ChangeNotifier(parent), scheduler_(scheduler), crashReporting_(crashReporting) {
    // The environment, real where nothing was given.
    clock_ = environment.clock ? environment.clock : &SystemClock::instance();
    timers_ = environment.timers ? environment.timers : &QtTimers::instance();
    if (!environment.http) {
        ownedHttp_ = net::makeDefaultHttpClient();
        ownedDownloadHttp_ = net::makeDefaultHttpClient();
    }
    http_ = environment.http ? environment.http : ownedHttp_.get();
    net::HttpClient& downloadHttp = environment.http ? *environment.http : *ownedDownloadHttp_;
    imageCache_ = environment.imageCache ? environment.imageCache : &ImageCacheService::instance();
    if (!environment.connectivity) ownedConnectivity_ = std::make_unique<QtConnectivityProvider>();
    connectivity_ = environment.connectivity ? environment.connectivity : ownedConnectivity_.get();
    if (!environment.lifecycle) ownedLifecycle_ = std::make_unique<QtAppLifecycleSource>(*timers_);
    lifecycle_ = environment.lifecycle ? environment.lifecycle : ownedLifecycle_.get();
    if (!environment.secure) ownedSecure_ = std::make_unique<QtKeychainSecureStore>();
    SecureStore& secure = environment.secure ? *environment.secure : *ownedSecure_;
    const StoreFolders folders = environment.folders ? *environment.folders : StoreFolders::standard();
    PreferencesOpener preferences =
        environment.preferences ? environment.preferences : LocalStore::sqlitePreferencesIn(folders.support);
    frameEnd_ = std::move(environment.frameEnd);
    usageService_ = environment.usageService;
    const auto notifyFn = [this] { notify(); };

    // The session and the in-memory state, then the services.
    store_ = std::make_unique<LocalStore>(std::move(preferences), secure, folders);
    store_->setImageCache(imageCache_);
    registry_ = std::make_unique<SourceRegistry>(*store_);
    catalogIndex_ = std::make_unique<CatalogIndex>(*timers_);
    visibleCatalog_ = std::make_unique<VisibleCatalog>();
    m3u_ = std::make_unique<M3uService>(*http_, *timers_);
    xtream_ = std::make_unique<XtreamService>(*http_, *clock_, *timers_);
    downloadService_ = std::make_unique<DownloadService>(downloadHttp, folders, *timers_);
    xtream_->setOfflineProbe([this] { return isDeviceOffline(*connectivity_, this); });

    settings_ = std::make_unique<SettingsController>(
        *store_,
        SettingsCallbacks{
            .notify = notifyFn,
            .onAutoRefreshInterval =
                [this](int hours) {
                    if (scheduler_) scheduler_->setInterval(hours);
                },
            .onWifiOnlyDownload = [this](bool on) { downloads_->setWifiOnly(on); },
            .onCrashReporting = [this](bool on) { crashReporting_.setEnabled(on); },
        },
        this);

    keepAlive_ = std::make_unique<DesktopDownloadKeepAlive>(environment.messenger);
    downloads_ = std::make_unique<DownloadController>(
        *connectivity_, *downloadService_,
        [this]() -> std::optional<QString> {
            if (!session_.profile()) return std::nullopt;
            return session_.profile()->id;
        },
        *keepAlive_, notifyFn, [this](const MediaItemPtr& item) { return resolveMediaUrl(item); }, *store_, *clock_,
        *timers_);
    favorites_ = std::make_unique<FavoritesController>([this] { return catalogIndex_->items(); },
                                                       [this](const QString& id) { return catalogIndex_->byId(id); },
                                                       notifyFn, *store_);
    library_ = std::make_unique<LibraryFacade>(LibraryFacadeParts{
        .session = session_,
        .catalog = *catalogIndex_,
        .visible = *visibleCatalog_,
        .favorites = *favorites_,
        .store = *store_,
        .extraLists = [this]() -> ExtraLists& { return extraLists(); },
        .categoryLayout = [this]() -> CategoryLayout& { return categoryLayout(); },
        .stbVod = [this]() -> StbVodBrowser& { return stbVod(); },
        .changes = *this,
        .changeCount = [this] { return changeCount_; },
        .notify = notifyFn,
        .details =
            {
                .episodeRevision = [this] { return detailEpisodeRevision(); },
                .cachedEpisodesIfCurrent =
                    [this](const QString& profileId, const QString& seriesId) {
                        return detailCachedEpisodesIfCurrent(profileId, seriesId);
                    },
                .cachedEpisodesOf =
                    [this](const QString& profileId, const QString& seriesId) {
                        return detailCachedEpisodesOf(profileId, seriesId);
                    },
                .withDynamicEpisodeParents =
                    [this](const QString& profileId, const QSet<QString>& watched) {
                        return detailWithDynamicEpisodeParents(profileId, watched);
                    },
                .loadSeriesEpisodes = [this](const MediaItemPtr& series) { return detailLoadSeriesEpisodes(series); },
                .loadXtreamDetails = [this](const MediaItemPtr& item) { return detailLoadXtreamDetails(item); },
            },
    });
    downloadsFacade_ = std::make_unique<DownloadsFacade>(DownloadsFacadeParts{
        .session = session_,
        .downloads = *downloads_,
        .settings = *settings_,
        .imageCache = *imageCache_,
        .notify = notifyFn,
        .downloadFor = [this](const MediaItem& item) { return activeDownloadRecordFor(item); },
        .isFromCurrentSource =
            [this](const DownloadRecord& record) { return downloadRecordIsFromActiveSource(record); },
    });

    playbackDiagnoser_ = std::make_unique<PlaybackDiagnoser>(*xtream_, *connectivity_, *clock_, *timers_, *http_);
    playbackUrls_ = std::make_unique<PlaybackUrls>(PlaybackUrlsParts{
        .session = session_,
        .store = *store_,
        .catalog = *catalogIndex_,
        .xtream = *xtream_,
        .downloads = *downloads_,
        .clock = *clock_,
        .stalker = [this]() -> StalkerService& { return stalker(); },
        .serverClock = [this]() -> XtreamServerClock& { return serverClock(); },
        .catalogStore = [this]() -> CatalogStore& { return catalogStore(); },
        .diagnoser = [this]() -> PlaybackDiagnoser& { return *playbackDiagnoser_; },
        .notify = notifyFn,
    });

    lifecycleObserver_ =
        lifecycle_->addObserver([this](AppLifecycleState state) { return didChangeAppLifecycleState(state); });

    // Every recorded artwork failure arms the watcher; the connection's return lets the cache try
    // those addresses again.
    reconnectWatcher_ = std::make_unique<ReconnectWatcher>(
        *connectivity_, [cache = imageCache_] { cache->forgetFailures(); }, this);
    armReconnect_ = [watcher = reconnectWatcher_.get()] { watcher->arm(); };
    imageCache_->setOnLoadFailure(armReconnect_);
}

AppController::~AppController() {
    tearingDown_ = true;
    // The counter's events are in flight on the stores and the client that go below.
    if (usageObserver_) lifecycle_->removeObserver(*usageObserver_);
    usageCounter_.reset();
    imageCache_->setOnLoadFailure({});
    if (lifecycleObserver_) lifecycle_->removeObserver(*lifecycleObserver_);
    xtream_->setOfflineProbe({});
    // The rest goes in reverse order of making: users before what they use.
    downloadsFacade_.reset();
    library_.reset();
    startup_.reset();
    startupCatalog_.reset();
    editing_.reset();
    sourceRefresh_.reset();
    maintenance_.reset();
    switching_.reset();
    dataReset_.reset();
    duplicates_.reset();
    onboarding_.reset();
    detailCache_.reset();
    migrations_.reset();
    playbackUrls_.reset();
    playbackDiagnoser_.reset();
    stbVod_.reset();
    stalker_.reset();
    serverClock_.reset();
    categoryLayout_.reset();
    extraLists_.reset();
    reconnectWatcher_.reset();
    favorites_.reset();
    downloads_.reset();
    keepAlive_.reset();
    settings_.reset();
    catalogStore_.reset();
}

void AppController::notify() {
    if (tearingDown_) return;
    notifyListeners();
}

void AppController::notifyListeners() {
    ++changeCount_;
    categoryLayout().sync();
    extraLists().sync();
    ChangeNotifier::notifyListeners();
}

QFuture<void> AppController::didChangeAppLifecycleState(AppLifecycleState state) {
    switch (state) {
        case AppLifecycleState::resumed:
            downloads_->onAppResumed();
            if (scheduler_) scheduler_->onAppResumed([this] { onAutoRefreshDue(); });
            return doneFuture();
        case AppLifecycleState::paused: return flushPendingSaves();
        case AppLifecycleState::detached:
            // The quit's own loop runs only until this ends, and the stores' chains run one write
            // per turn of it: every write queued by then goes first.
            return thenOn(flushPendingSaves(), this, [this](QFuture<void>) { return drainQueuedWrites(); });
        case AppLifecycleState::inactive:
        case AppLifecycleState::hidden: return doneFuture();
    }
    return doneFuture();
}

QFuture<void> AppController::flushPendingSaves() {
    QFuture<void> details = detailCache().flushEpisodePersist();
    QFuture<void> pages = stbVod().flushPersist();
    // Either outcome ends the wait; neither is an error of the lifecycle change.
    return thenOn(details, this, [pages](QFuture<void>) { return pages; });
}

QFuture<void> AppController::drainQueuedWrites() {
    // Read when their turn comes: a write queued meanwhile is waited for too. A failed write ends
    // only its own wait.
    const std::function<QFuture<void>()> chains[] = {
        [this] { return favorites_->drainWrites(); },
        [this] { return settings_->pendingSaves(); },
        [this] { return extraLists_ ? extraLists_->queuedWrites() : doneFuture(); },
        [this] { return categoryLayout_ ? categoryLayout_->queuedWrites() : doneFuture(); },
        [this] { return registry_->pendingWrite(); },
        [this] { return catalogStore_ ? catalogStore_->enqueue([] { return doneFuture(); }) : doneFuture(); },
        [this] { return store_->profileSaveChain(); },
    };
    QFuture<void> all = doneFuture();
    for (const auto& chain : chains) all = thenOn(all, this, [chain](QFuture<void>) { return chain(); });
    return all;
}

bool AppController::moveLegacyPartialFile(const MediaItem& before, const MediaItem& after,
                                          const std::optional<QString>& fromProfileId,
                                          const std::optional<QString>& profileId) {
    return downloads_->movePartialFile(before, after, fromProfileId, profileId);
}

bool AppController::upgradeHandoverInProgress() const {
    return onboarding_ && onboarding_->upgradeHandoverInProgress();
}

bool AppController::upgradeStatusChecking() const {
    return onboarding_ && onboarding_->upgradeStatusChecking();
}

void AppController::rebuildDetailCache(const MediaList& items, const QString& profileId, int profileGeneration) {
    detailCache().rebuildFromCatalog(items, profileId, profileGeneration);
}

// ---- Start-up ----

AppStartup& AppController::startup() {
    if (!startup_) startup_ = std::make_unique<AppStartup>(*this);
    return *startup_;
}

StartupCatalog& AppController::startupCatalog() {
    if (!startupCatalog_) startupCatalog_ = std::make_unique<StartupCatalog>(*this);
    return *startupCatalog_;
}

QFuture<void> AppController::initialize() {
    return startup().initialize();
}

QFuture<void> AppController::retryInitialize() {
    return startup().retryInitialize();
}

// ---- Catalog refresh ----

QFuture<void> AppController::refresh() {
    const std::optional<PlaylistProfile>& active = session_.profile();
    if (!active || active->endpoint == kLocalFileEndpoint) return doneFuture();
    const PlaylistProfile asked = *active;
    const auto start = [this, asked]() -> QFuture<void> {
        const PlaylistProfile target = session_.profile() ? *session_.profile() : asked;
        QFuture<void> run = refreshNow(target);
        lastRefresh_ = std::make_pair(session_.busyOperationGeneration(), run);
        return run;
    };
    const std::optional<QFuture<void>> cacheRead = startupCatalog_ ? startupCatalog_->cacheRead() : std::nullopt;
    if (!cacheRead) return start();
    // The start-up has not shown its cached catalog yet: a refresh now would race it.
    const int profileGeneration = session_.profileGeneration();
    const int busyGeneration = session_.busyOperationGeneration();
    return thenOn(*cacheRead, this, [this, asked, profileGeneration, busyGeneration, start](QFuture<void>) {
        if (session_.resetDepth() > 0 || sourceOperationCount_ > 0) return doneFuture();
        if (session_.profileId() != asked.id || session_.profileGeneration() != profileGeneration)
            return doneFuture();
        if (session_.busyOperationGeneration() != busyGeneration) {
            if (lastRefresh_ && lastRefresh_->first == session_.busyOperationGeneration()) return lastRefresh_->second;
            return doneFuture();
        }
        return start();
    });
}

SourceRefresh& AppController::sourceRefresh() {
    if (!sourceRefresh_) sourceRefresh_ = std::make_unique<SourceRefresh>(*this);
    return *sourceRefresh_;
}

QFuture<void> AppController::refreshNow(const PlaylistProfile& profile) {
    return sourceRefresh().refreshNow(profile);
}

SourceSwitching& AppController::switching() {
    if (!switching_) switching_ = std::make_unique<SourceSwitching>(*this);
    return *switching_;
}

QFuture<SourceSwitchResult> AppController::switchSource(const QString& profileId) {
    return switching().switchSource(profileId);
}

QFuture<SourceSwitchResult> AppController::switchTo(const QString& profileId) {
    const std::optional<PlaylistProfile> target = registry_->byId(profileId);
    if (!target) return readyFuture(SourceSwitchResult::notFound);
    return switching().switchTo(*target);
}

QFuture<void> AppController::reset() {
    if (!dataReset_) dataReset_ = std::make_unique<DataReset>(*this);
    return dataReset_->reset();
}

QFuture<void> AppController::removeProfileDownloads(const QString& profileId) {
    return downloads_->removeProfileDownloads(profileId);
}

bool AppController::sourceOperationBlocked() const {
    return session_.resetDepth() > 0 || sourceOperationCount_ > 0 || upgradeHandoverInProgress();
}

SourceMaintenance& AppController::maintenance() {
    if (!maintenance_) maintenance_ = std::make_unique<SourceMaintenance>(*this);
    return *maintenance_;
}

SourceEditing& AppController::editing() {
    if (!editing_) editing_ = std::make_unique<SourceEditing>(*this);
    return *editing_;
}

QFuture<void> AppController::updateProfile(const QString& name, const QString& profileId,
                                           const SourceEditFields& fields) {
    return editing().updateProfile(name, profileId, fields);
}

QFuture<void> AppController::updateStbProfile(const QString& name, const QString& profileId, const QString& portal,
                                              const std::optional<QString>& mac) {
    return editing().updateStbProfile(name, profileId, portal, mac);
}

QFuture<SourceRenameResult> AppController::renameSource(const QString& profileId, const QString& name) {
    return maintenance().renameSource(profileId, name);
}

QFuture<SourceRemoveResult> AppController::removeSource(const QString& profileId) {
    return maintenance().removeSource(profileId);
}

QFuture<ConnectionTestResult> AppController::testConnection() {
    return maintenance().testConnection();
}

void AppController::startUpgradeProbe(const PlaylistProfile& profile, int busyOperationGeneration,
                                      int profileGeneration) {
    QFuture<void> probe;
    try {
        probe = onboarding().maybeStartM3uUpgradeProbe(profile, busyOperationGeneration, profileGeneration);
    } catch (...) {
        probe = failedFuture<void>(std::current_exception());
    }
    // The guide of the source waits for it; its failures are dropped there.
    library_->addUpgradeProbe(profile.id, probe);
}

qint64 AppController::detailEpisodeRevision() const {
    return detailCache_ ? detailCache_->episodeRevision() : 0;
}

std::optional<MediaList> AppController::detailCachedEpisodesIfCurrent(const QString& profileId,
                                                                      const QString& seriesId) const {
    if (!detailCache_) return std::nullopt;
    return detailCache_->cachedEpisodesIfCurrent(profileId, seriesId);
}

std::optional<MediaList> AppController::detailCachedEpisodesOf(const QString& profileId, const QString& seriesId) const {
    if (!detailCache_) return std::nullopt;
    return detailCache_->cachedEpisodesOf(profileId, seriesId);
}

QSet<QString> AppController::detailWithDynamicEpisodeParents(const QString& profileId,
                                                              const QSet<QString>& watched) const {
    if (!detailCache_) return watched;
    return detailCache_->withDynamicEpisodeParents(watched, profileId);
}

QFuture<MediaList> AppController::detailLoadSeriesEpisodes(const MediaItemPtr& series) {
    return detailCache().loadSeriesEpisodes(series);
}

QFuture<std::optional<XtreamDetails>> AppController::detailLoadXtreamDetails(const MediaItemPtr& item) {
    if (auto pending = detailCache().loadXtreamDetails(item)) return *pending;
    return readyFuture(std::optional<XtreamDetails>());
}

std::optional<DownloadRecord> AppController::activeDownloadRecordFor(const MediaItem& item) const {
    return downloadFor(item);
}

bool AppController::downloadRecordIsFromActiveSource(const DownloadRecord& record) const {
    const std::optional<PlaylistProfile>& active = session_.profile();
    return active && playbackUrls_->isDownloadFromCurrentSource(record, *active, nullptr);
}

// ---- Automatic refresh ----

void AppController::onAutoRefreshDue() {
    if (!scheduler_ || !session_.profile() || session_.profile()->endpoint == kLocalFileEndpoint) return;
    if (startupCatalogLoading_) {
        autoRefreshPending_ = true;
        return;
    }
    if (session_.busy()) {
        scheduler_->deferRetry();
        return;
    }
    runAutoRefresh();
}

void AppController::runAutoRefresh() {
    sourceRefresh().runAutoRefresh();
}

// ---- Sources ----

QList<PlaylistProfile> AppController::profiles() const {
    const std::optional<PlaylistProfile>& active = session_.profile();
    QList<PlaylistProfile> out;
    out.reserve(registry_->profiles().size() + 1);
    bool placed = false;
    for (const PlaylistProfile& entry : registry_->profiles()) {
        if (active && entry.id == active->id) {
            out.append(*active);
            placed = true;
        } else {
            out.append(entry);
        }
    }
    if (active && !placed) out.append(*active);
    return out;
}

QFuture<SourceCredentials> AppController::getCredentials(const QString& profileId) {
    return store_->credentials(profileId);
}

QFuture<std::optional<QString>> AppController::getM3uEndpoint(const QString& profileId) {
    return store_->loadM3uEndpoint(profileId);
}

QFuture<QString> AppController::getStbPortal(const QString& profileId) {
    return thenOn(store_->stbCredentials(profileId), this,
                  [](QFuture<StbCredentials> done) { return done.result().portal; });
}

// ---- Ownership ----

bool AppController::isForeignDownloadOwner(const std::optional<QString>& ownerProfileId) const {
    if (!ownerProfileId) return false;
    return !session_.profile() || *ownerProfileId != session_.profile()->id;
}

OwnershipToken AppController::createPlaybackOwnershipToken(const std::optional<QString>& ownerProfileId) const {
    if (isForeignDownloadOwner(ownerProfileId)) return OwnershipToken{-1, *ownerProfileId};
    return createOwnershipToken();
}

// ---- Playback and download addresses ----

QFuture<QString> AppController::resolvePlaybackUrl(const MediaItemPtr& item,
                                                   const std::optional<QString>& ownerProfileId) {
    return playbackUrls_->resolvePlaybackUrl(item, ownerProfileId);
}

QFuture<QString> AppController::resolveMediaUrl(const MediaItemPtr& item) {
    if (!playbackUrls_) return failedFuture<QString>(std::make_exception_ptr(SourceError::streamSourceUnavailable()));
    return playbackUrls_->resolveMediaUrl(item);
}

QFuture<QString> AppController::resolveLiveTsFallbackUrl(const MediaItemPtr& item) {
    return playbackUrls_->resolveLiveTsFallbackUrl(item);
}

QFuture<QStringList> AppController::playbackSecrets() {
    return playbackUrls_ ? playbackUrls_->playbackSecrets() : readyFuture(QStringList());
}

QFuture<QString> AppController::resolveCatchupUrl(const MediaItemPtr& item, const QDateTime& start,
                                                  std::chrono::milliseconds duration, bool forceTs) {
    return playbackUrls_->resolveCatchupUrl(item, start, duration, forceTs);
}

QString AppController::catchupStartLabel(const QDateTime& start, std::optional<std::chrono::minutes> offset) {
    return PlaybackUrls::catchupStartLabel(start, offset);
}

int AppController::archiveDaysFor(const MediaItem& item) const {
    return playbackUrls_->archiveDaysFor(item);
}

QFuture<QList<XtreamEpgListing>> AppController::loadCatchupPrograms(const MediaItemPtr& item,
                                                                    std::optional<CancelToken> cancel,
                                                                    std::optional<QDateTime> now) {
    return playbackUrls_->loadCatchupPrograms(item, std::move(cancel), std::move(now));
}

bool AppController::canTryPlaybackHttp(const MediaItem& item) const {
    return playbackUrls_->canTryPlaybackHttp(item);
}

void AppController::rememberPlaybackHttp(const OwnershipToken& token) {
    playbackUrls_->rememberPlaybackHttp(token);
}

QFuture<void> AppController::rememberLiveOutputTs(const OwnershipToken& token) {
    return playbackUrls_->rememberLiveOutputTs(token);
}

std::optional<DownloadRecord> AppController::playableDownloadFor(const MediaItem& item,
                                                                 const std::optional<QString>& ownerProfileId) const {
    return playbackUrls_->playableDownloadFor(item, ownerProfileId);
}

std::optional<DownloadRecord> AppController::downloadFor(const MediaItem& item) const {
    return playbackUrls_->downloadFor(item);
}

const std::optional<OwnershipToken>& AppController::pendingLiveOutputTs() const {
    return playbackUrls_->pendingLiveOutputTs();
}

QFuture<PlaybackDiagnosis> AppController::diagnosePlayback(const MediaItemPtr& item, PlaybackFailureHint hint,
                                                           net::HttpHeaders headers) {
    return playbackUrls_->diagnosePlayback(item, hint, std::move(headers));
}

// ---- First-use members ----

CatalogStore& AppController::catalogStore() {
    if (!catalogStore_)
        catalogStore_ = std::make_unique<CatalogStore>(*store_, [this] { return session_.resetDepth() > 0; });
    return *catalogStore_;
}

ExtraLists& AppController::extraLists() {
    if (!extraLists_)
        extraLists_ = std::make_unique<ExtraLists>(
            session_, *store_, *clock_, [this] { notify(); }, [this] { return upgradeHandoverInProgress(); });
    return *extraLists_;
}

CategoryLayout& AppController::categoryLayout() {
    if (!categoryLayout_) categoryLayout_ = std::make_unique<CategoryLayout>(session_, *store_, [this] { notify(); });
    return *categoryLayout_;
}

XtreamServerClock& AppController::serverClock() {
    if (!serverClock_)
        serverClock_ = std::make_unique<XtreamServerClock>(
            [this](const OwnershipToken& token) { return validateOwnershipToken(token); });
    return *serverClock_;
}

StalkerService& AppController::stalker() {
    if (!stalker_) {
        StalkerServiceOptions options;
        options.client = http_;
        options.timers = timers_;
        options.clock = clock_;
        stalker_ = std::make_unique<StalkerService>(options);
    }
    return *stalker_;
}

StbVodBrowser& AppController::stbVod() {
    if (!stbVod_) {
        CatalogStore& catalogs = catalogStore();
        stbVod_ = std::make_unique<StbVodBrowser>(
            catalogs, *catalogIndex_,
            [this](MediaKind kind, const QString& group) { return isGroupHidden(kind, group); }, [this] { notify(); },
            session_, [this]() -> StalkerVodSource& { return stalker(); }, *store_, *timers_);
    }
    return *stbVod_;
}

DetailCache& AppController::detailCache() {
    if (!detailCache_) {
        CatalogStore& catalogs = catalogStore();
        detailCache_ = std::make_unique<DetailCache>(
            session_, *store_, *xtream_, *catalogIndex_, catalogs, [this] { notify(); },
            [this]() -> StalkerService& { return stalker(); }, *clock_, *timers_);
    }
    return *detailCache_;
}

StartupMigrations& AppController::migrations() {
    if (!migrations_) {
        CatalogStore& catalogs = catalogStore();
        migrations_ = std::make_unique<StartupMigrations>(
            *store_, session_, catalogs,
            [this](const MediaItem& before, const MediaItem& after, const std::optional<QString>& fromProfileId,
                   const std::optional<QString>& profileId) {
                return readyFuture(moveLegacyPartialFile(before, after, fromProfileId, profileId));
            },
            *clock_, [this](const PlaylistProfile& profile) { return registry_->update(profile); });
    }
    return *migrations_;
}

bool AppController::isGroupHidden(MediaKind kind, const QString& group) {
    return categoryLayout().isHidden(kind, group);
}

AppController::FirstUse AppController::firstUse() const {
    return {.catalogStore = bool(catalogStore_),
            .extraLists = bool(extraLists_),
            .categoryLayout = bool(categoryLayout_),
            .serverClock = bool(serverClock_),
            .stalker = bool(stalker_),
            .stbVod = bool(stbVod_),
            .migrations = bool(migrations_),
            .detailCache = bool(detailCache_),
            .onboarding = bool(onboarding_)};
}

// ---- Adding sources ----

SourceOnboarding& AppController::onboarding() {
    if (!onboarding_) {
        CatalogStore& catalogs = catalogStore();
        StbVodBrowser& browser = stbVod();
        SourceOnboardingCallbacks callbacks;
        callbacks.notify = [this] { notify(); };
        callbacks.syncAccount = [this](const PlaylistProfile& profile) { return syncAccount(profile); };
        callbacks.hasPendingDownloads = [this](const QString& id) { return downloads_->hasPendingDownloads(id); };
        callbacks.clearCatalogError = [this] { catalogError_.reset(); };
        callbacks.onNewProfile = [this](const PlaylistProfile& profile) {
            stbVod().stop();
            if (scheduler_) scheduler_->seedLastRefreshedAt(profile.updatedAt);
        };
        callbacks.beginDataMove = [this](const QString& id) {
            categoryLayout().beginProfileDataMove(id);
            extraLists().beginProfileDataMove(id);
        };
        callbacks.endDataMove = [this](const QString& id) {
            categoryLayout().endProfileDataMove(id);
            extraLists().endProfileDataMove(id);
        };
        callbacks.prepareDataMove = [this](const QString& from, const QString& to, const IdMap& idMap) {
            return extraLists().prepareProfileDataMove(from, to, idMap);
        };
        callbacks.knownIdsOf = [this](const QString& id) {
            return extraLists().knownIdsOf(id, [this](const QString& itemId) { return catalogIndex_->byId(itemId); });
        };
        callbacks.releaseLists = [this](const QString& id) { return extraLists().releaseProfile(id); };
        callbacks.playerOpen = [this] { return openPlayerCount_ > 0; };
        callbacks.stalker = [this]() -> StalkerService& { return stalker(); };
        callbacks.completeM3uAdd = [this](int g, int c, const QString& id, const MediaList& items) {
            completeM3uAdd(g, c, id, items);
        };
        onboarding_ = std::make_unique<SourceOnboarding>(
            SourceOnboardingParts{session_, *store_, *m3u_, *xtream_, *catalogIndex_, catalogs, *favorites_,
                                  *registry_, browser, *clock_, *timers_},
            std::move(callbacks));
    }
    return *onboarding_;
}

std::optional<SourceAddBlock> AppController::sourceAddBlock() const {
    if (!session_.profile()) return std::nullopt;
    const QList<PlaylistProfile> saved = profiles();
    const auto real = std::count_if(saved.begin(), saved.end(), [](const PlaylistProfile& p) { return !isDemoSource(p); });
    if (real > 4) return SourceAddBlock::limit;
    return std::nullopt;
}

void AppController::ensureCanAddSource() const {
    if (const std::optional<SourceAddBlock> block = sourceAddBlock()) throw SourceAddBlockedException(*block);
}

QFuture<bool> AppController::runSourceOperation(std::function<QFuture<bool>()> operation) {
    ++sourceOperationCount_;
    QFuture<bool> run;
    try {
        run = operation();
    } catch (...) {
        run = failedFuture<bool>(std::current_exception());
    }
    return thenOn(run, this, [this](QFuture<bool> f) {
        --sourceOperationCount_;
        return f.result();
    });
}

QFuture<void> AppController::runAdd(QFuture<DuplicateSource> duplicate, std::function<QFuture<bool>()> add) {
    // Duplicate first, then the limit: a duplicate is reported even when the limit is reached.
    QFuture<bool> added = thenOn(duplicate, this, [this, add = std::move(add)](QFuture<DuplicateSource> f) {
        if (const DuplicateSource found = f.result()) throw *found;
        ensureCanAddSource();
        return runSourceOperation(add);
    });
    return thenOn(added, this, [this](QFuture<bool> f) {
        if (f.result()) return removeReplacedDemos();
        return doneFuture();
    });
}

QFuture<void> AppController::addXtream(const QString& name, const QString& server, const QString& username,
                                       const QString& password, bool allowDuplicate) {
    QFuture<DuplicateSource> duplicate = readyFuture(DuplicateSource{});
    if (!allowDuplicate && session_.profile()) {
        if (!duplicates_) duplicates_ = std::make_unique<SourceDuplicates>(*store_);
        duplicate = duplicates_->findDuplicateXtream(profiles(), server, username, password);
    }
    return runAdd(duplicate, [this, name, server, username, password] {
        return onboarding().addXtream(name, server, username, password);
    });
}

QFuture<void> AppController::addM3uUrl(const QString& name, const QString& url, bool allowDuplicate) {
    QFuture<DuplicateSource> duplicate = readyFuture(DuplicateSource{});
    if (!allowDuplicate && session_.profile()) {
        if (!duplicates_) duplicates_ = std::make_unique<SourceDuplicates>(*store_);
        duplicate = duplicates_->findDuplicateM3uUrl(profiles(), url);
    }
    return runAdd(duplicate, [this, name, url] { return onboarding().addM3uUrl(name, url); });
}

QFuture<void> AppController::addM3uFile(const QByteArray& bytes, const QString& name) {
    return runAdd(readyFuture(DuplicateSource{}), [this, bytes, name] { return onboarding().addM3uFile(bytes, name); });
}

QFuture<void> AppController::addStb(const QString& name, const QString& portal, const QString& mac,
                                    bool allowDuplicate) {
    QFuture<DuplicateSource> duplicate = readyFuture(DuplicateSource{});
    if (!allowDuplicate && session_.profile()) {
        if (!duplicates_) duplicates_ = std::make_unique<SourceDuplicates>(*store_);
        duplicate = duplicates_->findDuplicateStb(profiles(), portal, mac);
    }
    return runAdd(duplicate, [this, name, portal, mac] { return onboarding().addStb(name, portal, mac); });
}

bool AppController::cancelSourceAdd() {
    return onboarding().cancelSourceAdd();
}

bool AppController::canCancelSourceAdd() {
    return onboarding().canCancelSourceAdd();
}

std::optional<double> AppController::sourceProgress() {
    return onboarding().progress();
}

std::optional<QString> AppController::sourceProgressLabel() {
    return onboarding().stageKey();
}

std::optional<qint64> AppController::sourceDownloadedBytes() {
    return onboarding().downloadedBytes();
}

std::set<MediaKind> AppController::takeSourceAddMissingSections() {
    return onboarding().takeAddedMissingSections();
}

std::optional<QFuture<std::set<MediaKind>>> AppController::takeStbAddMissingSections() {
    return stbVod().takeAnnouncement();
}

std::optional<SourceUpgradeStatus> AppController::sourceUpgradeStatus() {
    return onboarding().sourceUpgradeStatus();
}

void AppController::dismissSourceUpgradeStatus() {
    onboarding().dismissSourceUpgradeStatus();
}

QFuture<void> AppController::removeReplacedDemos() {
    if (session_.resetDepth() > 0 || !session_.profile() || isDemoSource(*session_.profile())) return doneFuture();
    QStringList ids;
    for (const PlaylistProfile& p : profiles())
        if (p.id != session_.profile()->id && p.type == PlaylistType::m3u && isDemoSourceUrl(p.endpoint))
            ids.append(p.id);
    return removeDemos(ids);
}

QFuture<void> AppController::removeDemos(QStringList ids) {
    while (!ids.isEmpty()) {
        if (session_.resetDepth() > 0) return doneFuture();
        const QString id = ids.takeFirst();
        bool downloaded = downloads_->hasPendingDownloads(id);
        for (const auto& entry : downloads_->downloads())
            if (entry.second.profileId() == id) downloaded = true;
        if (downloaded) continue;
        return thenOn(registry_->remove(id), this, [this, id, ids](QFuture<void> f) {
            try {
                f.waitForFinished();
            } catch (...) {
                return removeDemos(ids);
            }
            notify();
            guarded([&] {
                thenOn(store_->deleteProfileSecrets(id, catalogStore().serializer()), this,
                       [](QFuture<void> done) { guarded([&] { done.waitForFinished(); }); });
                thenOn(extraLists().releaseProfile(id), this,
                       [](QFuture<void> done) { guarded([&] { done.waitForFinished(); }); });
                store_->deleteProfileData(id);
            });
            return removeDemos(ids);
        });
    }
    return doneFuture();
}

QFuture<void> AppController::syncAccount(const PlaylistProfile& profile) {
    return sourceRefresh().syncAccount(profile);
}

void AppController::completeM3uAdd(int busyGeneration, int profileGeneration, const QString& sourceId,
                                   const MediaList& items) {
    guarded([&] {
        thenOn(sourceRefresh().completeM3uAdd(busyGeneration, profileGeneration, sourceId, items), this,
               [](QFuture<void> done) { guarded([&] { done.waitForFinished(); }); });
    });
}

}  // namespace oxlen
