#pragma once

// Splits [0, n) into chunks and runs `f(begin, end)` for each on the worker pool; the calling
// thread takes part, so this is safe from inside a pool task. Returns when all chunks ran; the
// first exception a chunk threw is then rethrown as it was.

#include "core/util/async.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <exception>
#include <vector>

namespace oxlen {

template <class F>
void parallelFor(qsizetype n, qsizetype chunkSize, F&& f) {
    if (n <= 0) return;
    const qsizetype chunks = (n + chunkSize - 1) / chunkSize;
    if (chunks == 1) {
        f(qsizetype(0), n);
        return;
    }
    std::vector<qsizetype> starts(static_cast<size_t>(chunks));
    for (qsizetype c = 0; c < chunks; ++c) starts[static_cast<size_t>(c)] = c * chunkSize;
    std::vector<std::exception_ptr> errors(static_cast<size_t>(chunks));
    QtConcurrent::blockingMap(&workerPool(), starts, [&](qsizetype begin) {
        try {
            f(begin, std::min(n, begin + chunkSize));
        } catch (...) {
            errors[static_cast<size_t>(begin / chunkSize)] = std::current_exception();
        }
    });
    for (const std::exception_ptr& error : errors)
        if (error) std::rethrow_exception(error);
}

}  // namespace oxlen
