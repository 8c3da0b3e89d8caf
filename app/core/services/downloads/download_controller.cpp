/*
 * Runs the downloads of all sources from start-up to removal. A download lives in entries_ under
 * its source and item id while it is pending, has a worker while one transfers or waits, and moves
 * to downloads_ as a record once finished. cleanups_ marks keys whose end is still being handled,
 * so that new downloads wait for it. Continuations run on context_ and look their entry up again,
 * because it may have gone or changed owner meanwhile. resetEpoch_ tells work begun before a reset
 * from work begun after it, and lifecycleChain_ puts initialize and reset in order.
 */
#include "core/services/downloads/download_controller.h"

#include "core/services/downloads/download_failure_exception.h"
#include "core/services/downloads/download_file_names.h"
#include "core/services/downloads/download_files.h"
#include "core/services/stalker/stalker_url.h"
#include "core/services/storage/storage_failure.h"
#include "core/util/async.h"

#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <utility>

namespace oxlen {

namespace {

// How long a reset waits for running workers.
constexpr std::chrono::milliseconds kWorkerWaitLimit{5000};

// An item whose address only its owning source's credentials resolve.
bool needsOwner(const MediaItem& item) {
    return item.url().startsWith(QLatin1String("oxlen-xtream://")) || StalkerUrl::isStalkerUrl(item.url());
}

}  // namespace

// The queue and the worker host hold references to entries_, resetEpoch_ and each other, so those
// members must be constructed before them and outlive them. Several callbacks use keepAwake_,
// which exists only once the body has run; none of them may be called during construction.
DownloadController::DownloadController(ConnectivityProvider& connectivity, DownloadService& service,
                                       ActiveSourceId activeSourceId, DesktopDownloadKeepAlive& keepAlive,
                                       std::function<void()> notify, MediaUrlResolver resolveMediaUrl,
                                       LocalStore& store, const Clock& clock, Timers& timers)
    : service_(service),
      activeSourceId_(std::move(activeSourceId)),
      notify_(std::move(notify)),
      resolveMediaUrl_(std::move(resolveMediaUrl)),
      clock_(clock),
      timers_(timers),
      context_(std::make_unique<QObject>()),
      persistence_(store, [this] { onStateChanged(); }),
      lifecycleChain_(doneFuture()),
      queue_({.entries = entries_,
              .resetEpoch = resetEpoch_,
              .connectivity = connectivity,
              .clock = clock,
              .context = context_.get(),
              .activeSourceId = [this] { return activeId(); },
              .stateChanged = [this] { onStateChanged(); },
              .keepAwakeSync = [this] { keepAwake_->requestSync(); }}),
      workerHost_{.entries = entries_,
                  .resetEpoch = resetEpoch_,
                  .queue = queue_,
                  .service = service,
                  .clock = clock,
                  .timers = timers,
                  .context = context_.get(),
                  .progressNotifier = progressNotifier_,
                  .resolveUrl = [this](const MediaItemPtr& item) { return resolveMediaUrl_(item); },
                  .stateChanged = [this] { onStateChanged(); },
                  .progressed = [this] { keepAwake_->onProgress(); },
                  .storeRecord = [this](const DownloadKey& key,
                                        DownloadRecord record) { storeRecord(key, std::move(record)); }} {
    // During a reset the count is reported as 0, so the keep-awake is let go at once even though
    // cancelled workers may still be winding down.
    keepAwake_ = std::make_unique<DownloadKeepAwake>(
        keepAlive, clock_, [this] { return resetting_ ? 0 : queue_.runningCount(); },
        [this] { return keepAlivePercent(); });
}

DownloadController::~DownloadController() {
    // Transfers and continuations go before the state they touch.
    context_.reset();
}

// ---- State and queries ----

std::optional<QString> DownloadController::activeId() const {
    return activeSourceId_ ? activeSourceId_() : std::nullopt;
}

DownloadKey DownloadController::keyFor(const MediaItem& item) const {
    return {activeId(), item.id()};
}

// Looks under the active source only. The same item id being downloaded for another source has a
// different key and is not found, so the queries built on this answer as if it were not there.
const DownloadEntry* DownloadController::entryFor(const MediaItem& item) const {
    return entries_.find(keyFor(item));
}

std::optional<qint64> DownloadController::receivedBytes(const DownloadKey& key) const {
    const DownloadEntry* entry = entries_.find(key);
    return entry ? entry->receivedBytes() : std::nullopt;
}

std::optional<qint64> DownloadController::totalBytes(const DownloadKey& key) const {
    const DownloadEntry* entry = entries_.find(key);
    return entry ? entry->knownTotal() : std::nullopt;
}

// Any entry counts here, paused ones too. hasRunningDownloads is narrower: it leaves out downloads
// that are paused, resuming or waiting for Wi-Fi.
bool DownloadController::hasPendingDownloads(const std::optional<QString>& sourceId) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const auto& entry) { return entry.first.owner == sourceId; });
}

bool DownloadController::hasRunningDownloads(const std::optional<QString>& sourceId) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const auto& entry) {
        const DownloadState state = entry.second.state();
        return entry.first.owner == sourceId && (state == DownloadState::queued || state == DownloadState::running);
    });
}

