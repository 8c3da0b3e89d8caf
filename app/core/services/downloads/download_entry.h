#pragma once

// One pending download and where it stands. The controller keeps one entry per key from the
// moment the download becomes pending (a worker registers it, or start-up restores it) until it
// completes, is cancelled or the downloads are reset; its state changes only through the
// transitions below, which also keep the running clock of its speed.

#include "core/models/media.h"
#include "core/util/async.h"
#include "core/util/linked_map.h"

#include <QFuture>
#include <QString>

#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>

namespace oxlen {

// The identity of one download: the same item id under two owners is two downloads.
struct DownloadKey {
    std::optional<QString> owner;
    QString itemId;
    friend bool operator==(const DownloadKey&, const DownloadKey&) = default;
};
size_t qHash(const DownloadKey& key, size_t seed = 0) noexcept;

// Exactly one at a time. A cancel request is a flag beside it: the download shows where it
// stood until its worker has ended.
enum class DownloadState {
    // Held by the user, after a failure, for a source that is no longer active, or since
    // start-up; a worker, when it has one, waits on the release gate.
    paused,
    // Held until a slot is free; it has a worker and a place in the queue's order.
    queued,
    // Held by the Wi-Fi-only policy; it has a worker.
    waitingForWifi,
    // Its worker may transfer.
    running,
    // A resume took the hold off a download without a worker; the new worker comes next (with
    // Wi-Fi-only on, once the connection was asked). A cancel meanwhile removes the download, and
    // that worker does not start.
    resuming,
};

class DownloadWorker;

class DownloadEntry {
public:
    // Paused, without a worker, nothing known of its part file.
    explicit DownloadEntry(MediaItemPtr item);

    DownloadState state() const { return state_; }
    // Paused, queued or waiting for Wi-Fi.
    bool held() const;
    const std::shared_ptr<DownloadWorker>& worker() const { return worker_; }
    bool hasWorker() const { return worker_ != nullptr; }

    // ---- Transitions ----
    // `worker` owns the download from now on, in `state` (running, queued or waiting for Wi-Fi);
    // an older cancel request is dropped, and the speed starts afresh from the bytes known.
    void attach(std::shared_ptr<DownloadWorker> worker, DownloadState state, qint64 nowMs);
    // Its worker has ended and the download stays: paused without a worker, its progress
    // forgotten until the part file is read again.
    void detach();
    // Into a held state: the running clock stops.
    void hold(DownloadState how, qint64 nowMs);
    // Running: the clock runs, and a worker waiting on the release gate wakes.
    void release(qint64 nowMs);
    // Taken off hold by a resume while it has no worker.
    void resume();

    // The gate a held worker waits on, made when first asked for.
    CancelToken releaseGate();
    // Wakes whoever waits on the gate; a later wait gets a new one.
    void openReleaseGate();

    // ---- Progress ----
    // A report of the worker (total -1 when unknown): the fraction moves only with a known
    // total; bytes below the worker's start move its baseline down.
    void recordProgress(qint64 received, qint64 total);
    void recordBytes(qint64 received, qint64 total);
    // What the part file on disk holds.
    void restoreProgress(qint64 bytes, std::optional<qint64> total);
    void forgetProgress();
    // 0..1; 0 while nothing is known.
    double progress() const { return progress_; }
    std::optional<qint64> receivedBytes() const { return receivedBytes_; }
    // None while the total is unknown.
    std::optional<qint64> knownTotal() const;
    // Bytes of the current worker over its running time; 0 before one second of it.
    double bytesPerSecond(qint64 nowMs) const;

    MediaItemPtr item;
    // Its worker stops at the next check and deletes the partial files.
    bool cancelRequested = false;

private:
    DownloadState state_ = DownloadState::paused;
    std::shared_ptr<DownloadWorker> worker_;
    std::optional<CancelToken> releaseGate_;
    double progress_ = 0.0;
    std::optional<qint64> receivedBytes_;
    // As reported: below 1 is unknown.
    std::optional<qint64> totalBytes_;
    // Of the current worker: the bytes it started from, and its running time without the time
    // it was held.
    std::optional<qint64> speedBaseline_;
    std::optional<qint64> activeSinceMs_;
    qint64 activeTimeMs_ = 0;
};

using DownloadEntries = LinkedMap<DownloadKey, DownloadEntry>;

// The pending items by key, read through the entries, oldest first.
class PendingItems {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::pair<const DownloadKey&, const MediaItemPtr&>;
        using difference_type = std::ptrdiff_t;

        explicit const_iterator(DownloadEntries::const_iterator at) : at_(at) {}
        value_type operator*() const { return {at_->first, at_->second.item}; }
        const_iterator& operator++() {
            ++at_;
            return *this;
        }
        friend bool operator==(const const_iterator&, const const_iterator&) = default;

    private:
        DownloadEntries::const_iterator at_;
    };

    explicit PendingItems(const DownloadEntries& entries) : entries_(&entries) {}

    const MediaItemPtr* find(const DownloadKey& key) const;
    bool contains(const DownloadKey& key) const { return entries_->contains(key); }
    std::size_t size() const { return entries_->size(); }
    bool empty() const { return entries_->empty(); }
    bool isEmpty() const { return entries_->empty(); }
    const_iterator begin() const { return const_iterator(entries_->begin()); }
    const_iterator end() const { return const_iterator(entries_->end()); }

private:
    const DownloadEntries* entries_;
};

// Completes when the one-shot signal fires (at once when it has).
QFuture<void> whenSignalled(const CancelToken& signal);
// Fires the signal unless it has fired.
void signalOnce(const CancelToken& signal);

}  // namespace oxlen
