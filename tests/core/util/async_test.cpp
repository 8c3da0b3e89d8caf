#include "core/util/async.h"

#include "support/futures.h"
#include "support/log_capture.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace oxlen;
using namespace std::chrono_literals;

namespace {

struct CustomError : std::exception {
    explicit CustomError(int c) : code(c) {}
    int code;
};

TEST(CancelToken, FiresOnceInOrderAndLateCallbacksRunAtOnce) {
    CancelToken token;
    std::vector<int> calls;
    token.onCancel([&] { calls.push_back(1); });
    const auto removed = token.onCancel([&] { calls.push_back(2); });
    token.onCancel([&] { calls.push_back(3); });
    token.remove(removed);
    EXPECT_FALSE(token.isCancelled());
    const CancelToken copy = token;
    copy.cancel();
    token.cancel();
    EXPECT_TRUE(token.isCancelled());
    EXPECT_EQ(calls, (std::vector<int>{1, 3}));
    token.onCancel([&] { calls.push_back(4); });
    EXPECT_EQ(calls, (std::vector<int>{1, 3, 4}));
}

TEST(CancelToken, ACallbackThatThrowsDoesNotStopTheOthers) {
    CancelToken token;
    int ran = 0;
    token.onCancel([] { throw std::runtime_error("x"); });
    token.onCancel([&] { ++ran; });
    token.cancel();
    EXPECT_EQ(ran, 1);
}

TEST(RunOnWorker, ResultsAndExceptionsKeepTheirTypes) {
    auto ok = runOnWorker([] { return QThread::currentThread() != QCoreApplication::instance()->thread(); });
    ASSERT_TRUE(test::waitFor(ok));
    EXPECT_TRUE(ok.result());

    auto failing = runOnWorker([]() -> int { throw CustomError(7); });
    ASSERT_TRUE(test::waitFor(failing));
    try {
        failing.result();
        FAIL() << "no exception";
    } catch (const CustomError& e) {
        EXPECT_EQ(e.code, 7);
    }
}

TEST(ThenOn, ContinuesOnTheContextThreadAndIsDroppedWhenTheContextIsGone) {
    auto context = std::make_unique<QObject>();
    bool onUiThread = false;
    auto chained = thenOn(runOnWorker([] { return 5; }), context.get(), [&](QFuture<int> f) {
        onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        return f.result() * 2;
    });
    ASSERT_TRUE(test::waitFor(chained));
    EXPECT_TRUE(onUiThread);
    EXPECT_EQ(chained.result(), 10);

    QPromise<int> promise;
    promise.start();
    bool ran = false;
    auto late = thenOn(promise.future(), context.get(), [&](QFuture<int>) {
        ran = true;
        return 0;
    });
    context.reset();
    promise.addResult(1);
    promise.finish();
    test::waitUntil([&] { return late.isFinished(); }, 500ms);
    EXPECT_FALSE(ran);
}

TEST(YieldToLoop, CompletesOnALaterTurn) {
    QObject context;
    auto f = yieldToLoop(&context);
    EXPECT_FALSE(f.isFinished());
    ASSERT_TRUE(test::waitFor(f));
}

TEST(WaitFor, IsBounded) {
    QPromise<int> never;
    never.start();
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(test::waitFor(never.future(), 50ms));
    EXPECT_LT(t.elapsed(), 5000);
    never.finish();
}

// The failures a statement reports, caught instead of failing this test.
template <class F>
std::vector<std::string> failuresOf(F&& statement) {
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        statement();
    }
    std::vector<std::string> messages;
    for (int i = 0; i < results.size(); ++i) messages.push_back(results.GetTestPartResult(i).message());
    return messages;
}

