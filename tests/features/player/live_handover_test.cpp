// The live tab's preview hands its running engine to the player in one real window: real libmpv
// plays the generated clip from the fake panel's loopback server through the real controller,
// and the server counts the stream requests and the bodies still being sent.
#include "core/services/app/app_controller.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/playback_urls.h"
#include "core/services/app/source_operations.h"
#include "core/services/playback/engine_names.h"
#include "core/services/playback/engine_player.h"
#include "features/desktop/desktop_dialogs.h"
#include "features/player/player_pages.h"
#include "features/player/player_session.h"
#include "features/player/player_volume_memory.h"
#include "features/player/video_item.h"
#include "features/shell/live_tab.h"
#include "features/tv/engine_preview_session.h"
#include "features/tv/engine_preview_spare.h"
#include "features/tv/tv_live_preview.h"
#include "l10n/app_texts.h"
#include "support/controller_environment.h"
#include "support/fake_xtream_server.h"
#include "support/futures.h"
#include "support/qstring_printer.h"
#include "support/screen/screen_window.h"
#include "support/silent_engine.h"
#include "support/test_clip.h"
#include "ui/design/toasts.h"
#include "ui/design/ui_settings.h"

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace oxlen {
namespace {

using namespace std::chrono_literals;

QByteArray channel(int id, const QByteArray& name) {
    return R"({"num":)" + QByteArray::number(id) + R"(,"name":")" + name + R"(","stream_type":"live","stream_id":)" +
           QByteArray::number(id) + R"(,"stream_icon":"","category_id":"1","tv_archive":0})";
}

// The tab and the player's page as the root stacks them: the player over the tab, in one window.
constexpr const char* kWindow = R"(
import QtQuick
import Oxlen
Item {
    id: root
    required property LiveTvScreenModel model
    required property AppTexts texts
    required property PlayerPages pages
    property bool tabShown: true
    Loader {
        active: root.tabShown
        anchors.fill: parent
        sourceComponent: DesktopLiveScreen {
            model: root.model
            texts: root.texts
        }
    }
    PlayerLayer {
        anchors.fill: parent
        pages: root.pages
        z: 1
    }
}
)";

class LiveHandover : public ::testing::Test, protected test::ControllerEnvironment {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::testClip().ok) << test::testClip().error.toStdString();
        forgetPlayerVolume();
        panel.useCatalogFixtures();
        panel.setBody("get_live_categories", R"([{"category_id":"1","category_name":"News"}])");
        panel.setBody("get_live_streams", "[" + channel(1, "News One") + "," + channel(2, "News Two") + "," +
                                              channel(3, "News Three") + "]");
        test::await(controller->initialize());
        test::await(controller->sources().addXtream(QStringLiteral("Panel"), panel.server(), QStringLiteral("user"),
                                                    QStringLiteral("pass")),
                    30s);
        ASSERT_TRUE(controller->library().live() && controller->library().live()->size() == 3);
        QFile clip(test::testClip().tsFile);
        ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
        // A live stream: the 5 s clip over and over, sent at about twice its pace, so the
        // connection stays open while the channel plays.
        const QByteArray once = clip.readAll();
        QByteArray stream;
        for (int i = 0; i < 40; ++i) stream += once;
        for (const auto& item : *controller->library().live()) {
            const QString path = QUrl(test::await(controller->playback().resolveMediaUrl(item))).path();
            panel.http().route(path.toStdString(),
                               test::FakeHttpServer::Route{.headers = {{"Content-Type", "video/mp2t"}},
                                                           .body = stream,
                                                           .chunkSize = std::size_t(once.size() / 10),
                                                           .chunkDelay = 250ms});
            streamPaths << path;
        }
        const EngineCreation creation = test::silentEngineCreation(cache.path());
        pages = std::make_unique<PlayerPages>(
            controller->sources().session(),
            PlayerSessionServices{
                controller->library(), controller->playback(), controller->settings(), texts, timers, clock, nullptr,
                [creation](const PlayerRoute& route) {
                    return EnginePlayer::forDevice(PlayerEngineConfig::forDevice(route.compatibleVideo),
                                                   EnginePlayer::mpvEngineFactory(), creation);
                },
                &lifecycle, &toasts});
        tab = std::make_unique<LiveTab>(
            LiveTab::Parts{*controller, texts, dialogs, toasts, clock, timers, *pages, nullptr,
                           enginePreviewSessionFactory(timers, EnginePlayer::mpvEngineFactory(), creation)});
        tab->screen()->setActive(true);
        window = std::make_unique<test::ScreenWindow>(QSize(1100, 820));
        root = window->loadText(kWindow, {{QStringLiteral("model"), QVariant::fromValue(tab->screen())},
                                          {QStringLiteral("texts"), QVariant::fromValue(&texts)},
                                          {QStringLiteral("pages"), QVariant::fromValue(pages.get())}});
        ASSERT_TRUE(root) << window->errors().toStdString();
        root->setSize(QSizeF(1100, 820));
        ASSERT_TRUE(window->show());
        ASSERT_TRUE(window->activate());
        ASSERT_TRUE(window->waitForFrames(3));
    }
    void TearDown() override {
        if (pages) pages->closeCurrent();
        test::spin(100ms);
        window.reset();
        tab.reset();
        pages.reset();
        test::spin(500ms);  // the engines end on their own
        controller.reset();
        forgetPlayerVolume();
    }

    QQuickItem* item(const QString& name) const { return test::findItem(window->content(), name); }
    TvLivePreview* preview() const { return tab ? tab->screen()->preview() : nullptr; }
    EnginePlayer* previewEngine() const {
        return preview() && preview()->session() ? preview()->session()->enginePlayer() : nullptr;
    }
    PlayerSession* player() const { return pages->current(); }
    int streamRequests() {
        int n = 0;
        for (const auto& path : streamPaths) n += panel.http().requestCount(path.toStdString());
        return n;
    }
    // The preview plays the selected channel and its picture is on the screen.
    ::testing::AssertionResult previewPlays() {
        const bool shown = test::waitUntil(
            [&] {
                auto* video = qobject_cast<VideoItem*>(item(QStringLiteral("tv-live-preview-video")));
                return video && video->framesPresented() > 5 && preview()->ready() && previewEngine() &&
                       !previewEngine()->state().paused;
            },
            30s);
        return shown ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "the preview does not play";
    }
    // Opens the selected channel and waits for the player to complete its open.
    ::testing::AssertionResult openPlayer() {
        tab->screen()->openCurrent(false);
        if (!test::waitUntil([&] { return player() && player()->openCompleted(); }, 30s))
            return ::testing::AssertionFailure() << "the player does not open";
        return ::testing::AssertionSuccess();
    }
    VideoItem* previewVideo() const {
        return qobject_cast<VideoItem*>(preview()->session() ? preview()->session()->videoView() : nullptr);
    }
    static ::testing::AssertionResult drawsOn(VideoItem* video) {
        const int drawn = video->framesDrawn();
        if (test::waitUntil([&] { return video->framesDrawn() > drawn + 10; }, 20s))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the picture stands still at " << drawn << " frames";
    }

    QTemporaryDir cache;
    test::FakeXtreamServer panel;
    QStringList streamPaths;
    AppTexts texts;
    UiSettings uiSettings{nullptr};
    ToastCenter toasts{&timers, &uiSettings};
    DesktopDialogs dialogs;
    std::unique_ptr<AppController> controller = std::make_unique<AppController>(nullptr, crashReporting, environment());
    std::unique_ptr<PlayerPages> pages;
    std::unique_ptr<LiveTab> tab;
    std::unique_ptr<test::ScreenWindow> window;
    QQuickItem* root = nullptr;
};

