// Moving between items in a real window: real libmpv plays the generated clip from the loopback
// servers. Channels replace the player, episodes of one series switch in place, an episode's end
// shows its card, and a channel's archive plays windows of its past in the server's time.
#include "player_fixture.h"

#include "core/services/playback/player_switch_gate.h"
#include "features/player/player_input.h"
#include "support/fake_media_engine.h"
#include "support/fake_xtream_server.h"
#include "support/items.h"
#include "support/qstring_printer.h"
#include "support/scoped_time_zone.h"

namespace oxlen::player_test {
namespace {

// The account and the paths served below are built from the same two values, so they cannot drift
// apart.
constexpr char kUser[] = "zq7viewer";
constexpr char kPassword[] = "Xk9hidden";

// Adds two kinds of source to the player fixture: a fake Xtream panel with live channels and a
// playlist with two episodes. The media is the same short clip everywhere, so tests tell items
// apart by the session's item and by the requests each path received, and an item reaches its end
// by simply playing out.
class PlayerSwitchingFixture : public PlayerFixture {
protected:
    // The panel must know its fixtures and credentials before addXtream signs in and reads the
    // catalogue. Afterwards the panel is the active source and channel() can find its items.
    void addPanel() {
        panel.useCatalogFixtures();
        panel.setCredentials(kUser, kPassword);
        test::await(controller->sources().addXtream(QStringLiteral("Panel"), panel.server(), kUser, kPassword), 30s);
        ASSERT_TRUE(controller->sources().session().profile());
    }
    // Returns null when the live list is not loaded or has no such channel, so callers assert the
    // result before using it.
    MediaItemPtr channel(const QString& id) const {
        const SharedMediaList& live = controller->library().live();
        if (!live) return nullptr;
        // The slash in front of the id makes the match exact: "/101.m3u8" does not match a channel
        // 1101.
        for (const MediaItemPtr& item : *live)
            if (item->url().endsWith(u'/' + id + QStringLiteral(".m3u8"))) return item;
        return nullptr;
    }
    // Must equal the path the app requests, since it serves both to register the route and to
    // count the requests.
    static std::string livePath(int id) {
        return "/live/" + std::string(kUser) + "/" + kPassword + "/" + std::to_string(id) + ".m3u8";
    }
    // Serves the clip's bytes as an MPEG transport stream whatever the path's ending says. A path
    // without a route has no clip, so a test registers the ones it expects before it launches.
    void servePanel(const std::string& path) {
        panel.http().route(path,
                           test::FakeHttpServer::Route{.headers = {{"Content-Type", "video/mp2t"}}, .body = clipBytes});
    }
    // Two episodes of one series from a playlist, made the active source.
    MediaList addSeries() {
        serveClip("/shows/1.mkv");
        serveClip("/shows/2.mkv");
        // The shared "Show" and the S01E01 and S01E02 marks are what the import has to turn into
        // two episodes of one series.
        const QByteArray playlist = "#EXTM3U\n#EXTINF:-1 group-title=\"Yerli Dizi\",Show S01E01\n" +
                                    server.url("/shows/1.mkv").toString().toUtf8() +
                                    "\n#EXTINF:-1 group-title=\"Yerli Dizi\",Show S01E02\n" +
                                    server.url("/shows/2.mkv").toString().toUtf8() + "\n";
        test::await(controller->sources().addM3uFile(playlist, QStringLiteral("Series")), 30s);
        MediaList episodes;
        if (const SharedMediaList all = controller->library().visibleOfKind(MediaKind::episode))
            for (const MediaItemPtr& item : *all) episodes.push_back(item);
        // Sorted by name so that index 0 is S01E01 and index 1 is S01E02, whatever order the
        // library returns.
        std::sort(episodes.begin(), episodes.end(),
                  [](const MediaItemPtr& a, const MediaItemPtr& b) { return a->name() < b->name(); });
        return episodes;
    }
    // The engine's speed as libmpv reports it.
    double engineSpeed() const { return session() && session()->engine() ? session()->engine()->state().rate : 0.0; }

