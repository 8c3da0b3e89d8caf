#include "core/util/async.h"
#include "core/util/log.h"

#include "support/futures.h"
#include "support/log_capture.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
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

// Counts the copies made of it (moves are free).
struct Counted {
    Counted() = default;
    Counted(const Counted& other) : copies(other.copies), value(other.value) { ++*copies; }
    Counted(Counted&&) noexcept = default;
    Counted& operator=(const Counted& other) {
        copies = other.copies;
        value = other.value;
        ++*copies;
        return *this;
    }
    Counted& operator=(Counted&&) noexcept = default;
    std::shared_ptr<int> copies = std::make_shared<int>(0);
    int value = 0;
};

TEST(ThenOnTaking, HandsTheInnerValueOnThroughNestedStepsWithoutACopy) {
    QObject context;
    auto made = std::make_shared<int>(0);
    auto nested = [&](auto&& chain) {
        return chain(readyFuture(1), &context, [&, chain](QFuture<int>) {
            return chain(yieldToLoop(&context), &context, [made](QFuture<void>) {
                return runOnWorker([made] {
                    Counted value;
                    value.copies = made;
                    value.value = 7;
                    return value;
                });
            });
        });
    };
    const auto taking = [](auto&&... a) { return thenOnTaking(std::forward<decltype(a)>(a)...); };
    QFuture<Counted> moved = nested(taking);
    ASSERT_TRUE(test::waitFor(moved));
    EXPECT_EQ(moved.takeResult().value, 7);
    EXPECT_EQ(*made, 0);

    // The copying form, for contrast: each step hands a copy on.
    const auto copying = [](auto&&... a) { return thenOn(std::forward<decltype(a)>(a)...); };
    QFuture<Counted> copied = nested(copying);
    ASSERT_TRUE(test::waitFor(copied));
    EXPECT_EQ(copied.takeResult().value, 7);
    EXPECT_GE(*made, 2);

    auto failing = thenOnTaking(readyFuture(1), &context,
                                [](QFuture<int>) { return runOnWorker([]() -> Counted { throw CustomError(5); }); });
    ASSERT_TRUE(test::waitFor(failing));
    EXPECT_THROW(failing.waitForFinished(), CustomError);

    // The context goes while the inner step runs: the chain ends with Abandoned.
    auto gone = std::make_unique<QObject>();
    QPromise<Counted> inner;
    inner.start();
    bool asked = false;
    auto abandoned = thenOnTaking(readyFuture(1), gone.get(), [&](QFuture<int>) {
        asked = true;
        return inner.future();
    });
    ASSERT_TRUE(test::waitUntil([&] { return asked; }));
    gone.reset();
    inner.addResult(Counted{});
    inner.finish();
    ASSERT_TRUE(test::waitFor(abandoned));
    EXPECT_THROW(abandoned.waitForFinished(), Abandoned);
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

namespace {

// The code of the CustomError a finished future failed with; 0 for success, -1 for another error.
template <class T>
int failureCode(QFuture<T> finished) {
    try {
        finished.waitForFinished();
    } catch (const CustomError& e) {
        return e.code;
    } catch (...) {
        return -1;
    }
    return 0;
}

TEST(Attempt, PassesResultsOnAndTurnsEveryThrowIntoAFailedFuture) {
    QPromise<int> pending;
    pending.start();
    QFuture<int> passed = attempt([&] { return pending.future(); });
    EXPECT_FALSE(passed.isFinished());  // the same pending future, not a copy of its state
    pending.addResult(7);
    pending.finish();
    EXPECT_EQ(passed.result(), 7);

    const QFuture<QString> value = attempt([] { return QStringLiteral("v"); });
    ASSERT_TRUE(value.isFinished());
    EXPECT_EQ(value.result(), QStringLiteral("v"));
    QFuture<void> nothing = attempt([] {});
    ASSERT_TRUE(nothing.isFinished());
    EXPECT_EQ(failureCode(nothing), 0);

    // Whatever the shape of `fn`, its throw is the future's failure, with its own type.
    QFuture<int> future = attempt([]() -> QFuture<int> { throw CustomError(1); });
    QFuture<int> plain = attempt([]() -> int { throw CustomError(2); });
    QFuture<void> none = attempt([] { throw CustomError(3); });
    ASSERT_TRUE(future.isFinished() && plain.isFinished() && none.isFinished());
    EXPECT_EQ(failureCode(future), 1);
    EXPECT_EQ(failureCode(plain), 2);
    EXPECT_EQ(failureCode(none), 3);
}

TEST(InSequence, RunsTheStepsInOrderUnderEachPolicy) {
    struct Case {
        const char* name;
        SequencePolicy policy;
        std::vector<int> started;
        int outcome;  // failureCode of the run
        std::vector<int> reported;
    };
    const std::vector<Case> cases{
        {"stop at the first failure", SequencePolicy::stopAtFirstFailure, {0, 1}, 1, {}},
        {"run all, fail with the first", SequencePolicy::runAllReportFirst, {0, 1, 2, 3}, 1, {1, 2}},
        {"run all and succeed", SequencePolicy::runAllIgnoreFailures, {0, 1, 2, 3}, 0, {1, 2}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QObject context;
        std::vector<int> started;
        std::vector<int> reported;
        // Step 0 ends on a later turn, step 1 fails on a later turn, step 2 throws at once.
        QFuture<void> run = inSequence(
            &context, 4,
            [&](qsizetype i) -> QFuture<void> {
                started.push_back(int(i));
                switch (i) {
                    case 0: return yieldToLoop(&context);
                    case 1: return thenOn(yieldToLoop(&context), &context, [](QFuture<void>) { throw CustomError(1); });
                    case 2: throw CustomError(2);
                    default: return doneFuture();
                }
            },
            k.policy, [&](std::exception_ptr error) { reported.push_back(failureCode(failedFuture<void>(error))); });
        EXPECT_EQ(started, std::vector<int>{0});  // the next step waits for the one before
        ASSERT_TRUE(test::waitFor(run));
        EXPECT_EQ(started, k.started);
        EXPECT_EQ(failureCode(run), k.outcome);
        EXPECT_EQ(reported, k.reported);
    }
}

TEST(InSequence, EndsWithoutTheRemainingStepsWhenTheContextIsGone) {
    auto context = std::make_unique<QObject>();
    QPromise<void> first;
    first.start();
    std::vector<int> started;
    QFuture<void> run = inSequence(
        context.get(), 3,
        [&](qsizetype i) {
            started.push_back(int(i));
            return i == 0 ? first.future() : doneFuture();
        },
        SequencePolicy::runAllIgnoreFailures);
    test::spin(20ms);
    context.reset();
    first.finish();
    test::spin(20ms);
    EXPECT_EQ(started, std::vector<int>{0});
    ASSERT_TRUE(run.isFinished());
    EXPECT_THROW(run.waitForFinished(), Abandoned);

    QObject other;
    const QFuture<void> empty = inSequence(
        &other, 0, [](qsizetype) { return doneFuture(); }, SequencePolicy::stopAtFirstFailure);
    EXPECT_TRUE(empty.isFinished());
}

TEST(Drop, LogsAFailureOnceUnderTheAreaMaskedAndEndsNormally) {
    test::LogCapture log;
    QObject context;
    QFuture<void> failed = drop(
        runOnWorker([] {
            throw std::runtime_error("GET http://viewer:Pw5ecretX@h.example:8080/live/viewer/Pw5ecretX/1.ts failed");
        }),
        &context, logApp(), "the test sync");
    QFuture<void> quiet = drop(runOnWorker([] { return 3; }), &context, logApp(), "the quiet work");
    ASSERT_TRUE(test::waitFor(failed));
    ASSERT_TRUE(test::waitFor(quiet));
    EXPECT_EQ(failureCode(failed), 0);  // the failure stays behind
    EXPECT_EQ(failureCode(quiet), 0);

    const QStringList app = log.warnings("oxlen.app");
    ASSERT_EQ(app.size(), 1) << log.text().toStdString();
    EXPECT_TRUE(app[0].startsWith(QStringLiteral("the test sync failed:"))) << app[0].toStdString();
    EXPECT_TRUE(app[0].contains(QStringLiteral("std::runtime_error"))) << app[0].toStdString();
    for (const char* secret : {"Pw5ecretX", "viewer"})
        EXPECT_FALSE(log.text().contains(QString::fromLatin1(secret))) << secret << "\n" << log.text().toStdString();

    // A future that has ended already, inside its own continuation; an abandoned chain is no failure.
    drop(failedFuture<int>(std::make_exception_ptr(CustomError(1))), logLibrary(), "a finished step");
    drop(failedFuture<void>(std::make_exception_ptr(Abandoned())), logLibrary(), "an abandoned step");
    drop(readyFuture(1), logLibrary(), "a step that worked");
    const QStringList library = log.warnings("oxlen.library");
    ASSERT_EQ(library.size(), 1) << log.text().toStdString();
    EXPECT_TRUE(library[0].startsWith(QStringLiteral("a finished step failed:"))) << library[0].toStdString();
}

TEST(Drop, ALateResultAfterTheContextIsGoneIsNotLookedAt) {
    test::LogCapture log;
    auto context = std::make_unique<QObject>();
    QPromise<int> work;
    work.start();
    QFuture<void> dropped = drop(work.future(), context.get(), logApp(), "the late work");
    context.reset();
    work.setException(std::make_exception_ptr(std::runtime_error("late")));
    work.finish();
    test::spin(20ms);
    ASSERT_TRUE(dropped.isFinished());
    EXPECT_THROW(dropped.waitForFinished(), Abandoned);
    EXPECT_TRUE(log.messages().empty()) << log.text().toStdString();
}

}  // namespace
