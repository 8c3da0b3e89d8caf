#pragma once

// The one object behind every download: completed records and pending items of all sources,
// keyed by (owner source, item id), their two stored lists, the queue's policies and the
// keep-awake request. Address resolution is the resolver the controller is given.

#include "core/models/media.h"
#include "core/net/connectivity.h"
#include "core/services/downloads/desktop_download_keep_alive.h"
#include "core/services/downloads/download_entry.h"
#include "core/services/downloads/download_keep_awake.h"
#include "core/services/downloads/download_persistence.h"
#include "core/services/downloads/download_queue.h"
#include "core/services/downloads/download_record.h"
#include "core/services/downloads/download_service.h"
#include "core/services/downloads/download_worker.h"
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
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace oxlen {

// A call the controller's state does not allow (English developer message).
class DownloadStateError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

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
    PendingItems pendingItems() const { return PendingItems(entries_); }
    const QList<QJsonObject>& unreadableCompleted() const { return persistence_.unreadableCompleted(); }
    const QList<QJsonObject>& unreadablePending() const { return persistence_.unreadablePending(); }
    std::optional<qint64> receivedBytes(const DownloadKey& key) const;
    // None while the total is unknown.
    std::optional<qint64> totalBytes(const DownloadKey& key) const;
    // The last write of either list failed.
    bool persistenceFailed() const { return persistence_.failed(); }

    // ---- Queries (items are keyed under the active source) ----
    bool hasPendingDownloads(const std::optional<QString>& sourceId) const;
    bool hasRunningDownloads(const std::optional<QString>& sourceId) const;
    int activeDownloadCount() const { return int(entries_.size()); }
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
    void setWifiOnly(bool on) { queue_.setWifiOnly(on); }
    // Clamped to 1..5.
    void setMaxConcurrent(int limit) { queue_.setMaxConcurrent(limit); }
    bool wifiOnly() const { return queue_.wifiOnly(); }
    int maxConcurrent() const { return queue_.maxConcurrent(); }
    // The Wi-Fi-only policy holds every running download: the connection is metered.
    bool policyPaused() const { return queue_.policyPaused(); }

    // ---- Lifecycle ----
    // Cancels every download, waits at most 5 s for the workers (a worker still running then
    // changes nothing), forgets everything, saves both lists empty and lets initialize run again.
    // Deletes no file.
    QFuture<void> reset();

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
    using WorkerPtr = std::shared_ptr<DownloadWorker>;

    // A clean-up of a key runs: its worker is ending, or a paused download without a worker is
    // being cancelled. A new download of the key waits for it and a resume does nothing.
    struct Cleanup {
        CancelToken finished;
        // The key's latest cancel of a paused download; an older one that finds another stops.
        std::shared_ptr<int> latestCancel;
    };

    std::optional<QString> activeId() const;
    DownloadKey keyFor(const MediaItem& item) const;
    const DownloadEntry* entryFor(const MediaItem& item) const;
    std::optional<int> keepAlivePercent() const;
    void onStateChanged();
    qint64 nowMs() const { return clock_.nowMs(); }

    void runInitialize(std::vector<DownloadRecord> records, MediaList pendingItems, InitializeOptions options);
    void clearState();
    bool restoreCompletedRecords(const std::vector<DownloadRecord>& records, const QStringList& folders);
    void removeMissingDownloads(const QString& folder, const QStringList& legacyFolders);
    QStringList downloadFolders() const;

    // A worker's registration and end; its body is the worker's.
    QFuture<void> enterDownload(const WorkerPtr& worker);
    QFuture<void> joinWorker(const WorkerPtr& joining);
    QFuture<void> startWorker(const WorkerPtr& worker);
    QFuture<void> registerWorker(const WorkerPtr& worker, bool waitForWifi);
    void endWorker(const WorkerPtr& worker, bool completed);
    void refreshPartialProgress(const DownloadKey& key, const MediaItemPtr& item);
    void storeRecord(const DownloadKey& key, DownloadRecord record);

    // A cancel that waits until the download is gone and its partial files deleted.
    QFuture<void> cancelAndWait(const DownloadKey& key, const MediaItemPtr& item);
    QFuture<void> cancelIdle(const DownloadKey& key, const MediaItemPtr& item);
    void requestCancel(DownloadEntry& entry);
    void signalAllCancels();
    QFuture<void> waitForWorkers();
    void clearAfterReset();
    // The part file and its meta file of the item in every download folder, while `valid`.
    void deletePartial(const MediaItem& item, const std::optional<QString>& owner, const std::function<bool()>& valid);

    DownloadService& service_;
    ActiveSourceId activeSourceId_;
    std::function<void()> notify_;
    MediaUrlResolver resolveMediaUrl_;
    const Clock& clock_;
    Timers& timers_;
    std::unique_ptr<QObject> context_;
    ChangeNotifier progressNotifier_;
    std::unique_ptr<DownloadKeepAwake> keepAwake_;
    DownloadPersistence persistence_;

    LinkedMap<DownloadKey, DownloadRecord> downloads_;
    // One entry per pending download, oldest first.
    DownloadEntries entries_;
    QHash<DownloadKey, Cleanup> cleanups_;
    QFuture<void> lifecycleChain_;
    bool initialized_ = false;
    bool resetting_ = false;
    quint64 resetEpoch_ = 0;
    int resetsInFlight_ = 0;

    DownloadQueue queue_;
    DownloadWorker::Host workerHost_;
};

}  // namespace oxlen
