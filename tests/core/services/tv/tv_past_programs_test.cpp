/*
 * Tests a holder that loads a list in the background and reports through a callback once the load
 * has ended. open passes the loader a cancel signal; close or another open finishes that signal
 * and makes the holder ignore the old result. While closed or loading there are no options, and
 * after a failure there is an empty list. Results arrive later, so the tests wait for the change
 * counter to move.
 */
#include "core/services/tv/tv_past_programs.h"
#include "core/util/async.h"
#include "support/futures.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace oxlen {
namespace {

using Options = TvPastPrograms::Options;

struct PastPrograms : ::testing::Test {
    int changes = 0;
    TvPastPrograms holder{[this] { ++changes; }};
    QFuture<void> cancelled;
    QPromise<Options> pending;

    // Keeps the cancel signal and returns a future that stays unfinished until the test completes
    // pending, so the test decides when the result comes. There is one pending per test, so this
    // serves a single open.
    TvPastPrograms::Loader pendingLoader() {
        return [this](QFuture<void> cancel) {
            cancelled = cancel;
            pending.start();
            return pending.future();
        };
    }
};

TEST_F(PastPrograms, FailingLoadersGiveAnEmptyList) {
    // This loader throws during the call, the next one through its future. Both must end as a
    // loaded, empty list.
    holder.open([](QFuture<void>) -> QFuture<Options> { throw std::runtime_error("at once"); });
    ASSERT_TRUE(test::waitUntil([&] { return changes == 1; }));
    ASSERT_TRUE(holder.options());
    EXPECT_TRUE(holder.options()->isEmpty());

    holder.open(
        [](QFuture<void>) { return failedFuture<Options>(std::make_exception_ptr(std::runtime_error("later"))); });
    EXPECT_FALSE(holder.options());  // loading
    ASSERT_TRUE(test::waitUntil([&] { return changes == 2; }));
    ASSERT_TRUE(holder.options());
    EXPECT_TRUE(holder.options()->isEmpty());
}

TEST_F(PastPrograms, CloseDropsTheLateResult) {
    holder.open(pendingLoader());
    holder.close();
    EXPECT_TRUE(cancelled.isFinished());
    pending.addResult(Options{{"A", "", false, {}}});
    pending.finish();
    // There is no event to wait for when nothing should happen, so a condition that stays false
    // gives a late result 50 ms to show up.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(holder.options());
    holder.close();  // nothing left to cancel
    EXPECT_FALSE(holder.options());
}

TEST_F(PastPrograms, OnlyTheLatestOpenIsKept) {
    holder.open(pendingLoader());
    const QFuture<void> first = cancelled;
    QPromise<Options> second;
    holder.open([&](QFuture<void> cancel) {
        cancelled = cancel;
        second.start();
        return second.future();
    });
    EXPECT_TRUE(first.isFinished());
    EXPECT_FALSE(cancelled.isFinished());
    // The replaced loader finishes first, so "old" would be reported if its result were still
    // accepted.
    pending.addResult(Options{{"old", "", false, {}}});
    pending.finish();
    second.addResult(Options{{"new", "", false, {}}});
    second.finish();
    ASSERT_TRUE(test::waitUntil([&] { return changes == 1; }));
    test::waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(holder.options());
    ASSERT_EQ(holder.options()->size(), 1);
    EXPECT_EQ(holder.options()->front().label, QStringLiteral("new"));
    EXPECT_FALSE(cancelled.isFinished());  // a loaded list keeps its signal pending
}

}  // namespace
}  // namespace oxlen
