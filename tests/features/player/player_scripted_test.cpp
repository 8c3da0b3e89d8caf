// The player's session over a scripted engine, where a case needs exact events and timings: the
// start position an open asks for, the wait for the duration before the resume seek, the error
// gate's window on a playing item, the position saves and the watched mark; and playItem's rules.
#include "player_fixture.h"

#include "support/fake_media_engine.h"
#include "support/items.h"
#include "support/qstring_printer.h"

namespace oxlen::player_test {
namespace {

namespace e = engine;

// Runs the player against a FakeMediaEngine that acts only when a test tells it to. A test
// launches with playItem, calls open() to get past the load, then emits properties and log lines
// and advances the fixture's timers, so limits can be checked to the millisecond. Each launch gets
// a fresh engine, and engine_ follows the latest one.
class ScriptedPlayer : public PlayerFixture {
protected:
    // Ownership of the fake goes to the EnginePlayer, so engine_ is taken before the move, after
    // which scripted is empty.
    std::unique_ptr<EnginePlayer> makeEngine(const PlayerRoute&) override {
        if (engineFails) throw std::runtime_error("no engine");
        auto scripted = std::make_unique<test::FakeMediaEngine>();
        engine_ = scripted.get();
        EngineCreation creation;
        creation.cacheDir = engineCache.filePath(QStringLiteral("engine"));
        return std::make_unique<EnginePlayer>(std::move(scripted), creation);
    }
    // The surface is ready and the engine loads the file, as libmpv would.
    void open() {
        // A failed ASSERT returns from open() only; the calling test runs on.
        ASSERT_TRUE(session());
        session()->surfaceReady();
        // loadLastEntry needs a recorded loadfile, and the command is not there as soon as
        // surfaceReady() returns, hence the wait.
        ASSERT_TRUE(test::waitUntil([&] { return engine_->commandNames().contains(e::kLoadfile); }));
        engine_->loadLastEntry();
    }
    // Both times are in seconds. The position comes last, so it reaches an item that already has
    // its duration and is not paused.
    void playsAt(double position, double duration) {
        engine_->emitProperty(e::kDuration, duration);
        engine_->emitProperty(e::kPause, false);
        engine_->emitProperty(e::kTimePos, position);
    }
    // The last write counts. An engine never told a start gives an empty string, which cannot pass
    // for the "none" the cases expect.
    QString startAskedFor() const {
        const auto writes = engine_->propertyWrites(e::kStart);
        return writes.empty() ? QString() : writes.back().value.toString();
    }
    void engineSays(const QString& text) { engine_->emitLog(QStringLiteral("error"), QStringLiteral("stream"), text); }
    // Waits for the save, so the position is stored before the launch that has to read it.
    void savePosition(const MediaItemPtr& item, std::chrono::milliseconds at) {
        test::await(controller->library().saveResumePosition(*item, at, controller->playback().createOwnershipToken()));
    }

