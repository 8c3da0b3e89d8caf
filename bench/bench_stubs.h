#pragma once

// Stand-ins for what a benchmark leaves out: timers that never fire (the work is measured, not the
// background warm-ups) and a keyring that holds nothing.

#include "core/services/storage/secure_store.h"
#include "core/util/async.h"
#include "core/util/timers.h"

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
    QFuture<void> write(const QString&, const QString&) override { return done(); }
    QFuture<void> remove(const QString&) override { return done(); }

private:
    static QFuture<void> done() {
        QPromise<void> p;
        p.start();
        p.finish();
        return p.future();
    }
};

}  // namespace oxlen::bench
