#pragma once

// Stand-ins for what a benchmark leaves out: timers that never fire (the work is measured, not the
// background warm-ups), keyrings that hold nothing or hold values in memory, and a connection
// that is always wired.

#include "core/services/app/connectivity.h"
#include "core/services/storage/secure_store.h"
#include "core/util/async.h"
#include "core/util/timers.h"

#include <QHash>
#include <QPromise>

#include <memory>

namespace oxlen::bench {

class IdleTimers final : public Timers {
    class Idle final : public OneShotTimer {
    public:
        void arm(int, std::function<void()>) override {}
        void disarm() override {}
        bool isArmed() const override { return false; }
    };

public:
    std::unique_ptr<OneShotTimer> oneShot() override { return std::make_unique<Idle>(); }
};

class NoSecrets final : public SecureStore {
public:
    QFuture<std::optional<QString>> read(const QString&) override { return readyFuture(std::optional<QString>()); }
    QFuture<void> write(const QString&, const QString&) override { return doneFuture(); }
    QFuture<void> remove(const QString&) override { return doneFuture(); }
};

class MemoryKeyring final : public SecureStore {
public:
    QFuture<std::optional<QString>> read(const QString& key) override {
        const auto it = values.constFind(key);
        return readyFuture(it == values.constEnd() ? std::optional<QString>() : std::optional<QString>(*it));
    }
    QFuture<void> write(const QString& key, const QString& value) override {
        values.insert(key, value);
        return doneFuture();
    }
    QFuture<void> remove(const QString& key) override {
        values.remove(key);
        return doneFuture();
    }
    QHash<QString, QString> values;
};

class WiredConnectivity final : public ConnectivityProvider {
public:
    QFuture<ConnectionKinds> checkConnectivity() override { return readyFuture(ConnectionKinds{ConnectionKind::ethernet}); }
    SubscriptionId onConnectivityChanged(Listener) override { return 1; }
    void cancel(SubscriptionId) override {}
};

}  // namespace oxlen::bench
