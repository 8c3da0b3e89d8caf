#include "core/services/downloads/download_controller.h"

#include "core/services/catalog/catalog_sanitizing.h"
#include "core/services/catalog/download_extension.h"
#include "core/net/fetch.h"
#include "core/services/downloads/download_failure_exception.h"
#include "core/services/downloads/download_file_names.h"
#include "core/services/stalker/stalker_service.h"
#include "core/services/stalker/stalker_url.h"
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
constexpr qint64 kProgressIntervalMs = 250;
// Waits before the next attempt after a transient failure without new bytes.
constexpr std::chrono::milliseconds kRetryDelays[] = {std::chrono::seconds(2), std::chrono::seconds(5),
                                                      std::chrono::seconds(15), std::chrono::seconds(30)};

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
    // Transfers and continuations go before the state they touch.
    context_.reset();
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
    return it == totalBytes_.cend() || *it < 1 ? std::nullopt : std::optional<qint64>(*it);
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
    return queued_.contains(key) && !waitingForWifi(key);
}

bool DownloadController::isDownloadWaitingForWifi(const MediaItem& item) const {
    return waitingForWifi(keyFor(item));
}

double DownloadController::downloadProgressFor(const MediaItem& item) const {
    return progress_.value(keyFor(item), 0.0);
}

bool DownloadController::hasKnownTotal(const MediaItem& item) const {
    return totalBytes_.value(keyFor(item), 0) > 0;
}

std::optional<double> DownloadController::downloadProgressValue(const MediaItem& item) const {
    if (isDownloading(item) && !hasKnownTotal(item)) return std::nullopt;
    return downloadProgressFor(item);
}

double DownloadController::downloadBytesPerSecond(const MediaItem& item) const {
    if (!isDownloading(item)) return 0.0;
    const DownloadKey key = keyFor(item);
    const qint64 activeMs = activeDurationMs(key);
    if (activeMs < 1000) return 0.0;
    const qint64 delta = receivedBytes_.value(key, 0) - speedBaseline_.value(key, 0);
    if (delta <= 0) return 0.0;
    return double(delta) * 1000.0 / double(activeMs);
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
    holdWakers_.clear();
    lastProgressNotifiedAt_.clear();
    activeSinceMs_.clear();
    activeTimeMs_.clear();
    speedBaseline_.clear();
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

// ---- The worker ----

struct DownloadController::Run {
    MediaItemPtr item;
    DownloadCallbacks callbacks;
    quint64 epoch = 0;
    std::optional<QString> owner;
    DownloadKey key;
    quint64 workerId = 0;
    CancelToken done;
    CancelToken cancelSignal;
    CancelToken cleanup;
    bool completed = false;
    std::optional<QString> finalPath;
    int retries = 0;
    qint64 lastFailureBytes = 0;
    // The current retry wait, kept here so that its timer never ends its own owner.
    std::shared_ptr<void> retryWait;
};

namespace {

void callSafely(const std::function<void()>& callback) {
    if (!callback) return;
    try {
        callback();
    } catch (...) {
        // The caller's callbacks never stop a download.
    }
}

// Connection errors, protocol errors, time-outs and a body that ended early are tried again.
bool isTransientDownloadError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const net::FetchError& e) {
        switch (e.kind()) {
            case net::FetchError::Kind::transport:
                return e.transport().kind != net::TransportError::Kind::redirectLimit;
            case net::FetchError::Kind::body:
            case net::FetchError::Kind::responseTimeout:
            case net::FetchError::Kind::idleTimeout: return true;
            default: return false;
        }
    } catch (const DownloadFailureException& e) {
        return e.code() == QLatin1String("downloadInterrupted");
    } catch (...) {
        return false;
    }
}

}  // namespace

std::optional<QString> DownloadController::activeId() const {
    return activeSourceId_ ? activeSourceId_() : std::nullopt;
}

