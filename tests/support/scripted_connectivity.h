#pragma once

#include "core/net/connectivity.h"
#include "core/util/async.h"

#include <stdexcept>
#include <utility>
#include <vector>

namespace oxlen::test {

// Connectivity the test scripts: the current list, failing checks, and the changes it sends.
class ScriptedConnectivity final : public ConnectivityProvider {
public:
    ConnectionKinds current{ConnectionKind::wifi};
    bool failChecks = false;
    int checks = 0;
    int subscriptions = 0;

    QFuture<ConnectionKinds> checkConnectivity() override {
        ++checks;
        if (failChecks) return failedFuture<ConnectionKinds>(std::make_exception_ptr(std::runtime_error("platform")));
        return readyFuture(current);
    }
    SubscriptionId onConnectivityChanged(Listener listener) override {
        ++subscriptions;
        listeners_.emplace_back(next_, std::move(listener));
        return next_++;
    }
    void cancel(SubscriptionId id) override {
        std::erase_if(listeners_, [id](const auto& e) { return e.first == id; });
    }
    // Sets the current list and tells every listener.
    void change(ConnectionKinds kinds) {
        current = kinds;
        const auto snapshot = listeners_;
        for (const auto& [id, l] : snapshot) l(kinds);
    }
    int listening() const { return int(listeners_.size()); }

private:
    std::vector<std::pair<SubscriptionId, Listener>> listeners_;
    SubscriptionId next_ = 1;
};

}  // namespace oxlen::test
