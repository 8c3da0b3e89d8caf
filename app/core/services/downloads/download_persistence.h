#pragma once

// The two stored lists of downloads, "downloads" (completed records) and "pending_downloads"
// (pending items with their owners): read at start-up, written whole from memory with every
// item masked, stored entries that could not be read written back unchanged after the others.

#include "core/services/downloads/download_entry.h"
#include "core/services/downloads/download_record.h"
#include "core/services/storage/local_store.h"
#include "core/util/clock.h"
#include "core/util/linked_map.h"

#include <QJsonObject>
#include <QList>

#include <functional>
#include <optional>
#include <vector>

namespace oxlen {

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

class DownloadPersistence {
public:
    // `store` must outlive this object. `failureChanged` is called when `failed` changes.
    DownloadPersistence(LocalStore& store, std::function<void()> failureChanged);

    // A failed write is reported as a download persistence failure and never thrown.
    void saveCompleted(const LinkedMap<DownloadKey, DownloadRecord>& records);
    void savePending(const PendingItems& pending);
    // The last write of either list failed.
    bool failed() const { return completedFailed_ || pendingFailed_; }

    void keepUnreadable(QList<QJsonObject> completed, QList<QJsonObject> pending);
    const QList<QJsonObject>& unreadableCompleted() const { return unreadableCompleted_; }
    const QList<QJsonObject>& unreadablePending() const { return unreadablePending_; }

private:
    void setFailed(std::optional<bool> completed, std::optional<bool> pending);

    LocalStore& store_;
    std::function<void()> failureChanged_;
    QList<QJsonObject> unreadableCompleted_;
    QList<QJsonObject> unreadablePending_;
    bool completedFailed_ = false;
    bool pendingFailed_ = false;
};

}  // namespace oxlen
