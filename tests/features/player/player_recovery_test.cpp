// A live channel's recovery in a real window: real libmpv plays the generated clip from the fake
// Xtream server; the clip's end is a dropped connection, a route answering 404 a failed reopen.
// The reconnect delays run on the controller's manual timers.
#include "player_fixture.h"

#include "features/player/player_input.h"
#include "support/fake_xtream_server.h"
#include "support/qstring_printer.h"

namespace oxlen::player_test {
namespace {

constexpr char kUser[] = "zq7viewer";
constexpr char kPassword[] = "Xk9hidden";

class PlayerRecoveryFixture : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        if (HasFatalFailure()) return;
        panel.useCatalogFixtures();
        panel.setCredentials(kUser, kPassword);
        test::await(controller->sources().addXtream(QStringLiteral("Panel"), panel.server(), kUser, kPassword), 30s);
        ASSERT_TRUE(controller->sources().session().profile());
        EXPECT_FALSE(controller->sources().session().profile()->liveOutput);
    }
    MediaItemPtr channel(const QString& id) const {
        const SharedMediaList& live = controller->library().live();
        if (!live) return nullptr;
        for (const MediaItemPtr& item : *live)
            if (item->url().endsWith(u'/' + id + QStringLiteral(".m3u8"))) return item;
        return nullptr;
    }
    static std::string streamPath(int id, const char* extension) {
        return "/live/" + std::string(kUser) + "/" + kPassword + "/" + std::to_string(id) + "." + extension;
    }
    void serve(int id, const char* extension) {
        panel.http().route(streamPath(id, extension),
                           test::FakeHttpServer::Route{.headers = {{"Content-Type", "video/mp2t"}}, .body = clipBytes});
    }
    void refuse(int id, const char* extension) { panel.http().route(streamPath(id, extension), 404, "gone"); }
    int requests(int id, const char* extension) { return panel.http().requestCount(streamPath(id, extension)); }
    // The engine ran the clip to its end: the stream dropped.
    bool reconnecting() const { return session() && session()->liveReconnecting(); }

    test::FakeXtreamServer panel;
};

TEST_F(PlayerRecoveryFixture, LiveReconnectADroppedChannelReopensAfterOneThreeAndFiveSecondsThenShowsTheCard) {
    const MediaItemPtr news = channel(QStringLiteral("101"));
    ASSERT_TRUE(news);
    serve(101, "m3u8");
    showLayer();
    QFuture<void> played = pages->playItem(news);
    ASSERT_TRUE(test::waitUntil([&] { return playing(); }, 30s));
    EXPECT_FALSE(item("player-reconnecting")->isVisible());

    // The clip ends: "Reconnecting…", no card, and nothing reopens before the first second.
    ASSERT_TRUE(test::waitUntil([&] { return reconnecting(); }, 30s));
    EXPECT_FALSE(session()->cardShown());
    ASSERT_TRUE(window->waitForFrames(2));
    EXPECT_TRUE(item("player-reconnecting")->isVisible());
    EXPECT_EQ(item("player-reconnecting-text")->property("text").toString(), english().playerReconnecting());
    window->screenshot(QStringLiteral("player-reconnecting"));
    const int attempt = session()->currentAttempt();
    timers.advance(999ms);
    test::spin(300ms);
    EXPECT_EQ(session()->currentAttempt(), attempt);
    timers.advance(1ms);
    EXPECT_EQ(session()->currentAttempt(), attempt + 1);

    // The reopen plays a second: the indication ends and the retries start over.
    ASSERT_TRUE(test::waitUntil([&] { return playing() && !reconnecting(); }, 30s));
    EXPECT_EQ(session()->liveRetries(), 0);
    EXPECT_FALSE(session()->cardShown());

    // Now the server refuses the channel: the next drop waits 1 s again, the failed reopens 3 s
    // and 5 s, and the drop after them shows the card.
    refuse(101, "m3u8");
    ASSERT_TRUE(test::waitUntil([&] { return reconnecting(); }, 30s));
    ASSERT_EQ(session()->liveRetries(), 1);
    int retries = 1;
    for (const auto delay : {1000ms, 3000ms, 5000ms}) {
        const int before = session()->currentAttempt();
        timers.advance(delay - 1ms);
        test::spin(200ms);
        EXPECT_EQ(session()->currentAttempt(), before) << "reopened before " << delay.count() << " ms";
        timers.advance(1ms);
        EXPECT_EQ(session()->currentAttempt(), before + 1) << delay.count();
        // The reopen fails: the next reconnect, or the card after the third.
        ASSERT_TRUE(
            test::waitUntil([&] { return session()->liveRetries() == retries + 1 || session()->cardShown(); }, 30s))
            << delay.count();
        ++retries;
        EXPECT_EQ(session()->cardShown(), delay == 5000ms) << delay.count();
        // Not tried as ts: the channel had played, so its failures are drops.
        EXPECT_EQ(requests(101, "ts"), 0);
    }
    EXPECT_FALSE(session()->liveReconnecting());
    EXPECT_FALSE(item("player-reconnecting")->isVisible());
    EXPECT_TRUE(backend.events.empty()) << "spent reconnects send no open-failure report";
    const int last = session()->currentAttempt();
    timers.advance(30s);
    test::spin(300ms);
    EXPECT_EQ(session()->currentAttempt(), last) << "nothing reopens after the card";
    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(played, 10s));
}

