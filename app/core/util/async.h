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

class QLoggingCategory;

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

// The shared pool for parsing and encoding work (on a thread that has a WorkerPoolOverride, its pool).
QThreadPool& workerPool();

// While it lives, workerPool() on this thread is `pool`: work started here before the program
// runs, whose threads must not become the shared pool's.
class WorkerPoolOverride {
public:
    explicit WorkerPoolOverride(QThreadPool& pool);
    ~WorkerPoolOverride();
    WorkerPoolOverride(const WorkerPoolOverride&) = delete;
    WorkerPoolOverride& operator=(const WorkerPoolOverride&) = delete;

private:
    QThreadPool* previous_;
};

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

// Completes `promise` from a finished future: its value, or its error. With `Take` the value is
// moved out of `done`, which nobody else may read.
template <bool Take = false, class U>
void forward(QPromise<U>& promise, QFuture<U> done) {
    try {
        if constexpr (std::is_void_v<U>) {
            done.waitForFinished();
        } else if constexpr (Take) {
            promise.addResult(done.takeResult());
        } else {
            promise.addResult(done.result());
        }
    } catch (...) {
        promise.setException(std::current_exception());
    }
    promise.finish();
}
}  // namespace detail

namespace detail {
template <bool TakeInner, class T, class F>
auto thenOnImpl(QFuture<T> future, QObject* context, F&& fn) {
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
                    inner, guard.data(), [promise, inner] { detail::forward<TakeInner>(*promise, inner); },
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
}  // namespace detail

// Continues `future` on `context`'s thread with `fn(QFuture<T>)` (which reads the result or
// rethrows its error). When the context is destroyed first, `fn` never runs and the chain fails
// with Abandoned. A `fn` that returns a QFuture<U> gives a QFuture<U>: the inner future is
// awaited on the same context.
template <class T, class F>
auto thenOn(QFuture<T> future, QObject* context, F&& fn) {
    return detail::thenOnImpl<false>(std::move(future), context, std::forward<F>(fn));
}

// The same for a `fn` that returns a future of its own, which nothing else reads: its value is
// moved on instead of copied (a parsed catalog is too large to copy on the event loop).
template <class T, class F>
auto thenOnTaking(QFuture<T> future, QObject* context, F&& fn) {
    using R = std::invoke_result_t<std::decay_t<F>, QFuture<T>>;
    static_assert(detail::IsFuture<R>::value, "thenOnTaking continues with a future");
    return detail::thenOnImpl<true>(std::move(future), context, std::forward<F>(fn));
}

// A future that completes on the next turn of the event loop (after events already queued).
QFuture<void> yieldToLoop(QObject* context);

// The one finished QFuture<void>.
QFuture<void> doneFuture();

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

// Runs `fn` now; what it throws becomes a failed future instead of leaving the caller. `fn` may
// return a QFuture<T> (passed on as it is), a value (a finished future of it) or nothing (a
// finished QFuture<void>).
template <class F>
auto attempt(F&& fn) {
    using R = std::decay_t<std::invoke_result_t<F>>;
    if constexpr (detail::IsFuture<R>::value) {
        using T = typename detail::IsFuture<R>::Inner;
        try {
            return R(std::forward<F>(fn)());
        } catch (...) {
            return failedFuture<T>(std::current_exception());
        }
    } else if constexpr (std::is_void_v<R>) {
        try {
            std::forward<F>(fn)();
            return doneFuture();
        } catch (...) {
            return failedFuture<void>(std::current_exception());
        }
    } else {
        try {
            return readyFuture<R>(std::forward<F>(fn)());
        } catch (...) {
            return failedFuture<R>(std::current_exception());
        }
    }
}

namespace detail {
// One warning under `category`: what failed, the exception's type and its masked text. Never throws.
void logDropped(const QLoggingCategory& category, const char* what, const std::exception_ptr& error) noexcept;

template <class T>
void logIfFailed(QFuture<T> ended, const QLoggingCategory& category, const char* what) noexcept {
    try {
        ended.waitForFinished();
    } catch (const Abandoned&) {
        // Its owner is gone: nothing failed.
    } catch (...) {
        logDropped(category, what, std::current_exception());
    }
}
}  // namespace detail

// Work whose outcome nobody answers: once it has ended (on `context`'s thread), a failure is
// logged under the area's `category` as "<what> failed: ..." and forgotten. The result completes
// when the work has ended and never fails, except with Abandoned when the context is gone first;
// a result that arrives after that is not looked at.
template <class T>
QFuture<void> drop(QFuture<T> work, QObject* context, const QLoggingCategory& category, const char* what) {
    const QLoggingCategory* area = &category;
    return thenOn(std::move(work), context,
                  [area, what](QFuture<T> ended) { detail::logIfFailed(ended, *area, what); });
}

// The same for work that has ended already (inside its own continuation).
template <class T>
void drop(const QFuture<T>& ended, const QLoggingCategory& category, const char* what) {
    Q_ASSERT(ended.isFinished());
    detail::logIfFailed(ended, category, what);
}

// How inSequence treats a step that fails.
enum class SequencePolicy {
    // The first failure ends the run and is its outcome; the later steps never run.
    stopAtFirstFailure,
    // Every step runs; the run then fails with the first failure.
    runAllReportFirst,
    // Every step runs and the run succeeds; failures reach only `onFailure`.
    runAllIgnoreFailures,
};

using SequenceStep = std::function<QFuture<void>()>;
using SequenceFailure = std::function<void(std::exception_ptr)>;

// Runs step(0), step(1), ... step(count - 1), each once the one before has ended, continuing on
// `context`'s thread. A step that throws has failed. With the run-all policies, every failure is
// also handed to `onFailure` (when given) as it happens. When the context is gone first, the
// remaining steps never run and the run fails with Abandoned.
QFuture<void> inSequence(QObject* context, qsizetype count, std::function<QFuture<void>(qsizetype)> step,
                         SequencePolicy policy, SequenceFailure onFailure = {});
QFuture<void> inSequence(QObject* context, std::vector<SequenceStep> steps, SequencePolicy policy,
                         SequenceFailure onFailure = {});

}  // namespace oxlen