    // Borrowed: the EnginePlayer owns the engine, so the pointer is good only while the latest
    // player lives. It is null before the first launch.
    test::FakeMediaEngine* engine_ = nullptr;
    // Read on every makeEngine call, so a test can fail one launch and let the next through.
    bool engineFails = false;
};

// An engine that cannot be made fails the launch and leaves no player counted as open, in the
// sessions' count and in the app state's.
TEST_F(ScriptedPlayer, AnEngineThatCannotBeMadeLeavesNoPlayerCounted) {
    const MediaItemPtr film = addFilm();
    ASSERT_TRUE(film);
    engineFails = true;
    QFuture<void> played = pages->playItem(film);
    ASSERT_TRUE(test::waitUntil([&] { return played.isFinished(); }, 10s));
    EXPECT_FALSE(session());
    EXPECT_EQ(openPlayerCount(), 0);
    EXPECT_EQ(controller->playback().openPlayerCount(), 0);

    // A launch that works shows the failed one left nothing behind: a leaked count would make
    // these 2 instead of 1.
    engineFails = false;
    played = pages->playItem(film);
    ASSERT_TRUE(test::waitUntil([&] { return session() != nullptr; }, 10s));
    EXPECT_EQ(openPlayerCount(), 1);
    EXPECT_EQ(controller->playback().openPlayerCount(), 1);
}

TEST_F(ScriptedPlayer, ResumeDecisionStartPositionOfTheOpen) {
    const MediaItemPtr film = addFilm();
    ASSERT_TRUE(film);
    struct Case {
        const char* what;
        std::chrono::milliseconds saved;
        const char* preference;
        PlayerStartMode mode;
        QString start;
    };
    // The limit is exclusive: 5000 ms starts at "none", 5001 ms at "5.001". An explicit resume or
    // restart beats the saved preference in either direction; only the preference mode consults
    // it.
    const Case cases[] = {
        {"exactly 5 s is not offered", 5000ms, "always", PlayerStartMode::preference, "none"},
        {"just over 5 s resumes", 5001ms, "always", PlayerStartMode::preference, "5.001"},
        {"resume asked for, whatever the preference", 90000ms, "never", PlayerStartMode::resume, "90.000"},
        {"restart asked for", 90000ms, "always", PlayerStartMode::restart, "none"},
        {"never", 90000ms, "never", PlayerStartMode::preference, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Position and preference must both be stored before playItem, because the open decides
        // its start from them.
        savePosition(film, c.saved);
        test::await(controller->settings().setResumePreference(QString::fromLatin1(c.preference)));
        QFuture<void> played = pages->playItem(film, {.startMode = c.mode});
        open();
        ASSERT_TRUE(test::waitUntil([&] { return session()->openCompleted(); }));
        EXPECT_EQ(startAskedFor(), c.start);
        EXPECT_FALSE(session()->resumeAsked());
        // The first write of pause belongs to the open. An open that stops to ask the user writes
        // true there, as the next test shows.
        EXPECT_EQ(engine_->propertyWrites(e::kPause).front().value.toBool(), false) << "opened playing";
        pages->closeCurrent();
        // The launch ends only when its player has closed, so the next row starts with none open.
        ASSERT_TRUE(test::waitFor(played));
    }
}

// A saved position of 6500 ms, with no start mode given, makes the session ask. It opens the file
// from the beginning, paused, and turns the answer into a seek once the duration is known or 8 s
// have passed.
TEST_F(ScriptedPlayer, ResumeDecisionResumeWaitsUpToEightSecondsForTheDurationThenSeeks) {
    const MediaItemPtr film = addFilm();
    ASSERT_TRUE(film);
    savePosition(film, 6500ms);
    // Both ways out of the wait must end the same: one seek to 6.5 s, then playing.
    for (const bool durationArrives : {false, true}) {
        SCOPED_TRACE(durationArrives ? "the duration arrives" : "no duration");
        QFuture<void> played = pages->playItem(film);
        open();
        ASSERT_TRUE(test::waitUntil([&] { return session()->resumeAsked(); }));
        EXPECT_EQ(startAskedFor(), "none");
        EXPECT_EQ(engine_->propertyWrites(e::kPause).front().value.toBool(), true) << "opened without playing";
        session()->answerResume(PlayerSession::ResumeResume);
        // Lets queued work run first; without it a seek sent too early could go unseen.
        test::spin(50ms);
        EXPECT_FALSE(engine_->commandNames().contains(e::kSeek)) << "waits for the duration";
        if (durationArrives) {
            engine_->emitProperty(e::kDuration, 600.0);
        } else {
            // 7999 ms is still inside the wait; the next millisecond makes 8000 and the seek goes
            // out without a duration.
            timers.advance(7999ms);
            test::spin(50ms);
            EXPECT_FALSE(engine_->commandNames().contains(e::kSeek));
            timers.advance(1ms);
        }
        ASSERT_TRUE(test::waitUntil([&] { return session()->openCompleted(); }));
        // Collects each seek of this engine, so a second one, say from a late timer, would fail
        // the count.
        std::vector<test::FakeMediaEngine::Write> seeks;
        for (const auto& write : engine_->writes())
            if (write.name == e::kSeek) seeks.push_back(write);
        ASSERT_EQ(seeks.size(), 1u);
        // The recorded value is the command's argument list, with the target at index 1: 6500 ms
        // become 6.5 s.
        EXPECT_DOUBLE_EQ(seeks[0].value.toList().value(1).toDouble(), 6.5);
        EXPECT_EQ(engine_->propertyWrites(e::kPause).back().value.toBool(), false) << "then it plays";
        pages->closeCurrent();
        ASSERT_TRUE(test::waitFor(played));
    }
}

// One player meets a passing error, audio output errors and a lasting one; a second launch then
// meets an error that needs no waiting. The 8 s windows run on the fixture's timers.
TEST_F(ScriptedPlayer, EngineErrorGateOnAPlayingItem) {
    const MediaItemPtr film = addFilm();
    ASSERT_TRUE(film);
    QFuture<void> played = pages->playItem(film);
    open();
    ASSERT_TRUE(test::waitUntil([&] { return session()->openCompleted(); }));
    playsAt(1.0, 600.0);

    // Forgiven by a second of steady progress.
    engineSays("stream stalled");
    // Steps of 0.4 s bring the position from 1.0 to 2.6, more than the second of progress needed,
    // so the 8 s that follow bring no card.
    for (double at : {1.4, 1.8, 2.2, 2.6}) engine_->emitProperty(e::kTimePos, at);
    timers.advance(8s);
    EXPECT_FALSE(session()->cardShown());

    // An audio output that cannot open is no failure of the stream.
    const QString noDevice = QStringLiteral("Playback open error: No such file or directory");
    // The text reads like a missing file, so it is the ao/ prefix that must set these lines apart,
    // at error and at fatal level alike.
    engine_->emitLog(QStringLiteral("error"), QStringLiteral("ao/alsa"), noDevice);
    engine_->emitLog(QStringLiteral("fatal"), QStringLiteral("ao/jack"), noDevice);
    timers.advance(8s);
    EXPECT_FALSE(session()->cardShown());

    // Held while paused by the user, passed on 8 s after playing again without progress.
    engineSays("stream stalled again");
    engine_->emitProperty(e::kPause, true);
    timers.advance(8s);
    EXPECT_FALSE(session()->cardShown());
    // The window starts afresh here. Had the 8 s spent paused counted, the card would be up before
    // the 7999 ms are over.
    engine_->emitProperty(e::kPause, false);
    timers.advance(7999ms);
    EXPECT_FALSE(session()->cardShown());
    timers.advance(1ms);
    // The stream answers the diagnosis's probe: the category's message stays.
    ASSERT_TRUE(test::waitUntil([&] { return cardSettled(); }));
    EXPECT_EQ(session()->cardText(), english().playbackErrorGeneric());
    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(played));

    // A decisive error before any progress ends the attempt at once, with its kind.
    played = pages->playItem(film);
    open();
    ASSERT_TRUE(test::waitUntil([&] { return session()->openCompleted(); }));
    // No position was emitted in this launch, so there is no progress yet. The timers are not
    // advanced either: the card must come without the 8 s window.
    engineSays("HTTP error 403 Forbidden");
    ASSERT_TRUE(test::waitUntil([&] { return cardSettled(); }));
    EXPECT_EQ(session()->cardText(), english().playbackErrorAuth());
    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(played));
}

// The engine reports seconds and the library keeps milliseconds, so 600.0 is stored as 600000. A
// resume position of 0 means none is saved.
TEST_F(ScriptedPlayer, PositionSavesEveryFiveSecondsOnLeavingOnPauseAndTheWatchedMark) {
    const MediaItemPtr film = addFilm();
    ASSERT_TRUE(film);
    QFuture<void> played = pages->playItem(film);
    open();
    ASSERT_TRUE(test::waitUntil([&] { return session()->openCompleted(); }));
    playsAt(600.0, 6000.0);
    EXPECT_EQ(controller->library().resumePosition(*film), 0) << "nothing before the first tick";
    timers.advance(5s);
    EXPECT_EQ(controller->library().resumePosition(*film), 600000);

    // Leaving the foreground saves at once; coming back writes nothing.
    engine_->emitProperty(e::kTimePos, 700.0);
    test::await(lifecycle.tell(AppLifecycleState::paused));
    EXPECT_EQ(controller->library().resumePosition(*film), 700000);
    // Moved on before returning, so a save on resume would show as 710000.
    engine_->emitProperty(e::kTimePos, 710.0);
    test::await(lifecycle.tell(AppLifecycleState::resumed));
    EXPECT_EQ(controller->library().resumePosition(*film), 700000);

    // Position 3 s: the controller drops it, the older position stays.
    engine_->emitProperty(e::kTimePos, 3.0);
    timers.advance(5s);
    EXPECT_EQ(controller->library().resumePosition(*film), 700000);

    // A 100-minute film paused at exactly 90 %: watched, no position left.
    engine_->emitProperty(e::kTimePos, 5400.0);
    session()->togglePlayback();
    ASSERT_TRUE(test::waitUntil([&] { return controller->library().isWatched(*film); }));
    EXPECT_EQ(controller->library().resumePosition(*film), 0);
    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(played));
}

