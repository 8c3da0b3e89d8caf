#pragma once

// The async model: one UI thread owns all state and runs one Qt event loop. Pending results are
// QFuture; continuations that touch state run on the UI thread through a context object and are
// dropped when that object is gone. Workers get bytes and return plain values.

#include "core/util/guarded.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace oxlen {

// A one-shot cancel signal. Copies share one state; cancel() fires it once, running the callbacks
// registered so far in insertion order (a snapshot, so callbacks may remove themselves); a
// callback added after the signal fired runs at once. UI-thread only.
class CancelToken {
public:
    using CallbackId = quint64;

    CancelToken();

    void cancel() const;
    bool isCancelled() const;
    CallbackId onCancel(std::function<void()> callback) const;
    void remove(CallbackId id) const;
    // True for copies of one token.
    bool sameAs(const CancelToken& other) const { return state_ == other.state_; }

private:
    struct State {
        bool cancelled = false;
        CallbackId nextId = 1;
        std::vector<std::pair<CallbackId, std::function<void()>>> callbacks;
    };
    std::shared_ptr<State> state_;
};

// The shared pool for parsing and encoding work.
QThreadPool& workerPool();

// Runs `fn` on the worker pool. Any exception it throws reaches the future with its own type.
template <class F>
auto runOnWorker(F&& fn) -> QFuture<std::invoke_result_t<std::decay_t<F>>> {
    using R = std::invoke_result_t<std::decay_t<F>>;
    return QtConcurrent::run(&workerPool(), [fn = std::forward<F>(fn)](QPromise<R>& promise) mutable {
        try {
            if constexpr (std::is_void_v<R>) {
                fn();
            } else {
                promise.addResult(fn());
            }
        } catch (...) {
            promise.setException(std::current_exception());
        }
    });
}

// Thrown into a continuation chain whose context object is gone.
struct Abandoned : std::exception {
    const char* what() const noexcept override { return "abandoned"; }
};

namespace detail {
template <class T>
struct IsFuture : std::false_type {};
template <class T>
struct IsFuture<QFuture<T>> : std::true_type {
    using Inner = T;
};

// Calls `onDone` on `context`'s thread when `future` finishes; calls `onAbandoned` instead when
// the context is destroyed first.
template <class T, class Done, class Gone>
void watch(const QFuture<T>& future, QObject* context, Done onDone, Gone onAbandoned) {
    auto ran = std::make_shared<bool>(false);
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, ran, onDone = std::move(onDone)]() mutable {
                         watcher->deleteLater();
                         if (*ran) return;
                         *ran = true;
                         onDone();
                     });
    QObject::connect(watcher, &QObject::destroyed, [ran, onAbandoned = std::move(onAbandoned)]() mutable {
        if (*ran) return;
        *ran = true;
        onAbandoned();
    });
    watcher->setFuture(future);
}

template <class R>
void abandon(QPromise<R>& promise) {
    promise.setException(std::make_exception_ptr(Abandoned()));
    promise.finish();
}

// Completes `promise` from a finished future: its value, or its error.
template <class U>
void forward(QPromise<U>& promise, QFuture<U> done) {
    try {
        if constexpr (std::is_void_v<U>) {
            done.waitForFinished();
        } else {
            promise.addResult(done.result());
        }
    } catch (...) {
        promise.setException(std::current_exception());
    }
    promise.finish();
}
}  // namespace detail

// Continues `future` on `context`'s thread with `fn(QFuture<T>)` (which reads the result or
// rethrows its error). When the context is destroyed first, `fn` never runs and the chain fails
// with Abandoned. A `fn` that returns a QFuture<U> gives a QFuture<U>: the inner future is
// awaited on the same context.
template <class T, class F>
auto thenOn(QFuture<T> future, QObject* context, F&& fn) {
    using R = std::invoke_result_t<std::decay_t<F>, QFuture<T>>;
    if constexpr (detail::IsFuture<R>::value) {
        using U = typename detail::IsFuture<R>::Inner;
        auto promise = std::make_shared<QPromise<U>>();
        promise->start();
        QFuture<U> result = promise->future();
        QPointer<QObject> guard(context);
        detail::watch(
            future, context,
            [promise, future, guard, fn = std::forward<F>(fn)]() mutable {
                R inner;
                try {
                    inner = fn(future);
                } catch (...) {
                    promise->setException(std::current_exception());
                    promise->finish();
                    return;
                }
                if (!guard) return detail::abandon(*promise);
                detail::watch(
                    inner, guard.data(), [promise, inner] { detail::forward(*promise, inner); },
                    [promise] { detail::abandon(*promise); });
            },
            [promise] { detail::abandon(*promise); });
        return result;
    } else {
        auto promise = std::make_shared<QPromise<R>>();
        promise->start();
        QFuture<R> result = promise->future();
        detail::watch(
            future, context,
            [promise, future, fn = std::forward<F>(fn)]() mutable {
                try {
                    if constexpr (std::is_void_v<R>) {
                        fn(future);
                    } else {
                        promise->addResult(fn(future));
                    }
                } catch (...) {
                    promise->setException(std::current_exception());
                }
                promise->finish();
            },
            [promise] { detail::abandon(*promise); });
        return result;
    }
}

// A future that completes on the next turn of the event loop (after events already queued).
QFuture<void> yieldToLoop(QObject* context);

// A future that has already completed.
QFuture<void> doneFuture();
// The end of work whose failure no caller answers.
void dropOutcome(QFuture<void> done);

template <class T>
QFuture<T> readyFuture(T value) {
    QPromise<T> promise;
    promise.start();
    promise.addResult(std::move(value));
    promise.finish();
    return promise.future();
}

template <class T>
QFuture<T> failedFuture(std::exception_ptr error) {
    QPromise<T> promise;
    promise.start();
    promise.setException(std::move(error));
    promise.finish();
    return promise.future();
}

}  // namespace oxlen
