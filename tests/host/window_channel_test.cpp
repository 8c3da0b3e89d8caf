/*
 * Checks the path of a method call from its bytes to the window. The codec tests turn calls and
 * replies into bytes and back, and feed in damaged ones. The messenger tests send calls to
 * HostMessenger, which hands each to the handler set for its channel and delivers the reply after
 * send() has returned, so the tests wait before they read it. The channel tests put
 * windowChannelHandler() on such a messenger and read from FakeWindow what it was asked to do.
 */
#include "host/host_channels.h"
#include "host/host_messenger.h"
#include "host/method_codec.h"
#include "support/futures.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace oxlen::host {
namespace {

using oxlen::test::waitUntil;

TEST(WindowChannelEncoding, CallsAndRepliesRoundTrip) {
    const QVariantMap arguments{{QStringLiteral("n"), 3}, {QStringLiteral("s"), QStringLiteral("ç")}};
    const auto call = decodeMethodCall(encodeMethodCall(QStringLiteral("isFullScreen"), arguments));
    ASSERT_TRUE(call);
    EXPECT_EQ(call->first, QStringLiteral("isFullScreen"));
    EXPECT_EQ(call->second, QVariant(arguments));

    // Covers the kinds with their optional parts left out and filled in: a success with and
    // without a value, an error with its code alone and with message and details.
    const MethodReply replies[] = {MethodReply::success(true), MethodReply::success(),
                                   MethodReply::error(QStringLiteral("unavailable")),
                                   MethodReply::error(QStringLiteral("x"), QStringLiteral("why"), QStringList{"a"}),
                                   MethodReply::notImplemented()};
    for (const MethodReply& reply : replies) {
        const QByteArray bytes = encodeReply(reply);
        const auto decoded = decodeReply(bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->kind, reply.kind);
        EXPECT_EQ(decoded->value, reply.value);
        EXPECT_EQ(decoded->code, reply.code);
        EXPECT_EQ(decoded->message, reply.message);
        EXPECT_EQ(decoded->details, reply.details);
    }
    // "Not implemented" is the empty reply.
    EXPECT_TRUE(encodeReply(MethodReply::notImplemented()).isEmpty());
}

TEST(WindowChannelEncoding, TruncatedOrTrailingBytesAreRejected) {
    const QByteArray call = encodeMethodCall(QStringLiteral("begin"), {});
    EXPECT_FALSE(decodeMethodCall(call.left(call.size() - 1)));
    EXPECT_FALSE(decodeMethodCall(call + "x"));
    // Empty bytes are no call, though the same bytes are a valid reply: the one for not
    // implemented.
    EXPECT_FALSE(decodeMethodCall(QByteArray()));
    const QByteArray reply = encodeReply(MethodReply::error(QStringLiteral("unavailable")));
    EXPECT_FALSE(decodeReply(reply.left(reply.size() - 1)));
    EXPECT_FALSE(decodeReply(QByteArray("\x07", 1)));  // an unknown tag
}

// Collects replies in the order of the calls, whatever order they arrive in. slot() adds an empty
// entry for a call about to be sent and returns the callback that fills it; an empty entry means
// no answer yet. The callbacks keep a pointer to this object, so it has to stay in place until
// they have run.
struct Recorded {
    std::vector<std::optional<MethodReply>> replies;
    Messenger::ReplyHandler slot() {
        const size_t index = replies.size();
        replies.emplace_back();
        // The index is captured instead of a reference to the entry, because a later slot() can
        // make the vector move its entries.
        return [this, index](const MethodReply& reply) { replies[index] = reply; };
    }
    bool allAnswered() const {
        for (const auto& reply : replies)
            if (!reply) return false;
        return true;
    }
};

TEST(WindowChannelMessenger, UnknownChannelsAnswerNotImplementedAndNothingAnswersInsideSend) {
    HostMessenger messenger;
    Recorded recorded;
    messenger.send(MethodCall{QStringLiteral("oxlen/pip"), QStringLiteral("enter"), {}}, recorded.slot());
    EXPECT_FALSE(recorded.replies[0]);
    ASSERT_TRUE(waitUntil([&] { return recorded.allAnswered(); }));
    EXPECT_EQ(recorded.replies[0]->kind, MethodReply::Kind::notImplemented);
}

TEST(WindowChannelMessenger, RepliesOfOneChannelKeepTheOrderOfTheCalls) {
    HostMessenger messenger;
    std::vector<HostMessenger::Respond> held;
    messenger.setHandler(QStringLiteral("slow"),
                         [&](const QString& method, const QVariant&, HostMessenger::Respond respond) {
                             if (method == QLatin1String("late")) {
                                 // Keeps the answer open after the handler has returned, so the
                                 // test decides when call 1 is answered.
                                 held.push_back(respond);
                             } else {
                                 respond(MethodReply::success(method));
                             }
                         });
    Recorded recorded;
    std::vector<int> order;
    auto note = [&](int n) { return [&order, n](const MethodReply&) { order.push_back(n); }; };
    messenger.send(MethodCall{QStringLiteral("slow"), QStringLiteral("late"), {}}, note(1));
    messenger.send(MethodCall{QStringLiteral("slow"), QStringLiteral("quick"), {}}, note(2));
    messenger.send(MethodCall{QStringLiteral("other"), QStringLiteral("x"), {}}, note(3));
    // Call 1 sits in held and call 3 has been answered. Call 2 has to wait behind call 1 on their
    // shared channel, although its handler answers at once. Answering call 1 then lets both
    // through: 3, 1, 2.
    ASSERT_TRUE(waitUntil([&] { return held.size() == 1 && order.size() == 1; }));
    EXPECT_EQ(order, std::vector<int>{3});  // another channel is not held up
    held[0](MethodReply::success());
    held[0](MethodReply::error(QStringLiteral("twice")));  // a second answer is ignored
    ASSERT_TRUE(waitUntil([&] { return order.size() == 3; }));
    // The wait above ends at three replies; this pause gives a stray fourth one time to show up in
    // order.
    oxlen::test::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(order, (std::vector<int>{3, 1, 2}));
}

TEST(WindowChannelMessenger, ARemovedHandlerAnswersNotImplementedAndAThrowingOneAnError) {
    HostMessenger messenger;
    messenger.setHandler(QStringLiteral("c"), [](const QString&, const QVariant&, HostMessenger::Respond) {
        // The handler does not call respond, so the error reply has to come from the messenger
        // catching the exception.
        throw std::runtime_error("boom");
    });
    Recorded recorded;
    messenger.send(MethodCall{QStringLiteral("c"), QStringLiteral("m"), {}}, recorded.slot());
    ASSERT_TRUE(waitUntil([&] { return recorded.allAnswered(); }));
    EXPECT_EQ(recorded.replies[0]->kind, MethodReply::Kind::error);
    messenger.removeHandler(QStringLiteral("c"));
    messenger.send(MethodCall{QStringLiteral("c"), QStringLiteral("m"), {}}, recorded.slot());
    // slot() has added a second, empty entry, so this waits anew although the first reply is
    // there.
    ASSERT_TRUE(waitUntil([&] { return recorded.allAnswered(); }));
    EXPECT_EQ(recorded.replies[1]->kind, MethodReply::Kind::notImplemented);
}

// Records what the handler asks of the window, in order.
class FakeWindow : public WindowModes {
public:
    bool fullScreen() const override { return full; }
    bool miniWindow() const override { return mini; }
    void SetFullScreen(bool flag) override {
        steps.push_back(QStringLiteral("full:%1").arg(flag));
        full = flag;
    }
    void SetMiniWindow(bool flag) override {
        steps.push_back(QStringLiteral("mini:%1").arg(flag));
        // Entering the mini window ends full screen without adding a step, so steps lists just the
        // calls made from outside.
        if (flag) full = false;
        mini = flag;
    }
    void startWindowDrag() override { steps.push_back(QStringLiteral("drag")); }