TEST(Await, FailsTheTestWithAMessageInsteadOfBlockingOnAnUnfinishedFuture) {
    QPromise<int> never;
    never.start();
    QElapsedTimer t;
    t.start();
    bool thrown = false;
    // A fixture that takes the value of what it waited for: without a bound it would block here.
    const std::vector<std::string> waited = failuresOf([&] {
        try {
            (void)test::await(never.future(), 50ms);
        } catch (const test::WaitTimedOut&) {
            thrown = true;
        }
    });
    EXPECT_TRUE(thrown);
    EXPECT_LT(t.elapsed(), 5000);
    ASSERT_EQ(waited.size(), 1u);
    EXPECT_NE(waited[0].find("did not finish within"), std::string::npos) << waited[0];

    // A wait that has already run out (an EXPECT that failed) is not followed by a block either.
    thrown = false;
    const std::vector<std::string> taken = failuresOf([&] {
        try {
            (void)test::finishedResult(never.future());
        } catch (const test::WaitTimedOut&) {
            thrown = true;
        }
    });
    EXPECT_TRUE(thrown);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_NE(taken[0].find("the future has not finished"), std::string::npos) << taken[0];
    never.finish();

    // Finished futures give their value or their own failure.
    EXPECT_EQ(test::await(readyFuture(5)), 5);
    EXPECT_THROW(test::await(failedFuture<void>(std::make_exception_ptr(CustomError(1)))), CustomError);
    EXPECT_NO_THROW(test::await(runOnWorker([] {})));
}

TEST(Await, LimitsAreLongerInTheSanitizerBuild) {
    // The sanitizer's runtime is in the program exactly when the build is one.
    const bool sanitized = dlsym(RTLD_DEFAULT, "__asan_init") != nullptr;
    EXPECT_EQ(test::timeScale() > 1, sanitized);
    EXPECT_EQ(test::scaled(10s), 10s * test::timeScale());
}

TEST(ReadyAndFailedFutures, CarryValueOrError) {
    EXPECT_EQ(readyFuture(3).result(), 3);
    auto f = failedFuture<int>(std::make_exception_ptr(CustomError(2)));
    EXPECT_THROW(f.result(), CustomError);
}

}  // namespace

namespace {

TEST(ThenOn, ChainsAFutureReturningStepAndPassesErrorsThrough) {
    QObject context;
    auto chained = thenOn(readyFuture(2), &context, [&](QFuture<int> f) {
        const int v = f.result();
        return thenOn(runOnWorker([v] { return v + 1; }), &context, [](QFuture<int> g) { return g.result() * 10; });
    });
    ASSERT_TRUE(test::waitFor(chained));
    EXPECT_EQ(chained.result(), 30);

    auto failing = thenOn(failedFuture<int>(std::make_exception_ptr(CustomError(4))), &context,
                          [](QFuture<int> f) { return f.result() + 1; });
    ASSERT_TRUE(test::waitFor(failing));
    EXPECT_THROW(failing.result(), CustomError);

    auto voidChain = thenOn(readyFuture(1), &context, [&](QFuture<int>) { return yieldToLoop(&context); });
    ASSERT_TRUE(test::waitFor(voidChain));
    EXPECT_NO_THROW(voidChain.waitForFinished());
}

}  // namespace

TEST(Guarded, LogsTheExceptionTypeAndItsMaskedText) {
    oxlen::test::LogCapture log;
    guarded([] {});
    guarded([] {
        throw std::runtime_error(
            "GET http://viewer:Pw5ecretX@h.example:8080/live/viewer/Pw5ecretX/1.ts?token=Tok3nValue failed; "
            "mac=00:1A:79:12:34:56 password=Pw5ecretX");
    });
    guarded([] { throw 42; });
    const QStringList warnings = log.warnings("oxlen.async");
    ASSERT_EQ(warnings.size(), 2) << log.text().toStdString();
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("std::runtime_error"))) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("GET http://h.example:8080/*** failed")))
        << warnings[0].toStdString();
    for (const char* secret : {"Pw5ecretX", "viewer", "Tok3nValue", "00:1A:79:12:34:56"})
        EXPECT_FALSE(log.text().contains(QString::fromLatin1(secret))) << secret << "\n" << log.text().toStdString();
    EXPECT_TRUE(warnings[1].contains(QStringLiteral("unknown exception"))) << warnings[1].toStdString();
}
