/*
 * Takes one queued download from its start to its stored record. run() waits out an initial hold,
 * has the address resolved, passes it to the DownloadService and stores a record once the file is
 * in place; its answer is true only then. A transient failure leads through afterFailedAttempt to
 * a hold, a delayed new attempt or the final error. The queue's entry for the key is shared state
 * that can vanish or pass to another worker during a wait, so steps look it up again after waiting
 * instead of keeping a pointer.
 */
#include "core/services/downloads/download_worker.h"

#include "core/net/fetch.h"
#include "core/services/downloads/download_failure_exception.h"
#include "core/services/downloads/download_file_names.h"
#include "core/services/downloads/download_queue.h"
#include "core/services/stalker/stalker_service.h"

#include <QPromise>

#include <iterator>
#include <utility>

namespace oxlen {

namespace {

// Progress listeners hear from one worker at most about four times a second.
constexpr qint64 kProgressIntervalMs = 250;
// Waits before the next attempt after a transient failure without new bytes.
constexpr std::chrono::milliseconds kRetryDelays[] = {std::chrono::seconds(2), std::chrono::seconds(5),
                                                      std::chrono::seconds(15), std::chrono::seconds(30)};

// Connection errors, protocol errors, time-outs and a body that ended early are tried again.
bool isTransientDownloadError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const net::FetchError& e) {
        switch (e.kind()) {
            case net::FetchError::Kind::transport:
                // Following the same redirects again would most likely hit the same limit, so this
                // one is final.
                return e.transport().kind != net::TransportError::Kind::redirectLimit;
            case net::FetchError::Kind::body:
            case net::FetchError::Kind::responseTimeout:
            case net::FetchError::Kind::idleTimeout: return true;
            default: return false;
        }
    } catch (const DownloadFailureException& e) {
        // A body that ended early and most write errors carry this code. Others, such as
        // "downloadHttpStatus:404" or "downloadOutOfSpace", end the download.
        return e.code() == QLatin1String("downloadInterrupted");
    } catch (...) {
        return false;
    }
}

}  // namespace

void callDownloadCallback(const std::function<void()>& callback) {
    if (!callback) return;
    try {
        callback();
    } catch (...) {
        // The caller's callbacks never stop a download.
    }
}

// The key takes the id from the member item_, because the parameter has been moved from; item_
// must therefore be initialised before key_. The item must not be null.
DownloadWorker::DownloadWorker(const Host& host, MediaItemPtr item, DownloadCallbacks callbacks,
                               std::optional<QString> owner, quint64 epoch)
    : host_(host),
      item_(std::move(item)),
      callbacks_(std::move(callbacks)),
      key_{std::move(owner), item_->id()},
      epoch_(epoch) {}

// Finds the entry for the key even if another worker has taken it over; use ownedEntry() before
// changing anything.
DownloadEntry* DownloadWorker::entry() const {
    return host_.entries.find(key_);
}

// Null in three cases: the epoch has moved on since this worker was made, the entry is gone, or it
// now belongs to another worker.
DownloadEntry* DownloadWorker::ownedEntry() const {
    if (host_.resetEpoch != epoch_) return nullptr;
    DownloadEntry* found = entry();
    return found && found->worker().get() == this ? found : nullptr;
}

bool DownloadWorker::held() const {
    const DownloadEntry* found = entry();
    return found && found->held();
}

bool DownloadWorker::cancelRequested() const {
    const DownloadEntry* found = entry();
    return found && found->cancelRequested;
}

// The signal exists only once the transfer stage begins; an earlier cancel is found by the
// cancelRequested() checks.
void DownloadWorker::signalCancel() const {
    if (cancelSignal_) signalOnce(*cancelSignal_);
}

void DownloadWorker::wakeHeldTransfer() const {
    // Both levels can be empty: the pointer before the first attempt, the function while no
    // request is running.
    if (holdWaker_ && *holdWaker_) (*holdWaker_)();
}

QFuture<bool> DownloadWorker::run() {
    // Remembered now, because after the release the entry no longer tells that the start was held.
    const bool startedHeld = held();
    QFuture<void> released = startedHeld ? host_.queue.holdForPolicy(shared_from_this()) : doneFuture();
    return thenOn(released, host_.context, [self = shared_from_this(), startedHeld](const QFuture<void>&) {
        return self->afterRelease(startedHeld);
    });
}

