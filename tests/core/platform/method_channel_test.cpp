/*
 * Checks how a MethodChannel turns a messenger's reply into a future: a value on success, a
 * ChannelError for an error or a method nobody implements. A scripted messenger records the call
 * it is sent and posts one fixed reply to the Qt event loop, so a running application object is
 * needed and each result has to be waited for. The last check gives the channel no messenger at
 * all.
 */
#include "core/platform/method_channel.h"
#include "support/futures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>

namespace oxlen {
namespace {

class OneReplyMessenger : public Messenger {
public:
    explicit OneReplyMessenger(MethodReply reply) : reply_(std::move(reply)) {}
    // The reply is queued, so it arrives only after send has returned, as from a real platform.
    // The queued function owns copies of the handler and the reply and does not touch this
    // messenger.
    void send(const MethodCall& call, ReplyHandler onReply) override {
        last = call;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [onReply = std::move(onReply), reply = reply_] { onReply(reply); },
            Qt::QueuedConnection);
    }
    MethodCall last;

private:
    MethodReply reply_;
};

TEST(MethodChannel, SuccessGivesTheValueAndSendsTheNameMethodAndArgument) {
    OneReplyMessenger messenger(MethodReply::success(42));
    const MethodChannel channel(&messenger, QStringLiteral("oxlen/download_sleep"));
    auto value = channel.invokeMethod(QStringLiteral("begin"), QStringLiteral("arg"));
    ASSERT_TRUE(test::waitFor(value));
    EXPECT_EQ(value.result(), QVariant(42));
    EXPECT_EQ(messenger.last.channel, QStringLiteral("oxlen/download_sleep"));
    EXPECT_EQ(messenger.last.method, QStringLiteral("begin"));
    EXPECT_EQ(messenger.last.arguments, QVariant(QStringLiteral("arg")));
}

TEST(MethodChannel, ErrorsAndNotImplementedFailWithTheirCodes) {
    struct Case {
        MethodReply reply;
        QString code;
        bool notImplemented;
    };
    const Case cases[] = {
        {MethodReply::error(QStringLiteral("unavailable"), QStringLiteral("m"), 7), QStringLiteral("unavailable"),
         false},
        {MethodReply::notImplemented(), QStringLiteral("notImplemented"), true},
    };
    for (const Case& c : cases) {
        OneReplyMessenger messenger(c.reply);
        // The channel is a temporary that is gone before the queued reply arrives, so the pending
        // future must not depend on it.
        auto value = MethodChannel(&messenger, QStringLiteral("c")).invokeMethod(QStringLiteral("m"));
        ASSERT_TRUE(test::waitFor(value));
        try {
            // result() rethrows the exception held by the future; the line after it runs only if
            // there was none.
            value.result();
            ADD_FAILURE() << "no error";
        } catch (const ChannelError& error) {
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(error.isNotImplemented(), c.notImplemented);
            EXPECT_EQ(error.details(), c.reply.details);
        }
    }
    // Without a messenger nothing answers.
    auto none = MethodChannel(nullptr, QStringLiteral("c")).call(QStringLiteral("m"));
    ASSERT_TRUE(test::waitFor(none));
    EXPECT_EQ(none.result().kind, MethodReply::Kind::notImplemented);
}

}  // namespace
}  // namespace oxlen