    bool full = false;
    bool mini = false;
    QStringList steps;
};

// Sends one call and waits for its reply, so tests can write calls in sequence. If no reply comes
// in time, the test fails here and the caller gets a noReply error instead of an empty optional.
MethodReply callWindow(HostMessenger& messenger, const QString& method) {
    std::optional<MethodReply> reply;
    messenger.send(MethodCall{QLatin1String(windowChannel), method, {}}, [&](const MethodReply& r) { reply = r; });
    EXPECT_TRUE(waitUntil([&] { return reply.has_value(); }));
    return reply.value_or(MethodReply::error(QStringLiteral("noReply")));
}

TEST(WindowChannel, EachMethodDoesWhatItsRowSays) {
    HostMessenger messenger;
    FakeWindow window;
    messenger.setHandler(QLatin1String(windowChannel), windowChannelHandler(window));

    EXPECT_EQ(callWindow(messenger, QStringLiteral("isFullScreen")).value, QVariant(false));
    MethodReply toggled = callWindow(messenger, QStringLiteral("toggleFullScreen"));
    EXPECT_TRUE(toggled.isSuccess());
    // A success that carries no result has an invalid QVariant as its value.
    EXPECT_FALSE(toggled.value.isValid());
    EXPECT_EQ(window.steps, (QStringList{"mini:0", "full:1"}));  // the mini window is left first
    EXPECT_EQ(callWindow(messenger, QStringLiteral("isFullScreen")).value, QVariant(true));
    callWindow(messenger, QStringLiteral("toggleFullScreen"));
    EXPECT_FALSE(window.full);

    window.steps.clear();
    callWindow(messenger, QStringLiteral("exitFullScreen"));  // not in full screen: nothing
    EXPECT_TRUE(window.steps.isEmpty());
    callWindow(messenger, QStringLiteral("startWindowDrag"));  // not in the mini window: nothing
    EXPECT_TRUE(window.steps.isEmpty());

    EXPECT_TRUE(callWindow(messenger, QStringLiteral("enterMiniWindow")).isSuccess());
    EXPECT_EQ(callWindow(messenger, QStringLiteral("isMiniWindow")).value, QVariant(true));
    // The call that did nothing above now reaches the window, because mini is set.
    EXPECT_TRUE(callWindow(messenger, QStringLiteral("startWindowDrag")).isSuccess());
    EXPECT_EQ(window.steps, (QStringList{"mini:1", "drag"}));
    callWindow(messenger, QStringLiteral("exitMiniWindow"));
    EXPECT_EQ(callWindow(messenger, QStringLiteral("isMiniWindow")).value, QVariant(false));
}

TEST(WindowChannel, MethodNamesAreCaseSensitiveAndUnknownOnesAreNotImplemented) {
    HostMessenger messenger;
    FakeWindow window;
    messenger.setHandler(QLatin1String(windowChannel), windowChannelHandler(window));
    // ToggleFullScreen and isfullscreen differ from real methods only in case. The reply must be
    // notImplemented, not an error, and the window stays untouched.
    for (const char* method : {"fullscreen", "ToggleFullScreen", "isfullscreen", "begin", ""}) {
        EXPECT_EQ(callWindow(messenger, QString::fromLatin1(method)).kind, MethodReply::Kind::notImplemented) << method;
    }
    EXPECT_TRUE(window.steps.isEmpty());
}

}  // namespace
}  // namespace oxlen::host
