#pragma once

// How every portal operation runs its requests: a pool bounds how many run at once, a transient
// failure is sent once more after a short wait, requests are counted for a progress display, and
// paged lists are walked several pages at a time when their page count is known.

#include "core/services/stalker/stalker_cancel.h"
#include "core/services/stalker/stalker_client.h"
#include "core/services/stalker/stalker_json.h"
#include "core/util/timers.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace oxlen {

class SourceError;

// At most `limit` tasks at once; the others wait in arrival order and take over a finished
// task's slot. UI-thread only.
class StalkerPool : public std::enable_shared_from_this<StalkerPool> {
public:
    explicit StalkerPool(int limit = 4) : limit_(limit) {}

    template <class T>
    QFuture<T> run(std::function<QFuture<T>()> task, QObject* context);

    int limit() const { return limit_; }
    int active() const { return active_; }
    int waiting() const { return int(waiters_.size()); }

private:
    void acquire(std::function<void()> start);
    void release();

    int limit_;
    int active_ = 0;
    std::deque<std::function<void()>> waiters_;
};

// One list reply.
struct StalkerPage {
    QList<StalkerJson> items;  // the entries that are maps, in reply order
    std::optional<std::int64_t> totalItems;
    std::optional<std::int64_t> maxPageItems;

    // No list is walked past this page, whatever the portal declares.
    static constexpr int kMaxPages = 2000;

    static StalkerPage parse(const StalkerJson& js);
    // The number of pages of the list (at most kMaxPages), or nothing when it cannot be known.
    std::optional<std::int64_t> pageCount() const;
};

// A percentage of done requests that never goes back and never reaches 100.
class StalkerPercent {
public:
    int value() const { return value_; }
    // True when the value changed.
    bool update(std::int64_t done, std::int64_t total);

private:
    int value_ = 0;
};

// Whether the pager sends a failed call once more after its retry delay.
bool isTransientStalkerError(const SourceError& error);

class StalkerPager : public std::enable_shared_from_this<StalkerPager> {
public:
    using Progress = std::function<void(int done, int started)>;
    static constexpr int kMaxPages = StalkerPage::kMaxPages;
    static constexpr int kBatchPages = 4;

    StalkerPager(std::shared_ptr<StalkerClient> client, StalkerCancelScope scope, std::shared_ptr<StalkerPool> pool,
                 Timers& timers, std::chrono::milliseconds retryDelay = std::chrono::seconds(2),
                 Progress onProgress = {});

    QFuture<StalkerJson> call(StalkerQuery query, bool falseIsAuthFailure = true);
    QFuture<StalkerPage> page(StalkerQuery query, bool falseIsAuthFailure = true);
    // Every entry of a paged list (the pager sets "p"), without entries lacking an id or
    // repeating one. Fails with the first error of any page.
    QFuture<QList<StalkerJson>> pagedList(StalkerQuery query, bool falseIsAuthFailure = true);

    const std::shared_ptr<StalkerClient>& client() const { return client_; }
    const StalkerCancelScope& scope() const { return scope_; }
    const std::shared_ptr<StalkerPool>& pool() const { return pool_; }
    int done() const { return done_; }
    int started() const { return started_; }
    std::chrono::milliseconds retryDelay() const { return retryDelay_; }

private:
    struct Walk;
    QFuture<StalkerJson> attempt(const StalkerQuery& query, bool falseIsAuthFailure);
    QFuture<void> wait(std::chrono::milliseconds delay);
    void report();
    void walkBatch(const std::shared_ptr<Walk>& walk);

    std::shared_ptr<StalkerClient> client_;
    StalkerCancelScope scope_;
    std::shared_ptr<StalkerPool> pool_;
    Timers& timers_;
    std::chrono::milliseconds retryDelay_;
    Progress onProgress_;
    int done_ = 0;
    int started_ = 0;
};

template <class T>
QFuture<T> StalkerPool::run(std::function<QFuture<T>()> task, QObject* context) {
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> result = promise->future();
    auto self = shared_from_this();
    acquire([self, promise, task = std::move(task), context] {
        thenOn(attempt(task), context, [self, promise](QFuture<T> done) {
            self->release();
            detail::forward(*promise, done);
        });
    });
    return result;
}

}  // namespace oxlen
