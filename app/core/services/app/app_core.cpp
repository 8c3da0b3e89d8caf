/*
 * Builds the application's object graph, connects its parts through references and callbacks, and
 * takes it down in a fixed order. The constructor first settles the environment, using what it was
 * given and making the rest, then makes the store, the services and the facades; other members
 * wait for the first call of their accessor. Callbacks lead back through the core, so a change in
 * a member reaches the shared state as a notification with its domain. Source work is held back by
 * the state's operation count, the session's reset depth and the onboarding's hand-over. Lifecycle
 * changes arrive through one observer and end in flushed saves or a refresh check.
 */
#include "core/services/app/app_core.h"

#include "core/net/connectivity.h"
#include "core/net/http_client.h"
#include "core/services/app/app_startup.h"
#include "core/services/app/auto_refresh_scheduler.h"
#include "core/services/app/crash_reporting.h"
#include "core/services/app/data_reset.h"
#include "core/services/app/downloads_facade.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/playback_urls.h"
#include "core/services/app/settings_controller.h"
#include "core/services/app/source_duplicates.h"
#include "core/services/app/source_editing.h"
#include "core/services/app/source_maintenance.h"
#include "core/services/app/source_onboarding.h"
#include "core/services/app/source_operations.h"
#include "core/services/app/source_refresh.h"
#include "core/services/app/source_registry.h"
#include "core/services/app/source_switching.h"
#include "core/services/app/startup_catalog.h"
#include "core/services/downloads/desktop_download_keep_alive.h"
#include "core/services/downloads/download_controller.h"
#include "core/services/downloads/download_service.h"
#include "core/services/guide/tv_guide_service.h"
#include "core/services/library/catalog_index.h"
#include "core/services/library/category_layout.h"
#include "core/services/library/detail_cache.h"
#include "core/services/library/extra_lists.h"
#include "core/services/library/favorites_controller.h"
#include "core/services/library/visible_catalog.h"
#include "core/services/m3u/m3u_service.h"
#include "core/services/playback/playback_diagnoser.h"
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
#include "core/util/log.h"
#include "core/util/timers.h"

