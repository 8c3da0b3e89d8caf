// The player's desktop layer in the host's window: keys through the real window, full screen and
// the mini window as the window manager made them, Escape's steps back, the pointer hiding with
// the controls, seek bursts on real libmpv, and the save when the window is asked to close.
#include "desktop_player_fixture.h"

#include "support/screen/pixels.h"

namespace oxlen::player_test {
namespace {

// The suites' names.
using PlayerDesktopLayer = DesktopPlayerFixture;
using PlayerControlsVisibility = DesktopPlayerFixture;
using PlayerExitSave = DesktopPlayerFixture;

TEST_F(PlayerDesktopLayer, FullScreenByKeyAndEscapeStepsBack) {
    openWindow();
    const QRect normal = hostWindow->geometry();
    playFilm();
    ASSERT_TRUE(find(QStringLiteral("player-controls"))->isVisible()) << "the controls show at start";
    QQuickItem* shortcuts = find(QStringLiteral("desktop-shortcuts-panel"));
    press(Qt::Key_Question, Qt::ShiftModifier);
    ASSERT_TRUE(test::waitUntil([&] { return shortcuts->isVisible(); }));
    press(Qt::Key_Slash, Qt::ShiftModifier);
    ASSERT_TRUE(test::waitUntil([&] { return !shortcuts->isVisible(); }));

    press(Qt::Key_F);
    ASSERT_TRUE(test::waitUntil([&] { return hostWindow->fullScreen() && desktop()->fullScreen(); }));
    ASSERT_TRUE(settled());
    EXPECT_EQ(hostWindow->geometry(), screenArea()) << "the window covers the monitor";
    ASSERT_TRUE(test::waitUntil([&] { return find(QStringLiteral("player-video"))->width() == screenArea().width(); }));
    test::spin(300ms);
    test::ScreenWindow::screenshot(QStringLiteral("player-fullscreen"), grab());

    // Escape leaves full screen only; the player stays.
    press(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !hostWindow->fullScreen() && !desktop()->fullScreen(); }));
    ASSERT_TRUE(settled());
    EXPECT_EQ(hostWindow->geometry().size(), normal.size());
    ASSERT_TRUE(session());
    EXPECT_FALSE(played.isFinished());

    // The next Escape closes the player.
    press(Qt::Key_Escape);
    ASSERT_TRUE(test::waitFor(played, 10s));
    EXPECT_EQ(session(), nullptr);
}

TEST_F(PlayerDesktopLayer, MiniWindowKeysAndItsWayBack) {
    openWindow();
    playFilm();
    test::await(desktop()->enterMiniWindow());
    ASSERT_TRUE(test::waitUntil([&] { return hostWindow->miniWindow() && desktop()->miniWindow(); }));
    ASSERT_TRUE(settled());
    const QRect mini = hostWindow->geometry();
    EXPECT_EQ(mini.size(), QSize(400, 225));
    EXPECT_TRUE(hostWindow->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(test::waitUntil([&] { return !find(QStringLiteral("player-controls"))->isVisible(); }))
        << "the controls hide behind the mini window";
    QQuickItem* layer = find(QStringLiteral("desktop-mini-window-layer"));
    ASSERT_TRUE(layer && layer->isVisible());

    // "?" and R do nothing in the mini window; Up and Down still change the volume.
    press(Qt::Key_Question, Qt::ShiftModifier);
    press(Qt::Key_R);
    EXPECT_FALSE(desktop()->shortcutsVisible());
    press(Qt::Key_Down);
    EXPECT_EQ(desktop()->volume(), 90);
    ASSERT_TRUE(test::waitUntil([&] { return std::abs(session()->engine()->state().volume - 90) < 0.5; }));

    // The pointer over it shows its three buttons.
    QTest::mouseMove(hostWindow.get(), QPoint(mini.width() / 2, mini.height() / 2 + 60));
    QQuickItem* exit = find(QStringLiteral("desktop-mini-window-exit"));
    ASSERT_TRUE(test::waitUntil([&] { return exit->parentItem()->opacity() == 1.0; }));
    test::spin(300ms);
    test::ScreenWindow::screenshot(QStringLiteral("player-mini-window"), grab());

    // Escape returns to the normal window with the controls shown; a second Escape closes.
    session()->input()->controls().toggle();
    ASSERT_FALSE(input()->controlsVisible());
    press(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !hostWindow->miniWindow() && !desktop()->miniWindow(); }));
    ASSERT_TRUE(test::waitUntil([&] { return input()->controlsVisible(); }));
    ASSERT_TRUE(settled());
    EXPECT_GT(hostWindow->geometry().width(), 400);
    press(Qt::Key_Escape);
    ASSERT_TRUE(test::waitFor(played, 10s));
}

TEST_F(PlayerDesktopLayer, FElevenFromTheMiniWindowAndWhoRestoresFullScreen) {
    openWindow();
    playFilm();
    test::await(desktop()->enterMiniWindow());
    ASSERT_TRUE(test::waitUntil([&] { return hostWindow->miniWindow(); }));
    // F11 in the mini window leaves it and enters full screen in one step.
    press(Qt::Key_F11);
    ASSERT_TRUE(test::waitUntil([&] { return hostWindow->fullScreen() && !hostWindow->miniWindow(); }));
    ASSERT_TRUE(test::waitUntil([&] { return desktop()->fullScreen() && !desktop()->miniWindow(); }));
    ASSERT_TRUE(settled());
    EXPECT_EQ(hostWindow->geometry(), screenArea());
    // The player entered full screen: closing it restores the normal window.
    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(played, 10s));
    ASSERT_TRUE(test::waitUntil([&] { return !hostWindow->fullScreen(); }));
    ASSERT_TRUE(settled());
    EXPECT_NE(hostWindow->geometry(), screenArea());

    // Full screen from before the player stays when the player closes.
    hostWindow->SetFullScreen(true);
    ASSERT_TRUE(settled());
    played = pages->playItem(film);
    ASSERT_TRUE(test::waitUntil([&] { return playing() && desktop()->fullScreen(); }, 30s));
    press(Qt::Key_Space);
    ASSERT_TRUE(test::waitUntil([&] { return session()->engine()->state().paused; }));
    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(played, 10s));
    test::spin(300ms);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(hostWindow->fullScreen());
    EXPECT_EQ(hostWindow->geometry(), screenArea());
}

