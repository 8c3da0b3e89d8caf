// The home's cards over the real player: real libmpv plays a generated clip served over loopback
// as a playlist's movie and channel; a click on a continue card opens the movie at the stored
// position (the engine's position read back), one on a recent channel plays the channel.
#include "home_views_fixture.h"

#include "core/services/app/playback_urls.h"
#include "core/services/app/settings_controller.h"
#include "core/services/playback/engine_names.h"
#include "core/services/playback/engine_player.h"
#include "features/home/home_player.h"
#include "features/player/player_pages.h"
#include "features/player/player_session.h"

#include "support/fake_http_server.h"
#include "support/silent_engine.h"
#include "support/test_clip.h"

#include <QTemporaryDir>

namespace oxlen {
namespace {

using namespace std::chrono_literals;

using test::longTestClip;

// Adds a real player to the home: the playlist points at a local server, PlayerPages opens
// sessions with silent engines, and a second window shows the player layer. Clicks go to the
// home's window, and results are read back from the current session's engine.
class HomePlayback : public test::HomeViews {
protected:
    void SetUp() override {
        // Without a clip there is nothing to play. A failed assertion here ends SetUp early, yet
        // gtest still runs TearDown, which is why that one checks pages for null.
        ASSERT_FALSE(longTestClip().isEmpty()) << "ffmpeg made no clip";
        // Both addresses serve the same bytes, so the movie and the channel differ only in their
        // playlist entries.
        for (const char* path : {"/movie/clip.mp4", "/live/arena.ts"})
            server.route(
                path, test::FakeHttpServer::Route{.headers = {{"Content-Type", "video/mp2t"}}, .body = longTestClip()});
        // Built at run time because the addresses come from the running server.
        const QByteArray playlist = "#EXTM3U\n#EXTINF:-1 group-title=\"Films\",Clip Movie\n" +
                                    server.url(QStringLiteral("/movie/clip.mp4")).toString().toUtf8() +
                                    "\n#EXTINF:-1 group-title=\"Sport\",Arena\n" +
                                    server.url(QStringLiteral("/live/arena.ts")).toString().toUtf8() + "\n";
        start(nullptr, playlist);
        pages = std::make_unique<PlayerPages>(
            controller->sources().session(),
            PlayerSessionServices{library(), controller->playback(), controller->settings(), texts, timers, clock,
                                  nullptr, [this](const PlayerRoute&) { return makeEngine(); }, nullptr, &toasts});
        // Replaces the fixture's home with one whose player opens in these pages. It has to happen
        // before show(), which hands the current model to the window.
        home = std::make_unique<HomeModel>(HomeModel::Parts{controller->state(), controller->sources().session(),
                                                            library(), texts, toasts, homePlayer(*pages, &caller)});
        playerWindow = std::make_unique<test::ScreenWindow>(QSize(640, 360));
        ASSERT_TRUE(playerWindow->load(QStringLiteral("PlayerLayer"), {{"pages", QVariant::fromValue(pages.get())}}))
            << playerWindow->errors().toStdString();
        ASSERT_TRUE(playerWindow->show());
    }
    // The session is closed first and given time to wind down, then the windows go before the
    // models they show. The pages go after the home, whose player was built on them.
    void TearDown() override {
        if (pages) pages->closeCurrent();
        test::spin(100ms);
        screen.reset();
        playerWindow.reset();
        home.reset();
        pages.reset();
        test::spin(200ms);  // the engines end on a worker
    }
    std::unique_ptr<EnginePlayer> makeEngine() { return test::silentEngine(engineCache.path()); }
    PlayerSession* session() const { return pages->current(); }
    // True only once the session has opened, holds this very item, is not paused and has moved
    // past the given second. Each pointer is checked before use, so it can be polled before a
    // session exists.
    bool playing(const MediaItem& item, double after) const {
        return session() && session()->openCompleted() && session()->engine() &&
               session()->route().item->id() == item.id() && !session()->engine()->state().paused &&
               session()->engine()->state().position > after;
    }

    test::FakeHttpServer server;
    QTemporaryDir engineCache;
    QObject caller;
    std::unique_ptr<PlayerPages> pages;
    std::unique_ptr<test::ScreenWindow> playerWindow;
};

TEST_F(HomePlayback, AContinueCardResumesTheMovieAtItsSavedPosition) {
    const MediaItemPtr movie = named("Clip Movie");
    watch(movie, 12s);
    ASSERT_TRUE(show());
    click(item("desktop-continue-" + movie->id()));
    // The bound is a second below the stored 12 s, to allow for a seek that lands slightly early.
    // Playing from the start would take more than ten seconds of clip to pass it, so the next
    // check also sets an upper limit of 20 s.
    ASSERT_TRUE(test::waitUntil([&] { return playing(*movie, 11.0); }, 30s));
    EXPECT_LT(session()->engine()->state().position, 20.0) << "from the saved position, not from the end";
}

TEST_F(HomePlayback, ARecentChannelCardPlaysTheChannel) {
    const MediaItemPtr channel = named("Arena");
    // Marking the channel as played is what puts its card on the recent shelf.
    test::await(library().markPlayed(*channel, std::nullopt));
    settle();
    ASSERT_TRUE(show());
    click(item("desktop-recent-channel-" + channel->id()));
    // A channel has no stored position, so half a second of progress is enough to show that it
    // plays.
    ASSERT_TRUE(test::waitUntil([&] { return playing(*channel, 0.5); }, 30s));
}

}  // namespace
}  // namespace oxlen
