// The pages' main buttons over the real player: real libmpv plays a generated clip served as the
// panel's movie and episode, and Resume opens at the stored position (the engine's position read
// back); an episode opens with the whole list, so that the next one exists.
#include "features/desktop/detail/movie_page_model.h"
#include "features/desktop/detail/series_page_model.h"

#include "core/services/app/playback_urls.h"
#include "core/services/app/settings_controller.h"
#include "core/services/library/episode_navigation.h"
#include "core/services/playback/engine_names.h"
#include "core/services/playback/engine_player.h"
#include "features/desktop/detail/detail_fixture.h"
#include "features/player/player_session.h"
#include "support/screen/screen_window.h"
#include "support/silent_engine.h"
#include "support/test_clip.h"

#include <QDir>
#include <QTemporaryDir>

namespace oxlen {
namespace {

using namespace std::chrono_literals;

using test::longTestClip;

// Replaces the recorded launches of the base fixture with real player pages. A model's play
// request goes through realParts() to PlayerPages, whose session makes an engine that reads the
// clip from the fake panel.
class DetailPlayback : public test::DetailFixture {
protected:
    // The clip is checked first, since a fatal failure in SetUp makes gtest skip the test body.
    void SetUp() override {
        ASSERT_FALSE(longTestClip().isEmpty()) << "ffmpeg made no clip";
        test::DetailFixture::SetUp();
        // The paths end in .mp4 as the panel names them, while the body is a transport stream, as
        // its header says.
        for (const char* path : {"/movie/user/pass/201.mp4", "/series/user/pass/2001.mp4", "/series/user/pass/2002.mp4",
                                 "/series/user/pass/2003.mp4"})
            panel.http().route(
                path, test::FakeHttpServer::Route{.headers = {{"Content-Type", "video/mp2t"}}, .body = longTestClip()});
        // The engine factory captures the fixture, so the pages have to be gone before the
        // fixture's members are.
        pages = std::make_unique<PlayerPages>(
            controller->sources().session(),
            PlayerSessionServices{controller->library(), controller->playback(), controller->settings(), texts, timers,
                                  clock, nullptr, [this](const PlayerRoute&) { return makeEngine(); }, &lifecycle,
                                  &toasts});
        window = std::make_unique<test::ScreenWindow>(QSize(640, 360));
        ASSERT_TRUE(window->load(QStringLiteral("PlayerLayer"), {{"pages", QVariant::fromValue(pages.get())}}))
            << window->errors().toStdString();
        ASSERT_TRUE(window->show());
    }
    // gtest runs this even when SetUp stopped early, hence the check for null. The session is
    // closed first and the event loop gets time for it; then the window goes before the pages its
    // QML points to.
    void TearDown() override {
        if (pages) pages->closeCurrent();
        test::spin(100ms);
        window.reset();
        pages.reset();
        test::spin(200ms);  // the engines end on a worker
    }
    std::unique_ptr<EnginePlayer> makeEngine() { return test::silentEngine(engineCache.path()); }
    // A copy of the base parts in which only `play` is changed, so the models work with the same
    // controller, and their buttons open the real player.
    DetailPageParts realParts() {
        DetailPageParts p = parts();
        p.play = [this](const MediaItemPtr& item, PlayItemOptions options, QObject* caller) {
            return pages->playItem(item, std::move(options), caller);
        };
        return p;
    }
    PlayerSession* session() const { return pages->current(); }
    // The checks run from left to right, so a missing session or engine gives false before it is
    // read. A paused engine doesn't count as playing, whatever its position.
    bool playingAfter(double seconds) const {
        return session() && session()->openCompleted() && session()->engine() && !session()->engine()->state().paused &&
               session()->engine()->state().position > seconds;
    }

    QTemporaryDir engineCache;
    std::unique_ptr<PlayerPages> pages;
    std::unique_ptr<test::ScreenWindow> window;
};

TEST_F(DetailPlayback, ResumeOnTheMoviePageOpensAtTheStoredPosition) {
    const MediaItemPtr movie = find(MediaKind::movie, "Night Train");
    savePosition(*movie, 12s);
    MoviePageModel page(realParts(), movie);
    ASSERT_TRUE(page.started());
    page.play(PlayerPages::Resume);
    // The bound lies a second under the stored 12 s, which leaves room for a seek that lands
    // slightly early. The position comes from the engine and not from the request.
    ASSERT_TRUE(test::waitUntil([&] { return playingAfter(11.0); }, 30s));
    EXPECT_LT(session()->engine()->state().position, 20.0);
    EXPECT_EQ(session()->route().item->id(), movie->id());
}

TEST_F(DetailPlayback, ResumeOnTheSeriesPageStartsTheEpisodeWithItsList) {
    SeriesPageModel page(realParts(), find(MediaKind::series, "Long Road"));
    ASSERT_TRUE(test::waitUntil([&] { return page.episodes() == SeriesPageModel::Episodes::Ready; }));
    page.selectSeason(2);
    const MediaItemPtr calm = page.rows()->rows()[1].episode;
    // Stored after the page was made, so the label checked next shows that an open page follows
    // the library.
    savePosition(*calm, 12s);
    ASSERT_EQ(page.ctaLabel(), "Resume S2 · E2");
    page.playTarget();
    ASSERT_TRUE(test::waitUntil([&] { return playingAfter(11.0); }, 30s));
    EXPECT_EQ(session()->route().item->id(), calm->id());
    // The session's own route is inspected, so the list is known to have reached the player. The
    // size and the next episode can be read only once the list is known to exist.
    ASSERT_TRUE(session()->route().itemList);
    EXPECT_EQ(session()->route().itemList->size(), 6u);
    // The next episode is found in the list the player was given, and must be the row below the
    // resumed one.
    const MediaItemPtr next = EpisodeNavigation::findNextEpisode(*calm, *session()->route().itemList);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->name(), page.rows()->rows()[2].episode->name());
}

}  // namespace
}  // namespace oxlen
