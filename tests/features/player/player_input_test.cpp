// The player's answer to keys and engine states over a scripted engine, where a case needs exact
// events: a live channel's arrows, keys left to the rest of the window, Space while opening, the
// buffering pill's 700 ms, the sleep timer's pause and the picture fit's engine properties.
#include "player_fixture.h"

#include "features/player/player_input.h"
#include "support/fake_media_engine.h"
#include "support/qstring_printer.h"

#include <QKeyEvent>
#include <QSignalSpy>

namespace oxlen::player_test {
namespace {

namespace e = engine;

// Exercises PlayerInput inside a real session and controller, with a fake engine underneath that
// records commands and property writes and sends whatever state a case asks for. A case first
// calls addPlaylist, which fills the film and channel, then starts one of them, through
// openPlaying where the open has to be complete. From there keys go straight to PlayerInput, the
// clock moves only by the manual timers, and the outcome is read from the input's own state, the
// toasts or the engine's record.
class ScriptedInput : public PlayerFixture {
protected:
    // The raw pointer is taken before the move, because the unique_ptr is empty afterwards. The
    // player owns the fake, so engine_ is usable only while that player lives, and a newly made
    // engine replaces it.
    std::unique_ptr<EnginePlayer> makeEngine(const PlayerRoute&) override {
        auto scripted = std::make_unique<test::FakeMediaEngine>();
        engine_ = scripted.get();
        EngineCreation creation;
        creation.cacheDir = engineCache.filePath(QStringLiteral("engine"));
        return std::make_unique<EnginePlayer>(std::move(scripted), creation);
    }
    // A film and a live channel in one playlist, the active source.
    void addPlaylist() {
        // One entry must end up among the movies and one among the live channels. The assertion
        // below checks this before front() is used on either list.
        const QByteArray playlist = "#EXTM3U\n#EXTINF:-1 group-title=\"Films\",Test Pattern\n" +
                                    server.url("/movie/film.mp4").toString().toUtf8() +
                                    "\n#EXTINF:-1 group-title=\"News\",News\n" +
                                    server.url("/live/news.ts").toString().toUtf8() + "\n";
        test::await(controller->sources().addM3uFile(playlist, QStringLiteral("Loopback")), 30s);
        ASSERT_TRUE(controller->library().movies() && controller->library().live());
        film = controller->library().movies()->front();
        channel = controller->library().live()->front();
    }
    // Walks the session through an open by hand, in the order a real one needs. There is no view,
    // so surfaceReady stands for the video surface; only then does the load command go out, and
    // loadLastEntry answers it so that the open completes. The properties come last and describe
    // an item that is playing.
    void openPlaying(const MediaItemPtr& item) {
        played = pages->playItem(item);
        ASSERT_TRUE(session());
        session()->surfaceReady();
        ASSERT_TRUE(test::waitUntil([&] { return engine_->commandNames().contains(e::kLoadfile); }));
        engine_->loadLastEntry();
        ASSERT_TRUE(test::waitUntil([&] { return session()->openCompleted(); }));
        // A live item reports no length and a film 600 s, which with the position of 60 s leaves
        // the film room to seek in both directions.
        engine_->emitProperty(e::kDuration, item->kind() == MediaKind::live ? 0.0 : 600.0);
        engine_->emitProperty(e::kPause, false);
        engine_->emitProperty(e::kTimePos, 60.0);
    }
    // Hands the press to the handler without going through a window, so the result says directly
    // whether the player took the key (true) or left it to others (false). onPlayer tells whether
    // the focus is on the player itself or on one of its controls.
    bool key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool onPlayer = true) {
        const QKeyEvent event(QEvent::KeyPress, key, modifiers);
        return input()->handleKey(event, onPlayer);
    }
    PlayerInput* input() const { return session()->input(); }
    // Counts over the engine's whole record, not since the last call, so a case either expects a
    // total or compares with a count taken earlier.
    int seeks() const { return static_cast<int>(engine_->commandNames().count(e::kSeek)); }
    int pauseWrites() const { return static_cast<int>(engine_->propertyWrites(e::kPause).size()); }
    void hideControls() {
        // Six seconds without a key is exactly the time after which the controls hide.
        timers.advance(6s);
        ASSERT_FALSE(input()->controlsVisible());
    }

