#pragma once

// The inside of the application controller: it makes the session, the shared state, the
// services, the stores and the sub-controllers, wires them together, owns them and follows the
// application's lifecycle. The collaborators under services/app/ and the tests reach its members
// through the accessors here; the screens never include it (they get the narrow services from
// AppController). Heavy members are made on first use and never replaced. Construction loads
// nothing. UI thread only.

#include "core/models/app_session.h"
#include "core/models/media.h"
#include "core/models/ownership_token.h"
#include "core/models/playlist.h"
#include "core/models/source_types.h"
#include "core/services/app/app_environment.h"
#include "core/services/app/app_lifecycle.h"
#include "core/services/app/app_state.h"

#include <QFuture>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace oxlen {

class AppStartup;
class AutoRefreshScheduler;
class CatalogIndex;
class CatalogStore;
class CategoryLayout;
class ConnectivityProvider;
class CrashReporting;
class DataReset;
class DesktopDownloadKeepAlive;
class DetailCache;
class DownloadController;
class DownloadsFacade;
class DownloadService;
class ExtraLists;
class FavoritesController;
class ImageCacheService;
class LibraryFacade;
class LocalStore;
class M3uService;
class PlaybackDiagnoser;
class PlaybackUrls;
class ReconnectWatcher;
class SecureStore;
class SettingsController;
class SourceDuplicates;
class SourceEditing;
class SourceMaintenance;
class SourceOnboarding;
class SourceOperations;
class SourceRefresh;
class SourceRegistry;
class SourceSwitching;
class StalkerService;
class StartupCatalog;
class StartupMigrations;
class StbVodBrowser;
class UsageCounter;
class VisibleCatalog;
class XtreamServerClock;
class XtreamService;
namespace net {
class HttpClient;
}

class AppCore : public QObject {
public:
    // `scheduler` (may be null: every use is skipped) and `crashReporting` must outlive the core,
    // like everything `environment` names.
    AppCore(AutoRefreshScheduler* scheduler, CrashReporting& crashReporting, AppEnvironment environment = {},
            QObject* parent = nullptr);
    // Leaves no hook, listener or timer behind.
    ~AppCore() override;
    AppCore(const AppCore&) = delete;
    AppCore& operator=(const AppCore&) = delete;

    // Resumed: the downloads' keep-awake and the automatic-refresh due check. Paused or detached:
    // the pending saves of the series details and the portal VOD pages are flushed; the result
    // completes when they have ended, and when detached also once every store's queued writes
    // have. Any other state: nothing.
    QFuture<void> didChangeAppLifecycleState(AppLifecycleState state);

    // ---- Start-up ----
    // Restores the active source, the source list, the settings, the watch state and the downloads,
    // then loads the cached catalog in the background. Never fails: an error is kept in the
    // state's initError. While a start-up runs every call answers that run.
    QFuture<void> initialize();
    // A new start-up, only when none runs and none has succeeded.
    QFuture<void> retryInitialize();
    // What the entry runs once the first frame has been built: the start-up, and the usage
    // counter (made once) started with its pending result. Answers the start-up's result.
    QFuture<void> startAfterFirstFrame();
    // None before that, and in a build without a usage address: then nothing is sent, armed or
    // stored.
    UsageCounter* usageCounter() const { return usageCounter_.get(); }

    // ---- The shared state ----
    AppState& state() { return state_; }
    const AppState& state() const { return state_; }
    AppSession& session() { return session_; }
    const AppSession& session() const { return session_; }
    void notify(AppDomains domains) { state_.notify(domains); }

    // ---- The narrow services the screens get ----
    SourceOperations& sources() { return *sources_; }
    LibraryFacade& library() { return *library_; }
    DownloadsFacade& downloads() { return *downloadsFacade_; }
    SettingsController& settings() { return *settings_; }
    PlaybackUrls& playback() { return *playbackUrls_; }

    // ---- The environment ----
    AutoRefreshScheduler* scheduler() const { return scheduler_; }
    const Clock& clock() const { return *clock_; }
    Timers& timers() const { return *timers_; }
    net::HttpClient& http() const { return *http_; }
    ImageCacheService& imageCache() const { return *imageCache_; }
    ConnectivityProvider& connectivity() const { return *connectivity_; }
    AppLifecycleSource& lifecycle() const { return *lifecycle_; }
    // The shell's hook that completes once the frame being drawn has ended; may be empty.
    const std::function<QFuture<void>()>& frameEnd() const { return frameEnd_; }

    // ---- Members made at construction ----
    LocalStore& store() { return *store_; }
    SourceRegistry& registry() { return *registry_; }
    const SourceRegistry& registry() const { return *registry_; }
    CatalogIndex& catalogIndex() { return *catalogIndex_; }
    VisibleCatalog& visibleCatalog() { return *visibleCatalog_; }
    M3uService& m3u() { return *m3u_; }
    XtreamService& xtream() { return *xtream_; }
    DownloadController& downloadController() { return *downloads_; }
    FavoritesController& favorites() { return *favorites_; }
    ReconnectWatcher& reconnectWatcher() { return *reconnectWatcher_; }

    // ---- Members made on first use ----
    CatalogStore& catalogStore();
    ExtraLists& extraLists();
    CategoryLayout& categoryLayout();
    XtreamServerClock& serverClock();
    StalkerService& stalker();
    // The portal's movies and series, paged in while the user browses.
    StbVodBrowser& stbVod();
    // The repairs of older stored data that start-up runs.
    StartupMigrations& migrations();
    // Series episodes and movie and series details, kept per source and generation.
    DetailCache& detailCache();
    SourceOnboarding& onboarding();

