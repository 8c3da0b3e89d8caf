#pragma once

// The cancellation every portal operation shares: one scope per operation, fired by the
// operation's cancel signal; requests and waits of the operation register in it and end with
// StalkerCancelled, which callers treat as a silent end.

#include "core/util/async.h"

#include <QFuture>
#include <QObject>
#include <QPromise>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace oxlen {

class StalkerCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "StalkerCancelled"; }
};

// Copies share one state. UI-thread only.
class StalkerCancelScope {
public:
    using CallbackId = CancelToken::CallbackId;

    StalkerCancelScope() = default;
    // Fires when `cancel` fires.
    explicit StalkerCancelScope(const std::optional<CancelToken>& cancel);

    bool cancelled() const { return token_.isCancelled(); }
    // Runs the callback at once when already cancelled (and keeps nothing: the id is 0).
    CallbackId add(std::function<void()> callback) const { return token_.onCancel(std::move(callback)); }
    void remove(CallbackId id) const { token_.remove(id); }
    void fire() const { token_.cancel(); }
    // A token that fires with the scope, for the HTTP layer.
    const CancelToken& token() const { return token_; }

private:
    CancelToken token_;
};

inline StalkerCancelScope::StalkerCancelScope(const std::optional<CancelToken>& cancel) {
    if (!cancel) return;
    CancelToken own = token_;
    cancel->onCancel([own] { own.cancel(); });
}

inline std::exception_ptr stalkerCancelledError() {
    return std::make_exception_ptr(StalkerCancelled());
}

// The pending result as this caller sees it: its value or error, or StalkerCancelled as soon as
// the scope fires. The work itself goes on for its other waiters.
template <class T>
QFuture<T> stalkerUntilCancelled(QFuture<T> pending, const StalkerCancelScope& scope, QObject* context) {
    if (scope.cancelled()) return failedFuture<T>(stalkerCancelledError());
    struct State {
        QPromise<T> promise;
        bool settled = false;
        StalkerCancelScope scope;
        StalkerCancelScope::CallbackId id = 0;
    };
    auto state = std::make_shared<State>();
    state->scope = scope;
    state->promise.start();
    QFuture<T> result = state->promise.future();
    state->id = scope.add([state] {
        if (state->settled) return;
        state->settled = true;
        state->promise.setException(stalkerCancelledError());
        state->promise.finish();
    });
    thenOn(pending, context, [state](QFuture<T> done) {
        if (state->settled) return;
        state->settled = true;
        state->scope.remove(state->id);
        detail::forward(state->promise, done);
    });
    return result;
}

}  // namespace oxlen
