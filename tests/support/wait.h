#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFuture>
#include <QThread>

#include <chrono>
#include <functional>

namespace oxlen::test {

// Runs the event loop until `done()` holds or `limit` has passed; true when it held.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    QDeadlineTimer deadline(limit);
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
bool waitFor(const QFuture<T>& future, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return waitUntil([&] { return future.isFinished(); }, limit);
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
