#pragma once

// The one retry policy of catalog loads: up to three attempts, 1 s and then 2 s apart, and only
// after transient failures. It holds no state; the waits run on the given timers.

#include "core/util/async.h"
#include "core/util/timers.h"

#include <QFuture>
#include <QObject>
#include <QPromise>

#include <array>
#include <exception>
#include <functional>
#include <memory>

namespace oxlen {

// The caller's cancel test fired before an attempt; callers end quietly on it.
struct CatalogRetryCancelled : std::exception {
    const char* what() const noexcept override { return "catalogRetryCancelled"; }
};

// Worth another attempt: time-outs, socket failures, a playlist download failure or a 408, 429 or
// 5xx playlist status, and a retryable unreachable server without status or with a 5xx one.
bool isTransientCatalogError(const std::exception_ptr& error);
// An automatic refresh should not come back before a full interval.
bool isPermanentCatalogError(const std::exception_ptr& error);
// A time-out of the HTTP layer, or a source or playlist error flagged as one.
bool isTimeoutError(const std::exception_ptr& error);

inline constexpr int kCatalogRetryAttempts = 3;
inline constexpr std::array<int, 2> kCatalogRetryWaitsMs{1000, 2000};

namespace detail {
template <class T>
struct RetryRun : std::enable_shared_from_this<RetryRun<T>> {
    std::function<QFuture<T>()> operation;
    std::function<bool()> isCancelled;
    bool retryTimeouts = true;
    QPointer<QObject> context;
    std::unique_ptr<OneShotTimer> timer;
    QPromise<T> promise;
    int attempt = 1;

    void fail(std::exception_ptr error) {
        promise.setException(std::move(error));
        promise.finish();
        timer.reset();
    }

    void start() {
        if (!context) return fail(std::make_exception_ptr(Abandoned()));
        bool cancelled = false;
        QFuture<T> pending;
        try {
            cancelled = isCancelled && isCancelled();
            if (!cancelled) pending = operation();
        } catch (...) {
            return failed(std::current_exception());
        }
        if (cancelled) return fail(std::make_exception_ptr(CatalogRetryCancelled()));
        auto self = this->shared_from_this();
        thenOn(pending, context.data(), [self](QFuture<T> done) {
            try {
                if constexpr (std::is_void_v<T>) {
                    done.waitForFinished();
                } else {
                    self->promise.addResult(done.takeResult());
                }
                self->promise.finish();
                self->timer.reset();
            } catch (const Abandoned&) {
                self->fail(std::current_exception());
            } catch (...) {
                self->failed(std::current_exception());
            }
        }).onFailed([self](const Abandoned&) { self->fail(std::make_exception_ptr(Abandoned())); });
    }

    void failed(std::exception_ptr error) {
        bool again = attempt < kCatalogRetryAttempts && isTransientCatalogError(error) &&
                     (retryTimeouts || !isTimeoutError(error));
        if (again) {
            try {
                again = !(isCancelled && isCancelled());
            } catch (...) {
                again = false;
            }
        }
        if (!again) return fail(std::move(error));
        const int waitMs = kCatalogRetryWaitsMs[std::size_t(attempt - 1)];
        ++attempt;
        auto self = this->shared_from_this();
        timer->arm(waitMs, [self] { self->start(); });
    }
};
}  // namespace detail

// Runs `operation` until it succeeds, fails for good or the cancel test fires. Each future it
// returns is the run's own: its value is moved on, not copied. The cancel test is
// asked before every attempt and right after each transient failure: after a failure it lets that
// failure through; before an attempt it ends with CatalogRetryCancelled. With `retryTimeouts`
// false a time-out is not retried. Continuations run on `context`.
template <class T>
QFuture<T> retryTransient(std::function<QFuture<T>()> operation, std::function<bool()> isCancelled, Timers& timers,
                          QObject* context, bool retryTimeouts = true) {
    auto run = std::make_shared<detail::RetryRun<T>>();
    run->operation = std::move(operation);
    run->isCancelled = std::move(isCancelled);
    run->retryTimeouts = retryTimeouts;
    run->context = context;
    run->timer = timers.oneShot();
    run->promise.start();
    QFuture<T> result = run->promise.future();
    run->start();
    return result;
}

}  // namespace oxlen
