#pragma once

// The one object behind every download: completed records and pending items of all sources,
// keyed by (owner source, item id), their two stored lists, the queue's policies and the
// keep-awake request. Address resolution is the resolver the controller is given.

#include "core/models/media.h"
#include "core/services/app/connectivity.h"
#include "core/services/downloads/desktop_download_keep_alive.h"
#include "core/services/downloads/download_keep_awake.h"
#include "core/services/downloads/download_record.h"
#include "core/services/downloads/download_service.h"
#include "core/services/storage/local_store.h"
#include "core/util/async.h"
#include "core/util/change_notifier.h"
#include "core/util/clock.h"
#include "core/util/linked_map.h"
#include "core/util/timers.h"

#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace oxlen {

// The identity of one download: the same item id under two owners is two downloads.
struct DownloadKey {
    std::optional<QString> owner;
    QString itemId;
    friend bool operator==(const DownloadKey&, const DownloadKey&) = default;
};
size_t qHash(const DownloadKey& key, size_t seed = 0) noexcept;

// A call the controller's state does not allow (English developer message).
class DownloadStateError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// What the caller of a download is told: its transfer started, it was held in the queue (or for
// Wi-Fi) instead, it finished. Anything a callback throws is ignored.
struct DownloadCallbacks {
    std::function<void()> onStarted;
    std::function<void()> onCompleted;
    std::function<void()> onHeld;
};

// The two stored lists as the application start hands them to initialize.
struct StoredDownloads {
    std::vector<DownloadRecord> records;
    std::vector<PendingDownload> pending;
    QList<QJsonObject> unreadableCompleted;
    QList<QJsonObject> unreadablePending;
};

// Reads "downloads" and "pending_downloads"; entries that cannot be read are kept raw.
StoredDownloads readStoredDownloads(LocalStore& store, const Clock& clock);
// The same over the two lists as the start-up migrations answer them.
StoredDownloads readStoredDownloads(const QList<QJsonObject>& completed, const QList<QJsonObject>& pending,
                                    const Clock& clock);

class DownloadController {
public:
    using ActiveSourceId = std::function<std::optional<QString>()>;
    // Builds the address a download fetches (credentials filled in at that moment).
    using MediaUrlResolver = std::function<QFuture<QString>(const MediaItemPtr& item)>;
    // Answers the item itself when nothing is to change.
    using ItemTransform = std::function<MediaItemPtr(const MediaItemPtr& item)>;

    struct InitializeOptions {
        // The pending items with their owners; when absent every pending item has owner none.
        std::optional<std::vector<PendingDownload>> pendingOwners;
        QList<QJsonObject> unreadableCompleted;
        QList<QJsonObject> unreadablePending;
    };

    // Every reference must outlive the controller.
    DownloadController(ConnectivityProvider& connectivity, DownloadService& service, ActiveSourceId activeSourceId,
                       DesktopDownloadKeepAlive& keepAlive, std::function<void()> notify,
                       MediaUrlResolver resolveMediaUrl, LocalStore& store, const Clock& clock, Timers& timers);
    ~DownloadController();
    DownloadController(const DownloadController&) = delete;
    DownloadController& operator=(const DownloadController&) = delete;

    // The start-up restore: records whose file is still in place, pending items paused with the
    // progress of their part files, pending items whose file is complete as records; orphan part
    // files deleted. Fails with DownloadStateError when already initialised or while workers run.
    QFuture<void> initialize(std::vector<DownloadRecord> records, MediaList pendingItems,
                             InitializeOptions options = {});
    // initialize with what readStoredDownloads found.
    QFuture<void> initialize(StoredDownloads stored);
    bool isInitialized() const { return initialized_; }

