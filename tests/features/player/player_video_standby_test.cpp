// The next player's video item made ahead with the spare engine: real libmpv in a real window,
// the standby under the player's page as the application's root stacks them.
#include "features/player/player_engine_spare.h"
#include "features/player/player_video_host.h"
#include "features/player/video_item.h"
#include "player_fixture.h"

#include <QColor>
#include <QImage>
#include <QPointer>

namespace oxlen::player_test {
namespace {

constexpr const char* kWindow = R"(
import QtQuick
import Oxlen
Item {
    id: root
    required property PlayerPages pages
    property bool standbyShown: true
    Loader {
        active: root.standbyShown
        sourceComponent: PlayerVideoStandby {
            pages: root.pages
        }
    }
    PlayerLayer {
        anchors.fill: parent
        pages: root.pages
    }
}
)";

// Share of pixels with strong colour: the clip's test pattern is mostly saturated bars.
double colourfulShare(const QImage& image) {
    int colourful = 0, all = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4, ++all)
            if (QColor(image.pixel(x, y)).hsvSaturation() > 150 && QColor(image.pixel(x, y)).value() > 80) ++colourful;
    return all ? double(colourful) / all : 0;
}

class PlayerVideoStandby : public PlayerFixture {
protected:
    void showWithStandby() {
        window = std::make_unique<test::ScreenWindow>(QSize(640, 360));
        root = window->loadText(kWindow, {{QStringLiteral("pages"), QVariant::fromValue(pages.get())}});
        ASSERT_TRUE(root) << window->errors().toStdString();
        root->setSize(QSizeF(640, 360));
        ASSERT_TRUE(window->show());
        ASSERT_TRUE(window->activate());
        ASSERT_TRUE(window->waitForFrames(2));
    }
    // The spare is made after its delay, and its item's render context on the render thread.
    VideoItem* preparedItem() {
        timers.advance(std::chrono::milliseconds(PlayerEngineSpare::kPrepareDelayMs));
        auto* prepared = qobject_cast<VideoItem*>(item(QStringLiteral("player-video-prepared")));
        if (!prepared) return nullptr;
        EXPECT_TRUE(test::waitUntil([&] { return prepared->rendererAttached(); }, 10s)) << "no render context";
        return prepared;
    }
    PlayerVideoHost* host() const { return qobject_cast<PlayerVideoHost*>(item(QStringLiteral("player-video"))); }
    // The player plays and its page shows the clip's picture.
    ::testing::AssertionResult showsTheClip() {
        if (!test::waitUntil([&] { return playing() && presented() > 5; }, 30s))
            return ::testing::AssertionFailure() << "no picture: " << presented() << " frames shown";
        const double share = colourfulShare(test::itemImage(window->grab(), host()));
        if (share < 0.3) return ::testing::AssertionFailure() << "the page does not show the clip: " << share;
        return ::testing::AssertionSuccess();
    }
    MediaList addChannels() {
        serveClip("/live/one.ts");
        serveClip("/live/two.ts");
        const QByteArray playlist =
            "#EXTM3U\n#EXTINF:-1 group-title=\"News\",One\n" + server.url("/live/one.ts").toString().toUtf8() +
            "\n#EXTINF:-1 group-title=\"News\",Two\n" + server.url("/live/two.ts").toString().toUtf8() + "\n";
        test::await(controller->sources().addM3uFile(playlist, QStringLiteral("Channels")), 30s);
        const SharedMediaList& live = controller->library().live();
        return live ? MediaList(live->begin(), live->end()) : MediaList{};
    }

    QQuickItem* root = nullptr;
};

TEST_F(PlayerVideoStandby, TheFirstPlayerShowsTheItemMadeAheadWithTheSpareEngine) {
    const MediaItemPtr film = addFilm();
    ASSERT_TRUE(film);
    showWithStandby();
    pages->prepareEngine();
    VideoItem* prepared = preparedItem();
    ASSERT_TRUE(prepared) << "the spare's item is made with it";
    EXPECT_EQ(prepared->framesPresented(), 0) << "nothing plays in it yet";

    QFuture<void> played = pages->playItem(film);
    ASSERT_TRUE(session());
    ASSERT_TRUE(host());
    EXPECT_EQ(host()->video(), prepared) << "the page takes the item made ahead";
    EXPECT_EQ(prepared->parentItem(), host());
    EXPECT_EQ(prepared->size(), host()->size());
    EXPECT_TRUE(showsTheClip());
    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(played, 10s));
}

