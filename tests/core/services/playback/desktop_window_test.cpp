#include "core/services/playback/desktop_window.h"
#include "support/futures.h"
#include "support/scripted_messenger.h"

#include <gtest/gtest.h>

#include <QMetaObject>

#include <deque>
#include <functional>

namespace oxlen {
namespace {

using oxlen::test::ScriptedMessenger;
using oxlen::test::waitFor;

TEST(DesktopWindow, EachOperationSendsItsOwnNameWithoutArgumentsOnTheWindowChannel) {
    ScriptedMessenger messenger;
    const DesktopWindow window(&messenger);
    const std::vector<std::pair<std::function<QFuture<void>()>, QString>> commands = {
        {[&] { return window.toggleFullScreen(); }, QStringLiteral("toggleFullScreen")},
        {[&] { return window.exitFullScreen(); }, QStringLiteral("exitFullScreen")},
        {[&] { return window.enterMiniWindow(); }, QStringLiteral("enterMiniWindow")},
        {[&] { return window.exitMiniWindow(); }, QStringLiteral("exitMiniWindow")},
        {[&] { return window.startWindowDrag(); }, QStringLiteral("startWindowDrag")},
    };
    for (const auto& [run, name] : commands) {
        messenger.replies.push_back(MethodReply::success());
        EXPECT_TRUE(waitFor(run()));
        EXPECT_EQ(messenger.calls.back().method, name);
        EXPECT_EQ(messenger.calls.back().channel, QStringLiteral("oxlen/window"));
        EXPECT_FALSE(messenger.calls.back().arguments.isValid());
    }
    messenger.replies.push_back(MethodReply::success(true));
    auto full = window.isFullScreen();
    ASSERT_TRUE(waitFor(full));
    EXPECT_TRUE(full.result());
    EXPECT_EQ(messenger.calls.back().method, QStringLiteral("isFullScreen"));
    messenger.replies.push_back(MethodReply::success(true));
    auto mini = window.isMiniWindow();
    ASSERT_TRUE(waitFor(mini));
    EXPECT_TRUE(mini.result());
    EXPECT_EQ(messenger.calls.back().method, QStringLiteral("isMiniWindow"));
}

TEST(DesktopWindow, QueriesThatGoWrongAnswerFalse) {
    ScriptedMessenger messenger;
    const DesktopWindow window(&messenger);
    const MethodReply wrong[] = {MethodReply::notImplemented(),
                                 MethodReply::error(QStringLiteral("x"), QStringLiteral("m")), MethodReply::success(),
                                 MethodReply::success(QStringLiteral("true")), MethodReply::success(1)};
    for (const MethodReply& reply : wrong) {
        messenger.replies.push_back(reply);
        auto answer = window.isMiniWindow();
        ASSERT_TRUE(waitFor(answer));
        EXPECT_FALSE(answer.result());
    }
}

TEST(DesktopWindow, CommandsThatGoWrongJustComplete) {
    ScriptedMessenger messenger;
    const DesktopWindow window(&messenger);
    messenger.replies.push_back(MethodReply::notImplemented());
    auto first = window.toggleFullScreen();
    EXPECT_TRUE(waitFor(first));
    EXPECT_FALSE(first.isCanceled());
    messenger.replies.push_back(MethodReply::error(QStringLiteral("boom")));
    auto second = window.enterMiniWindow();
    EXPECT_TRUE(waitFor(second));
    EXPECT_FALSE(second.isCanceled());
}

TEST(DesktopWindow, ACommandCompletesOnlyWhenTheHostHasReplied) {
    ScriptedMessenger messenger;
    messenger.hold = true;
    const DesktopWindow window(&messenger);
    auto drag = window.startWindowDrag();
    oxlen::test::spin(std::chrono::milliseconds(10));
    EXPECT_FALSE(drag.isFinished());
    messenger.held[0](MethodReply::success());
    EXPECT_TRUE(waitFor(drag));
}

TEST(DesktopWindow, WithoutAHostCommandsDoNothingAndQueriesAnswerFalse) {
    const DesktopWindow window(nullptr);
    EXPECT_TRUE(waitFor(window.exitMiniWindow()));
    auto answer = window.isFullScreen();
    ASSERT_TRUE(waitFor(answer));
    EXPECT_FALSE(answer.result());
}

TEST(DesktopWindow, AMessengerThatDropsTheCallStillEndsTheCallersWait) {
    ScriptedMessenger messenger;
    messenger.hold = true;
    const DesktopWindow window(&messenger);
    auto answer = window.isFullScreen();
    auto command = window.toggleFullScreen();
    messenger.held.clear();  // the host went away without answering
    ASSERT_TRUE(waitFor(answer));
    EXPECT_FALSE(answer.result());
    EXPECT_TRUE(waitFor(command));
}

}  // namespace
}  // namespace oxlen