namespace oxlen {

// The order of the body matters: the environment pointers are settled first because nearly every
// part below is built from them, and store_ comes before the members that keep a reference to it.
// Several lambdas name members that are made further down. That works because they capture this
// and read the member when they are called, not when they are created.
AppCore::AppCore(AutoRefreshScheduler* scheduler, CrashReporting& crashReporting, AppEnvironment environment,
                 QObject* parent)
    : QObject(parent),
      scheduler_(scheduler),
      crashReporting_(crashReporting),
      // Whoever changes the active source, the user lists and the layout follow it at the next
      // notification.
      state_([this] {
          // Both accessors make their member from *store_ when it does not exist yet, so a
          // notification needs store_ to be in place. The first one also brings the layout and the
          // lists into being if nothing else has asked for them.
          categoryLayout().sync();
          extraLists().sync();
      }) {
    // The environment, real where nothing was given.
    clock_ = environment.clock ? environment.clock : &SystemClock::instance();
    timers_ = environment.timers ? environment.timers : &QtTimers::instance();
    // Without a given client, catalog traffic and downloads get one client each. With a given
    // client both go through that same one, so a test sees the requests of both in one place.
    if (!environment.http) {
        ownedHttp_ = net::makeDefaultHttpClient();
        ownedDownloadHttp_ = net::makeDefaultHttpClient();
    }
    http_ = environment.http ? environment.http : ownedHttp_.get();
    net::HttpClient& downloadHttp = environment.http ? *environment.http : *ownedDownloadHttp_;
    imageCache_ = environment.imageCache ? environment.imageCache : &ImageCacheService::instance();
    // The owned pointer is filled only when nothing was given, and the raw pointer then refers to
    // whichever exists. The rest of the class uses the raw pointer and need not know who owns the
    // object.
    if (!environment.connectivity) ownedConnectivity_ = std::make_unique<QtConnectivityProvider>();
    connectivity_ = environment.connectivity ? environment.connectivity : ownedConnectivity_.get();
    // The default lifecycle source takes *timers_, so the timers have to be settled before this
    // line.
    if (!environment.lifecycle) ownedLifecycle_ = std::make_unique<QtAppLifecycleSource>(*timers_);
    lifecycle_ = environment.lifecycle ? environment.lifecycle : ownedLifecycle_.get();
    if (!environment.secure) ownedSecure_ = std::make_unique<QtKeychainSecureStore>();
    SecureStore& secure = environment.secure ? *environment.secure : *ownedSecure_;
    // This one value feeds the default preferences, the store and the download service, so the
    // three agree on where files lie.
    const StoreFolders folders = environment.folders ? *environment.folders : StoreFolders::standard();
    PreferencesOpener preferences =
        environment.preferences ? environment.preferences : LocalStore::sqlitePreferencesIn(folders.support);
    // The environment is a by-value parameter, so the hook can be moved out of it. It must not be
    // read from environment after this.
    frameEnd_ = std::move(environment.frameEnd);
    usageService_ = environment.usageService;

    // The session and the in-memory state, then the services.
    store_ = std::make_unique<LocalStore>(std::move(preferences), secure, folders);
    store_->setImageCache(imageCache_);
    registry_ = std::make_unique<SourceRegistry>(*store_);
    catalogIndex_ = std::make_unique<CatalogIndex>(*timers_);
    visibleCatalog_ = std::make_unique<VisibleCatalog>();
    m3u_ = std::make_unique<M3uService>(*http_, *timers_);
    xtream_ = std::make_unique<XtreamService>(*http_, *clock_, *timers_);
    downloadService_ = std::make_unique<DownloadService>(downloadHttp, folders, *timers_);
    // The probe is asked at call time, so it sees the connectivity of that moment. It captures
    // this, which is why the destructor takes it back before the parts it uses go away.
    xtream_->setOfflineProbe([this] { return isDeviceOffline(*connectivity_, this); });

    // The settings reach the rest of the application only through these callbacks. The one for
    // Wi-Fi-only downloads dereferences downloads_, which is made a few lines below, so no setting
    // may change through this controller until that has happened.
    settings_ = std::make_unique<SettingsController>(
        *store_,
        SettingsCallbacks{
            .notify = [this] { notify(AppDomain::settings); },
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
            // Asked anew at each call, so the downloads follow a switch of source without being
            // told. With no active source the answer is empty rather than an empty id.
            if (!session_.profile()) return std::nullopt;
            return session_.profile()->id;
        },
        *keepAlive_, [this] { notify(AppDomain::downloads); },
        [this](const MediaItemPtr& item) {
            // playbackUrls_ is made after downloads_ and reset before it, so there is a stretch at
            // either end of the core's life in which a download could ask for an address and find
            // no resolver. It then gets a failed future, the same channel as any other resolving
            // error, instead of a null dereference.
            if (!playbackUrls_)
                return failedFuture<QString>(std::make_exception_ptr(SourceError::streamSourceUnavailable()));
            return playbackUrls_->resolveMediaUrl(item);
        },
        *store_, *clock_, *timers_);
    // The controller gets lookup functions and not the catalog itself. Its changes are announced
    // as watch state, the same domain the library facade uses below.
    favorites_ = std::make_unique<FavoritesController>([this] { return catalogIndex_->items(); },
                                                       [this](const QString& id) { return catalogIndex_->byId(id); },
                                                       [this] { notify(AppDomain::watchState); }, *store_);
    // The series-detail cache's reads answer "nothing cached" until the cache is made.
    library_ = std::make_unique<LibraryFacade>(LibraryFacadeParts{
        .session = session_,
        .catalog = *catalogIndex_,
        .visible = *visibleCatalog_,
        .favorites = *favorites_,
        .store = *store_,
        .extraLists = [this]() -> ExtraLists& { return extraLists(); },
        .categoryLayout = [this]() -> CategoryLayout& { return categoryLayout(); },
        .stbVod = [this]() -> StbVodBrowser& { return stbVod(); },
        .changes = state_,
        .changeCount = [this] { return state_.changeCount(); },
        .notify = [this] { notify(AppDomain::watchState); },
        .details =
            {
                .episodeRevision = [this]() -> qint64 { return detailCache_ ? detailCache_->episodeRevision() : 0; },
                .cachedEpisodesIfCurrent = [this](const QString& profileId,
                                                  const QString& seriesId) -> std::optional<MediaList> {
                    // The member is tested directly and not through detailCache(), because the
                    // accessor would make the cache, and the catalog store with it, just to answer
                    // that nothing is there. The two load functions below do use the accessor,
                    // since they have work for it.
                    if (!detailCache_) return std::nullopt;
                    return detailCache_->cachedEpisodesIfCurrent(profileId, seriesId);
                },
                .cachedEpisodesOf = [this](const QString& profileId,
                                           const QString& seriesId) -> std::optional<MediaList> {
                    if (!detailCache_) return std::nullopt;
                    return detailCache_->cachedEpisodesOf(profileId, seriesId);
                },
                .withDynamicEpisodeParents =
                    [this](const QString& profileId, const QSet<QString>& watched) {
                        // Without a cache no parents can be worked out, so the caller gets its own
                        // set back unchanged and can use the result either way.
                        if (!detailCache_) return watched;
                        return detailCache_->withDynamicEpisodeParents(watched, profileId);
                    },
                .loadSeriesEpisodes =
                    [this](const MediaItemPtr& series) { return detailCache().loadSeriesEpisodes(series); },
                .loadXtreamDetails =
                    [this](const MediaItemPtr& item) {
                        // An empty answer means that no load was started. It becomes a completed
                        // future holding no details, so the facade can wait in the same way in
                        // both cases.
                        if (auto pending = detailCache().loadXtreamDetails(item)) return *pending;
                        return readyFuture(std::optional<XtreamDetails>());
                    },
            },
        .makeTvGuide =
            [this](TvGuideHost host) {
                // A factory and not a finished guide: the facade supplies the host when it wants
                // one, and the HTTP client, clock and timers are read from the core at that
                // moment.
                TvGuideServiceOptions options;
                options.host = std::move(host);
                options.shortEpg = TvGuideService::xtreamShortEpg(xtream());
                return std::make_unique<TvGuideService>(http(), clock(), timers(), std::move(options));
            },
    });
    // The two lambdas that use playbackUrls_ do so without a null check, unlike the resolver given
    // to the download controller. This facade must therefore not be used before playbackUrls_ is
    // made below, and the destructor resets it before playbackUrls_.
    downloadsFacade_ = std::make_unique<DownloadsFacade>(DownloadsFacadeParts{
        .session = session_,
        .downloads = *downloads_,
        .imageCache = *imageCache_,
        .notify = [this] { notify(AppDomain::downloads); },
        .downloadFor = [this](const MediaItem& item) { return playbackUrls_->downloadFor(item); },
        .isFromCurrentSource =
            [this](const DownloadRecord& record) {
                // With no active source no record belongs to the current one, so the answer is
                // false and the null third argument never comes into play.
                const std::optional<PlaylistProfile>& active = session_.profile();
                return active && playbackUrls_->isDownloadFromCurrentSource(record, *active, nullptr);
            },
    });

    playbackDiagnoser_ = std::make_unique<PlaybackDiagnoser>(*xtream_, *connectivity_, *clock_, *timers_, *http_);
    // The Stalker service, the server clock and the catalog store are passed as functions because
    // they are first-use members. Passing references here would make all three during
    // construction.
    playbackUrls_ = std::make_unique<PlaybackUrls>(PlaybackUrlsParts{
        .session = session_,
        .state = state_,
        .store = *store_,
        .catalog = *catalogIndex_,
        .xtream = *xtream_,
        .downloads = *downloads_,
        .clock = *clock_,
        .stalker = [this]() -> StalkerService& { return stalker(); },
        .serverClock = [this]() -> XtreamServerClock& { return serverClock(); },
        .catalogStore = [this]() -> CatalogStore& { return catalogStore(); },
        .diagnoser = [this]() -> PlaybackDiagnoser& { return *playbackDiagnoser_; },
        .notify = [this] { notify(AppDomain::source); },
    });
    // Receives the whole core, so it comes after the members made above that it can reach through
    // the accessors.
    sources_ = std::make_unique<SourceOperations>(*this);

    lifecycleObserver_ =
        lifecycle_->addObserver([this](AppLifecycleState state) { return didChangeAppLifecycleState(state); });

    // Every recorded artwork failure arms the watcher; the connection's return lets the cache try
    // those addresses again.
    reconnectWatcher_ = std::make_unique<ReconnectWatcher>(
        *connectivity_, [cache = imageCache_] { cache->forgetFailures(); }, this);
    // The lambda holds a bare pointer to the watcher and the image cache gets a copy of it. The
    // hook must be cleared before reconnectWatcher_ is reset.
    armReconnect_ = [watcher = reconnectWatcher_.get()] { watcher->arm(); };
    imageCache_->setOnLoadFailure(armReconnect_);
}

// Teardown has two stages. First the state is closed and the hooks that outside objects hold into
// the core are withdrawn, then the members go one by one. What is not reset by hand, such as
// store_, registry_, catalogIndex_ and xtream_, is destroyed after this body and so outlives
// everything reset in it.
AppCore::~AppCore() {
    state_.close();
    // The counter's events are in flight on the stores and the client that go below.
    if (usageObserver_) lifecycle_->removeObserver(*usageObserver_);
    usageCounter_.reset();
    // The image cache is not owned here and may be the shared instance, which lives on after the
    // core. A load failure reported later would otherwise call into a watcher that is gone.
    imageCache_->setOnLoadFailure({});
    if (lifecycleObserver_) lifecycle_->removeObserver(*lifecycleObserver_);
    // xtream_ stays alive until the members are destroyed after this body, but its probe reads the
    // core. Clearing it now keeps a late request from asking a core that is half taken down.
    xtream_->setOfflineProbe({});
    // The rest goes in reverse order of making: users before what they use.
    sources_.reset();
    // Left to the language, members would go in reverse order of declaration. playbackUrls_ is
    // declared after library_ and downloadsFacade_ and would go before them, while the downloads
    // facade's lambdas still point at it. When a member is added, its reset belongs above those of
    // the members it uses.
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
    // The onboarding was given references to the portal browser, the catalog store and the
    // favorites, so it goes before those three.
    onboarding_.reset();
    detailCache_.reset();
    migrations_.reset();
    playbackUrls_.reset();
    playbackDiagnoser_.reset();
    // The browser's callbacks lead to stalker() and categoryLayout(), so it goes before both. Were
    // it later, a callback could make one of them again through its accessor.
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
    // Last of the resets because the browser, the detail cache, the migrations and the onboarding
    // hold a reference to it. It refers to store_ in turn, which is still alive here.
    catalogStore_.reset();
}

QFuture<void> AppCore::didChangeAppLifecycleState(AppLifecycleState state) {
    switch (state) {
        case AppLifecycleState::resumed:
            downloads_->onAppResumed();
            // The scheduler is handed the due handler with each resume and decides whether to call
            // it. The handler checks the state again itself, so calling it at a bad moment is
            // allowed for.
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
    // Reached only by a value outside the enumerators, since each case above returns.
    return doneFuture();
}

QFuture<void> AppCore::flushPendingSaves() {
    // Both flushes are started before either is waited for, so they can overlap, and the second is
    // not held up by a failure of the first. Going through the accessors makes the two members if
    // they do not exist yet, and the catalog store with them.
    QFuture<void> details = detailCache().flushEpisodePersist();
    QFuture<void> pages = stbVod().flushPersist();
    // Either outcome ends the wait; neither is an error of the lifecycle change.
    return thenOn(details, this, [pages](QFuture<void>) { return pages; });
}

// Each entry is a function, so a store is asked for its chain only when the entries before it have
// ended. First-use members that do not exist have queued nothing and count as done; they are not
// made for this. The catalog store is given an empty job, which ends when its turn in the queue
// comes.
QFuture<void> AppCore::drainQueuedWrites() {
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
    // Folds the list into one future, starting from a completed one: the second entry is started
    // when the first has ended, and so on to the seventh. The continuation ignores the future it
    // receives, so a failure in the first still lets the second start. Each lambda copies its
    // function because the array is gone when this method returns.
    QFuture<void> all = doneFuture();
    for (const auto& chain : chains) all = thenOn(all, this, [chain](QFuture<void>) { return chain(); });
    return all;
}

// ---- Start-up ----

QFuture<void> AppCore::initialize() {
    return startup().initialize();
}

QFuture<void> AppCore::retryInitialize() {
    return startup().retryInitialize();
}

// ---- Collaborators ----

AppStartup& AppCore::startup() {
    // The accessors of this section share one pattern: test the pointer, make the member, return a
    // reference. Nothing replaces the object afterwards, so the reference holds until the
    // destructor resets it.
    if (!startup_) startup_ = std::make_unique<AppStartup>(*this);
    return *startup_;
}

StartupCatalog& AppCore::startupCatalog() {
    if (!startupCatalog_) startupCatalog_ = std::make_unique<StartupCatalog>(*this);
    return *startupCatalog_;
}

SourceRefresh& AppCore::sourceRefresh() {
    if (!sourceRefresh_) sourceRefresh_ = std::make_unique<SourceRefresh>(*this);
    return *sourceRefresh_;
}

SourceSwitching& AppCore::switching() {
    if (!switching_) switching_ = std::make_unique<SourceSwitching>(*this);
    return *switching_;
}

SourceMaintenance& AppCore::maintenance() {
    if (!maintenance_) maintenance_ = std::make_unique<SourceMaintenance>(*this);
    return *maintenance_;
}

SourceEditing& AppCore::editing() {
    if (!editing_) editing_ = std::make_unique<SourceEditing>(*this);
    return *editing_;
}

DataReset& AppCore::dataReset() {
    if (!dataReset_) dataReset_ = std::make_unique<DataReset>(*this);
    return *dataReset_;
}

SourceDuplicates& AppCore::duplicates() {
    // Needs the store alone, so unlike its neighbours it is not given the core.
    if (!duplicates_) duplicates_ = std::make_unique<SourceDuplicates>(*store_);
    return *duplicates_;
}

// ---- What the collaborators share ----

QList<PlaylistProfile> AppCore::profiles() const {
    // The session can hold a newer version of the active profile than the registry. With a
    // registry of A, B, C and a newer B active, the result is A, newer B, C; with D active and not
    // registered, it is A, B, C, D.
    const std::optional<PlaylistProfile>& active = session_.profile();
    QList<PlaylistProfile> out;
    // One more than the registry holds, for the active profile that may have to be appended.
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

QFuture<bool> AppCore::runSourceOperation(std::function<QFuture<bool>()> operation) {
    // Raised before the operation starts, so code running inside it already finds
    // sourceOperationBlocked() true. It is a count and not a flag: with two overlapping operations
    // it goes 0, 1, 2, 1, 0, and the block lifts only when the last has ended.
    state_.setSourceOperationCount(state_.sourceOperationCount() + 1);
    return thenOn(attempt(operation), this, [this](QFuture<bool> f) {
        // Lowered before the result is read, because result() rethrows the exception of a failed
        // future. In the other order one failed operation would leave the count raised and block
        // source operations from then on.
        state_.setSourceOperationCount(state_.sourceOperationCount() - 1);
        return f.result();
    });
}

bool AppCore::sourceOperationBlocked() const {
    // This is a question for callers to ask before they begin; runSourceOperation() does not ask
    // it. Inside a running operation the answer is true, so steps of that operation must not test
    // it.
    return session_.resetDepth() > 0 || state_.sourceOperationCount() > 0 || upgradeHandoverInProgress();
}

bool AppCore::upgradeHandoverInProgress() const {
    // Reads the member directly, because asking must not make the onboarding. Without one no
    // hand-over can be running, so false is the right answer.
    return onboarding_ && onboarding_->upgradeHandoverInProgress();
}

bool AppCore::upgradeStatusChecking() const {
    return onboarding_ && onboarding_->upgradeStatusChecking();
}

void AppCore::startUpgradeProbe(const PlaylistProfile& profile, const OperationStamp& stamp) {
    // The lambda borrows profile and stamp by reference, so it has to run within this call and
    // must not be kept for later.
    const QFuture<void> probe = attempt([&] { return onboarding().maybeStartM3uUpgradeProbe(profile, stamp); });
    // The guide of the source waits for it; its failures are dropped there.
    library_->addUpgradeProbe(profile.id, probe);
}

QFuture<SourceSwitchResult> AppCore::switchTo(const QString& profileId) {
    const std::optional<PlaylistProfile> target = registry_->byId(profileId);
    // An unknown id ends here, before the switching collaborator is made. There is no test for a
    // blocked state, since the caller's own operation is what would block it.
    if (!target) return readyFuture(SourceSwitchResult::notFound);
    return switching().switchTo(*target);
}

void AppCore::onAutoRefreshDue() {
    // A due refresh is dropped without a retry when there is no scheduler, no active source, or a
    // source with the local-file endpoint.
    if (!scheduler_ || !session_.profile() || session_.profile()->endpoint == kLocalFileEndpoint) return;
    // Tested before busy(): if both hold, the refresh is noted in the state and the scheduler is
    // not asked to retry as well, so one due refresh is not recorded twice.
    if (state_.startupCatalogLoading()) {
        state_.setAutoRefreshPending(true);
        return;
    }
    // Some other work owns the session at the moment, so the scheduler is asked to come back
    // later.
    if (session_.busy()) {
        scheduler_->deferRetry();
        return;
    }
    sourceRefresh().runAutoRefresh();
}

// ---- First-use members ----

CatalogStore& AppCore::catalogStore() {
    // The predicate is evaluated whenever the store asks, so it follows a reset that begins or
    // ends long after this line.
    if (!catalogStore_)
        catalogStore_ = std::make_unique<CatalogStore>(*store_, [this] { return session_.resetDepth() > 0; });
    return *catalogStore_;
}

ExtraLists& AppCore::extraLists() {
    // The hand-over test goes through the core because the onboarding may not exist yet, and the
    // onboarding's callbacks in turn use these lists.
    if (!extraLists_)
        extraLists_ = std::make_unique<ExtraLists>(
            session_, *store_, *clock_, [this] { notify(AppDomain::lists); },
            [this] { return upgradeHandoverInProgress(); });
    return *extraLists_;
}

CategoryLayout& AppCore::categoryLayout() {
    if (!categoryLayout_)
        categoryLayout_ = std::make_unique<CategoryLayout>(session_, *store_, [this] { notify(AppDomain::layout); });
    return *categoryLayout_;
}

XtreamServerClock& AppCore::serverClock() {
    if (!serverClock_)
        serverClock_ = std::make_unique<XtreamServerClock>(
            [this](const OwnershipToken& token) { return session_.validateOwnershipToken(token); });
    return *serverClock_;
}

StalkerService& AppCore::stalker() {
    if (!stalker_) {
        StalkerServiceOptions options;
        // Shares the core's general HTTP client, not the one made for downloads, along with its
        // timers and clock.
        options.client = http_;
        options.timers = timers_;
        options.clock = clock_;
        stalker_ = std::make_unique<StalkerService>(options);
    }
    return *stalker_;
}

StbVodBrowser& AppCore::stbVod() {
    if (!stbVod_) {
        // Fetched first because the browser keeps a reference to it. The Stalker service is passed
        // as a function instead, so making the browser does not make the service.
        CatalogStore& catalogs = catalogStore();
        stbVod_ = std::make_unique<StbVodBrowser>(
            catalogs, *catalogIndex_,
            [this](MediaKind kind, const QString& group) { return categoryLayout().isHidden(kind, group); },
            [this] { notify(AppDomain::catalog); }, session_, [this]() -> StalkerVodSource& { return stalker(); },
            *store_, *timers_);
    }
    return *stbVod_;
}

DetailCache& AppCore::detailCache() {
    if (!detailCache_) {
        CatalogStore& catalogs = catalogStore();
        detailCache_ = std::make_unique<DetailCache>(
            session_, *store_, *xtream_, *catalogIndex_, catalogs, [this] { notify(AppDomain::catalog); },
            [this]() -> StalkerService& { return stalker(); }, *clock_, *timers_);
    }
    return *detailCache_;
}

StartupMigrations& AppCore::migrations() {
    if (!migrations_) {
        CatalogStore& catalogs = catalogStore();
        migrations_ = std::make_unique<StartupMigrations>(
            *store_, session_, catalogs,
            // The partial files of downloads whose items were given new ids.
            [this](const MediaItem& before, const MediaItem& after, const std::optional<QString>& fromProfileId,
                   const std::optional<QString>& profileId) {
                // The move has already finished when it returns, so its result is wrapped in a
                // completed future to fit the asynchronous signature.
                return readyFuture(downloads_->movePartialFile(before, after, fromProfileId, profileId));
            },
            *clock_, [this](const PlaylistProfile& profile) { return registry_->update(profile); });
    }
    return *migrations_;
}

SourceOnboarding& AppCore::onboarding() {
    if (!onboarding_) {
        // Making the onboarding also makes the catalog store and the portal browser, as it holds
        // references to both. The remaining first-use members are reached through callbacks and
        // are made when one of those runs.
        CatalogStore& catalogs = catalogStore();
        StbVodBrowser& browser = stbVod();
        SourceOnboardingCallbacks callbacks;
        callbacks.notify = [this](AppDomains domains) { notify(domains); };
        callbacks.syncAccount = [this](const PlaylistProfile& profile) { return sourceRefresh().syncAccount(profile); };
        callbacks.hasPendingDownloads = [this](const QString& id) { return downloads_->hasPendingDownloads(id); };
        callbacks.clearCatalogError = [this] { state_.setCatalogError(std::nullopt); };
        callbacks.onNewProfile = [this](const PlaylistProfile& profile) {
            // Paging for the previous source is stopped when a new profile takes over. The
            // scheduler is then seeded with the profile's own update time, so its interval counts
            // from there.
            stbVod().stop();
            if (scheduler_) scheduler_->seedLastRefreshedAt(profile.updatedAt);
        };
        // The layout and the lists are both put into the moving state, and endDataMove below
        // releases both. The two callbacks must stay a pair: a member added to one belongs in the
        // other.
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
        callbacks.playerOpen = [this] { return state_.openPlayerCount() > 0; };
        callbacks.stalker = [this]() -> StalkerService& { return stalker(); };
        // The background completion of an M3U address just added; not waited for.
        callbacks.completeM3uAdd = [this](const OperationStamp& stamp, MediaList items) {
            // The items are moved into the call from the callback's own parameter, again by
            // reference capture, so the work must take them before this callback returns.
            drop(attempt([&] { return sourceRefresh().completeM3uAdd(stamp, std::move(items)); }), this, logApp(),
                 "the background completion of an added playlist");
        };
        onboarding_ = std::make_unique<SourceOnboarding>(
            SourceOnboardingParts{session_, *store_, *m3u_, *xtream_, *catalogIndex_, catalogs, *favorites_, *registry_,
                                  browser, *clock_, *timers_},
            std::move(callbacks));
    }
    return *onboarding_;
}

AppCore::FirstUse AppCore::firstUse() const {
    // Tests the pointers and not the accessors, which would make the very members being asked
    // about. The collaborators made with the whole core, such as the start-up and the switching,
    // are not reported.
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

}  // namespace oxlen
