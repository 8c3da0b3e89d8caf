// The live tab in a real window on the private display over the real controller: the preview
// plays the generated clip on real libmpv from the fake server, the guide box, the "More
// categories" popup, the empty states and the monograms.
#include "features/desktop/live/live_tv_screen_model.h"

#include "core/services/app/app_controller.h"
#include "core/services/app/app_state.h"
#include "core/services/app/catalog_load_error.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/playback_urls.h"
#include "core/services/app/source_operations.h"
#include "core/services/playback/engine_names.h"
#include "core/util/change_notifier.h"
#include "features/catalog/catalog_retry.h"
#include "features/desktop/desktop_dialogs.h"
#include "features/lists/desktop_item_menu_actions.h"
#include "features/lists/list_flows.h"
#include "features/player/video_item.h"
#include "features/tv/engine_preview_session.h"
#include "l10n/app_texts.h"
#include "support/controller_environment.h"
#include "support/fake_xtream_server.h"
#include "support/futures.h"
#include "support/qstring_printer.h"
#include "support/screen/screen_window.h"
#include "support/silent_engine.h"
#include "support/test_clip.h"
#include "ui/design/toasts.h"
#include "ui/design/ui_environment.h"
#include "ui/design/ui_settings.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace oxlen {
namespace {

using namespace std::chrono_literals;
using test::ScreenWindow;

// Answers every channel at once with a running programme and the next one, or what a test gives.
struct NowNextGuide final : TvGuide {
    // The programme times are worked out from this, so SetUp sets it before the model first gets
    // the guide.
    QDateTime now;
    // Empty means the default pair below. A value is handed out exactly as it is, for cases with
    // one programme alone.
    std::optional<TvPrograms> programs;
    // The channel and the time range are ignored. By default the news began 1200 s ago and ends in
    // 600 s, so 20 of its 30 minutes have passed, and the weather follows without a gap for 15
    // minutes.
    QFuture<TvAnswer> programsFor(const MediaItem&, const QDateTime&, const QDateTime&) override {
        if (programs) return readyFuture(TvAnswer(*programs));
        return readyFuture(TvAnswer(TvPrograms{{"Evening news", now.addSecs(-1200), now.addSecs(600), {}},
                                               {"Weather", now.addSecs(600), now.addSecs(1500), {}}}));
    }
};

// Records each open; the player "closes" at once.
struct RecordingLauncher final : LivePlayerLauncher {
    // One entry for each open, in order. The future returned is already finished, so the model can
    // accept another open as soon as it has handled the end of this one.
    std::vector<LivePlayRequest> opens;
    QFuture<void> play(const LivePlayRequest& request) override {
        opens.push_back(request);
        return doneFuture();
    }
};

// Builds the JSON of one live stream. The name and icon go in without escaping, so they must hold
// no quotes or backslashes. The id serves as number and as stream id, from which the model's ids
// such as "live-2" come.
QByteArray channel(int id, const QByteArray& name, int category, const QByteArray& icon = {}) {
    return R"({"num":)" + QByteArray::number(id) + R"(,"name":")" + name + R"(","stream_type":"live","stream_id":)" +
           QByteArray::number(id) + R"(,"stream_icon":")" + icon + R"(","category_id":")" +
           QByteArray::number(category) + R"(","tv_archive":1,"tv_archive_duration":3})";
}

// Gives the share of strongly coloured pixels, sampled at every fourth pixel across and down.
// Greys, white and dark areas fail the saturation or brightness limit, so a black box or plain
// text scores low. An 8 by 8 image gives four samples, so one coloured sample makes 0.25. An empty
// image gives 0 and no division.
double colourfulShare(const QImage& image) {
    int colourful = 0, all = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4, ++all)
            if (QColor(image.pixel(x, y)).hsvSaturation() > 150 && QColor(image.pixel(x, y)).value() > 80) ++colourful;
    return all ? double(colourful) / all : 0;
}