TEST_F(PlayerControlsVisibility, ThePointerHidesWithTheControlsWhilePlaying) {
    openWindow();
    playFilm();
    QQuickItem* controls = find(QStringLiteral("player-controls"));
    QQuickItem* activity = find(QStringLiteral("player-pointer-activity"));
    ASSERT_TRUE(activity);
    QTest::mouseMove(hostWindow.get(), QPoint(300, 200));
    timers.advance(5999ms);
    EXPECT_TRUE(input()->controlsVisible());
    timers.advance(1ms);
    ASSERT_TRUE(test::waitUntil([&] { return !controls->isVisible(); }));
    EXPECT_EQ(activity->cursor().shape(), Qt::BlankCursor) << "the pointer hides with them";

    // A move shows both again; 6 s without one hides both again.
    QTest::mouseMove(hostWindow.get(), QPoint(320, 220));
    ASSERT_TRUE(test::waitUntil([&] { return controls->isVisible(); }));
    EXPECT_EQ(activity->cursor().shape(), Qt::ArrowCursor);
    test::spin(300ms);
    test::ScreenWindow::screenshot(QStringLiteral("player-controls"), grab());
    timers.advance(6s);
    ASSERT_TRUE(test::waitUntil([&] { return !controls->isVisible(); }));

    // Paused, the controls stay however long nothing moves.
    press(Qt::Key_Space);
    ASSERT_TRUE(test::waitUntil([&] { return session()->engine()->state().paused; }));
    QTest::mouseMove(hostWindow.get(), QPoint(300, 200));
    ASSERT_TRUE(test::waitUntil([&] { return controls->isVisible(); }));
    timers.advance(60s);
    test::spin(100ms);
    EXPECT_TRUE(controls->isVisible());
    EXPECT_EQ(activity->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(PlayerDesktopLayer, ArrowBurstsSeekTheEngineWithTheBubble) {
    openWindow();
    playFilm();
    ASSERT_TRUE(test::waitUntil([&] { return session()->engine()->state().duration > 50; }, 20s));
    const double start = enginePosition();
    ASSERT_GE(start, 0);

    // Three Right presses in quick succession: the first seek goes out at once, the bubble ends at
    // +30 and the engine gets the final target once the burst is over.
    press(Qt::Key_Right);
    ASSERT_TRUE(test::waitUntil([&] { return enginePosition() >= start + 9; }, 10s));
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    QQuickItem* bubble = find(QStringLiteral("player-seek-bubble"));
    ASSERT_TRUE(test::waitUntil([&] { return bubble->isVisible(); }));
    EXPECT_EQ(find(QStringLiteral("player-seek-bubble-text"))->property("text").toString(), QStringLiteral("+30s"));
    EXPECT_LT(enginePosition(), start + 25) << "the rest waits for the burst's end";
    test::spin(200ms);
    test::ScreenWindow::screenshot(QStringLiteral("player-seek-bubble"), grab());
    timers.advance(500ms);
    ASSERT_TRUE(test::waitUntil([&] { return enginePosition() >= start + 29; }, 10s));
    EXPECT_LT(enginePosition(), start + 36);
    timers.advance(900ms);
    ASSERT_TRUE(test::waitUntil([&] { return !bubble->isVisible(); }));

    // Right then Left quickly: the bubble starts again at −10 instead of showing +0.
    const double before = enginePosition();
    press(Qt::Key_Right);
    press(Qt::Key_Left);
    EXPECT_EQ(input()->seekFeedbackSeconds(), -10);
    EXPECT_EQ(find(QStringLiteral("player-seek-bubble-text"))->property("text").toString(),
              QStringLiteral("\u221210s"));
    timers.advance(500ms);
    ASSERT_TRUE(test::waitUntil([&] { return std::abs(enginePosition() - before) < 3; }, 10s))
        << "back where the burst began";
}

TEST_F(PlayerExitSave, TheWindowClosesAfterThePositionIsSaved) {
    openWindow();
    playFilm();
    ASSERT_TRUE(test::waitUntil([&] { return session()->engine()->state().position > 1.5; }, 20s));
    press(Qt::Key_Right);
    timers.advance(3s);
    ASSERT_TRUE(test::waitUntil([&] { return enginePosition() > 10; }, 10s));
    EXPECT_EQ(controller->library().resumePosition(*film), 0);

    // The window manager's close, twice: one save, then the window goes.
    hostWindow->close();
    hostWindow->close();
    EXPECT_EQ(exitRequests, 1) << "the host asks once";
    ASSERT_TRUE(test::waitUntil([&] { return !hostWindow->isVisible(); }, 10s));
    EXPECT_GT(controller->library().resumePosition(*film), 10000) << "saved before the window closed";
}

}  // namespace
}  // namespace oxlen::player_test
