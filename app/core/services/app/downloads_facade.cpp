/*
 * Answers the screens' questions about offline downloads from the download controller's maps,
 * narrowed to the active source where a view needs that. It keeps no copy of the records: a call
 * walks the current ones and, where presence matters, looks at the files on disk again. Starting a
 * download goes through to the controller with usage counting wrapped around the caller's
 * callbacks. Storage figures and cache clearing finish later through context_, which is destroyed
 * before parts_, so a continuation doesn't outlive what it reads.
 */
#include "core/services/app/downloads_facade.h"

#include "core/services/storage/image_cache_service.h"
#include "core/util/async.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace oxlen {

namespace {

const QString kXtreamScheme = QStringLiteral("oxlen-xtream://");
const QString kSeriesPrefix = QStringLiteral("series-");

// A folder at the path does not count as a file, and neither does an empty path.
bool fileExists(const QString& path) {
    const QFileInfo info(path);
    return !path.isEmpty() && info.exists() && info.isFile();
}

}  // namespace

DownloadsFacade::DownloadsFacade(DownloadsFacadeParts parts)
    : parts_(std::move(parts)), context_(std::make_unique<QObject>()) {}

DownloadsFacade::~DownloadsFacade() = default;

// The callbacks hold their own copy of mark, not the facade, so they don't depend on its lifetime.
// A hold is counted but not reported to the caller, who has no callback for it here.
QFuture<void> DownloadsFacade::downloadItem(const MediaItemPtr& item, std::function<void()> onCompleted,
                                            std::function<void()> onStarted) {
    const auto mark = parts_.mark;
    return parts_.downloads.downloadItem(item, {.onStarted =
                                                    [mark, onStarted = std::move(onStarted)] {
                                                        if (mark) mark(UsageFeature::download);
                                                        if (onStarted) onStarted();
                                                    },
                                                .onCompleted = std::move(onCompleted),
                                                .onHeld =
                                                    [mark] {
                                                        if (mark) mark(UsageFeature::download);
                                                    }});
}

// Keeps an unknown total apart from zero progress, so a caller need not read 0.0 as "nothing
// received yet".
std::optional<double> DownloadsFacade::downloadProgressValue(const MediaItem& item) const {
    if (!parts_.downloads.hasKnownTotal(item)) return std::nullopt;
    return parts_.downloads.downloadProgressFor(item);
}

// Shared walk behind the totals and the received bytes. Filtering by owner first lets the result
// be keyed by item id alone. An item for which `read` has no value is left out, so a missing key
// means unknown and not 0.
template <class Read>
QHash<QString, qint64> DownloadsFacade::pendingOfActiveSource(Read read) const {
    QHash<QString, qint64> out;
    const auto& profile = parts_.session.profile();
    if (!profile) return out;
    for (const auto& [key, item] : parts_.downloads.pendingItems()) {
        if (key.owner != profile->id) continue;
        if (const std::optional<qint64> value = read(key)) out.insert(key.itemId, *value);
    }
    return out;
}

QHash<QString, qint64> DownloadsFacade::downloadTotals() const {
    return pendingOfActiveSource([this](const DownloadKey& key) { return parts_.downloads.totalBytes(key); });
}

QHash<QString, qint64> DownloadsFacade::downloadBytes() const {
    return pendingOfActiveSource([this](const DownloadKey& key) { return parts_.downloads.receivedBytes(key); });
}

std::vector<DownloadRecord> DownloadsFacade::downloadedItems() const {
    std::vector<DownloadRecord> out;
    for (const auto& [key, record] : parts_.downloads.downloads()) out.push_back(record);
    // The stable sort keeps records with equal creation times in the controller's order, so rows
    // don't swap places between calls.
    std::stable_sort(out.begin(), out.end(),
                     [](const DownloadRecord& a, const DownloadRecord& b) { return a.createdAt() > b.createdAt(); });
    return out;
}

// A record alone is not enough, because the file can be gone while the record stays. Without the
// downloadFor hook the answer is false.
bool DownloadsFacade::isDownloaded(const MediaItem& item) const {
    const std::optional<DownloadRecord> record = parts_.downloadFor ? parts_.downloadFor(item) : std::nullopt;
    return record && fileExists(record->filePath());
}

// Without an active source the downloads of every source are marked; with one, just those that
// isFromCurrentSource accepts, and none if that hook is unset.
QSet<QString> DownloadsFacade::downloadedIdSet() const {
    QSet<QString> ids;
    const bool active = parts_.session.profile().has_value();
    for (const auto& [key, record] : parts_.downloads.downloads()) {
        if (!fileExists(record.filePath())) continue;
        if (active && !(parts_.isFromCurrentSource && parts_.isFromCurrentSource(record))) continue;
        const MediaItem& item = *record.item();
        ids.insert(key.itemId);
        std::optional<QString> parent = item.parentId();
        if (!parent || parent->isEmpty()) continue;
        // Brings the parent into the prefixed form of series ids. For an item with the scheme
        // above, parent "42" becomes "series-42", while "series-42" stays as it is and is not
        // prefixed twice.
        if (item.url().startsWith(kXtreamScheme) && !parent->startsWith(kSeriesPrefix))
            parent = kSeriesPrefix + *parent;
        ids.insert(*parent);
    }
    return ids;
}

QFuture<DownloadStorageSummary> DownloadsFacade::getDownloadStorageSummary() {
    QStringList paths;
    for (const auto& [key, record] : parts_.downloads.downloads()) paths.append(record.filePath());
    // Measured on a worker: a folder on a slow disk must not hold the screen.
    QFuture<DownloadStorageSummary> measured = runOnWorker([paths] {
        DownloadStorageSummary summary;
        for (const QString& path : paths) {
            if (!fileExists(path)) continue;
            summary.bytes += QFileInfo(path).size();
            ++summary.count;
        }
        return summary;
    });
    // result() rethrows what the worker threw; the catch turns that into a summary of 0 bytes and
    // 0 files.
    return thenOn(measured, context_.get(), [](QFuture<DownloadStorageSummary> done) {
        try {
            return done.result();
        } catch (...) {
            return DownloadStorageSummary{};
        }
    });
}

QFuture<qint64> DownloadsFacade::getImageCacheBytes() {
    return parts_.imageCache.sizeBytes();
}

// waitForFinished() rethrows a failed clear, so listeners are notified after a success only and
// the failure reaches the caller through the returned future.
QFuture<void> DownloadsFacade::clearImageCache() {
    return thenOn(parts_.imageCache.clear(), context_.get(), [this](QFuture<void> done) {
        done.waitForFinished();
        parts_.notify();
    });
}

}  // namespace oxlen
