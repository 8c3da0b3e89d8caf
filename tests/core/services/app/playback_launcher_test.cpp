/*
 * Checks how an item is launched into the player: launchPlayback() compares the expected source,
 * drops a launch that is already running, finds the episode list and calls a push whose future
 * lasts as long as the player. The tests use a push that records its list and stays open until
 * close(), so a launch can be observed while it runs. Keys of running launches hang on the session
 * and must be gone after success, failure or a stale start. Tests that need a source call
 * addAccount() first, and close() must follow a recorded push before the launch is awaited.
 */
#include "core/services/app/playback_launcher.h"

#include "core/models/app_session.h"
#include "core/services/app/app_controller.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/playback_urls.h"
#include "core/services/app/source_operations.h"
#include "support/controller_environment.h"
#include "support/fake_xtream_server.h"
#include "support/futures.h"
#include "support/items.h"
#include "support/qstring_printer.h"

#include <QPromise>

#include <gtest/gtest.h>

#include <stdexcept>

namespace oxlen {
namespace {

using namespace std::chrono_literals;

// The real controller over SQLite in a temporary folder, with an Xtream account on a fake panel
// whose series 301 has three episodes.
class PlaybackLauncher : public ::testing::Test, protected test::ControllerEnvironment {
protected:
    PlaybackLauncher() {
        // The fixtures are in place before any account is added, because the add already reads the
        // catalog from the panel. Initialization is awaited here, so a test body starts with a
        // ready controller.
        panel.useCatalogFixtures();
        panel.setFixture("get_series_info", QStringLiteral("series_info.json"));
        controller = std::make_unique<AppController>(nullptr, crashReporting, environment());
        test::await(controller->initialize());
    }

    void addAccount() {
        test::await(controller->sources().addXtream(QStringLiteral("Panel"), panel.server(), "user", "pass"), 30s);
        ASSERT_TRUE(session().profile());
    }
    const AppSession& session() { return controller->sources().session(); }
    PlaybackLaunchServices services() { return {session(), controller->library(), controller->playback()}; }

    // A push that records its list and holds the player open until close().
    PlaybackPush holdingPush() {
        return [this](const std::optional<MediaList>& episodes) {
            // Each push replaces the promise, so close() ends the latest one. A launch that pushes
            // while another is still held must bring its own push, as the test with a second film
            // does.
            pushes.push_back(episodes);
            open = std::make_shared<QPromise<void>>();
            open->start();
            return open->future();
        };
    }
    void close() {
        // Finished before it is released: a QPromise destroyed unfinished cancels its future, and
        // the launch would then see a cancelled player instead of a closed one.
        open->finish();
        open.reset();
    }
    QFuture<void> launch(
        const MediaItemPtr& item, PlaybackLaunchOptions options = {},
        std::function<bool()> current = [] { return true; }) {
        return launchPlayback(&context, std::move(current), services(), item, holdingPush(), std::move(options));
    }
    // Sorted, so the comparison does not depend on the order of the episodes. No list and an empty
    // list both give an empty result here; a test that has to tell them apart looks at the
    // optional itself.
    static QStringList idsOf(const std::optional<MediaList>& list) {
        QStringList ids;
        if (list)
            for (const auto& item : *list) ids.append(item->id());
        ids.sort();
        return ids;
    }

    // Declared before the controller and so destroyed after it: the panel is still there while the
    // controller shuts down.
    test::FakeXtreamServer panel;
    std::unique_ptr<AppController> controller;
    QObject context;
    std::vector<std::optional<MediaList>> pushes;
    std::shared_ptr<QPromise<void>> open;
};

TEST_F(PlaybackLauncher, ASecondLaunchOfTheSameItemIsDroppedUntilThePlayerClosed) {
    addAccount();
    const MediaItemPtr film = test::movie("movie-201", {.url = "oxlen-xtream://movie/201.mkv"});
    QFuture<void> first = launch(film);
    QFuture<void> second = launch(film);
    // The second launch ends without an error and without a push, since the key of the first is
    // still held.
    EXPECT_TRUE(second.isFinished()) << "dropped at once";
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0], std::nullopt);
    // The key joins profile id, generation, kind and item id. With the generation in it, a launch
    // from before a source change does not block the same item afterwards.
    const QString key =
        session().profileId() + ":" + QString::number(session().profileGeneration()) + ":movie:movie-201";
    EXPECT_EQ(playbackLaunchesInFlight(session()), QStringList{key});

