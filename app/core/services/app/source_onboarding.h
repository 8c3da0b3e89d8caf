#pragma once

// Adding a source (an Xtream account, an M3U URL or file, a portal) and making it the active one.
// An add normalises and checks the input, loads the catalog under the shared retry policy with
// progress and user cancellation, and hands the catalog and the new profile to activation, which
// commits it in one direction only after every store accepted it. Only one add is current: a
// newer busy operation (another add, a cancel, a switch, a refresh, a reset) makes every later
// step of an older add find itself stale and end with false. UI thread only.

#include "core/models/app_session.h"
#include "core/models/media.h"
#include "core/models/playlist.h"
#include "core/models/source_types.h"
#include "core/services/app/app_state.h"
#include "core/services/catalog/legacy_id_migrations.h"
#include "core/services/stalker/stalker_account.h"
#include "core/services/xtream/xtream_account.h"
#include "core/util/async.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace oxlen {

class AppSession;
class CatalogIndex;
class CatalogStore;
class Clock;
class FavoritesController;
class LocalStore;
class M3uService;
class SourceRegistry;
class StalkerService;
class StbVodBrowser;
class Timers;
class XtreamService;
struct CatalogIndexSnapshot;
struct FavoritesSnapshot;
struct XtreamCatalog;

// The default names of a new source whose name was left empty.
inline const QString kDefaultSourceName = QStringLiteral("Yayın Listem");
inline const QString kDefaultLocalFileName = QStringLiteral("Yerel Playlist");

struct SourceOnboardingParts {
    AppSession& session;
    LocalStore& store;
    M3uService& m3u;
    XtreamService& xtream;
    CatalogIndex& catalogIndex;
    CatalogStore& catalogStore;
    FavoritesController& favorites;
    SourceRegistry& registry;
    StbVodBrowser& stbVod;
    const Clock& clock;
    Timers& timers;
};

// What the controller lends the onboarding instead of itself.
struct SourceOnboardingCallbacks {
    std::function<void(AppDomains domains)> notify;
    // The background account sync of a profile; its failures are the caller's to drop.
    std::function<QFuture<void>(const PlaylistProfile& profile)> syncAccount;
    std::function<bool(const QString& sourceId)> hasPendingDownloads;
    std::function<void()> clearCatalogError;
    // A new profile became active.
    std::function<void(const PlaylistProfile& profile)> onNewProfile;
    std::function<void(const QString& sourceId)> beginDataMove;
    std::function<void(const QString& sourceId)> endDataMove;
    std::function<QFuture<void>(const QString& fromId, const QString& toId, const IdMap& idMap)> prepareDataMove;
    std::function<std::optional<QSet<QString>>(const QString& sourceId)> knownIdsOf;
    // The user lists of a source that will never be active: their writes end.
    std::function<QFuture<void>(const QString& sourceId)> releaseLists;
    std::function<bool()> playerOpen;
    std::function<StalkerService&()> stalker;
    // The background completion of an M3U URL add whose profile became active.
    // `stamp` holds the add's generations and the new source's id.
    std::function<void(const OperationStamp& stamp, MediaList items)> completeM3uAdd;
};

// What activation is told besides the profile, the items and the add's stamp.
struct ActivationOptions {
    std::optional<XtreamAccount> account;
    std::optional<QString> username;
    std::optional<QString> password;
    std::optional<StalkerAccount> stb;  // the MAC, and the portal address the portal reported
    bool skipM3uEnrichment = false;
    bool skipM3uAccountSync = false;
    bool skipProfileSwitch = false;
    bool upgradeInPlace = false;
    // Given the activation's items once it has ended, for a caller that needs them afterwards
    // (so that the list is not copied to keep it).
    std::shared_ptr<MediaList> itemsAfter;
};

class SourceOnboarding {
public:
    SourceOnboarding(SourceOnboardingParts parts, SourceOnboardingCallbacks callbacks);
    ~SourceOnboarding();
    SourceOnboarding(const SourceOnboarding&) = delete;
    SourceOnboarding& operator=(const SourceOnboarding&) = delete;

    // True when the new source became active; false when cancelled or superseded; the load's or
    // the commit's error otherwise.
    QFuture<bool> addXtream(const QString& name, const QString& server, const QString& username,
                            const QString& password);
    QFuture<bool> addM3uUrl(const QString& name, const QString& url);
    QFuture<bool> addM3uFile(const QByteArray& bytes, const QString& name);
    QFuture<bool> addStb(const QString& name, const QString& portal, const QString& mac);

    bool cancelSourceAdd();
    bool canCancelSourceAdd() const;

    std::optional<double> progress() const { return progress_; }
    std::optional<QString> stageKey() const { return stageKey_; }
    std::optional<qint64> downloadedBytes() const { return downloadedBytes_; }
    // The kinds of a just-added Xtream account whose lists failed; taking empties the set.
    std::set<MediaKind> takeAddedMissingSections();

    // Microseconds since the epoch, "_" and the next number of this run.
    QString makeProfileId();

    // The new profile becomes the active one: see the .cpp for the order of the steps.
    // `add` is the stamp of the add (its busy-operation generation) that the activation belongs to.
    QFuture<bool> activate(PlaylistProfile profile, MediaList items, const OperationStamp& add,
                           ActivationOptions options = {});
    QFuture<bool> activateXtream(const OperationStamp& add, const XtreamCatalog& catalog, const QString& name,
                                 const QString& password, const QString& id, const QString& endpoint,
                                 const QString& username);

