#pragma once

// The one place where handled errors would go to a crash-report service. No such service is built
// in, so the hook is unavailable: it keeps and sends nothing, and a handled error leaves only one
// warning (its category and type name, never its message). A backend given at construction makes
// it available, for tests of the active rules.

#include "core/util/clock.h"

#include <QFuture>
#include <QHash>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>

namespace oxlen {

struct CrashEvent {
    QString level;           // "warning"
    QString exceptionType;   // the error's type name, at most 100 characters
    QString exceptionValue;  // the category, then " (detail)" when the error has a valid one
    QString mechanism;       // "handled"
    bool handled = true;
};

class CrashReportingBackend {
public:
    virtual ~CrashReportingBackend() = default;
    virtual QFuture<void> captureEvent(const CrashEvent& event) = 0;
};

// Errors that carry a short, secret-free detail worth attaching to a report.
class HandledErrorDetail {
public:
    virtual ~HandledErrorDetail() = default;
    virtual QString reportDetail() const = 0;
};

class CrashReporting {
public:
    // Without a backend the hook is unavailable.
    explicit CrashReporting(const Clock& clock, CrashReportingBackend* backend = nullptr);

    bool isAvailable() const { return backend_ != nullptr; }
    bool isEnabled() const { return enabled_; }
    bool isStarted() const { return started_; }

    // `loadEnabled` reads the crash-report switch; it is not called while the hook is unavailable.
    QFuture<void> start(const std::function<bool()>& loadEnabled);
    QFuture<void> setEnabled(bool enabled);
    // Always completes normally.
    QFuture<void> reportHandled(const QString& category, const std::exception_ptr& error);

    static constexpr int kMaxCategories = 32;
    static constexpr std::int64_t kRateLimitMs = 3600 * 1000;

    // The demangled runtime type name of the error ("" for none).
    static QString typeName(const std::exception_ptr& error);

private:
    const Clock& clock_;
    CrashReportingBackend* backend_;
    QHash<QString, std::int64_t> lastReportMs_;
    bool enabled_ = false;
    bool started_ = false;
};

}  // namespace oxlen
