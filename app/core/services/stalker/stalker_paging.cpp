/*
 * Sends portal requests through a limited number of slots, retries a transient failure after a
 * delay and walks paged lists to their end. A request passes from page through call, which counts
 * it and queues for a slot, to attempt, which talks to the client; the reply then becomes a
 * StalkerPage. A paged list reads its first page alone, and walkBatch fetches and merges the rest.
 * Counters, queue and walk state have no locks, so they count on being used from one thread.
 */
#include "core/services/stalker/stalker_paging.h"

#include "core/services/stalker/stalker_fields.h"
#include "core/services/xtream/source_error.h"

#include <QSet>

#include <algorithm>

namespace oxlen {

void StalkerPool::acquire(std::function<void()> start) {
    if (active_ < limit_) {
        ++active_;
        start();
        return;
    }
    waiters_.push_back(std::move(start));
}

void StalkerPool::release() {
    if (!waiters_.empty()) {
        // The oldest waiter inherits the slot.
        auto next = std::move(waiters_.front());
        // The slot is handed over, so active_ stays as it is. The waiter leaves the queue before
        // it runs, so a start that calls back into the pool finds the queue up to date.
        waiters_.pop_front();
        next();
        return;
    }
    --active_;
}

StalkerPage StalkerPage::parse(const StalkerJson& js) {
    StalkerPage page;
    auto mapsOf = [](const StalkerJson& list) {
        QList<StalkerJson> out;
        for (StalkerJson& entry : list.entries())
            if (entry.isObject()) out.append(std::move(entry));
        return out;
    };
    if (js.array()) {
        page.items = mapsOf(js);
        // A bare list is the whole answer, so both totals are its full size, entries that are no
        // objects included: ten entries with one null keep nine items but still count as one page.
        page.totalItems = page.maxPageItems = static_cast<std::int64_t>(js.array()->size());
    } else if (js.isObject()) {
        page.items = mapsOf(js.member("data"));
        page.totalItems = stalkerInt(js.member("total_items").value());
        page.maxPageItems = stalkerInt(js.member("max_page_items").value());
    }
    return page;
}

// Nothing means the count is unknown and the pages must be tried one by one. A total of 45 with 14
// a page gives 3 full pages and a rest, so 4.
std::optional<std::int64_t> StalkerPage::pageCount() const {
    if (totalItems && *totalItems > 0) {
        if (items.size() >= *totalItems) return 1;
        if (!maxPageItems || *maxPageItems <= 0) return std::nullopt;
        // Rounded up without adding first: a declared total near the 64-bit limit must not overflow.
        const std::int64_t pages = *totalItems / *maxPageItems + (*totalItems % *maxPageItems != 0 ? 1 : 0);
        return std::min<std::int64_t>(pages, kMaxPages);
    }
    if (items.isEmpty()) return 1;
    return std::nullopt;
}

bool StalkerPercent::update(std::int64_t done, std::int64_t total) {
    if (total <= 0) return false;
    // Held at 99, and a falling share is ignored: 5 of 10 reports 50, and a total that then grows
    // to 20 changes nothing.
    const auto capped = static_cast<int>(std::min<std::int64_t>(done * 100 / total, 99));
    if (capped <= value_) return false;
    value_ = capped;
    return true;
}

bool isTransientStalkerError(const SourceError& error) {
    if (error.code() != QLatin1String("sourceServerUnreachable") || !error.retryable()) return false;
    // A retry is worth it when the portal throttles, when there was no status code or from status
    // 500 up; a 404 is not.
    return error.detail() == SourceErrorDetail::throttled || !error.statusCode() || *error.statusCode() >= 500;
}

StalkerPager::StalkerPager(std::shared_ptr<StalkerClient> client, StalkerCancelScope scope,
                           std::shared_ptr<StalkerPool> pool, Timers& timers, std::chrono::milliseconds retryDelay,
                           Progress onProgress)
    : client_(std::move(client)),
      scope_(std::move(scope)),
      pool_(std::move(pool)),
      timers_(timers),
      retryDelay_(retryDelay),
      onProgress_(std::move(onProgress)) {}

void StalkerPager::report() {
    if (onProgress_) guarded([&] { onProgress_(done_, started_); });
}

QFuture<StalkerJson> StalkerPager::call(StalkerQuery query, bool falseIsAuthFailure) {
    // Counted before a pool slot is free, so the reported total includes queued requests.
    ++started_;
    report();
    auto self = shared_from_this();
    QObject* context = client_->context();
    QFuture<StalkerJson> task = pool_->run<StalkerJson>(
        [self, query = std::move(query), falseIsAuthFailure] { return self->attempt(query, falseIsAuthFailure); },
        context);
    return thenOn(task, context, [self](QFuture<StalkerJson> done) {
        // Counted before result() rethrows, so failed requests count as done too and progress can
        // still reach the total.
        ++self->done_;
        self->report();
        return done.result();
    });
}

QFuture<StalkerJson> StalkerPager::attempt(const StalkerQuery& query, bool falseIsAuthFailure) {
    if (scope_.cancelled()) return failedFuture<StalkerJson>(stalkerCancelledError());
    auto self = shared_from_this();
    QObject* context = client_->context();
    return thenOn(client_->call(query, scope_, falseIsAuthFailure), context,
                  [self, query, falseIsAuthFailure, context](QFuture<StalkerJson> done) -> QFuture<StalkerJson> {
                      try {
                          return readyFuture(done.result());
                      } catch (const SourceError& e) {
                          if (!isTransientStalkerError(e)) throw;
                      }
                      // The second call's outcome is passed on as it is, so the client is called
                      // at most twice here.
                      return thenOn(self->wait(self->retryDelay_), context,
                                    [self, query, falseIsAuthFailure](QFuture<void> waited) {
                                        waited.waitForFinished();
                                        if (self->scope_.cancelled()) throw StalkerCancelled();
                                        return self->client_->call(query, self->scope_, falseIsAuthFailure);
                                    });
                  });
}

QFuture<void> StalkerPager::wait(std::chrono::milliseconds delay) {
    struct Wait {
        std::unique_ptr<OneShotTimer> timer;
        QPromise<void> promise;
        StalkerCancelScope::CallbackId cancelId = 0;
        bool settled = false;
        // Timer and cancel can both arrive; the first settles the promise and the other is
        // ignored, since it must finish only once.
        void settle(bool cancelled) {
            if (settled) return;
            settled = true;
            if (cancelled) promise.setException(stalkerCancelledError());
            promise.finish();
        }
    };
    auto state = std::make_shared<Wait>();
    state->promise.start();
    QFuture<void> waited = state->promise.future();
    // The callbacks hold the state weakly: it owns the timer, so a strong reference in the timer's
    // callback would form a cycle.
    std::weak_ptr<Wait> weak = state;
    state->timer = timers_.oneShot();
    state->timer->arm(int(delay.count()), [weak] {
        if (auto w = weak.lock()) w->settle(false);
    });
    // A cancel ends the wait at once rather than after the delay.
    state->cancelId = scope_.add([weak] {
        if (auto w = weak.lock()) w->settle(true);
    });
    auto self = shared_from_this();
    // The continuation owns the wait (and its timer) until it is over.
    return thenOn(waited, client_->context(), [self, state](QFuture<void> done) {
        // Both are undone before waitForFinished rethrows, so a cancelled wait cleans up as well.
        self->scope_.remove(state->cancelId);
        state->timer->disarm();
        done.waitForFinished();
    });
}

QFuture<StalkerPage> StalkerPager::page(StalkerQuery query, bool falseIsAuthFailure) {
    return thenOn(call(std::move(query), falseIsAuthFailure), client_->context(),
                  [](QFuture<StalkerJson> done) { return StalkerPage::parse(done.result()); });
}

struct StalkerPager::Walk {
    StalkerQuery query;
    bool falseIsAuthFailure = true;
    QList<StalkerJson> result;
    QSet<QString> seen;
    std::optional<std::int64_t> pages;
    std::int64_t next = 2;
    QPromise<QList<StalkerJson>> promise;

