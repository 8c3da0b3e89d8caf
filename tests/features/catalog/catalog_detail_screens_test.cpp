// The compact movie and series screens over the real controller: their texts and buttons from the
// watch state, the details asked for once, the seasons and the resume target, the launches with
// the loaded source, and the failures that leave the screen usable.
#include "features/catalog/catalog_detail_texts.h"

#include "core/services/library/series_resume_target.h"

#include "features/desktop/detail/download_button_model.h"
#include "support/catalog_detail_fixture.h"
#include "support/fake_http_server.h"
#include "support/items.h"

#include <QSignalSpy>

namespace oxlen {
using test::CatalogDetailFixture;
namespace catalog_test {
using namespace std::chrono_literals;
namespace {

TEST(CompactDetailViews, TheHeaderAndDetailsTextsFromTheItemAndItsDetails) {
    const AppTexts texts;
    // The rating is optional because an absent one and a rating of 0.0 are separate inputs, though
    // both must give no rating text.
    const auto withFields = [](const QString& year, const QString& genre, const QString& duration,
                               std::optional<double> rating, const QString& description = {}) {
        MediaItemData d = test::itemData(QStringLiteral("m"), MediaKind::movie);
        d.year = year;
        d.genre = genre;
        d.duration = duration;
        d.rating = rating;
        d.description = description;
        return makeItem(std::move(d));
    };
    const auto details = [](std::optional<std::int64_t> runtime, const QString& genre = {}, const QString& plot = {},
                            const QString& director = {}) {
        XtreamDetails d;
        d.runtimeMinutes = runtime;
        d.genre = genre;
        d.plot = plot;
        d.director = director;
        return std::optional<XtreamDetails>(d);
    };
    struct Case {
        const char* name;
        MediaItemPtr item;
        OptionalDetails details;
        const char* meta;
        const char* rating;
        // True when there is a description, a plot or a director; genre and runtime already stand
        // in the header and do not count.
        bool info;
    };
    // The item's own fields win over the details: with a duration of 1:30:00 and a runtime of 95
    // the line shows 1:30:00. Ratings are cut to one decimal, 7.24 to 7.2.
    const Case cases[] = {
        {"nothing at all", withFields("", "", "", std::nullopt), std::nullopt, "", "", false},
        {"only the details' runtime", withFields("", "", "", std::nullopt), details(95), "95 min", "", false},
        {"the item's own duration wins", withFields("2019", "", "1:30:00", 7.24), details(95), "2019 • 1:30:00",
         "★ 7.2", false},
        {"the details' genre when the item has none", withFields("2019", "", "", 0.0), details(std::nullopt, "Drama"),
         "2019 • Drama", "", false},
        {"the item's genre first", withFields("", "Action", "", 8.0), details(std::nullopt, "Drama"), "Action", "★ 8.0",
         false},
        {"a description counts", withFields("", "", "", std::nullopt, "A story"), std::nullopt, "", "", true},
        {"a plot counts", withFields("", "", "", std::nullopt), details(std::nullopt, "", "Plot"), "", "", true},
        {"a director counts", withFields("", "", "", std::nullopt), details(std::nullopt, "", "", "D"), "", "", true},
        {"genre and runtime alone do not", withFields("", "", "", std::nullopt), details(90, "Drama"), "Drama • 90 min",
         "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The parts come in the order year, genre, duration, and an empty part leaves no separator
        // behind.
        EXPECT_EQ(movieHeaderMeta(texts, *c.item, c.details), c.meta);
        EXPECT_EQ(catalogRatingText(*c.item), c.rating);
        EXPECT_EQ(hasCatalogDetailsInfo(*c.item, c.details), c.info);
    }

    // A series' meta line joins with " · " and counts its seasons once they are known.
    const MediaItemPtr series = withFields("2020", "Drama", "", std::nullopt);
    // No season count yet means no season part, which differs from a count of zero.
    EXPECT_EQ(seriesHeaderMeta(texts, *series, std::nullopt, std::nullopt), "2020 · Drama");
    EXPECT_EQ(seriesHeaderMeta(texts, *series, std::nullopt, 1), "2020 · Drama · 1 season");
    EXPECT_EQ(seriesHeaderMeta(texts, *series, std::nullopt, 3), "2020 · Drama · 3 seasons");

    // Credits keep only what the details have, escaped for the styled line.
    XtreamDetails credited;
    // The value is shown as styled text, so markup from a source has to arrive as plain
    // characters; unescaped, this name would turn bold.
    credited.cast = QStringLiteral("<b>A</b> & B");
    credited.releaseDate = QStringLiteral("2019-05-01");
    const QVariantList credits = catalogCredits(texts, credited);
    // Two fields were filled, so two rows come back; the empty director and the others leave no
    // blank row.
    ASSERT_EQ(credits.size(), 2);
    EXPECT_EQ(credits[0].toMap()["label"].toString(), "Cast");
    EXPECT_EQ(credits[0].toMap()["valueHtml"].toString(), "&lt;b&gt;A&lt;/b&gt; &amp; B");
    EXPECT_EQ(credits[1].toMap()["label"].toString(), "Release date");
}

class CatalogMovieScreen : public CatalogDetailFixture {
protected:
    std::unique_ptr<CatalogMovieScreenModel> make(const MediaItemPtr& item) {
        auto made = std::make_unique<CatalogMovieScreenModel>(services(), item);
        // Waits for the details so that later checks do not race the load. It is an EXPECT because
        // an ASSERT cannot be used in a function that returns a value; on a time-out the model is
        // returned all the same.
        EXPECT_TRUE(test::waitUntil([&] { return !made->detailsLoading(); }));
        return made;
    }
};

TEST_F(CatalogMovieScreen, WatchContinueAndStartOverFollowTheSavedPosition) {
    const MediaItemPtr heat = find(MediaKind::movie, QStringLiteral("Heat"));
    auto screen = make(heat);
    EXPECT_EQ(screen->playLabel(), "Watch");
    EXPECT_FALSE(screen->hasPosition());

    // The player saves a position: the next notification shows Continue and Start over.
    QSignalSpy changed(screen.get(), &CatalogMovieScreenModel::changed);
    // 95 seconds is the 1:35 of the label below. The spy is already attached, so a signal sent
    // during the wait is counted, and the check asks for at least one because a save may notify
    // more than once.
    test::await(controller->library().saveResumePosition(*heat, 95s, std::nullopt));
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(screen->playLabel(), "Continue · 1:35");
    EXPECT_TRUE(screen->hasPosition());

    screen->play();
    // The player opens some time after play() returns. This has to be an ASSERT, since the next
    // line dereferences the player.
    ASSERT_TRUE(test::waitUntil([&] { return player() != nullptr; }));
    EXPECT_EQ(player()->route().startMode, PlayerStartMode::resume);
    // Without closing it, the next wait would be met at once by this player and the route read
    // would be the old one.
    closePlayer();
    screen->startOver();
    ASSERT_TRUE(test::waitUntil([&] { return player() != nullptr; }));
    EXPECT_EQ(player()->route().startMode, PlayerStartMode::restart);
    closePlayer();

    // A live item never continues, whatever is stored under its id; an item without an address
    // cannot be played.
    auto live = make(test::channel(heat->id(), {.url = QStringLiteral("http://127.0.0.1:9/live.ts")}));
    EXPECT_EQ(live->playLabel(), "Watch");
    EXPECT_FALSE(live->hasPosition());
    EXPECT_TRUE(live->live());
    auto silent = make(test::movie(QStringLiteral("no-url")));
    EXPECT_FALSE(silent->canPlay());
    silent->play();
    // That nothing opens cannot be waited for, so the event loop runs for a while to give a launch
    // its chance.
    test::spin(50ms);
    EXPECT_EQ(player(), nullptr);
}

TEST_F(CatalogMovieScreen, MyListAndAFailedLaunchLeaveTheScreenUsable) {
    auto screen = make(find(MediaKind::movie, QStringLiteral("Heat")));
    EXPECT_EQ(screen->listLabel(), "Add to list");
    screen->toggleList();
    // The list changes some time after toggleList() returns, so the label is read once the change
    // has arrived.
    ASSERT_TRUE(test::waitUntil([&] { return screen->inWatchlist(); }));
    EXPECT_EQ(screen->listLabel(), "In my list");

    // The test does not clear this again, yet the second play() has to open a player, so it stands
    // for one failed launch.
    engineFails = true;
    screen->play();
    // The message marks the end of the attempt; before it, a null player would prove nothing.
    ASSERT_TRUE(test::waitUntil([&] { return shown.contains(texts.operationFailed()); }));
    EXPECT_EQ(player(), nullptr);
    screen->play();
    ASSERT_TRUE(test::waitUntil([&] { return player() != nullptr; })) << "the screen still plays";
}

// Given the downloads, the movie screen and each loaded episode offer the item's download button,
// whose action reaches the download controller; without them the screens offer none.
TEST_F(CatalogMovieScreen, TheDownloadButtonsFollowTheDownloadController) {
    test::FakeHttpServer files;
    // 64 KiB in chunks of 1 KiB with 100 ms between them takes about six seconds, so the download
    // is still under way when its state is polled.
    files.route("/slow.mp4", test::FakeHttpServer::Route{
                                 .body = QByteArray(64 * 1024, 'x'), .chunkSize = 1024, .chunkDelay = 100ms});
    const MediaItemPtr film = test::movie(QStringLiteral("slow"), {.url = files.url("/slow.mp4").toString()});
    // The plain services carry no downloads, hence no button at all.
    EXPECT_EQ(make(film)->download(), nullptr);

    // A copy gains the downloads, dialogs and timers, so services() itself still gives the plain
    // set used for the last screen below.
    CatalogDetailServices given = services();
    given.downloads = &controller->downloads();
    given.dialogs = &dialogs;
    given.timers = &timers;
    auto screen = std::make_unique<CatalogMovieScreenModel>(given, film);
    ASSERT_NE(screen->download(), nullptr);
    EXPECT_EQ(screen->download()->state(), DownloadButtonModel::State::Idle);
    screen->download()->activate();
    // Either state shows that the action arrived; whether the transfer has already left the queue
    // depends on timing.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto state = screen->download()->state();
        return state == DownloadButtonModel::State::Downloading || state == DownloadButtonModel::State::Queued;
    })) << "the download runs";
    auto live = std::make_unique<CatalogMovieScreenModel>(
        given, test::channel(QStringLiteral("c"), {.url = QStringLiteral("http://127.0.0.1:9/live.ts")}));
    // A screen with downloads has a button even for a channel, in the Hidden state. A null button
    // means that there are no downloads to offer.
    ASSERT_NE(live->download(), nullptr);
    EXPECT_EQ(live->download()->state(), DownloadButtonModel::State::Hidden) << "a channel is not downloaded";