// Builds a panel with a small catalog, signs the real controller in, serves the clip for every
// channel and puts the live tab's model on top. Tests move the 800 ms start delay with the
// fixture's timers, while the network, decoding and drawing take real time, which is why they wait
// with limits in seconds.
class LiveTvQml : public ::testing::Test, protected test::ControllerEnvironment {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::testClip().ok) << test::testClip().error.toStdString();
        QByteArray categories = "[";
        QByteArray streams = "[";
        const char* names[] = {"News",   "Sport",  "Kids",    "Music",  "Documentaries", "Cinema",
                               "Comedy", "Nature", "Science", "Travel", "History",       "Cooking"};
        // Twelve groups but nine channels, where channel n goes into group n. So groups 1 to 9
        // hold exactly one channel each and groups 10 to 12 hold none. Tests rely on this when
        // they expect one channel after choosing a group.
        for (int c = 1; c <= 12; ++c) {
            if (c > 1) categories += ',';
            categories +=
                R"({"category_id":")" + QByteArray::number(c) + R"(","category_name":")" + names[c - 1] + "\"}";
        }
        // The names carry prefixes, quality tags, stars and small capitals on purpose, as input
        // for the monogram checks.
        const char* channels[] = {"TR: Kanal D HD", "Sport Arena 4K", "ᴛʀᴛ 1",      "★★ Kids ★★", "Music Box",
                                  "24 Haber",       "iz tv",          "Nature One", "Cinema FHD"};
        for (int i = 0; i < 9; ++i) {
            if (i) streams += ',';
            streams += channel(i + 1, channels[i], i + 1);
        }
        // The general fixtures come first, so that the two bodies set after them stand.
        panel.useCatalogFixtures();
        panel.setBody("get_live_categories", categories + "]");
        panel.setBody("get_live_streams", streams + "]");
        test::await(controller->initialize());
        test::await(controller->sources().addXtream(QStringLiteral("Panel"), panel.server(), QStringLiteral("user"),
                                                    QStringLiteral("pass")),
                    30s);
        // Also guards the loop and the tests below, which read the channel list through this
        // pointer.
        ASSERT_TRUE(controller->library().live());
        QFile clip(test::testClip().tsFile);
        ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
        // A live stream runs on: the clip a dozen times over (a minute).
        const QByteArray once = clip.readAll();
        // Transport stream packets follow one another without a file header, so copies can be
        // joined byte by byte into a longer stream.
        for (int i = 0; i < 12; ++i) clipBytes += once;
        // Every channel's stream is that.
        for (const auto& item : *controller->library().live()) {
            // The address comes from the controller itself, so the route is the one the preview
            // will ask for. The path is kept so that streamRequests() can count the connections.
            const QString url = test::await(controller->playback().resolveMediaUrl(item));
            panel.http().route(QUrl(url).path().toStdString(), 200, clipBytes);
            streamPaths << QUrl(url).path();
        }
        // Set before the model gets the guide, which answers with times relative to this moment.
        guide.now = clock.now();
        const EngineCreation creation = test::silentEngineCreation(cache.path());
        // The model gets references to the fixture's objects, so it has to be destroyed before
        // them. The engine factory is the real one, with creation options for a silent engine.
        model = std::make_unique<LiveTvScreenModel>(
            LiveTvScreenModel::Parts{controller->state(), controller->sources().session(), controller->library(),
                                     controller->playback(), texts, toasts, clock, timers, lifecycle,
                                     enginePreviewSessionFactory(timers, EnginePlayer::mpvEngineFactory(), creation),
                                     nullptr, flows.get(), itemMenu.get()});
        // The guide is in place before the tab becomes active, so the first selected channel
        // already has programmes to show.
        model->setGuide({&guide, &guideChanges});
        model->setActive(true);
    }
    // The window goes before the model, because its QML holds a plain pointer to it.
    void TearDown() override {
        if (window) window.reset();
        model.reset();
        // A condition that stays false makes this a plain wait of half a second with the event
        // loop running; the result is of no interest.
        test::waitUntil([] { return false; }, 500ms);  // the engines end on their own
    }
    // Users go before what they use: the model first, then the menu actions that refer to the list
    // flows, then the flows that refer to the controller's library, and the controller last.
    ~LiveTvQml() override {
        model.reset();
        itemMenu.reset();
        flows.reset();
        controller.reset();
    }

    ::testing::AssertionResult showScreen(QSize size = QSize(1100, 820), CatalogRetry* retry = nullptr) {
        // Replaces any window of an earlier call, so one test can show the same model at several
        // sizes. The first step that fails ends the call and gives its reason to the caller's
        // ASSERT.
        window = std::make_unique<ScreenWindow>(size);
        if (!window->load(QStringLiteral("DesktopLiveScreen"),
                          {{QStringLiteral("model"), QVariant::fromValue(model.get())},
                           {QStringLiteral("texts"), QVariant::fromValue(&texts)},
                           {QStringLiteral("catalogRetry"), QVariant::fromValue(retry)}}))
            return ::testing::AssertionFailure() << window->errors().toStdString();
        // The root item gets the window's size before it is shown, so the first layout is already
        // made for that width.
        window->content()->setSize(QSizeF(size));
        if (auto r = window->show(); !r) return r;
        return window->waitForFrames(3);
    }
    // Searches the screen's own content. Popups are looked up from the window's content item
    // instead, because they lie outside this tree.
    QQuickItem* item(const QString& name) const { return test::findItem(window->content(), name); }
    // Counts the requests for all the channels together, so a new connection shows whichever
    // channel it is for.
    int streamRequests() {
        int n = 0;
        for (const auto& path : streamPaths) n += panel.http().requestCount(path.toStdString());
        return n;
    }

    // Declared first and so removed last, after everything that may still use the directory.
    QTemporaryDir cache;
    test::FakeXtreamServer panel;
    QByteArray clipBytes;
    QStringList streamPaths;
    AppTexts texts;
    UiSettings uiSettings{nullptr};
    // Takes the addresses of the timers and the settings, so both must be constructed before it.
    ToastCenter toasts{&timers, &uiSettings};
    NowNextGuide guide;
    ChangeNotifier guideChanges;
    // These members are built in the order they stand: the flows and the menu actions below
    // already use the controller in their initialisers, so it must come before them.
    std::unique_ptr<AppController> controller = std::make_unique<AppController>(nullptr, crashReporting, environment());
    DesktopDialogs dialogs;
    std::unique_ptr<ListFlows> flows = std::make_unique<ListFlows>(
        ListFlows::Parts{controller->library(), controller->sources().session(), dialogs, toasts, texts});
    std::unique_ptr<DesktopItemMenuActions> itemMenu = std::make_unique<DesktopItemMenuActions>(
        DesktopItemMenuActions::Parts{controller->library(), *flows, toasts, texts});
    std::unique_ptr<LiveTvScreenModel> model;
    std::unique_ptr<ScreenWindow> window;
};

TEST_F(LiveTvQml, ThePreviewPlaysTheSelectedChannelBesideItsGuide) {
    ASSERT_TRUE(showScreen());
    ASSERT_TRUE(item(QStringLiteral("desktop-live-guide"))) << "the guide box stands beside the preview";
    // The fixture's timers stand still until a test advances them, so this holds however long the
    // window took to appear.
    EXPECT_EQ(streamRequests(), 0) << "nothing starts before 800 ms";
    timers.advance(800ms);
    VideoItem* video = nullptr;
    // The item is looked up on each turn, as it may not exist yet. More than five presented frames
    // show a running picture and not one still frame.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            video = qobject_cast<VideoItem*>(item(QStringLiteral("tv-live-preview-video")));
            return video && video->framesPresented() > 5;
        },
        30s))
        << "no frames from the preview";
    EXPECT_TRUE(model->preview()->ready() || test::waitUntil([&] { return model->preview()->ready(); }, 10s));
    // Opening a stream may take more than one request, so the test asks for at least one and keeps
    // the number as the base for the next channel.
    const int firstRequests = streamRequests();
    EXPECT_GE(firstRequests, 1);
    const QImage frame = window->grab();
    ScreenWindow::screenshot(QStringLiteral("live_tab_playing"), frame);
    // Cut out of the frame already grabbed, so the measured picture and the saved screenshots show
    // the same moment.
    const QImage preview = test::itemImage(frame, item(QStringLiteral("desktop-live-preview")));
    // The test pattern is strongly coloured, while an empty box or a logo tile would stay below a
    // fifth.
    EXPECT_GT(colourfulShare(preview), 0.2) << "the preview shows the test pattern";
    ScreenWindow::screenshot(QStringLiteral("live_guide_box"),
                             test::itemImage(frame, item(QStringLiteral("desktop-live-guide"))));

    // An arrow moves the selection; the old engine goes and the next channel starts after 800 ms.
    ASSERT_TRUE(window->activate());
    window->key(Qt::Key_Right);
    ASSERT_TRUE(test::waitUntil([&] { return model->selectedId() == QStringLiteral("live-2"); }, 5s));
    // The old session must be gone before the timers move on, which shows that the channel change
    // itself ended it and not the start of the next one.
    ASSERT_TRUE(test::waitUntil([&] { return !model->preview()->session(); }, 5s));
    timers.advance(800ms);
    // More requests than before means a second stream was opened, as the first channel's count was
    // taken while it was already playing.
    ASSERT_TRUE(test::waitUntil([&] { return streamRequests() > firstRequests; }, 30s));
}