QFuture<bool> DownloadWorker::afterRelease(bool startedHeld) {
    if (startedHeld) {
        // Thrown inside a continuation, so it reaches the caller as a failed future.
        if (cancelRequested()) throw DownloadCancelledException();
        DownloadEntry* entry = ownedEntry();
        if (!entry) return readyFuture(false);
        if (host_.queue.ownedByInactiveSource(key_)) {
            // An entry that is already held keeps its own state and is not overwritten with
            // paused.
            if (!entry->held()) entry->hold(DownloadState::paused, nowMs());
            return readyFuture(false);
        }
        host_.stateChanged();
        callDownloadCallback(callbacks_.onStarted);
    }
    // Needed for a start that was not held, which skipped the check above.
    if (host_.queue.ownedByInactiveSource(key_)) return readyFuture(false);
    return thenOn(host_.resolveUrl(item_), host_.context, [self = shared_from_this()](QFuture<QString> resolved) {
        // result() throws again if resolving failed, which ends the run with that error.
        return self->transferAndRecord(resolved.result());
    });
}

QFuture<bool> DownloadWorker::transferAndRecord(const QString& url) {
    const QString name = downloadFileName(*item_, key_.owner);
    // Resolving the address took time, so the source and the epoch are checked anew before any
    // transfer starts.
    if (host_.queue.ownedByInactiveSource(key_) || host_.resetEpoch != epoch_) return readyFuture(false);
    if (cancelRequested()) throw DownloadCancelledException();
    // One token serves all attempts and retry waits of this run, so a single signal reaches
    // whichever is active.
    cancelSignal_ = CancelToken();
    return thenOn(attemptTransfer(url, name), host_.context, [self = shared_from_this()](QFuture<Path> transfer) {
        const Path path = transfer.result();
        // An empty path means the worker gave up without an error, for instance because its source
        // became inactive.
        if (!path) return false;
        self->finalPath_ = *path;
        // A cancel found now deletes the finished file at the end.
        if (!self->ownedEntry() || self->cancelRequested()) return false;
        self->host_.storeRecord(self->key_, DownloadRecord({.item = self->item_,
                                                            .filePath = *path,
                                                            .createdAt = self->host_.clock.now(),
                                                            .profileId = self->key_.owner}));
        return true;
    });
}

// Builds a new job for each attempt, since the service takes the job over. Its callbacks hold the
// worker, which therefore lives at least as long as the job.
QFuture<DownloadWorker::Path> DownloadWorker::attemptTransfer(const QString& url, const QString& name) {
    const auto self = shared_from_this();
    DownloadJob job;
    job.url = url;
    job.fileName = name;
    job.headers = stalkerMediaHeaders(*item_);
    job.cancelSignal = *cancelSignal_;
    // Losing the entry counts as a cancel, so the transfer of a replaced worker stops at its next
    // check.
    job.isCancelled = [self] { return !self->ownedEntry() || self->cancelRequested(); };
    job.isHeld = [self] { return self->held(); };
    job.waitWhileHeld = [self] { return self->waitWhileHeld(); };
    job.holdWaker = holdWaker_ = std::make_shared<std::function<void()>>();
    job.onProgress = [self](qint64 received, qint64 total) {
        // Ownership is checked for each report, so late bytes do not change the entry of another
        // worker.
        if (DownloadEntry* entry = self->ownedEntry()) self->recordProgress(*entry, received, total);
    };
    job.onBytes = [self](qint64 received, qint64 total) {
        if (DownloadEntry* entry = self->ownedEntry()) entry->recordBytes(received, total);
    };
    return thenOn(host_.service.download(std::move(job), host_.context), host_.context,
                  [self, url, name](QFuture<QString> transfer) -> QFuture<Path> {
                      std::exception_ptr error;
                      try {
                          return readyFuture(Path(transfer.result()));
                      } catch (...) {
                          error = std::current_exception();
                      }
                      return self->afterFailedAttempt(url, name, error);
                  });
}

QFuture<DownloadWorker::Path> DownloadWorker::afterFailedAttempt(const QString& url, const QString& name,
                                                                 std::exception_ptr error) {
    // A cancel also arrives here; it is not transient and goes on to the caller unchanged.
    if (!isTransientDownloadError(error)) std::rethrow_exception(error);
    if (!mayRetry()) return readyFuture(Path());
    // The entry is known to exist, because mayRetry() has just found it.
    const qint64 received = entry()->receivedBytes().value_or(0);
    // Only passing the furthest point so far resets the count. After failures at 3 MB and then 5
    // MB the retries start afresh; a next failure at 4 MB uses up another one.
    if (received > lastFailureBytes_) {
        lastFailureBytes_ = received;
        retries_ = 0;
    }
    // The network policy is asked only when it can matter: for a Wi-Fi-only queue and a download
    // not held already.
    if (held() || !host_.queue.wifiOnly()) return afterTransientFailure(url, name, error, held());
    return thenOn(host_.queue.policyAllowsStart(), host_.context,
                  [self = shared_from_this(), url, name, error](QFuture<std::optional<bool>> answer) {
                      if (!self->mayRetry()) return readyFuture(Path());
                      std::optional<bool> allowed;
                      try {
                          allowed = answer.result();
                      } catch (...) {
                      }
                      // An answer that is missing or failed is not a "no": the comparison is true
                      // only for a definite false, so the retry goes ahead.
                      const bool hold = allowed == false || self->held();
                      return self->afterTransientFailure(url, name, error, hold);
                  });
}

