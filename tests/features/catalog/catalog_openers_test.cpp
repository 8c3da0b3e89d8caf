// Where a catalog item opens, and the desktop's one-click play, over the real controller and the
// player's page with scripted engines.
#include "features/catalog/catalog_openers.h"

#include "features/desktop/desktop_shell_state.h"

#include "support/catalog_detail_fixture.h"

#include <functional>

namespace oxlen {
using test::CatalogDetailFixture;
namespace catalog_test {
using namespace std::chrono_literals;
namespace {

// Opens catalog items through the openers of CatalogDetailFixture and checks which of three places
// takes them: the shell's page stack, the catalog routes or the player. The first test passes the
// shell or a null pointer and follows the returned future to see when an open counts as finished.
// The DesktopPlay tests write watch history through the library, start playback with
// playDesktopItem and read the player's route for the episode and start mode chosen. Cases in one
// test share a fixture, so each closes what it opened before the next begins.
class OpenCatalogItem : public CatalogDetailFixture {
protected:
    // Built from the fixture's controller and texts. These belong to the base class, so they exist
    // before the shell and outlive it.
    DesktopShellState shell{
        DesktopShellState::Parts{controller->state(), controller->sources().session(), texts, [] {}, nullptr}};
};

TEST_F(OpenCatalogItem, InsideTheShellOnlyMoviesAndSeriesOpenItsPage) {
    struct Case {
        const char* name;
        MediaKind kind;
        const char* item;  // an episode's name when kind is episode
        bool inShell;
        const char* opens;  // "detail", "movie", "series" or "player"
    };
    // An episode opens the movie screen on the routes even when the shell is given, and a channel
    // goes to the player in both cases. Only movies and series change their place with the shell.
    const Case cases[] = {
        {"movie in the shell", MediaKind::movie, "Heat", true, "detail"},
        {"series in the shell", MediaKind::series, "Show", true, "detail"},
        {"episode in the shell", MediaKind::episode, "Show S02E01", true, "movie"},
        {"channel in the shell", MediaKind::live, "News One", true, "player"},
        {"movie outside", MediaKind::movie, "Heat", false, "movie"},
        {"series outside", MediaKind::series, "Show", false, "series"},
        {"episode outside", MediaKind::episode, "Show S01E02", false, "movie"},
        {"channel outside", MediaKind::live, "News One", false, "player"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MediaItemPtr item = c.kind == MediaKind::episode ? episode(QString::fromLatin1(c.item))
                                                               : find(c.kind, QString::fromLatin1(c.item));
        ASSERT_TRUE(item);
        // The future is kept because its end differs: at once for a detail page and the movie
        // screen, on closing for the series screen and the player.
        QFuture<void> opened = openers->openCatalogItem(item, c.inShell ? &shell : nullptr);
        const QString opens = QString::fromLatin1(c.opens);
        CatalogRoutes& routes = *openers->routes();
        if (opens == "detail") {
            // Checked with an assertion because top() is read next.
            ASSERT_FALSE(shell.stackEmpty());
            EXPECT_EQ(shell.pageStack().top()->entry.item, item);
            EXPECT_EQ(routes.depth(), 0);
            EXPECT_TRUE(opened.isFinished());
            // The next row expects an empty stack, and so does the check at the end of this one.
            shell.closeAllDetails();
        } else if (opens == "player") {
            ASSERT_TRUE(test::waitUntil([&] { return player() != nullptr; }));
            EXPECT_EQ(player()->route().item->id(), item->id());
            EXPECT_EQ(routes.depth(), 0);
            EXPECT_FALSE(opened.isFinished()) << "a channel's open lasts while it plays";
            closePlayer();
            // Closing the player is what ends the channel's open, so the wait comes after it.
            EXPECT_TRUE(test::waitUntil([&] { return opened.isFinished(); }));
        } else {
            ASSERT_EQ(routes.depth(), 1);
            EXPECT_EQ(routes.top()->property("screen").toString(), opens);
            EXPECT_EQ(routes.top()->property("itemId").toString(), item->id());
            // The movie screen is not waited for; the series screen is, until it is closed.
            EXPECT_EQ(opened.isFinished(), opens == "movie");
            // For a series this pop ends the open. For the movie screen the future is finished
            // already and the wait below returns at once.
            EXPECT_TRUE(routes.pop());
            EXPECT_TRUE(test::waitUntil([&] { return opened.isFinished(); }));
        }
        EXPECT_TRUE(shell.stackEmpty());
        EXPECT_EQ(player(), nullptr);
    }
    EXPECT_FALSE(openers->routes()->pop()) << "nothing left to close";
}

class DesktopPlay : public CatalogDetailFixture {};

TEST_F(DesktopPlay, ResumesWhereTheUserStoppedAndContinuesASeries) {
    LibraryFacade& library = controller->library();
    struct Case {
        const char* name;
        std::function<void()> history;
        MediaKind kind;
        const char* item;
        const char* plays;
        PlayerStartMode mode;
    };
    // The first letter decides the lookup: a name with a leading 'S', such as "Show S02E02", is
    // taken as an episode, another, such as "Heat", as a movie. A movie whose name starts with S
    // would be searched among the episodes.
    const auto position = [&](const char* name, std::chrono::milliseconds at) {
        const MediaItemPtr e = name[0] == 'S' ? episode(QString::fromLatin1(name)) : find(MediaKind::movie, name);
        test::await(library.saveResumePosition(*e, at, std::nullopt));
    };
    // Sets both the played and the watched mark without saving a position, so the series goes on
    // with the next episode: S02E01 leads to S02E02.
    const auto watchedAndPlayed = [&](const char* name) {
        const MediaItemPtr e = episode(QString::fromLatin1(name));
        test::await(library.markPlayed(*e, std::nullopt));
        test::await(library.markWatched(*e, std::nullopt));
    };
    const Case cases[] = {
        {"a movie without a position plays by the preference", [] {}, MediaKind::movie, "Heat", "Heat",
         PlayerStartMode::preference},
        {"a movie with a position resumes", [&] { position("Heat", 95s); }, MediaKind::movie, "Heat", "Heat",
         PlayerStartMode::resume},
        {"a channel plays", [] {}, MediaKind::live, "News One", "News One", PlayerStartMode::preference},
        {"a series without history starts at its first episode", [] {}, MediaKind::series, "Show", "Show S01E01",
         PlayerStartMode::preference},
        {"a series resumes its episode in progress", [&] { position("Show S02E02", 120s); }, MediaKind::series, "Show",
         "Show S02E02", PlayerStartMode::resume},
        {"a series goes on after its last watched episode", [&] { watchedAndPlayed("Show S02E01"); }, MediaKind::series,
         "Show", "Show S02E02", PlayerStartMode::preference},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The history is written before the play is asked for, since the episode and the start
        // mode are chosen from it.
        c.history();
        const MediaItemPtr item = find(c.kind, QString::fromLatin1(c.item));
        ASSERT_TRUE(item);
        QFuture<void> played = openers->playDesktopItem(item);
        ASSERT_TRUE(test::waitUntil([&] { return player() != nullptr; }));
        EXPECT_EQ(player()->route().item->name(), c.plays);
        EXPECT_EQ(player()->route().startMode, c.mode);
        if (c.kind == MediaKind::series) {
            // The list holds six episodes whichever one starts, so previous works from S02E02 and
            // next from S01E01.
            ASSERT_TRUE(player()->route().itemList);
            EXPECT_EQ(player()->route().itemList->size(), 6u) << "the whole series for next and previous";
        }
        closePlayer();
        EXPECT_TRUE(test::waitUntil([&] { return played.isFinished(); }));
        // The rows share one library. The fifth saves 120 s for S02E02 and the sixth expects that
        // same episode to start by the preference, so a position left over would spoil it.
        test::await(library.clearWatchHistory());
        test::await(library.clearResumePositions());
        test::await(library.clearWatchedItems());
    }
    // Checked once for all rows: none of these plays showed a message.
    EXPECT_TRUE(shown.isEmpty()) << shown.join(", ").toStdString();
}

TEST_F(DesktopPlay, ASeriesWhoseEpisodesFailOrAreNoneSaysSoUnlessTheSourceChanged) {
    addPanel();
    const MediaItemPtr show = find(MediaKind::series, QStringLiteral("Show"));
    ASSERT_TRUE(show);
    // The waits between tries run on manual timers, which pass only when fired, so each poll fires
    // them until the play ends.
    const auto settle = [&](QFuture<void> played) {
        return test::waitUntil([&] {
            timers.firePause();
            return played.isFinished();
        });
    };

    panel.fail("get_series_info", 503);
    ASSERT_TRUE(settle(openers->playDesktopItem(show)));
    // The whole list is compared: one message for the play, however many tries the load made.
    EXPECT_EQ(shown, QStringList{"Episodes could not be loaded"});
    EXPECT_EQ(player(), nullptr);

    // An answer that arrives but holds no episodes gets its own text, different from that of a
    // failed load.
    panel.setBody("get_series_info", R"({"info":{},"episodes":{}})");
    ASSERT_TRUE(settle(openers->playDesktopItem(show)));
    EXPECT_EQ(shown.back(), "No episodes found");
    EXPECT_EQ(player(), nullptr);
}

TEST_F(DesktopPlay, ASwitchWhileASeriesLoadsEndsThePlaySilently) {
    addPanel();
    const MediaItemPtr show = find(MediaKind::series, QStringLiteral("Show"));
    ASSERT_TRUE(show);
    const auto settle = [&](QFuture<void> played) {
        return test::waitUntil([&] {
            timers.firePause();
            return played.isFinished();
        });
    };
    // A switch to another source while the episodes load ends the request silently, also when the
    // load then fails.
    panel.stall("get_series_info");
    QFuture<void> played = openers->playDesktopItem(show);
    // Gives the request time to leave, so that the switch meets a load under way and not one still
    // to start.
    test::spin(50ms);
    switchTo(playlistId);
    // Stopping the panel ends the stalled request after the switch, so the load fails when its
    // source is no longer the current one.
    panel.stop();
    ASSERT_TRUE(settle(played));
    EXPECT_TRUE(shown.isEmpty()) << shown.join(", ").toStdString();
    EXPECT_EQ(player(), nullptr);
}

}  // namespace
}  // namespace catalog_test
}  // namespace oxlen
