// The player's side of the live hand-over over scripted engines, where a case needs exact engine
// events: the answer the preview gets for each way the player may close, and a retry after a
// failure on the handed engine.
#include "player_fixture.h"

#include "features/tv/live_player_handover.h"
#include "support/fake_media_engine.h"
#include "support/qstring_printer.h"

namespace oxlen::player_test {
namespace {

namespace e = engine;

class LiveHandoverScripted : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        if (HasFatalFailure()) return;
        serveClip("/live/one.ts");
        const QByteArray playlist = "#EXTM3U\n#EXTINF:-1 group-title=\"News\",News One\n" +
                                    server.url("/live/one.ts").toString().toUtf8() + "\n";
        test::await(controller->sources().addM3uFile(playlist, QStringLiteral("Loopback")), 30s);
        const SharedMediaList& live = controller->library().live();
        ASSERT_TRUE(live && live->size() == 1);
        channel = live->front();
    }
    // The player's own engines; a player on the handed engine makes none.
    std::unique_ptr<EnginePlayer> makeEngine(const PlayerRoute&) override {
        ++enginesMade;
        return std::make_unique<EnginePlayer>(std::make_unique<test::FakeMediaEngine>(), creation());
    }
    EngineCreation creation() const {
        EngineCreation made;
        made.cacheDir = engineCache.filePath(QStringLiteral("engine"));
        return made;
    }
    // The preview's engine, playing the channel, offered to the player opened on it.
    void offer() {
        auto scripted = std::make_unique<test::FakeMediaEngine>();
        handedEngine = scripted.get();
        handed = std::make_unique<EnginePlayer>(std::move(scripted), creation());
        handedEngine->emitProperty(e::kIdleActive, false);
        handedEngine->emitProperty(e::kPause, false);
        ASSERT_TRUE(test::waitUntil([&] { return !handed->state().paused && !handed->state().idle; }));
        handover = std::make_shared<LivePlayerHandover>(channel->id(), handed.get(), nullptr);
        played = pages->playItem(
            channel, {.liveReturn = std::make_shared<LiveTvReturn>(LiveTvReturn{false, handover, channel})});
        ASSERT_TRUE(session());
        session()->surfaceReady();
        ASSERT_TRUE(test::waitUntil([&] { return session()->openCompleted(); }));
        ASSERT_EQ(session()->handedEngine(), handed.get());
    }
    int loads() const { return int(handedEngine->commandNames().count(e::kLoadfile)); }
    void engineSays(const QString& text) {
        handedEngine->emitLog(QStringLiteral("error"), QStringLiteral("stream"), text);
    }
    // Closes the player; the answer the preview gets.
    std::optional<bool> closed() {
        pages->closeCurrent();
        if (!test::waitFor(played) || !handover->finished()) return std::nullopt;
        return handover->result().result();
    }

    MediaItemPtr channel;
    int enginesMade = 0;
    test::FakeMediaEngine* handedEngine = nullptr;
    std::unique_ptr<EnginePlayer> handed;
    std::shared_ptr<LivePlayerHandover> handover;
    QFuture<void> played;
};

// Only an engine that still plays normally goes back as playing.
TEST_F(LiveHandoverScripted, TheAnswerForEachWayThePlayerCloses) {
    struct Case {
        const char* name;
        std::function<void()> before;
        bool stillPlaying;
    };
    const Case cases[] = {
        {"playing", [] {}, true},
        {"paused",
         [this] {
             session()->togglePlayback();
             handedEngine->emitProperty(e::kPause, true);
         },
         false},
        {"at the stream's end", [this] { handedEngine->emitProperty(e::kEofReached, true); }, false},
        {"a failure shown",
         [this] {
             engineSays(QStringLiteral("HTTP error 403 Forbidden"));
             ASSERT_TRUE(test::waitUntil([&] { return cardSettled(); }));
         },
         false},
        {"the retry opening",
         [this] {
             engineSays(QStringLiteral("HTTP error 403 Forbidden"));
             ASSERT_TRUE(test::waitUntil([&] { return cardSettled(); }));
             session()->retry();
             ASSERT_TRUE(test::waitUntil([&] { return loads() == 1; }));
             EXPECT_TRUE(session()->retrying());
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        offer();
        if (HasFatalFailure()) return;
        c.before();
        if (HasFatalFailure()) return;
        EXPECT_EQ(closed(), std::optional<bool>(c.stillPlaying));
        EXPECT_EQ(enginesMade, 0);
        EXPECT_FALSE(handedEngine->isShutDown()) << "the engine is the preview's";
    }
}

// The first attempt uses the open stream; the retry after a failure opens the address again on the
// same engine, and once that plays the engine goes back as playing.
TEST_F(LiveHandoverScripted, ARetryAfterAFailureOpensTheStreamAgainOnTheHandedEngine) {
    offer();
    EXPECT_EQ(loads(), 0) << "the open stream is used";
    engineSays(QStringLiteral("HTTP error 403 Forbidden"));
    ASSERT_TRUE(test::waitUntil([&] { return cardSettled(); }));
    session()->retry();
    ASSERT_TRUE(test::waitUntil([&] { return loads() == 1; }));
    QString loaded;
    for (const auto& write : handedEngine->writes())
        if (write.kind == test::FakeMediaEngine::Write::Kind::command && write.name == e::kLoadfile)
            loaded = write.value.toList().value(1).toString();
    EXPECT_EQ(loaded, server.url(QStringLiteral("/live/one.ts")).toString());
    EXPECT_EQ(session()->engine(), handed.get());
    handedEngine->loadLastEntry();
    ASSERT_TRUE(test::waitUntil([&] { return session()->openCompleted() && !session()->retrying(); }));
    handedEngine->emitProperty(e::kPause, false);
    EXPECT_FALSE(session()->cardShown());
    EXPECT_EQ(enginesMade, 0);
    EXPECT_EQ(closed(), std::optional<bool>(true));
}

}  // namespace
}  // namespace oxlen::player_test
