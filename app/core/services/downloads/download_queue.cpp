/*
 * Decides when an entry may transfer by holding and releasing it, with order_ listing the keys
 * that wait for a slot. A worker waits in holdForPolicy until its entry is released, then checks
 * the limit again, since a batch release can let too many through. Connectivity events and answers
 * hold entries for Wi-Fi and set policyPaused_, which stops pump. connectivityEpoch_ grows with
 * each event, setWifiOnly call and clear, so an answer asked for earlier is recognised as stale.
 */
#include "core/services/downloads/download_queue.h"

#include "core/services/downloads/download_worker.h"
#include "core/util/async.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace oxlen {

DownloadQueue::DownloadQueue(Host host) : host_(std::move(host)) {}

DownloadQueue::~DownloadQueue() {
    // The callback captures this, so it must not outlive the queue.
    if (connectivitySubscription_) host_.connectivity.cancel(*connectivitySubscription_);
}

// ---- State ----

int DownloadQueue::runningCount() const {
    return int(std::count_if(host_.entries.begin(), host_.entries.end(),
                             [](const auto& entry) { return entry.second.state() == DownloadState::running; }));
}

bool DownloadQueue::waitingForWifi(const DownloadEntry& entry) const {
    return entry.state() == DownloadState::waitingForWifi ||
           (entry.state() == DownloadState::queued && wifiOnly_ && policyPaused_);
}

bool DownloadQueue::ownedByInactiveSource(const DownloadKey& key) const {
    // A key without an owner is never inactive; with no active source, every owned key is.
    return key.owner && key.owner != (host_.activeSourceId ? host_.activeSourceId() : std::nullopt);
}

// ---- Moves ----

void DownloadQueue::enqueue(const DownloadKey& key, DownloadEntry& entry) {
    entry.hold(DownloadState::queued, nowMs());
    order_.append(key);
}

void DownloadQueue::forget(const DownloadKey& key) {
    order_.removeAll(key);
}

void DownloadQueue::pump() {
    if (wifiOnly_ && policyPaused_) return;
    // Skipped keys keep their place. With a limit of 2, one download running and the order A, B,
    // C, where A belongs to another source, A is passed over, B is taken out and released, and C
    // stays once B counts as running. A key without an entry is dropped.
    qsizetype at = 0;
    while (at < order_.size() && runningCount() < maxConcurrent_) {
        const DownloadKey key = order_.at(at);
        if (ownedByInactiveSource(key)) {
            ++at;
            continue;
        }
        order_.removeAt(at);
        DownloadEntry* entry = host_.entries.find(key);
        if (!entry) continue;
        if (entry->cancelRequested)
            entry->hold(DownloadState::paused, nowMs());  // stays held until its worker ends
        else
            entry->release(nowMs());
    }
    host_.keepAwakeSync();
}

void DownloadQueue::unpauseOrQueue(const DownloadKey& key, DownloadEntry& entry) {
    // A queued entry already has its place in order_, and adding it again would list it twice.
    // pump releases it only when its turn comes.
    if (entry.state() == DownloadState::queued) {
        pump();
        return;
    }
    if (runningCount() < maxConcurrent_)
        entry.release(nowMs());
    else
        enqueue(key, entry);
    host_.stateChanged();
}

QFuture<void> DownloadQueue::holdForPolicy(const std::shared_ptr<DownloadWorker>& worker) {
    const DownloadKey& key = worker->key();
    for (;;) {
        DownloadEntry* entry = host_.entries.find(key);
        if (!entry || entry->cancelRequested || host_.resetEpoch != worker->epoch() || entry->worker() != worker)
            return doneFuture();
        if (!entry->held()) {
            // The count includes this worker's own entry, so equality is allowed. With a limit of
            // 2 and three released together, the first to check sees 3 and goes back to the queue;
            // the other two then see 2 and pass.
            if (runningCount() <= maxConcurrent_) return doneFuture();
            // Released together with others beyond the limit: back into the queue.
            enqueue(key, *entry);
            host_.stateChanged();
            continue;
        }
        return thenOn(whenSignalled(entry->releaseGate()), host_.context, [this, worker](const QFuture<void>&) {
            // Woken by a cancel: its own checks end it.
            DownloadEntry* woken = host_.entries.find(worker->key());
            if (woken && woken->worker() == worker && woken->state() == DownloadState::paused) woken->release(nowMs());
            return holdForPolicy(worker);
        });
    }
}

