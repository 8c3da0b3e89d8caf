#pragma once

// One run of a download that owns its key once the controller registered it: it waits while
// the queue or the Wi-Fi-only policy holds it, resolves the address, drives the transfer with
// its retries, reports the progress and stores the finished file's record. The controller
// registers it and ends it. A worker whose key has another worker now, or that began before a
// reset, is stale: it changes nothing.

#include "core/models/media.h"
#include "core/services/downloads/download_entry.h"
#include "core/services/downloads/download_record.h"
#include "core/services/downloads/download_service.h"
#include "core/util/async.h"
#include "core/util/change_notifier.h"
#include "core/util/clock.h"
#include "core/util/timers.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace oxlen {

class DownloadQueue;

// What the caller of a download is told: its transfer started, it was held in the queue (or for
// Wi-Fi) instead, it finished. Anything a callback throws is ignored.
struct DownloadCallbacks {
    std::function<void()> onStarted;
    std::function<void()> onCompleted;
    std::function<void()> onHeld;
};

// Calls a caller's callback; what it throws never stops a download.
void callDownloadCallback(const std::function<void()>& callback);

class DownloadWorker : public std::enable_shared_from_this<DownloadWorker> {
public:
    // What a worker reaches of its controller; one per controller, outliving the workers' use.
    struct Host {
        DownloadEntries& entries;
        const quint64& resetEpoch;
        DownloadQueue& queue;
        DownloadService& service;
        const Clock& clock;
        Timers& timers;
        // Continuations and transfers run on it and are dropped with it.
        QObject* context;
        ChangeNotifier& progressNotifier;
        // Builds the address to fetch.
        std::function<QFuture<QString>(const MediaItemPtr&)> resolveUrl;
        // A change the screens show.
        std::function<void()> stateChanged;
        // Bytes came in (for the keep-awake).
        std::function<void()> progressed;
        // Keeps the finished download's record and saves the completed list.
        std::function<void(const DownloadKey&, DownloadRecord)> storeRecord;
    };

    DownloadWorker(const Host& host, MediaItemPtr item, DownloadCallbacks callbacks, std::optional<QString> owner,
                   quint64 epoch);

    const DownloadKey& key() const { return key_; }
    const MediaItemPtr& item() const { return item_; }
    const DownloadCallbacks& callbacks() const { return callbacks_; }
    // The reset epoch it began under.
    quint64 epoch() const { return epoch_; }
    // Fires when the controller has ended the worker.
    const CancelToken& done() const { return done_; }
    // The key's entry while this worker owns it and no reset happened since it began.
    DownloadEntry* ownedEntry() const;
    // The path the transfer answered; none until it succeeded.
    const std::optional<QString>& finalPath() const { return finalPath_; }

    // The body, once registered: true when the download completed and its record is stored,
    // false when it ended quietly (stale, or its source is no longer active). Fails with
    // DownloadCancelledException on a cancel and with the transfer's or the resolver's errors.
    QFuture<bool> run();
    // Makes the transfer and a retry wait look at the cancel request now.
    void signalCancel() const;
    // Stops the running request at once when the download was just held.
    void wakeHeldTransfer() const;

private:
    using Path = std::optional<QString>;

    DownloadEntry* entry() const;
    bool held() const;
    bool cancelRequested() const;
    qint64 nowMs() const { return host_.clock.nowMs(); }

    QFuture<bool> afterRelease(bool startedHeld);
    QFuture<bool> transferAndRecord(const QString& url);
    QFuture<Path> attemptTransfer(const QString& url, const QString& name);
    QFuture<Path> afterFailedAttempt(const QString& url, const QString& name, std::exception_ptr error);
    QFuture<Path> afterTransientFailure(const QString& url, const QString& name, std::exception_ptr error, bool hold);
    QFuture<Path> holdThenAttempt(const QString& url, const QString& name);
    QFuture<void> waitBeforeRetry(std::chrono::milliseconds delay);
    QFuture<void> waitWhileHeld();
    // After a failure and every wait: false when stale or its source is no longer active (then
    // it stays paused); throws DownloadCancelledException on a cancel.
    bool mayRetry();
    void recordProgress(DownloadEntry& entry, qint64 received, qint64 total);

    const Host& host_;
    MediaItemPtr item_;
    DownloadCallbacks callbacks_;
    DownloadKey key_;
    quint64 epoch_;
    CancelToken done_;
    // Made when the first attempt starts; serves every attempt and every retry wait.
    std::optional<CancelToken> cancelSignal_;
    std::shared_ptr<std::function<void()>> holdWaker_;
    std::optional<qint64> lastProgressNotifiedAtMs_;
    std::optional<QString> finalPath_;
    // Retry waits since the last failure that brought new bytes.
    int retries_ = 0;
    qint64 lastFailureBytes_ = 0;
    // The current retry wait, kept here so that its timer never ends its own owner.
    std::shared_ptr<void> retryWait_;
};

}  // namespace oxlen