QFuture<void> DownloadController::downloadItem(const MediaItemPtr& item, DownloadCallbacks callbacks,
                                               std::optional<QString> overrideProfileId) {
    if (!item || !item->isDownloadable() || resetting_) return doneFuture();
    // After a reset nothing starts until start-up has run again.
    if (resetEpoch_ > 0 && !initialized_) return doneFuture();
    auto run = std::make_shared<Run>();
    run->item = item;
    run->callbacks = std::move(callbacks);
    run->epoch = resetEpoch_;
    run->owner = overrideProfileId ? overrideProfileId : activeId();
    run->key = {run->owner, item->id()};
    return enterDownload(run);
}

QFuture<void> DownloadController::enterDownload(const RunPtr& run) {
    const DownloadKey& key = run->key;
    if (const auto cleanup = cleanups_.constFind(key); cleanup != cleanups_.cend()) {
        return thenOn(whenFired(*cleanup), context_.get(), [this, run](const QFuture<void>&) {
            if (resetting_ || (resetEpoch_ > 0 && !initialized_) || resetEpoch_ != run->epoch) return doneFuture();
            return enterDownload(run);
        });
    }
    if (const DownloadRecord* record = downloads_.find(key); record && record->item()->url() == run->item->url())
        return doneFuture();
    if (needsOwner(*run->item) && !run->owner) return doneFuture();
    if (workers_.contains(key)) return joinWorker(run);
    return startWorker(run);
}

QFuture<void> DownloadController::joinWorker(const RunPtr& run) {
    const DownloadKey key = run->key;
    if (!held_.contains(key)) return doneFuture();
    const auto report = [this, run, key] {
        callSafely(held_.contains(key) ? run->callbacks.onHeld : run->callbacks.onStarted);
    };
    if (queued_.contains(key)) {
        pumpQueue();
        report();
        return doneFuture();
    }
    return thenOn(canStartDownload(key), context_.get(), [this, run, key, report](QFuture<bool> answer) {
        if (!answer.result()) {
            if (wifiWaiting_.contains(key) || queued_.contains(key)) callSafely(run->callbacks.onHeld);
            return;
        }
        if (!workers_.contains(key) || !held_.contains(key) || queued_.contains(key)) return;
        unpauseOrQueue(key);
        report();
    });
}

QFuture<void> DownloadController::startWorker(const RunPtr& run) {
    if (!wifiOnly_) return registerWorker(run, false);
    return thenOn(policyAllowsStart(), context_.get(), [this, run](QFuture<std::optional<bool>> answer) {
        if (resetting_ || resetEpoch_ != run->epoch || workers_.contains(run->key)) return doneFuture();
        std::optional<bool> allowed;
        try {
            allowed = answer.result();
        } catch (...) {
        }
        return registerWorker(run, allowed != true);
    });
}

QFuture<void> DownloadController::registerWorker(const RunPtr& run, bool waitForWifi) {
    const DownloadKey& key = run->key;
    const bool overLimit = !waitForWifi && runningCount() >= maxConcurrent_;
    const bool held = waitForWifi || overLimit;
    cancelRequested_.remove(key);
    if (held) {
        held_.insert(key);
        if (waitForWifi) wifiWaiting_.insert(key);
    } else {
        held_.remove(key);
    }
    workers_.insert(key);
    if (overLimit) enqueue(key);
    run->done = CancelToken();
    workerDone_[key] = run->done;
    const std::optional<quint64> previous =
        workerIds_.contains(key) ? std::optional(workerIds_.value(key)) : std::nullopt;
    run->workerId = ++workerIdSequence_;
    workerIds_[key] = run->workerId;
    if (previous)
        if (const auto signal = cancelSignals_.constFind(*previous); signal != cancelSignals_.cend()) fire(*signal);
    clearSpeedState(key);
    const std::optional<qint64> received =
        receivedBytes_.contains(key) ? std::optional(receivedBytes_.value(key)) : std::nullopt;
    const qint64 total = totalBytes_.value(key, 0);
    if (received) speedBaseline_[key] = *received;
    if (!held) startActiveClock(key);
    pendingItems_.set(key, run->item);
    progress_[key] = total >= 1 ? std::clamp(double(received.value_or(0)) / double(total), 0.0, 1.0) : 0.0;
    savePendingDownloads();
    onStateChanged();
    callSafely(held ? run->callbacks.onHeld : run->callbacks.onStarted);

    return thenOn(runBody(run), context_.get(), [this, run](QFuture<bool> body) {
        std::exception_ptr failure;
        try {
            run->completed = body.result();
        } catch (const DownloadCancelledException&) {
        } catch (...) {
            failure = std::current_exception();
            // Kept as a paused download, unless the run no longer owns it.
            if (ownsKeyWithEpoch(*run) && !cancelRequested_.contains(run->key)) held_.insert(run->key);
        }
        endWorker(run);
        if (failure) std::rethrow_exception(failure);
    });
}

