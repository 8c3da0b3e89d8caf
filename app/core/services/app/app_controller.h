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
#include "core/services/app/app_session.h"
#include "core/services/app/catalog_load_error.h"
#include "core/services/app/source_duplicates.h"
#include "core/services/app/source_onboarding.h"
#include "core/services/app/source_results.h"
#include "core/services/storage/source_credentials.h"
#include "core/util/change_notifier.h"

#include <QFuture>
#include <QList>
#include <QStringList>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace oxlen {

class AutoRefreshScheduler;
class CatalogIndex;
class CatalogStore;
class CategoryLayout;
class CrashReporting;
class DesktopDownloadKeepAlive;
class DownloadController;
class DownloadService;
class ExtraLists;
class FavoritesController;
class LocalStore;
class M3uService;
class ReconnectWatcher;
class SettingsController;
class SourceRegistry;
class StalkerService;
class StartupMigrations;
class StbVodBrowser;
class VisibleCatalog;
class XtreamServerClock;
class XtreamService;
struct AppControllerProbe;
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
    // completes when they have ended. Any other state: nothing.
    QFuture<void> didChangeAppLifecycleState(AppLifecycleState state);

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

    // ---- Ownership ----
    OwnershipToken createOwnershipToken() const { return session_.createOwnershipToken(); }
    bool validateOwnershipToken(const OwnershipToken& token) const { return session_.validateOwnershipToken(token); }
    // True when the owner is given and is not the active profile (also without one).
    bool isForeignDownloadOwner(const std::optional<QString>& ownerProfileId) const;
    // For another source's download a token that never validates (generation -1, the owner's id),
    // so its playback writes no watch state into the active source.
    OwnershipToken createPlaybackOwnershipToken(const std::optional<QString>& ownerProfileId) const;

    // ---- Playback and download addresses ----
    // Not built yet: every request fails with the SourceError "Yayın kaynağı artık kullanılamıyor.",
    // so no download starts from a stored, credential-free address.
    QFuture<QString> resolveMediaUrl(const MediaItemPtr& item);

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
        bool onboarding = false;
    };
    FirstUse firstUse() const;

    // The automatic refresh itself is not built yet: each due refresh that reaches it is counted.
    int autoRefreshRuns() const { return autoRefreshRuns_; }
    // The account syncs and M3U add completions asked for so far (not built yet either).
    const QList<PlaylistProfile>& accountSyncs() const { return accountSyncs_; }
    const QStringList& m3uCompletions() const { return m3uCompletions_; }

private:
    friend struct AppControllerProbe;  // tests set the state that start-up will set
    friend struct SourceOnboardingProbe;

    void notify();
    // The scheduler's due handler.
    void onAutoRefreshDue();
    void runAutoRefresh();
    QFuture<void> flushPendingSaves();

    // ---- Adding sources ----
    void ensureCanAddSource() const;
    // `operation` counted as a source operation for its duration.
    QFuture<bool> runSourceOperation(std::function<QFuture<bool>()> operation);
    // The common end of the four add entries: duplicate check result, limit, the add itself.
    QFuture<void> runAdd(QFuture<DuplicateSource> duplicate, std::function<QFuture<bool>()> add);
    QFuture<void> removeReplacedDemos();
    QFuture<void> removeDemos(QStringList ids);

    // ---- Seams for operations not in the controller yet: they end at once, the calls counted ----
    QFuture<void> syncAccount(const PlaylistProfile& profile);
    void completeM3uAdd(int busyGeneration, int profileGeneration, const QString& sourceId, const MediaList& items);

    // ---- Seams for members whose classes are not in the controller yet ----
    // The series-detail cache's pending episode saves (DetailCache::flushEpisodePersist).
    QFuture<void> flushDetailCache();
    // The start-up migrations' partial-file mover.
    bool moveLegacyPartialFile(const MediaItem& before, const MediaItem& after,
                               const std::optional<QString>& fromProfileId, const std::optional<QString>& profileId);
    // Whether an M3U source is being handed over to its Xtream upgrade (the onboarding's).
    bool upgradeHandoverInProgress() const;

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
    std::unique_ptr<ReconnectWatcher> reconnectWatcher_;
    std::function<void()> armReconnect_;
    std::optional<quint64> lifecycleObserver_;

    std::unique_ptr<CatalogStore> catalogStore_;
    std::unique_ptr<ExtraLists> extraLists_;
    std::unique_ptr<CategoryLayout> categoryLayout_;
    std::unique_ptr<XtreamServerClock> serverClock_;
    std::unique_ptr<StalkerService> stalker_;
    std::unique_ptr<StbVodBrowser> stbVod_;
    std::unique_ptr<StartupMigrations> migrations_;
    std::unique_ptr<SourceOnboarding> onboarding_;
    std::unique_ptr<SourceDuplicates> duplicates_;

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
    int autoRefreshRuns_ = 0;
    QList<PlaylistProfile> accountSyncs_;
    QStringList m3uCompletions_;
    bool tearingDown_ = false;
};

}  // namespace oxlen
