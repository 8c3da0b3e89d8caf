/*
 * Holds the transitions of a pending download together with its byte counts and speed clock. A
 * worker takes the entry over through attach, hold and release stop and restart the clock, and
 * detach leaves it paused with its progress forgotten. A held worker waits on the release gate;
 * release and resume both fire that gate and drop it, so the next hold starts with a fresh one.
 */
#include "core/services/downloads/download_entry.h"

#include <QHashFunctions>
#include <QPromise>

#include <algorithm>

namespace oxlen {

// An absent owner and an empty one are unequal keys, so the presence flag is hashed too; by text
// alone the two would collide.
size_t qHash(const DownloadKey& key, size_t seed) noexcept {
    return qHashMulti(seed, key.owner.has_value(), key.owner.value_or(QString()), key.itemId);
}

DownloadEntry::DownloadEntry(MediaItemPtr item) : item(std::move(item)) {}

bool DownloadEntry::held() const {
    return state_ == DownloadState::paused || state_ == DownloadState::queued ||
           state_ == DownloadState::waitingForWifi;
}

void DownloadEntry::attach(std::shared_ptr<DownloadWorker> worker, DownloadState state, qint64 nowMs) {
    worker_ = std::move(worker);
    state_ = state;
    cancelRequested = false;
    // Bytes already on disk are no speed.
    speedBaseline_ = receivedBytes_;
    activeTimeMs_ = 0;
    activeSinceMs_.reset();
    if (state_ == DownloadState::running) activeSinceMs_ = nowMs;
    const qint64 total = totalBytes_.value_or(0);
    // With 25 of 100 bytes known the bar starts at 0.25; an unknown total (none or -1) gives 0.
    progress_ = total >= 1 ? std::clamp(double(receivedBytes_.value_or(0)) / double(total), 0.0, 1.0) : 0.0;
}

void DownloadEntry::detach() {
    worker_.reset();
    state_ = DownloadState::paused;
    cancelRequested = false;
    releaseGate_.reset();
    forgetProgress();
    speedBaseline_.reset();
    activeSinceMs_.reset();
    activeTimeMs_ = 0;
}

void DownloadEntry::hold(DownloadState how, qint64 nowMs) {
    state_ = how;
    // Adds the finished stretch and empties the start in one step, so a second hold in a row, such
    // as queued to paused, counts no time twice.
    if (activeSinceMs_) activeTimeMs_ += nowMs - *std::exchange(activeSinceMs_, std::nullopt);
}

void DownloadEntry::release(qint64 nowMs) {
    state_ = DownloadState::running;
    if (!activeSinceMs_) activeSinceMs_ = nowMs;
    openReleaseGate();
}

void DownloadEntry::resume() {
    state_ = DownloadState::resuming;
    openReleaseGate();
}

CancelToken DownloadEntry::releaseGate() {
    if (!releaseGate_) releaseGate_ = CancelToken();
    return *releaseGate_;
}

void DownloadEntry::openReleaseGate() {
    // The member is emptied before the signal fires, so code woken by it that asks for a gate gets
    // a new one, not the spent one.
    if (releaseGate_) signalOnce(*std::exchange(releaseGate_, std::nullopt));
}

void DownloadEntry::recordProgress(qint64 received, qint64 total) {
    // If the worker began at 500 bytes and then reports 200, the baseline drops to 200 and later
    // bytes count as speed again.
    if (!speedBaseline_ || received < *speedBaseline_) speedBaseline_ = received;
    recordBytes(received, total);
    if (total > 0) progress_ = std::clamp(double(received) / double(total), 0.0, 1.0);
}

void DownloadEntry::recordBytes(qint64 received, qint64 total) {
    receivedBytes_ = received;
    totalBytes_ = total;
}

void DownloadEntry::restoreProgress(qint64 bytes, std::optional<qint64> total) {
    receivedBytes_ = bytes;
    totalBytes_ = total;
    progress_ = total ? std::clamp(double(bytes) / double(*total), 0.0, 1.0) : 0.0;
}

void DownloadEntry::forgetProgress() {
    progress_ = 0.0;
    receivedBytes_.reset();
    totalBytes_.reset();
}

std::optional<qint64> DownloadEntry::knownTotal() const {
    return totalBytes_ && *totalBytes_ >= 1 ? totalBytes_ : std::nullopt;
}

double DownloadEntry::bytesPerSecond(qint64 nowMs) const {
    // Time held is left out: 3000 bytes received from a baseline of 1000 over 4000 ms of running
    // give 500 bytes per second.
    const qint64 activeMs = activeTimeMs_ + (activeSinceMs_ ? nowMs - *activeSinceMs_ : 0);
    if (activeMs < 1000) return 0.0;
    const qint64 delta = receivedBytes_.value_or(0) - speedBaseline_.value_or(0);
    if (delta <= 0) return 0.0;
    return double(delta) * 1000.0 / double(activeMs);
}

const MediaItemPtr* PendingItems::find(const DownloadKey& key) const {
    const DownloadEntry* entry = entries_->find(key);
    return entry ? &entry->item : nullptr;
}

QFuture<void> whenSignalled(const CancelToken& signal) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> fired = promise->future();
    // The callback shares ownership of the promise, because a QPromise destroyed before it
    // finishes would cancel the future.
    signal.onCancel([promise] { promise->finish(); });
    return fired;
}

void signalOnce(const CancelToken& signal) {
    if (!signal.isCancelled()) signal.cancel();
}

}  // namespace oxlen