    // Another item is not blocked.
    bool otherPushed = false;
    QFuture<void> other = launchPlayback(
        &context, [] { return true; }, services(), test::movie("movie-202"),
        [&](const std::optional<MediaList>&) {
            otherPushed = true;
            return doneFuture();
        });
    test::await(other);
    EXPECT_TRUE(otherPushed);

    EXPECT_FALSE(first.isFinished()) << "the launch lasts as long as the player";
    close();
    test::await(first);
    EXPECT_TRUE(playbackLaunchesInFlight(session()).isEmpty());
    // With the key gone the same film starts again, which gives the second recorded push.
    QFuture<void> again = launch(film);
    EXPECT_EQ(pushes.size(), 2u);
    close();
    test::await(again);
}

TEST_F(PlaybackLauncher, WithoutASourceTheKeyNamesNoProfile) {
    // A launch needs no active source. The placeholder takes the place of the profile id, and the
    // generation is still part of the key.
    QFuture<void> running = launch(test::movie("m1", {.url = "http://127.0.0.1:9/m1.mp4"}));
    EXPECT_EQ(playbackLaunchesInFlight(session()),
              QStringList{"<no-profile>:" + QString::number(session().profileGeneration()) + ":movie:m1"});
    close();
    test::await(running);
}

TEST_F(PlaybackLauncher, StaleLaunchesPushNothingAndLeaveNoKey) {
    addAccount();
    const MediaItemPtr film = test::movie("movie-201");
    struct Case {
        const char* what;
        PlaybackLaunchOptions options;
        bool current;
    };
    // Each of the first three cases is wrong in one point. An empty profile id beside a set
    // generation is an expectation too, namely that no source was active, and so it fails against
    // the account. Default options carry no expectation, as the last case and the other tests use
    // them.
    const Case cases[] = {
        {"another generation expected",
         {.expectedProfileId = session().profileId(), .expectedProfileGeneration = session().profileGeneration() - 1},
         true},
        {"another source expected",
         {.expectedProfileId = "other", .expectedProfileGeneration = session().profileGeneration()},
         true},
        {"no source expected",
         {.expectedProfileId = std::nullopt, .expectedProfileGeneration = session().profileGeneration()},
         true},
        {"the caller no longer wants it", {}, false},
    };
    for (const auto& c : cases) {
        const bool current = c.current;
        QFuture<void> launched = launch(film, c.options, [current] { return current; });
        // A stale launch is settled within the call; the test gives the event loop no turn before
        // looking.
        EXPECT_TRUE(launched.isFinished()) << c.what;
        EXPECT_TRUE(pushes.empty()) << c.what;
        EXPECT_TRUE(playbackLaunchesInFlight(session()).isEmpty()) << c.what;
    }
}

