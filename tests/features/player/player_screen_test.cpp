// The player's page in a real window: real libmpv plays the generated clip from a loopback server
// through the real controller, the failure card, the resume question, the saves and the end of
// the page while work is pending.
#include "player_fixture.h"

#include "core/services/app/playback_launcher.h"
#include "support/fake_xtream_server.h"
#include "support/log_capture.h"
#include "support/qstring_printer.h"

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>

namespace oxlen::player_test {
namespace {

// Takes an item from playItem through opening, playing or failing to what is left in the library
// afterwards, with real network requests and a real engine. showLayer supplies the view and with
// it the video surface; without one no attempt starts. Engine progress is awaited in real time,
// while the player's own limits run on manual timers. Every case ends the player with Escape or
// closeCurrent and then waits for the future of playItem, which finishes when the player has
// closed, before it checks what remains. Failure reports collect in backend.events.
TEST_F(PlayerFixture, PlayerSessionPlaysTheItemInTheWindowAndLeavingMarksItWatched) {
    const MediaItemPtr film = addFilm();
    ASSERT_TRUE(film);
    showLayer();
    QFuture<void> played = pages->playItem(film);
    ASSERT_TRUE(session());
    EXPECT_EQ(openPlayerCount(), 1);
    EXPECT_EQ(controller->playback().openPlayerCount(), 1);
    EXPECT_TRUE(item("player-opening")->isVisible()) << "the opening spinner shows from the first frame";

    // Both conditions are needed: the position can run on without a picture, and a presented frame
    // alone does not show that playback moves.
    ASSERT_TRUE(test::waitUntil([&] { return playing() && presented() > 0; }, 30s));
    EXPECT_FALSE(item("player-opening")->isVisible());
    EXPECT_FALSE(item("player-error-card")->isVisible());
    const auto request = server.lastRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->header("User-Agent"), "OXLEN/1.0 (IPTV client)");
    EXPECT_EQ(request->header("Icy-MetaData"), "1");
    ASSERT_TRUE(window->waitForFrames(3));
    window->screenshot(QStringLiteral("player-playing"));
    EXPECT_EQ(controller->library().recent().front()->id(), film->id()) << "marked played";

    // Played past 90 %: leaving marks it watched and leaves no position to resume.
    ASSERT_TRUE(test::waitUntil([&] { return session()->engine()->state().position >= 4.6; }, 30s));
    window->key(Qt::Key_Escape);
    ASSERT_TRUE(test::waitFor(played, 10s));
    EXPECT_EQ(session(), nullptr);
    EXPECT_FALSE(window->content()->isVisible());
    EXPECT_TRUE(controller->library().isWatched(*film));
    // Zero stands for no saved position, so the next play starts without a question.
    EXPECT_EQ(controller->library().resumePosition(*film), 0);
    EXPECT_EQ(openPlayerCount(), 0);
    EXPECT_EQ(controller->playback().openPlayerCount(), 0);
    EXPECT_TRUE(playbackLaunchesInFlight(controller->sources().session()).isEmpty());
}

TEST_F(PlayerFixture, PlayerCompositionAFailedOpenShowsTheCardAndTryAgainPlays) {
    // The path is not served yet, so the first open fails; the clip is put there later for the
    // retry.
    const MediaItemPtr film = addFilm(QStringLiteral("/movie/later.mp4"));
    ASSERT_TRUE(film);
    showLayer();
    QFuture<void> played = pages->playItem(film);
    ASSERT_TRUE(test::waitUntil([&] { return session()->cardShown(); }, 30s));
    EXPECT_FALSE(session()->loading());
    // The engine says only that opening the address failed (the address is blanked, nothing else
    // tells the kind); the diagnosis finds the stream missing.
    ASSERT_TRUE(test::waitUntil([&] { return cardSettled(); }, 30s));
    EXPECT_EQ(session()->cardText(), english().playbackIssueNotFound());
    ASSERT_TRUE(window->waitForFrames(2));
    EXPECT_TRUE(item("player-error-card")->isVisible());
    EXPECT_FALSE(item("player-opening")->isVisible());
    QQuickItem* text = item("player-error-text");
    EXPECT_EQ(text->property("text").toString(), english().playbackIssueNotFound());
    EXPECT_TRUE(text->property("selectByMouse").toBool()) << "the user can copy it";
    window->screenshot(QStringLiteral("player-failure-card"));
    // One report for the whole failure: the diagnosis that changes the card's text adds no second
    // one.
    ASSERT_EQ(backend.events.size(), 1u);
    // The engine's error stream or the open's own error, whichever comes first; no address.
    const QString reported = backend.events[0].exceptionValue;
    EXPECT_TRUE(reported == "playback_open_failed (generic, String, http)" ||
                reported == "playback_open_failed (generic, EngineError, http)")
        << reported.toStdString();

    // Try again, pressed twice: one fresh start, which now finds the stream.
    serveClip("/movie/later.mp4");
    // The attempt number shows how many starts the two presses made: before + 1 means the second
    // was ignored while the first was running.
    const int before = session()->currentAttempt();
    session()->retry();
    session()->retry();
    EXPECT_TRUE(session()->retrying());
    // The card stays up during the retry and only changes its text, which is why the spinner has
    // to stay hidden.
    EXPECT_TRUE(session()->cardShown());
    EXPECT_EQ(session()->cardText(), english().playerReconnecting());
    EXPECT_FALSE(session()->spinnerShown()) << "only the card shows progress while retrying";
    ASSERT_TRUE(test::waitUntil([&] { return playing(); }, 30s));
    EXPECT_EQ(session()->currentAttempt(), before + 1);
    EXPECT_FALSE(session()->cardShown());
    EXPECT_FALSE(session()->retrying());
    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(played, 10s));
}