TEST_F(ScriptedPlayer, PositionSavesAnotherSourcesDownloadWritesNothing) {
    const MediaItemPtr film = addFilm();
    ASSERT_TRUE(film);
    PlayerRoute route;
    route.item = film;
    route.downloadOwnerProfileId = QStringLiteral("another-source");
    // Built directly instead of through the pages, with a route whose download belongs to another
    // profile than the active one.
    PlayerSession foreign(
        PlayerSessionServices{controller->library(), controller->playback(), controller->settings(), texts, timers,
                              clock, &reporting, [this](const PlayerRoute& r) { return makeEngine(r); }},
        route);
    // Its token never validates, so the first frame's mark writes nothing either.
    EXPECT_FALSE(controller->playback().validateOwnershipToken(foreign.ownershipToken()));
    // Gives a write time to arrive, so that the empty list means something.
    test::spin(50ms);
    EXPECT_TRUE(controller->library().recent().empty());
    test::await(foreign.persistPosition(true));
    EXPECT_EQ(controller->library().resumePosition(*film), 0);
}

TEST_F(ScriptedPlayer, PlayerCompositionTryAgainWhileAnAttemptOpensDoesNothing) {
    const MediaItemPtr film = addFilm();
    ASSERT_TRUE(film);
    QFuture<void> played = pages->playItem(film);
    ASSERT_TRUE(session()->loading());
    EXPECT_TRUE(session()->spinnerShown());
    EXPECT_FALSE(session()->cardShown());
    session()->surfaceReady();
    // The file is requested but loadLastEntry is never called, which keeps the attempt opening for
    // the rest of the test.
    ASSERT_TRUE(test::waitUntil([&] { return engine_->commandNames().contains(e::kLoadfile); }));
    // A retry that got through would change this number and send a second loadfile.
    const int opening = session()->currentAttempt();
    session()->retry();
    EXPECT_FALSE(session()->retrying());
    EXPECT_EQ(session()->currentAttempt(), opening);
    EXPECT_EQ(engine_->commandNames().count(e::kLoadfile), 1);
    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(played));
}