    // ---- State ----
    const LinkedMap<DownloadKey, DownloadRecord>& downloads() const { return downloads_; }
    const LinkedMap<DownloadKey, MediaItemPtr>& pendingItems() const { return pendingItems_; }
    const QList<QJsonObject>& unreadableCompleted() const { return unreadableCompleted_; }
    const QList<QJsonObject>& unreadablePending() const { return unreadablePending_; }
    std::optional<qint64> receivedBytes(const DownloadKey& key) const;
    // None while the total is unknown.
    std::optional<qint64> totalBytes(const DownloadKey& key) const;
    // The last write of either list failed.
    bool persistenceFailed() const { return completedWriteFailed_ || pendingWriteFailed_; }

    // ---- Queries (items are keyed under the active source) ----
    bool hasPendingDownloads(const std::optional<QString>& sourceId) const;
    bool hasRunningDownloads(const std::optional<QString>& sourceId) const;
    int activeDownloadCount() const { return int(pendingItems_.size()); }
    MediaList activeDownloadItems() const;
    bool isDownloading(const MediaItem& item) const;
    bool isDownloadPaused(const MediaItem& item) const;
    bool isDownloadQueued(const MediaItem& item) const;
    bool isDownloadWaitingForWifi(const MediaItem& item) const;
    double downloadProgressFor(const MediaItem& item) const;
    // None while a running transfer has no known total.
    std::optional<double> downloadProgressValue(const MediaItem& item) const;
    bool hasKnownTotal(const MediaItem& item) const;
    // Bytes of the current worker over its running time; 0 before one second of it.
    double downloadBytesPerSecond(const MediaItem& item) const;

    // ---- Downloading ----
    // Starts the item's download under `overrideProfileId` or the active source, or joins the
    // one under way (without waiting for it). Completes when a worker it started ends; fails
    // with that worker's failure (the download is then paused). Items that cannot be
    // downloaded, calls during a reset and calls after a reset before start-up end at once.
    QFuture<void> downloadItem(const MediaItemPtr& item, DownloadCallbacks callbacks = {},
                               std::optional<QString> overrideProfileId = std::nullopt);
    // Holds a running download in place; a later resume fetches it again from the first byte.
    void pauseDownload(const MediaItem& item);
    // Releases a paused download, or starts a worker for one that has none (and then completes
    // when that worker ends). Once a hold was reported, a later start is not.
    QFuture<void> resumeDownloadAndWait(const MediaItemPtr& item, std::function<void()> onStarted = {},
                                        std::function<void()> onHeld = {});
    void resumeDownload(const MediaItemPtr& item);
    // The active source's paused downloads that are neither queued nor waiting for Wi-Fi.
    void resumeAllDownloads();
    // Completes once the download is gone and its partial files deleted.
    QFuture<void> cancelDownloadAndWait(const MediaItemPtr& item);
    void cancelDownload(const MediaItemPtr& item);

    // ---- Queue policies ----
    // Called with the new flag after the setting was saved.
    void setWifiOnly(bool on);
    // Clamped to 1..5.
    void setMaxConcurrent(int limit);
    bool wifiOnly() const { return wifiOnly_; }
    int maxConcurrent() const { return maxConcurrent_; }
    // The Wi-Fi-only policy holds every running download: the connection is metered.
    bool policyPaused() const { return policyPaused_; }

    // ---- Lifecycle ----
    // Cancels every download, waits a bounded time for the workers (a worker still running then
    // changes nothing), forgets everything, saves both lists empty and lets initialize run again.
    // Deletes no file.
    QFuture<void> reset();
    // How long reset waits for running workers (5 s).
    void setWorkerWaitLimit(std::chrono::milliseconds limit) { workerWaitLimit_ = limit; }

    // ---- Removal ----
    // Deletes a completed download's files, then forgets it. Fails when a file cannot be
    // deleted; the record then stays.
    QFuture<void> removeDownload(const DownloadRecord& record);
    // Deletes every completed download that is not being downloaded again; answers how many.
    QFuture<int> removeAllDownloads();
    // A removed source: its pending downloads cancelled, its completed ones deleted (failures
    // reported as clean-up failures, those records kept). Never fails.
    QFuture<void> removeProfileDownloads(const QString& sourceId);
    // Before a source becomes active: `transform` applied to the items of its completed records
    // and of its pending downloads that neither run nor clean up; changed items replace the old
    // ones in memory. Saving masks them again.
    void prepareOwnerItems(const QString& sourceId, const ItemTransform& transform);