// The box holds what the guide has: both blocks with a divider, or the one there is; the running
// programme alone has the progress and "Watch from start". The box stays 360 px wide at most.
TEST_F(LiveTvQml, TheGuideBoxShowsTheBlocksTheGuideHolds) {
    // Taken once, so the programmes of the cases share one moment and meet without a gap: the news
    // ends at the second the weather starts.
    const QDateTime now = clock.now();
    struct Case {
        const char* name;
        TvPrograms programs;
        QStringList rows;  // top to bottom
        bool fromStart;
    } cases[] = {
        {"now and next",
         {{"Evening news", now.addSecs(-1200), now.addSecs(600), {}},
          {"Weather", now.addSecs(600), now.addSecs(1500), {}}},
         {"Evening news", "|", "Weather"},
         true},
        {"now only", {{"Evening news", now.addSecs(-1200), now.addSecs(600), {}}}, {"Evening news"}, true},
        {"next only", {{"Weather", now.addSecs(600), now.addSecs(1500), {}}}, {"Weather"}, false},
    };
    // Each case gives the guide other programmes and shows a fresh window over the same model.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        guide.programs = c.programs;
        // Changing `programs` sends no signal. Taking the guide away and giving it back makes the
        // model ask again.
        model->setGuide({});
        model->setGuide({&guide, &guideChanges});
        ASSERT_TRUE(showScreen(QSize(1600, 820)));
        ASSERT_TRUE(test::waitUntil([&] { return !model->programs().isEmpty(); }, 5s));
        ASSERT_TRUE(window->waitForFrames(2));
        QQuickItem* box = item(QStringLiteral("desktop-live-guide"));
        ASSERT_TRUE(box);
        // The window is wide on purpose: the box must stop at its limit although much more room is
        // free.
        EXPECT_EQ(box->width(), 360) << "888 px would be free beside the preview";
        // The column's visible rows: a block's title, or "|" for the divider.
        QQuickItem* first = test::findItems(box, [](QQuickItem* i) {
                                // QML types get a generated suffix behind their name, so the class
                                // is matched by its beginning. value(0) gives null for an empty
                                // list, which the next assertion catches.
                                return QByteArray(i->metaObject()->className()).startsWith("DesktopLiveProgramBlock");
                            }).value(0);
        ASSERT_TRUE(first);
        QStringList shown;
        // The siblings of the first block are walked in the order the column lays them out, so the
        // list reads from top to bottom. Hidden rows take no part, because a block without a
        // programme may exist and stay invisible.
        for (QQuickItem* row : first->parentItem()->childItems()) {
            if (!row->isVisible()) continue;
            const bool block = QByteArray(row->metaObject()->className()).startsWith("DesktopLiveProgramBlock");
            shown << (block ? row->property("program").toMap().value(QStringLiteral("title")).toString()
                            : QStringLiteral("|"));
        }
        EXPECT_EQ(shown, c.rows);
        QQuickItem* fromStart = item(QStringLiteral("desktop-watch-from-start"));
        // A missing button and a hidden one count the same. With the next programme alone nothing
        // is running, so there is nothing to start over.
        EXPECT_EQ(fromStart && fromStart->isVisible(), c.fromStart);
        ASSERT_TRUE(window->waitForFrames(2));
        // The two cases with one block get a picture, named after the case: "now only" becomes
        // live_guide_box_now_only.
        if (c.rows.size() == 1)
            window->screenshot(QStringLiteral("live_guide_box_") + QString::fromLatin1(c.name).replace(' ', '_'),
                               test::itemImage(window->grab(), box));
    }

    // At the preview's least height the box is as high as the preview and scrolls inside.
    guide.programs.reset();
    model->setGuide({});
    model->setGuide({&guide, &guideChanges});
    ASSERT_TRUE(showScreen(QSize(1000, 460)));
    // Checks that this window really brings the preview down to its least height; otherwise the
    // comparison with 140 below would say nothing.
    ASSERT_EQ(model->previewHeight(), 140);
    // Both blocks must be filled before measuring, since one block alone might fit into 140 px.
    ASSERT_TRUE(test::waitUntil([&] { return model->programs().size() == 1 && !model->nextProgram().isEmpty(); }, 5s));
    ASSERT_TRUE(window->waitForFrames(2));
    QQuickItem* box = item(QStringLiteral("desktop-live-guide"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->height(), 140);
    window->screenshot(QStringLiteral("live_guide_box_low"), test::itemImage(window->grab(), box));
    QQuickItem* scroll = test::findItemOfType(box, "QQuickFlickable");
    ASSERT_TRUE(scroll);
    // Content higher than the visible part means that the rest can be reached by scrolling and is
    // not cut off.
    EXPECT_GT(scroll->property("contentHeight").toDouble(), scroll->height());
}