    test::FakeMediaEngine* engine_ = nullptr;
    MediaItemPtr film;
    MediaItemPtr channel;
    QFuture<void> played;
};

// The suites' names.
using PlayerKeys = ScriptedInput;
using PlayerControlsVisibility = ScriptedInput;

TEST_F(PlayerControlsVisibility, ArrowsOnALiveChannelShowTheControlsAndSeekNothing) {
    addPlaylist();
    openPlaying(channel);
    EXPECT_FALSE(input()->seekable());
    hideControls();
    // The arrow is still taken by the player although it seeks nothing, so it does not travel on
    // to the window.
    EXPECT_TRUE(key(Qt::Key_Right));
    EXPECT_TRUE(input()->controlsVisible());
    EXPECT_EQ(seeks(), 0);
    EXPECT_FALSE(input()->seekFeedbackVisible());
    // Page Down on a channel without a channel list to go through: the controls show.
    hideControls();
    EXPECT_TRUE(key(Qt::Key_PageDown));
    EXPECT_TRUE(input()->controlsVisible());
    // The shortcuts list the channel keys for a live item only.
    EXPECT_EQ(input()->shortcutRows().size(), 7);
}

TEST_F(PlayerKeys, OtherKeysAreLeftToTheWindowAndNavigationGoesIntoTheControls) {
    addPlaylist();
    openPlaying(film);
    EXPECT_EQ(input()->shortcutRows().size(), 6) << "Space, arrows, volume, M, F, Esc";
    QSignalSpy intoControls(input(), &PlayerInput::focusControlsRequested);
    // The controls show: a navigation key on the player's own focus moves into them and restarts
    // their count; on a control it is the control's.
    timers.advance(5s);
    EXPECT_TRUE(key(Qt::Key_Return));
    EXPECT_EQ(intoControls.size(), 1);
    // With the focus on a control the press is refused, which lets the control act on it, and no
    // request to move the focus is sent.
    EXPECT_FALSE(key(Qt::Key_Return, Qt::NoModifier, false));
    EXPECT_FALSE(key(Qt::Key_A)) << "another key is the window's";
    // Ten seconds have now been advanced in all but only five since the Return press, so without
    // the restart the controls would be gone. One more second completes the six.
    timers.advance(5s);
    EXPECT_TRUE(input()->controlsVisible()) << "the keys restarted the 6 s count";
    timers.advance(1s);
    EXPECT_FALSE(input()->controlsVisible());
    // Hidden, and nothing else shown: every key without a command is ignored.
    EXPECT_FALSE(key(Qt::Key_Return));
    EXPECT_FALSE(key(Qt::Key_A));
    // Still the one signal from the first Return: neither the press on a control nor the one with
    // hidden controls asked for the focus.
    EXPECT_EQ(intoControls.size(), 1);
    EXPECT_FALSE(input()->controlsVisible());
}

TEST_F(PlayerKeys, SpaceWhileTheItemStillOpensDoesNothing) {
    addPlaylist();
    played = pages->playItem(film);
    session()->surfaceReady();
    // The case stops here on purpose: the load command is out but loadLastEntry is never called,
    // so the session stays in its loading state.
    ASSERT_TRUE(test::waitUntil([&] { return engine_->commandNames().contains(e::kLoadfile); }));
    ASSERT_TRUE(session()->loading());
    // Taken as a baseline, so pause writes made by the opening itself do not count against Space.
    const int before = pauseWrites();
    EXPECT_TRUE(key(Qt::Key_Space));
    // Lets queued work run first, otherwise a late pause write would go unnoticed.
    test::spin(20ms);
    EXPECT_EQ(pauseWrites(), before);
}

TEST_F(PlayerControlsVisibility, TheBufferingPillWaitsSevenHundredMilliseconds) {
    addPlaylist();
    openPlaying(film);
    engine_->emitProperty(e::kPausedForCache, true);
    timers.advance(600ms);
    engine_->emitProperty(e::kPausedForCache, false);
    // Goes well past the 700 ms mark of the first stall. A wait that was not cancelled when the
    // stall ended at 600 ms would show the pill here.
    timers.advance(1s);
    EXPECT_FALSE(input()->bufferingShown()) << "a 600 ms stall shows nothing";
    engine_->emitProperty(e::kPausedForCache, true);
    timers.advance(699ms);
    EXPECT_FALSE(input()->bufferingShown());
    // 699 + 101 makes 800 ms of stall, so the mark at 700 ms lies inside this step. The count
    // began anew with the second stall; the earlier 600 ms are not added.
    timers.advance(101ms);
    EXPECT_TRUE(input()->bufferingShown()) << "from the 700 ms mark of an 800 ms stall";
    engine_->emitProperty(e::kPausedForCache, false);
    EXPECT_FALSE(input()->bufferingShown());
}

TEST_F(PlayerControlsVisibility, TheSleepTimerPausesShowsTheControlsAndTells) {
    addPlaylist();
    openPlaying(film);
    hideControls();
    // Calls the expiry directly, so the case does not depend on how long a sleep timer was set.
    input()->sleepExpired();
    ASSERT_FALSE(engine_->propertyWrites(e::kPause).empty());
    EXPECT_EQ(engine_->propertyWrites(e::kPause).back().value.toBool(), true);
    EXPECT_TRUE(input()->controlsVisible());
    EXPECT_TRUE(input()->sleepPaused());
    ASSERT_TRUE(toasts.current());
    EXPECT_EQ(toasts.current()->message(), english().sleepTimerPaused());
    EXPECT_EQ(toasts.current()->type(), Toast::Type::Info);
    // The user's next play ends the sleep pause.
    engine_->emitProperty(e::kPause, true);
    EXPECT_TRUE(key(Qt::Key_Space));
    EXPECT_FALSE(input()->sleepPaused());
    EXPECT_EQ(engine_->propertyWrites(e::kPause).back().value.toBool(), false);
}

TEST_F(PlayerControlsVisibility, ThePictureFitCyclesThroughTheEnginesProperties) {
    addPlaylist();
    openPlaying(film);
    struct Step {
        VideoFitMode mode;
        const char* keepaspect;
        double panscan;
    };
    // Cover keeps the aspect ratio and crops with a panscan of 1.0, fill gives up the ratio and
    // needs no crop, and contain keeps the ratio with no crop. Both properties are checked at
    // every step, because a panscan left over from cover would change the next fit.
    const Step steps[] = {
        {VideoFitMode::cover, "yes", 1.0}, {VideoFitMode::fill, "no", 0.0}, {VideoFitMode::contain, "yes", 0.0}};
    for (const Step& step : steps) {
        input()->cycleFitMode();
        EXPECT_EQ(input()->fitMode(), step.mode);
        ASSERT_TRUE(test::waitUntil([&] { return !engine_->propertyWrites(QStringLiteral("panscan")).empty(); }));
        EXPECT_EQ(engine_->propertyWrites(e::kKeepaspect).back().value.toString(), QLatin1String(step.keepaspect));
        EXPECT_EQ(engine_->propertyWrites(QStringLiteral("panscan")).back().value.toDouble(), step.panscan);
    }
}

TEST_F(PlayerKeys, ASeekBurstOfAReplacedAttemptIsDropped) {
    addPlaylist();
    openPlaying(film);
    EXPECT_TRUE(key(Qt::Key_Right));
    // The first press seeks at once; this second one is held back and gathered until the burst
    // ends, so the count stays at one.
    EXPECT_TRUE(key(Qt::Key_Right));
    EXPECT_EQ(seeks(), 1) << "the burst's first press at once";
    // The attempt fails and "Try again" starts another one before the burst is over.
    engine_->emitLog(QStringLiteral("error"), QStringLiteral("stream"), QStringLiteral("HTTP error 403 Forbidden"));
    ASSERT_TRUE(test::waitUntil([&] { return session()->cardShown(); }));
    // Read while the card is up, so the wait after retry() can tell the new attempt from the
    // failed one.
    const int attempt = session()->currentAttempt();
    session()->retry();
    ASSERT_TRUE(test::waitUntil([&] { return session()->currentAttempt() != attempt; }));
    timers.advance(500ms);
    test::spin(20ms);
    // One and not zero: the engine and its record outlast the retry, so the first press is still
    // counted.
    EXPECT_EQ(seeks(), 1) << "the pending +20 s belonged to the attempt that was replaced";
}

TEST_F(PlayerControlsVisibility, MyListFromThePlayerAddsAndRemovesWithAToast) {
    addPlaylist();
    openPlaying(film);
    // The same call adds or removes depending on whether the film is in the list now. It is
    // awaited, so the library and the toast are read only after the change is complete.
    test::await(input()->toggleWatchlistNow());
    EXPECT_TRUE(controller->library().isInWatchlist(*film));
    ASSERT_TRUE(toasts.current());
    EXPECT_EQ(toasts.current()->message(), english().myListAdded());
    test::await(input()->toggleWatchlistNow());
    EXPECT_FALSE(controller->library().isInWatchlist(*film));
    EXPECT_EQ(toasts.current()->message(), english().myListRemoved());
}

}  // namespace
}  // namespace oxlen::player_test