TEST_F(PlayerFixture, ResumeDecisionTheQuestionStartsOverOrClosesThePlayer) {
    const MediaItemPtr film = addFilm();
    ASSERT_TRUE(film);
    const auto token = controller->playback().createOwnershipToken();
    test::await(controller->library().saveResumePosition(*film, 6500ms, token));
    // The position is stored in milliseconds. Together with the preference "ask" it is the
    // precondition for the question to appear at all.
    ASSERT_EQ(controller->library().resumePosition(*film), 6500);
    ASSERT_EQ(controller->settings().resumePreference(), "ask");
    showLayer();

    QFuture<void> played = pages->playItem(film);
    ASSERT_TRUE(test::waitUntil([&] { return session()->resumeAsked(); }, 30s));
    EXPECT_TRUE(session()->engine()->state().paused) << "opened at the start without playing";
    EXPECT_FALSE(session()->openCompleted());
    // 6500 ms is shown as 0:06: the half second is cut off, not rounded up.
    EXPECT_EQ(session()->resumeMessage(), english().resumeDialogFound(QStringLiteral("0:06")));
    ASSERT_TRUE(window->waitForFrames(2));
    EXPECT_TRUE(item("player-resume-dialog")->isVisible());
    window->screenshot(QStringLiteral("player-resume-dialog"));
    // Raises the button's signal directly, so the case does not depend on where the button lies in
    // the window.
    QMetaObject::invokeMethod(item("player-resume-start-over"), "clicked");
    ASSERT_TRUE(test::waitUntil([&] { return playing(); }, 30s));
    // Playing has only just begun, so a start from zero is still well below 4 s, while a resumed
    // one would have aimed at 6.5 s.
    EXPECT_LT(session()->engine()->state().position, 4.0);
    EXPECT_FALSE(item("player-resume-dialog")->isVisible());
    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(played, 10s));

    // Dismissed: the player closes and the saved position stays.
    played = pages->playItem(film);
    // The question comes up again because the short run from the start, closed early, did not
    // remove the saved position.
    ASSERT_TRUE(test::waitUntil([&] { return session() && session()->resumeAsked(); }, 30s));
    window->key(Qt::Key_Escape);
    ASSERT_TRUE(test::waitFor(played, 10s));
    EXPECT_EQ(session(), nullptr);
    EXPECT_EQ(controller->library().resumePosition(*film), 6500);
}

