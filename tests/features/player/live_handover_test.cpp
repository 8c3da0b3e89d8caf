// The live tab's preview hands its running engine to the player in one real window, and an
// archive window never plays on it: real libmpv plays the generated clip from the fake panel's
// loopback server through the real controller and the panel's guide, and the server counts the
// stream requests and the bodies still being sent.
#include "core/services/app/app_controller.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/playback_urls.h"
#include "core/services/app/source_operations.h"
#include "core/services/guide/tv_guide_service.h"
#include "core/services/playback/catchup_playback.h"
#include "core/services/playback/engine_names.h"
#include "core/services/playback/engine_player.h"
#include "core/services/tv/tv_track_option.h"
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

#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace oxlen {
namespace {

using namespace std::chrono_literals;

QByteArray channel(int id, const QByteArray& name, int archiveDays = 0) {
    return R"({"num":)" + QByteArray::number(id) + R"(,"name":")" + name + R"(","stream_type":"live","stream_id":)" +
           QByteArray::number(id) + R"(,"stream_icon":"","category_id":"1","tv_archive":)" +
           QByteArray::number(archiveDays > 0 ? 1 : 0) + R"(,"tv_archive_duration":)" +
           QByteArray::number(archiveDays) + "}";
}

// The guide around the fixture's 12:00 UTC, titles in base64 as panels send them: Morning
// 10:00-11:30 (ended, in the archive), Midday 11:30-12:30 (running), Afternoon 12:30-14:00.
QByteArray listing(const char* base64Title, const char* start, const char* stop) {
    const auto stamp = [](const char* iso) {
        return QByteArray::number(QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toSecsSinceEpoch());
    };
    return R"({"title":")" + QByteArray(base64Title) + R"(","start_timestamp":")" + stamp(start) +
           R"(","stop_timestamp":")" + stamp(stop) + R"(","has_archive":1})";
}
const QByteArray kMorning = listing("TW9ybmluZw==", "2024-03-15T10:00:00Z", "2024-03-15T11:30:00Z");
const QByteArray kMidday = listing("TWlkZGF5", "2024-03-15T11:30:00Z", "2024-03-15T12:30:00Z");
const QByteArray kAfternoon = listing("QWZ0ZXJub29u", "2024-03-15T12:30:00Z", "2024-03-15T14:00:00Z");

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
        // The first channel keeps three days of archive and has a guide.
        panel.setBody("get_live_streams", "[" + channel(1, "News One", 3) + "," + channel(2, "News Two") + "," +
                                              channel(3, "News Three") + "]");
        panel.setBody("get_short_epg", R"({"epg_listings":[)" + kMorning + "," + kMidday + "," + kAfternoon + "]}");
        // Newest first; the programme to come is no past one.
        panel.setBody("get_simple_data_table",
                      R"({"epg_listings":[)" + kAfternoon + "," + kMidday + "," + kMorning + "]}");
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
        // The archive of the first channel on the panel's clock (UTC+3): Midday from its start to
        // now, and Morning whole.
        for (const char* path : {kMiddayPath, kMorningPath})
            panel.http().route(path, test::FakeHttpServer::Route{.headers = {{"Content-Type", "video/mp2t"}},
                                                                 .body = stream,
                                                                 .chunkSize = std::size_t(once.size() / 10),
                                                                 .chunkDelay = 250ms});
        guide = controller->library().makeTvGuideService();
        ASSERT_TRUE(guide);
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
            LiveTab::Parts{*controller, texts, dialogs, toasts, clock, timers, *pages, guide.get(),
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
        if (guide) guide->dispose();
        test::spin(500ms);  // the engines end on their own
        guide.reset();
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
    // The player plays the archive at `path` (its frames on the screen) with no new live
    // connection since `liveRequestsBefore`; `alone`: it is the one stream open.
    void expectTheArchivePlays(const char* path, int liveRequestsBefore, bool alone) {
        EXPECT_GE(panel.http().requestCount(path), 1) << "the archive";
        EXPECT_EQ(streamRequests(), liveRequestsBefore) << "no live connection";
        auto* host = item(QStringLiteral("player-video"));
        ASSERT_TRUE(test::waitUntil([&] { return host->property("framesPresented").toInt() > 3; }, 20s));
        if (alone) {
            EXPECT_TRUE(test::waitUntil([&] { return panel.http().openBodies() == 1; }, 10s))
                << "the archive alone streams";
        }
    }
    // Closes the archive's player: its engine goes and the tab previews `channel` afresh (after the
    // start delay when `delayed`), muted, on a new connection, as the one stream.
    void closeArchiveAndExpectAFreshPreview(const MediaItemPtr& channel, int liveRequestsBefore, bool delayed) {
        QPointer<EnginePlayer> archive(player()->engine());
        pages->closeCurrent();
        ASSERT_TRUE(test::waitUntil([&] { return !player() && archive.isNull(); }, 10s));
        if (delayed) {
            ASSERT_TRUE(window->waitForFrames(2));
            EXPECT_EQ(previewEngine(), nullptr) << "no preview before its delay";
            timers.advance(800ms);
        }
        ASSERT_TRUE(previewPlays());
        EXPECT_EQ(tab->screen()->current()->id(), channel->id());
        EXPECT_GT(streamRequests(), liveRequestsBefore) << "a fresh connection";
        EXPECT_EQ(previewEngine()->state().volume, 0);
        EXPECT_TRUE(test::waitUntil([&] { return panel.http().openBodies() == 1; }, 10s))
            << "the preview alone streams";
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
    static constexpr const char* kMiddayPath = "/timeshift/user/pass/30/2024-03-15:14-30/1.m3u8";
    static constexpr const char* kMorningPath = "/timeshift/user/pass/90/2024-03-15:13-00/1.m3u8";
    AppTexts texts;
    UiSettings uiSettings{nullptr};
    ToastCenter toasts{&timers, &uiSettings};
    DesktopDialogs dialogs;
    std::unique_ptr<AppController> controller = std::make_unique<AppController>(nullptr, crashReporting, environment());
    std::unique_ptr<TvGuideService> guide;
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

// "Watch from start" plays the archive, another stream: the preview's engine is not handed over
// but let go before the player makes its own, and the tab starts a fresh preview afterwards.
TEST_F(LiveHandover, WatchFromStartOpensTheArchiveOnAnEngineOfItsOwnOnceThePreviewsEngineIsGone) {
    timers.advance(800ms);
    ASSERT_TRUE(previewPlays());
    const MediaItemPtr archived = controller->library().live()->at(0);
    ASSERT_EQ(tab->screen()->current()->id(), archived->id());
    ASSERT_TRUE(test::waitUntil([&] { return tab->screen()->fromStartOffered(); }, 10s)) << "the guide arrives";
    ASSERT_TRUE(window->waitForFrames(2));
    QQuickItem* fromStart = item(QStringLiteral("desktop-watch-from-start"));
    ASSERT_TRUE(fromStart && fromStart->isVisible());
    QPointer<EnginePlayer> previewed(previewEngine());
    QPointer<VideoItem> previewedVideo(previewVideo());
    const int live = streamRequests();

    // When the player's page comes, the preview's engine is gone already.
    std::optional<bool> goneAtPush;
    QObject::connect(pages.get(), &PlayerPages::currentChanged, pages.get(), [&] {
        if (player() && !goneAtPush) goneAtPush = previewed.isNull();
    });
    QTest::mouseClick(&window->window(), Qt::LeftButton, Qt::NoModifier,
                      fromStart->mapToScene(QPointF(fromStart->width() / 2, fromStart->height() / 2)).toPoint());
    ASSERT_TRUE(test::waitUntil([&] { return player() && player()->openCompleted(); }, 30s));
    ASSERT_TRUE(goneAtPush);
    EXPECT_TRUE(*goneAtPush) << "the preview's engine still ran when the player came";
    EXPECT_TRUE(previewedVideo.isNull());
    EXPECT_EQ(player()->handedEngine(), nullptr);
    ASSERT_TRUE(player()->catchup());
    EXPECT_EQ(player()->catchup()->title, QStringLiteral("Midday"));
    // The archive from the programme's start.
    ASSERT_NO_FATAL_FAILURE(expectTheArchivePlays(kMiddayPath, live, true));

    // The close: the archive's engine goes and the preview starts afresh after its delay.
    ASSERT_NO_FATAL_FAILURE(closeArchiveAndExpectAFreshPreview(archived, live, true));
}

// A player on the handed engine that turns to a past programme: the archive plays on an engine of
// the new player's own, the live engine goes back as not playing and goes at once, and the close
// gives the tab a fresh preview of the channel without the start delay.
TEST_F(LiveHandover, APlayerOnTheHandedEngineTurningToThePastGivesTheEngineBackAsNotPlaying) {
    timers.advance(800ms);
    ASSERT_TRUE(previewPlays());
    const MediaItemPtr archived = controller->library().live()->at(0);
    ASSERT_EQ(tab->screen()->current()->id(), archived->id());
    QPointer<EnginePlayer> handed(previewEngine());
    QPointer<VideoItem> handedVideo(previewVideo());
    ASSERT_TRUE(openPlayer());
    ASSERT_EQ(player()->handedEngine(), handed.data());
    const int live = streamRequests();

    const QList<TvTrackOption> rows = test::await(player()->loadPastPrograms(QFuture<void>()), 10s);
    QStringList labels;
    for (const TvTrackOption& row : rows) labels << row.label;
    ASSERT_EQ(labels, (QStringList{"Watch from start: Midday", "Morning"}));
    rows[1].onSelect();
    ASSERT_TRUE(player());
    ASSERT_TRUE(player()->catchup());
    EXPECT_EQ(player()->handedEngine(), nullptr) << "the archive does not play on the live engine";
    ASSERT_TRUE(test::waitUntil([&] { return handed.isNull() && handedVideo.isNull(); }, 10s))
        << "the live engine goes at once";
    ASSERT_TRUE(test::waitUntil([&] { return player()->openCompleted(); }, 30s));
    ASSERT_NO_FATAL_FAILURE(expectTheArchivePlays(kMorningPath, live, true));

    // No timer advances: the preview restarts without its delay, on the channel, muted.
    ASSERT_NO_FATAL_FAILURE(closeArchiveAndExpectAFreshPreview(archived, live, false));
}

// The player's own rule, whoever offers the engine: a route with an archive window leaves a live
// hand-over alone and plays the archive on an engine of its own; the engine no player took goes
// back to the preview playing.
TEST_F(LiveHandover, APlayerOfAnArchiveWindowLeavesAnOfferedHandOverAlone) {
    timers.advance(800ms);
    ASSERT_TRUE(previewPlays());
    const MediaItemPtr archived = controller->library().live()->at(0);
    EnginePlayer* engine = previewEngine();
    const QString key = tab->screen()->previewKey(*archived);
    const std::shared_ptr<LivePlayerHandover> handover = preview()->handOver(key);
    ASSERT_TRUE(handover);
    const auto ret = std::make_shared<LiveTvReturn>(LiveTvReturn{true, handover, archived});
    const int live = streamRequests();

    const auto at = [](const char* iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate); };
    QFuture<void> played = pages->playItem(
        archived, {.catchup = CatchupWindow::program(at("2024-03-15T12:30:00Z"), at("2024-03-15T12:00:00Z"),
                                                     at("2024-03-15T11:30:00Z"), QStringLiteral("Midday")),
                   .liveReturn = ret});
    ASSERT_TRUE(test::waitUntil([&] { return player() && player()->openCompleted(); }, 30s));
    EXPECT_FALSE(handover->adopted());
    EXPECT_EQ(player()->handedEngine(), nullptr);
    EXPECT_NE(player()->engine(), engine);
    // The archive, not the open live stream (which stays with the preview).
    ASSERT_NO_FATAL_FAILURE(expectTheArchivePlays(kMiddayPath, live, false));

    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(played, 10s));
    EXPECT_FALSE(handover->finished()) << "no result for an engine the player did not take";
    handover->cancel();
    preview()->takeBack(archived, key);
    ASSERT_TRUE(test::waitUntil([&] { return previewEngine() == engine; }, 5s)) << "the unused engine goes back";
    EXPECT_TRUE(drawsOn(previewVideo()));
    EXPECT_EQ(streamRequests(), live);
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
