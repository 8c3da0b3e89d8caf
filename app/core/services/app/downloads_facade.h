#pragma once

// What the screens ask of the offline downloads and the storage figures. The downloads belong to
// the download controller; this restricts the per-source views to the active source and builds
// the ids the library marks as downloaded. UI thread only.

#include "core/models/app_session.h"
#include "core/models/media.h"
#include "core/services/app/usage_counter.h"
#include "core/services/downloads/download_controller.h"
#include "core/services/downloads/download_record.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace oxlen {

class ImageCacheService;

// The completed downloads' files: total length and how many were measured.
struct DownloadStorageSummary {
    qint64 bytes = 0;
    int count = 0;
    bool operator==(const DownloadStorageSummary&) const = default;
};

struct DownloadsFacadeParts {
    const AppSession& session;
    DownloadController& downloads;
    ImageCacheService& imageCache;
    std::function<void()> notify;
    // The active source's completed download of an item (the playback rules').
    std::function<std::optional<DownloadRecord>(const MediaItem& item)> downloadFor;
    // Whether a record belongs to the active source as it is now (the playback rules', without an
    // item).
    std::function<bool(const DownloadRecord& record)> isFromCurrentSource;
    // Counts a feature's use for the usage statistics.
    std::function<void(UsageFeature)> mark = &UsageCounter::mark;
};

class DownloadsFacade {
public:
    // Every reference in `parts` must outlive the facade.
    explicit DownloadsFacade(DownloadsFacadeParts parts);
    ~DownloadsFacade();
    DownloadsFacade(const DownloadsFacade&) = delete;
    DownloadsFacade& operator=(const DownloadsFacade&) = delete;

    // ---- Downloads ----
    static bool canDownload(const MediaItem& item) { return item.isDownloadable(); }
    // Starts (or joins) the item's download; a start and a hold in the queue each count as a use
    // of downloading. Completes and fails as the download controller's does.
    QFuture<void> downloadItem(const MediaItemPtr& item, std::function<void()> onCompleted = {},
                               std::function<void()> onStarted = {});
    QFuture<void> resumeDownloadAndWait(const MediaItemPtr& item, std::function<void()> onStarted = {},
                                        std::function<void()> onHeld = {}) {
        return parts_.downloads.resumeDownloadAndWait(item, std::move(onStarted), std::move(onHeld));
    }
    void pauseDownload(const MediaItem& item) { parts_.downloads.pauseDownload(item); }
    // Does not wait.
    void cancelDownload(const MediaItemPtr& item) { parts_.downloads.cancelDownload(item); }
    QFuture<void> cancelDownloadAndWait(const MediaItemPtr& item) {
        return parts_.downloads.cancelDownloadAndWait(item);
    }
    void resumeAllDownloads() { parts_.downloads.resumeAllDownloads(); }
    QFuture<void> removeDownload(const DownloadRecord& record) { return parts_.downloads.removeDownload(record); }
    QFuture<int> removeAllDownloads() { return parts_.downloads.removeAllDownloads(); }
    double downloadBytesPerSecond(const MediaItem& item) const { return parts_.downloads.downloadBytesPerSecond(item); }
    // Frequent byte progress, apart from the controller's own notifications.
    ChangeNotifier& downloadProgressListenable() { return parts_.downloads.progressNotifier(); }
    bool isDownloading(const MediaItem& item) const { return parts_.downloads.isDownloading(item); }
    bool isDownloadPaused(const MediaItem& item) const { return parts_.downloads.isDownloadPaused(item); }
    bool isDownloadQueued(const MediaItem& item) const { return parts_.downloads.isDownloadQueued(item); }
    bool isDownloadWaitingForWifi(const MediaItem& item) const {
        return parts_.downloads.isDownloadWaitingForWifi(item);
    }
    double downloadProgressFor(const MediaItem& item) const { return parts_.downloads.downloadProgressFor(item); }
    // None while the expected total is unknown.
    std::optional<double> downloadProgressValue(const MediaItem& item) const;
    bool downloadHasKnownTotal(const MediaItem& item) const { return parts_.downloads.hasKnownTotal(item); }
    MediaList activeDownloadItems() const { return parts_.downloads.activeDownloadItems(); }
    int activeDownloadCount() const { return parts_.downloads.activeDownloadCount(); }
    // Expected totals and received bytes of the active source's pending downloads, by item id;
    // empty without an active source.
    QHash<QString, qint64> downloadTotals() const;
    QHash<QString, qint64> downloadBytes() const;
    // Every source's completed downloads.
    const LinkedMap<DownloadKey, DownloadRecord>& downloads() const { return parts_.downloads.downloads(); }
    // The same, newest first.
    std::vector<DownloadRecord> downloadedItems() const;
    // The active source's download of the item, with its file in place.
    bool isDownloaded(const MediaItem& item) const;
    // The ids the library marks: each kept download's item and its series.
    QSet<QString> downloadedIdSet() const;
    bool downloadPersistenceFailed() const { return parts_.downloads.persistenceFailed(); }
    // Never fails: files that cannot be measured are left out.
    QFuture<DownloadStorageSummary> getDownloadStorageSummary();

    // ---- Artwork cache ----
    QFuture<qint64> getImageCacheBytes();
    QFuture<void> clearImageCache();

private:
    template <class Read>
    QHash<QString, qint64> pendingOfActiveSource(Read read) const;

    DownloadsFacadeParts parts_;
    // Last: continuations end before anything they read.
    std::unique_ptr<QObject> context_;
};

}  // namespace oxlen
