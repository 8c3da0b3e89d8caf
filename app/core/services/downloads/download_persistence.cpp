/*
 * Turns stored JSON into records and pending entries, and writes the two lists back separately.
 * The reader sets aside what it cannot read; once that is passed to keepUnreadable, each save
 * appends it to the list built from memory. Each list has its own failure flag, and setFailed
 * calls back only when the combined result changes.
 */
#include "core/services/downloads/download_persistence.h"

#include "core/services/catalog/catalog_sanitizing.h"
#include "core/services/storage/storage_failure.h"

#include <QJsonDocument>

#include <utility>

namespace oxlen {

namespace {

// Text that does not parse, or whose top level is not an object, gives an empty object rather than
// an error.
QJsonObject objectOf(const QByteArray& json) {
    return QJsonDocument::fromJson(json).object();
}

}  // namespace

StoredDownloads readStoredDownloads(const QList<QJsonObject>& completed, const QList<QJsonObject>& pending,
                                    const Clock& clock) {
    StoredDownloads stored;
    for (const QJsonObject& object : completed) {
        if (auto record = tryReadDownloadRecord(object, clock))
            stored.records.push_back(std::move(*record));
        else
            stored.unreadableCompleted.append(object);
    }
    for (const QJsonObject& object : pending) {
        if (auto entry = tryReadPendingDownload(object))
            stored.pending.push_back(std::move(*entry));
        else
            stored.unreadablePending.append(object);
    }
    return stored;
}

StoredDownloads readStoredDownloads(LocalStore& store, const Clock& clock) {
    return readStoredDownloads(store.loadDownloads(), store.loadPendingDownloads(), clock);
}

DownloadPersistence::DownloadPersistence(LocalStore& store, std::function<void()> failureChanged)
    : store_(store), failureChanged_(std::move(failureChanged)) {}

void DownloadPersistence::saveCompleted(const LinkedMap<DownloadKey, DownloadRecord>& records) {
    QList<QJsonObject> list;
    for (const auto& [key, record] : records) {
        // Masking goes into a separate record built for the store, so the one in memory keeps its
        // full item.
        const DownloadRecord stored({.item = sanitizeMediaItemForPersistence(record.item()),
                                     .filePath = record.filePath(),
                                     .createdAt = record.createdAt(),
                                     .profileId = record.profileId()});
        list.append(objectOf(stored.toJson()));
    }
    list += unreadableCompleted_;
    try {
        store_.saveDownloads(list);
        setFailed(false, std::nullopt);
    } catch (...) {
        setFailed(true, std::nullopt);
        reportStorageFailure(StorageFailure::downloadPersist, std::current_exception());
    }
}

void DownloadPersistence::savePending(const PendingItems& pending) {
    QList<QJsonObject> list;
    for (const auto& [key, item] : pending)
        list.append(objectOf(pendingDownloadToJson({sanitizeMediaItemForPersistence(item), key.owner})));
    list += unreadablePending_;
    try {
        store_.savePendingDownloads(list);
        setFailed(std::nullopt, false);
    } catch (...) {
        setFailed(std::nullopt, true);
        reportStorageFailure(StorageFailure::downloadPersist, std::current_exception());
    }
}

// Needed before the first save: a save writes the whole list, so entries not handed over by then
// would be missing from it.
void DownloadPersistence::keepUnreadable(QList<QJsonObject> completed, QList<QJsonObject> pending) {
    unreadableCompleted_ = std::move(completed);
    unreadablePending_ = std::move(pending);
}

// An empty argument leaves that list's flag alone. If the completed list has failed and the
// pending one then fails too, failed() is true before and after, so nothing is called; the next
// call comes once both lists have been written again.
void DownloadPersistence::setFailed(std::optional<bool> completed, std::optional<bool> pending) {
    const bool before = failed();
    if (pending) pendingFailed_ = *pending;
    if (completed) completedFailed_ = *completed;
    if (failed() != before && failureChanged_) failureChanged_();
}

}  // namespace oxlen
