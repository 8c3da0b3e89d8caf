/*
 * Checks how begin and end messages turn into a held power request, and how the desktop portal
 * classes behave over a real D-Bus connection. The first group drives the channel through a
 * messenger, with a scripted request in place of the system, so a test decides when and how the
 * system answers. The second group runs the portal classes against a fake portal on a private bus
 * and reads what that portal recorded. Replies and bus traffic arrive through the event loop, so
 * the tests wait for a condition before checking counts.
 */
#include "host/fake_portal.h"
#include "host/host_channels.h"
#include "host/platform/desktop_portal.h"
#include "support/futures.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>

#include <optional>

namespace oxlen::host {
namespace {

using oxlen::test::waitUntil;

// A power request whose system answers when the test says.
class ScriptedPowerRequest : public PowerRequest {
public:
    // Lives outside the request because the channel owns the request through a unique_ptr. The
    // counters therefore stay readable whatever the channel does with the object.
    struct Log {
        int sets = 0;
        int clears = 0;
        std::vector<Done> pending;
        bool answerAtOnce = true;
        bool grant = true;
    };
    explicit ScriptedPowerRequest(Log& log) : log_(log) {}
    void set(const QString& reason, Done done) override {
        // The begin message carries no arguments, so this text has to come from the channel
        // itself.
        EXPECT_EQ(reason, QStringLiteral("Downloading"));
        ++log_.sets;
        // An immediate answer runs done inside set, before set returns, so the channel has to cope
        // with that as well as with an answer kept in pending and given later.
        if (log_.answerAtOnce) {
            done(log_.grant);
        } else {
            log_.pending.push_back(std::move(done));
        }
    }
    void clear() override { ++log_.clears; }

private:
    Log& log_;
};

struct KeepAwakeRig {
    // Declared before the channel so that it is destroyed after it: the requests the channel owns
    // keep a reference to this log.
    ScriptedPowerRequest::Log log;
    int made = 0;
    bool factoryFails = false;
    HostMessenger messenger;
    // The factory captures this, so the rig has to stay at one address for as long as the channel
    // may call it. A null result plays a system without a power service and is not counted in
    // made.
    KeepAwakeChannel channel{[this]() -> std::unique_ptr<PowerRequest> {
        if (factoryFails) return nullptr;
        ++made;
        return std::make_unique<ScriptedPowerRequest>(log);
    }};
    KeepAwakeRig() { messenger.setHandler(QLatin1String(keepAwakeChannel), channel.handler()); }