    test::FakeXtreamServer panel;
};

// One launch passes through three players, 101, 102 and 101 again, and its future must not finish
// before the last one closes.
TEST_F(PlayerSwitchingFixture, PlayerSwitchingTheNextChannelReplacesThePlayerAndTheLaunchLastsUntilTheLastCloses) {
    addPanel();
    const MediaItemPtr news = channel(QStringLiteral("101"));
    const MediaItemPtr spaced = channel(QStringLiteral("102"));
    ASSERT_TRUE(news && spaced);
    servePanel(livePath(101));
    servePanel(livePath(102));
    showLayer();
    // The channels as the live tab passes them, 101 twice.
    QFuture<void> played = pages->playItem(news, {.channelList = MediaList{news, spaced, news}});
    ASSERT_TRUE(test::waitUntil([&] { return playing(); }, 30s));
    PlayerSession* first = session();
    EXPECT_FALSE(first->hasPreviousChannel());
    ASSERT_TRUE(first->hasNextChannel());
    EXPECT_EQ(first->channels().channels.size(), 2u) << "the duplicate is skipped";
    // The first channel has no previous one: Page Up switches nothing.
    window->key(Qt::Key_PageUp);
    EXPECT_EQ(session(), first);

    // A QPointer turns null when its object is deleted, which is how the test sees the replaced
    // player go.
    const QPointer<PlayerSession> replaced(first);
    // The count must come back to this value: the new player adds one and the replaced one takes
    // its own away.
    const int openBefore = controller->playback().openPlayerCount();
    first->playNextChannel();
    // Checked without a wait, because the new session is in place when playNextChannel returns.
    // Only the opening of its stream is put off.
    ASSERT_NE(session(), first);
    // The replaced player stays until the next turn, left, its engine stopping; the new one's open
    // waits for that at the gate.
    EXPECT_TRUE(first->departure().replaced());
    EXPECT_TRUE(PlayerSwitchGate::shared().pending());
    EXPECT_FALSE(session()->openCompleted());
    EXPECT_EQ(session()->item(), spaced);
    // Running the event loop here lets the old player be deleted; until then both exist.
    ASSERT_TRUE(test::waitUntil([&] { return !replaced; }, 10s)) << "the replaced player goes";
    EXPECT_EQ(controller->playback().openPlayerCount(), openBefore);
    ASSERT_TRUE(test::waitUntil([&] { return playing(); }, 30s));
    EXPECT_GE(panel.http().requestCount(livePath(102)), 1);
    EXPECT_FALSE(session()->hasNextChannel()) << "the last channel: no wrap-around";
    EXPECT_TRUE(session()->hasPreviousChannel());
    EXPECT_FALSE(played.isFinished()) << "the launch is held while a player of it shows";
    ASSERT_TRUE(window->waitForFrames(2));
    EXPECT_GT(presented(), 0) << "the new player draws";

    // Back with Page Up: a second replacement, then the close ends the launch.
    window->key(Qt::Key_PageUp);
    EXPECT_EQ(session()->item(), news);
    ASSERT_TRUE(test::waitUntil([&] { return playing(); }, 30s));
    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(played, 10s));
    EXPECT_EQ(session(), nullptr);
}

TEST_F(PlayerSwitchingFixture, PlayerSwitchingTheNextEpisodeOfTheSeriesPlaysInTheSamePlayerAtTheSameRate) {
    const MediaList episodes = addSeries();
    ASSERT_EQ(episodes.size(), 2u);
    // Both episodes must share a series before switching can be judged. A failure here points at
    // the import, not at the player.
    ASSERT_TRUE(episodes[0]->parentId());
    ASSERT_EQ(episodes[0]->parentId(), episodes[1]->parentId());
    showLayer();
    QFuture<void> played = pages->playItem(episodes[0]);
    ASSERT_TRUE(test::waitUntil([&] { return playing(); }, 30s));
    PlayerSession* player = session();
    EXPECT_FALSE(player->hasPreviousEpisode());
    ASSERT_TRUE(player->hasNextEpisode());
    player->setPlaybackRate(1.5);
    // The rate reaches the engine later than the session, hence the wait. 1.5 is exact in binary,
    // so comparing with == is sound.
    ASSERT_TRUE(test::waitUntil([&] { return engineSpeed() == 1.5; }, 10s));
    // Attempt, request count and engine are noted before the switch. Afterwards the attempt and
    // the requests must have grown while the engine stays the same object, which together means a
    // new open in the old player.
    const int attempt = player->currentAttempt();
    const int secondRequests = server.requestCount("/shows/2.mkv");
    EnginePlayer* engine = player->engine();

    player->playNextEpisode();
    // These checks need no wait: the session takes its new item within the call, and only the
    // playing follows later.
    EXPECT_EQ(session(), player) << "the same player";
    EXPECT_EQ(player->engine(), engine) << "and the same engine";
    EXPECT_EQ(player->item(), episodes[1]);
    EXPECT_GT(player->currentAttempt(), attempt);
    ASSERT_TRUE(test::waitUntil([&] { return playing(); }, 30s));
    EXPECT_GT(server.requestCount("/shows/2.mkv"), secondRequests);
    EXPECT_EQ(player->playbackRate(), 1.5);
    EXPECT_EQ(engineSpeed(), 1.5) << "the series keeps its rate";
    EXPECT_EQ(player->title(), QStringLiteral("Show S01E02"));
    EXPECT_FALSE(player->hasNextEpisode());
    EXPECT_TRUE(player->hasPreviousEpisode());
    EXPECT_FALSE(played.isFinished());

    // A film is another kind: the player is replaced and plays at 1.
    player->switchTo(addFilm());
    // After this the old pointer serves for comparison only, since a replaced player is deleted.
    // The launch goes on with the new one, so played still ends at the close below.
    ASSERT_NE(session(), player);
    EXPECT_EQ(session()->playbackRate(), 1.0);
    ASSERT_TRUE(test::waitUntil([&] { return playing(); }, 30s));
    EXPECT_EQ(engineSpeed(), 1.0);
    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(played, 10s));
}

