/*
 * Reports handled exceptions to CrashReporting with a hand-moved clock and a recording backend,
 * and checks what is sent, what is logged and what is held back. A test builds the hook on the
 * clock and, where sending is wanted, on the backend; it then calls start() with a loader whose
 * answer switches reporting on, and hands over exceptions together with a category name. With no
 * backend the hook is unavailable and the Qt message log is the one trace left to inspect. Events
 * pile up in the backend, so tests compare sizes before and after or clear the list between steps.
 */
#include "core/services/app/crash_reporting.h"
#include "support/futures.h"
#include "support/manual_time.h"
#include "support/qstring_printer.h"

#include <QMutex>
#include <QPromise>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace oxlen;

namespace {

struct RecordingBackend final : CrashReportingBackend {
    std::vector<CrashEvent> events;
    bool fail = false;
    // The event is stored before the outcome is chosen, so a failing send is counted like a good
    // one. The returned future is already finished, which spares the tests an event loop.
    QFuture<void> captureEvent(const CrashEvent& event) override {
        events.push_back(event);
        QPromise<void> p;
        p.start();
        if (fail) p.setException(std::make_exception_ptr(std::runtime_error("send failed")));
        // Without finish() the destructor of p would cancel the future, and a good send would look
        // like a cancelled one.
        p.finish();
        return p.future();
    }
};

// Two bases on purpose: runtime_error makes it an ordinary exception, and HandledErrorDetail
// offers the text that may go in the event beside the category.
struct PlayerOpenFailure final : std::runtime_error, HandledErrorDetail {
    QString detail;
    explicit PlayerOpenFailure(QString d) : std::runtime_error("open failed"), detail(std::move(d)) {}
    QString reportDetail() const override { return detail; }
};

std::exception_ptr someError() {
    // The text is a marker: the log test searches the lines for it and must not find it.
    return std::make_exception_ptr(std::runtime_error("secret text"));
}

// Qt takes a plain function as message handler, so the target list has to be reachable from
// outside the test body.
QtMessageHandler previousHandler = nullptr;
QStringList* captured = nullptr;
void capture(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (captured) captured->append(message);
}

TEST(CrashReporting, UnavailableHookSendsAndKeepsNothingAndLogsNoMessage) {
    test::ManualClock clock;
    CrashReporting hook(clock);
    EXPECT_FALSE(hook.isAvailable());
    bool loaderCalled = false;
    // The assignment is also the loader's answer, true. If the loader ran, both the flag and
    // isEnabled() would show it.
    test::await(hook.start([&] { return loaderCalled = true; }));
    test::await(hook.setEnabled(true));
    EXPECT_FALSE(loaderCalled);
    EXPECT_FALSE(hook.isEnabled());
    EXPECT_FALSE(hook.isStarted());

    QStringList log;
    captured = &log;
    previousHandler = qInstallMessageHandler(capture);
    // The clock stands still and the category stays the same, yet 100 lines are expected: the
    // hourly limit on sending does not thin out the log.
    for (int i = 0; i < 100; ++i) {
        auto done = hook.reportHandled(QStringLiteral("storage_write_failed"), someError());
        EXPECT_TRUE(done.isFinished());
    }
    // The old handler returns before the assertions, because a failed ASSERT leaves the function
    // and would keep a pointer to the local list in use.
    qInstallMessageHandler(previousHandler);
    captured = nullptr;
    ASSERT_EQ(log.size(), 100);
    EXPECT_TRUE(log.front().contains(u"storage_write_failed"));
    EXPECT_TRUE(log.front().contains(u"std::runtime_error"));
    for (const QString& line : log) EXPECT_FALSE(line.contains(u"secret text"));
}

TEST(CrashReporting, ActiveRulesCategoryRateLimitAndMemory) {
    test::ManualClock clock;
    RecordingBackend backend;
    CrashReporting hook(clock, &backend);
    test::await(hook.start([] { return true; }));
    ASSERT_TRUE(hook.isEnabled() && hook.isStarted());

    // Accepted names are lower-case letters with underscores inside, neither first nor last, up to
    // 40 characters. The two long names are the 26 letters plus 14 or 15 more, so they sit on both
    // sides of the limit.
    const struct {
        const char* category;
        bool sent;
    } categories[] = {{"storage_write_failed", true},
                      {"Storage", false},
                      {"storage-failed", false},
                      {"a", true},
                      {"_a", false},
                      {"a_", false},
                      {"abcdefghijklmnopqrstuvwxyzabcdefghijklmn", true},     // 40
                      {"abcdefghijklmnopqrstuvwxyzabcdefghijklmno", false}};  // 41
    for (const auto& c : categories) {
        const auto before = backend.events.size();
        test::await(hook.reportHandled(QString::fromUtf8(c.category), someError()));
        // No category appears twice in the table, so the hourly limit cannot hide a name that was
        // accepted.
        EXPECT_EQ(backend.events.size() - before, c.sent ? 1u : 0u) << c.category;
    }
    backend.events.clear();

    test::await(hook.reportHandled(QStringLiteral("a"), someError()));
    EXPECT_TRUE(backend.events.empty());  // within the hour
    // Exactly one hour is enough; the limit does not need a second more.
    clock.advance(std::chrono::seconds(3600));
    test::await(hook.reportHandled(QStringLiteral("a"), someError()));
    EXPECT_EQ(backend.events.size(), 1u);
    backend.events.clear();

    // 3 categories known so far; fill the memory to 32, then a 33rd new one is dropped while known
    // ones still report hourly.
    for (int i = 0; i < 29; ++i) {
        // Builds 29 distinct valid names: i = 0 gives "cataax", 25 gives "catzax" and 26 gives
        // "catabx". With the three accepted above that makes 32.
        const QString category = QStringLiteral("cat") + QChar(u'a' + i % 26) + QChar(u'a' + i / 26) + QChar(u'x');
        test::await(hook.reportHandled(category, someError()));
    }
    EXPECT_EQ(backend.events.size(), 29u);
    test::await(hook.reportHandled(QStringLiteral("newcategory"), someError()));
    EXPECT_EQ(backend.events.size(), 29u);
    clock.advance(std::chrono::seconds(3600));
    test::await(hook.reportHandled(QStringLiteral("storage_write_failed"), someError()));
    EXPECT_EQ(backend.events.size(), 30u);
}

TEST(CrashReporting, EventCarriesTypeCategoryAndOnlyAValidDetail) {
    test::ManualClock clock;
    RecordingBackend backend;
    CrashReporting hook(clock, &backend);
    // The future is not awaited, so the report below depends on start() having taken effect by the
    // time it returns.
    hook.start([] { return true; });
    backend.fail = true;  // a failing send still completes normally
    auto done = hook.reportHandled(QStringLiteral("playback_open_failed"),
                                   std::make_exception_ptr(PlayerOpenFailure(QStringLiteral("engine, code_3"))));
    test::await(done);
    // A QFuture that carries an exception also reports itself cancelled, so this shows that the
    // backend's failure was not passed on.
    EXPECT_FALSE(done.isCanceled());
    ASSERT_EQ(backend.events.size(), 1u);
    const CrashEvent& event = backend.events.front();
    EXPECT_EQ(event.level, "warning");
    EXPECT_EQ(event.mechanism, "handled");
    EXPECT_TRUE(event.handled);
    // The class sits in an unnamed namespace, whose spelling in the type name varies, so just the
    // end is compared.
    EXPECT_TRUE(event.exceptionType.endsWith(u"PlayerOpenFailure")) << event.exceptionType;
    EXPECT_EQ(event.exceptionValue, "playback_open_failed (engine, code_3)");

    // A new category, as the first one is blocked for an hour. The address-like detail is refused
    // and the event goes out with the category alone.
    hook.reportHandled(QStringLiteral("storage_cleanup_failed"),
                       std::make_exception_ptr(PlayerOpenFailure(QStringLiteral("http://x/?p=1"))));
    ASSERT_EQ(backend.events.size(), 2u);
    EXPECT_EQ(backend.events.back().exceptionValue, "storage_cleanup_failed");
}

}  // namespace
