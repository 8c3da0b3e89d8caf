#pragma once

// Test helpers around SourceError: readable gtest output and the error of a failed future.

#include "core/services/m3u/m3u_load_exception.h"
#include "core/services/xtream/source_error.h"
#include "support/wait.h"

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
std::optional<SourceError> sourceErrorOf(QFuture<T> future,
                                         std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    if (!waitFor(future, limit)) {
        ADD_FAILURE() << "the future did not finish";
        return std::nullopt;
    }
    try {
        future.waitForFinished();
        if constexpr (!std::is_void_v<T>) (void)future.result();
    } catch (const SourceError& e) {
        return e;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "failed with another error: " << e.what();
        return std::nullopt;
    } catch (...) {
        ADD_FAILURE() << "failed with an unknown error";
        return std::nullopt;
    }
    ADD_FAILURE() << "succeeded";
    return std::nullopt;
}

// Waits for the future and returns its value; the test fails when it failed.
template <class T>
std::optional<T> valueOf(QFuture<T> future, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    if (!waitFor(future, limit)) {
        ADD_FAILURE() << "the future did not finish";
        return std::nullopt;
    }
    try {
        return future.result();
    } catch (const SourceError& e) {
        ADD_FAILURE() << "failed with " << ::testing::PrintToString(e);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "failed with " << e.what();
    }
    return std::nullopt;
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