// Plays both episodes to their real end. The first end has a next episode to offer and the second
// has none, and the card is left once by replay, once by the next episode and once by a seek.
TEST_F(PlayerSwitchingFixture, EpisodeEndTheCardOffersTheNextEpisodeOrTheReplayAlone) {
    const MediaList episodes = addSeries();
    ASSERT_EQ(episodes.size(), 2u);
    // With the setting on, a countdown would come up instead of the card, so the test depends on
    // it being off.
    ASSERT_FALSE(controller->settings().autoNextEpisode());
    showLayer();
    QFuture<void> played = pages->playItem(episodes[0]);
    ASSERT_TRUE(test::waitUntil([&] { return playing(); }, 30s));
    EXPECT_FALSE(item("player-episode-end")->isVisible());

    // The clip plays to its end: the card with "Watch again" and "Next episode".
    ASSERT_TRUE(test::waitUntil([&] { return session()->episodeEndShown(); }, 30s));
    EXPECT_TRUE(session()->episodeEndHasNext());
    EXPECT_EQ(session()->episodeEndNextTitle(), QStringLiteral("Show S01E02"));
    EXPECT_FALSE(session()->countdownShown()) << "automatic next episode is off";
    // The session's state changes first and the items follow when the scene is updated, so
    // visibility is read after two frames.
    ASSERT_TRUE(window->waitForFrames(2));
    EXPECT_TRUE(item("player-episode-end")->isVisible());
    EXPECT_TRUE(item("player-episode-end-replay")->isVisible());
    EXPECT_TRUE(item("player-episode-end-next")->isVisible());
    window->screenshot(QStringLiteral("player-episode-end"));

    // "Watch again" plays the episode from its start; its end brings the card back.
    session()->replayEpisode();
    // The card must be gone at once; otherwise the wait for its return below would be met by the
    // old one.
    EXPECT_FALSE(session()->episodeEndShown());
    ASSERT_TRUE(test::waitUntil([&] { return playing(); }, 30s));
    ASSERT_TRUE(test::waitUntil([&] { return session()->episodeEndShown(); }, 30s));

    // "Next episode": the next one plays in place; its end offers the replay alone.
    PlayerSession* player = session();
    // Goes through the button's own signal, so the wiring of the card is tested as well as the
    // session.
    QMetaObject::invokeMethod(item("player-episode-end-next"), "clicked");
    EXPECT_EQ(session(), player);
    EXPECT_EQ(session()->item(), episodes[1]);
    EXPECT_FALSE(session()->episodeEndShown());
    ASSERT_TRUE(test::waitUntil([&] { return playing(); }, 30s));
    ASSERT_TRUE(test::waitUntil([&] { return session()->episodeEndShown(); }, 30s));
    EXPECT_FALSE(session()->episodeEndHasNext());
    ASSERT_TRUE(window->waitForFrames(2));
    EXPECT_FALSE(item("player-episode-end-next")->isVisible());

    // A seek back from the card (the Left arrow) takes it away.
    ASSERT_TRUE(window->activate());
    window->key(Qt::Key_Left);
    EXPECT_TRUE(test::waitUntil([&] { return !session()->episodeEndShown(); }, 5s)) << "a seek back leaves the end";
    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(played, 10s));
}

