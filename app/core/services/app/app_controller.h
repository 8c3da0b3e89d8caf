#pragma once

// The one object that holds the application's state and the only one the screens reach (through
// AppScope). It owns the session, the services, the stores and the sub-controllers, tells its
// listeners of every change, and follows the application's lifecycle. Its operations live in the
// collaborators it forwards to; sub-controllers get its notify function, never the controller.
// Construction loads nothing. UI thread only.

#include "core/models/media.h"
#include "core/models/ownership_token.h"
#include "core/models/playlist.h"
#include "core/services/app/app_environment.h"
#include "core/services/app/app_lifecycle.h"
#include "core/models/app_session.h"
#include "core/services/app/catalog_load_error.h"
#include "core/services/downloads/download_record.h"
#include "core/services/playback/playback_diagnoser.h"
#include "core/services/xtream/xtream_epg_listing.h"
#include "core/services/app/source_duplicates.h"
#include "core/services/app/source_editing.h"
#include "core/services/app/source_onboarding.h"
#include "core/models/source_types.h"
#include "core/services/storage/source_credentials.h"
#include "core/util/change_notifier.h"

#include <QFuture>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <set>

namespace oxlen {

class AppStartup;
class AutoRefreshScheduler;
class CatalogIndex;
class CatalogStore;
class CategoryLayout;
class CrashReporting;
class DataReset;
class DetailCache;
class DesktopDownloadKeepAlive;
class DownloadController;
class DownloadRecord;
class DownloadsFacade;
class DownloadService;
class ExtraLists;
class FavoritesController;
class LibraryFacade;
class LocalStore;
class M3uService;
class PlaybackUrls;
class ReconnectWatcher;
class SettingsController;
class SourceMaintenance;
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
struct AppControllerProbe;
struct AppStartupProbe;
struct XtreamDetails;
struct SourceOnboardingProbe;

class AppController : public ChangeNotifier {
    Q_OBJECT
public:
    // `scheduler` (may be null: every use is skipped) and `crashReporting` must outlive the
    // controller, like everything `environment` names.
    AppController(AutoRefreshScheduler* scheduler, CrashReporting& crashReporting, AppEnvironment environment = {},
                  QObject* parent = nullptr);
    // Leaves no hook, listener or timer behind.
    ~AppController() override;
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    // Raises changeCount, lets the user lists and the category layout follow the active source,
    // then tells the listeners.
    void notifyListeners() override;
    // Resumed: the downloads' keep-awake and the automatic-refresh due check. Paused or detached:
    // the pending saves of the series details and the portal VOD pages are flushed; the result
    // completes when they have ended, and when detached also once every store's queued writes
    // have. Any other state: nothing.
    QFuture<void> didChangeAppLifecycleState(AppLifecycleState state);

    // ---- Start-up ----
    // Restores the active source, the source list, the settings, the watch state and the downloads,
    // then loads the cached catalog in the background. Never fails: an error is kept in initError.
    // While a start-up runs every call answers that run.
    QFuture<void> initialize();
    // A new start-up, only when none runs and none has succeeded.
    QFuture<void> retryInitialize();
    // What the entry runs once the first frame has been built: the start-up, and the usage
    // counter (made once) started with its pending result. Answers the start-up's result.
    QFuture<void> startAfterFirstFrame();
    // None before that, and in a build without a usage address: then nothing is sent, armed or
    // stored.
    UsageCounter* usageCounter() const { return usageCounter_.get(); }

    // ---- Catalog refresh ----
    // The active source's catalog from the network; waits for the start-up's cached catalog first.
    QFuture<void> refresh();

    // ---- State ----
    bool initialized() const { return initialized_; }
    const std::exception_ptr& initError() const { return initError_; }
    bool isLoading() const { return isLoading_; }
    const std::optional<CatalogLoadError>& catalogError() const { return catalogError_; }
    qint64 changeCount() const { return changeCount_; }
    const AppSession& session() const { return session_; }