// The preview's own controls: the buttons say what a press does, a double click on the picture
// and the full-screen button open the channel in full screen.
TEST_F(LiveTvQml, ThePreviewsButtonsSayWhatTheyDoAndADoubleClickOpensFullScreen) {
    // Stands in for the player, so an open can be read from its list and no player appears over
    // the tab.
    RecordingLauncher launcher;
    model->setLauncher(&launcher);
    ASSERT_TRUE(showScreen());
    ASSERT_TRUE(window->activate());
    timers.advance(800ms);
    // A session is enough here, since the buttons need a running preview and not yet a picture.
    ASSERT_TRUE(test::waitUntil([&] { return model->preview()->session() != nullptr; }, 10s));
    QQuickItem* pause = item(QStringLiteral("desktop-live-pause"));
    QQuickItem* sound = item(QStringLiteral("desktop-live-sound"));
    QQuickItem* full = item(QStringLiteral("desktop-live-preview-fullscreen"));
    QQuickItem* preview = item(QStringLiteral("desktop-live-preview"));
    ASSERT_TRUE(pause && sound && full && preview);
    // Clicks the middle of an item. QTest expects window coordinates, so the centre is mapped to
    // the scene first.
    const auto click = [&](QQuickItem* target) {
        QTest::mouseClick(&window->window(), Qt::LeftButton, Qt::NoModifier,
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    };
    // The preview starts muted, so the button offers the opposite. The label names the action and
    // not the state.
    EXPECT_EQ(sound->property("label").toString(), QStringLiteral("Unmute"));
    EXPECT_EQ(pause->property("label").toString(), QStringLiteral("Pause"));
    click(sound);
    EXPECT_FALSE(model->muted());
    EXPECT_EQ(sound->property("label").toString(), QStringLiteral("Mute"));
    click(pause);
    EXPECT_TRUE(model->paused());
    EXPECT_EQ(pause->property("label").toString(), QStringLiteral("Play"));
    // A live stream isn't held while paused: its session ends, which also closes the connection.
    ASSERT_TRUE(test::waitUntil([&] { return !model->preview()->session(); }, 5s)) << "a paused preview stops";
    EXPECT_TRUE(launcher.opens.empty()) << "the buttons open nothing";

    // A double click away from the buttons, then one click on the full-screen button.
    QTest::mouseDClick(&window->window(), Qt::LeftButton, Qt::NoModifier,
                       preview->mapToScene(QPointF(preview->width() / 2, preview->height() / 3)).toPoint());
    // Waiting for `opening` to clear matters as much as the recorded open, since the next click
    // should start a new one.
    ASSERT_TRUE(test::waitUntil([&] { return launcher.opens.size() == 1 && !model->opening(); }, 5s));
    EXPECT_TRUE(launcher.opens[0].fullScreen);
    EXPECT_FALSE(launcher.opens[0].catchup);
    // The model reads the fixture's clock, which otherwise stands still, so the second open comes
    // one second after the first in its eyes.
    clock.advance(1s);
    click(full);
    ASSERT_TRUE(test::waitUntil([&] { return launcher.opens.size() == 2; }, 5s));
    EXPECT_TRUE(launcher.opens[1].fullScreen);
}

// In the frame the selection moves, the preview still plays the old channel: the box shows the
// new channel's logo and not the old picture.
TEST_F(LiveTvQml, TheBoxNeverShowsTheOldChannelsPictureUnderTheNewOne) {
    ASSERT_TRUE(showScreen());
    timers.advance(800ms);
    QQuickItem* host = item(QStringLiteral("tv-live-preview-host"));
    ASSERT_TRUE(host);
    // The video must really be visible first, otherwise its absence after the move would prove
    // nothing.
    ASSERT_TRUE(test::waitUntil([&] { return model->preview()->ready() && host->isVisible(); }, 30s));
    // The key goes straight to the model and not through the window, so no event loop turn lies
    // between the move and the checks. That keeps the test in the short moment when the selection
    // is new and the session old.
    ASSERT_TRUE(model->onKey(Qt::Key_Right, true, false, false, false));
    ASSERT_EQ(model->selectedId(), QStringLiteral("live-2"));
    // Confirms that moment: if the preview had already been told, the case would not be tested.
    ASSERT_EQ(model->preview()->sessionItemId(), QStringLiteral("live-1")) << "not told yet";
    EXPECT_FALSE(host->isVisible());
    QQuickItem* initials = test::findItem(item(QStringLiteral("desktop-live-preview")), "tv-monogram-initials");
    ASSERT_TRUE(initials);
    // The second channel's initials come from its first two words; the quality tag takes no part.
    EXPECT_EQ(initials->property("text").toString(), QStringLiteral("SA"));
}

// A logo that loads sits in the tile's 3 px inset, decoded at the inset's width; one that cannot be
// shown (no file, or a file that does not decode) gives the whole tile to the monogram, as no logo
// does.
TEST_F(LiveTvQml, AChannelLogoThatCannotBeShownGivesTheWholeTileToTheMonogram) {
    // Gives the artwork items the fixture's image cache for the length of this test. It stands
    // before the window is loaded, so the logos find it from the start.
    UiEnvironment::Override artwork(nullptr, nullptr, nullptr, &imageCache);
    QImage picture(120, 80, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
    // Four outcomes are prepared: a picture that decodes, a body that arrives with status 200 and
    // an image type but does not decode, a name without a route, and an empty address that asks
    // for nothing.
    panel.http().route("/logos/good.png", 200, png, {{"Content-Type", "image/png"}});
    panel.http().route("/logos/broken.png", 200, "not an image", {{"Content-Type", "image/png"}});
    // Four tiles of 96 px with three gaps of 10 need 414 px, so the whole row fits into 440.
    window = std::make_unique<ScreenWindow>(QSize(440, 80));
    // The base address ends in a slash, so a file name can be added as it is. The object name is
    // made from the same name, and the empty case is found as "logo-".
    ASSERT_TRUE(window->loadText(R"(
import QtQuick
import Oxlen
Row {
    id: row
    required property string base
    spacing: 10
    Repeater {
        model: ["good.png", "broken.png", "missing.png", ""]
        TvChannelLogo {
            required property string modelData
            objectName: "logo-" + modelData
            width: 96
            height: 60
            label: "TR: Kanal D HD"
            logoUrl: modelData === "" ? "" : row.base + modelData
        }
    }
}
)",
                                 {{QStringLiteral("base"), panel.http().url(QStringLiteral("/logos/")).toString()}}))
        << window->errors().toStdString();
    ASSERT_TRUE(window->show());
    struct Case {
        const char* file;
        bool logo;
    } cases[] = {{"good.png", true}, {"broken.png", false}, {"missing.png", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        QQuickItem* logo = item(QStringLiteral("logo-") + QString::fromLatin1(c.file));
        ASSERT_TRUE(logo);
        QQuickItem* monogram = test::findItem(logo, QStringLiteral("tv-monogram"));
        QQuickItem* image = test::findItemOfType(logo, "CachedArtwork");
        ASSERT_TRUE(monogram && image);
        // Waits for the item this case should end with. The states of both are checked after that,
        // so a tile that shows logo and monogram together fails.
        ASSERT_TRUE(test::waitUntil([&] { return c.logo ? image->isVisible() : monogram->isVisible(); }, 10s));
        ASSERT_TRUE(window->waitForFrames(2));
        EXPECT_EQ(monogram->isVisible(), !c.logo);
        EXPECT_EQ(image->isVisible(), c.logo);
        if (c.logo) {
            // The inset of 3 px on each side leaves 96 - 6 = 90 by 60 - 6 = 54.
            EXPECT_EQ(image->mapRectToItem(logo, image->boundingRect()), QRectF(3, 3, 90, 54));
            // Decoding follows the inset's width in device pixels: 90 on a plain screen, 180 at a
            // ratio of 2.
            EXPECT_EQ(image->property("decodeWidth").toInt(), qRound(90 * window->window().devicePixelRatio()));
        } else {
            // The monogram gets the full 96 by 60, without the inset a picture has.
            EXPECT_EQ(monogram->mapRectToItem(logo, monogram->boundingRect()), QRectF(0, 0, 96, 60));
            // The prefix before the colon and the trailing HD are left out, so the letters come
            // from the two words between them.
            EXPECT_EQ(test::findItem(monogram, QStringLiteral("tv-monogram-initials"))->property("text").toString(),
                      QStringLiteral("KD"));
        }
    }
    window->screenshot(QStringLiteral("live_channel_logos"));
}

TEST_F(LiveTvQml, TheGroupsThatDoNotFitGoUnderMoreCategories) {
    // A narrow window, so that the twelve groups do not fit into the row of chips.
    ASSERT_TRUE(showScreen(QSize(640, 760)));
    QQuickItem* more = item(QStringLiteral("desktop-catalog-more"));
    ASSERT_TRUE(more);
    ASSERT_TRUE(more->isVisible());
    ASSERT_TRUE(window->activate());
    QTest::mouseClick(&window->window(), Qt::LeftButton, Qt::NoModifier,
                      more->mapToScene(QPointF(more->width() / 2, more->height() / 2)).toPoint());
    QQuickItem* popup = nullptr;
    // Entries are recognised by their common prefix. The search field and the empty note share it
    // and are left out, so the first match is a group that can be chosen.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const auto entries = test::findItems(window->window().contentItem(), [](QQuickItem* i) {
                return i->objectName().startsWith(QStringLiteral("desktop-catalog-menu-")) &&
                       i->objectName() != QStringLiteral("desktop-catalog-menu-search") &&
                       i->objectName() != QStringLiteral("desktop-catalog-menu-empty") && i->isVisible();
            });
            popup = entries.isEmpty() ? nullptr : entries.front();
            return popup != nullptr;
        },
        5s));
    ASSERT_TRUE(window->waitForFrames(2));
    window->screenshot(QStringLiteral("live_more_categories"));
    QTest::mouseClick(&window->window(), Qt::LeftButton, Qt::NoModifier,
                      popup->mapToScene(QPointF(popup->width() / 2, popup->height() / 2)).toPoint());
    ASSERT_TRUE(test::waitUntil([&] { return model->selection().has_value(); }, 5s));
    // Holds because each of the first nine groups has exactly one channel, and the first entry of
    // the overflow is one of them.
    EXPECT_EQ(model->channels()->count(), 1);
    // The group chosen there lies in the overflow: no chip of the row is selected, the control
    // shows that group.
    ASSERT_TRUE(window->waitForFrames(2));
    EXPECT_EQ(more->property("label").toString(), model->selection()->trimmed());
    EXPECT_TRUE(more->property("selected").toBool());
    // Visible chips only, as the row may keep hidden ones for the groups that did not fit.
    for (QQuickItem* chip : test::findItems(window->content(), [](QQuickItem* i) {
             return i->objectName() == QStringLiteral("desktop-category-chip") && i->isVisible();
         }))
        EXPECT_FALSE(chip->property("selected").toBool()) << chip->property("text").toString();
}

