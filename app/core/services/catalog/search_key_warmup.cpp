/*
 * Computes search keys one item at a time in short timed slices on a one-shot timer. A start
 * cancels the earlier run, stores the list and arms the timer; each slice resumes at next_ and
 * arms the timer again until the list is done. Cancelling drops the list and the callback, so a
 * finished run holds no items.
 */
#include "core/services/catalog/search_key_warmup.h"

#include "core/services/catalog/search_text.h"
#include "core/util/async.h"

#include <QElapsedTimer>

namespace oxlen {

namespace {

std::int64_t stopwatchMicros() {
    static QElapsedTimer stopwatch = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return stopwatch.nsecsElapsed() / 1000;
}

}  // namespace

SearchKeyWarmup::SearchKeyWarmup() : SearchKeyWarmup(Options{}) {}

SearchKeyWarmup::SearchKeyWarmup(Options options)
    : timer_(options.timer ? std::move(options.timer) : std::make_unique<QtOneShotTimer>()),
      clock_(options.clock ? std::move(options.clock) : MicrosClock(stopwatchMicros)),
      startDelayMs_(options.startDelayMs),
      sliceBudgetUs_(options.sliceBudgetUs) {}

SearchKeyWarmup::~SearchKeyWarmup() {
    // The armed callback holds `this`, so it must not outlive the object.
    timer_->disarm();
}

void SearchKeyWarmup::start(MediaList items, std::function<bool()> isCurrent) {
    startShared(std::make_shared<const MediaList>(std::move(items)), std::move(isCurrent));
}

void SearchKeyWarmup::startShared(std::shared_ptr<const MediaList> items, std::function<bool()> isCurrent) {
    cancel();
    if (!items || items->empty()) return;
    items_ = std::move(items);
    if (isCurrent) isCurrent_ = std::move(isCurrent);
    next_ = 0;
    active_ = true;
    timer_->arm(startDelayMs_, [this] { runSlice(); });
}

void SearchKeyWarmup::cancel() {
    timer_->disarm();
    items_.reset();
    isCurrent_ = nullptr;
    next_ = 0;
    active_ = false;
}

void SearchKeyWarmup::runSlice() {
    timer_->disarm();
    if (!active_) return;
    bool current = true;
    if (isCurrent_) {
        try {
            current = isCurrent_();
        } catch (...) {
            // A check that throws counts as out of date and ends the run.
            current = false;
        }
    }
    if (!current) {
        cancel();
        return;
    }
    const std::int64_t began = clock_();
    while (next_ < items_->size()) {
        const MediaItemPtr& item = (*items_)[next_++];
        if (item) searchKeyOf(*item);
        // Tested after the item, so even a budget of zero moves one item on per slice.
        if (clock_() - began >= sliceBudgetUs_) break;
    }
    if (next_ < items_->size())
        timer_->arm(0, [this] { runSlice(); });
    else
        cancel();
}

}  // namespace oxlen