TEST_F(PlayerRecoveryFixture, LiveReconnectAReopenDuringTheSleepPauseOpensTheStreamWithoutPlaying) {
    const MediaItemPtr news = channel(QStringLiteral("101"));
    ASSERT_TRUE(news);
    serve(101, "m3u8");
    showLayer();
    QFuture<void> played = pages->playItem(news);
    ASSERT_TRUE(test::waitUntil([&] { return playing(); }, 30s));

    // The stream drops; the sleep timer runs out while the reopen waits.
    ASSERT_TRUE(test::waitUntil([&] { return reconnecting(); }, 30s));
    session()->input()->sleepExpired();
    ASSERT_TRUE(session()->input()->sleepPaused());
    const int requestsBefore = requests(101, "m3u8");
    const int attempt = session()->currentAttempt();
    timers.advance(1s);
    ASSERT_EQ(session()->currentAttempt(), attempt + 1);

    // The stream is fetched again and opened, but the engine stays paused and nothing plays.
    ASSERT_TRUE(test::waitUntil([&] { return session()->openCompleted(); }, 30s));
    EXPECT_GT(requests(101, "m3u8"), requestsBefore);
    test::spin(1500ms);
    EXPECT_TRUE(session()->engine()->state().paused);
    EXPECT_LT(session()->engine()->state().position, 0.3) << "the reopened stream played";
    EXPECT_TRUE(session()->input()->sleepPaused());
    EXPECT_TRUE(session()->input()->controlsVisible());
    EXPECT_FALSE(session()->cardShown());

    // The user's play ends the sleep pause: the reopened stream plays.
    session()->input()->togglePlayback();
    EXPECT_FALSE(session()->input()->sleepPaused());
    ASSERT_TRUE(test::waitUntil([&] { return playing(); }, 30s));
    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(played, 10s));
}

TEST_F(PlayerRecoveryFixture, StreamFallbacksAChannelWhoseHlsFailsPlaysAsTsAndTheSourceKeepsTheTsForm) {
    const MediaItemPtr news = channel(QStringLiteral("101"));
    ASSERT_TRUE(news);
    refuse(101, "m3u8");
    serve(101, "ts");
    showLayer();
    QFuture<void> played = pages->playItem(news);
    ASSERT_TRUE(test::waitUntil([&] { return playing(); }, 30s));
    EXPECT_TRUE(session()->playsLiveTs());
    EXPECT_FALSE(session()->playsOverHttp());
    EXPECT_EQ(requests(101, "m3u8"), 1);
    const int tsRequests = requests(101, "ts");
    EXPECT_GE(tsRequests, 1);
    EXPECT_FALSE(reconnecting()) << "a channel that never played is not reconnected";
    // One second of the ts form: the source keeps it, saved with the source.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const auto& profile = controller->sources().session().profile();
            return profile && profile->liveOutput == QStringLiteral("ts");
        },
        30s));
    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(played, 10s));

    // Later channels open as ts at once.
    played = pages->playItem(news);
    ASSERT_TRUE(test::waitUntil([&] { return playing(); }, 30s));
    EXPECT_EQ(requests(101, "m3u8"), 1);
    EXPECT_GT(requests(101, "ts"), tsRequests);
    EXPECT_FALSE(session()->playsLiveTs()) << "not a fallback any more";
    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(played, 10s));
}

TEST_F(PlayerRecoveryFixture, StreamFallbacksAChannelFailingInBothFormsShowsTheCardWithoutOtherTries) {
    const MediaItemPtr news = channel(QStringLiteral("101"));
    ASSERT_TRUE(news);
    refuse(101, "m3u8");
    refuse(101, "ts");
    showLayer();
    QFuture<void> played = pages->playItem(news);
    ASSERT_TRUE(test::waitUntil([&] { return session()->cardShown(); }, 30s));
    EXPECT_FALSE(session()->liveReconnecting());
    EXPECT_EQ(requests(101, "m3u8"), 1);
    EXPECT_EQ(requests(101, "ts"), 1);
    EXPECT_FALSE(controller->sources().session().profile()->liveOutput);
    // The server was typed with http: nothing else is tried, now or later.
    timers.advance(30s);
    test::spin(300ms);
    EXPECT_EQ(requests(101, "m3u8") + requests(101, "ts"), 2);
    ASSERT_EQ(backend.events.size(), 1u);

    // "Try again" is a fresh start: both forms once more.
    session()->retry();
    ASSERT_TRUE(test::waitUntil([&] { return !session()->retrying() && session()->cardShown(); }, 30s));
    EXPECT_EQ(requests(101, "m3u8"), 2);
    EXPECT_EQ(requests(101, "ts"), 2);
    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(played, 10s));
}

}  // namespace
}  // namespace oxlen::player_test
