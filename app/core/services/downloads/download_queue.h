#pragma once

// Which pending downloads may transfer: at most `maxConcurrent` run, the others wait in a
// first-in-first-out queue, and with Wi-Fi-only on every transfer is held while the connection
// is neither Wi-Fi nor Ethernet. It keeps the order and the policy; each download's own state is
// its entry's, changed here only through the entry's transitions.

#include "core/net/connectivity.h"
#include "core/services/downloads/download_entry.h"
#include "core/util/clock.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace oxlen {

class DownloadQueue {
public:
    // What the queue reaches of its controller; every reference outlives the queue.
    struct Host {
        DownloadEntries& entries;
        const quint64& resetEpoch;
        ConnectivityProvider& connectivity;
        const Clock& clock;
        // Continuations run on it and are dropped with it.
        QObject* context;
        std::function<std::optional<QString>()> activeSourceId;
        // A change the screens show: the keep-awake check, then the application's notify.
        std::function<void()> stateChanged;
        // The keep-awake check alone.
        std::function<void()> keepAwakeSync;
    };

    explicit DownloadQueue(Host host);
    ~DownloadQueue();
    DownloadQueue(const DownloadQueue&) = delete;
    DownloadQueue& operator=(const DownloadQueue&) = delete;

    // ---- Policies ----
    // Called with the new flag after the setting was saved.
    void setWifiOnly(bool on);
    // Clamped to 1..5.
    void setMaxConcurrent(int limit);
    bool wifiOnly() const { return wifiOnly_; }
    int maxConcurrent() const { return maxConcurrent_; }
    // The Wi-Fi-only policy holds every running download: the connection is metered.
    bool policyPaused() const { return policyPaused_; }

    // ---- State ----
    int runningCount() const;
    bool waitingForWifi(const DownloadEntry& entry) const;
    // Its owner is a source, and not the active one.
    bool ownedByInactiveSource(const DownloadKey& key) const;

    // ---- Moves ----
    // Held at the end of the order.
    void enqueue(const DownloadKey& key, DownloadEntry& entry);
    // Leaves the order (cancelled or ended); the entry's state is the caller's.
    void forget(const DownloadKey& key);
    // Releases queued downloads, oldest first, while slots are free; another source's stay.
    void pump();
    // A held download released now, or queued when no slot is free.
    void unpauseOrQueue(const DownloadKey& key, DownloadEntry& entry);
    // The wait of a worker that is held or was released beyond the limit: ends when it may
    // transfer, or when it is cancelled, superseded or reset (its own checks tell which).
    QFuture<void> holdForPolicy(const std::shared_ptr<DownloadWorker>& worker);
    // May a transfer start under the Wi-Fi-only policy: none when the platform cannot tell.
    QFuture<std::optional<bool>> policyAllowsStart();
    // False when the policy holds the download, which then waits for Wi-Fi.
    QFuture<bool> canStartDownload(const DownloadKey& key);
    // After a reset: no order, and connectivity answers asked before are dropped.
    void clear();

private:
    qint64 nowMs() const { return host_.clock.nowMs(); }
    void pauseIfNotUnmetered(quint64 epoch);
    void onConnectivityChanged(const ConnectionKinds& kinds);
    void pauseAllForPolicy();
    void resumeAllPolicyPaused();

    Host host_;
    QList<DownloadKey> order_;
    bool wifiOnly_ = false;
    int maxConcurrent_ = 2;
    quint64 connectivityEpoch_ = 0;
    bool policyPaused_ = false;
    std::optional<ConnectivityProvider::SubscriptionId> connectivitySubscription_;
};

}  // namespace oxlen
