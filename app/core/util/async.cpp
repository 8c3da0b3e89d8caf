/*
 * Provides the cancel signal, the choice of worker pool and the running of asynchronous steps one
 * after another. For a sequence, run(i) starts a step and watches its future, and the handler for
 * its end calls run(i + 1), so steps never overlap. A failure goes through failed(), which applies
 * the policy and says whether to go on. Once the promise is finished, the run must not continue.
 */
#include "core/util/async.h"

#include "core/util/log.h"

#include <QTimer>

#include <algorithm>
#include <utility>

namespace oxlen {

CancelToken::CancelToken() : state_(std::make_shared<State>()) {}

void CancelToken::cancel() const {
    if (state_->cancelled) return;
    // Set before the callbacks run, so a nested cancel() returns at once and a callback added
    // meanwhile runs immediately.
    state_->cancelled = true;
    // The list is moved out, so callbacks may change the live one during the loop. A remove() made
    // then does not stop a callback that is still waiting its turn.
    auto snapshot = std::move(state_->callbacks);
    state_->callbacks.clear();
    for (auto& [id, callback] : snapshot) guarded(callback);
}

bool CancelToken::isCancelled() const {
    return state_->cancelled;
}

CancelToken::CallbackId CancelToken::onCancel(std::function<void()> callback) const {
    if (state_->cancelled) {
        guarded(callback);
        // Stored ids start at 1, so passing this 0 to remove() does nothing.
        return 0;
    }
    const CallbackId id = state_->nextId++;
    state_->callbacks.emplace_back(id, std::move(callback));
    return id;
}

void CancelToken::remove(CallbackId id) const {
    auto& list = state_->callbacks;
    list.erase(std::remove_if(list.begin(), list.end(), [id](const auto& entry) { return entry.first == id; }),
               list.end());
}

namespace {
thread_local QThreadPool* overridden = nullptr;
}  // namespace

// Keeps the previous override so that overrides can nest; they must end in reverse order, on the
// thread that made them.
WorkerPoolOverride::WorkerPoolOverride(QThreadPool& pool) : previous_(std::exchange(overridden, &pool)) {}

WorkerPoolOverride::~WorkerPoolOverride() {
    overridden = previous_;
}

QThreadPool& workerPool() {
    if (overridden) return *overridden;
    // Never deleted, because the destructor of a QThreadPool waits for its running jobs and could
    // hold up the program's exit.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool();
        // At least two threads, so one long job does not block the others on a single core.
        p->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        return p;
    }();
    return *pool;
}

void detail::logSwallowed(const std::exception_ptr& error) noexcept {
    // An exception leaving a noexcept function would end the program, so a failure while logging
    // is discarded.
    try {
        qCWarning(logAsync).noquote() << "exception caught in a handler:" << describeExceptionForLog(error);
    } catch (...) {
    }
}

QFuture<void> doneFuture() {
    QPromise<void> done;
    done.start();
    done.finish();
    return done.future();
}

void detail::logDropped(const QLoggingCategory& category, const char* what, const std::exception_ptr& error) noexcept {
    try {
        qCWarning(category).noquote() << what << "failed:" << describeExceptionForLog(error);
    } catch (...) {
    }
}

namespace {

// One inSequence run; only its pending continuation holds it.
struct Sequence : std::enable_shared_from_this<Sequence> {
    QObject* context = nullptr;
    qsizetype count = 0;
    std::function<QFuture<void>(qsizetype)> step;
    SequencePolicy policy = SequencePolicy::stopAtFirstFailure;
    SequenceFailure onFailure;
    std::exception_ptr first;
    QPromise<void> promise;

    void fail(std::exception_ptr error) {
        promise.setException(std::move(error));
        promise.finish();
    }

    void run(qsizetype i) {
        // A count of zero ends here at once, with success.
        if (i >= count) {
            if (first && policy == SequencePolicy::runAllReportFirst) return fail(first);
            promise.finish();
            return;
        }
        // A step that throws becomes a failed future, so both kinds of failure reach the catch
        // below.
        QFuture<void> current = attempt([&] { return step(i); });
        // The handlers hold this reference, which keeps the run alive after inSequence has
        // returned.
        auto self = shared_from_this();
        detail::watch(
            current, context,
            [self, current, i]() mutable {
                try {
                    // The future has already finished, so this does not block; it only rethrows
                    // the step's error.
                    current.waitForFinished();
                } catch (...) {
                    if (!self->failed(std::current_exception())) return;
                }
                // The watcher reports through the event loop even for a finished step, so long
                // runs do not deepen the stack.
                self->run(i + 1);
            },
            [self] { detail::abandon(self->promise); });
    }

    // Whether the run goes on after `error`.
    bool failed(std::exception_ptr error) {
        if (policy == SequencePolicy::stopAtFirstFailure) {
            fail(std::move(error));
            return false;
        }
        // Copied before the handler below takes the error by move.
        if (!first) first = error;
        try {
            if (onFailure) onFailure(std::move(error));
        } catch (...) {
            // A throwing onFailure ends the run under either run-all policy, and its own exception
            // becomes the outcome.
            fail(std::current_exception());
            return false;
        }
        return true;
    }
};

}  // namespace

QFuture<void> inSequence(QObject* context, qsizetype count, std::function<QFuture<void>(qsizetype)> step,
                         SequencePolicy policy, SequenceFailure onFailure) {
    auto run = std::make_shared<Sequence>();
    run->context = context;
    run->count = count;
    run->step = std::move(step);
    run->policy = policy;
    run->onFailure = std::move(onFailure);
    run->promise.start();
    QFuture<void> result = run->promise.future();
    // Step 0 starts inside this call, before the caller has the future.
    run->run(0);
    return result;
}

QFuture<void> inSequence(QObject* context, std::vector<SequenceStep> steps, SequencePolicy policy,
                         SequenceFailure onFailure) {
    // Read before the capture below moves the vector away, since the order of evaluating arguments
    // is not fixed.
    const auto count = qsizetype(steps.size());
    return inSequence(
        context, count, [steps = std::move(steps)](qsizetype i) { return steps[std::size_t(i)](); }, policy,
        std::move(onFailure));
}

QFuture<void> yieldToLoop(QObject* context) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // If the context dies first, the timer drops the last reference to the promise, and its
    // destructor cancels the future.
    QTimer::singleShot(0, context, [promise] { promise->finish(); });
    return promise->future();
}

}  // namespace oxlen
