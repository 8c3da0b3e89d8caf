#pragma once

// A kind's wait for a pending result: the event loop turns until it is there.

#include <QCoreApplication>
#include <QFuture>

#include <type_traits>

namespace oxlen::bench {

template <class T>
T await(QFuture<T> future) {
    while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if constexpr (!std::is_void_v<T>)
        return future.result();
    else
        future.waitForFinished();
}

}  // namespace oxlen::bench
