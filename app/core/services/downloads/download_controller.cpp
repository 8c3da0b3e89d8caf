#include "core/services/downloads/download_controller.h"

#include "core/services/catalog/catalog_sanitizing.h"
#include "core/services/catalog/download_extension.h"
#include "core/services/downloads/download_file_names.h"
#include "core/services/storage/storage_failure.h"
#include "core/util/async.h"
#include "core/util/json.h"
#include "core/util/log.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPromise>
#include <QScopeGuard>

#include <algorithm>

namespace oxlen {

size_t qHash(const DownloadKey& key, size_t seed) noexcept {
    return qHashMulti(seed, key.owner.has_value(), key.owner.value_or(QString()), key.itemId);
}

namespace {

constexpr qint64 kMaxMetaBytes = 1024;

QFuture<void> doneFuture() {
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

// Completes when the one-shot signal fires (at once when it has).
QFuture<void> whenFired(const CancelToken& signal) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> fired = promise->future();
    signal.onCancel([promise] { promise->finish(); });
    return fired;
}

void fire(const CancelToken& signal) {
    if (!signal.isCancelled()) signal.cancel();
}

QJsonObject objectOf(const QByteArray& json) {
    return QJsonDocument::fromJson(json).object();
}

// The name an older build gave an item whose id holds "*".
std::optional<QString> starLegacyFileName(const MediaItem& item, const std::optional<QString>& owner) {
    if (!item.id().contains(QLatin1Char('*'))) return std::nullopt;
    return downloadFileName(item, owner, false).replace(QLatin1Char('*'), QLatin1Char('_'));
}

// The name of builds whose length limit left out the source prefix, when it differs.
std::optional<QString> longPrefixLegacyFileName(const MediaItem& item, const std::optional<QString>& owner) {
    if (!owner || owner->isEmpty()) return std::nullopt;
    const QString prefix = downloadIdHash(*owner).left(8) + QLatin1Char('_');
    const QString text =
        item.id() + QLatin1Char('_') + item.name() + QLatin1Char('.') + downloadExtensionFor(item.url());
    const QString uncut = prefix + safeDownloadFileName(text, 120, item.id());
    if (uncut.size() <= 120) return std::nullopt;
    const QString cut = uncut.left(120);
    if (cut == downloadFileName(item, owner)) return std::nullopt;
    return cut;
}

// Renames a non-empty file directly in `folder` to a name nothing holds yet; failures are
// reported, not passed on.
void renameIfSafe(const QString& from, const QString& to, const QString& folder) {
    if (from == to || !isConfinedRegularFile(from, folder)) return;
    const QFileInfo target(to);
    if (target.exists() || target.isSymLink()) return;
    if (!QFile::rename(from, to))
        reportStorageFailure(StorageFailure::migration,
                             std::make_exception_ptr(std::runtime_error("Failed to rename an older download file")));
}

QStringList candidateNames(const MediaItem& item, const std::optional<QString>& owner) {
    QStringList names{downloadFileName(item, owner)};
    if (auto star = starLegacyFileName(item, owner)) names.append(*star);
    return names;
}

// The folder among `folders` that directly holds `path`, as a safe single name not ending in
// ".part".
std::optional<QString> exactDownloadsDirectoryOf(const QString& path, const QStringList& folders) {
    if (path.contains(QChar(0))) return std::nullopt;
    for (const QString& folder : folders) {
        if (folder.isEmpty()) continue;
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

// A file, folder or link, even one that leads nowhere.
bool anythingAt(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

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
    simdjson::dom::parser parser;
    auto parsed = json::parse(parser, bytes);
    if (parsed.error() != simdjson::SUCCESS || !parsed.value().is_object()) return std::nullopt;
    const json::Element root = parsed.value();
    const auto version = json::field(root, "v");
    if (!version || !version->is_int64() || int64_t(*version) != 1) return std::nullopt;
    const auto etag = json::field(root, "etag");
    if (!etag || !etag->is_string() || !isStrongQuotedETag(json::toQString(std::string_view(*etag))))
        return std::nullopt;
    const auto total = json::field(root, "total");
    if (!total || !(total->is_int64() || total->is_uint64())) return std::nullopt;
    const qint64 value = total->is_int64() ? int64_t(*total) : qint64(-1);
    if (value <= 0) return std::nullopt;
    return value;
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

DownloadController::DownloadController(ConnectivityProvider& connectivity, DownloadService& service,
                                       ActiveSourceId activeSourceId, DesktopDownloadKeepAlive& keepAlive,
                                       std::function<void()> notify, MediaUrlResolver resolveMediaUrl,
                                       LocalStore& store, const Clock& clock, Timers& timers)
    : connectivity_(connectivity),
      service_(service),
      activeSourceId_(std::move(activeSourceId)),
      notify_(std::move(notify)),
      resolveMediaUrl_(std::move(resolveMediaUrl)),
      store_(store),
      clock_(clock),
      timers_(timers),
      context_(std::make_unique<QObject>()),
      lifecycleChain_(doneFuture()) {
    keepAwake_ = std::make_unique<DownloadKeepAwake>(
        keepAlive, clock_, [this] { return resetting_ ? 0 : runningCount(); }, [this] { return keepAlivePercent(); });
}

DownloadController::~DownloadController() {
    if (connectivitySubscription_) connectivity_.cancel(*connectivitySubscription_);
}

// ---- State and queries ----

DownloadKey DownloadController::keyFor(const MediaItem& item) const {
    return {activeSourceId_ ? activeSourceId_() : std::nullopt, item.id()};
}

std::optional<qint64> DownloadController::receivedBytes(const DownloadKey& key) const {
    const auto it = receivedBytes_.constFind(key);
    return it == receivedBytes_.cend() ? std::nullopt : std::optional<qint64>(*it);
}

std::optional<qint64> DownloadController::totalBytes(const DownloadKey& key) const {
    const auto it = totalBytes_.constFind(key);
    return it == totalBytes_.cend() ? std::nullopt : std::optional<qint64>(*it);
}

bool DownloadController::hasPendingDownloads(const std::optional<QString>& sourceId) const {
    return std::any_of(pendingItems_.begin(), pendingItems_.end(),
                       [&](const auto& entry) { return entry.first.owner == sourceId; });
}

bool DownloadController::hasRunningDownloads(const std::optional<QString>& sourceId) const {
    return std::any_of(pendingItems_.begin(), pendingItems_.end(), [&](const auto& entry) {
        const DownloadKey& key = entry.first;
        return key.owner == sourceId && (queued_.contains(key) || (workers_.contains(key) && !held_.contains(key)));
    });
}

MediaList DownloadController::activeDownloadItems() const {
    const std::optional<QString> active = activeSourceId_ ? activeSourceId_() : std::nullopt;
    MediaList items;
    for (const auto& [key, item] : pendingItems_)
        if (key.owner == active) items.push_back(item);
    return items;
}

bool DownloadController::isDownloading(const MediaItem& item) const {
    const DownloadKey key = keyFor(item);
    return workers_.contains(key) && !held_.contains(key);
}

bool DownloadController::isDownloadPaused(const MediaItem& item) const {
    return held_.contains(keyFor(item));
}

bool DownloadController::isDownloadQueued(const MediaItem& item) const {
    const DownloadKey key = keyFor(item);
    return queued_.contains(key) && !wifiWaiting_.contains(key);
}

bool DownloadController::isDownloadWaitingForWifi(const MediaItem& item) const {
    return wifiWaiting_.contains(keyFor(item));
}

double DownloadController::downloadProgressFor(const MediaItem& item) const {
    return progress_.value(keyFor(item), 0.0);
}

bool DownloadController::hasKnownTotal(const MediaItem& item) const {
    return totalBytes_.value(keyFor(item), 0) > 0;
}

int DownloadController::runningCount() const {
    int count = 0;
    for (const DownloadKey& key : workers_)
        if (!held_.contains(key) && !queued_.contains(key)) ++count;
    return count;
}

std::optional<int> DownloadController::keepAlivePercent() const {
    qint64 totals = 0;
    qint64 received = 0;
    for (const DownloadKey& key : workers_) {
        if (held_.contains(key) || queued_.contains(key)) continue;
        const qint64 total = totalBytes_.value(key, 0);
        if (total < 1) continue;
        totals += total;
        received += std::clamp<qint64>(receivedBytes_.value(key, 0), 0, total);
    }
    if (totals < 1) return std::nullopt;
    return int(std::clamp<qint64>(received * 100 / totals, 0, 100));
}

void DownloadController::onStateChanged() {
    keepAwake_->requestSync();
    if (notify_) notify_();
}

void DownloadController::onAppResumed() {
    keepAwake_->onAppResumed();
}

QFuture<QString> DownloadController::resolveMediaUrl(const MediaItemPtr& item) const {
    return resolveMediaUrl_(item);
}

// ---- Start-up ----

QFuture<void> DownloadController::initialize(StoredDownloads stored) {
    return initialize(std::move(stored.records), {},
                      {.pendingOwners = std::move(stored.pending),
                       .unreadableCompleted = std::move(stored.unreadableCompleted),
                       .unreadablePending = std::move(stored.unreadablePending)});
}

QFuture<void> DownloadController::initialize(std::vector<DownloadRecord> records, MediaList pendingItems,
                                             InitializeOptions options) {
    // Runs after any earlier initialize on the chain; a failed one leaves the chain usable.
    QFuture<void> run = thenOn(lifecycleChain_, context_.get(),
                               [this, records = std::move(records), pendingItems = std::move(pendingItems),
                                options = std::move(options)](const QFuture<void>&) mutable {
                                   runInitialize(std::move(records), std::move(pendingItems), std::move(options));
                               });
    lifecycleChain_ = thenOn(run, context_.get(), [](const QFuture<void>&) {});
    return run;
}

void DownloadController::clearState() {
    downloads_.clear();
    pendingItems_.clear();
    held_.clear();
    cancelRequested_.clear();
    progress_.clear();
    receivedBytes_.clear();
    totalBytes_.clear();
    workers_.clear();
    for (const CancelToken& gate : std::as_const(releaseGates_)) fire(gate);
    releaseGates_.clear();
    workerDone_.clear();
    signalAllCancels();
    workerIds_.clear();
    cleanups_.clear();
    cleanupTokens_.clear();
}

void DownloadController::runInitialize(std::vector<DownloadRecord> records, MediaList pendingItems,
                                       InitializeOptions options) {
    if (initialized_)
        throw DownloadStateError(
            "DownloadController has already been initialized. Call reset() before re-initializing.");
    if (!workers_.isEmpty())
        throw DownloadStateError(
            "Cannot initialize DownloadController while downloads are active. Call reset() first or wait for "
            "downloads to complete.");
    clearState();
    unreadableCompleted_ = std::move(options.unreadableCompleted);
    unreadablePending_ = std::move(options.unreadablePending);

    const QString folder = service_.defaultDownloadsDirectory();
    const QStringList legacyFolders = service_.legacyDownloadsDirectories();
    const QStringList folders = QStringList{folder} + legacyFolders;

    std::vector<PendingDownload> pending;
    if (options.pendingOwners) {
        pending = std::move(*options.pendingOwners);
    } else {
        for (const MediaItemPtr& item : pendingItems) pending.push_back({item, std::nullopt});
    }

    bool recordsChanged = restoreCompletedRecords(records, folders);
    bool pendingChanged = false;
    QSet<DownloadKey> seen;
    for (const PendingDownload& entry : pending) {
        const MediaItem& item = *entry.item;
        const DownloadKey key{entry.profileId, item.id()};
        if (seen.contains(key) || downloads_.contains(key)) {
            pendingChanged = true;
            continue;
        }
        seen.insert(key);
        const QString finalPath = folder + QLatin1Char('/') + downloadFileName(item, entry.profileId);
        if (const auto older = longPrefixLegacyFileName(item, entry.profileId)) {
            const QString olderPath = folder + QLatin1Char('/') + *older;
            renameIfSafe(olderPath, finalPath, folder);
            renameIfSafe(olderPath + QStringLiteral(".part"), finalPath + QStringLiteral(".part"), folder);
        }
        const QStringList names = candidateNames(item, entry.profileId);
        std::optional<QString> finished;
        bool partial = false;
        for (const QString& dir : folders) {
            for (const QString& name : names) {
                const QString path = dir + QLatin1Char('/') + name;
                if (!finished && isConfinedRegularFile(path, dir)) finished = path;
                if (QFileInfo::exists(path + QStringLiteral(".part"))) partial = true;
            }
        }
        if (finished) {
            downloads_.set(key, DownloadRecord({.item = entry.item,
                                                .filePath = *finished,
                                                .createdAt = clock_.now(),
                                                .profileId = entry.profileId}));
            recordsChanged = pendingChanged = true;
            continue;
        }
        if (!partial && !item.isDownloadable()) {
            pendingChanged = true;
            continue;
        }
        pendingItems_.set(key, entry.item);
        held_.insert(key);
        progress_[key] = 0.0;
        restorePartialProgress(key, item, folders);
    }
    if (recordsChanged) saveDownloads();
    if (pendingChanged) savePendingDownloads();
    removeMissingDownloads(folder, legacyFolders);
    initialized_ = true;
    onStateChanged();
}

bool DownloadController::restoreCompletedRecords(const std::vector<DownloadRecord>& records,
                                                 const QStringList& folders) {
    bool changed = false;
    for (const DownloadRecord& record : records) {
        const auto folder = exactDownloadsDirectoryOf(record.filePath(), folders);
        if (folder && isConfinedRegularFile(record.filePath(), *folder)) {
            downloads_.set({record.profileId(), record.item()->id()}, record);
        } else {
            changed = true;
        }
    }
    return changed;
}

bool DownloadController::restorePartialProgress(const DownloadKey& key, const MediaItem& item,
                                                const QStringList& folders) {
    const QStringList names = candidateNames(item, key.owner);
    for (const QString& dir : folders) {
        for (const QString& name : names) {
            const QString partPath = dir + QLatin1Char('/') + name + QStringLiteral(".part");
            const QFileInfo part(partPath);
            if (!part.isFile()) continue;
            // The first part file found decides, even an empty one.
            const qint64 bytes = part.size();
            if (bytes < 1) return false;
            std::optional<qint64> total = readResumeTotal(partPath);
            if (total && bytes >= *total) total.reset();
            receivedBytes_[key] = bytes;
            if (total) {
                totalBytes_[key] = *total;
                progress_[key] = std::clamp(double(bytes) / double(*total), 0.0, 1.0);
            } else {
                totalBytes_.remove(key);
                progress_[key] = 0.0;
            }
            return true;
        }
    }
    return false;
}

void DownloadController::removeMissingDownloads(const QString& folder, const QStringList& legacyFolders) {
    std::vector<DownloadKey> missing;
    for (const auto& [key, record] : downloads_)
        if (!QFileInfo::exists(record.filePath())) missing.push_back(key);
    for (const DownloadKey& key : missing) downloads_.remove(key);
    if (!missing.empty()) saveDownloads();

    QSet<QString> keep;
    for (const auto& [key, item] : pendingItems_)
        for (const QString& name : candidateNames(*item, key.owner)) keep.insert(name);

    const auto deleteOrphans = [&keep](const QString& dir) {
        if (!QFileInfo(dir).isDir()) return;
        QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System);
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
    };
    deleteOrphans(folder);
    for (const QString& dir : legacyFolders) {
        try {
            deleteOrphans(dir);
        } catch (const std::exception&) {
            // Older folders are cleaned as far as they can be.
        }
    }
}

QStringList DownloadController::downloadFolders() const {
    return QStringList{service_.defaultDownloadsDirectory()} + service_.legacyDownloadsDirectories();
}

// ---- Reset ----

QFuture<void> DownloadController::reset() {
    // At once: nothing new starts, every transfer is told, the keep-awake is released.
    resetting_ = true;
    ++resetEpoch_;
    signalAllCancels();
    ++resetsInFlight_;
    keepAwake_->requestSync();

    QFuture<void> cleared = thenOn(lifecycleChain_, context_.get(), [this](const QFuture<void>&) {
        for (const auto& [key, item] : LinkedMap<DownloadKey, MediaItemPtr>(pendingItems_)) {
            cancelRequested_.insert(key);
            signalCancel(key);
            openReleaseGate(key);
        }
        return waitForWorkers();
    });
    QFuture<void> run = thenOn(cleared, context_.get(), [this](QFuture<void> waited) {
        const auto end = qScopeGuard([this] {
            if (--resetsInFlight_ <= 0) {
                resetsInFlight_ = 0;
                resetting_ = false;
            }
        });
        waited.waitForFinished();
        clearAfterReset();
        saveDownloads();
        savePendingDownloads();
        onStateChanged();
        progressNotifier_.notifyListeners();
    });
    lifecycleChain_ = thenOn(run, context_.get(), [](const QFuture<void>&) {});
    return run;
}

QFuture<void> DownloadController::waitForWorkers() {
    std::vector<CancelToken> running;
    for (const CancelToken& done : std::as_const(workerDone_))
        if (!done.isCancelled()) running.push_back(done);
    if (running.empty()) return doneFuture();
    // The first of: every worker ended, or the limit ran out (no error either way).
    struct Wait {
        QPromise<void> promise;
        std::unique_ptr<OneShotTimer> limit;
        int remaining = 0;
        bool finished = false;
        void finish() {
            if (finished) return;
            finished = true;
            limit->disarm();
            promise.finish();
        }
    };
    auto wait = std::make_shared<Wait>();
    wait->promise.start();
    wait->remaining = int(running.size());
    wait->limit = timers_.oneShot();
    wait->limit->arm(int(workerWaitLimit_.count()), [weak = std::weak_ptr<Wait>(wait)] {
        if (const auto w = weak.lock()) w->finish();
    });
    QFuture<void> waited = wait->promise.future();
    for (const CancelToken& done : running)
        done.onCancel([wait] {
            if (--wait->remaining == 0) wait->finish();
        });
    return waited;
}

void DownloadController::clearAfterReset() {
    clearState();
    wifiWaiting_.clear();
    queued_.clear();
    order_.clear();
    ++connectivityEpoch_;
    initialized_ = false;
    unreadableCompleted_.clear();
    unreadablePending_.clear();
}

// ---- Cancel ----

void DownloadController::signalCancel(const DownloadKey& key) {
    if (const auto id = workerIds_.constFind(key); id != workerIds_.cend())
        if (const auto signal = cancelSignals_.constFind(*id); signal != cancelSignals_.cend()) fire(*signal);
}

void DownloadController::signalAllCancels() {
    for (const CancelToken& signal : QHash<quint64, CancelToken>(cancelSignals_)) fire(signal);
}

void DownloadController::openReleaseGate(const DownloadKey& key) {
    if (releaseGates_.contains(key)) fire(releaseGates_.take(key));
}

void DownloadController::requestCancel(const DownloadKey& key) {
    cancelRequested_.insert(key);
    signalCancel(key);
    openReleaseGate(key);
}

QFuture<void> DownloadController::cancelAndWait(const DownloadKey& key, const MediaItemPtr& item) {
    const auto waitForWorker = [this, &key] {
        const auto done = workerDone_.constFind(key);
        return done == workerDone_.cend() ? doneFuture() : whenFired(*done);
    };
    if (queued_.contains(key)) {
        order_.removeAll(key);
        queued_.remove(key);
        requestCancel(key);
        return waitForWorker();
    }
    if (workers_.contains(key)) {
        requestCancel(key);
        return waitForWorker();
    }
    if (held_.contains(key)) return cancelIdle(key, item);
    return doneFuture();
}

QFuture<void> DownloadController::cancelIdle(const DownloadKey& key, const MediaItemPtr& item) {
    auto token = std::make_shared<int>(0);
    cleanupTokens_[key] = token;
    if (const auto running = cleanups_.constFind(key); running != cleanups_.cend()) {
        // Another clean-up of the key runs: after it, clean again while the key is still held.
        return thenOn(whenFired(*running), context_.get(), [this, key, item](const QFuture<void>&) {
            return held_.contains(key) ? cancelIdle(key, item) : doneFuture();
        });
    }
    const CancelToken cleanup;
    cleanups_[key] = cleanup;
    const quint64 epoch = resetEpoch_;
    const auto isValid = [this, key, cleanup, token, epoch] {
        const auto current = cleanups_.constFind(key);
        return resetEpoch_ == epoch && current != cleanups_.cend() && current->sameAs(cleanup) &&
               cleanupTokens_.value(key) == token;
    };
    const auto end = qScopeGuard([this, key, cleanup] {
        if (const auto current = cleanups_.constFind(key); current != cleanups_.cend() && current->sameAs(cleanup))
            cleanups_.remove(key);
        fire(cleanup);
    });
    try {
        held_.remove(key);
        pendingItems_.remove(key);
        progress_.remove(key);
        receivedBytes_.remove(key);
        totalBytes_.remove(key);
        onStateChanged();
        deletePartial(*item, key.owner, isValid);
        if (isValid()) savePendingDownloads();
    } catch (...) {
        return failedFuture<void>(std::current_exception());
    }
    return doneFuture();
}

void DownloadController::deletePartial(const MediaItem& item, const std::optional<QString>& owner,
                                       const std::function<bool()>& valid) {
    if (!valid()) return;
    const QStringList folders = downloadFolders();
    if (!valid()) return;
    const QStringList names = candidateNames(item, owner);
    for (const QString& dir : folders) {
        for (const QString& name : names) {
            const QString part = dir + QLatin1Char('/') + name + QStringLiteral(".part");
            if (!anythingAt(part)) continue;
            if (valid()) QFile::remove(part);  // a failure leaves it for the start-up clean-up
            if (!valid()) return;
            DownloadService::deleteResumeMeta(part);
            if (!valid()) return;
        }
    }
}

// ---- Removal ----

void DownloadController::deleteRecordFiles(const DownloadRecord& record) {
    // A stored path is followed only into a download folder, one name deep.
    const auto folder = exactDownloadsDirectoryOf(record.filePath(), downloadFolders());
    if (!folder) return;
    const QString part = record.filePath() + QStringLiteral(".part");
    if (anythingAt(part) && !QFileInfo(part).isDir() && !QFile::remove(part))
        throw std::runtime_error("Failed to delete a partial download file");
    DownloadService::deleteResumeMeta(part);
    if (isConfinedRegularFile(record.filePath(), *folder) && !QFile::remove(record.filePath()))
        throw std::runtime_error("Failed to delete a downloaded file");
}

QFuture<void> DownloadController::removeDownload(const DownloadRecord& record) {
    try {
        deleteRecordFiles(record);
    } catch (...) {
        return failedFuture<void>(std::current_exception());
    }
    downloads_.remove({record.profileId(), record.item()->id()});
    saveDownloads();
    onStateChanged();
    return doneFuture();
}

QFuture<int> DownloadController::removeAllDownloads() {
    std::vector<std::pair<DownloadKey, DownloadRecord>> records(downloads_.begin(), downloads_.end());
    int removed = 0;
    for (const auto& [key, record] : records) {
        if (pendingItems_.contains(key)) continue;  // being downloaded again
        try {
            deleteRecordFiles(record);
        } catch (const std::exception&) {
            continue;
        }
        downloads_.remove(key);
        ++removed;
    }
    if (removed > 0) {
        saveDownloads();
        onStateChanged();
    }
    return readyFuture(removed);
}

QFuture<void> DownloadController::removeProfileDownloads(const QString& sourceId) {
    QFuture<void> cancels = doneFuture();
    for (const auto& [key, item] : pendingItems_) {
        if (key.owner != sourceId) continue;
        cancels = thenOn(cancels, context_.get(), [this, key, item](const QFuture<void>&) {
            return thenOn(cancelAndWait(key, item), context_.get(), [](QFuture<void> cancelled) {
                try {
                    cancelled.waitForFinished();
                } catch (...) {
                    // The source goes anyway; leftovers go at the next start-up.
                }
            });
        });
    }
    return thenOn(cancels, context_.get(), [this, sourceId](const QFuture<void>&) {
        std::vector<std::pair<DownloadKey, DownloadRecord>> records;
        for (const auto& entry : downloads_)
            if (entry.first.owner == sourceId) records.push_back(entry);
        bool removed = false;
        for (const auto& [key, record] : records) {
            try {
                deleteRecordFiles(record);
            } catch (...) {
                reportStorageFailure(StorageFailure::cleanup, std::current_exception());
                continue;
            }
            downloads_.remove(key);
            removed = true;
        }
        if (removed) {
            saveDownloads();
            onStateChanged();
        }
    });
}

void DownloadController::prepareOwnerItems(const QString& sourceId, const ItemTransform& transform) {
    bool changed = false;
    for (auto& [key, record] : downloads_) {
        if (key.owner != sourceId) continue;
        MediaItemPtr prepared = transform(record.item());
        if (!prepared || prepared == record.item()) continue;
        record = DownloadRecord({.item = std::move(prepared),
                                 .filePath = record.filePath(),
                                 .createdAt = record.createdAt(),
                                 .profileId = record.profileId()});
        changed = true;
    }
    for (auto& [key, item] : pendingItems_) {
        if (key.owner != sourceId || workers_.contains(key) || cleanups_.contains(key)) continue;
        MediaItemPtr prepared = transform(item);
        if (!prepared || prepared == item) continue;
        item = std::move(prepared);
        changed = true;
    }
    if (changed) onStateChanged();
}

// ---- Stored lists ----

void DownloadController::saveDownloads() {
    QList<QJsonObject> list;
    for (const auto& [key, record] : downloads_) {
        const DownloadRecord stored({.item = sanitizeMediaItemForPersistence(record.item()),
                                     .filePath = record.filePath(),
                                     .createdAt = record.createdAt(),
                                     .profileId = record.profileId()});
        list.append(objectOf(stored.toJson()));
    }
    list += unreadableCompleted_;
    try {
        store_.saveDownloads(list);
        setWriteFailed(false, std::nullopt);
    } catch (...) {
        setWriteFailed(true, std::nullopt);
        reportStorageFailure(StorageFailure::downloadPersist, std::current_exception());
    }
}

void DownloadController::savePendingDownloads() {
    QList<QJsonObject> list;
    for (const auto& [key, item] : pendingItems_)
        list.append(objectOf(pendingDownloadToJson({sanitizeMediaItemForPersistence(item), key.owner})));
    list += unreadablePending_;
    try {
        store_.savePendingDownloads(list);
        setWriteFailed(std::nullopt, false);
    } catch (...) {
        setWriteFailed(std::nullopt, true);
        reportStorageFailure(StorageFailure::downloadPersist, std::current_exception());
    }
}

void DownloadController::setWriteFailed(std::optional<bool> completed, std::optional<bool> pending) {
    const bool before = persistenceFailed();
    if (pending) pendingWriteFailed_ = *pending;
    if (completed) completedWriteFailed_ = *completed;
    if (persistenceFailed() != before) onStateChanged();
}

// ---- Queue policies ----

void DownloadController::setMaxConcurrent(int limit) {
    maxConcurrent_ = std::clamp(limit, 1, 5);
}

void DownloadController::setWifiOnly(bool on) {
    wifiOnly_ = on;
    const quint64 epoch = ++connectivityEpoch_;
    if (on) {
        if (!connectivitySubscription_)
            connectivitySubscription_ = connectivity_.onConnectivityChanged(
                [this](const ConnectionKinds& kinds) { guarded([&] { onConnectivityChanged(kinds); }); });
        pauseIfNotUnmetered(epoch);
    } else {
        if (connectivitySubscription_) connectivity_.cancel(*connectivitySubscription_);
        connectivitySubscription_.reset();
        resumeAllPolicyPaused();
    }
}

void DownloadController::pauseIfNotUnmetered(quint64 epoch) {
    thenOn(connectivity_.isWiFi(), context_.get(), [this, epoch](const QFuture<bool>& answer) {
        bool unmetered = true;
        try {
            unmetered = answer.result();
        } catch (...) {
            return;  // the platform cannot tell: downloads go on
        }
        if (connectivityEpoch_ != epoch || !wifiOnly_) return;
        if (!unmetered) pauseAllForPolicy();
    });
}

void DownloadController::onConnectivityChanged(const ConnectionKinds& kinds) {
    if (!wifiOnly_) return;
    ++connectivityEpoch_;
    if (isUnmeteredConnection(kinds))
        resumeAllPolicyPaused();
    else
        pauseAllForPolicy();
}

void DownloadController::pauseAllForPolicy() {
    policyPaused_ = true;
    for (const DownloadKey& key : QSet<DownloadKey>(workers_)) {
        if (held_.contains(key)) continue;
        wifiWaiting_.insert(key);
        held_.insert(key);
    }
    onStateChanged();
}

void DownloadController::resumeAllPolicyPaused() {
    const bool changed = policyPaused_ || !wifiWaiting_.isEmpty();
    policyPaused_ = false;
    for (const DownloadKey& key : QSet<DownloadKey>(wifiWaiting_)) held_.remove(key);
    wifiWaiting_.clear();
    if (changed) onStateChanged();
}

// ---- Older names ----

bool DownloadController::movePartialFile(const MediaItem& oldItem, const MediaItem& newItem,
                                         const std::optional<QString>& fromProfileId,
                                         const std::optional<QString>& profileId) {
    try {
        const QString from = downloadFileName(oldItem, fromProfileId) + QStringLiteral(".part");
        const QString to = downloadFileName(newItem, profileId) + QStringLiteral(".part");
        if (from == to) return true;
        const QStringList folders =
            QStringList{service_.defaultDownloadsDirectory()} + service_.legacyDownloadsDirectories();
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
    } catch (...) {
        reportStorageFailure(StorageFailure::migration, std::current_exception());
        return false;
    }
}

QFuture<void> DownloadController::resumeNativeActiveDownloads() {
    return doneFuture();
}

}  // namespace oxlen