MediaList DownloadController::activeDownloadItems() const {
    const std::optional<QString> active = activeId();
    MediaList items;
    for (const auto& [key, entry] : entries_)
        if (key.owner == active) items.push_back(entry.item);
    return items;
}

bool DownloadController::isDownloading(const MediaItem& item) const {
    const DownloadEntry* entry = entryFor(item);
    return entry && entry->state() == DownloadState::running;
}

bool DownloadController::isDownloadPaused(const MediaItem& item) const {
    const DownloadEntry* entry = entryFor(item);
    return entry && entry->held();
}

bool DownloadController::isDownloadQueued(const MediaItem& item) const {
    const DownloadEntry* entry = entryFor(item);
    return entry && entry->state() == DownloadState::queued && !queue_.waitingForWifi(*entry);
}

bool DownloadController::isDownloadWaitingForWifi(const MediaItem& item) const {
    const DownloadEntry* entry = entryFor(item);
    return entry && queue_.waitingForWifi(*entry);
}

double DownloadController::downloadProgressFor(const MediaItem& item) const {
    const DownloadEntry* entry = entryFor(item);
    return entry ? entry->progress() : 0.0;
}

bool DownloadController::hasKnownTotal(const MediaItem& item) const {
    const DownloadEntry* entry = entryFor(item);
    return entry && entry->knownTotal();
}

// No value means that the transfer runs but its size is unknown. An item that is not being
// downloaded gives 0.0 instead, and a held one its last progress.
std::optional<double> DownloadController::downloadProgressValue(const MediaItem& item) const {
    if (isDownloading(item) && !hasKnownTotal(item)) return std::nullopt;
    return downloadProgressFor(item);
}

double DownloadController::downloadBytesPerSecond(const MediaItem& item) const {
    const DownloadEntry* entry = entryFor(item);
    if (!entry || entry->state() != DownloadState::running) return 0.0;
    return entry->bytesPerSecond(nowMs());
}

