/*
 * Drives the channel preview through its life: an item asked for waits out 800 ms, its address is
 * resolved, a session opens, and that session may be lent to the player and taken back. Preview
 * time moves only through the manual timers and opening ends only when the test says so, so the
 * tests alternate advance() with settle(), which lets pending continuations run. show() with the
 * key already asked for does nothing, whether that session is opening, has failed or was taken
 * back. A session handed over stays undisposed until the hand-over is finished or dropped; then it
 * is reused or disposed.
 */
#include "features/tv/tv_live_preview.h"

#include "core/util/async.h"
#include "scripted_preview_session.h"
#include "support/futures.h"
#include "support/items.h"
#include "support/manual_time.h"
#include "support/qstring_printer.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <stdexcept>

namespace oxlen {
namespace {

using namespace std::chrono_literals;

class LivePreview : public ::testing::Test {
protected:
    test::ManualTimers timers;
    test::ScriptedSessions sessions;
    QStringList resolved;
    QSet<QString> unresolvable;
    // Must stay below the timers, sessions and resolver data: make() hands out references to them,
    // and members are built in this order and destroyed in reverse, so the preview goes first.
    std::unique_ptr<TvLivePreview> preview = make();

    std::unique_ptr<TvLivePreview> make() {
        return std::make_unique<TvLivePreview>(
            [this](const MediaItemPtr& item) {
                resolved << item->id();
                if (unresolvable.contains(item->id()))
                    return failedFuture<QString>(std::make_exception_ptr(std::runtime_error("no address")));
                return readyFuture(QStringLiteral("http://streams/") + item->id());
            },
            sessions.factory(), timers);
    }
    // Lets the resolver's and the session's continuations run.
    static void settle() {
        // The condition is never true, so this spends 20 ms of real time; the manual timers stand
        // still meanwhile.
        test::waitUntil([] { return false; }, 20ms);
    }

    // Shows the item and runs it until its session has opened.
    test::ScriptedPreviewSession& playing(const MediaItemPtr& item, const QString& key) {
        // The order matters: opened() completes a promise that exists only once the preview has
        // called open(), which takes both the 800 ms and a settle(). The returned reference lives
        // as long as the session stays in sessions.made.
        preview->show(item, key);
        timers.advance(800ms);
        settle();
        EXPECT_TRUE(preview->session());
        sessions.last().opened();
        settle();
        EXPECT_TRUE(preview->ready());
        return sessions.last();
    }