TEST_F(PlaybackLauncher, AnEpisodeStartsWithItsSeriesListLoadedCachedOrNone) {
    addAccount();
    // These are the episodes the fixture gives for series 301. The launched item, episode-77, is
    // not among them, so a matching list must have come from the series and not from the item.
    const QStringList loaded = {"episode-1001", "episode-1002", "episode-2001"};
    struct Case {
        const char* what;
        QString parentId;
        PlaybackLaunchOptions options;
        QStringList expected;
    };
    // The parent "301" becomes "series-301" for the lookup, and "series-301" is not prefixed
    // twice. A download owned by another source gets no list even though the active source has a
    // series 301, because the numbers of two sources are unrelated.
    const Case cases[] = {
        {"a bare series number gets the series prefix", "301", {}, loaded},
        {"a prefixed parent is used as it is", "series-301", {}, loaded},
        {"an unknown series starts without a list", "999", {}, {}},
        {"another source's download starts without a list", "301", {.downloadOwnerProfileId = "elsewhere"}, {}},
        {"a list given is used as it is", "301", {.preloadedEpisodeList = MediaList{test::movie("x")}}, {"x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pushes.clear();
        const MediaItemPtr episode = test::item("episode-77", MediaKind::episode, {.parentId = c.parentId});
        QFuture<void> launched = launch(episode, c.options);
        // The push may come at once or after a panel request, so the test waits for it instead of
        // reading the list directly.
        ASSERT_TRUE(test::waitUntil([&] { return !pushes.empty(); }));
        EXPECT_EQ(idsOf(pushes[0]), c.expected);
        if (c.expected.isEmpty()) {
            EXPECT_EQ(pushes[0], std::nullopt) << "an empty list becomes none";
        }
        close();
        test::await(launched);
    }
}

TEST_F(PlaybackLauncher, ACachedListStartsAtOnceAndIsRefreshedInTheBackground) {
    addAccount();
    const MediaItemPtr series = playbackSeriesOf(services(), *test::item("e", MediaKind::episode, {.parentId = "301"}));
    ASSERT_TRUE(series);
    test::await(controller->library().loadSeriesEpisodes(series));
    // A catalog refresh leaves the list cached but stale: the next load asks the panel.
    test::await(controller->sources().refresh(), 30s);
    ASSERT_TRUE(controller->library().cachedSeriesEpisodes(*series));
    // Taken after the refresh, so that the one further request counted below belongs to the
    // launch.
    const int before = panel.requestCount("get_series_info");

    QFuture<void> launched = launch(test::item("episode-1001", MediaKind::episode, {.parentId = "301"}));
    // No wait lies between the launch and this check, so the push happened inside the call, from
    // the cached list.
    ASSERT_EQ(pushes.size(), 1u) << "pushed without waiting for the panel";
    EXPECT_EQ(idsOf(pushes[0]).size(), 3);
    EXPECT_TRUE(test::waitUntil([&] { return panel.requestCount("get_series_info") == before + 1; }));
    close();
    test::await(launched);
}

TEST_F(PlaybackLauncher, ASourceChangeWhileTheListLoadsPushesNothing) {
    addAccount();
    // The delay keeps the launch waiting for its list while the source is replaced. The check that
    // it has not finished makes sure the change falls into that wait.
    panel.delay("get_series_info", 400ms);
    QFuture<void> launched = launch(test::item("episode-77", MediaKind::episode, {.parentId = "301"}));
    ASSERT_FALSE(launched.isFinished());
    test::await(controller->sources().addM3uFile("#EXTM3U\n#EXTINF:-1,One\nhttp://127.0.0.1:9/one.ts\n",
                                                 QStringLiteral("Local")),
                30s);
    test::await(launched);
    EXPECT_TRUE(pushes.empty());
    EXPECT_TRUE(playbackLaunchesInFlight(session()).isEmpty());
}

TEST_F(PlaybackLauncher, AFailingPushRemovesTheKeyAndReachesTheCaller) {
    addAccount();
    const MediaItemPtr film = test::movie("movie-201");
    QFuture<void> thrown = launchPlayback(
        &context, [] { return true; }, services(), film,
        [](const std::optional<MediaList>&) -> QFuture<void> { throw std::runtime_error("no route"); });
    EXPECT_EQ(test::errorText(thrown), "no route");
    EXPECT_TRUE(playbackLaunchesInFlight(session()).isEmpty());

    QFuture<void> failed = launchPlayback(
        &context, [] { return true; }, services(), film,
        [](const std::optional<MediaList>&) {
            return failedFuture<void>(std::make_exception_ptr(std::runtime_error("route failed")));
        });
    EXPECT_EQ(test::errorText(failed), "route failed");
    EXPECT_TRUE(playbackLaunchesInFlight(session()).isEmpty());

    // The caller's own check throws here, before any push: the error still arrives through the
    // future and no key stays behind.
    QFuture<void> refused = launchPlayback(
        &context, []() -> bool { throw std::runtime_error("gone"); }, services(), film, holdingPush());
    EXPECT_EQ(test::errorText(refused), "gone");
    EXPECT_TRUE(pushes.empty());
    EXPECT_TRUE(playbackLaunchesInFlight(session()).isEmpty());
}

}  // namespace
}  // namespace oxlen