    // The application returned from the background: a refused keep-awake may be asked again.
    void onAppResumed();
    const DownloadKeepAwake& keepAwake() const { return *keepAwake_; }
    // Byte progress: at most once per 250 ms per download, apart from the application's notify.
    ChangeNotifier& progressNotifier() { return progressNotifier_; }

    // ---- Older names ----
    // Renames "<old name>.part" to "<new name>.part" in the downloads folder and the legacy
    // folders. False, moving nothing, when a folder holding the old part file also holds the new
    // one; false on any error (reported as a migration failure).
    bool movePartialFile(const MediaItem& oldItem, const MediaItem& newItem,
                         const std::optional<QString>& fromProfileId, const std::optional<QString>& profileId);
    // Downloads a platform background task reported active: there are none on the desktop.
    QFuture<void> resumeNativeActiveDownloads();

    // The address of a download, from the resolver given at construction.
    QFuture<QString> resolveMediaUrl(const MediaItemPtr& item) const;

private:
    struct Run;
    using RunPtr = std::shared_ptr<Run>;

    std::optional<QString> activeId() const;
    DownloadKey keyFor(const MediaItem& item) const;
    int runningCount() const;
    std::optional<int> keepAlivePercent() const;
    void onStateChanged();

    void runInitialize(std::vector<DownloadRecord> records, MediaList pendingItems, InitializeOptions options);
    void clearState();
    bool restoreCompletedRecords(const std::vector<DownloadRecord>& records, const QStringList& folders);
    bool restorePartialProgress(const DownloadKey& key, const MediaItem& item, const QStringList& folders);
    void removeMissingDownloads(const QString& folder, const QStringList& legacyFolders);

    // The worker.
    QFuture<void> enterDownload(const RunPtr& run);
    QFuture<void> joinWorker(const RunPtr& run);
    QFuture<void> startWorker(const RunPtr& run);
    QFuture<void> registerWorker(const RunPtr& run, bool waitForWifi);
    QFuture<bool> runBody(const RunPtr& run);
    QFuture<bool> transferAndRecord(const RunPtr& run, const QString& url);
    QFuture<std::optional<QString>> attemptTransfer(const RunPtr& run, const QString& url, const QString& name);
    QFuture<std::optional<QString>> afterTransientFailure(const RunPtr& run, const QString& url, const QString& name,
                                                          std::exception_ptr error, bool hold);
    QFuture<std::optional<QString>> holdThenAttempt(const RunPtr& run, const QString& url, const QString& name);
    QFuture<void> waitBeforeRetry(const RunPtr& run, std::chrono::milliseconds delay);
    QFuture<void> waitWhileHeld(const DownloadKey& key);
    void endWorker(const RunPtr& run);
    bool ownsKeyWithEpoch(const Run& run) const;
    bool ownsKey(const Run& run) const;
    bool mayRetry(const Run& run);
    void recordProgress(const DownloadKey& key, qint64 received, qint64 total);
    void refreshPartialProgress(const DownloadKey& key, const MediaItemPtr& item);

    // The queue.
    bool waitingForWifi(const DownloadKey& key) const;
    bool ownedByInactiveSource(const DownloadKey& key) const;
    static bool needsOwner(const MediaItem& item);
    void enqueue(const DownloadKey& key);
    void pumpQueue();
    void unpauseOrQueue(const DownloadKey& key);
    void release(const DownloadKey& key);
    QFuture<void> holdForPolicy(const DownloadKey& key, quint64 epoch, quint64 workerId);
    QFuture<std::optional<bool>> policyAllowsStart();
    QFuture<bool> canStartDownload(const DownloadKey& key);

    // The running clock.
    void startActiveClock(const DownloadKey& key);
    void stopActiveClock(const DownloadKey& key);
    qint64 activeDurationMs(const DownloadKey& key) const;
    void clearSpeedState(const DownloadKey& key);