QFuture<DownloadWorker::Path> DownloadWorker::afterTransientFailure(const QString& url, const QString& name,
                                                                    std::exception_ptr error, bool hold) {
    // A hold does not use up a retry.
    if (hold) return holdThenAttempt(url, name);
    // Without new bytes the waits are 2, 5, 15 and 30 seconds; the next failure after those ends
    // the download with its own error.
    if (retries_ >= int(std::size(kRetryDelays))) std::rethrow_exception(error);
    const std::chrono::milliseconds delay = kRetryDelays[retries_++];
    return thenOn(waitBeforeRetry(delay), host_.context, [self = shared_from_this(), url, name](const QFuture<void>&) {
        // The download may have been cancelled, replaced or held during the delay, so everything
        // is checked again.
        if (!self->mayRetry()) return readyFuture(Path());
        if (self->held()) return self->holdThenAttempt(url, name);
        return self->attemptTransfer(url, name);
    });
}

QFuture<DownloadWorker::Path> DownloadWorker::holdThenAttempt(const QString& url, const QString& name) {
    // Held without a reason of its own: it waits for Wi-Fi.
    if (DownloadEntry* entry = this->entry(); entry && !entry->held())
        entry->hold(DownloadState::waitingForWifi, nowMs());
    host_.stateChanged();
    return thenOn(host_.queue.holdForPolicy(shared_from_this()), host_.context,
                  [self = shared_from_this(), url, name](const QFuture<void>&) {
                      if (!self->mayRetry()) return readyFuture(Path());
                      // Reported a second time because the hold is now over.
                      self->host_.stateChanged();
                      return self->attemptTransfer(url, name);
                  });
}

QFuture<void> DownloadWorker::waitBeforeRetry(std::chrono::milliseconds delay) {
    // The first of: the delay is over, or the cancel signal fires.
    struct Wait {
        QPromise<void> promise;
        std::unique_ptr<OneShotTimer> timer;
        bool finished = false;
        void finish() {
            // The timer and the cancel can both get here; the promise must be finished once.
            if (finished) return;
            finished = true;
            timer->disarm();
            promise.finish();
        }
    };
    auto wait = std::make_shared<Wait>();
    // The callbacks below hold the wait only weakly, so this member keeps it and its timer alive.
    retryWait_ = wait;
    wait->promise.start();
    wait->timer = host_.timers.oneShot();
    QFuture<void> waited = wait->promise.future();
    const CancelToken cancel = *cancelSignal_;
    // Registered after the timer has been made, because finish() disarms it.
    const auto hook = cancel.onCancel([weak = std::weak_ptr<Wait>(wait)] {
        if (const auto w = weak.lock()) w->finish();
    });
    wait->timer->arm(int(delay.count()), [weak = std::weak_ptr<Wait>(wait), cancel, hook] {
        // Removes the hook, so the token shared by the whole run does not gather one for each
        // retry.
        cancel.remove(hook);
        if (const auto w = weak.lock()) w->finish();
    });
    return waited;
}

QFuture<void> DownloadWorker::waitWhileHeld() {
    DownloadEntry* entry = ownedEntry();
    if (!entry || !entry->held() || entry->cancelRequested) return doneFuture();
    // Asks again after each release, since the download may have been held anew; it ends when the
    // entry is free, cancelled or no longer ours.
    return thenOn(whenSignalled(entry->releaseGate()), host_.context,
                  [self = shared_from_this()](const QFuture<void>&) { return self->waitWhileHeld(); });
}

// Has three outcomes: true to go on, false to stop quietly, and a throw for a cancel, so call it
// where a throw becomes a failed future.
bool DownloadWorker::mayRetry() {
    DownloadEntry* entry = ownedEntry();
    if (!entry) return false;
    if (entry->cancelRequested) throw DownloadCancelledException();
    if (!host_.queue.ownedByInactiveSource(key_)) return true;
    // Its source is no longer active: it stays paused for that source.
    if (!entry->held()) entry->hold(DownloadState::paused, nowMs());
    return false;
}

void DownloadWorker::recordProgress(DownloadEntry& entry, qint64 received, qint64 total) {
    // The entry is updated on each report; only the notification to listeners is limited.
    entry.recordProgress(received, total);
    host_.progressed();
    const qint64 now = nowMs();
    // The first report goes out at once. After one at 1000 ms, reports at 1100 and 1240 are
    // skipped and one at 1250 goes through.
    if (!lastProgressNotifiedAtMs_ || now - *lastProgressNotifiedAtMs_ >= kProgressIntervalMs) {
        lastProgressNotifiedAtMs_ = now;
        host_.progressNotifier.notifyListeners();
    }
}

}  // namespace oxlen