    // Sends and returns a slot that fills when the reply arrives.
    std::shared_ptr<std::optional<MethodReply>> send(const QString& method) {
        // The reply callback shares ownership of the slot, so a reply that arrives after the
        // caller has dropped its copy still writes to live memory.
        auto slot = std::make_shared<std::optional<MethodReply>>();
        messenger.send(MethodCall{QLatin1String(keepAwakeChannel), method, {}},
                       [slot](const MethodReply& r) { *slot = r; });
        return slot;
    }
    MethodReply call(const QString& method) {
        auto slot = send(method);
        EXPECT_TRUE(waitUntil([&] { return slot->has_value(); }));
        // If the wait ran out, the fallback error lets the caller's own checks fail normally
        // instead of reading an empty optional.
        return slot->value_or(MethodReply::error(QStringLiteral("noReply")));
    }
};

TEST(KeepAwake, BeginTwiceHoldsOneRequestAndOneEndClearsIt) {
    KeepAwakeRig rig;
    EXPECT_TRUE(rig.call(QStringLiteral("end")).isSuccess());  // end without begin
    EXPECT_EQ(rig.log.clears, 0);
    EXPECT_TRUE(rig.call(QStringLiteral("begin")).isSuccess());
    EXPECT_TRUE(rig.call(QStringLiteral("begin")).isSuccess());
    EXPECT_EQ(rig.log.sets, 1);
    EXPECT_TRUE(rig.channel.held());
    EXPECT_TRUE(rig.call(QStringLiteral("end")).isSuccess());
    EXPECT_EQ(rig.log.clears, 1);
    EXPECT_FALSE(rig.channel.held());
    EXPECT_TRUE(rig.call(QStringLiteral("end")).isSuccess());
    EXPECT_EQ(rig.log.clears, 1);
    // The request is made once per window and reused.
    EXPECT_TRUE(rig.call(QStringLiteral("begin")).isSuccess());
    EXPECT_EQ(rig.made, 1);
    // The second hold calls set again on the same object: sets goes from 1 to 2 while made stays
    // at 1.
    EXPECT_EQ(rig.log.sets, 2);
}

TEST(KeepAwake, ARefusalOrNoServiceAnswersUnavailableAndTheNextBeginTriesAgain) {
    KeepAwakeRig rig;
    rig.factoryFails = true;
    MethodReply reply = rig.call(QStringLiteral("begin"));
    EXPECT_EQ(reply.kind, MethodReply::Kind::error);
    EXPECT_EQ(reply.code, QStringLiteral("unavailable"));
    EXPECT_TRUE(reply.message.isEmpty());
    EXPECT_FALSE(reply.details.isValid());

    // Neither kind of failure is remembered. The null factory result leaves made at 0, the refused
    // begin makes the one request, and the granted begin reuses it, so made ends at 1.
    rig.factoryFails = false;
    rig.log.grant = false;
    EXPECT_EQ(rig.call(QStringLiteral("begin")).code, QStringLiteral("unavailable"));
    EXPECT_FALSE(rig.channel.held());
    rig.log.grant = true;
    EXPECT_TRUE(rig.call(QStringLiteral("begin")).isSuccess());
    EXPECT_TRUE(rig.channel.held());
    EXPECT_EQ(rig.made, 1);
}

TEST(KeepAwake, BeginsWaitingForTheSystemShareItsAnswerAndAnEndMeanwhileClearsIt) {
    KeepAwakeRig rig;
    rig.log.answerAtOnce = false;
    auto first = rig.send(QStringLiteral("begin"));
    auto second = rig.send(QStringLiteral("begin"));
    ASSERT_TRUE(waitUntil([&] { return rig.log.sets == 1; }));
    // The wait above ends at the first set, so the loop runs a little longer to give a wrong
    // second set the chance to show up.
    oxlen::test::spin(std::chrono::milliseconds(10));
    EXPECT_EQ(rig.log.sets, 1);
    EXPECT_FALSE(first->has_value());
    auto end = rig.send(QStringLiteral("end"));
    QCoreApplication::processEvents();  // the end is handed over (its reply waits for the begins)
    // One set means one stored callback, and this single answer has to settle both begins and then
    // the end queued behind them.
    rig.log.pending[0](true);
    ASSERT_TRUE(waitUntil([&] { return first->has_value() && second->has_value() && end->has_value(); }));
    EXPECT_TRUE((*first)->isSuccess());
    EXPECT_TRUE((*second)->isSuccess());
    // The end came after the begins: the granted request is given back at once.
    EXPECT_FALSE(rig.channel.held());
    EXPECT_EQ(rig.log.clears, 1);
}

TEST(KeepAwake, OtherMethodsAreNotImplemented) {
    KeepAwakeRig rig;
    // Near misses in case, wording and a trailing space show that method names are matched
    // exactly.
    for (const char* method : {"Begin", "start", "end "}) {
        EXPECT_EQ(rig.call(QString::fromLatin1(method)).kind, MethodReply::Kind::notImplemented) << method;
    }
    EXPECT_EQ(rig.log.sets, 0);
}

TEST(KeepAwake, ReleasingTheWindowClearsAHeldRequest) {
    KeepAwakeRig rig;
    EXPECT_TRUE(rig.call(QStringLiteral("begin")).isSuccess());
    rig.channel.release();
    EXPECT_EQ(rig.log.clears, 1);
    EXPECT_FALSE(rig.channel.held());
}

class KeepAwakePortal : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running, so the bodies can rely on a
        // running bus.
        if (!bus.running()) GTEST_SKIP() << "dbus-daemon is not available";
        service = QStringLiteral("org.oxlen.test.Portal%1").arg(QCoreApplication::applicationPid());
    }
    test::PrivateBus bus;
    QString service;
};

// Returns an empty optional if no answer came in time. That equals neither true nor false, so the
// caller's comparison fails too.
std::optional<bool> setAndWait(PowerRequest& request) {
    std::optional<bool> result;
    request.set(QStringLiteral("Downloading"), [&](bool held) { result = held; });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
    return result;
}