TEST_F(ScriptedPlayer, PlayerSessionAFailedPauseEndsInTheGenericToast) {
    const MediaItemPtr film = addFilm();
    ASSERT_TRUE(film);
    QFuture<void> played = pages->playItem(film);
    open();
    ASSERT_TRUE(test::waitUntil([&] { return session()->openCompleted(); }));
    playsAt(10.0, 600.0);
    // Refused only after the open, whose own write of pause has to succeed.
    engine_->refuse(e::kPause);
    session()->togglePlayback();
    ASSERT_TRUE(test::waitUntil([&] { return toasts.current() != nullptr; }));
    EXPECT_EQ(toasts.current()->message(), english().operationFailed());
    EXPECT_FALSE(session()->cardShown()) << "not a failure of the open";
    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(played));
}

TEST_F(ScriptedPlayer, PlayItemRules) {
    // Not playable: nothing happens.
    QFuture<void> none = pages->playItem(test::movie("no-url"));
    EXPECT_TRUE(none.isFinished());
    EXPECT_EQ(session(), nullptr);

    // Two quick calls start one player.
    const MediaItemPtr film = test::movie("m1", {.url = "http://127.0.0.1:9/m1.mp4"});
    QFuture<void> first = pages->playItem(film);
    // Read without waiting: playItem puts the session up before it returns.
    PlayerSession* shown = session();
    QFuture<void> second = pages->playItem(film);
    EXPECT_EQ(session(), shown);
    // The second call's future ends without a player of its own, while the first lasts as long as
    // the player does.
    test::await(second);
    EXPECT_FALSE(first.isFinished());

    // The channel list goes with a live item only.
    const MediaList channels = {test::channel("c1", {.url = "http://127.0.0.1:9/c1.ts"}),
                                test::channel("c2", {.url = "http://127.0.0.1:9/c2.ts"})};
    bool returned = false;
    // A different item replaces the page shown, which ends the first launch. The channel list is
    // dropped because a film is not live.
    QFuture<void> movie = pages->playItem(test::movie("m2", {.url = "http://127.0.0.1:9/m2.mp4"}),
                                          {.channelList = channels, .onReturned = [&] { returned = true; }});
    ASSERT_TRUE(test::waitFor(first)) << "a new page replaced the one shown";
    EXPECT_EQ(session()->route().itemList, std::nullopt);
    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(movie));
    EXPECT_TRUE(returned);

    QFuture<void> live = pages->playItem(channels[1], {.channelList = channels});
    ASSERT_TRUE(session()->route().itemList);
    EXPECT_EQ(*session()->route().itemList, channels);
    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(live));
    EXPECT_EQ(openPlayerCount(), 0);
}

}  // namespace
}  // namespace oxlen::player_test
