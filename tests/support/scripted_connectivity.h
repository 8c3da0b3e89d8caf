#pragma once

#include "core/net/connectivity.h"
#include "core/util/async.h"

#include <QPromise>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace oxlen::test {

// Connectivity the test scripts: the current list, failing checks, checks that wait for the
// test's answer, and the changes it sends.
class ScriptedConnectivity final : public ConnectivityProvider {
public:
    ConnectionKinds current{ConnectionKind::wifi};
    bool failChecks = false;
    // While set, a check waits until answerHeld().
    bool holdChecks = false;
    int checks = 0;
    int subscriptions = 0;

    QFuture<ConnectionKinds> checkConnectivity() override {
        ++checks;
        if (failChecks) return failedFuture<ConnectionKinds>(std::make_exception_ptr(std::runtime_error("platform")));
        if (!holdChecks) return readyFuture(current);
        auto answer = std::make_shared<QPromise<ConnectionKinds>>();
        answer->start();
        held_.push_back(answer);
        return answer->future();
    }
    int heldChecks() const { return int(held_.size()); }
    // Answers every waiting check with the current list.
    void answerHeld() {
        for (const auto& answer : std::exchange(held_, {})) {
            answer->addResult(current);
            answer->finish();
        }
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
    std::vector<std::shared_ptr<QPromise<ConnectionKinds>>> held_;
    SubscriptionId next_ = 1;
};

}  // namespace oxlen::test