TEST_F(KeepAwakePortal, InhibitsSuspendOnlyWithTheReasonAndClosesTheRequestOnClear) {
    test::FakePortal portal(bus.connect(QStringLiteral("portal")), service);
    PortalPowerRequest request(bus.connect(QStringLiteral("host")), service, QStringLiteral("x11:2a"));
    EXPECT_EQ(setAndWait(request), true);
    ASSERT_EQ(portal.inhibits.size(), 1);
    // Suspend alone is 4 in the portal's flags; adding idle, which is 8, would give 12 and fail
    // here.
    EXPECT_EQ(portal.inhibits[0].flags, 4u);
    EXPECT_EQ(portal.inhibits[0].window, QStringLiteral("x11:2a"));
    EXPECT_EQ(portal.inhibits[0].options.value("reason").toString(), QStringLiteral("Downloading"));
    request.clear();
    ASSERT_TRUE(waitUntil([&] { return portal.closed.size() == 1; }));
    // The token sent with the inhibit ends the path of the closed object, which ties the close to
    // that same request.
    EXPECT_TRUE(portal.closed[0].endsWith(portal.inhibits[0].options.value("handle_token").toString()));
    request.clear();  // nothing held any more
    // A close that must not happen cannot be waited for, so the loop gets 50 ms in which a second
    // one would appear.
    oxlen::test::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(portal.closed.size(), 1);
}

TEST_F(KeepAwakePortal, ARefusalOrNoPortalIsUnavailableAndTheRequestIsClosedWithItsWindow) {
    {
        test::FakePortal portal(bus.connect(QStringLiteral("portal")), service);
        portal.refuse = true;
        PortalPowerRequest request(bus.connect(QStringLiteral("host")), service, {});
        EXPECT_EQ(setAndWait(request), false);
    }
    {
        PortalPowerRequest nobody(bus.connect(QStringLiteral("host2")), service + QStringLiteral(".None"), {});
        EXPECT_EQ(setAndWait(nobody), false);
    }
    // A fresh portal starts with no recorded closes, so the one counted below comes from the next
    // request.
    test::FakePortal portal(bus.connect(QStringLiteral("portal2")), service);
    {
        // Nobody calls clear here: leaving the block destroys the request, and that alone has to
        // close it.
        PortalPowerRequest request(bus.connect(QStringLiteral("host3")), service, {});
        EXPECT_EQ(setAndWait(request), true);
    }
    ASSERT_TRUE(waitUntil([&] { return portal.closed.size() == 1; }));
}

TEST_F(KeepAwakePortal, NoSessionBusIsUnavailable) {
    PortalPowerRequest request(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "none"),
                               service, {});
    EXPECT_EQ(setAndWait(request), false);
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}

TEST_F(KeepAwakePortal, TheTitleBarFollowsTheColourSchemeAndItsChanges) {
    test::FakePortal portal(bus.connect(QStringLiteral("portal")), service);
    // Set before watch, which reads the current value first: 1 is reported as dark, and the later
    // change to 2 as not dark.
    portal.colorScheme = 1;
    PortalAppearance appearance(bus.connect(QStringLiteral("host")), service);
    std::vector<bool> seen;
    appearance.watch([&](bool dark) { seen.push_back(dark); });
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(portal.reads, QStringList{"org.freedesktop.appearance/color-scheme"});
    EXPECT_TRUE(seen[0]);
    portal.changeColorScheme(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2u);
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    EXPECT_FALSE(seen[1]);
    // Other settings and unreadable values change nothing.
    portal.changeColorScheme(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 1u);
    portal.changeColorScheme(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                             QStringLiteral("dark"));
    // A valid change goes last as a marker. D-Bus keeps the order of messages from one sender, so
    // when it is seen the two before it have already been handled.
    portal.changeColorScheme(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1u);
    ASSERT_TRUE(waitUntil([&] { return seen.size() >= 3; }));
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
}

TEST_F(KeepAwakePortal, AnUnreadableSchemeReportsNothing) {
    test::FakePortal portal(bus.connect(QStringLiteral("portal")), service);
    PortalAppearance appearance(bus.connect(QStringLiteral("host")), service);
    int calls = 0;
    appearance.watch([&](bool) { ++calls; });
    // The portal records the read before its answer gets back to the watcher, so the extra time
    // afterwards lets a wrong report arrive.
    ASSERT_TRUE(waitUntil([&] { return portal.reads.size() == 1; }));
    oxlen::test::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace oxlen::host