// The first end is cancelled and the second left to run out, in one player. The clip plays in real
// time, but the countdown runs on the fixture's timers and moves only when they are advanced.
TEST_F(PlayerSwitchingFixture, EpisodeEndWithAutomaticNextTheCountdownSwitchesUnlessCancelled) {
    const MediaList episodes = addSeries();
    ASSERT_EQ(episodes.size(), 2u);
    test::await(controller->settings().setAutoNextEpisode(true));
    showLayer();
    QFuture<void> played = pages->playItem(episodes[0]);
    ASSERT_TRUE(test::waitUntil([&] { return playing(); }, 30s));
    ASSERT_TRUE(test::waitUntil([&] { return session()->countdownShown(); }, 30s));
    // The countdown takes the place of the card; the two are not shown together.
    EXPECT_FALSE(session()->episodeEndShown());
    // Cancelled: the countdown's time passes and nothing switches.
    session()->cancelCountdown();
    // 10 s is the countdown's full length. The spin then lets a switch that was merely queued
    // happen, so an unchanged item proves the cancel.
    timers.advance(10s);
    test::spin(200ms);
    EXPECT_EQ(session()->item(), episodes[0]);

    // Replayed to its end again, this time the countdown runs out.
    session()->replayEpisode();
    ASSERT_TRUE(test::waitUntil([&] { return session()->countdownShown(); }, 30s));
    // One millisecond short of 10 s nothing may change; the next one completes it, and the item
    // has switched by the time advance() returns.
    timers.advance(9999ms);
    EXPECT_EQ(session()->item(), episodes[0]);
    timers.advance(1ms);
    EXPECT_EQ(session()->item(), episodes[1]);
    ASSERT_TRUE(test::waitUntil([&] { return playing(); }, 30s));
    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(played, 10s));
}

// The sleep timer has to win over the countdown: a switch after it would start playing again for
// someone asleep.
TEST_F(PlayerSwitchingFixture, EpisodeEndTheSleepTimerRunningOutDuringTheCountdownStopsItAndPauses) {
    const MediaList episodes = addSeries();
    ASSERT_EQ(episodes.size(), 2u);
    test::await(controller->settings().setAutoNextEpisode(true));
    showLayer();
    QFuture<void> played = pages->playItem(episodes[0]);
    ASSERT_TRUE(test::waitUntil([&] { return playing(); }, 30s));
    ASSERT_TRUE(test::waitUntil([&] { return session()->countdownShown(); }, 30s));
    // Called directly, so no sleep time has to be chosen or waited for, and the expiry falls
    // within the countdown.
    session()->input()->sleepExpired();
    EXPECT_FALSE(session()->countdownShown());
    timers.advance(10s);
    test::spin(200ms);
    EXPECT_EQ(session()->item(), episodes[0]) << "the next episode started after the sleep pause";
    EXPECT_TRUE(session()->input()->sleepPaused());
    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(played, 10s));
}

// The same over a scripted engine, where no stream needs to play.
class ScriptedSwitching : public PlayerSwitchingFixture {
protected:
    // No pointer to the fake is kept, because these tests look only at the session's own state.
    std::unique_ptr<EnginePlayer> makeEngine(const PlayerRoute&) override {
        EngineCreation creation;
        creation.cacheDir = engineCache.filePath(QStringLiteral("engine"));
        return std::make_unique<EnginePlayer>(std::make_unique<test::FakeMediaEngine>(), creation);
    }
    // For sessions built without the pages. The services point into the fixture and the factory
    // captures it, so such a session must be gone before the fixture is.
    PlayerSessionServices services() {
        return PlayerSessionServices{controller->library(),
                                     controller->playback(),
                                     controller->settings(),
                                     texts,
                                     timers,
                                     clock,
                                     &reporting,
                                     [this](const PlayerRoute& route) { return makeEngine(route); },
                                     &lifecycle,
                                     &toasts};
    }
};

