#include "core/util/async.h"

#include "core/util/log.h"

#include <QTimer>

#include <algorithm>

namespace oxlen {

CancelToken::CancelToken() : state_(std::make_shared<State>()) {}

void CancelToken::cancel() const {
    if (state_->cancelled) return;
    state_->cancelled = true;
    auto snapshot = std::move(state_->callbacks);
    state_->callbacks.clear();
    for (auto& [id, callback] : snapshot) guarded(callback);
}

bool CancelToken::isCancelled() const { return state_->cancelled; }

CancelToken::CallbackId CancelToken::onCancel(std::function<void()> callback) const {
    if (state_->cancelled) {
        guarded(callback);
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

QThreadPool& workerPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool();
        p->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        return p;
    }();
    return *pool;
}

void detail::logSwallowed(const std::exception_ptr& error) noexcept {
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

void dropOutcome(QFuture<void> done) {
    try {
        done.waitForFinished();
    } catch (...) {
    }
}

QFuture<void> yieldToLoop(QObject* context) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QTimer::singleShot(0, context, [promise] { promise->finish(); });
    return promise->future();
}

}  // namespace oxlen