QFuture<bool> DownloadController::runBody(const RunPtr& run) {
    const bool startedHeld = held_.contains(run->key);
    QFuture<void> released = startedHeld ? holdForPolicy(run->key, run->epoch, run->workerId) : doneFuture();
    return thenOn(released, context_.get(), [this, run, startedHeld](const QFuture<void>&) -> QFuture<bool> {
        const DownloadKey& key = run->key;
        if (startedHeld) {
            if (cancelRequested_.contains(key)) throw DownloadCancelledException();
            if (!ownsKeyWithEpoch(*run)) return readyFuture(false);
            if (ownedByInactiveSource(key)) {
                held_.insert(key);
                stopActiveClock(key);
                return readyFuture(false);
            }
            startActiveClock(key);
            onStateChanged();
            callSafely(run->callbacks.onStarted);
        }
        if (ownedByInactiveSource(key)) return readyFuture(false);
        return thenOn(resolveMediaUrl_(run->item), context_.get(),
                      [this, run](QFuture<QString> resolved) { return transferAndRecord(run, resolved.result()); });
    });
}

QFuture<bool> DownloadController::transferAndRecord(const RunPtr& run, const QString& url) {
    const DownloadKey& key = run->key;
    const QString name = downloadFileName(*run->item, run->owner);
    if (ownedByInactiveSource(key) || resetEpoch_ != run->epoch) return readyFuture(false);
    if (cancelRequested_.contains(key)) throw DownloadCancelledException();
    run->cancelSignal = CancelToken();
    cancelSignals_[run->workerId] = run->cancelSignal;
    return thenOn(attemptTransfer(run, url, name), context_.get(),
                  [this, run](QFuture<std::optional<QString>> transfer) {
                      const std::optional<QString> path = transfer.result();
                      if (!path) return false;
                      run->finalPath = *path;
                      const DownloadKey& key = run->key;
                      // A cancel found now deletes the finished file at the end.
                      if (!ownsKeyWithEpoch(*run) || cancelRequested_.contains(key)) return false;
                      downloads_.set(key, DownloadRecord({.item = run->item,
                                                          .filePath = *path,
                                                          .createdAt = clock_.now(),
                                                          .profileId = run->owner}));
                      saveDownloads();
                      return true;
                  });
}

QFuture<std::optional<QString>> DownloadController::attemptTransfer(const RunPtr& run, const QString& url,
                                                                    const QString& name) {
    DownloadJob job;
    job.url = url;
    job.fileName = name;
    job.headers = stalkerMediaHeaders(*run->item);
    job.cancelSignal = run->cancelSignal;
    job.isCancelled = [this, run] { return !ownsKeyWithEpoch(*run) || cancelRequested_.contains(run->key); };
    job.isHeld = [this, run] { return held_.contains(run->key); };
    job.waitWhileHeld = [this, run] { return waitWhileHeld(run->key); };
    job.holdWaker = std::make_shared<std::function<void()>>();
    holdWakers_[run->key] = job.holdWaker;
    job.onProgress = [this, run](qint64 received, qint64 total) {
        if (ownsKeyWithEpoch(*run)) recordProgress(run->key, received, total);
    };
    job.onBytes = [this, run](qint64 received, qint64 total) {
        if (!ownsKeyWithEpoch(*run)) return;
        receivedBytes_[run->key] = received;
        totalBytes_[run->key] = total;
    };
    return thenOn(service_.download(std::move(job), context_.get()), context_.get(),
                  [this, run, url, name](QFuture<QString> transfer) -> QFuture<std::optional<QString>> {
                      std::exception_ptr error;
                      try {
                          return readyFuture(std::optional<QString>(transfer.result()));
                      } catch (...) {
                          error = std::current_exception();
                      }
                      if (!isTransientDownloadError(error)) std::rethrow_exception(error);
                      if (!mayRetry(*run)) return readyFuture(std::optional<QString>());
                      const qint64 received = receivedBytes_.value(run->key, 0);
                      if (received > run->lastFailureBytes) {
                          run->lastFailureBytes = received;
                          run->retries = 0;
                      }
                      const bool hold = held_.contains(run->key);
                      if (hold || !wifiOnly_) return afterTransientFailure(run, url, name, error, hold);
                      return thenOn(policyAllowsStart(), context_.get(),
                                    [this, run, url, name, error](QFuture<std::optional<bool>> answer) {
                                        if (!mayRetry(*run)) return readyFuture(std::optional<QString>());
                                        std::optional<bool> allowed;
                                        try {
                                            allowed = answer.result();
                                        } catch (...) {
                                        }
                                        const bool hold = allowed == false || held_.contains(run->key);
                                        return afterTransientFailure(run, url, name, error, hold);
                                    });
                  });
}