TEST_F(LiveHandover, TheOpenTakesTheRunningEngineAndTheCloseGivesItBackWithoutTheDelay) {
    timers.advance(800ms);
    ASSERT_TRUE(previewPlays());
    EnginePlayer* engine = previewEngine();
    VideoItem* video = previewVideo();
    QQuickItem* box = video->parentItem();
    EXPECT_EQ(engine->state().volume, 0) << "the preview runs muted";

    // The player starts at 100, or at the volume the user chose in an earlier player.
    struct Case {
        std::optional<double> remembered;
        double volume;
    };
    for (const Case& c : {Case{std::nullopt, 100}, Case{35, 35}}) {
        SCOPED_TRACE(c.volume);
        if (c.remembered) rememberPlayerVolume(*c.remembered);
        test::spin(300ms);
        const int requests = streamRequests();
        ASSERT_TRUE(openPlayer());
        EXPECT_EQ(player()->handedEngine(), engine) << "the player plays on the preview's engine";
        EXPECT_EQ(player()->engine(), engine);
        EXPECT_EQ(video->parentItem(), item(QStringLiteral("player-video"))) << "the one item, in the player page";
        EXPECT_TRUE(drawsOn(video)) << "the picture goes on in the player";
        EXPECT_TRUE(test::waitUntil([&] { return engine->state().volume == c.volume; }, 5s)) << engine->state().volume;
        EXPECT_EQ(streamRequests(), requests) << "no new connection";
        if (!c.remembered) window->screenshot(QStringLiteral("live_player_adopted"));

        // Closed while it plays: the same engine shows in the preview again, with no start delay
        // (no timer advances) and muted again.
        pages->closeCurrent();
        ASSERT_TRUE(test::waitUntil([&] { return !player() && previewEngine() == engine; }, 10s));
        EXPECT_EQ(video->parentItem(), box) << "back in the preview box";
        EXPECT_TRUE(drawsOn(video));
        EXPECT_TRUE(test::waitUntil([&] { return engine->state().volume == 0; }, 5s));
        EXPECT_EQ(streamRequests(), requests);
    }
}

