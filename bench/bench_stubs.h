#pragma once

// Stand-ins for what a benchmark leaves out: timers that never fire (the work is measured, not the
// background warm-ups), keyrings that hold nothing or hold values in memory, and a connection
// that is always wired.

#include "core/net/connectivity.h"
#include "core/net/http_client.h"
#include "core/services/app/app_environment.h"
#include "core/services/app/app_lifecycle.h"
#include "core/services/app/crash_reporting.h"
#include "core/services/storage/image_cache_service.h"
#include "core/services/storage/secure_store.h"
#include "core/util/async.h"
#include "core/util/clock.h"
#include "core/util/timers.h"

#include <QHash>
#include <QPromise>
#include <QTemporaryDir>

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
    QFuture<ConnectionKinds> checkConnectivity() override {
        return readyFuture(ConnectionKinds{ConnectionKind::ethernet});
    }
    SubscriptionId onConnectivityChanged(Listener) override { return 1; }
    void cancel(SubscriptionId) override {}
};

// What a controller in a benchmark runs on: a temporary folder, keys in memory, a wired connection,
// the real HTTP client, the system clock and Qt's timers.
struct ControllerBench {
    QTemporaryDir dir;
    StoreFolders folders{dir.filePath(QStringLiteral("support")), dir.filePath(QStringLiteral("cache"))};
    MemoryKeyring keyring;
    WiredConnectivity connectivity;
    AppLifecycleSource lifecycle;
    std::unique_ptr<net::HttpClient> http = net::makeDefaultHttpClient();
    const Clock& clock = SystemClock::instance();
    Timers& timers = QtTimers::instance();
    ImageCacheService imageCache{{[this] { return folders.cache; }, [] { return QString(); }}, *http, clock, timers};
    CrashReporting crashReporting{clock};

    AppEnvironment environment() {
        AppEnvironment env;
        env.folders = folders;
        env.secure = &keyring;
        env.http = http.get();
        env.clock = &clock;
        env.timers = &timers;
        env.imageCache = &imageCache;
        env.connectivity = &connectivity;
        env.lifecycle = &lifecycle;
        return env;
    }
};

}  // namespace oxlen::bench