    StalkerQuery pageQuery(std::int64_t number) const {
        StalkerQuery out = query;
        out.removeIf([](const auto& pair) { return pair.first == QLatin1String("p"); });
        out.append({QStringLiteral("p"), QString::number(number)});
        return out;
    }
    // Appends the page's entries with new ids; true when any was appended.
    bool addNew(const StalkerPage& page) {
        bool added = false;
        for (const StalkerJson& item : page.items) {
            const QString id = stalkerText(item.member("id").value());
            if (id.isEmpty() || seen.contains(id)) continue;
            seen.insert(id);
            result.append(item);
            added = true;
        }
        return added;
    }
    void finish() {
        promise.addResult(result);
        promise.finish();
    }
    void fail(std::exception_ptr error) {
        promise.setException(std::move(error));
        promise.finish();
    }
};

QFuture<QList<StalkerJson>> StalkerPager::pagedList(StalkerQuery query, bool falseIsAuthFailure) {
    auto walk = std::make_shared<Walk>();
    walk->query = std::move(query);
    walk->falseIsAuthFailure = falseIsAuthFailure;
    walk->promise.start();
    QFuture<QList<StalkerJson>> result = walk->promise.future();
    auto self = shared_from_this();
    thenOn(page(walk->pageQuery(1), falseIsAuthFailure), client_->context(), [self, walk](QFuture<StalkerPage> done) {
        StalkerPage first;
        try {
            first = done.result();
        } catch (...) {
            return walk->fail(std::current_exception());
        }
        // A first page with nothing new ends the walk with an empty list, not an error.
        if (!walk->addNew(first)) return walk->finish();
        walk->pages = first.pageCount();
        walk->next = 2;
        self->walkBatch(walk);
    });
    return result;
}

void StalkerPager::walkBatch(const std::shared_ptr<Walk>& walk) {
    const std::int64_t last = walk->pages ? std::min<std::int64_t>(*walk->pages, kMaxPages) : kMaxPages;
    const std::int64_t from = walk->next;
    if (from > last) return walk->finish();
    // Tested after the end check, so a walk that has all its pages still succeeds when cancelled.
    if (scope_.cancelled()) return walk->fail(stalkerCancelledError());
    // With a known count, pages go out in batches: of 4 pages and a batch size of 3, pages 2 to 4
    // run together. With an unknown count one page is fetched at a time, as its content decides
    // whether another follows.
    const std::int64_t to = walk->pages ? std::min<std::int64_t>(last, from + kBatchPages - 1) : from;

    struct Batch {
        QList<std::optional<StalkerPage>> pages;
        std::exception_ptr firstError;
        int remaining = 0;
    };
    auto batch = std::make_shared<Batch>();
    batch->pages.resize(to - from + 1);
    batch->remaining = int(to - from + 1);
    auto self = shared_from_this();
    for (std::int64_t number = from; number <= to; ++number) {
        // Each reply goes to the place of its page, so the result keeps page order whatever order
        // replies arrive in.
        const qsizetype index = number - from;
        thenOn(page(walk->pageQuery(number), walk->falseIsAuthFailure), client_->context(),
               [self, walk, batch, index, to](QFuture<StalkerPage> done) {
                   try {
                       batch->pages[index] = done.result();
                   } catch (...) {
                       if (!batch->firstError) batch->firstError = std::current_exception();
                   }
                   // The last reply settles the batch, even after an error, and one failed page
                   // fails the whole list.
                   if (--batch->remaining > 0) return;
                   if (batch->firstError) return walk->fail(batch->firstError);
                   // Without an error each place is filled, so the pages can be dereferenced. An
                   // empty page or one with no new ids ends the walk, and later pages of the batch
                   // are dropped; a portal that repeats a page for numbers past its end thus does
                   // not keep the walk going.
                   for (const auto& page : batch->pages) {
                       if (page->items.isEmpty() || !walk->addNew(*page)) return walk->finish();
                   }
                   walk->next = to + 1;
                   self->walkBatch(walk);
               });
    }
}

}  // namespace oxlen