    // ---- The upgrade of an M3U source to the Xtream account its address names ----
    // Asks the panel behind the playlist of `profile` for its catalog in the background and, when
    // the watch state and lists carry over to its ids with little loss, replaces the source in
    // place by that Xtream account. `stamp` holds the generations the caller owns and the source;
    // any change of them, or busy, stops it. Never fails. While a probe of the source runs, nothing.
    QFuture<void> maybeStartM3uUpgradeProbe(const PlaylistProfile& profile, const OperationStamp& stamp);
    // The watch state is being moved to the Xtream source: adds, list writes and the orphan
    // secret clean-up wait.
    bool upgradeHandoverInProgress() const { return handoverToken_.has_value(); }
    // The banner's status, while the source it is about is active.
    std::optional<SourceUpgradeStatus> sourceUpgradeStatus() const;
    bool upgradeStatusChecking() const { return upgradeStatus_ == SourceUpgradeStatus::checking; }
    // The banner's close button; a probe in progress cannot be dismissed.
    void dismissSourceUpgradeStatus();
    // A refresh of the source began: a status that is no longer checking goes (no notification).
    void clearCompletedUpgradeStatusFor(const QString& sourceId);
    // A switch or an edit: status and probe marks go; a running probe touches nothing more.
    void clearUpgradeState();

    // Completes once no upgrade hand-over and no activation that has put its catalog in place is
    // still running: an overtaken one has put back what it had replaced by then.
    QFuture<void> activationsSettled();

    // Forgets progress, the missing sections and the upgrade state (the reset of all data).
    void resetState();
    QObject* context() { return &context_; }

private:
    struct Activation;

    void beginAdd(const OperationStamp& add);
    void enterActivation(const OperationStamp& add);
    void endAdd(const OperationStamp& add);
    void endFrame(const OperationStamp& add);
    // The result of an add's run, false when it was cancelled or overtaken; other failures raised.
    bool quietOutcome(const OperationStamp& add, const QFuture<bool>& f) const;
    // Each tells the progress (and `changed`: what else the add has changed since its last
    // notification).
    void updateProgress(std::optional<double> progress, const QString& stage, const OperationStamp& add,
                        std::optional<qint64> downloadedBytes = std::nullopt, AppDomains changed = {});
    void resetProgress(const OperationStamp& add, AppDomains changed = {});
    static void rejectCredentialedServer(const QString& server);
    static bool isConnectFailure(const std::exception_ptr& error);
    static bool isAccountRejection(const std::exception_ptr& error);

    QFuture<bool> tryAddXtreamFromM3u(const OperationStamp& add, const QString& server, const QString& username,
                                      const QString& password, const QString& name);
    // The catalog and watch state from before the activation; see the .cpp for when.
    QFuture<void> restoreActivationState(std::shared_ptr<Activation> run);
    void deleteTracesOf(const QString& id);

    QFuture<bool> activateSteps(PlaylistProfile profile, MediaList items, const OperationStamp& add,
                                ActivationOptions options);
    // Activation's steps after the wait points.
    QFuture<bool> activateNormalised(std::shared_ptr<Activation> run);
    QFuture<bool> activateSwitched(std::shared_ptr<Activation> run);
    QFuture<bool> activateCommit(std::shared_ptr<Activation> run);
    QFuture<bool> rollBack(std::shared_ptr<Activation> run);

    struct UpgradeProbe;
    struct Adoption;
    using ProbeResult = std::shared_ptr<const UpgradeProbe>;
    // The panel's catalog in available mode and the account used; null on any failure.
    QFuture<ProbeResult> probeXtreamFromM3u(const QString& url);
    // The stamp's source is still the active M3U source under its generations, no reset runs and
    // nothing keeps the session busy.
    bool ownsActiveM3u(const OperationStamp& stamp) const;
    // The playlist the adoption began with is active unchanged, under the probe's generations.
    bool playlistUnchanged(const Adoption& run) const;
    bool canSafelyUpgradeToXtream(const IdMap& mapping, const QString& sourceId) const;
    QFuture<void> adoptXtreamFromM3u(int token, const OperationStamp& stamp, QFuture<ProbeResult> probe);
    QFuture<void> adoptProbed(std::shared_ptr<Adoption> run, ProbeResult result);
    QFuture<void> adoptMapped(std::shared_ptr<Adoption> run);
    QFuture<void> adoptSwitched(std::shared_ptr<Adoption> run);
    // The adoption stops: the watch state back to the M3U source, the new id's traces gone.
    QFuture<void> abandonAdoption(std::shared_ptr<Adoption> run);
    void discardUpgradeTarget(const QString& newId);
    void endUpgradeHandover(int token);
    void setUpgradeStatus(const QString& sourceId, int token);
    void finishUpgradeStatus(const QString& sourceId, int token);
    void clearUpgradeStatus();

    SourceOnboardingParts parts_;
    SourceOnboardingCallbacks callbacks_;
    QObject context_;

    std::optional<OperationStamp> addStamp_;
    bool cancellable_ = false;
    std::optional<CancelToken> cancel_;
    std::optional<double> progress_;
    std::optional<QString> stageKey_;
    std::optional<qint64> downloadedBytes_;
    std::set<MediaKind> addedMissingSections_;
    qint64 idCounter_ = 0;

    // Upgrade probes: each one's token is the counter's value when it started.
    int probeCounter_ = 0;
    std::optional<QString> probingId_;
    std::optional<int> probeToken_;
    std::optional<SourceUpgradeStatus> upgradeStatus_;
    std::optional<QString> statusSourceId_;
    std::optional<int> statusToken_;
    std::optional<int> handoverToken_;
    std::shared_ptr<QPromise<void>> handoverSignal_;
    // The activation whose catalog is in place and that has not ended yet: a later activation
    // takes its snapshots only after it.
    std::shared_ptr<QPromise<void>> appliedActivation_;
};

}  // namespace oxlen
