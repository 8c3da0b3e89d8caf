#pragma once

// The files of downloads in the download folders (the current one first, then the older ones):
// finished files, "<name>.part" and its meta file, and the names older builds gave them. Paths
// from stored lists are followed only into a download folder, one name deep.

#include "core/models/media.h"
#include "core/services/downloads/download_record.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace oxlen {

// The item's file name for its owner and, when its id holds "*", the name older builds gave it.
QStringList downloadCandidateNames(const MediaItem& item, const std::optional<QString>& owner);

// Gives the files older builds named with the source prefix inside their length limit the
// current name, in `folder`, when nothing holds that name yet; failures are reported.
void renameLongPrefixLegacyFiles(const MediaItem& item, const std::optional<QString>& owner, const QString& folder);

// The first finished file of the item, a non-empty regular file directly in one of `folders`.
std::optional<QString> findFinishedDownload(const MediaItem& item, const std::optional<QString>& owner,
                                            const QStringList& folders);
// True when one of `folders` holds a part file of the item.
bool hasPartialDownload(const MediaItem& item, const std::optional<QString>& owner, const QStringList& folders);

// The folder among `folders` that directly holds `path`, as a safe single name not ending in
// ".part".
std::optional<QString> exactDownloadsDirectoryOf(const QString& path, const QStringList& folders);

struct PartialProgress {
    qint64 bytes = 0;
    // None when the meta file promises no total above the bytes.
    std::optional<qint64> total;
};
// What the item's part file holds: the first one found decides, and an empty one gives none.
std::optional<PartialProgress> readPartialProgress(const MediaItem& item, const std::optional<QString>& owner,
                                                   const QStringList& folders);

// Deletes the part files and meta files directly in `folder` whose name without ".part" is not
// in `keep`. Throws when a part file cannot be deleted.
void deleteOrphanPartials(const QString& folder, const QSet<QString>& keep);
// The item's part files and their meta files in every folder, while `valid` answers true;
// failures leave them for the start-up clean-up.
void deletePartialDownload(const MediaItem& item, const std::optional<QString>& owner, const QStringList& folders,
                           const std::function<bool()>& valid);
// Deletes a record's file and its part files when the record lies directly in one of
// `folders`. Throws when a file cannot be deleted.
void deleteDownloadRecordFiles(const DownloadRecord& record, const QStringList& folders);

// Renames "<old name>.part" to "<new name>.part" in every folder that holds it; false, moving
// nothing, when such a folder holds anything under the new name. Throws when a rename fails.
bool movePartialDownload(const QString& from, const QString& to, const QStringList& folders);

}  // namespace oxlen
