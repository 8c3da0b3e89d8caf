#pragma once

// Test helpers around SourceError: readable gtest output and the error of a failed future.

#include "core/services/m3u/m3u_load_exception.h"
#include "core/services/xtream/source_error.h"
#include "support/futures.h"

#include <QFuture>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace oxlen {

inline void PrintTo(const SourceError& e, std::ostream* os) {
    *os << e.code().toStdString() << " \"" << e.message().toStdString() << "\"";
    if (e.statusCode()) *os << " status=" << *e.statusCode();
    *os << " retryable=" << e.retryable() << " timedOut=" << e.timedOut();
    if (e.detail()) *os << " detail=" << static_cast<int>(*e.detail());
    if (e.expiresAt()) *os << " expiresAt=" << e.expiresAt()->toSecsSinceEpoch();
}

namespace test {

// The stable code of a failure (a source or playlist error), else its text; empty without one.
inline QString codeOf(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const SourceError& e) {
        return e.code();
    } catch (const M3uLoadException& e) {
        return e.code();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// Waits for the future; the SourceError it failed with, or nothing when it succeeded or failed
// otherwise (the test then fails).
template <class T>
std::optional<SourceError> sourceErrorOf(const QFuture<T>& future, std::chrono::milliseconds limit = kWaitLimit,
                                         const std::source_location& where = std::source_location::current()) {
    if (!error(future, limit, where)) {
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << "succeeded";
        return std::nullopt;
    }
    return errorAs<SourceError>(future, limit, where);
}

// A loopback port on which nothing listens: connections to it are refused.
inline quint16 closedLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

}  // namespace test
}  // namespace oxlen
