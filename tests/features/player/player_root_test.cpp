// The player's page in the application's own root: a page of the main window over the shell,
// never a window of its own, with the engine the application makes (its audio output included,
// whatever the machine offers).
#include "core/services/app/app_controller.h"
#include "core/services/app/app_state.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/source_operations.h"
#include "core/services/playback/engine_player.h"
#include "features/player/player_pages.h"
#include "features/player/player_session.h"
#include "features/shell/app_root_view.h"
#include "features/shell/root_view_model.h"
#include "support/controller_environment.h"
#include "support/fake_http_server.h"
#include "support/futures.h"
#include "support/qstring_printer.h"
#include "support/screen/screen_window.h"
#include "support/test_clip.h"

#include <QFile>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace oxlen::player_test {
namespace {

using namespace std::chrono_literals;

// Puts the application's root view into a test window, plays a film through the root's own player
// and follows the page until Escape gives the shell back. The steps depend on each other: the root
// starts once it is in the window, the playlist is added once the controller is initialized, and
// playback begins once the shell exists. What is checked is the item tree and the list of
// top-level windows, so a player that opened a separate window would be noticed.
class PlayerInRoot : public ::testing::Test, protected test::ControllerEnvironment {
protected:
    ~PlayerInRoot() override {
        // The root goes first and the event loop then runs for a moment, so work still queued by
        // its teardown finishes while the window, the server and the environment are alive. Left
        // to the members' own destruction, there would be no such pause in between.
        root.reset();
        test::spin(200ms);
    }

    test::FakeHttpServer server;
    test::ScreenWindow screen{QSize(1280, 800)};
    std::unique_ptr<AppRootView> root;
};

TEST_F(PlayerInRoot, PlayerCompositionThePlayerIsAPageOverTheShellOfTheMainWindow) {
    ASSERT_TRUE(test::testClip().ok);
    QFile clip(test::testClip().tsFile);
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    server.route("/movie/film.mp4",
                 test::FakeHttpServer::Route{.headers = {{"Content-Type", "video/mp2t"}}, .body = clip.readAll()});
    root = std::make_unique<AppRootView>(crashReporting, environment());
    screen.put(root.get());
    root->start();
    ASSERT_TRUE(screen.show());
    // The start goes on in the event loop; the controller's sources are used only after this.
    ASSERT_TRUE(test::waitUntil([&] { return root->controller()->state().initialized(); }, 30s));
    AppController& controller = *root->controller();
    test::await(controller.sources().addM3uFile(
                    "#EXTM3U\n#EXTINF:-1,Test Pattern\n" + server.url("/movie/film.mp4").toString().toUtf8() + "\n",
                    QStringLiteral("Loopback")),
                30s);
    ASSERT_TRUE(test::waitUntil([&] { return test::findItem(root.get(), QStringLiteral("app-shell")) != nullptr; }));
    const MediaItemPtr film = controller.library().movies()->front();
    // Counted before playing, so the test's own window is part of the baseline and only an added
    // one makes a difference.
    const int windows = QGuiApplication::topLevelWindows().size();

    QFuture<void> played = root->player()->playItem(film);
    // The session exists as soon as playItem returns. It belongs to this playback, so the pointer
    // is not used after Escape.
    PlayerSession* session = root->player()->current();
    ASSERT_TRUE(session);
    QQuickItem* layer = test::findItem(root.get(), QStringLiteral("player-layer"));
    ASSERT_TRUE(layer);
    // A completed open alone does not show playback; the position must also have moved past half a
    // second.
    ASSERT_TRUE(
        test::waitUntil([&] { return session->openCompleted() && session->engine()->state().position > 0.5; }, 30s));
    EXPECT_TRUE(layer->isVisible());
    EXPECT_EQ(QGuiApplication::topLevelWindows().size(), windows) << "no window of its own";
    EXPECT_EQ(layer->window(), &screen.window());
    EXPECT_EQ(layer->size(), QSizeF(1280, 800)) << "it covers the whole window";
    // The window must be active for the Escape below to reach the player's page.
    ASSERT_TRUE(screen.activate());
    ASSERT_TRUE(screen.waitForFrames(3));
    screen.screenshot(QStringLiteral("player-in-window"));

    screen.key(Qt::Key_Escape);
    ASSERT_TRUE(test::waitFor(played, 10s));
    // The layer is part of the root and outlives the session: closing only hides it, so the
    // pointer is still good here.
    EXPECT_FALSE(layer->isVisible());
    EXPECT_TRUE(test::findItem(root.get(), QStringLiteral("app-shell"))->isVisible());
}

}  // namespace
}  // namespace oxlen::player_test
