/*
 * Turns a handled exception into a small event for the backend, or into a log warning while
 * reporting is not active. An event has to pass the availability, switch and start checks, then
 * the form of its category, then the limits on rate and number of categories. start must have run
 * to its end before events go out, while setEnabled may flip the switch at other times.
 */
#include "core/services/app/crash_reporting.h"

#include "core/util/async.h"
#include "core/util/log.h"

#include <QRegularExpression>

#include <cxxabi.h>
#include <cstdlib>
#include <memory>

namespace oxlen {

namespace {

// An exception_ptr cannot be inspected directly, so the error is thrown again and caught by the
// detail interface. A detail that does not fit the pattern is dropped whole, and the event goes
// without it.
std::optional<QString> detailOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const HandledErrorDetail& e) {
        static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_, ]{1,80}$"));
        const QString detail = e.reportDetail();
        if (valid.match(detail).hasMatch()) return detail;
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace

CrashReporting::CrashReporting(const Clock& clock, CrashReportingBackend* backend) : clock_(clock), backend_(backend) {}

QFuture<void> CrashReporting::start(const std::function<bool()>& loadEnabled) {
    if (!isAvailable()) return doneFuture();
    try {
        // If loadEnabled throws, both assignments are skipped: a first start leaves the hook
        // unstarted, and the future still completes normally.
        enabled_ = loadEnabled && loadEnabled();
        started_ = true;
    } catch (...) {
    }
    return doneFuture();
}

QFuture<void> CrashReporting::setEnabled(bool enabled) {
    if (isAvailable()) enabled_ = enabled;
    return doneFuture();
}

QString CrashReporting::typeName(const std::exception_ptr& error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (...) {
        // Gives the runtime type even of an exception that does not derive from std::exception.
        const std::type_info* type = abi::__cxa_current_exception_type();
        if (!type) return {};
        int status = 0;
        // The demangled name is allocated with malloc, hence std::free as the deleter.
        std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                    std::free);
        return QString::fromUtf8(status == 0 && name ? name.get() : type->name());
    }
}

QFuture<void> CrashReporting::reportHandled(const QString& category, const std::exception_ptr& error) {
    try {
        if (!isAvailable() || !enabled_ || !started_) {
            qCWarning(logApp).noquote() << "handled error:" << category.left(40) << typeName(error);
            return doneFuture();
        }
        static const QRegularExpression validCategory(QStringLiteral("^[a-z](?:[a-z_]{0,38}[a-z])?$"));
        if (!validCategory.match(category).hasMatch()) return doneFuture();
        const std::int64_t now = clock_.nowMs();
        const auto last = lastReportMs_.constFind(category);
        if (last != lastReportMs_.constEnd()) {
            // After a report at 10:00 one at 10:59 is dropped and one at 11:00 goes out. A last
            // time later than now means the clock was set back, and the report is let through.
            if (*last <= now && now - *last < kRateLimitMs) return doneFuture();
        } else if (lastReportMs_.size() >= kMaxCategories) {
            // Entries are not removed, so once 32 categories are known a new one is refused while
            // the known ones go on.
            return doneFuture();
        }
        // Stored before sending, so a failed send uses up the hour as well.
        lastReportMs_.insert(category, now);
        CrashEvent event;
        event.level = QStringLiteral("warning");
        event.exceptionType = typeName(error).left(100);
        event.exceptionValue = category;
        if (const auto detail = detailOf(error))
            event.exceptionValue += QStringLiteral(" (") + *detail + QLatin1Char(')');
        event.mechanism = QStringLiteral("handled");
        event.handled = true;
        QFuture<void> sent = backend_->captureEvent(event);
        // The result always completes normally, whatever the backend answers.
        return sent.onFailed([] {});
    } catch (...) {
    }
    return doneFuture();
}

}  // namespace oxlen