TEST_F(ScriptedSwitching, PlayerSwitchingAnotherSourcesDownloadHasNoNeighboursAndTwoClosesLeaveOnce) {
    const MediaList episodes = addSeries();
    // The scope ends both hand-made sessions before the launch below starts a player through the
    // pages.
    ASSERT_EQ(episodes.size(), 2u);
    {
        PlayerSession own(services(), PlayerRoute{.item = episodes[0]});
        EXPECT_EQ(own.nextEpisode(), episodes[1]);
        // Same episode and same services as own; only the download's owner differs. So the owner
        // alone takes the neighbours and the rewind steps away.
        PlayerSession foreign(services(),
                              PlayerRoute{.item = episodes[0], .downloadOwnerProfileId = QStringLiteral("elsewhere")});
        EXPECT_FALSE(foreign.nextEpisode());
        EXPECT_FALSE(foreign.hasPreviousEpisode());
        EXPECT_TRUE(foreign.catchupSteps().isEmpty());
        // Without a navigator to replace it, a switch to another kind does nothing.
        EXPECT_FALSE(foreign.switchTo(test::movie("m1")));
        // The refused switch must not have begun a departure, or the session would be stuck
        // leaving with nothing to replace it.
        EXPECT_FALSE(foreign.departure().leaving());
    }

    QFuture<void> played = pages->playItem(episodes[0]);
    ASSERT_TRUE(test::waitUntil([&] { return session() != nullptr; }, 10s));
    int closes = 0;
    // The session is also the connection's context, so the connection ends with it and closes is
    // not touched later.
    QObject::connect(session(), &PlayerSession::closeRequested, session(), [&] { ++closes; });
    session()->close();
    EXPECT_TRUE(session()->departure().leaving());
    // A second close and a switch during the departure do nothing.
    session()->close();
    EXPECT_FALSE(session()->switchTo(episodes[1]));
    EXPECT_EQ(session()->item(), episodes[0]);
    ASSERT_TRUE(test::waitFor(played, 10s));
    // Counted once the launch has ended, so a signal from the second close would have been seen.
    EXPECT_EQ(closes, 1);
}

// ---- Catch-up ----

class CatchupFixture : public PlayerSwitchingFixture {
protected:
    // The panel's clock runs three hours ahead of UTC (its account reply), the device's is UTC.
    static std::string timeshift(int minutes, const char* start) {
        // Length in minutes, then the start on the panel's clock. A window of 30 min from 11:30
        // UTC is asked for as 30/2024-03-15:14-30, always for channel 101.
        return "/timeshift/" + std::string(kUser) + "/" + kPassword + "/" + std::to_string(minutes) + "/" + start +
               "/101.m3u8";
    }
    void SetUp() override {
        PlayerSwitchingFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before the fixture is used further.
        if (HasFatalFailure()) return;
        addPanel();
        news = channel(QStringLiteral("101"));
        ASSERT_TRUE(news);
        servePanel(livePath(101));
    }
    // Channel 101, the one with an archive; the tests use 102 for a channel without.
    MediaItemPtr news;
    // Constructed with the fixture, before SetUp runs. The programme times shown depend on the
    // device's zone, so it is fixed here.
    test::ScopedTimeZone zone{"UTC"};
};

