/*
 * Drives SearchKeyWarmup, which fills the search key caches of a list in short slices. start arms
 * a timer, a slice warms items until the clock shows that the budget is spent, and the timer is
 * armed again with no delay while items remain. Most tests replace the timer and the clock, so
 * they decide when a slice runs and how many items fit.
 */
#include "core/services/catalog/search_key_warmup.h"

#include "core/services/catalog/search_text.h"
#include "support/futures.h"
#include "support/items.h"
#include "support/manual_timer.h"

#include <gtest/gtest.h>

using namespace oxlen;
using oxlen::test::ManualTimer;

namespace {

// Every call builds new objects, and keys are cached per object, so two lists do not share warmed
// items though their ids repeat.
MediaList catalog(int n) {
    MediaList items;
    for (int i = 0; i < n; ++i) {
        items.push_back(
            test::channel(QString::number(i), {.name = QStringLiteral("Kanal %1").arg(i), .group = "Grup"}));
    }
    return items;
}

int warmed(const MediaList& items) {
    int n = 0;
    // Looks at the cache without filling it, so counting does not change the result.
    for (const auto& item : items) n += hasCachedSearchKey(*item) ? 1 : 0;
    return n;
}

// A warm-up on a hand-fired timer and a clock that moves 3000 µs at every reading.
struct Rig {
    std::shared_ptr<ManualTimer::State> timer;
    std::int64_t now = 0;
    std::unique_ptr<SearchKeyWarmup> warmup;

    Rig() {
        auto t = std::make_unique<ManualTimer>();
        // The state is taken before the timer moves into the options; it is the handle the tests
        // fire through.
        timer = t->state();
        SearchKeyWarmup::Options options;
        options.timer = std::move(t);
        // The lambda holds this, so a Rig has to stay where it was built.
        options.clock = [this] {
            const std::int64_t reading = now;
            now += 3000;
            return reading;
        };
        warmup = std::make_unique<SearchKeyWarmup>(std::move(options));
    }
};

TEST(SearchKeyWarmup, WaitsTheStartDelayThenWarmsInBudgetedSlices) {
    Rig rig;
    const MediaList items = catalog(7);
    rig.warmup->start(items);
    ASSERT_EQ(rig.timer->armedDelayMs, 1500);
    EXPECT_EQ(warmed(items), 0);

    // 0, 3000, 6000, 9000: the slice leaves after the reading that reaches the 8000 µs budget.
    ASSERT_TRUE(ManualTimer::fire(rig.timer));
    EXPECT_EQ(warmed(items), 3);
    ASSERT_EQ(rig.timer->armedDelayMs, 0);
    ASSERT_TRUE(ManualTimer::fire(rig.timer));
    EXPECT_EQ(warmed(items), 6);
    // One item is left after two slices of three, so this slice ends with the list and not with
    // the budget.
    ASSERT_TRUE(ManualTimer::fire(rig.timer));
    EXPECT_EQ(warmed(items), 7);
    EXPECT_FALSE(rig.timer->armedDelayMs.has_value());
    EXPECT_FALSE(rig.warmup->isActive());
}

TEST(SearchKeyWarmup, ASliceAlwaysHandlesOneItemEvenOverBudget) {
    auto t = std::make_unique<ManualTimer>();
    auto timer = t->state();
    std::int64_t now = 0;
    // The first reading is 100000 and the next 200000, far beyond the budget of 8000 after one
    // item.
    SearchKeyWarmup warmup({std::move(t), [&] { return now += 100000; }, 5, 8000});
    const MediaList items = catalog(2);
    warmup.start(items);
    EXPECT_EQ(timer->armedDelayMs, 5);
    ManualTimer::fire(timer);
    EXPECT_EQ(warmed(items), 1);
    ManualTimer::fire(timer);
    EXPECT_EQ(warmed(items), 2);
}

TEST(SearchKeyWarmup, StopsWhenTheListIsNoLongerCurrentOrOnCancel) {
    Rig rig;
    const MediaList items = catalog(10);
    bool current = true;
    rig.warmup->start(items, [&] { return current; });
    ManualTimer::fire(rig.timer);
    EXPECT_EQ(warmed(items), 3);
    current = false;
    // The test is asked before the slice warms anything, so the count stays at 3.
    ManualTimer::fire(rig.timer);
    EXPECT_EQ(warmed(items), 3);
    EXPECT_FALSE(rig.warmup->isActive());
    EXPECT_FALSE(rig.timer->armedDelayMs.has_value());

    const MediaList other = catalog(4);
    rig.warmup->start(other);
    rig.warmup->cancel();
    EXPECT_FALSE(rig.timer->armedDelayMs.has_value());
    EXPECT_FALSE(ManualTimer::fire(rig.timer));
    EXPECT_EQ(warmed(other), 0);
}

TEST(SearchKeyWarmup, StartReplacesTheRunningListAndIgnoresAnEmptyOne) {
    Rig rig;
    const MediaList first = catalog(5);
    const MediaList second = catalog(2);
    // If this test survived the second start, second would never be warmed.
    rig.warmup->start(first, [] { return false; });
    rig.warmup->start(second);  // the new start also drops the old test
    ManualTimer::fire(rig.timer);
    EXPECT_EQ(warmed(first), 0);
    EXPECT_EQ(warmed(second), 2);

    rig.warmup->start(first);
    // An empty list still drops the pending one: the timer armed for first is disarmed.
    rig.warmup->start({});
    EXPECT_FALSE(rig.timer->armedDelayMs.has_value());
    EXPECT_FALSE(rig.warmup->isActive());
}

TEST(SearchKeyWarmup, RunsOnTheEventLoopWithTheRealTimer) {
    SearchKeyWarmup warmup({nullptr, nullptr, 1, 8000});
    const MediaList items = catalog(5000);
    warmup.start(items);
    EXPECT_EQ(warmed(items), 0);
    ASSERT_TRUE(test::waitUntil([&] { return !warmup.isActive(); }));
    EXPECT_EQ(warmed(items), 5000);
}

}  // namespace
