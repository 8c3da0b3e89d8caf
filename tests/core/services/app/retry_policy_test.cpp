/*
 * Tests the loop that repeats a failed catalog operation after a wait, and the two predicates that
 * sort errors into transient and permanent. A scripted operation fails a set number of times and
 * then succeeds, while hand-fired timers stand in for the waits, so no test sits through the real
 * seconds. The usual path is to start the loop, let the fixture fire each wait until the future
 * ends, and then check the waits, the number of calls and the final result or error. Cancellation
 * and the loss of the owning object are tested by stepping in while a wait is armed.
 */
#include "core/services/app/retry_policy.h"
#include "core/net/fetch.h"
#include "core/services/m3u/m3u_load_exception.h"
#include "core/services/xtream/source_error.h"
#include "support/futures.h"
#include "support/manual_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>

using namespace oxlen;
using namespace std::chrono_literals;

namespace {

// Lives in the unnamed namespace, so a helper of the same name in another test source doesn't
// clash with it at link time.
template <class E>
std::exception_ptr err(E e) {
    return std::make_exception_ptr(std::move(e));
}

// An operation that fails with the scripted errors in turn, then answers 7.
struct Script {
    std::vector<std::exception_ptr> failures;
    // Counts the attempts made so far and also picks the next failure; tests read it to see
    // whether a retry took place.
    int calls = 0;
    // The returned function keeps a pointer to this Script, so the Script must stay in place until
    // the loop has ended. With one failure in the list, call 0 gets failures[0] and call 1 is past
    // the end and gets 7.
    std::function<QFuture<int>()> operation() {
        return [this] {
            const int call = calls++;
            if (call < int(failures.size())) return failedFuture<int>(failures[std::size_t(call)]);
            return readyFuture(7);
        };
    }
};

class RetryTransient : public ::testing::Test {
protected:
    // A wait ends only when a test fires it, which lets a test change something in the middle of
    // one.
    test::ManualTimers timers;
    QObject context;

