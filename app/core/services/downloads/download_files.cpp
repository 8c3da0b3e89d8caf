/*
 * Finds, measures, renames and deletes the finished, ".part" and ".part.meta" files of downloads.
 * No state is kept between calls: names are computed again from item and owner and tried in the
 * folders given, in their order. Failures are handled by case: some deletions and moves throw, the
 * renaming of older names reports, and the remaining clean-up ignores them. Callers that drop a
 * record or an entry afterwards depend on that difference.
 */
#include "core/services/downloads/download_files.h"

#include "core/services/catalog/download_extension.h"
#include "core/services/downloads/download_file_names.h"
#include "core/services/downloads/download_service.h"
#include "core/services/storage/storage_failure.h"
#include "core/util/json.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace oxlen {

namespace {

// Checked against the file's size before opening, so a larger meta file is treated as holding no
// total.
constexpr qint64 kMaxMetaBytes = 1024;

// The name an older build gave an item whose id holds "*".
std::optional<QString> starLegacyFileName(const MediaItem& item, const std::optional<QString>& owner) {
    if (!item.id().contains(QLatin1Char('*'))) return std::nullopt;
    // The id "a*b" ends the current name as "a%2Ab" but this one as "a_b". Replacing over the
    // whole name is harmless, since the cleaned text holds no star any more.
    return downloadFileName(item, owner, false).replace(QLatin1Char('*'), QLatin1Char('_'));
}

// The name of builds whose length limit left out the source prefix, when it differs.
std::optional<QString> longPrefixLegacyFileName(const MediaItem& item, const std::optional<QString>& owner) {
    if (!owner || owner->isEmpty()) return std::nullopt;
    const QString prefix = downloadIdHash(*owner).left(8) + QLatin1Char('_');
    const QString text =
        item.id() + QLatin1Char('_') + item.name() + QLatin1Char('.') + downloadExtensionFor(item.url());
    // The 9 prefix characters come on top of the full 120, so this can reach 129. The cut to 120
    // below then takes up to 9 characters off the end, which is the id suffix.
    const QString uncut = prefix + safeDownloadFileName(text, 120, item.id());
    if (uncut.size() <= 120) return std::nullopt;
    const QString cut = uncut.left(120);
    // An equal name would mean renaming a file to itself, so there is nothing older to look for.
    if (cut == downloadFileName(item, owner)) return std::nullopt;
    return cut;
}

// Renames a non-empty file directly in `folder` to a name nothing holds yet; failures are
// reported, not passed on.
void renameIfSafe(const QString& from, const QString& to, const QString& folder) {
    if (from == to || !isConfinedRegularFile(from, folder)) return;
    const QFileInfo target(to);
    // exists() follows links and answers false for one that leads nowhere, so the link itself is
    // tested as well.
    if (target.exists() || target.isSymLink()) return;
    if (!QFile::rename(from, to))
        reportStorageFailure(StorageFailure::migration,
                             std::make_exception_ptr(std::runtime_error("Failed to rename an older download file")));
}

// A file, folder or link, even one that leads nowhere.
bool anythingAt(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Takes 2 to 256 characters including both quotes. A weak tag such as W/"abc" fails because it
// does not begin with a quote, and blanks or non-ASCII characters inside fail the range test.
bool isStrongQuotedETag(QStringView tag) {
    if (tag.size() < 2 || tag.size() > 256 || tag.front() != QLatin1Char('"') || tag.back() != QLatin1Char('"'))
        return false;
    return std::all_of(tag.begin(), tag.end(), [](QChar c) { return c.unicode() >= 33 && c.unicode() <= 126; });
}

// The total a part file's meta file promises, or none.
std::optional<qint64> readResumeTotal(const QString& partPath) {
    QFile meta(DownloadService::resumeMetaPath(partPath));
    const QFileInfo info(meta);
    if (!info.isFile() || info.size() > kMaxMetaBytes || !meta.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = meta.read(kMaxMetaBytes + 1);
    // Must outlive every element read below, because simdjson's elements point into the parser's
    // memory.
    simdjson::dom::parser parser;
    auto parsed = json::parse(parser, bytes);
    if (parsed.error() != simdjson::SUCCESS || !parsed.value().is_object()) return std::nullopt;
    const json::Element root = parsed.value();
    const auto version = json::field(root, "v");
    // Any other version, like a missing or malformed field further down, makes the whole file
    // count as absent; no total is taken from a partly valid one.
    if (!version || !version->is_int64() || int64_t(*version) != 1) return std::nullopt;
    const auto etag = json::field(root, "etag");
    if (!etag || !etag->is_string() || !isStrongQuotedETag(json::toQString(std::string_view(*etag))))
        return std::nullopt;
    const auto total = json::field(root, "total");
    if (!total || !(total->is_int64() || total->is_uint64())) return std::nullopt;
    // simdjson gives an integer the unsigned type only when it is too large for a signed one; -1
    // sends it to the refusal below.
    const qint64 value = total->is_int64() ? int64_t(*total) : qint64(-1);
    if (value <= 0) return std::nullopt;
    return value;
}

}  // namespace

// The current name comes first, so within a folder the searches prefer it over the older one. The
// second name exists only for ids with a star.
QStringList downloadCandidateNames(const MediaItem& item, const std::optional<QString>& owner) {
    QStringList names{downloadFileName(item, owner)};
    if (auto star = starLegacyFileName(item, owner)) names.append(*star);
    return names;
}

void renameLongPrefixLegacyFiles(const MediaItem& item, const std::optional<QString>& owner, const QString& folder) {
    const auto older = longPrefixLegacyFileName(item, owner);
    if (!older) return;
    const QString finalPath = folder + QLatin1Char('/') + downloadFileName(item, owner);
    const QString olderPath = folder + QLatin1Char('/') + *older;
    // The finished file and its part file are moved independently: renameIfSafe skips whichever is
    // missing, empty or already has something under the new name.
    renameIfSafe(olderPath, finalPath, folder);
    renameIfSafe(olderPath + QStringLiteral(".part"), finalPath + QStringLiteral(".part"), folder);
}

std::optional<QString> findFinishedDownload(const MediaItem& item, const std::optional<QString>& owner,
                                            const QStringList& folders) {
    // Folders are the outer loop, so an older name in the first folder wins over the current name
    // in the second.
    const QStringList names = downloadCandidateNames(item, owner);
    for (const QString& dir : folders)
        for (const QString& name : names)
            if (const QString path = dir + QLatin1Char('/') + name; isConfinedRegularFile(path, dir)) return path;
    return std::nullopt;
}

// An empty part file counts here, whereas readPartialProgress answers none for it.
bool hasPartialDownload(const MediaItem& item, const std::optional<QString>& owner, const QStringList& folders) {
    const QStringList names = downloadCandidateNames(item, owner);
    for (const QString& dir : folders)
        for (const QString& name : names)
            if (QFileInfo::exists(dir + QLatin1Char('/') + name + QStringLiteral(".part"))) return true;
    return false;
}

// Compares text only and reads nothing from the disk. For the folder "/d", the path "/d/a.mp4"
// answers "/d", while "/d/sub/a.mp4", "/d/.." and "/d/a.mp4.part" answer none.
std::optional<QString> exactDownloadsDirectoryOf(const QString& path, const QStringList& folders) {
    if (path.contains(QChar(0))) return std::nullopt;
    for (const QString& folder : folders) {
        if (folder.isEmpty()) continue;
        // The closing slash keeps "/downloads2/a.mp4" from matching the folder "/downloads".
        const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
        if (!path.startsWith(prefix)) continue;
        const QString rest = path.mid(prefix.size());
        if (rest.isEmpty() || rest == QLatin1String(".") || rest == QLatin1String("..") ||
            rest.contains(QLatin1Char('/')) || rest.contains(QLatin1Char('\\')) ||
            rest.endsWith(QLatin1String(".part")))
            continue;
        return folder;
    }
    return std::nullopt;
}

std::optional<PartialProgress> readPartialProgress(const MediaItem& item, const std::optional<QString>& owner,
                                                   const QStringList& folders) {
    const QStringList names = downloadCandidateNames(item, owner);
    for (const QString& dir : folders) {
        for (const QString& name : names) {
            const QString partPath = dir + QLatin1Char('/') + name + QStringLiteral(".part");
            const QFileInfo part(partPath);
            if (!part.isFile()) continue;
            const qint64 bytes = part.size();
            // An empty part file ends the search; later names and folders are not tried.
            if (bytes < 1) return std::nullopt;
            std::optional<qint64> total = readResumeTotal(partPath);
            // A part file of 500 bytes with a promised total of 500 keeps its bytes but loses the
            // total, so an unfinished download is not shown as complete.
            if (total && bytes >= *total) total.reset();
            return PartialProgress{bytes, total};
        }
    }
    return std::nullopt;
}

// `keep` holds final file names without ".part": for "a.mp4.part" the set is asked for "a.mp4". A
// missing folder is no error and subfolders are not entered. A part file that cannot be deleted
// throws and ends the pass, while a failed meta file is passed over.
void deleteOrphanPartials(const QString& folder, const QSet<QString>& keep) {
    if (!QFileInfo(folder).isDir()) return;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = it.fileName();
        if (name.endsWith(QLatin1String(".part"))) {
            if (keep.contains(name.chopped(5))) continue;
            if (!QFile::remove(path)) throw std::runtime_error("Failed to delete an orphan partial download file");
        } else if (name.endsWith(QLatin1String(".part.meta"))) {
            if (!keep.contains(name.chopped(10))) QFile::remove(path);
        }
    }
}

// Goes through all folders and names instead of stopping at the first find. `valid` is asked again
// around each deletion, and once it answers false nothing more is deleted, even if a part file is
// gone and its meta file still there.
void deletePartialDownload(const MediaItem& item, const std::optional<QString>& owner, const QStringList& folders,
                           const std::function<bool()>& valid) {
    if (!valid()) return;
    const QStringList names = downloadCandidateNames(item, owner);
    for (const QString& dir : folders) {
        for (const QString& name : names) {
            const QString part = dir + QLatin1Char('/') + name + QStringLiteral(".part");
            // Without a part file the meta file of that name is left alone too.
            if (!anythingAt(part)) continue;
            if (valid()) QFile::remove(part);  // a failure leaves it for the start-up clean-up
            if (!valid()) return;
            DownloadService::deleteResumeMeta(part);
            if (!valid()) return;
        }
    }
}

void deleteDownloadRecordFiles(const DownloadRecord& record, const QStringList& folders) {
    const auto folder = exactDownloadsDirectoryOf(record.filePath(), folders);
    // A record whose path is not directly in one of the folders deletes nothing and does not fail,
    // so the caller may still forget it.
    if (!folder) return;
    const QString part = record.filePath() + QStringLiteral(".part");
    // The part file goes first and the finished file last: a failure here throws while the
    // finished file is still in place for the record that stays. A folder of that name is skipped.
    if (anythingAt(part) && !QFileInfo(part).isDir() && !QFile::remove(part))
        throw std::runtime_error("Failed to delete a partial download file");
    DownloadService::deleteResumeMeta(part);
    // A finished file that is already missing or empty is not a failure, so a repeated removal
    // succeeds.
    if (isConfinedRegularFile(record.filePath(), *folder) && !QFile::remove(record.filePath()))
        throw std::runtime_error("Failed to delete a downloaded file");
}

// `from` and `to` are complete file names; no ".part" is added here. All folders are checked
// before the first rename, so an occupied target in the second folder also stops the move in the
// first. Finding nothing to move answers true.
bool movePartialDownload(const QString& from, const QString& to, const QStringList& folders) {
    std::vector<std::pair<QString, QString>> moves;
    for (const QString& dir : folders) {
        const QString fromPath = dir + QLatin1Char('/') + from;
        if (!QFileInfo(fromPath).isFile()) continue;
        const QString toPath = dir + QLatin1Char('/') + to;
        if (anythingAt(toPath)) return false;
        moves.emplace_back(fromPath, toPath);
    }
    for (const auto& [fromPath, toPath] : moves)
        if (!QFile::rename(fromPath, toPath)) throw std::runtime_error("Failed to move a partial download file");
    return true;
}

}  // namespace oxlen