    // ---- Sources ----
    // The registry in its order, with the active profile's current version in its entry's place
    // (appended when the registry lacks it).
    QList<PlaylistProfile> profiles() const;
    // Empty texts when absent; the store's failures unchanged.
    QFuture<SourceCredentials> getCredentials(const QString& profileId);
    QFuture<std::optional<QString>> getM3uEndpoint(const QString& profileId);
    QFuture<QString> getStbPortal(const QString& profileId);

    // ---- Adding sources ----
    // Each completes with nothing when the add finished, was cancelled or was superseded; fails
    // with SourceAlreadyAddedException (unless `allowDuplicate`), SourceAddBlockedException or the
    // load's error. A local file is never checked for duplicates.
    QFuture<void> addXtream(const QString& name, const QString& server, const QString& username,
                            const QString& password, bool allowDuplicate = false);
    QFuture<void> addM3uUrl(const QString& name, const QString& url, bool allowDuplicate = false);
    QFuture<void> addM3uFile(const QByteArray& bytes, const QString& name);
    QFuture<void> addStb(const QString& name, const QString& portal, const QString& mac, bool allowDuplicate = false);
    // Five or more saved sources that are not demos, while a source is active.
    std::optional<SourceAddBlock> sourceAddBlock() const;
    bool cancelSourceAdd();
    bool canCancelSourceAdd();
    std::optional<double> sourceProgress();
    std::optional<QString> sourceProgressLabel();
    std::optional<qint64> sourceDownloadedBytes();
    // The sections of the last add that failed to load; taking empties them.
    std::set<MediaKind> takeSourceAddMissingSections();
    std::optional<QFuture<std::set<MediaKind>>> takeStbAddMissingSections();
    std::optional<SourceUpgradeStatus> sourceUpgradeStatus();
    void dismissSourceUpgradeStatus();
    // Made on first use.
    SourceOnboarding& onboarding();
    int sourceOperationCount() const { return sourceOperationCount_; }

    // ---- Switching sources (SourceSwitching) and the reset of all data (DataReset) ----
    // Never fails: every outcome is a result.
    QFuture<SourceSwitchResult> switchSource(const QString& profileId);
    // Back to a first start. Fails, after every step ran and listeners were told, with the first
    // step's failure.
    QFuture<void> reset();

    // ---- Renaming, removing and testing sources (SourceMaintenance) ----
    QFuture<SourceRenameResult> renameSource(const QString& profileId, const QString& name);
    QFuture<SourceRemoveResult> removeSource(const QString& profileId);
    QFuture<ConnectionTestResult> testConnection();

    // ---- Editing the active source (SourceEditing) ----
    // Saved, then the catalog reloaded; the old profile and secrets come back when that fails.
    QFuture<void> updateProfile(const QString& name, const QString& profileId, const SourceEditFields& fields = {});
    QFuture<void> updateStbProfile(const QString& name, const QString& profileId, const QString& portal,
                                   const std::optional<QString>& mac);

    // ---- Ownership ----
    OwnershipToken createOwnershipToken() const { return session_.createOwnershipToken(); }
    bool validateOwnershipToken(const OwnershipToken& token) const { return session_.validateOwnershipToken(token); }
    // True when the owner is given and is not the active profile (also without one).
    bool isForeignDownloadOwner(const std::optional<QString>& ownerProfileId) const;
    // For another source's download a token that never validates (generation -1, the owner's id),
    // so its playback writes no watch state into the active source.
    OwnershipToken createPlaybackOwnershipToken(const std::optional<QString>& ownerProfileId) const;