// Weighs downloads by size and leaves out those without a known total. With 50 of 100 bytes and
// 100 of 900 bytes received, the result is 150 * 100 / 1000 = 15, not the mean of the two
// percentages. Received bytes are held within the total, so one odd count can't lift the others.
std::optional<int> DownloadController::keepAlivePercent() const {
    qint64 totals = 0;
    qint64 received = 0;
    for (const auto& [key, entry] : entries_) {
        if (entry.state() != DownloadState::running) continue;
        const std::optional<qint64> total = entry.knownTotal();
        if (!total) continue;
        totals += *total;
        received += std::clamp<qint64>(entry.receivedBytes().value_or(0), 0, *total);
    }
    // Also guards the division below: with nothing running, or no total known, there is no
    // percentage.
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

QStringList DownloadController::downloadFolders() const {
    return QStringList{service_.defaultDownloadsDirectory()} + service_.legacyDownloadsDirectories();
}

// ---- Start-up ----

QFuture<void> DownloadController::initialize(StoredDownloads stored) {
    // Stored downloads carry their owners in pendingOwners, which runInitialize takes in place of
    // the plain item list; hence the empty list here.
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
    // This link doesn't read the result of run, so a failure reaches the caller through the
    // returned future but not whatever is chained next.
    lifecycleChain_ = thenOn(run, context_.get(), [](const QFuture<void>&) {});
    return run;
}

void DownloadController::clearState() {
    downloads_.clear();
    cleanups_.clear();
    // Whoever still waits on a gate or a transfer wakes and finds its entry gone.
    DownloadEntries gone = std::move(entries_);
    // Emptied explicitly, since a move alone doesn't promise an empty container, and the loop
    // below may wake code that looks here.
    entries_.clear();
    for (auto& [key, entry] : gone) {
        entry.openReleaseGate();
        if (entry.worker()) entry.worker()->signalCancel();
    }
}

void DownloadController::runInitialize(std::vector<DownloadRecord> records, MediaList pendingItems,
                                       InitializeOptions options) {
    // Both checks come before anything is changed, so a refused call leaves the present state as
    // it was. The second one matters because downloads may start before the first initialize,
    // while resetEpoch_ is still 0.
    if (initialized_)
        throw DownloadStateError(
            "DownloadController has already been initialized. Call reset() before re-initializing.");
    if (std::any_of(entries_.begin(), entries_.end(), [](const auto& entry) { return entry.second.hasWorker(); }))
        throw DownloadStateError(
            "Cannot initialize DownloadController while downloads are active. Call reset() first or wait for "
            "downloads to complete.");
    // From here the lists are rebuilt from what was stored: completed records first, then pending
    // items checked against them, then the clean-up of files nobody claims.
    clearState();
    persistence_.keepUnreadable(std::move(options.unreadableCompleted), std::move(options.unreadablePending));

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
    for (const PendingDownload& stored : pending) {
        const MediaItem& item = *stored.item;
        const DownloadKey key{stored.profileId, item.id()};
        // The first of two equal pending entries wins, and a completed record wins over a pending
        // entry. The stored list then differs from the one in memory and is written again.
        if (seen.contains(key) || downloads_.contains(key)) {
            pendingChanged = true;
            continue;
        }
        seen.insert(key);
        renameLongPrefixLegacyFiles(item, stored.profileId, folder);
        // A file can be complete while the stored list still calls it pending. It becomes a record
        // dated now instead of being transferred again.
        if (const std::optional<QString> finished = findFinishedDownload(item, stored.profileId, folders)) {
            downloads_.set(key, DownloadRecord({.item = stored.item,
                                                .filePath = *finished,
                                                .createdAt = clock_.now(),
                                                .profileId = stored.profileId}));
            recordsChanged = pendingChanged = true;
            continue;
        }
        // An item that can no longer be downloaded is kept if part of it is on disk, so the user
        // still sees it and can cancel it; without such a part it is dropped.
        if (!item.isDownloadable() && !hasPartialDownload(item, stored.profileId, folders)) {
            pendingChanged = true;
            continue;
        }
        DownloadEntry entry(stored.item);
        // Progress comes from the partial file, not from the stored list. The entry gets no worker
        // here: a transfer begins only when it is resumed or downloaded again.
        if (const auto partial = readPartialProgress(item, key.owner, folders))
            entry.restoreProgress(partial->bytes, partial->total);
        entries_.set(key, std::move(entry));
    }
    // Completed records are saved before the pending list. If the application stops between the
    // two, a finished item stands in both lists and the next start drops the pending one; the
    // other way round it could be in neither.
    if (recordsChanged) persistence_.saveCompleted(downloads_);
    if (pendingChanged) persistence_.savePending(PendingItems(entries_));
    // Must follow the loop above: the partial files to keep are worked out from entries_, and with
    // entries_ still empty the partials of pending downloads would count as orphans.
    removeMissingDownloads(folder, legacyFolders);
    // Set this late so that an exception in any step above leaves the controller uninitialized and
    // initialize can be called again.
    initialized_ = true;
    onStateChanged();
}

bool DownloadController::restoreCompletedRecords(const std::vector<DownloadRecord>& records,
                                                 const QStringList& folders) {
    // A record is kept only when its file lies in one of the known folders and passes the regular
    // file check there. Otherwise just the record is dropped; the file isn't touched. The result
    // tells the caller whether the stored list needs rewriting.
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

void DownloadController::removeMissingDownloads(const QString& folder, const QStringList& legacyFolders) {
    // Keys are gathered first because removing a record while looping over downloads_ would
    // disturb the loop.
    std::vector<DownloadKey> missing;
    for (const auto& [key, record] : downloads_)
        if (!QFileInfo::exists(record.filePath())) missing.push_back(key);
    for (const DownloadKey& key : missing) downloads_.remove(key);
    if (!missing.empty()) persistence_.saveCompleted(downloads_);

    // Holds the names a partial of a pending download may have, for all sources and not just the
    // active one, since they share the folders.
    QSet<QString> keep;
    for (const auto& [key, entry] : entries_)
        for (const QString& name : downloadCandidateNames(*entry.item, key.owner)) keep.insert(name);
    deleteOrphanPartials(folder, keep);
    for (const QString& dir : legacyFolders) {
        try {
            deleteOrphanPartials(dir, keep);
        } catch (const std::exception&) {
            // Older folders are cleaned as far as they can be.
        }
    }
}

// ---- A worker's registration and end ----

QFuture<void> DownloadController::downloadItem(const MediaItemPtr& item, DownloadCallbacks callbacks,
                                               std::optional<QString> overrideProfileId) {
    // A refused request ends as a finished future without calling any callback, so callers can't
    // take completion of the future as proof that a download took place.
    if (!item || !item->isDownloadable() || resetting_) return doneFuture();
    // After a reset nothing starts until start-up has run again.
    if (resetEpoch_ > 0 && !initialized_) return doneFuture();
    // The worker keeps the epoch of this moment. If a reset raises it from 2 to 3, later steps see
    // the mismatch and stop acting for this worker.
    return enterDownload(std::make_shared<DownloadWorker>(
        workerHost_, item, std::move(callbacks), overrideProfileId ? overrideProfileId : activeId(), resetEpoch_));
}

QFuture<void> DownloadController::enterDownload(const WorkerPtr& worker) {
    const DownloadKey& key = worker->key();
    // While the previous download of the key is being wound up, its files may still be deleted.
    // The new one waits for that end and then enters again from the top, as the record, the entry
    // or another clean-up may have changed by then. The reset checks are repeated because the wait
    // may span a reset.
    if (const auto cleanup = cleanups_.constFind(key); cleanup != cleanups_.cend()) {
        return thenOn(whenSignalled(cleanup->finished), context_.get(), [this, worker](const QFuture<void>&) {
            if (resetting_ || (resetEpoch_ > 0 && !initialized_) || resetEpoch_ != worker->epoch()) return doneFuture();
            return enterDownload(worker);
        });
    }
    // A finished item is skipped only while its address is the same; with a changed address it is
    // downloaded again.
    if (const DownloadRecord* record = downloads_.find(key); record && record->item()->url() == worker->item()->url())
        return doneFuture();
    if (needsOwner(*worker->item()) && !key.owner) return doneFuture();
    if (const DownloadEntry* entry = entries_.find(key); entry && entry->hasWorker()) return joinWorker(worker);
    return startWorker(worker);
}

QFuture<void> DownloadController::joinWorker(const WorkerPtr& joining) {
    // Reports where the download stands now; never waits for its worker.
    const DownloadKey key = joining->key();
    // A download that is already transferring has nothing to report, so neither callback is
    // called. The joining worker itself is not run; it only carries the caller's callbacks to the
    // entry that exists.
    if (!entries_.find(key)->held()) return doneFuture();
    const auto report = [this, joining, key] {
        const DownloadEntry* entry = entries_.find(key);
        callDownloadCallback(entry && entry->held() ? joining->callbacks().onHeld : joining->callbacks().onStarted);
    };
    if (entries_.find(key)->state() == DownloadState::queued) {
        // Pumping first gives the entry a chance to take a free slot, so that the report tells its
        // state after that and not before.
        queue_.pump();
        report();
        return doneFuture();
    }
    return thenOn(queue_.canStartDownload(key), context_.get(), [this, joining, key, report](QFuture<bool> answer) {
        DownloadEntry* entry = entries_.find(key);
        // Not allowed to start: the caller hears "held" only if the download is waiting for Wi-Fi
        // or queued. One that was paused or removed during the question gets no callback.
        if (!answer.result()) {
            if (entry && (entry->state() == DownloadState::waitingForWifi || entry->state() == DownloadState::queued))
                callDownloadCallback(joining->callbacks().onHeld);
            return;
        }
        // The answer came later, so the entry may be gone, ended, running or queued by now; in
        // these cases there is nothing left to release.
        if (!entry || !entry->hasWorker() || !entry->held() || entry->state() == DownloadState::queued) return;
        queue_.unpauseOrQueue(key, *entry);
        report();
    });
}

QFuture<void> DownloadController::startWorker(const WorkerPtr& worker) {
    // Without the Wi-Fi rule the entry is registered before this call returns. With it,
    // registration waits for the network answer, and the continuation has to check anew whatever
    // that wait could have changed.
    if (!queue_.wifiOnly()) return registerWorker(worker, false);
    const DownloadEntry* pending = entries_.find(worker->key());
    // Noted before the wait, to tell a removed resume from a plain new download: both have no
    // entry when the answer comes, but only the second may go on.
    const bool resuming = pending && pending->state() == DownloadState::resuming;
    return thenOn(queue_.policyAllowsStart(), context_.get(),
                  [this, worker, resuming](QFuture<std::optional<bool>> answer) {
                      if (resetting_ || resetEpoch_ != worker->epoch()) return doneFuture();
                      const DownloadEntry* entry = entries_.find(worker->key());
                      // Another request for the same key registered first; a second worker would
                      // write to the same download.
                      if (entry && entry->hasWorker()) return doneFuture();
                      // A cancel that came while the resume waited for its answer has removed the download.
                      if (resuming && (!entry || entry->state() != DownloadState::resuming)) return doneFuture();
                      std::optional<bool> allowed;
                      try {
                          allowed = answer.result();
                      } catch (...) {
                      }
                      // A refusal, an unknown answer and a failed query all end in waiting for
                      // Wi-Fi; just a clear yes starts the transfer.
                      return registerWorker(worker, allowed != true);
                  });
}

QFuture<void> DownloadController::registerWorker(const WorkerPtr& worker, bool waitForWifi) {
    const DownloadKey& key = worker->key();
    // The slot limit is checked only for a download that could start now. With maxConcurrent 2 and
    // two running, the third is over the limit and goes to the queue; one that waits for Wi-Fi is
    // held for that reason instead.
    const bool overLimit = !waitForWifi && queue_.runningCount() >= queue_.maxConcurrent();
    const bool held = waitForWifi || overLimit;
    DownloadEntry* entry = entries_.find(key);
    if (entry) {
        entry->item = worker->item();
    } else {
        entries_.set(key, DownloadEntry(worker->item()));
        entry = entries_.find(key);
    }
    // An over-limit worker is attached as running first, because the queue takes over an entry
    // that already has its worker.
    entry->attach(worker, waitForWifi ? DownloadState::waitingForWifi : DownloadState::running, nowMs());
    if (overLimit) queue_.enqueue(key, *entry);
    // Saved before the worker runs, so a download cut short by the application's end is still
    // listed at the next start.
    persistence_.savePending(pendingItems());
    onStateChanged();
    callDownloadCallback(held ? worker->callbacks().onHeld : worker->callbacks().onStarted);

    // run is called for held workers too; its future ends when the worker does, which for a held
    // one may be much later. The continuation turns that end into one of three: completed,
    // cancelled (no error for the caller) or failed.
    return thenOn(worker->run(), context_.get(), [this, worker](QFuture<bool> body) {
        bool completed = false;
        std::exception_ptr failure;
        try {
            completed = body.result();
        } catch (const DownloadCancelledException&) {
        } catch (...) {
            // The failure is set aside so that endWorker runs first. Rethrowing at once would
            // leave the entry attached to a dead worker and those waiting on its done token
            // without an answer.
            failure = std::current_exception();
            // Kept as a paused download, unless the worker no longer owns it.
            if (DownloadEntry* owned = worker->ownedEntry(); owned && !owned->cancelRequested && !owned->held())
                owned->hold(DownloadState::paused, nowMs());
        }
        endWorker(worker, completed);
        if (failure) std::rethrow_exception(failure);
    });
}

// Winds up a worker that completed, failed, was paused or was cancelled. An entry that still
// belongs to it is either kept as paused, without the worker, or removed. After a reset the worker
// is stale: callbacks, file deletion, saving and pumping are then skipped, as the reset settles
// the state itself.
void DownloadController::endWorker(const WorkerPtr& worker, bool completed) {
    const DownloadKey key = worker->key();
    const bool stale = resetEpoch_ != worker->epoch();
    const auto ownsWorker = [this, &key, &worker] {
        const DownloadEntry* entry = entries_.find(key);
        return entry && entry->worker() == worker;
    };
    const bool ownedWorker = ownsWorker();
    if (completed && !stale) callDownloadCallback(worker->callbacks().onCompleted);
    // From here until the end, a new download of the key waits and a resume does nothing.
    const CancelToken cleanup;
    if (ownedWorker) cleanups_.insert(key, {cleanup, nullptr});
    // Asked again after the files are deleted: a later download or a reset may have taken the key,
    // and its entry must not be removed on behalf of this worker.
    const auto ownsKey = [&] {
        const auto current = cleanups_.constFind(key);
        return ownsWorker() && current != cleanups_.cend() && current->finished.sameAs(cleanup);
    };
    bool removed = false;
    bool refresh = false;
    if (DownloadEntry* entry = entries_.find(key); ownedWorker && entry) {
        const bool cancelled = entry->cancelRequested;
        // Failure counts here too, because registerWorker has put a failed download on hold before
        // this call.
        const bool pausedAtEnd = !completed && entry->held() && !cancelled;
        if (cancelled && !stale) {
            const auto valid = [worker] { return worker->ownedEntry() != nullptr; };
            deletePartial(*worker->item(), key.owner, valid);
            const std::optional<QString>& finalPath = worker->finalPath();
            // A cancel can arrive after the file got its final name, so the finished file goes as
            // well. If a record exists under the key, the file may be the one it points to, and it
            // stays.
            if (finalPath && valid() && !downloads_.contains(key) &&
                isConfinedRegularFile(*finalPath, service_.defaultDownloadsDirectory()))
                QFile::remove(*finalPath);
        }
        if (ownsKey()) {
            removed = true;
            // The queue lets go of the key before the entry changes, so that no later pump picks a
            // download whose worker has ended.
            queue_.forget(key);
            if (pausedAtEnd) {
                entry->detach();
                refresh = true;
            } else {
                // Completed and cancelled downloads both leave the pending list. The completed one
                // has its record in downloads_, stored through the worker host's storeRecord.
                entries_.remove(key);
                if (!stale) persistence_.savePending(pendingItems());
            }
        }
    }
    // Removed before the signals below: a download waiting on this token enters again and would
    // otherwise find the same clean-up still listed. The token check spares a clean-up that
    // another call has put there.
    if (const auto current = cleanups_.constFind(key); current != cleanups_.cend() && current->finished.sameAs(cleanup))
        cleanups_.remove(key);
    signalOnce(worker->done());
    signalOnce(cleanup);
    if (removed && !stale) {
        onStateChanged();
        // The ended worker may have freed a slot, so the next queued download gets its turn once
        // the entry is out of the way.
        queue_.pump();
        if (refresh) refreshPartialProgress(key, worker->item());
    }
}

void DownloadController::refreshPartialProgress(const DownloadKey& key, const MediaItemPtr& item) {
    DownloadEntry* entry = entries_.find(key);
    // The key may have been resumed or cancelled by the callbacks just before, in which case the
    // bytes on disk no longer describe it. A failed or empty reading leaves the figures as they
    // are.
    if (!entry || !entry->held() || entry->hasWorker() || cleanups_.contains(key)) return;
    std::optional<PartialProgress> partial;
    try {
        partial = readPartialProgress(*item, key.owner, downloadFolders());
    } catch (...) {
        return;
    }
    if (!partial) return;
    entry->restoreProgress(partial->bytes, partial->total);
    onStateChanged();
    progressNotifier_.notifyListeners();
}

void DownloadController::storeRecord(const DownloadKey& key, DownloadRecord record) {
    downloads_.set(key, std::move(record));
    persistence_.saveCompleted(downloads_);
}

// ---- Pause, resume, cancel ----

void DownloadController::pauseDownload(const MediaItem& item) {
    DownloadEntry* entry = entries_.find(keyFor(item));
    // Queued downloads and those waiting for Wi-Fi are already held, so pausing applies to running
    // ones alone.
    if (!entry || entry->state() != DownloadState::running) return;
    entry->hold(DownloadState::paused, nowMs());
    // The state is set before the wake, so that the transfer sees the hold when it looks. The
    // worker stays attached, which lets a resume continue it instead of making a new one.
    entry->worker()->wakeHeldTransfer();
    onStateChanged();
}

// Resumes in one of two ways. A held download that still has its worker is released in place; one
// without a worker, such as after a restart, gets a new worker through downloadItem. During a
// clean-up of the key nothing happens.
QFuture<void> DownloadController::resumeDownloadAndWait(const MediaItemPtr& item, std::function<void()> onStarted,
                                                        std::function<void()> onHeld) {
    // Shared by both callbacks: once "held" has been reported, a later start is no longer
    // announced, so the caller hears of the first outcome only.
    auto reportedHeld = std::make_shared<bool>(false);
    const auto wasHeld = [reportedHeld, onHeld] {
        *reportedHeld = true;
        callDownloadCallback(onHeld);
    };
    const auto started = [reportedHeld, onStarted] {
        if (!*reportedHeld) callDownloadCallback(onStarted);
    };
    const DownloadKey key = keyFor(*item);
    if (cleanups_.contains(key)) return doneFuture();
    DownloadEntry* entry = entries_.find(key);
    if (!entry || entry->hasWorker()) {
        if (!entry || !entry->held()) return doneFuture();
        // With the Wi-Fi rule on, downloadItem finds the attached worker and goes through
        // joinWorker, which asks the network before releasing it.
        if (queue_.wifiOnly()) return downloadItem(item, {.onStarted = started, .onHeld = wasHeld}, activeId());
        // With no free slot the download ends up queued instead of running, which is why the entry
        // is read again before choosing the callback.
        queue_.unpauseOrQueue(key, *entry);
        const DownloadEntry* now = entries_.find(key);
        now && now->held() ? wasHeld() : started();
        return doneFuture();
    }
    if (needsOwner(*item) && !activeId()) return doneFuture();
    // The resuming state is what startWorker compares after its wait: if a cancel removed the
    // entry meanwhile, the resume stops there.
    entry->resume();
    QFuture<void> run = downloadItem(item, {.onStarted = started, .onHeld = wasHeld}, activeId());
    // Turned away at once (the item can no longer be downloaded, or a reset came first): it
    // stays paused, so that it can be resumed and cancelled later.
    if (DownloadEntry* after = entries_.find(key);
        run.isFinished() && after && after->state() == DownloadState::resuming)
        after->hold(DownloadState::paused, nowMs());
    return run;
}

void DownloadController::resumeDownload(const MediaItemPtr& item) {
    resumeDownloadAndWait(item);  // its failure shows on the download itself
}

void DownloadController::resumeAllDownloads() {
    const std::optional<QString> active = activeId();
    // Items are copied out first, since resuming changes entries_. Only paused downloads of the
    // active source are taken; those queued or waiting for Wi-Fi are left to the queue.
    std::vector<MediaItemPtr> paused;
    for (const auto& [key, entry] : entries_)
        if (key.owner == active && entry.state() == DownloadState::paused) paused.push_back(entry.item);
    for (const MediaItemPtr& item : paused) resumeDownload(item);
}

QFuture<void> DownloadController::cancelDownloadAndWait(const MediaItemPtr& item) {
    return cancelAndWait(keyFor(*item), item);
}

void DownloadController::cancelDownload(const MediaItemPtr& item) {
    cancelDownloadAndWait(item);  // failures are left to the next start-up's clean-up
}

void DownloadController::requestCancel(DownloadEntry& entry) {
    // Set before the signals, so that a worker that wakes already finds it. endWorker reads the
    // flag to decide between deleting the partial and keeping the download as paused.
    entry.cancelRequested = true;
    if (entry.worker()) entry.worker()->signalCancel();
    entry.openReleaseGate();
}

// Tells the transfers to stop but marks no entry as cancelled and opens no gate; reset does that
// later, when its turn on the chain comes.
void DownloadController::signalAllCancels() {
    for (const auto& [key, entry] : entries_)
        if (entry.worker()) entry.worker()->signalCancel();
}

QFuture<void> DownloadController::cancelAndWait(const DownloadKey& key, const MediaItemPtr& item) {
    DownloadEntry* entry = entries_.find(key);
    if (!entry) return doneFuture();
    if (entry->hasWorker()) {
        // The token is copied because the entry will be gone by the time it is signalled. With a
        // worker attached, the files are deleted in endWorker, and the returned future completes
        // after that.
        const CancelToken done = entry->worker()->done();
        if (entry->state() == DownloadState::queued) {
            // Taken off the queue first, so that a slot freed meanwhile can't start a download
            // that is being cancelled.
            queue_.forget(key);
            entry->hold(DownloadState::paused, nowMs());
        }
        requestCancel(*entry);
        return whenSignalled(done);
    }
    // Also a resume's download whose worker waits for its Wi-Fi answer before it registers.
    if (entry->held() || entry->state() == DownloadState::resuming) return cancelIdle(key, item);
    return doneFuture();
}

QFuture<void> DownloadController::cancelIdle(const DownloadKey& key, const MediaItemPtr& item) {
    // Only the identity of this object counts, not its value: it marks which cancel of the key is
    // the latest.
    auto token = std::make_shared<int>(0);
    if (const auto running = cleanups_.find(key); running != cleanups_.end()) {
        // Another clean-up of the key runs: after it, cancel again while the key is still held.
        running->latestCancel = token;
        return thenOn(whenSignalled(running->finished), context_.get(), [this, key, item](const QFuture<void>&) {
            const DownloadEntry* entry = entries_.find(key);
            return entry && entry->held() ? cancelAndWait(key, item) : doneFuture();
        });
    }
    const CancelToken cleanup;
    cleanups_.insert(key, {cleanup, token});
    const quint64 epoch = resetEpoch_;
    // True while this cancel still speaks for the key: no reset since, its own clean-up still
    // listed and no newer cancel. It is asked again around the deletion, so that an outdated
    // cancel doesn't touch files or lists that now belong to something else.
    const auto isValid = [this, key, cleanup, token, epoch] {
        const auto current = cleanups_.constFind(key);
        return resetEpoch_ == epoch && current != cleanups_.cend() && current->finished.sameAs(cleanup) &&
               current->latestCancel == token;
    };
    // Runs however the deletion ends. Without it, a failure would leave the clean-up listed and
    // later downloads of the key waiting for good.
    const auto end = qScopeGuard([this, key, cleanup] {
        if (const auto current = cleanups_.constFind(key);
            current != cleanups_.cend() && current->finished.sameAs(cleanup))
            cleanups_.remove(key);
        signalOnce(cleanup);
    });
    return attempt([&] {
        // Gone from the screens at once; the files follow.
        entries_.remove(key);
        onStateChanged();
        deletePartial(*item, key.owner, isValid);
        if (isValid()) persistence_.savePending(pendingItems());
    });
}

void DownloadController::deletePartial(const MediaItem& item, const std::optional<QString>& owner,
                                       const std::function<bool()>& valid) {
    if (!valid()) return;
    deletePartialDownload(item, owner, downloadFolders(), valid);
}

// ---- Reset ----

QFuture<void> DownloadController::reset() {
    // At once: nothing new starts, every transfer is told, the keep-awake is released.
    resetting_ = true;
    // Workers and pending answers from before this line now carry an older epoch and drop out at
    // their next check.
    ++resetEpoch_;
    signalAllCancels();
    // Resets may overlap. With two under way the first to finish brings the count to 1 and
    // resetting_ stays true; the second brings it to 0 and lifts it.
    ++resetsInFlight_;
    keepAwake_->requestSync();

    // Clearing waits for an initialize or reset that is still on the chain, so that it can't be
    // followed by entries that such a run restores.
    QFuture<void> cleared = thenOn(lifecycleChain_, context_.get(), [this](const QFuture<void>&) {
        std::vector<DownloadKey> keys;
        for (const auto& [key, entry] : entries_) keys.push_back(key);
        for (const DownloadKey& key : keys)
            if (DownloadEntry* entry = entries_.find(key)) requestCancel(*entry);
        return waitForWorkers();
    });
    QFuture<void> run = thenOn(cleared, context_.get(), [this](QFuture<void> waited) {
        // A guard, so that a failure while clearing or saving doesn't leave the controller
        // refusing downloads as if a reset were still going on.
        const auto end = qScopeGuard([this] {
            if (--resetsInFlight_ <= 0) {
                resetsInFlight_ = 0;
                resetting_ = false;
            }
        });
        waited.waitForFinished();
        // The lists are empty after this, so the two saves below write empty lists. New downloads
        // stay refused until initialize has run again.
        clearAfterReset();
        persistence_.saveCompleted(downloads_);
        persistence_.savePending(pendingItems());
        onStateChanged();
        progressNotifier_.notifyListeners();
    });
    lifecycleChain_ = thenOn(run, context_.get(), [](const QFuture<void>&) {});
    return run;
}

QFuture<void> DownloadController::waitForWorkers() {
    std::vector<CancelToken> running;
    // A worker whose done token is already signalled needs no waiting for, even if its entry
    // hasn't been removed yet.
    for (const auto& [key, entry] : entries_)
        if (entry.worker() && !entry.worker()->done().isCancelled()) running.push_back(entry.worker()->done());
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
    // A weak pointer, because Wait owns the timer and a strong one would keep both alive in a
    // circle. The callbacks on the done tokens hold Wait as long as a worker is outstanding.
    wait->limit->arm(int(kWorkerWaitLimit.count()), [weak = std::weak_ptr<Wait>(wait)] {
        if (const auto w = weak.lock()) w->finish();
    });
    QFuture<void> waited = wait->promise.future();
    for (const CancelToken& done : running)
        done.onCancel([wait] {
            // With three workers, two ends leave one remaining; if the limit then runs out, the
            // timer finishes the wait. When the third ends later the count reaches 0, but finish
            // returns at once, so the promise isn't finished twice.
            if (--wait->remaining == 0) wait->finish();
        });
    return waited;
}

// Also covers workers that outlasted the wait: their entries are gone after this, and when they
// end at last they own nothing and are stale.
void DownloadController::clearAfterReset() {
    clearState();
    queue_.clear();
    initialized_ = false;
    persistence_.keepUnreadable({}, {});
}

// ---- Removal ----

QFuture<void> DownloadController::removeDownload(const DownloadRecord& record) {
    // Files go before the record. If that fails, the record stays, so the download is still shown
    // and its removal can be tried again.
    try {
        deleteDownloadRecordFiles(record, downloadFolders());
    } catch (...) {
        return failedFuture<void>(std::current_exception());
    }
    downloads_.remove({record.profileId(), record.item()->id()});
    persistence_.saveCompleted(downloads_);
    onStateChanged();
    return doneFuture();
}

QFuture<int> DownloadController::removeAllDownloads() {
    // A copy, since records are removed during the loop. It covers all sources; of five records,
    // with one being downloaded again and one whose files can't be deleted, three are removed and
    // counted.
    std::vector<std::pair<DownloadKey, DownloadRecord>> records(downloads_.begin(), downloads_.end());
    int removed = 0;
    for (const auto& [key, record] : records) {
        if (entries_.contains(key)) continue;  // being downloaded again
        try {
            deleteDownloadRecordFiles(record, downloadFolders());
        } catch (const std::exception&) {
            continue;
        }
        downloads_.remove(key);
        ++removed;
    }
    if (removed > 0) {
        persistence_.saveCompleted(downloads_);
        onStateChanged();
    }
    return readyFuture(removed);
}

QFuture<void> DownloadController::removeProfileDownloads(const QString& sourceId) {
    QFuture<void> cancels = doneFuture();
    for (const auto& [key, entry] : entries_) {
        if (key.owner != sourceId) continue;
        // The cancels run one after another, each holding its own copy of key and item because the
        // entry disappears on the way. A failed one doesn't stop the next.
        cancels = thenOn(cancels, context_.get(), [this, key = key, item = entry.item](const QFuture<void>&) {
            return thenOn(cancelAndWait(key, item), context_.get(), [](QFuture<void> cancelled) {
                try {
                    cancelled.waitForFinished();
                } catch (...) {
                    // The source goes anyway; leftovers go at the next start-up.
                }
            });
        });
    }
    // Records are collected only now, because a download may have finished and stored its record
    // while the cancels were running.
    return thenOn(cancels, context_.get(), [this, sourceId](const QFuture<void>&) {
        std::vector<std::pair<DownloadKey, DownloadRecord>> records;
        for (const auto& entry : downloads_)
            if (entry.first.owner == sourceId) records.push_back(entry);
        bool removed = false;
        for (const auto& [key, record] : records) {
            try {
                deleteDownloadRecordFiles(record, downloadFolders());
            } catch (...) {
                // The failure is reported and the record kept, while the other records of the
                // source are still removed.
                reportStorageFailure(StorageFailure::cleanup, std::current_exception());
                continue;
            }
            downloads_.remove(key);
            removed = true;
        }
        if (removed) {
            persistence_.saveCompleted(downloads_);
            onStateChanged();
        }
    });
}

void DownloadController::prepareOwnerItems(const QString& sourceId, const ItemTransform& transform) {
    bool changed = false;
    for (auto& [key, record] : downloads_) {
        if (key.owner != sourceId) continue;
        MediaItemPtr prepared = transform(record.item());
        // No item, or the very same one, means nothing to change. The key isn't rebuilt, so the
        // transform must leave the item's id alone or lookups by item would miss the record.
        if (!prepared || prepared == record.item()) continue;
        record = DownloadRecord({.item = std::move(prepared),
                                 .filePath = record.filePath(),
                                 .createdAt = record.createdAt(),
                                 .profileId = record.profileId()});
        changed = true;
    }
    for (auto& [key, entry] : entries_) {
        // A running worker holds an item of its own and a clean-up works from the one it was
        // given; swapping the entry's item under them would make the two differ.
        if (key.owner != sourceId || entry.hasWorker() || cleanups_.contains(key)) continue;
        MediaItemPtr prepared = transform(entry.item);
        if (!prepared || prepared == entry.item) continue;
        entry.item = std::move(prepared);
        changed = true;
    }
    if (changed) onStateChanged();
}

// ---- Older names ----

bool DownloadController::movePartialFile(const MediaItem& oldItem, const MediaItem& newItem,
                                         const std::optional<QString>& fromProfileId,
                                         const std::optional<QString>& profileId) {
    try {
        const QString from = downloadFileName(oldItem, fromProfileId) + QStringLiteral(".part");
        const QString to = downloadFileName(newItem, profileId) + QStringLiteral(".part");
        // With equal names the partial is already where it belongs, which counts as success. An
        // exception is reported and gives false, so the caller can go on with its other items.
        if (from == to) return true;
        return movePartialDownload(from, to, downloadFolders());
    } catch (...) {
        reportStorageFailure(StorageFailure::migration, std::current_exception());
        return false;
    }
}

QFuture<void> DownloadController::resumeNativeActiveDownloads() {
    return doneFuture();
}

}  // namespace oxlen