QFuture<std::optional<QString>> DownloadController::afterTransientFailure(const RunPtr& run, const QString& url,
                                                                          const QString& name,
                                                                          std::exception_ptr error, bool hold) {
    if (hold) return holdThenAttempt(run, url, name);
    if (run->retries >= int(std::size(kRetryDelays))) std::rethrow_exception(error);
    const std::chrono::milliseconds delay = kRetryDelays[run->retries++];
    return thenOn(waitBeforeRetry(run, delay), context_.get(),
                  [this, run, url, name](const QFuture<void>&) {
                      if (!mayRetry(*run)) return readyFuture(std::optional<QString>());
                      if (held_.contains(run->key)) return holdThenAttempt(run, url, name);
                      return attemptTransfer(run, url, name);
                  });
}

QFuture<std::optional<QString>> DownloadController::holdThenAttempt(const RunPtr& run, const QString& url,
                                                                    const QString& name) {
    const DownloadKey& key = run->key;
    if (!held_.contains(key)) {
        held_.insert(key);
        wifiWaiting_.insert(key);
    }
    stopActiveClock(key);
    onStateChanged();
    return thenOn(holdForPolicy(key, run->epoch, run->workerId), context_.get(),
                  [this, run, url, name](const QFuture<void>&) {
                      if (!mayRetry(*run)) return readyFuture(std::optional<QString>());
                      startActiveClock(run->key);
                      onStateChanged();
                      return attemptTransfer(run, url, name);
                  });
}

QFuture<void> DownloadController::waitBeforeRetry(const RunPtr& run, std::chrono::milliseconds delay) {
    // The first of: the delay is over, or the worker's cancel signal fires.
    struct Wait {
        QPromise<void> promise;
        std::unique_ptr<OneShotTimer> timer;
        bool finished = false;
        void finish() {
            if (finished) return;
            finished = true;
            timer->disarm();
            promise.finish();
        }
    };
    auto wait = std::make_shared<Wait>();
    run->retryWait = wait;
    wait->promise.start();
    wait->timer = timers_.oneShot();
    QFuture<void> waited = wait->promise.future();
    const CancelToken cancel = run->cancelSignal;
    const auto hook = cancel.onCancel([weak = std::weak_ptr<Wait>(wait)] {
        if (const auto w = weak.lock()) w->finish();
    });
    wait->timer->arm(int(delay.count()), [weak = std::weak_ptr<Wait>(wait), cancel, hook] {
        cancel.remove(hook);
        if (const auto w = weak.lock()) w->finish();
    });
    return waited;
}

QFuture<void> DownloadController::waitWhileHeld(const DownloadKey& key) {
    if (!held_.contains(key) || cancelRequested_.contains(key)) return doneFuture();
    if (!releaseGates_.contains(key)) releaseGates_.insert(key, CancelToken());
    return thenOn(whenFired(releaseGates_.value(key)), context_.get(),
                  [this, key](const QFuture<void>&) { return waitWhileHeld(key); });
}

bool DownloadController::ownsKeyWithEpoch(const Run& run) const {
    return resetEpoch_ == run.epoch && workerIds_.value(run.key, 0) == run.workerId;
}