TEST_F(LiveTvQml, EmptyStatesAndMonograms) {
    ASSERT_TRUE(showScreen());
    ASSERT_TRUE(window->waitForFrames(2));
    // The channels have no logos: every card shows its monogram.
    const auto monograms = test::findItems(window->content(), [](QQuickItem* i) {
        return i->objectName() == QStringLiteral("tv-monogram-initials") && i->isVisible();
    });
    // The texts are checked with contains, so neither the order of the cards nor how many are
    // built at this size matters.
    QStringList initials;
    for (auto* m : monograms) initials << m->property("text").toString();
    EXPECT_TRUE(initials.contains(QStringLiteral("KD")));
    // The small capitals in the name are turned into ordinary letters, and the digit stands for
    // the second word.
    EXPECT_TRUE(initials.contains(QStringLiteral("T1")));
    // A number at the start of a name counts as a word, so its first digit is used.
    EXPECT_TRUE(initials.contains(QStringLiteral("2H")));
    window->screenshot(QStringLiteral("live_monograms"),
                       test::itemImage(window->grab(), item(QStringLiteral("desktop-live-list"))));

    model->setQuery(QStringLiteral("nothing like this"));
    // The item may be created only when it is needed, so both its existence and its visibility are
    // awaited.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return item(QStringLiteral("desktop-live-empty")) &&
                   item(QStringLiteral("desktop-live-empty"))->isVisible();
        },
        5s));
    ASSERT_TRUE(window->waitForFrames(2));
    window->screenshot(QStringLiteral("live_empty_search"));
    // The search is cleared before the group changes, so the next empty page is due to the empty
    // list and not to the words still typed.
    model->setQuery(QString());
    model->selectGroup(liveMyListKey());
    ASSERT_TRUE(window->waitForFrames(2));
    window->screenshot(QStringLiteral("live_empty_my_list"));
    // An empty QVariant stands for no group, which brings back the full list before the groups are
    // hidden.
    model->selectGroup(QVariant());
    // The names are collected from the library and handed over as the hidden ones, so the layout
    // leaves no group to show and the page has to say so.
    QStringList all;
    for (const auto& g : controller->library().groupsFor(MediaKind::live)) all << g;
    test::await(controller->library().setCategoryLayout(MediaKind::live, all, {}));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return item(QStringLiteral("desktop-live-all-hidden")) &&
                   item(QStringLiteral("desktop-live-all-hidden"))->isVisible();
        },
        5s));
    ASSERT_TRUE(window->waitForFrames(2));
    window->screenshot(QStringLiteral("live_all_hidden"));
}