TEST_F(LiveHandover, AnEngineThatDoesNotComeBackPlayingIsReplacedByAFreshPreview) {
    timers.advance(800ms);
    ASSERT_TRUE(previewPlays());
    const QString first = tab->screen()->current()->id();

    // Paused in the player, then closed: that engine goes and the preview starts afresh.
    {
        QPointer<EnginePlayer> engine(previewEngine());
        const int requests = streamRequests();
        ASSERT_TRUE(openPlayer());
        ASSERT_EQ(player()->handedEngine(), engine.data());
        player()->togglePlayback();
        ASSERT_TRUE(test::waitUntil([&] { return engine->state().paused; }, 5s));
        pages->closeCurrent();
        ASSERT_TRUE(test::waitUntil([&] { return !player() && engine.isNull(); }, 10s)) << "the paused engine goes";
        ASSERT_TRUE(test::waitUntil([&] { return previewEngine() != nullptr; }, 10s)) << "no start delay";
        EXPECT_TRUE(previewPlays());
        EXPECT_GT(streamRequests(), requests) << "a fresh connection";
        EXPECT_EQ(tab->screen()->current()->id(), first);
    }

    // Another channel in the player: the handed engine goes back as not playing and goes at once
    // (no second picture streams on behind the player); the new channel plays on an engine of its
    // own, and the tab comes back on that channel.
    {
        QPointer<EnginePlayer> engine(previewEngine());
        ASSERT_TRUE(openPlayer());
        ASSERT_EQ(player()->handedEngine(), engine.data());
        const MediaItemPtr next = controller->library().live()->at(1);
        ASSERT_NE(next->id(), first);
        const int requests = streamRequests();
        player()->playNextChannel();
        ASSERT_TRUE(player());
        ASSERT_EQ(player()->route().item->id(), next->id()) << "the next channel took the player's place";
        EXPECT_EQ(player()->handedEngine(), nullptr) << "a hand-over is adopted once";
        ASSERT_TRUE(test::waitUntil([&] { return engine.isNull(); }, 10s)) << "the first engine is disposed";
        ASSERT_TRUE(test::waitUntil([&] { return player()->openCompleted(); }, 30s));
        EXPECT_GT(panel.http().requestCount(streamPaths[1].toStdString()), 0);
        EXPECT_EQ(panel.http().requestCount(streamPaths[0].toStdString()) +
                      panel.http().requestCount(streamPaths[2].toStdString()),
                  requests)
            << "only the new channel is asked for";
        auto* host = item(QStringLiteral("player-video"));
        ASSERT_TRUE(test::waitUntil([&] { return host->property("framesPresented").toInt() > 3; }, 20s));
        pages->closeCurrent();
        ASSERT_TRUE(test::waitUntil([&] { return !player(); }, 10s));
        ASSERT_TRUE(test::waitUntil(
            [&] { return tab->screen()->current() && tab->screen()->current()->id() == next->id(); }, 5s))
            << "the channel the player showed last is selected";
    }
}

