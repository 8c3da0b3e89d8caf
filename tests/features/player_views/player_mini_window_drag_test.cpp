// The mini window moved by a drag under the private display's window manager: the X server's own
// pointer presses on the mini window and moves, the window manager takes the move over, and the
// window's place is read back from the X server.
#include "desktop_player_fixture.h"
#include "x_test_pointer.h"

namespace oxlen::player_test {
namespace {

using PlayerDesktopLayer = DesktopPlayerFixture;

TEST_F(PlayerDesktopLayer, ADragOnTheMiniWindowMovesTheWindowWithThePointer) {
    XTestPointer pointer;
    ASSERT_TRUE(pointer.available()) << "the display has no XTEST";
    openWindow();
    playFilm();
    test::await(desktop()->enterMiniWindow());
    ASSERT_TRUE(test::waitUntil([&] { return hostWindow->miniWindow() && desktop()->miniWindow(); }));
    ASSERT_TRUE(settled());
    const xcb_window_t window = static_cast<xcb_window_t>(hostWindow->winId());
    const QPoint before = pointer.windowPosition(window);
    ASSERT_EQ(hostWindow->size(), QSize(400, 225));

    // Pressed away from the three buttons, then moved past the 6 px a drag needs.
    const QPoint grip = before + QPoint(40, 200);
    pointer.moveTo(grip);
    test::spin(150ms);
    pointer.press();
    test::spin(150ms);
    pointer.moveTo(grip + QPoint(-10, 0));
    test::spin(300ms);
    // The window manager moves the window with the pointer until the button is let go.
    const QPoint travel(-300, -200);
    for (int step = 1; step <= 10; ++step) {
        pointer.moveTo(grip + QPoint(-10, 0) + travel * step / 10);
        test::spin(30ms);
    }
    pointer.release();
    ASSERT_TRUE(settled());

    const QPoint after = pointer.windowPosition(window);
    EXPECT_LE((after - (before + travel)).manhattanLength(), 24)
        << "from (" << before.x() << ", " << before.y() << ") to (" << after.x() << ", " << after.y() << ")";
    // Still the mini window, at its size, and it still answers the pointer.
    EXPECT_TRUE(hostWindow->miniWindow());
    EXPECT_EQ(hostWindow->size(), QSize(400, 225));
    ASSERT_TRUE(test::waitUntil([&] { return hostWindow->position() == after; }))
        << "the window's own idea of its place follows the window manager";
    press(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !hostWindow->miniWindow(); }));
    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(played, 10s));
}

}  // namespace
}  // namespace oxlen::player_test