TEST_F(LiveTvQml, TheStarOpensTheListPickerOnceSavedListsExist) {
    // Made before the screen is shown. With a saved list besides My list there is a choice to
    // offer, so the star asks where to put the channel.
    test::await(controller->library().createExtraList(QStringLiteral("Evening")));
    ASSERT_TRUE(showScreen());
    QQuickItem* star = item(QStringLiteral("desktop-live-favorite"));
    ASSERT_TRUE(star);
    ASSERT_TRUE(window->activate());
    QTest::mouseClick(&window->window(), Qt::LeftButton, Qt::NoModifier,
                      star->mapToScene(QPointF(star->width() / 2, star->height() / 2)).toPoint());
    QQuickItem* row = nullptr;
    // The picker is a popup, so the search starts at the window's content item.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            row = test::findItem(window->window().contentItem(), QStringLiteral("list-picker-row-watchlist"));
            return row && row->isVisible();
        },
        5s));
    ASSERT_TRUE(window->waitForFrames(2));
    window->screenshot(QStringLiteral("live_list_picker"));
    QTest::mouseClick(&window->window(), Qt::LeftButton, Qt::NoModifier,
                      row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
    // The star acts on the selected channel, so the model's current one must now be in the list.
    // The library is asked, not the look of the button.
    ASSERT_TRUE(test::waitUntil([&] { return controller->library().isInWatchlist(*model->current()); }, 5s));
    // Choosing a row also closes the picker.
    EXPECT_FALSE(flows->pickerOpen());
}

TEST_F(LiveTvQml, ARightClickOnACardOpensItsMenu) {
    ASSERT_TRUE(showScreen());
    QQuickItem* card = item(QStringLiteral("desktop-channel-live-2"));
    ASSERT_TRUE(card);
    ASSERT_TRUE(window->activate());
    // A point near the card's upper left corner, mapped to the window. The right click must work
    // on a card that is not the selected one.
    QTest::mouseClick(&window->window(), Qt::RightButton, Qt::NoModifier, card->mapToScene(QPointF(40, 30)).toPoint());
    QQuickItem* list = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            list = test::findItem(window->window().contentItem(), QStringLiteral("desktop-item-menu-list"));
            return list && list->isVisible();
        },
        5s));
    ASSERT_TRUE(window->waitForFrames(2));
    window->screenshot(QStringLiteral("live_item_menu"));
    QTest::mouseClick(&window->window(), Qt::LeftButton, Qt::NoModifier,
                      list->mapToScene(QPointF(list->width() / 2, list->height() / 2)).toPoint());
    // The channel at index 1 has stream id 2, so it is the one on the card "live-2".
    const MediaItemPtr second = controller->library().live()->at(1);
    ASSERT_TRUE(test::waitUntil([&] { return controller->library().isInWatchlist(*second); }, 5s));
    // The star is searched for inside the clicked card, so a star on another card would not count.
    // It may be created only now, hence the new lookup on each turn.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            QQuickItem* fav = test::findItem(card, QStringLiteral("desktop-channel-fav"));
            return fav && fav->isVisible();
        },
        5s))
        << "the card shows the star";
}

// The player side of the hand-over as the player page will do it: adopt, claim the open stream,
// take the video item into its page and set the volume; on close give the result.
struct AdoptingLauncher final : LivePlayerLauncher {
    // The item that receives the video. The test sets it before the first open, because play()
    // moves the video there at once.
    QQuickItem* page = nullptr;
    // A new promise for each open. It stays here after it has finished, so non-null alone does not
    // mean that a player is open now.
    std::shared_ptr<QPromise<void>> closed;
    // A copy of the request, kept so that close() can still reach the hand-over.
    LivePlayRequest request;
    bool adopted = false;
    // Takes over the running engine and returns a future that remains open until close(), which is
    // how the model sees a player that is still on screen.
    QFuture<void> play(const LivePlayRequest& r) override {
        request = r;
        const auto& handover = r.liveReturn->handover;
        // The steps are tied by &&: without a hand-over, or when adopting this channel fails, the
        // open stream isn't claimed and nothing of the preview is touched.
        adopted = handover && handover->adopt(r.item->id()) && handover->claimOpenStream();
        if (adopted) {
            auto* video = qobject_cast<QQuickItem*>(handover->video());
            // Changes the visual parent only; the QObject owner stays as it was. The same item
            // goes on drawing at its new place, so no new video surface is needed.
            video->setParentItem(page);
            video->setSize(page->size());
            handover->player()->setVolume(100);
        }
        closed = std::make_shared<QPromise<void>>();
        closed->start();
        return closed->future();
    }
    // The answer is given before the future finishes, since the model acts on the end of the
    // future and needs the answer by then. `stillPlaying` says whether the engine can go back to
    // the preview.
    void close(bool stillPlaying) {
        if (adopted) request.liveReturn->handover->finish(stillPlaying);
        closed->finish();
    }
};

TEST_F(LiveTvQml, TheOpenHandsTheRunningEngineToThePlayerAndTakesItBack) {
    AdoptingLauncher launcher;
    model->setLauncher(&launcher);
    ASSERT_TRUE(showScreen());
    auto* page = new QQuickItem(window->content());  // the player page, in the same window
    page->setSize(QSizeF(480, 270));
    // Above the live screen, so the picture moved into this page isn't covered.
    page->setZ(10);
    launcher.page = page;
    timers.advance(800ms);
    VideoItem* video = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            video = qobject_cast<VideoItem*>(item(QStringLiteral("tv-live-preview-video")));
            return video && video->framesPresented() > 5 && model->preview()->ready();
        },
        30s));
    // Kept as the identity of the engine: the same pointer after each hand-over shows that no
    // second one was made.
    EnginePlayer* engine = model->preview()->session()->enginePlayer();
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->state().volume, 0) << "the preview runs muted";
    // Leaves the opening some time to end, so that requests which belong to it are in the count
    // taken next.
    test::waitUntil([] { return false; }, 300ms);
    const int requests = streamRequests();

    model->openCurrent(true);
    // The promise exists once play() has run, and by then the adoption has been decided.
    ASSERT_TRUE(test::waitUntil([&] { return launcher.closed != nullptr; }, 5s));
    ASSERT_TRUE(launcher.adopted);
    EXPECT_EQ(launcher.request.liveReturn->handover->player(), engine);
    EXPECT_EQ(video->parentItem(), page);
    // Counted from here, after the video moved, so the frames that follow were drawn in the
    // player's page.
    const int drawn = video->framesDrawn();
    ASSERT_TRUE(test::waitUntil([&] { return video->framesDrawn() > drawn + 10; }, 20s)) << "the picture goes on";
    ASSERT_TRUE(test::waitUntil([&] { return engine->state().volume == 100; }, 5s)) << "the player sets its volume";
    EXPECT_EQ(streamRequests(), requests) << "no new connection";
    window->screenshot(QStringLiteral("live_handed_to_player"));

    // Done while the player is still open, so the volume after the return shows that the model's
    // sound setting is used.
    model->toggleMute();  // the preview's sound is on when it comes back
    launcher.close(true);
    ASSERT_TRUE(test::waitUntil([&] { return model->preview()->session() != nullptr; }, 5s))
        << "taken back without the start delay (no timer advanced)";
    // The same engine and, further down, the same number of requests: the stream went to the
    // player and back over one connection.
    EXPECT_EQ(model->preview()->session()->enginePlayer(), engine);
    ASSERT_TRUE(test::waitUntil([&] { return video->parentItem() != page; }, 5s)) << "back in the preview box";
    const int back = video->framesDrawn();
    ASSERT_TRUE(test::waitUntil([&] { return video->framesDrawn() > back + 5; }, 20s));
    // With the preview still muted this would be 0, as at the start.
    EXPECT_EQ(engine->state().volume, 100);
    EXPECT_EQ(streamRequests(), requests);

    // Paused in the player, then closed: that engine goes and the preview starts afresh.
    model->openCurrent(true);
    // The promise of the first open is still stored and already finished, so the wait asks for one
    // that is not finished.
    ASSERT_TRUE(test::waitUntil([&] { return launcher.closed && !launcher.closed->future().isFinished(); }, 5s));
    ASSERT_TRUE(launcher.adopted);
    test::await(engine->pause());
    // Watched, not compared by address: a fresh engine may be made where the gone one was.
    QPointer<EnginePlayer> paused(engine);
    launcher.close(false);
    // The model makes a new session by itself once the player reports that it isn't playing any
    // more.
    ASSERT_TRUE(test::waitUntil([&] { return model->preview()->session() != nullptr; }, 10s));
    EXPECT_TRUE(model->preview()->session()->enginePlayer());
    EXPECT_TRUE(test::waitUntil([&] { return paused.isNull(); }, 10s)) << "the paused engine goes";
    ASSERT_TRUE(test::waitUntil([&] { return streamRequests() > requests; }, 20s)) << "a fresh connection";
}