TEST_F(LiveHandover, TheNextChannelsPreviewPlaysOnTheEngineAndItemMadeUnderThePlayingOne) {
    timers.advance(800ms);
    ASSERT_TRUE(previewPlays());
    VideoItem* shown = previewVideo();
    const QString first = tab->screen()->current()->id();

    // While the preview plays, the next one's engine and item are made in the box, under it.
    timers.advance(std::chrono::milliseconds(EnginePreviewSpare::kPrepareDelayMs));
    auto* spare = qobject_cast<VideoItem*>(item(QStringLiteral("tv-live-preview-spare")));
    ASSERT_TRUE(spare);
    EXPECT_EQ(spare->parentItem(), shown->parentItem()) << "in the preview box";
    EXPECT_LT(spare->z(), shown->z()) << "under the playing preview";
    ASSERT_TRUE(test::waitUntil([&] { return spare->rendererAttached(); }, 10s)) << "its render context is made";
    EXPECT_EQ(spare->framesPresented(), 0);
    const int requests = streamRequests();

    // The next channel's preview starts after its delay on that engine and item.
    ASSERT_TRUE(tab->screen()->onKey(Qt::Key_Right, true, false, false, false));
    tab->screen()->onKey(Qt::Key_Right, false, false, false, false);
    ASSERT_NE(tab->screen()->current()->id(), first);
    ASSERT_TRUE(window->waitForFrames(2));  // the preview follows the selection after a frame
    timers.advance(800ms);
    ASSERT_TRUE(test::waitUntil([&] { return previewVideo() == spare; }, 10s));
    EXPECT_EQ(spare->objectName(), QStringLiteral("tv-live-preview-video"));
    EXPECT_EQ(spare->parentItem(), item(QStringLiteral("tv-live-preview-host")));
    EXPECT_TRUE(test::waitUntil(
        [&] { return spare->framesPresented() > 5 && preview()->ready() && !previewEngine()->state().paused; }, 30s))
        << "the next channel does not play in the item made ahead";
    EXPECT_EQ(previewEngine()->state().volume, 0) << "the preview runs muted";
    EXPECT_GT(streamRequests(), requests);

    // The tab goes: no engine remains, the one made ahead for the channel after included.
    timers.advance(std::chrono::milliseconds(EnginePreviewSpare::kPrepareDelayMs));
    QPointer<VideoItem> after(qobject_cast<VideoItem*>(item(QStringLiteral("tv-live-preview-spare"))));
    ASSERT_TRUE(after);
    QPointer<EnginePlayer> playing(previewEngine());
    root->setProperty("tabShown", false);
    ASSERT_TRUE(window->waitForFrames(2));
    tab.reset();
    EXPECT_TRUE(test::waitUntil([&] { return after.isNull() && playing.isNull(); }, 10s)) << "an engine remains";
    EXPECT_TRUE(test::waitUntil([&] { return panel.http().openBodies() == 0; }, 10s));
}

TEST_F(LiveHandover, ATabThatGoesWhileThePlayerHoldsTheEngineLeavesNoEngineAndNoConnection) {
    timers.advance(800ms);
    ASSERT_TRUE(previewPlays());
    QPointer<EnginePlayer> engine(previewEngine());
    ASSERT_TRUE(openPlayer());
    ASSERT_EQ(player()->handedEngine(), engine.data());
    EXPECT_GE(panel.http().openBodies(), 1);

    // The tab's view and its models go (the source changed, the shell was let go) under the player.
    root->setProperty("tabShown", false);
    ASSERT_TRUE(window->waitForFrames(2));
    tab.reset();
    ASSERT_TRUE(drawsOn(qobject_cast<VideoItem*>(player()->handedVideo()))) << "the player plays on";

    pages->closeCurrent();
    ASSERT_TRUE(test::waitUntil([&] { return !player() && engine.isNull(); }, 10s)) << "no engine remains";
    EXPECT_TRUE(test::waitUntil([&] { return panel.http().openBodies() == 0; }, 10s))
        << "the server sees the connection closed";
}

TEST_F(LiveHandover, ATabThatGoesMidLaunchLeavesNoEngineAndNoConnection) {
    timers.advance(800ms);
    ASSERT_TRUE(previewPlays());
    QPointer<EnginePlayer> engine(previewEngine());
    EXPECT_GE(panel.http().openBodies(), 1);
    // The open hands the engine over and the tab goes before the player is pushed.
    tab->screen()->openCurrent(false);
    root->setProperty("tabShown", false);
    tab.reset();
    test::spin(300ms);
    EXPECT_EQ(player(), nullptr) << "nothing is pushed for a tab that went";
    ASSERT_TRUE(test::waitUntil([&] { return engine.isNull(); }, 10s)) << "no engine remains";
    EXPECT_TRUE(test::waitUntil([&] { return panel.http().openBodies() == 0; }, 10s))
        << "the server sees the connection closed";
}

}  // namespace
}  // namespace oxlen