    // Which first-use members exist so far.
    struct FirstUse {
        bool catalogStore = false;
        bool extraLists = false;
        bool categoryLayout = false;
        bool serverClock = false;
        bool stalker = false;
        bool stbVod = false;
        bool migrations = false;
        bool detailCache = false;
        bool onboarding = false;
    };
    FirstUse firstUse() const;

    // ---- The collaborators, made on first use ----
    AppStartup& startup();
    StartupCatalog& startupCatalog();
    SourceRefresh& sourceRefresh();
    SourceSwitching& switching();
    SourceMaintenance& maintenance();
    SourceEditing& editing();
    DataReset& dataReset();
    SourceDuplicates& duplicates();

    // ---- What the collaborators share ----
    // The registry in its order, with the active profile's current version in its entry's place
    // (appended when the registry lacks it).
    QList<PlaylistProfile> profiles() const;
    // `operation` counted as a source operation for its duration.
    QFuture<bool> runSourceOperation(std::function<QFuture<bool>()> operation);
    // Another source operation, an upgrade hand-over or a reset runs.
    bool sourceOperationBlocked() const;
    // Whether an M3U source is being handed over to its Xtream upgrade (the onboarding's).
    bool upgradeHandoverInProgress() const;
    // Whether the upgrade banner says "checking" (the onboarding's).
    bool upgradeStatusChecking() const;
    // The M3U source's upgrade probe, at once in the background; guide requests of the source
    // wait for it (and for an earlier one still running). Its failures are dropped. `stamp` holds
    // the generations the caller owns.
    void startUpgradeProbe(const PlaylistProfile& profile, const OperationStamp& stamp);
    // The switch itself inside a running source operation (the removal of the active source);
    // notFound for an id the registry lacks.
    QFuture<SourceSwitchResult> switchTo(const QString& profileId);
    // The scheduler's due handler.
    void onAutoRefreshDue();

private:
    QFuture<void> flushPendingSaves();
    // Completes when every write queued so far on a store's chain has ended: the watch state, the
    // user lists, the layout, the source list, the catalog files and the profile saves.
    QFuture<void> drainQueuedWrites();

    // The real parts made when the environment gives none (declared first: destroyed last).
    std::unique_ptr<SecureStore> ownedSecure_;
    std::unique_ptr<net::HttpClient> ownedHttp_;
    std::unique_ptr<net::HttpClient> ownedDownloadHttp_;
    std::unique_ptr<ConnectivityProvider> ownedConnectivity_;
    std::unique_ptr<AppLifecycleSource> ownedLifecycle_;

    AutoRefreshScheduler* scheduler_;
    CrashReporting& crashReporting_;
    const Clock* clock_ = nullptr;
    Timers* timers_ = nullptr;
    net::HttpClient* http_ = nullptr;
    ImageCacheService* imageCache_ = nullptr;
    ConnectivityProvider* connectivity_ = nullptr;
    AppLifecycleSource* lifecycle_ = nullptr;

    AppState state_;
    AppSession session_;
    std::unique_ptr<LocalStore> store_;
    std::unique_ptr<SourceRegistry> registry_;
    std::unique_ptr<CatalogIndex> catalogIndex_;
    std::unique_ptr<VisibleCatalog> visibleCatalog_;
    std::unique_ptr<M3uService> m3u_;
    std::unique_ptr<XtreamService> xtream_;
    std::unique_ptr<DownloadService> downloadService_;
    std::unique_ptr<SettingsController> settings_;
    std::unique_ptr<DesktopDownloadKeepAlive> keepAlive_;
    std::unique_ptr<DownloadController> downloads_;
    std::unique_ptr<FavoritesController> favorites_;
    std::unique_ptr<LibraryFacade> library_;
    std::unique_ptr<DownloadsFacade> downloadsFacade_;
    std::unique_ptr<ReconnectWatcher> reconnectWatcher_;
    std::function<void()> armReconnect_;
    std::optional<quint64> lifecycleObserver_;
    std::unique_ptr<PlaybackDiagnoser> playbackDiagnoser_;
    std::unique_ptr<PlaybackUrls> playbackUrls_;
    std::unique_ptr<SourceOperations> sources_;

    std::unique_ptr<CatalogStore> catalogStore_;
    std::unique_ptr<ExtraLists> extraLists_;
    std::unique_ptr<CategoryLayout> categoryLayout_;
    std::unique_ptr<XtreamServerClock> serverClock_;
    std::unique_ptr<StalkerService> stalker_;
    std::unique_ptr<StbVodBrowser> stbVod_;
    std::unique_ptr<StartupMigrations> migrations_;
    std::unique_ptr<DetailCache> detailCache_;
    std::unique_ptr<StartupCatalog> startupCatalog_;
    std::unique_ptr<AppStartup> startup_;
    std::function<QFuture<void>()> frameEnd_;
    std::unique_ptr<SourceOnboarding> onboarding_;
    std::unique_ptr<SourceDuplicates> duplicates_;
    std::unique_ptr<SourceMaintenance> maintenance_;
    std::unique_ptr<SourceEditing> editing_;
    std::unique_ptr<SourceRefresh> sourceRefresh_;
    std::unique_ptr<SourceSwitching> switching_;
    std::unique_ptr<DataReset> dataReset_;
    QUrl usageService_;
    std::unique_ptr<UsageCounter> usageCounter_;
    std::optional<quint64> usageObserver_;
};

}  // namespace oxlen
