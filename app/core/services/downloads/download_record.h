#pragma once

// A finished download and a pending one as the two stored lists keep them ("downloads" and
// "pending_downloads"): an item with its owner source, the finished one with its file and time.
// Readers never lose an entry they cannot read: the try-readers answer nothing and the caller
// keeps the raw object to write it back.

#include "core/models/media.h"
#include "core/util/clock.h"
#include "core/util/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace oxlen {

struct DownloadRecordFields {
    MediaItemPtr item;
    QString filePath;
    QDateTime createdAt;
    std::optional<QString> profileId;  // the owner source; none when no source owned it
};

class DownloadRecord {
public:
    // `item` must not be null.
    explicit DownloadRecord(DownloadRecordFields fields);

    const MediaItemPtr& item() const { return fields_.item; }
    const QString& filePath() const { return fields_.filePath; }
    const QDateTime& createdAt() const { return fields_.createdAt; }
    const std::optional<QString>& profileId() const { return fields_.profileId; }

    // {"item", "filePath", "createdAt" (local time, milliseconds, no zone), "profileId" (only when
    // there is an owner)}. The item is written as it is held: callers that store it sanitise first.
    QByteArray toJson() const;

    // Fails with FormatError when "item" is no object or "profileId" is neither text nor
    // missing/null. A "createdAt" that is no date reads as the clock's time.
    static DownloadRecord fromJson(json::Element value, const Clock& clock);
    static std::optional<DownloadRecord> tryFromJson(json::Element value, const Clock& clock);

private:
    DownloadRecordFields fields_;
};

void writeJson(json::Writer& writer, const DownloadRecord& record);

// A download that has not finished: its item and the owner source of its key.
struct PendingDownload {
    MediaItemPtr item;
    std::optional<QString> profileId;
};

// {"item", "profileId" (only when there is an owner)}.
void writeJson(json::Writer& writer, const PendingDownload& pending);
QByteArray pendingDownloadToJson(const PendingDownload& pending);

// Nothing when "item" is no object or "profileId" is neither text nor missing/null.
std::optional<PendingDownload> tryParsePendingDownload(json::Element value);

// The same readers over one stored entry as the store hands it out.
std::optional<DownloadRecord> tryReadDownloadRecord(const QJsonObject& entry, const Clock& clock);
std::optional<PendingDownload> tryReadPendingDownload(const QJsonObject& entry);
// An entry in the form the store takes: the JSON of toJson / pendingDownloadToJson.
QJsonObject toJsonObject(const DownloadRecord& record);
QJsonObject toJsonObject(const PendingDownload& pending);

}  // namespace oxlen