    // Runs the loop, firing the waits by hand, until the future ends; gives the waits it saw.
    template <class T>
    std::vector<int> drive(const QFuture<T>& future) {
        std::vector<int> waits;
        // The limit of ten rounds keeps a loop that never gives up from hanging the test run.
        for (int round = 0; round < 10 && !future.isFinished(); ++round) {
            // Waits for either outcome, because after an attempt the loop may arm a new timer or
            // finish.
            test::waitUntil([&] { return future.isFinished() || timers.armedCount() > 0; }, 5s);
            if (future.isFinished()) break;
            const auto delays = timers.armedDelays();
            // The wait above can run out with nothing armed, and front() on an empty vector would
            // be undefined.
            if (!delays.empty()) waits.push_back(delays.front());
            timers.fireNext();
        }
        test::waitFor(future, 5s);
        return waits;
    }
};

// Retryable and not timed out, so the status is the only thing that can change how it is classed.
SourceError unreachable(std::optional<int> status = std::nullopt) {
    return SourceError(QStringLiteral("Sunucuya bağlanılamadı."), QStringLiteral("sourceServerUnreachable"), status,
                       true, false);
}

TEST_F(RetryTransient, ThreeTransientFailuresWaitOneThenTwoSecondsAndTheLastOneReachesTheCaller) {
    // The third failure is a timeout, unlike the first two, so the check at the end can tell that
    // the last error came out and not an earlier one. Call 0 fails and waits 1000 ms, call 1 fails
    // and waits 2000 ms, call 2 fails and ends the loop with no further wait.
    Script script{{err(unreachable()), err(unreachable()), err(SourceError::timeout())}};
    auto future = retryTransient<int>(
        script.operation(), [] { return false; }, timers, &context);
    EXPECT_EQ(drive(future), (std::vector<int>{1000, 2000}));
    EXPECT_EQ(script.calls, 3);
    const auto failure = test::error(future);
    // Has to stop the test here, because rethrowing a null pointer is undefined.
    ASSERT_TRUE(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const SourceError& e) {
        EXPECT_TRUE(e.timedOut());
    }
}

TEST_F(RetryTransient, OneSocketFailureThenSuccessAfterOneWait) {
    Script script{{err(net::FetchError(net::FetchError::Kind::transport, QStringLiteral("refused")))}};
    auto future = retryTransient<int>(
        script.operation(), [] { return false; }, timers, &context);
    EXPECT_EQ(drive(future), (std::vector<int>{1000}));
    // Asserted before result() is read, since asking a failed QFuture for its result throws the
    // stored exception.
    ASSERT_FALSE(test::error(future));
    EXPECT_EQ(future.result(), 7);
    EXPECT_EQ(script.calls, 2);
}

TEST_F(RetryTransient, CancelTestDecidesBeforeEachAttemptAndAfterEachFailure) {
    {  // cancelled from the start: never called
        Script script{{}};
        auto future = retryTransient<int>(
            script.operation(), [] { return true; }, timers, &context);
        drive(future);
        EXPECT_EQ(script.calls, 0);
        EXPECT_THROW(std::rethrow_exception(test::error(future)), CatalogRetryCancelled);
    }
    {  // cancelled during the 1 s wait: no second attempt
        Script script{{err(unreachable())}};
        bool cancel = false;
        auto future = retryTransient<int>(
            script.operation(), [&] { return cancel; }, timers, &context);
        // Makes sure the first attempt is over and its wait has begun. Setting the flag any
        // earlier could cancel before the first call and leave the count at 0.
        ASSERT_TRUE(test::waitUntil([&] { return timers.armedCount() == 1; }, 5s));
        cancel = true;
        drive(future);
        EXPECT_EQ(script.calls, 1);
        EXPECT_THROW(std::rethrow_exception(test::error(future)), CatalogRetryCancelled);
    }
    {  // cancelled right after a transient failure: that failure goes through
        Script script{{err(unreachable())}};
        // The test answers false before the first attempt, when calls is 0, and true right after
        // it. The loop then passes on the original SourceError instead of CatalogRetryCancelled,
        // and arms no wait.
        auto future = retryTransient<int>(
            script.operation(), [&] { return script.calls > 0; }, timers, &context);
        EXPECT_TRUE(drive(future).empty());
        EXPECT_THROW(std::rethrow_exception(test::error(future)), SourceError);
    }
}

TEST_F(RetryTransient, TimeoutsAreRetriedOnlyWhenAsked) {
    for (const bool retryTimeouts : {true, false}) {
        // One timeout, then success: with retries on there are two calls, with retries off the
        // first timeout ends the loop. The flag thus overrules isTransientCatalogError, which
        // counts a timeout as transient.
        Script script{{err(SourceError::timeout())}};
        auto future = retryTransient<int>(
            script.operation(), [] { return false; }, timers, &context, retryTimeouts);
        drive(future);
        EXPECT_EQ(script.calls, retryTimeouts ? 2 : 1);
    }
}

TEST_F(RetryTransient, ContextGoneDuringAWaitEndsAbandoned) {
    Script script{{err(unreachable())}};
    // A separate owner is needed because the fixture's context lives until the test is over and
    // can't be destroyed during a wait.
    auto owner = std::make_unique<QObject>();
    auto future = retryTransient<int>(
        script.operation(), [] { return false; }, timers, owner.get());
    ASSERT_TRUE(test::waitUntil([&] { return timers.armedCount() == 1; }, 5s));
    owner.reset();
    timers.fireNext();
    // The future has to finish even though its owner is gone; otherwise a caller waiting on it
    // would hang.
    ASSERT_TRUE(test::waitFor(future, 5s));
    EXPECT_EQ(script.calls, 1);
    EXPECT_THROW(std::rethrow_exception(test::error(future)), Abandoned);
}

// The two flags are separate answers, not opposites. An error may be neither, but no row has both.
struct ClassCase {
    const char* name;
    std::exception_ptr error;
    bool transient;
    bool permanent;
};

TEST(CatalogErrorClasses, TransientAndPermanent) {
    auto status = [](int s) { return err(unreachable(s)); };
    // The same status can count differently by source: 429 and 408 are transient for a playlist,
    // but neither transient nor permanent for an unreachable server. A 404 is permanent for both.
    const ClassCase cases[] = {
        {"unreachable, no status", err(unreachable()), true, false},
        {"unreachable 503", status(503), true, false},
        {"unreachable 404", status(404), false, true},
        {"unreachable 429", status(429), false, false},
        {"unreachable 403", status(403), false, true},
        {"unreachable 408", status(408), false, false},
        {"not retryable unreachable", err(SourceError::undecodableReply()), false, true},
        {"too large reply", err(SourceError::replyTooLarge()), false, true},
        {"auth failed", err(SourceError::authFailed()), false, true},
        {"credentials missing", err(SourceError::credentialsMissing()), false, true},
        {"mac rejected", err(SourceError::stbMacRejected()), false, true},
        {"unavailable", err(SourceError::sourceNoLongerAvailable()), false, false},
        {"invalid server", err(SourceError::invalidServer()), false, false},
        {"timeout", err(SourceError::timeout()), true, false},
        {"fetch idle timeout", err(net::FetchError(net::FetchError::Kind::idleTimeout, {})), true, false},
        {"fetch transport", err(net::FetchError(net::FetchError::Kind::transport, {})), true, false},
        {"fetch status", err(net::FetchError(net::FetchError::Kind::httpStatus, {}, 500)), false, false},
        {"playlist download", err(M3uLoadException::downloadFailed({}, false, true)), true, false},
        {"playlist 503", err(M3uLoadException::httpStatus(503, {})), true, false},
        {"playlist 404", err(M3uLoadException::httpStatus(404, {})), false, true},
        {"playlist 429", err(M3uLoadException::httpStatus(429, {})), true, false},
        {"playlist 408", err(M3uLoadException::httpStatus(408, {})), true, false},
        {"playlist too large", err(M3uLoadException::tooLarge()), false, true},
        {"playlist parse", err(M3uLoadException::parseFailed({})), false, true},
        {"no playable stream", err(M3uLoadException::noPlayableStream()), false, true},
        {"playlist empty", err(M3uLoadException::empty({})), false, false},
        {"other", err(std::runtime_error("x")), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isTransientCatalogError(c.error), c.transient) << c.name;
        EXPECT_EQ(isPermanentCatalogError(c.error), c.permanent) << c.name;
    }
}

}  // namespace