    // ---- Playback and download addresses (PlaybackUrls) ----
    QFuture<QString> resolvePlaybackUrl(const MediaItemPtr& item, const std::optional<QString>& ownerProfileId);
    // Also the download controller's resolver.
    QFuture<QString> resolveMediaUrl(const MediaItemPtr& item);
    QFuture<QString> resolveLiveTsFallbackUrl(const MediaItemPtr& item);
    // The active source's secrets, for the media the player opens (PlayerMedia::secrets).
    QFuture<QStringList> playbackSecrets();
    QFuture<QString> resolveCatchupUrl(const MediaItemPtr& item, const QDateTime& start,
                                       std::chrono::milliseconds duration, bool forceTs);
    static QString catchupStartLabel(const QDateTime& start, std::optional<std::chrono::minutes> offset);
    int archiveDaysFor(const MediaItem& item) const;
    QFuture<QList<XtreamEpgListing>> loadCatchupPrograms(const MediaItemPtr& item,
                                                         std::optional<CancelToken> cancel = std::nullopt,
                                                         std::optional<QDateTime> now = std::nullopt);
    bool canTryPlaybackHttp(const MediaItem& item) const;
    void rememberPlaybackHttp(const OwnershipToken& token);
    QFuture<void> rememberLiveOutputTs(const OwnershipToken& token);
    std::optional<DownloadRecord> playableDownloadFor(const MediaItem& item,
                                                      const std::optional<QString>& ownerProfileId) const;
    std::optional<DownloadRecord> downloadFor(const MediaItem& item) const;
    QFuture<PlaybackDiagnosis> diagnosePlayback(const MediaItemPtr& item, PlaybackFailureHint hint,
                                                net::HttpHeaders headers);
    // Player screens set up and disposed; the count never goes below 0.
    void playerOpened() { ++openPlayerCount_; }
    void playerClosed() {
        if (openPlayerCount_ > 0) --openPlayerCount_;
    }
    int openPlayerCount() const { return openPlayerCount_; }
    // Set while a TS playback's "ts" mark is being saved into the active profile.
    const std::optional<OwnershipToken>& pendingLiveOutputTs() const;
    PlaybackUrls& playbackUrls() { return *playbackUrls_; }

    // ---- Collaborators ----
    LocalStore& store() { return *store_; }
    SourceRegistry& registry() { return *registry_; }
    CatalogIndex& catalogIndex() { return *catalogIndex_; }
    VisibleCatalog& visibleCatalog() { return *visibleCatalog_; }
    M3uService& m3u() { return *m3u_; }
    XtreamService& xtream() { return *xtream_; }
    SettingsController& settings() { return *settings_; }
    DownloadController& downloads() { return *downloads_; }
    FavoritesController& favorites() { return *favorites_; }
    ConnectivityProvider& connectivity() { return *connectivity_; }
    // The library, watch state, user lists and guide source of the active source.
    LibraryFacade& library() { return *library_; }
    // The downloads, storage figures and settings as the screens read and change them.
    DownloadsFacade& downloadsAndSettings() { return *downloadsFacade_; }
    ReconnectWatcher& reconnectWatcher() { return *reconnectWatcher_; }
    // Made on first use.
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

    // The active source's hidden-group test (the category layout's).
    bool isGroupHidden(MediaKind kind, const QString& group);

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


private:
    friend struct AppControllerProbe;  // tests set the state that start-up will set
    friend struct AppStartupProbe;
    // The start-up and its catalog load work on the controller's own state.
    friend class AppStartup;
    friend class StartupCatalog;
    friend struct SourceOnboardingProbe;
    friend class SourceMaintenance;
    friend class SourceEditing;
    friend class SourceSwitching;
    friend class DataReset;
    friend class SourceRefresh;
    friend class M3uBackgroundSync;

    void notify();
    // The scheduler's due handler.
    void onAutoRefreshDue();
    void runAutoRefresh();
    QFuture<void> flushPendingSaves();
    // Completes when every write queued so far on a store's chain has ended: the watch state, the
    // user lists, the layout, the source list, the catalog files and the profile saves.
    QFuture<void> drainQueuedWrites();

    // The series-detail cache rebuilt from a cached catalog.
    void rebuildDetailCache(const MediaList& items, const QString& profileId, int profileGeneration);