// Follows one launch from live to a 30 min rewind, on to the window after it and back to live.
// Each move replaces the player, and the test sets the clock by hand to decide what comes next.
TEST_F(CatchupFixture, CatchupPlaybackRewindPlaysTheArchiveInTheServersTimeContinuesAndReturnsToLive) {
    // 12:00 UTC on the device is 15:00 on the panel.
    clock.set(QDateTime::fromString("2024-03-15T12:00:00Z", Qt::ISODate).toMSecsSinceEpoch());
    // Only these two windows have a route: 11:30 UTC is 14:30 on the panel and 12:00 UTC is 15:00.
    // A start left in UTC, or a wrong length, would ask for a path that has no clip.
    servePanel(timeshift(30, "2024-03-15:14-30"));
    servePanel(timeshift(31, "2024-03-15:15-00"));
    showLayer();
    QFuture<void> played = pages->playItem(news);
    ASSERT_TRUE(test::waitUntil([&] { return playing(); }, 30s));
    EXPECT_TRUE(session()->catchupAvailable()) << "three days of archive";
    EXPECT_EQ(session()->subtitleLine(), QStringLiteral("LIVE · News"));
    QStringList steps;
    // While live plays there is no "Back to live" row and no step is marked, so the labels alone
    // are compared.
    for (const TvTrackOption& option : session()->catchupSheetOptions()) steps << option.label;
    EXPECT_EQ(steps, (QStringList{"5 min back", "15 min back", "30 min back", "1 h back", "2 h back"}));

    // "30 min back" in the sheet: a new player on the archive from 11:30 UTC, 14:30 on the panel's
    // clock.
    window->key(Qt::Key_R);
    QObject* sheets = item("player-catchup-sheet")->property("sheets").value<QObject*>();
    ASSERT_TRUE(sheets);
    EXPECT_EQ(sheets->property("rows").toList().size(), 6) << "the steps and the past programmes";
    // Row 2 is "30 min back", counting from 0. The new session is there when the call returns,
    // with only its playing to wait for.
    QMetaObject::invokeMethod(sheets, "choose", Q_ARG(int, 2));
    ASSERT_TRUE(session()->catchup());
    EXPECT_EQ(session()->catchup()->behind, 30min);
    ASSERT_TRUE(test::waitUntil([&] { return playing(); }, 30s));
    EXPECT_GE(panel.http().requestCount(timeshift(30, "2024-03-15:14-30")), 1);
    EXPECT_EQ(session()->subtitleLine(), QStringLiteral("30 min behind · News"));
    QStringList options;
    for (const TvTrackOption& option : session()->catchupSheetOptions())
        options << (option.selected ? "*" : "") + option.label;
    EXPECT_EQ(options,
              (QStringList{"Back to live", "5 min back", "15 min back", "*30 min back", "1 h back", "2 h back"}));
    ASSERT_TRUE(window->waitForFrames(2));
    EXPECT_TRUE(item("player-catchup-label")->isVisible());
    EXPECT_EQ(item("player-catchup-label-text")->property("text").toString(), QStringLiteral("30 min behind · News"));
    window->screenshot(QStringLiteral("player-catchup-behind"));
    // An archive window never counts as a dropped live stream.
    EXPECT_FALSE(session()->liveReconnecting());

    // The window ends at 12:31 UTC: the next one runs from 12:00 for 31 min, still 30 min behind.
    clock.set(QDateTime::fromString("2024-03-15T12:31:00Z", Qt::ISODate).toMSecsSinceEpoch());
    PlayerSession* first = session();
    ASSERT_TRUE(test::waitUntil([&] { return session() != first; }, 30s));
    ASSERT_TRUE(session()->catchup());
    EXPECT_EQ(session()->catchup()->start, QDateTime::fromString("2024-03-15T12:00:00Z", Qt::ISODate));
    EXPECT_EQ(session()->catchup()->duration, 31min);
    EXPECT_EQ(session()->catchup()->behind, 30min);
    ASSERT_TRUE(test::waitUntil([&] { return playing(); }, 30s));
    EXPECT_GE(panel.http().requestCount(timeshift(31, "2024-03-15:15-00")), 1);
    EXPECT_EQ(session()->subtitleLine(), QStringLiteral("30 min behind · News"));

    // That one ends with 90 s left to live: back to the live stream.
    clock.set(QDateTime::fromString("2024-03-15T12:32:30Z", Qt::ISODate).toMSecsSinceEpoch());
    // Live was already requested at the start of the test, so only a rise from here shows the
    // return.
    const int liveRequests = panel.http().requestCount(livePath(101));
    PlayerSession* second = session();
    ASSERT_TRUE(test::waitUntil([&] { return session() != second; }, 30s));
    EXPECT_FALSE(session()->catchup());
    ASSERT_TRUE(test::waitUntil([&] { return playing(); }, 30s));
    EXPECT_GT(panel.http().requestCount(livePath(101)), liveRequests);
    EXPECT_EQ(session()->subtitleLine(), QStringLiteral("LIVE · News"));
    EXPECT_FALSE(controller->sources().session().profile()->liveOutput) << "nothing learnt of the live form";
    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(played, 10s));
}