// A remote playlist that names files on the user's disk plays nothing from them.
TEST_F(LiveTvQml, ThePreviewReadsNoLocalFileForANetworkStream) {
    // The clip is a real file that could be played, so a blank preview cannot be put down to a
    // missing file.
    const QString segment = QUrl::fromLocalFile(test::testClip().tsFile).toString();
    // The selected first channel now answers with a playlist whose single segment is that file.
    // The route is changed before the screen appears, so the first connection already gets it.
    panel.http().route(streamPaths.first().toStdString(), 200,
                       ("#EXTM3U\n#EXT-X-TARGETDURATION:5\n#EXTINF:5.0,\n" + segment + "\n#EXT-X-ENDLIST\n").toUtf8());
    ASSERT_TRUE(showScreen());
    timers.advance(800ms);
    // The open fails (the session goes) or nothing is drawn.
    test::waitUntil([&] { return !model->preview()->session() && streamRequests() > 0; }, 10s);
    auto* video = qobject_cast<VideoItem*>(item(QStringLiteral("tv-live-preview-video")));
    // Shows that the playlist was really fetched; without a request the blank picture below would
    // mean nothing.
    EXPECT_GE(streamRequests(), 1);
    // Either the video item is gone with its session, or it exists and has drawn no frame.
    EXPECT_TRUE(!video || video->framesDrawn() == 0);
}

// The catalog's error views: the banner over channels still shown from the cache, the whole-page
// panel, and "Try again" in both.
using CatalogErrorViews = LiveTvQml;

TEST_F(CatalogErrorViews, AFailedRefreshShowsTheBannerWhoseTryAgainRefreshes) {
    // Shared by the test and the screen, so the retry started here and the one behind the banner's
    // button are the same object.
    CatalogRetry retry(controller->state(), controller->sources());
    ASSERT_TRUE(showScreen(QSize(1100, 820), &retry));
    QQuickItem* banner = item(QStringLiteral("desktop-catalog-error-banner"));
    ASSERT_TRUE(banner);
    // The banner exists from the start and is hidden as long as there is no error, which is why
    // its visibility is checked from here on.
    EXPECT_FALSE(banner->isVisible());

    panel.fail("get_live_streams", 503);
    retry.retry();
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // Pauses in the refresh run on the fixture's timers, which do not move by themselves.
            // Firing them on each turn lets the refresh reach its end.
            timers.firePause();
            // The error alone is not enough: the session must also have stopped working, so that
            // the button can start a new refresh.
            return controller->state().catalogError() && !controller->sources().session().busy();
        },
        30s));
    ASSERT_TRUE(test::waitUntil([&] { return banner->isVisible(); }, 5s));
    // Worked out with the same function and texts as the screen, so the test does not depend on
    // the wording.
    const QString sentence = catalogErrorMessage(*controller->state().catalogError(), texts.localizations());
    EXPECT_EQ(item(QStringLiteral("desktop-catalog-error-banner-text"))->property("text").toString(), sentence);
    EXPECT_EQ(model->channels()->count(), 9) << "the cached channels stay";
    ASSERT_TRUE(window->waitForFrames(2));
    window->screenshot(QStringLiteral("live_catalog_error_banner"));

    // Its "Try again", clicked, refreshes once more; this time the panel answers.
    panel.useCatalogFixtures();
    // The failed attempts are in this count already, so any higher number comes from the click.
    const int before = panel.requestCount("get_live_streams");
    QQuickItem* button = item(QStringLiteral("desktop-catalog-error-banner-retry"));
    QTest::mouseClick(&window->window(), Qt::LeftButton, Qt::NoModifier,
                      button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    ASSERT_TRUE(test::waitUntil([&] { return panel.requestCount("get_live_streams") > before; }, 10s));
}

