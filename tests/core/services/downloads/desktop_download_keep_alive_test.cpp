#include "core/services/downloads/desktop_download_keep_alive.h"
#include "core/services/downloads/download_keep_awake.h"

#include "support/futures.h"
#include "support/manual_time.h"
#include "support/qstring_printer.h"
#include "support/scripted_messenger.h"

#include <gtest/gtest.h>

using namespace oxlen;
using oxlen::test::ManualClock;
using oxlen::test::ScriptedMessenger;
using oxlen::test::waitFor;

namespace {

using Methods = std::vector<QString>;
const QString kBegin = QStringLiteral("begin");
const QString kEnd = QStringLiteral("end");

TEST(DesktopDownloadKeepAlive, BeginAndEndAreCallsWithoutArgumentsOnTheSleepChannel) {
    ScriptedMessenger messenger;
    DesktopDownloadKeepAlive keepAlive(&messenger);
    auto begun = keepAlive.begin();
    ASSERT_TRUE(waitFor(begun));
    EXPECT_NO_THROW(begun.waitForFinished());
    auto ended = keepAlive.end();
    ASSERT_TRUE(waitFor(ended));
    EXPECT_NO_THROW(ended.waitForFinished());
    ASSERT_EQ(messenger.calls.size(), 2u);
    for (const MethodCall& call : messenger.calls) {
        EXPECT_EQ(call.channel, QStringLiteral("oxlen/download_sleep"));
        EXPECT_FALSE(call.arguments.isValid());
    }
    EXPECT_EQ(messenger.methods(), (Methods{kBegin, kEnd}));
}

TEST(DesktopDownloadKeepAlive, BeginFailsWhenTheHostRefusesOrNobodyAnswers) {
    const MethodReply refusals[] = {MethodReply::error(QStringLiteral("unavailable")), MethodReply::notImplemented()};
    for (const MethodReply& refusal : refusals) {
        ScriptedMessenger messenger;
        messenger.replies.push_back(refusal);
        DesktopDownloadKeepAlive keepAlive(&messenger);
        auto begun = keepAlive.begin();
        ASSERT_TRUE(waitFor(begun));
        EXPECT_THROW(begun.waitForFinished(), ChannelError);
    }
    DesktopDownloadKeepAlive withoutHost(nullptr);
    auto begun = withoutHost.begin();
    ASSERT_TRUE(waitFor(begun));
    EXPECT_THROW(begun.waitForFinished(), ChannelError);
}

// The reconciler over a real channel client, with the wanted count set by the test.
class KeepAwakeTest : public ::testing::Test {
protected:
    void settle() {
        // A reconciliation may queue the next; wait until nothing is left.
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(waitFor(keepAwake.idle()));
    }

    ScriptedMessenger messenger;
    DesktopDownloadKeepAlive keepAlive{&messenger};
    ManualClock clock;
    int wanted = 0;
    DownloadKeepAwake keepAwake{keepAlive, clock, [this] { return wanted; }, [] { return std::optional<int>(); }};
};

TEST_F(KeepAwakeTest, BeginOnceWhenDownloadsRunAndEndOnceWhenTheyStop) {
    wanted = 1;
    keepAwake.requestSync();
    settle();
    EXPECT_TRUE(keepAwake.isActive());
    wanted = 2;
    keepAwake.requestSync();
    settle();
    wanted = 0;
    keepAwake.requestSync();
    settle();
    EXPECT_FALSE(keepAwake.isActive());
    EXPECT_EQ(messenger.methods(), (Methods{kBegin, kEnd}));
}

TEST_F(KeepAwakeTest, ARefusedBeginIsNotAskedAgainUntilTheAppReturnsFromTheBackground) {
    messenger.replies.push_back(MethodReply::error(QStringLiteral("unavailable")));
    wanted = 1;
    keepAwake.requestSync();
    settle();
    EXPECT_TRUE(keepAwake.isUnavailable());
    wanted = 3;
    keepAwake.requestSync();
    settle();
    EXPECT_EQ(messenger.methods(), (Methods{kBegin}));

    keepAwake.onAppResumed();
    settle();
    EXPECT_FALSE(keepAwake.isUnavailable());
    EXPECT_TRUE(keepAwake.isActive());
    EXPECT_EQ(messenger.methods(), (Methods{kBegin, kBegin}));
}

TEST_F(KeepAwakeTest, ResumingWithNothingRunningAsksNothing) {
    messenger.replies.push_back(MethodReply::error(QStringLiteral("unavailable")));
    wanted = 1;
    keepAwake.requestSync();
    settle();
    wanted = 0;
    keepAwake.onAppResumed();
    settle();
    EXPECT_EQ(messenger.methods(), (Methods{kBegin}));
}

TEST_F(KeepAwakeTest, ChangesWhileBeginIsInFlightAreCaughtByOneMoreReconciliation) {
    messenger.hold = true;
    wanted = 1;
    keepAwake.requestSync();
    ASSERT_TRUE(oxlen::test::waitUntil([&] { return messenger.held.size() == 1; }));
    // The downloads stop while the host has not answered yet.
    wanted = 0;
    keepAwake.requestSync();
    keepAwake.requestSync();
    messenger.hold = false;
    messenger.held[0](MethodReply::success());
    settle();
    EXPECT_FALSE(keepAwake.isActive());
    EXPECT_EQ(messenger.methods(), (Methods{kBegin, kEnd}));
}

TEST_F(KeepAwakeTest, AFailedEndIsNotRetried) {
    wanted = 1;
    keepAwake.requestSync();
    settle();
    messenger.replies.push_back(MethodReply::error(QStringLiteral("boom")));
    wanted = 0;
    keepAwake.requestSync();
    settle();
    keepAwake.requestSync();
    settle();
    EXPECT_FALSE(keepAwake.isActive());
    EXPECT_EQ(messenger.methods(), (Methods{kBegin, kEnd}));
}

}  // namespace