TEST_F(PlayerVideoStandby, AChannelSwitchShowsTheNextChannelInTheItemMadeWhileTheFirstPlayed) {
    const MediaList channels = addChannels();
    ASSERT_EQ(channels.size(), 2u);
    showWithStandby();
    QFuture<void> played = pages->playItem(channels[0], {.channelList = channels});
    ASSERT_TRUE(showsTheClip());
    QPointer<EnginePlayer> firstEngine(session()->engine());
    VideoItem* first = host()->video();

    // Once the channel plays, the next engine and its item are made beside it.
    VideoItem* prepared = preparedItem();
    ASSERT_TRUE(prepared);
    EXPECT_NE(prepared, first);
    EXPECT_EQ(host()->video(), first) << "the playing channel keeps its own item";

    session()->playNextChannel();
    ASSERT_EQ(session()->item(), channels[1]);
    EXPECT_EQ(host()->video(), prepared) << "the switch shows the item made ahead";
    EXPECT_TRUE(showsTheClip());
    EXPECT_GE(server.requestCount("/live/two.ts"), 1);
    EXPECT_TRUE(test::waitUntil([&] { return firstEngine.isNull(); }, 10s)) << "the first channel's engine goes";
    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(played, 10s));
}

TEST_F(PlayerVideoStandby, AnItemMadeAheadGoesWithItsEngineAndOneOutOfTheWindowIsNotShown) {
    const MediaItemPtr film = addFilm();
    ASSERT_TRUE(film);
    showWithStandby();
    pages->prepareEngine();

    // A new engine factory: the spare goes, and its item with it.
    {
        QPointer<VideoItem> prepared(preparedItem());
        ASSERT_TRUE(prepared);
        pages->setEngineFactory([this](const PlayerRoute& route) { return makeEngine(route); });
        EXPECT_TRUE(test::waitUntil([&] { return prepared.isNull(); }, 10s)) << "the item outlives its engine";
    }

    // The standby leaves the window: its item cannot draw any more; the player makes its own.
    QPointer<VideoItem> prepared(preparedItem());
    ASSERT_TRUE(prepared);
    root->setProperty("standbyShown", false);
    ASSERT_TRUE(window->waitForFrames(2));
    EXPECT_EQ(prepared->window(), nullptr);
    QFuture<void> played = pages->playItem(film);
    ASSERT_TRUE(host());
    EXPECT_NE(host()->video(), prepared.data());
    EXPECT_TRUE(prepared.isNull()) << "the item that cannot draw is discarded";
    EXPECT_TRUE(showsTheClip());
    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(played, 10s));
}

TEST_F(PlayerVideoStandby, TheOpenStartsWithThePlayerOnlyWhenTheItemMadeAheadCanDraw) {
    const MediaItemPtr film = addFilm();
    ASSERT_TRUE(film);
    struct Case {
        const char* name;
        bool standby;
        int attemptsAtOnce;
    };
    for (const Case& c : {Case{"with the item made ahead", true, 1}, Case{"without one", false, 0}}) {
        SCOPED_TRACE(c.name);
        showWithStandby();
        root->setProperty("standbyShown", c.standby);
        pages->prepareEngine();
        if (c.standby) {
            ASSERT_TRUE(preparedItem());
        } else {
            timers.advance(std::chrono::milliseconds(PlayerEngineSpare::kPrepareDelayMs));
            ASSERT_TRUE(pages->engineSpare().hasSpare());
        }

        QFuture<void> played = pages->playItem(film);
        ASSERT_TRUE(session());
        // Before the event loop has run: an item that can draw lets the attempt begin in the
        // player's making; a new one is waited for.
        EXPECT_EQ(session()->currentAttempt(), c.attemptsAtOnce);
        EXPECT_TRUE(showsTheClip());
        EXPECT_EQ(session()->currentAttempt(), 1) << "one attempt either way";
        pages->closeCurrent();
        ASSERT_TRUE(test::waitFor(played, 10s));
        window.reset();
    }
}

TEST_F(PlayerVideoStandby, AnOpenStartedBeforeThePageDrewEndsWithThePlayerClosedAtOnce) {
    const MediaItemPtr film = addFilm();
    ASSERT_TRUE(film);
    showWithStandby();
    pages->prepareEngine();
    ASSERT_TRUE(preparedItem());

    QFuture<void> played = pages->playItem(film);
    ASSERT_TRUE(session());
    ASSERT_EQ(session()->currentAttempt(), 1);
    QPointer<EnginePlayer> engine(session()->engine());
    // Closed before any turn of the event loop: the open's late results find the player gone.
    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(played, 10s));
    EXPECT_EQ(session(), nullptr);
    EXPECT_TRUE(test::waitUntil([&] { return engine.isNull(); }, 10s)) << "the engine goes with its player";
    test::spin(300ms);
    EXPECT_EQ(controller->library().resumePosition(*film), 0) << "nothing played, nothing saved";

    // The next player opens and plays as the first would have.
    pages->prepareEngine();
    ASSERT_TRUE(preparedItem());
    played = pages->playItem(film);
    EXPECT_TRUE(showsTheClip());
    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(played, 10s));
}

}  // namespace
}  // namespace oxlen::player_test