TEST_F(CatchupFixture, CatchupPlaybackAPastProgrammeFromTheListPlaysOnceAndBackToLiveLeavesTheArchive) {
    clock.set(QDateTime::fromString("2024-03-15T21:10:00Z", Qt::ISODate).toMSecsSinceEpoch());
    // The panel gives start and stop as Unix seconds; computing them from readable UTC times keeps
    // them in step with the clock set above.
    const auto stamp = [](const char* iso) {
        return QByteArray::number(QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toSecsSinceEpoch());
    };
    // Newest first, base64 titles as panels send them.
    panel.setBody("get_simple_data_table",
                  R"({"epg_listings":[{"id":"3","title":"TmlnaHQ=","start_timestamp":")" +
                      stamp("2024-03-15T21:00:00Z") + R"(","stop_timestamp":")" + stamp("2024-03-15T22:00:00Z") +
                      R"(","has_archive":1},{"id":"2","title":"RXZlbmluZw==","start_timestamp":")" +
                      stamp("2024-03-15T20:00:00Z") + R"(","stop_timestamp":")" + stamp("2024-03-15T21:00:00Z") +
                      R"(","has_archive":1}]})");
    // Evening on the panel's clock: 23:00 for an hour.
    servePanel(timeshift(60, "2024-03-15:23-00"));
    showLayer();
    QFuture<void> played = pages->playItem(news);
    ASSERT_TRUE(test::waitUntil([&] { return playing(); }, 30s));
    // "R" opens the rewind sheet; its last row opens the past programmes.
    window->key(Qt::Key_R);
    ASSERT_TRUE(window->waitForFrames(2));
    ASSERT_TRUE(item("player-catchup-sheet")->isVisible());
    EXPECT_EQ(item("player-catchup-sheet-title")->property("text").toString(), QStringLiteral("Rewind"));
    QObject* sheets = item("player-catchup-sheet")->property("sheets").value<QObject*>();
    ASSERT_TRUE(sheets);
    // Reads the rows anew on each call, because the same sheet object first holds the steps and
    // then the programmes.
    const auto rowTexts = [&] {
        QStringList texts;
        for (const QVariant& row : sheets->property("rows").toList()) {
            const QVariantMap map = row.toMap();
            texts << map.value("label").toString() + " / " + map.value("subtitle").toString();
        }
        return texts;
    };
    EXPECT_EQ(rowTexts(), (QStringList{"5 min back / ", "15 min back / ", "30 min back / ", "1 h back / ",
                                       "2 h back / ", "Past programmes / "}));
    // Row 5 is the last one, "Past programmes". It keeps the sheet open and loads from the panel,
    // hence the wait for loading to end.
    QMetaObject::invokeMethod(sheets, "choose", Q_ARG(int, 5));
    ASSERT_TRUE(test::waitUntil([&] { return !sheets->property("loading").toBool(); }, 10s));
    EXPECT_EQ(item("player-catchup-sheet-title")->property("text").toString(), QStringLiteral("Past programmes"));
    // Times are shown in the device's zone: 21:00 UTC reads 21:00, although it is midnight on the
    // panel.
    EXPECT_EQ(rowTexts(), (QStringList{"Watch from start: Night / Today 21:00", "Evening / Today 20:00"}));
    ASSERT_TRUE(window->waitForFrames(2));
    window->screenshot(QStringLiteral("player-past-programmes"));
    // Escape closes the sheet, not the player.
    window->key(Qt::Key_Escape);
    EXPECT_EQ(sheets->property("shown").toInt(), 0);
    EXPECT_FALSE(session()->departure().leaving());

    // The same list, chosen from: the programme that ended plays whole, once.
    const QList<TvTrackOption> rows = test::await(session()->loadPastPrograms(QFuture<void>()), 10s);
    ASSERT_EQ(rows.size(), 2);
    // The older programme, 20:00 to 21:00. Its window is the programme's own hour, not one
    // measured back from now.
    rows[1].onSelect();
    ASSERT_TRUE(session()->catchup());
    // No distance from live is kept here, unlike with a rewind step.
    EXPECT_FALSE(session()->catchup()->behind);
    EXPECT_EQ(session()->catchup()->title, QStringLiteral("Evening"));
    EXPECT_EQ(session()->catchup()->duration, 1h);
    ASSERT_TRUE(test::waitUntil([&] { return playing(); }, 30s));
    EXPECT_GE(panel.http().requestCount(timeshift(60, "2024-03-15:23-00")), 1);
    EXPECT_EQ(session()->subtitleLine(), QStringLiteral("From archive · News"));

    // "Back to live" is the sheet's first row while a window plays.
    const QList<TvTrackOption> sheet = session()->catchupSheetOptions();
    // The list is a copy held by the test, so it remains after its choice has replaced the session
    // it came from.
    ASSERT_FALSE(sheet.isEmpty());
    EXPECT_EQ(sheet.front().label, QStringLiteral("Back to live"));
    sheet.front().onSelect();
    EXPECT_FALSE(session()->catchup());
    ASSERT_TRUE(test::waitUntil([&] { return playing(); }, 30s));
    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(played, 10s));
}