    // ---- Adding sources ----
    void ensureCanAddSource() const;
    // `operation` counted as a source operation for its duration.
    QFuture<bool> runSourceOperation(std::function<QFuture<bool>()> operation);
    // The common end of the four add entries: duplicate check result, limit, the add itself.
    QFuture<void> runAdd(QFuture<DuplicateSource> duplicate, std::function<QFuture<bool>()> add);
    QFuture<void> removeReplacedDemos();
    QFuture<void> removeDemos(QStringList ids);

    // ---- Refresh and account sync (SourceRefresh) ----
    QFuture<void> syncAccount(const PlaylistProfile& profile);
    // The background completion of an M3U address just added; not waited for.
    void completeM3uAdd(int busyGeneration, int profileGeneration, const QString& sourceId, const MediaList& items);
    QFuture<void> refreshNow(const PlaylistProfile& profile);
    SourceRefresh& sourceRefresh();

    // ---- Seams for members whose classes are not in the controller yet ----
    // The start-up migrations' partial-file mover.
    bool moveLegacyPartialFile(const MediaItem& before, const MediaItem& after,
                               const std::optional<QString>& fromProfileId, const std::optional<QString>& profileId);
    // Whether an M3U source is being handed over to its Xtream upgrade (the onboarding's).
    bool upgradeHandoverInProgress() const;
    // Whether the upgrade banner says "checking" (the onboarding's).
    bool upgradeStatusChecking() const;

    // The switch itself inside a running source operation (the removal of the active source);
    // notFound for an id the registry lacks.
    QFuture<SourceSwitchResult> switchTo(const QString& profileId);
    SourceSwitching& switching();
    // The removed source's downloads (the download controller's).
    QFuture<void> removeProfileDownloads(const QString& profileId);
    // Another source operation, an upgrade hand-over or a reset runs.
    bool sourceOperationBlocked() const;
    SourceMaintenance& maintenance();
    SourceEditing& editing();
    // The M3U source's upgrade probe, at once in the background; guide requests of the source
    // wait for it (and for an earlier one still running). Its failures are dropped.
    void startUpgradeProbe(const PlaylistProfile& profile, int busyOperationGeneration, int profileGeneration);
    AppStartup& startup();
    StartupCatalog& startupCatalog();

    // The series-detail cache's reads and loads, for the library facade; before the cache is
    // made nothing is cached.
    qint64 detailEpisodeRevision() const;
    std::optional<MediaList> detailCachedEpisodesIfCurrent(const QString& profileId, const QString& seriesId) const;
    std::optional<MediaList> detailCachedEpisodesOf(const QString& profileId, const QString& seriesId) const;
    QSet<QString> detailWithDynamicEpisodeParents(const QString& profileId, const QSet<QString>& watched) const;
    QFuture<MediaList> detailLoadSeriesEpisodes(const MediaItemPtr& series);
    QFuture<std::optional<XtreamDetails>> detailLoadXtreamDetails(const MediaItemPtr& item);
    // The playback rules' download lookups (downloadFor and the current-source test without an
    // item).
    std::optional<DownloadRecord> activeDownloadRecordFor(const MediaItem& item) const;
    bool downloadRecordIsFromActiveSource(const DownloadRecord& record) const;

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

    bool initialized_ = false;
    std::exception_ptr initError_;
    bool isLoading_ = false;
    std::optional<CatalogLoadError> catalogError_;
    qint64 changeCount_ = 0;
    bool startupCatalogLoading_ = false;
    bool autoRefreshPending_ = false;
    int sourceOperationCount_ = 0;
    int openPlayerCount_ = 0;
    bool downloadsInitialized_ = false;
    // The last refresh that refresh() started: its busy-operation generation and its result.
    std::optional<std::pair<int, QFuture<void>>> lastRefresh_;
    bool tearingDown_ = false;
};

}  // namespace oxlen
