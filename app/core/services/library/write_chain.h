#pragma once

// Writes that run strictly one after another on the UI thread: each job starts when the one
// queued before it has ended, whether that one succeeded or failed. A gate holds back every job
// queued after it until it is opened. The context object owns the continuations: when it goes,
// queued jobs never run.

#include "core/util/async.h"

#include <QFuture>
#include <QObject>
#include <QPromise>

#include <functional>
#include <memory>
#include <utility>

namespace oxlen {

class WriteChain {
public:
    explicit WriteChain(QObject* context) : context_(context), tail_(doneFuture()) {}
    WriteChain(const WriteChain&) = delete;
    WriteChain& operator=(const WriteChain&) = delete;
    ~WriteChain() { openGate(); }

    // The job's result or error, once it has run.
    template <class R>
    QFuture<R> enqueue(std::function<R()> job) {
        auto self = std::make_shared<QFuture<void>>();
        QFuture<R> step = thenOn(tail_, context_, [this, self, job = std::move(job)](QFuture<void>) -> R {
            running_ = self;
            return job();
        });
        *self = QFuture<void>(step);
        tail_ = thenOn(step, context_, [this, self](QFuture<R> done) {
            if (running_ == self) running_.reset();
            try {
                done.waitForFinished();
            } catch (...) {
            }
        });
        return step;
    }

    // Jobs queued from now on wait until openGate. A gate that is already closed stays as it is.
    void closeGate() {
        if (gate_) return;
        gate_ = std::make_shared<QPromise<void>>();
        gate_->start();
        tail_ = thenOn(tail_, context_, [held = gate_->future()](QFuture<void>) { return held; });
    }
    void openGate() {
        if (!gate_) return;
        gate_->finish();
        gate_.reset();
    }
    bool gateClosed() const { return bool(gate_); }

    // Completes when the job now running has ended, at once when none runs; its failure is ignored.
    QFuture<void> running() const {
        if (!running_) return doneFuture();
        return thenOn(*running_, context_, [](QFuture<void> done) {
            try {
                done.waitForFinished();
            } catch (...) {
            }
        });
    }
    // Completes when every job queued so far has ended (and the gates before them were opened).
    QFuture<void> tail() const { return tail_; }

private:
    QObject* context_;
    QFuture<void> tail_;
    std::shared_ptr<QFuture<void>> running_;
    std::shared_ptr<QPromise<void>> gate_;
};

}  // namespace oxlen