TEST_F(CatalogErrorViews, ThePanelOffersTryAgainOnlyWhenARetryCanRun) {
    CatalogRetry retry(controller->state(), controller->sources());
    struct Case {
        const char* name;
        bool settings;
    };
    // The two windows differ in one property only. The second replaces the first and stays open
    // for the check after the loop.
    for (const Case& c : {Case{"live_catalog_error", false}, Case{"live_catalog_error_settings", true}}) {
        SCOPED_TRACE(c.name);
        window = std::make_unique<ScreenWindow>(QSize(700, 420));
        ASSERT_TRUE(window->load(
            QStringLiteral("DesktopCatalogErrorState"),
            {{QStringLiteral("retry"), QVariant::fromValue(&retry)},
             {QStringLiteral("texts"), QVariant::fromValue(&texts)},
             {QStringLiteral("message"), catalogErrorMessage(CatalogLoadError::network, texts.localizations())},
             {QStringLiteral("settingsOffered"), c.settings}}))
            << window->errors().toStdString();
        window->content()->setSize(QSizeF(700, 420));
        ASSERT_TRUE(window->show());
        ASSERT_TRUE(window->waitForFrames(2));
        EXPECT_EQ(item(QStringLiteral("desktop-catalog-error-settings"))->isVisible(), c.settings);
        // The clickable button lies inside the retry item. It is searched for on each call,
        // because each window has its own.
        auto pressable = [&] {
            return test::findItem(item(QStringLiteral("desktop-catalog-error-retry")),
                                  QStringLiteral("desktop-small-button"));
        };
        EXPECT_TRUE(pressable()->isEnabled());
        window->screenshot(QString::fromLatin1(c.name));
    }
    // A refresh running: the button is off until it ends.
    panel.delay("get_live_streams", 1500ms);
    retry.retry();
    // Belongs to the window of the last case, which is still shown, so one pointer can serve for
    // both waits.
    QQuickItem* press =
        test::findItem(item(QStringLiteral("desktop-catalog-error-retry")), QStringLiteral("desktop-small-button"));
    ASSERT_TRUE(test::waitUntil([&] { return !press->isEnabled(); }, 5s));
    ASSERT_TRUE(test::waitUntil([&] { return press->isEnabled(); }, 30s)) << "back on by itself";
}

// The "More categories" menu on the live tab: its search, a dismissal and a choice.
using CategoryMenu = LiveTvQml;

TEST_F(CategoryMenu, TheMenuFiltersAsTypedAndReportsOnlyAChangedChoice) {
    ASSERT_TRUE(showScreen(QSize(640, 760)));
    ASSERT_TRUE(window->activate());
    QQuickItem* bar = item(QStringLiteral("desktop-category-bar"));
    QQuickItem* more = item(QStringLiteral("desktop-catalog-more"));
    ASSERT_TRUE(bar && more && more->isVisible());
    // The signal is declared in QML and has no C++ member to point to, so the spy needs the string
    // form. The bar is watched rather than the model, because the bar is what must stay silent
    // when nothing changes.
    QSignalSpy chosen(bar, SIGNAL(chosen(QVariant)));
    auto clickAt = [&](QPointF at) {
        QTest::mouseClick(&window->window(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
    };
    auto centre = [](QQuickItem* i) { return i->mapToScene(QPointF(i->width() / 2, i->height() / 2)); };
    // Gives the group names now visible in the menu, with the common prefix cut off. An empty list
    // means the menu is closed or nothing matches, so callers also look at the model or the empty
    // note.
    auto entries = [&] {
        QStringList shown;
        for (QQuickItem* i : test::findItems(window->window().contentItem(), [](QQuickItem* i) {
                 return i->objectName().startsWith(QStringLiteral("desktop-catalog-menu-")) && i->isVisible() &&
                        i->objectName() != QStringLiteral("desktop-catalog-menu-search") &&
                        i->objectName() != QStringLiteral("desktop-catalog-menu-empty");
             }))
            shown << i->objectName().mid(QStringLiteral("desktop-catalog-menu-").size());
        return shown;
    };
    // Opening counts once entries are visible and the model has been told, since both are relied
    // on when the menu closes again.
    auto openMenu = [&] {
        clickAt(centre(more));
        return test::waitUntil([&] { return !entries().isEmpty() && model->menuOpen(); }, 5s);
    };

    // The two full lists are compared as sets, so the order in which the items are found has no
    // effect.
    auto sorted = [](QStringList list) {
        list.sort();
        return list;
    };
    ASSERT_TRUE(openMenu());
    // The entries may not be there all at once, so the list is taken as complete only when a late
    // group has appeared.
    ASSERT_TRUE(test::waitUntil([&] { return entries().contains(QStringLiteral("Science")); }, 5s))
        << entries().join(u' ').toStdString();
    const QStringList all = sorted(entries());
    // Typed without clicking into the search field first, so this also shows that the menu puts
    // the focus there when it opens.
    for (char c : std::string("sci")) QTest::keyClick(&window->window(), c);
    ASSERT_TRUE(test::waitUntil([&] { return entries() == QStringList{QStringLiteral("Science")}; }, 5s))
        << entries().join(u' ').toStdString();
    // Added to what is already typed, so the search is now "scizz", which no group contains.
    for (char c : std::string("zz")) QTest::keyClick(&window->window(), c);
    ASSERT_TRUE(test::waitUntil([&] { return entries().isEmpty(); }, 5s));
    EXPECT_TRUE(
        test::findItem(window->window().contentItem(), QStringLiteral("desktop-catalog-menu-empty"))->isVisible());

    // Dismissed by a click outside: nothing chosen, and the tab hears the menu closed.
    clickAt(QPointF(20, 740));
    // The model must hear of a dismissal too, although no group was chosen.
    ASSERT_TRUE(test::waitUntil([&] { return !model->menuOpen(); }, 5s));
    EXPECT_EQ(chosen.count(), 0);

    // Open again: the search starts empty; a choice selects the group and names the button.
    ASSERT_TRUE(openMenu());
    // The full list is back, so the search text of the last visit has not been kept.
    EXPECT_TRUE(test::waitUntil([&] { return sorted(entries()) == all; }, 5s)) << entries().join(u' ').toStdString();
    QQuickItem* science =
        test::findItem(window->window().contentItem(), QStringLiteral("desktop-catalog-menu-Science"));
    ASSERT_TRUE(science && science->isVisible());
    clickAt(centre(science));
    ASSERT_TRUE(test::waitUntil([&] { return model->selection() == QStringLiteral("Science"); }, 5s));
    // One report for one choice, counted from before the first opening, so the dismissal added
    // none.
    EXPECT_EQ(chosen.count(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return more->property("label").toString() == QStringLiteral("Science"); }, 5s));
    EXPECT_TRUE(more->property("selected").toBool()) << "the face shows active";

    // The entry already selected: the menu closes and nothing is reported.
    ASSERT_TRUE(openMenu());
    // Looked up again, because the entries may have been rebuilt when the menu opened.
    science = test::findItem(window->window().contentItem(), QStringLiteral("desktop-catalog-menu-Science"));
    ASSERT_TRUE(science && science->isVisible());
    EXPECT_TRUE(science->property("selected").toBool());
    clickAt(centre(science));
    ASSERT_TRUE(test::waitUntil([&] { return !model->menuOpen(); }, 5s));
    // Still the one report from before: the click on the selected entry closed the menu and told
    // the bar's listeners nothing.
    EXPECT_EQ(chosen.count(), 1);
}

}  // namespace
}  // namespace oxlen