    // A cancel that waits until the download is gone and its partial files deleted.
    QFuture<void> cancelAndWait(const DownloadKey& key, const MediaItemPtr& item);
    QFuture<void> cancelIdle(const DownloadKey& key, const MediaItemPtr& item);
    void requestCancel(const DownloadKey& key);
    void signalCancel(const DownloadKey& key);
    void signalAllCancels();
    void openReleaseGate(const DownloadKey& key);
    QFuture<void> waitForWorkers();
    void clearAfterReset();
    // The part file and its meta file of the item in every download folder, while `valid`.
    void deletePartial(const MediaItem& item, const std::optional<QString>& owner, const std::function<bool()>& valid);
    QStringList downloadFolders() const;

    void saveDownloads();
    void savePendingDownloads();
    void setWriteFailed(std::optional<bool> completed, std::optional<bool> pending);

    void pauseIfNotUnmetered(quint64 epoch);
    void onConnectivityChanged(const ConnectionKinds& kinds);
    void pauseAllForPolicy();
    void resumeAllPolicyPaused();

    ConnectivityProvider& connectivity_;
    DownloadService& service_;
    ActiveSourceId activeSourceId_;
    std::function<void()> notify_;
    MediaUrlResolver resolveMediaUrl_;
    LocalStore& store_;
    const Clock& clock_;
    Timers& timers_;
    std::unique_ptr<QObject> context_;
    ChangeNotifier progressNotifier_;
    std::unique_ptr<DownloadKeepAwake> keepAwake_;

    LinkedMap<DownloadKey, DownloadRecord> downloads_;
    LinkedMap<DownloadKey, MediaItemPtr> pendingItems_;
    QSet<DownloadKey> workers_;
    QSet<DownloadKey> held_;
    QSet<DownloadKey> wifiWaiting_;
    QSet<DownloadKey> queued_;
    QHash<DownloadKey, double> progress_;
    QHash<DownloadKey, qint64> receivedBytes_;
    QHash<DownloadKey, qint64> totalBytes_;
    QSet<DownloadKey> cancelRequested_;
    QHash<DownloadKey, qint64> speedBaseline_;
    QHash<DownloadKey, qint64> activeSinceMs_;
    QHash<DownloadKey, qint64> activeTimeMs_;
    QHash<DownloadKey, qint64> lastProgressNotifiedAt_;
    // Stops the key's running request when it is held.
    QHash<DownloadKey, std::shared_ptr<std::function<void()>>> holdWakers_;
    void wakeHeldTransfer(const DownloadKey& key);
    // One-shot signals: a held worker waits on its gate; a worker's cancel signal wakes its
    // transfer; done fires when the key's worker has ended; a clean-up's while it runs.
    QHash<DownloadKey, CancelToken> releaseGates_;
    quint64 workerIdSequence_ = 0;
    QHash<DownloadKey, quint64> workerIds_;
    QHash<quint64, CancelToken> cancelSignals_;
    QHash<DownloadKey, CancelToken> workerDone_;
    QHash<DownloadKey, CancelToken> cleanups_;
    // The latest idle cancel of a key; an older one that finds another token stops.
    QHash<DownloadKey, std::shared_ptr<int>> cleanupTokens_;
    QList<QJsonObject> unreadableCompleted_;
    QList<QJsonObject> unreadablePending_;
    bool completedWriteFailed_ = false;
    bool pendingWriteFailed_ = false;
    QFuture<void> lifecycleChain_;
    bool initialized_ = false;
    bool resetting_ = false;
    quint64 resetEpoch_ = 0;
    int resetsInFlight_ = 0;
    std::chrono::milliseconds workerWaitLimit_{5000};

    bool wifiOnly_ = false;
    int maxConcurrent_ = 2;
    quint64 connectivityEpoch_ = 0;
    bool policyPaused_ = false;
    QList<DownloadKey> order_;
    std::optional<ConnectivityProvider::SubscriptionId> connectivitySubscription_;
};

}  // namespace oxlen