TEST_F(PlayerFixture, PlayerSessionClosingWhileWorkIsPendingLeavesNothingBehind) {
    const MediaItemPtr film = addFilm(QStringLiteral("/movie/slow.mp4"));
    ASSERT_TRUE(film);
    // The answer is held back for 2 s, which leaves time to close the player after the request has
    // arrived but before any data has.
    server.route("/movie/slow.mp4", test::FakeHttpServer::Route{
                                        .headers = {{"Content-Type", "video/mp2t"}}, .body = clipBytes, .delay = 2s});
    showLayer();

    // An open in flight.
    QFuture<void> played = pages->playItem(film);
    ASSERT_TRUE(test::waitUntil([&] { return server.requestCount("/movie/slow.mp4") > 0; }, 30s));
    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(played, 10s));
    // Waits longer than the server's 2 s delay, so the late answer falls due after the player is
    // gone and anything it wrongly touches shows up here.
    test::spin(2500ms);

    // A resume question open, with a save of a played position running.
    const auto token = controller->playback().createOwnershipToken();
    test::await(controller->library().saveResumePosition(*film, 9000ms, token));
    // Replaces the delayed route with an immediate one for the same film.
    serveClip("/movie/slow.mp4");
    played = pages->playItem(film);
    ASSERT_TRUE(test::waitUntil([&] { return session() && session()->resumeAsked(); }, 30s));
    // Started before the close and awaited after it, so the save has to cope with its session
    // ending. Nothing has played while the question is open; writing the engine's position now
    // would replace 9000 with the start.
    QFuture<void> save = session()->persistPosition(true);
    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(played, 10s));
    test::await(save);
    test::spin(300ms);
    EXPECT_EQ(controller->library().resumePosition(*film), 9000) << "nothing opened, nothing written";

    // A surface that never came: its 20 s limit ran on a player that is gone.
    played = pages->playItem(film);
    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(played, 10s));
    // Passes the 20 s surface limit with room to spare. A timer that survived the close would fire
    // now.
    timers.advance(30s);
    EXPECT_EQ(openPlayerCount(), 0);
}

TEST_F(PlayerFixture, PlayerSessionASurfaceThatNeverComesShowsTheGeneralFailure) {
    const MediaItemPtr film = addFilm();
    ASSERT_TRUE(film);
    // No view: the video surface never becomes ready.
    QFuture<void> played = pages->playItem(film);
    ASSERT_TRUE(session());
    // 19999 ms is the last moment before the limit; the further 1 ms makes exactly 20 s and brings
    // the card.
    timers.advance(19999ms);
    test::spin(100ms);
    EXPECT_FALSE(session()->cardShown());
    timers.advance(1ms);
    ASSERT_TRUE(test::waitUntil([&] { return session()->cardShown(); }));
    EXPECT_EQ(session()->cardText(), english().playbackErrorGeneric()) << "not a fault of the user's details";
    EXPECT_EQ(server.requestCount("/movie/film.mp4"), 0) << "no attempt started";
    ASSERT_EQ(backend.events.size(), 1u);
    // The report names the surface as the failed stage and does not class the failure as http,
    // since no request was made.
    EXPECT_EQ(backend.events[0].exceptionValue, "playback_open_failed (video_surface, EngineError, other)");
    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(played, 10s));
}

// Everything the process writes to its standard output and error while it lives.
class StandardStreams {
public:
    // Redirects at the level of the descriptors, so output that a library writes without the C
    // streams is caught as well. Flushing first sends text buffered earlier to its real
    // destination instead of into the capture.
    StandardStreams() {
        std::fflush(stdout);
        std::fflush(stderr);
        // A temporary file of this kind is deleted by the system when it is closed.
        file_ = std::tmpfile();
        savedOut_ = dup(STDOUT_FILENO);
        savedErr_ = dup(STDERR_FILENO);
        // Both descriptors share one open file and therefore one write offset, so output and error
        // text follow each other and do not overwrite.
        dup2(fileno(file_), STDOUT_FILENO);
        dup2(fileno(file_), STDERR_FILENO);
    }
    ~StandardStreams() {
        restore();
        std::fclose(file_);
    }
    // Ends the capture as well as reading it: whatever is written after this call goes to the real
    // streams again. The restore must come before the rewind, because it flushes the last buffered
    // text into the file.
    QByteArray text() {
        restore();
        std::rewind(file_);
        QByteArray all;
        char buffer[4096];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, file_)) all.append(buffer, qsizetype(n));
        return all;
    }