TEST_F(CatchupFixture, CatchupPlaybackTheChosenStepRewindsFromNowAgainAndAChannelWithoutArchiveOffersNothing) {
    clock.set(QDateTime::fromString("2024-03-15T12:00:00Z", Qt::ISODate).toMSecsSinceEpoch());
    // Both windows are 15 min long and differ only in their start: 11:45 UTC is 14:45 on the
    // panel, 11:55 UTC is 14:55. The request counts therefore tell which one was played.
    servePanel(timeshift(15, "2024-03-15:14-45"));
    servePanel(timeshift(15, "2024-03-15:14-55"));
    showLayer();
    // Starts in the archive at once, without live first: 12:00 less 15 min gives 11:45.
    QFuture<void> played = pages->playItem(news, {.catchup = CatchupWindow::rewind(15min, clock.now())});
    ASSERT_TRUE(test::waitUntil([&] { return playing(); }, 30s));
    EXPECT_GE(panel.http().requestCount(timeshift(15, "2024-03-15:14-45")), 1);
    // Ten minutes on, the marked "15 min back" starts 15 minutes before the new now.
    clock.set(QDateTime::fromString("2024-03-15T12:10:00Z", Qt::ISODate).toMSecsSinceEpoch());
    // Six rows: "Back to live" and the five steps, so index 2 is "15 min back", the step now
    // playing.
    const QList<TvTrackOption> sheet = session()->catchupSheetOptions();
    ASSERT_EQ(sheet.size(), 6);
    EXPECT_TRUE(sheet[2].selected);
    EXPECT_EQ(sheet[2].label, QStringLiteral("15 min back"));
    sheet[2].onSelect();
    // 12:10 less 15 min is 11:55. Choosing the marked step is not ignored; it makes a new window
    // from the present time.
    EXPECT_EQ(session()->catchup()->start, QDateTime::fromString("2024-03-15T11:55:00Z", Qt::ISODate));
    ASSERT_TRUE(test::waitUntil([&] { return playing(); }, 30s));
    EXPECT_GE(panel.http().requestCount(timeshift(15, "2024-03-15:14-55")), 1);
    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(played, 10s));

    // Channel 102 keeps no archive: no steps, "R" opens nothing, and an archive window of it
    // fails as unavailable without asking the panel.
    const MediaItemPtr spaced = channel(QStringLiteral("102"));
    ASSERT_TRUE(spaced);
    servePanel(livePath(102));
    played = pages->playItem(spaced);
    ASSERT_TRUE(test::waitUntil([&] { return playing(); }, 30s));
    EXPECT_FALSE(session()->catchupAvailable());
    EXPECT_TRUE(session()->catchupSheetOptions().isEmpty());
    // The key is sent to the window as in the tests above, but with no options to show the sheet
    // must stay hidden.
    window->key(Qt::Key_R);
    EXPECT_FALSE(item("player-catchup-sheet")->isVisible());
    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(played, 10s));
    // Counts requests on all paths, and only after the live player has closed, so that any request
    // the archive launch makes would raise it.
    const int before = int(panel.http().requests().size());
    played = pages->playItem(spaced, {.catchup = CatchupWindow::rewind(15min, clock.now())});
    // The failure reaches the card like one of the stream, yet it is decided before anything is
    // sent.
    ASSERT_TRUE(test::waitUntil([&] { return session()->cardShown(); }, 30s));
    EXPECT_EQ(session()->cardText(), english().playbackErrorUnavailable());
    EXPECT_EQ(int(panel.http().requests().size()), before);
    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(played, 10s));
}

}  // namespace
}  // namespace oxlen::player_test
