#pragma once

// Every wait of the tests is bounded: it runs the event loop up to a limit and then fails the test
// with a message instead of blocking. Limits are written for a plain build; timeScale() stretches
// them for the sanitizer build, which runs the same work several times slower (more on a busy
// machine). Never block on a future that may not have finished (waitForFinished(), result()):
// take what it ended with through await(), value() or error().

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFuture>
#include <QString>
#include <QThread>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

namespace oxlen::test {

// How many times longer work takes in this build than in a plain one.
constexpr int timeScale() {
#if defined(__SANITIZE_ADDRESS__)
    return 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return 4;
#else
    return 1;
#endif
#else
    return 1;
#endif
}

// A limit written for a plain build, for this one.
constexpr std::chrono::milliseconds scaled(std::chrono::milliseconds limit) {
    return limit * timeScale();
}

// The limit of a wait that gives none.
inline constexpr std::chrono::milliseconds kWaitLimit = std::chrono::seconds(10);

// Runs the event loop until `done()` holds or the (scaled) `limit` has passed; true when it held.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kWaitLimit) {
    QDeadlineTimer deadline(scaled(limit));
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!done()) QThread::usleep(200);
    }
    return true;
}

// Runs the event loop until the future has finished (bounded); true when it did.
template <class T>
bool waitFor(const QFuture<T>& future, std::chrono::milliseconds limit = kWaitLimit) {
    return waitUntil([&] { return future.isFinished(); }, limit);
}

// Thrown by await() once the test has failed because a future did not finish, so that nothing
// after it blocks on that future.
class WaitTimedOut : public std::runtime_error {
public:
    explicit WaitTimedOut(const std::string& what) : std::runtime_error(what) {}
};

namespace detail {
inline void timedOut(const std::string& message, const std::source_location& where) {
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << message;
    throw WaitTimedOut(message);
}
}  // namespace detail

// The value of a future that a bounded wait has just driven (rethrows its failure); one still
// running fails the test and throws WaitTimedOut instead of blocking.
template <class T>
T finishedResult(const QFuture<T>& future, const std::source_location& where = std::source_location::current()) {
    if (!future.isFinished()) detail::timedOut("the future has not finished", where);
    QFuture<T> finished = future;
    if constexpr (std::is_void_v<T>) {
        finished.waitForFinished();  // finished: only rethrows
    } else {
        return finished.result();
    }
}

// The future's value once it has finished (the event loop runs meanwhile); rethrows its failure.
// A future still running after the (scaled) limit fails the test and throws WaitTimedOut.
template <class T>
T await(const QFuture<T>& future, std::chrono::milliseconds limit = kWaitLimit,
        const std::source_location& where = std::source_location::current()) {
    if (!waitFor(future, limit))
        detail::timedOut("the future did not finish within " + std::to_string(scaled(limit).count()) + " ms", where);
    return finishedResult(future, where);
}

// The failure a future ended with, null when it succeeded (the event loop runs meanwhile). A future
// still running after the (scaled) limit fails the test and throws WaitTimedOut.
template <class T>
std::exception_ptr error(const QFuture<T>& future, std::chrono::milliseconds limit = kWaitLimit,
                         const std::source_location& where = std::source_location::current()) {
    try {
        await(future, limit, where);
    } catch (const WaitTimedOut&) {
        throw;
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// The text of a failure (its what()), "" for none.
inline QString errorText(const std::exception_ptr& failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("a failure that is no std::exception");
    }
    return {};
}

// The text of the failure a future ended with, "" when it succeeded.
template <class T>
QString errorText(const QFuture<T>& future, std::chrono::milliseconds limit = kWaitLimit,
                  const std::source_location& where = std::source_location::current()) {
    return errorText(error(future, limit, where));
}

// The failure a future ended with, as the E it is; nothing when it succeeded. A failure of another
// kind fails the test (with its text) and gives nothing too.
template <class E, class T>
std::optional<E> errorAs(const QFuture<T>& future, std::chrono::milliseconds limit = kWaitLimit,
                         const std::source_location& where = std::source_location::current()) {
    const std::exception_ptr failure = error(future, limit, where);
    if (!failure) return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const E& e) {
        return e;
    } catch (...) {
    }
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << "failed with another error: " << errorText(failure).toStdString();
    return std::nullopt;
}

// The value of a future that is to succeed (true for a future without one); its failure fails the
// test, with its text, and gives nothing (false).
template <class T>
std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value(
    const QFuture<T>& future, std::chrono::milliseconds limit = kWaitLimit,
    const std::source_location& where = std::source_location::current()) {
    try {
        if constexpr (std::is_void_v<T>) {
            await(future, limit, where);
            return true;
        } else {
            return await(future, limit, where);
        }
    } catch (const WaitTimedOut&) {
        throw;
    } catch (...) {
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
            << "failed with " << errorText(std::current_exception()).toStdString();
    }
    return {};
}

// Runs the event loop for a while, for checks that something does not happen.
inline void spin(std::chrono::milliseconds duration) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < duration.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
}

}  // namespace oxlen::test