bool DownloadController::ownsKey(const Run& run) const {
    const auto cleanup = cleanups_.constFind(run.key);
    return workerIds_.value(run.key, 0) == run.workerId && cleanup != cleanups_.cend() &&
           cleanup->sameAs(run.cleanup);
}

bool DownloadController::mayRetry(const Run& run) {
    if (!ownsKeyWithEpoch(run)) return false;
    if (cancelRequested_.contains(run.key)) throw DownloadCancelledException();
    if (!run.owner || activeId() == run.owner) return true;
    // Its source is no longer active: it stays paused for that source.
    held_.insert(run.key);
    stopActiveClock(run.key);
    return false;
}

void DownloadController::endWorker(const RunPtr& run) {
    const DownloadKey key = run->key;
    const bool stale = resetEpoch_ != run->epoch;
    const bool ownsWorker = workerIds_.value(key, 0) == run->workerId;
    if (run->completed && !stale) callSafely(run->callbacks.onCompleted);
    run->cleanup = CancelToken();
    if (ownsWorker) cleanups_[key] = run->cleanup;
    bool refresh = false;
    if (ownsWorker) {
        const bool cancelled = cancelRequested_.contains(key);
        const bool pausedAtEnd = !run->completed && held_.contains(key) && !cancelled;
        if (cancelled && !stale) {
            const auto valid = [this, run] { return ownsKeyWithEpoch(*run); };
            deletePartial(*run->item, run->owner, valid);
            if (run->finalPath && valid() && !downloads_.contains(key) &&
                isConfinedRegularFile(*run->finalPath, service_.defaultDownloadsDirectory()))
                QFile::remove(*run->finalPath);
        }
        if (ownsKey(*run)) {
            progress_.remove(key);
            receivedBytes_.remove(key);
            totalBytes_.remove(key);
            if (!pausedAtEnd) {
                held_.remove(key);
                pendingItems_.remove(key);
                if (resetEpoch_ == run->epoch) savePendingDownloads();
            }
            refresh = pausedAtEnd;
            releaseGates_.remove(key);
            lastProgressNotifiedAt_.remove(key);
            holdWakers_.remove(key);
            clearSpeedState(key);
            cancelRequested_.remove(key);
        }
    }
    const bool removed = ownsWorker && ownsKey(*run);
    if (removed) {
        workers_.remove(key);
        workerIds_.remove(key);
        queued_.remove(key);
        wifiWaiting_.remove(key);
        order_.removeAll(key);
    }
    if (const auto done = workerDone_.constFind(key); done != workerDone_.cend() && done->sameAs(run->done))
        workerDone_.remove(key);
    if (const auto cleanup = cleanups_.constFind(key); cleanup != cleanups_.cend() && cleanup->sameAs(run->cleanup))
        cleanups_.remove(key);
    cancelSignals_.remove(run->workerId);
    fire(run->done);
    fire(run->cleanup);
    if (removed && resetEpoch_ == run->epoch) {
        onStateChanged();
        pumpQueue();
        if (refresh) refreshPartialProgress(key, run->item);
    }
}

void DownloadController::recordProgress(const DownloadKey& key, qint64 received, qint64 total) {
    if (!speedBaseline_.contains(key) || received < speedBaseline_.value(key)) speedBaseline_[key] = received;
    receivedBytes_[key] = received;
    totalBytes_[key] = total;
    if (total > 0) progress_[key] = std::clamp(double(received) / double(total), 0.0, 1.0);
    keepAwake_->onProgress();
    const qint64 now = clock_.nowMs();
    const auto last = lastProgressNotifiedAt_.constFind(key);
    if (last == lastProgressNotifiedAt_.cend() || now - *last >= kProgressIntervalMs) {
        lastProgressNotifiedAt_[key] = now;
        progressNotifier_.notifyListeners();
    }
}

void DownloadController::refreshPartialProgress(const DownloadKey& key, const MediaItemPtr& item) {
    if (!pendingItems_.contains(key) || !held_.contains(key) || workers_.contains(key) || cleanups_.contains(key))
        return;
    try {
        if (!restorePartialProgress(key, *item, downloadFolders())) return;
    } catch (...) {
        return;
    }
    onStateChanged();
    progressNotifier_.notifyListeners();
}