    CatalogEpisodesScreenModel series(given, find(MediaKind::series, QStringLiteral("Show")));
    // Buttons are given for loaded episodes, so the list has to be there before one is asked for.
    ASSERT_TRUE(test::waitUntil([&] { return series.body() == CatalogEpisodesScreenModel::Body::Episodes; }));
    const QString id = episode(QStringLiteral("Show S01E01"))->id();
    DownloadButtonModel* button = series.downloadButton(id);
    ASSERT_NE(button, nullptr);
    // The same pointer must come back, or repeated calls from a view would pile up buttons for one
    // episode.
    EXPECT_EQ(series.downloadButton(id), button) << "one button per episode";
    EXPECT_EQ(series.downloadButton(QStringLiteral("not-an-episode")), nullptr);
    CatalogEpisodesScreenModel without(services(), find(MediaKind::series, QStringLiteral("Show")));
    // The episodes are loaded here too, so the null button below comes from the absent downloads
    // and not from an unknown id.
    ASSERT_TRUE(test::waitUntil([&] { return without.body() == CatalogEpisodesScreenModel::Body::Episodes; }));
    EXPECT_EQ(without.downloadButton(id), nullptr);
}

TEST_F(CatalogMovieScreen, TheDetailsAreAskedForOnceAndFillTheHeader) {
    // Puts the fake panel in place of the playlist as the source, so the item looked up next is
    // one whose details have to be asked for.
    addPanel();
    const MediaItemPtr film = find(MediaKind::movie, QStringLiteral("Film One"));
    ASSERT_TRUE(film);
    // Built directly, because make() waits for the details and would hide the loading state
    // checked next.
    auto screen = std::make_unique<CatalogMovieScreenModel>(services(), film);
    EXPECT_TRUE(screen->detailsLoading());
    EXPECT_FALSE(screen->hasDetailsInfo());
    ASSERT_TRUE(test::waitUntil([&] { return !screen->detailsLoading(); }));
    EXPECT_EQ(screen->description(), "A film");
    EXPECT_TRUE(screen->hasDetailsInfo());
    EXPECT_EQ(screen->meta(), "2019 • Action • 90 min") << "the runtime of the details";
    EXPECT_EQ(screen->ratingText(), "★ 7.5");
    // Notifications do not ask again.
    test::await(controller->library().saveResumePosition(*film, 60s, std::nullopt));
    test::spin(50ms);
    // Counted at the server, after a notification and some time for a second request to show
    // itself.
    EXPECT_EQ(panel.requestCount("get_vod_info"), 1);

    // A screen closed before its details come drops them.
    panel.stall("get_vod_info");
    // The first film's details have already come, so another film is needed to have a request
    // under way.
    const MediaItemPtr other = find(MediaKind::movie, QStringLiteral("Film Two"));
    auto going = std::make_unique<CatalogMovieScreenModel>(services(), other);
    // The screen goes while its request hangs. Nothing is asserted afterwards: the test passes if
    // running the event loop does not reach the destroyed model.
    going.reset();
    test::spin(50ms);
}

class CatalogEpisodesScreen : public CatalogDetailFixture {
protected:
    std::unique_ptr<CatalogEpisodesScreenModel> make(const QString& name = QStringLiteral("Show")) {
        auto made = std::make_unique<CatalogEpisodesScreenModel>(services(), find(MediaKind::series, name));
        // Episodes and details load apart and may end in either order, so both are awaited. A
        // failed load also ends the wait, which leaves it to the test to check the body.
        EXPECT_TRUE(test::waitUntil(
            [&] { return made->body() != CatalogEpisodesScreenModel::Body::Loading && !made->detailsLoading(); }));
        return made;
    }
    // Writes a row as title#number, with a star on the resume target, as in "Show S03E02#2*". One
    // list comparison then covers the order, the numbers and which rows are marked.
    QStringList rows(CatalogEpisodesScreenModel& screen) const {
        QStringList out;
        CatalogEpisodeRows& r = *screen.rows();
        for (int i = 0; i < r.rowCount(); ++i)
            out << r.data(r.index(i), CatalogEpisodeRows::TitleRole).toString() + "#" +
                       r.data(r.index(i), CatalogEpisodeRows::NumberRole).toString() +
                       (r.data(r.index(i), CatalogEpisodeRows::ResumeTargetRole).toBool() ? "*" : "");
        return out;
    }
};

TEST_F(CatalogEpisodesScreen, TheSeasonAndThePlayButtonFollowTheResumeTarget) {
    {
        // No history: the lowest season and its first episode.
        auto screen = std::make_unique<CatalogEpisodesScreenModel>(services(), find(MediaKind::series, "Show"));
        // The event loop has not run since the construction, so the load is still pending and the
        // screen must already be readable: no target and no rows.
        EXPECT_EQ(screen->body(), CatalogEpisodesScreenModel::Body::Loading);
        EXPECT_FALSE(screen->hasTarget());
        EXPECT_EQ(screen->rows()->rowCount(), 0);
        ASSERT_TRUE(test::waitUntil([&] { return screen->body() == CatalogEpisodesScreenModel::Body::Episodes; }));
        EXPECT_EQ(screen->selectedSeason(), 1);
        EXPECT_EQ(screen->playLabel(), "Watch · S1 E1");
        // No row has a star: without any history the button offers the first episode, but nothing
        // is marked as a resume target.
        EXPECT_EQ(rows(*screen), (QStringList{"Show S01E01#1", "Show S01E02#2"}));
        // This series has no year or genre to show, so the season count stands alone.
        EXPECT_EQ(screen->meta(), "3 seasons");
        EXPECT_EQ(screen->seasons().size(), 3);
        EXPECT_FALSE(screen->aboutShown()) << "a playlist's series has nothing to tell";
    }

    // An episode of season 3 in progress at 45:12: that season, its label, exactly its row marked.
    test::await(controller->library().saveResumePosition(*episode("Show S03E02"), 2712s, std::nullopt));
    // Made after the save, so its choice of season already sees the position; 2712 seconds is 45
    // minutes and 12 seconds.
    auto screen = make();
    EXPECT_EQ(screen->selectedSeason(), 3);
    // An index into the list of seasons, counted from zero, not the season number.
    EXPECT_EQ(screen->selectedIndex(), 2);
    EXPECT_EQ(screen->playLabel(), "Continue · S3 E2 · 45:12");
    EXPECT_EQ(rows(*screen), (QStringList{"Show S03E01#1", "Show S03E02#2*"}));

    // The user's choice of season stays through notifications.
    const int revealed = screen->revealSerial();
    screen->selectSeason(2);
    EXPECT_EQ(rows(*screen), (QStringList{"Show S02E01#1", "Show S02E02#2"}));
    // Changes the history of a season that is not on display, so the screen is notified while the
    // user's choice has to hold.
    test::await(controller->library().markWatched(*episode("Show S01E01"), std::nullopt));
    EXPECT_EQ(screen->selectedSeason(), 2);
    EXPECT_EQ(screen->revealSerial(), revealed) << "a season the user chose is not revealed again";

    // Playing the series resumes its target with the whole list; a row plays by the preference.
    screen->playSeries();
    ASSERT_TRUE(test::waitUntil([&] { return player() != nullptr; }));
    // The series button follows the resume target and not the season on display, which is still
    // season 2.
    EXPECT_EQ(player()->route().item->name(), "Show S03E02");
    EXPECT_EQ(player()->route().startMode, PlayerStartMode::resume);
    ASSERT_TRUE(player()->route().itemList);
    // Three seasons of two episodes: the player gets the whole series, not just the two rows
    // shown.
    EXPECT_EQ(player()->route().itemList->size(), 6u);
    closePlayer();
    // The index is a row of the selected season, so 1 is the second episode of season 2.
    screen->openEpisode(1);
    ASSERT_TRUE(test::waitUntil([&] { return player() != nullptr; }));
    EXPECT_EQ(player()->route().item->name(), "Show S02E02");
    EXPECT_EQ(player()->route().startMode, PlayerStartMode::preference);
    closePlayer();
}

TEST_F(CatalogEpisodesScreen, AnEpisodeStartedAfterTheSourceChangedIsNotPlayed) {
    auto screen = make();
    // Adding the panel changes the active source while the screen still holds episodes loaded from
    // the playlist.
    addPanel();
    screen->openEpisode(0);
    test::spin(100ms);
    EXPECT_EQ(player(), nullptr);
    // Back on the playlist the source is the one of the load, but its generation is not.
    switchTo(playlistId);
    // Comparing source ids alone would let this through, as they match again; the load also has to
    // belong to the current generation.
    screen->openEpisode(0);
    test::spin(100ms);
    EXPECT_EQ(player(), nullptr);
    // A load taken anew plays.
    screen->retry();
    // The new load has to finish first, since its rows are the ones tied to the current
    // generation.
    ASSERT_TRUE(test::waitUntil([&] { return screen->body() == CatalogEpisodesScreenModel::Body::Episodes; }));
    // The same row as in the two refused attempts, so those came from the outdated load and not
    // from the episode.
    screen->openEpisode(0);
    EXPECT_TRUE(test::waitUntil([&] { return player() != nullptr; }));
}

TEST_F(CatalogEpisodesScreen, AFailedLoadOffersTryAgainAndTheAboutSheetFollowsTheDetails) {
    addPanel();
    panel.fail("get_series_info", 503);
    // Built directly, because make() would wait without firing the timers that the repeated tries
    // depend on.
    auto screen = std::make_unique<CatalogEpisodesScreenModel>(services(), find(MediaKind::series, "Show"));
    // The episodes and the details load apart, each with its tries: both have failed before the
    // server answers again. Only the waits between tries pass, never a request's time-out.
    ASSERT_TRUE(test::waitUntil([&] {
        // The pauses between tries run on the test's own timers and are fired on each poll, so the
        // loads use up their tries without real waiting.
        timers.firePause(std::chrono::seconds(2));
        // If the panel were repaired while the details still had a try left, they would succeed
        // and the About sheet would show, against the check further down.
        return screen->body() != CatalogEpisodesScreenModel::Body::Loading && !screen->detailsLoading();
    }));
    EXPECT_EQ(screen->body(), CatalogEpisodesScreenModel::Body::Failed);
    EXPECT_FALSE(screen->hasTarget());
    // A failed load leaves the rows and seasons empty rather than half filled.
    EXPECT_EQ(screen->rows()->rowCount(), 0);
    EXPECT_TRUE(screen->seasons().isEmpty());
    // The rest stays usable.
    screen->toggleList();
    ASSERT_TRUE(test::waitUntil([&] { return screen->inWatchlist(); }));

    panel.setFixture("get_series_info", QStringLiteral("series_info.json"));
    screen->retry();
    // The failed state gives way at once, before any answer has come.
    EXPECT_EQ(screen->body(), CatalogEpisodesScreenModel::Body::Loading);
    ASSERT_TRUE(test::waitUntil([&] { return screen->body() == CatalogEpisodesScreenModel::Body::Episodes; }));
    EXPECT_EQ(screen->selectedSeason(), 1);
    EXPECT_EQ(screen->playLabel(), "Watch · S1 E1");

    // The details were asked for once, with the failed load; a new screen, once the failure is
    // no longer remembered, has them for its About sheet: the plot and the credits.
    EXPECT_FALSE(screen->aboutShown());
    // Moves the test's clock past the time for which the failure is remembered; without this the
    // new screen would meet the old failure instead of asking again.
    clock.advance(300s);
    auto fresh = make();
    EXPECT_TRUE(fresh->aboutShown());
    EXPECT_TRUE(fresh->aboutEnabled());
    EXPECT_EQ(fresh->description(), "Plot of the show");
    QStringList credits;
    for (const QVariant& c : fresh->credits()) credits << c.toMap()["label"].toString();
    // The order is fixed too: director, then cast, then release date.
    EXPECT_EQ(credits, (QStringList{"Director", "Cast", "Release date"}));
}

TEST_F(CatalogEpisodesScreen, RowsShowProgressWatchedMarksAndDurations) {
    addPanel();
    auto screen = make();
    // The reference is used across season changes below, so selectSeason() has to refill this same
    // object and not replace it.
    CatalogEpisodeRows& r = *screen->rows();
    ASSERT_EQ(r.rowCount(), 2);
    // The second episode of season 1. Its position is not looked at until the last part, when that
    // season is selected again.
    test::await(controller->library().saveResumePosition(*r.rows()[1], 65s, std::nullopt));
    screen->selectSeason(2);
    ASSERT_EQ(r.rowCount(), 1);
    // Reads the model afresh on each call, so the checks see what the latest save or season change
    // has left there.
    const auto role = [&](int row, int which) { return r.data(r.index(row), which); };
    EXPECT_EQ(role(0, CatalogEpisodeRows::DurationTextRole).toString(), "44:00");
    EXPECT_EQ(role(0, CatalogEpisodeRows::ImageRole).toString().trimmed(), "http://img.example/e2001.jpg");
    test::await(controller->library().saveResumePosition(*r.rows()[0], 660s, std::nullopt));
    EXPECT_TRUE(role(0, CatalogEpisodeRows::InProgressRole).toBool());
    // 660 seconds of the 44:00, which is 2640 seconds, makes a quarter.
    EXPECT_DOUBLE_EQ(role(0, CatalogEpisodeRows::ProgressRole).toDouble(), 0.25);
    // The position saved above is not cleared by the test, so the row could be both watched and in
    // progress.
    test::await(controller->library().markWatched(*r.rows()[0], std::nullopt));
    EXPECT_TRUE(role(0, CatalogEpisodeRows::WatchedRole).toBool());
    EXPECT_FALSE(role(0, CatalogEpisodeRows::InProgressRole).toBool()) << "watched wins";

    // Without a duration a row in progress tells its position instead of a bar.
    screen->selectSeason(1);
    EXPECT_EQ(role(1, CatalogEpisodeRows::DurationTextRole).toString(), "");
    EXPECT_TRUE(role(1, CatalogEpisodeRows::InProgressRole).toBool());
    // A negative value tells the view that no share can be worked out; 0 would read as a bar at
    // its start.
    EXPECT_LT(role(1, CatalogEpisodeRows::ProgressRole).toDouble(), 0);
    // The 65 seconds saved at the beginning, still there after two changes of season.
    EXPECT_EQ(role(1, CatalogEpisodeRows::PositionTextRole).toString(), "1:05");
}

}  // namespace
}  // namespace catalog_test
}  // namespace oxlen