private:
    void restore() {
        // A negative descriptor means the streams are already back. Both text() and the destructor
        // come through here, and the second call must not restore from closed descriptors.
        if (savedOut_ < 0) return;
        // Flushed while the redirection still holds, otherwise buffered text would reach the real
        // streams and be missing from the capture.
        std::fflush(stdout);
        std::fflush(stderr);
        // The originals are copied back before the saved duplicates are closed, since those
        // duplicates are the only way back to them.
        dup2(savedOut_, STDOUT_FILENO);
        dup2(savedErr_, STDERR_FILENO);
        close(savedOut_);
        close(savedErr_);
        savedOut_ = savedErr_ = -1;
    }
    std::FILE* file_;
    int savedOut_ = -1;
    int savedErr_ = -1;
};

TEST_F(PlayerFixture, EngineErrorGateAFailedXtreamStreamShowsNoCredentialAnywhere) {
    test::FakeXtreamServer panel;
    panel.useCatalogFixtures();
    // Unusual words, so that a match in the searches below can only come from the account and not
    // from ordinary text.
    panel.setCredentials("zq7viewer", "Xk9hidden");
    test::await(controller->sources().addXtream(QStringLiteral("Panel"), panel.server(), "zq7viewer", "Xk9hidden"),
                30s);
    ASSERT_TRUE(controller->sources().session().profile());
    const SharedMediaList& movies = controller->library().movies();
    ASSERT_TRUE(movies && !movies->empty());
    const MediaItemPtr film = movies->front();
    showLayer();

    QString logged;
    QByteArray written;
    QString card;
    {
        test::LogCapture log;
        StandardStreams streams;
        QFuture<void> played = pages->playItem(film);
        // Kept in a variable and asserted only after text() has given the streams back, so the
        // message of a failed assertion is seen and does not vanish into the capture.
        const bool failed = test::waitUntil([&] { return cardSettled(); }, 30s);
        ASSERT_TRUE(window->waitForFrames(2));
        written = streams.text();
        ASSERT_TRUE(failed);
        // Read while the player is open; closing it ends the session that the card's text comes
        // from.
        card = item("player-error-text")->property("text").toString();
        for (const auto& message : log.messages()) logged += message.text + "\n";
        pages->closeCurrent();
        ASSERT_TRUE(test::waitFor(played, 10s));
    }
    // Without a request that reached the server, the absence of the account's details below would
    // prove nothing.
    ASSERT_GE(panel.http().totalRequests(), 1);
    // An Xtream stream address carries the user name and password in its path, so any message that
    // quotes the address would reveal them. The log, the raw output and the card are searched
    // separately because each is fed in its own way.
    for (const char* secret : {"zq7viewer", "Xk9hidden"}) {
        EXPECT_FALSE(logged.contains(QLatin1String(secret))) << secret << " in the log:\n" << logged.toStdString();
        EXPECT_FALSE(written.contains(secret)) << secret << " written:\n" << written.toStdString();
        EXPECT_FALSE(card.contains(QLatin1String(secret)));
    }
    for (const auto& event : backend.events) {
        EXPECT_FALSE(event.exceptionValue.contains(QLatin1String("zq7viewer")));
        EXPECT_FALSE(event.exceptionValue.contains(QLatin1String("Xk9hidden")));
    }
    // The account is fine, so the diagnosis blames the stream.
    EXPECT_EQ(card, english().playbackIssueStreamDown());
}

}  // namespace
}  // namespace oxlen::player_test