// ---- Pause, resume, cancel ----

void DownloadController::pauseDownload(const MediaItem& item) {
    if (!isDownloading(item) || isDownloadPaused(item)) return;
    const DownloadKey key = keyFor(item);
    held_.insert(key);
    wifiWaiting_.remove(key);
    stopActiveClock(key);
    releaseGates_.insert(key, CancelToken());
    wakeHeldTransfer(key);
    onStateChanged();
}

void DownloadController::wakeHeldTransfer(const DownloadKey& key) {
    if (const auto waker = holdWakers_.value(key); waker && *waker) (*waker)();
}

QFuture<void> DownloadController::resumeDownloadAndWait(const MediaItemPtr& item, std::function<void()> onStarted,
                                                        std::function<void()> onHeld) {
    auto reportedHeld = std::make_shared<bool>(false);
    const auto wasHeld = [reportedHeld, onHeld] {
        *reportedHeld = true;
        callSafely(onHeld);
    };
    const auto started = [reportedHeld, onStarted] {
        if (!*reportedHeld) callSafely(onStarted);
    };
    const DownloadKey key = keyFor(*item);
    if (cleanups_.contains(key)) return doneFuture();
    if (!pendingItems_.contains(key) || workers_.contains(key)) {
        if (!isDownloadPaused(*item)) return doneFuture();
        if (wifiOnly_) return downloadItem(item, {.onStarted = started, .onHeld = wasHeld}, activeId());
        unpauseOrQueue(key);
        held_.contains(key) ? wasHeld() : started();
        return doneFuture();
    }
    if (needsOwner(*item) && !activeId()) return doneFuture();
    held_.remove(key);
    openReleaseGate(key);
    return downloadItem(item, {.onStarted = started, .onHeld = wasHeld}, activeId());
}

void DownloadController::resumeDownload(const MediaItemPtr& item) {
    resumeDownloadAndWait(item);  // its failure shows on the download itself
}

void DownloadController::resumeAllDownloads() {
    const std::optional<QString> active = activeId();
    std::vector<MediaItemPtr> paused;
    for (const auto& [key, item] : pendingItems_)
        if (key.owner == active && held_.contains(key) && !queued_.contains(key) && !waitingForWifi(key))
            paused.push_back(item);
    for (const MediaItemPtr& item : paused) resumeDownload(item);
}

QFuture<void> DownloadController::cancelDownloadAndWait(const MediaItemPtr& item) {
    return cancelAndWait(keyFor(*item), item);
}

void DownloadController::cancelDownload(const MediaItemPtr& item) {
    cancelDownloadAndWait(item);  // failures are left to the next start-up's clean-up
}

// ---- Queue ----

bool DownloadController::waitingForWifi(const DownloadKey& key) const {
    return held_.contains(key) &&
           (wifiWaiting_.contains(key) || (queued_.contains(key) && wifiOnly_ && policyPaused_));
}

bool DownloadController::ownedByInactiveSource(const DownloadKey& key) const {
    return key.owner && key.owner != activeId();
}

bool DownloadController::needsOwner(const MediaItem& item) {
    return item.url().startsWith(QLatin1String("oxlen-xtream://")) || StalkerUrl::isStalkerUrl(item.url());
}

void DownloadController::enqueue(const DownloadKey& key) {
    queued_.insert(key);
    order_.append(key);
}

void DownloadController::release(const DownloadKey& key) {
    held_.remove(key);
    startActiveClock(key);
    openReleaseGate(key);
}

void DownloadController::pumpQueue() {
    if (wifiOnly_ && policyPaused_) return;
    qsizetype at = 0;
    while (at < order_.size() && runningCount() < maxConcurrent_) {
        const DownloadKey key = order_.at(at);
        if (ownedByInactiveSource(key)) {
            ++at;
            continue;
        }
        order_.removeAt(at);
        queued_.remove(key);
        if (cancelRequested_.contains(key) || !pendingItems_.contains(key)) continue;
        release(key);
    }
    keepAwake_->requestSync();
}