    const MediaItemPtr a = test::channel("a");
    const MediaItemPtr b = test::channel("b");
};

TEST_F(LivePreview, OnlyTheLastOfQuickMovesStarts) {
    for (int i = 0; i < 10; ++i) {
        preview->show(test::channel(QString::number(i)), QStringLiteral("k%1").arg(i));
        // Ten steps of 79 ms put the last move 79 ms in the past; 720 ms more makes 799, one short
        // of the delay. By then the first move is 1510 ms old, so a delay that did not restart
        // with each move would have fired.
        timers.advance(79ms);
    }
    settle();
    EXPECT_TRUE(sessions.made.empty());
    EXPECT_TRUE(resolved.isEmpty());
    timers.advance(720ms);
    settle();
    EXPECT_TRUE(sessions.made.empty()) << "800 ms after the last move, not before";
    timers.advance(1ms);
    settle();
    ASSERT_EQ(sessions.made.size(), 1u);
    EXPECT_EQ(resolved, QStringList{"9"});
    EXPECT_EQ(sessions.last().calls, QStringList{"open http://streams/9"});
    EXPECT_EQ(preview->sessionItemId(), QStringLiteral("9"));
}

TEST_F(LivePreview, TheKeyAskedForAlreadyDoesNothing) {
    preview->show(a, "s:a");
    timers.advance(800ms);
    settle();
    ASSERT_EQ(sessions.made.size(), 1u);
    preview->show(a, "s:a");  // still opening
    timers.advance(2000ms);
    settle();
    EXPECT_EQ(sessions.made.size(), 1u);
    EXPECT_FALSE(sessions.last().disposed);
}

TEST_F(LivePreview, FailuresLeaveThePreviewEmptyWithoutRetry) {
    unresolvable.insert("a");
    preview->show(a, "s:a");
    timers.advance(800ms);
    settle();
    EXPECT_TRUE(sessions.made.empty());

    preview->show(b, "s:b");
    timers.advance(800ms);
    settle();
    ASSERT_EQ(sessions.made.size(), 1u);
    sessions.last().failOpen();
    settle();
    EXPECT_FALSE(preview->session());
    EXPECT_TRUE(sessions.last().disposed);
    // The failed key still counts as the one asked for, so even 5000 ms, far beyond the start
    // delay, makes no second session.
    preview->show(b, "s:b");
    timers.advance(5000ms);
    settle();
    EXPECT_EQ(sessions.made.size(), 1u) << "no retry for the same key";
}

TEST_F(LivePreview, MuteFollowsTheRunningAndTheNextSession) {
    preview->show(a, "s:a");
    timers.advance(800ms);
    settle();
    preview->setMuted(false);  // while opening
    // No settle() is needed: the running session is told within setMuted() itself. The list also
    // shows that a session opened while the preview is muted gets no mute call beforehand.
    EXPECT_EQ(sessions.last().calls, (QStringList{"open http://streams/a", "muted 0"}));
    preview->show(b, "s:b");
    timers.advance(800ms);
    settle();
    EXPECT_EQ(sessions.last().calls, (QStringList{"muted 0", "open http://streams/b"})) << "unmuted before it opens";
}

TEST_F(LivePreview, HandOverOnlyOfAReadyPlayingSessionForItsKey) {
    preview->show(a, "s:a");
    timers.advance(800ms);
    settle();
    EXPECT_FALSE(preview->handOver("s:a")) << "not ready";
    sessions.last().opened();
    settle();
    EXPECT_FALSE(preview->handOver("s:b")) << "another key";
    sessions.last().playing = false;
    EXPECT_FALSE(preview->handOver("s:a")) << "paused or at its end";
    sessions.last().playing = true;
    // Attached after the session became ready, so the count covers the hand-over alone.
    QSignalSpy changed(preview.get(), &TvLivePreview::sessionChanged);
    const auto handover = preview->handOver("s:a");
    ASSERT_TRUE(handover);
    EXPECT_EQ(handover->key(), QStringLiteral("a"));
    EXPECT_FALSE(preview->session());
    EXPECT_FALSE(sessions.last().disposed) << "the engine is the player's now";
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(preview->handOver("s:a")) << "one hand-over at a time";
}

TEST_F(LivePreview, TakingBackAfterThePlayer) {
    struct Case {
        const char* name;
        bool stillPlaying;
        bool sameChannel;
        bool reused;
    } cases[] = {
        {"still playing the channel", true, true, true},
        {"player stopped or failed", false, true, false},
        {"player ended on another channel", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case so the session counts below start from zero; the old preview is
        // replaced right after.
        sessions.made.clear();
        preview = make();
        auto& handed = playing(a, "s:a");
        const auto handover = preview->handOver("s:a");
        ASSERT_TRUE(handover);
        preview->setMuted(false);  // the user unmuted meanwhile
        // The answer comes before takeBack(), which then picks between reuse and restart. Reuse
        // needs both a true result and the same channel; the second and third cases each break one
        // of the two.
        handover->finish(c.stillPlaying);
        settle();
        const MediaItemPtr back = c.sameChannel ? a : b;
        preview->takeBack(back, QStringLiteral("s:") + back->id());
        settle();
        if (c.reused) {
            EXPECT_EQ(preview->session().get(), &handed) << "at once, without the start delay";
            EXPECT_TRUE(preview->ready());
            EXPECT_EQ(handed.calls.last(), QStringLiteral("muted 0"));
            EXPECT_EQ(sessions.made.size(), 1u);
        } else {
            EXPECT_TRUE(handed.disposed);
            // Manual time has not moved since the hand-over, so a second session here cannot have
            // come from the start delay.
            ASSERT_EQ(sessions.made.size(), 2u) << "restarted without the 800 ms";
            EXPECT_EQ(sessions.last().calls.last(), QStringLiteral("open http://streams/") + back->id());
        }
        EXPECT_FALSE(preview->handOffPending());
        // The key taken back is the one asked for: showing it again does nothing.
        preview->show(back, QStringLiteral("s:") + back->id());
        timers.advance(1000ms);
        settle();
        EXPECT_EQ(sessions.made.size(), c.reused ? 1u : 2u);
    }
}

TEST_F(LivePreview, RestartWaitsAtMostASecondForAHangingDisposal) {
    // Set before playing(), because the factory copies the flag into a session when it makes it.
    // The restarted session therefore hangs in its disposal too, which stopAndWait() relies on
    // below.
    sessions.holdDispose = true;
    playing(a, "s:a");
    const auto handover = preview->handOver("s:a");
    handover->finish(false);
    preview->takeBack(a, "s:a");
    settle();
    EXPECT_EQ(sessions.made.size(), 1u) << "waits for the disposal";
    timers.advance(999ms);
    settle();
    EXPECT_EQ(sessions.made.size(), 1u);
    timers.advance(1ms);
    settle();
    EXPECT_EQ(sessions.made.size(), 2u);

    // The second session's disposal never completes either, so this future can finish only by
    // running out its own second.
    const QFuture<void> stopped = preview->stopAndWait();
    EXPECT_FALSE(stopped.isFinished());
    timers.advance(1000ms);
    EXPECT_TRUE(test::waitFor(stopped));
}

TEST_F(LivePreview, ADisposedPreviewLeavesTheEngineWithThePlayerUntilItAnswers) {
    struct Case {
        const char* name;
        bool destroyObject;  // the preview object goes too, not only disposed
    } cases[] = {{"disposed", false}, {"destroyed", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sessions.made.clear();
        preview = make();
        // The comma makes playing() finish before made.back() is read. The copied pointer keeps
        // the session readable after the preview has been destroyed.
        auto handed = (playing(a, "s:a"), sessions.made.back());
        const auto handover = preview->handOver("s:a");
        if (c.destroyObject)
            preview.reset();
        else
            preview->dispose();
        settle();
        EXPECT_FALSE(handed->disposed) << "the player still plays it";
        // Even a true result leads to disposal here, since no preview is left to take the engine
        // back.
        handover->finish(true);
        settle();
        EXPECT_TRUE(handed->disposed);
        EXPECT_EQ(sessions.made.size(), 1u) << "no restart";
    }
}

TEST_F(LivePreview, AHandOverDroppedUnfinishedStillGivesTheEngineBack) {
    auto& handed = playing(a, "s:a");
    auto handover = preview->handOver("s:a");
    handover.reset();  // the launch went without a word
    settle();
    preview->takeBack(a, "s:a");
    settle();
    EXPECT_TRUE(handed.disposed) << "no answer counts as not playing";
    // The restart needs no timer advance, just as after finish(false).
    EXPECT_EQ(sessions.made.size(), 2u);
}

}  // namespace
}  // namespace oxlen