QFuture<std::optional<bool>> DownloadQueue::policyAllowsStart() {
    if (!wifiOnly_) return readyFuture(std::optional<bool>(true));
    const quint64 epoch = connectivityEpoch_;
    return thenOn(host_.connectivity.isWiFi(), host_.context, [this, epoch](QFuture<bool> answer) {
        if (!wifiOnly_) return readyFuture(std::optional<bool>(true));
        bool unmetered = false;
        try {
            unmetered = answer.result();
        } catch (...) {
            return readyFuture(std::optional<bool>());
        }
        // The epoch moved while the platform was asked, so the answer may describe an old
        // connection and the question is put again.
        if (connectivityEpoch_ != epoch) return policyAllowsStart();
        return readyFuture(std::optional<bool>(unmetered));
    });
}

QFuture<bool> DownloadQueue::canStartDownload(const DownloadKey& key) {
    if (!wifiOnly_) return readyFuture(true);
    return thenOn(policyAllowsStart(), host_.context, [this, key](QFuture<std::optional<bool>> answer) {
        const std::optional<bool> allowed = answer.result();
        // An empty answer also refuses the start, but leaves the entry's state as it is.
        if (allowed == true) return true;
        // Only a worker is held for Wi-Fi; a queued one waits for its slot.
        DownloadEntry* entry = host_.entries.find(key);
        if (allowed == false && entry && entry->hasWorker() && entry->state() != DownloadState::waitingForWifi &&
            entry->state() != DownloadState::queued)
            entry->hold(DownloadState::waitingForWifi, nowMs());
        return false;
    });
}

// The settings, the subscription and policyPaused_ stay as they are.
void DownloadQueue::clear() {
    order_.clear();
    ++connectivityEpoch_;
}

// ---- Policies ----

void DownloadQueue::setMaxConcurrent(int limit) {
    // 0 becomes 1 and 9 becomes 5. A lower limit stops nothing here that already runs; pump just
    // releases no more until the count falls below it.
    maxConcurrent_ = std::clamp(limit, 1, 5);
    pump();
}

void DownloadQueue::setWifiOnly(bool on) {
    wifiOnly_ = on;
    const quint64 epoch = ++connectivityEpoch_;
    if (on) {
        // Subscribed before asking, so a change during the question is heard; it moves the epoch
        // and the late answer is dropped.
        if (!connectivitySubscription_)
            connectivitySubscription_ = host_.connectivity.onConnectivityChanged(
                [this](const ConnectionKinds& kinds) { guarded([&] { onConnectivityChanged(kinds); }); });
        pauseIfNotUnmetered(epoch);
    } else {
        if (connectivitySubscription_) host_.connectivity.cancel(*connectivitySubscription_);
        connectivitySubscription_.reset();
        resumeAllPolicyPaused();
    }
}

void DownloadQueue::pauseIfNotUnmetered(quint64 epoch) {
    thenOn(host_.connectivity.isWiFi(), host_.context, [this, epoch](const QFuture<bool>& answer) {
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

void DownloadQueue::onConnectivityChanged(const ConnectionKinds& kinds) {
    if (!wifiOnly_) return;
    ++connectivityEpoch_;
    if (isUnmeteredConnection(kinds))
        resumeAllPolicyPaused();
    else
        pauseAllForPolicy();
}

void DownloadQueue::pauseAllForPolicy() {
    policyPaused_ = true;
    std::vector<DownloadKey> running;
    for (const auto& [key, entry] : host_.entries)
        if (entry.state() == DownloadState::running) running.push_back(key);
    // Each key is looked up and its state checked again, so an entry removed or changed by an
    // earlier round is skipped. The hold comes before the wake, so the woken transfer finds its
    // entry already held.
    for (const DownloadKey& key : running) {
        DownloadEntry* entry = host_.entries.find(key);
        if (!entry || entry->state() != DownloadState::running) continue;
        entry->hold(DownloadState::waitingForWifi, nowMs());
        entry->worker()->wakeHeldTransfer();
    }
    host_.stateChanged();
}

void DownloadQueue::resumeAllPolicyPaused() {
    std::vector<DownloadKey> waiting;
    for (const auto& [key, entry] : host_.entries)
        if (entry.state() == DownloadState::waitingForWifi) waiting.push_back(key);
    // Worked out before the flag is cleared, and the flag is cleared before pump, which would
    // otherwise return at once.
    const bool changed = policyPaused_ || !waiting.empty();
    policyPaused_ = false;
    // Slots are not counted here, so more than the limit may be released; holdForPolicy puts the
    // surplus back into the queue.
    for (const DownloadKey& key : waiting) {
        DownloadEntry* entry = host_.entries.find(key);
        if (!entry || entry->state() != DownloadState::waitingForWifi) continue;
        // Another source's download stays paused for it; a cancelled one until its worker ends.
        if (ownedByInactiveSource(key) || entry->cancelRequested)
            entry->hold(DownloadState::paused, nowMs());
        else
            entry->release(nowMs());
    }
    pump();
    if (changed) host_.stateChanged();
}

}  // namespace oxlen