void DownloadController::unpauseOrQueue(const DownloadKey& key) {
    if (queued_.contains(key)) {
        pumpQueue();
        return;
    }
    wifiWaiting_.remove(key);
    if (runningCount() < maxConcurrent_)
        release(key);
    else
        enqueue(key);
    onStateChanged();
}

QFuture<void> DownloadController::holdForPolicy(const DownloadKey& key, quint64 epoch, quint64 workerId) {
    for (;;) {
        if (cancelRequested_.contains(key) || resetEpoch_ != epoch || workerIds_.value(key, 0) != workerId)
            return doneFuture();
        if (!held_.contains(key)) {
            if (runningCount() <= maxConcurrent_) return doneFuture();
            // Released together with others beyond the limit: back into the queue.
            held_.insert(key);
            stopActiveClock(key);
            enqueue(key);
            keepAwake_->requestSync();
            if (notify_) notify_();
            continue;
        }
        if (!releaseGates_.contains(key)) releaseGates_.insert(key, CancelToken());
        return thenOn(whenFired(releaseGates_.value(key)), context_.get(),
                      [this, key, epoch, workerId](const QFuture<void>&) {
                          if (!queued_.contains(key) && !wifiWaiting_.contains(key)) held_.remove(key);
                          return holdForPolicy(key, epoch, workerId);
                      });
    }
}

QFuture<std::optional<bool>> DownloadController::policyAllowsStart() {
    if (!wifiOnly_) return readyFuture(std::optional<bool>(true));
    const quint64 epoch = connectivityEpoch_;
    return thenOn(connectivity_.isWiFi(), context_.get(), [this, epoch](QFuture<bool> answer) {
        if (!wifiOnly_) return readyFuture(std::optional<bool>(true));
        bool unmetered = false;
        try {
            unmetered = answer.result();
        } catch (...) {
            return readyFuture(std::optional<bool>());
        }
        if (connectivityEpoch_ != epoch) return policyAllowsStart();
        return readyFuture(std::optional<bool>(unmetered));
    });
}

QFuture<bool> DownloadController::canStartDownload(const DownloadKey& key) {
    if (!wifiOnly_) return readyFuture(true);
    return thenOn(policyAllowsStart(), context_.get(), [this, key](QFuture<std::optional<bool>> answer) {
        const std::optional<bool> allowed = answer.result();
        if (allowed == true) return true;
        if (allowed == false && !wifiWaiting_.contains(key)) {
            wifiWaiting_.insert(key);
            held_.insert(key);
        }
        return false;
    });
}

// ---- Running clock ----

void DownloadController::startActiveClock(const DownloadKey& key) {
    if (!activeSinceMs_.contains(key)) activeSinceMs_.insert(key, clock_.nowMs());
}

void DownloadController::stopActiveClock(const DownloadKey& key) {
    if (!activeSinceMs_.contains(key)) return;
    activeTimeMs_[key] += clock_.nowMs() - activeSinceMs_.take(key);
}

qint64 DownloadController::activeDurationMs(const DownloadKey& key) const {
    qint64 total = activeTimeMs_.value(key, 0);
    if (const auto since = activeSinceMs_.constFind(key); since != activeSinceMs_.cend())
        total += clock_.nowMs() - *since;
    return total;
}

void DownloadController::clearSpeedState(const DownloadKey& key) {
    activeSinceMs_.remove(key);
    activeTimeMs_.remove(key);
    speedBaseline_.remove(key);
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
        cancels = thenOn(cancels, context_.get(), [this, key = key, item = item](const QFuture<void>&) {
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
    pumpQueue();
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
        stopActiveClock(key);
        wakeHeldTransfer(key);
    }
    onStateChanged();
}

void DownloadController::resumeAllPolicyPaused() {
    const bool changed = policyPaused_ || !wifiWaiting_.isEmpty();
    policyPaused_ = false;
    const QSet<DownloadKey> waiting = std::exchange(wifiWaiting_, {});
    for (const DownloadKey& key : waiting) {
        // Another source's download stays paused for it.
        if (queued_.contains(key) || ownedByInactiveSource(key) || !held_.contains(key)) continue;
        if (!cancelRequested_.contains(key)) release(key);
    }
    pumpQueue();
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
