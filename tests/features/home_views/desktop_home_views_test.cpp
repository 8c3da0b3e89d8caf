// The home tab in a real window over the real controller and a playlist on disk: every shelf at
// 1280 px and at a narrow width with equal slots, the continue card's menu removing the card, the
// empty home; over an Xtream account answering 503 the banner above the cached shelves, the
// progress indicator while a start loads, the failed home with Try again.
#include "features/home/home_fixture.h"

#include "features/catalog/catalog_retry.h"

#include "support/fake_xtream_server.h"
#include "support/screen/screen_window.h"
#include "support/screen/tile_letters.h"

#include <QDir>
#include <QFile>

#include <QQuickItem>
#include <QTest>

namespace oxlen {
namespace {

using namespace std::chrono_literals;

// The frame declares its model and texts as required properties, so loadText has to pass both by
// these names or the root is not created. The top margin of 24 takes from the height only. The
// width left to the home is the window's own, which the slot sums in the tests rely on.
const QByteArray kFrame = R"(
import QtQuick
import Oxlen

Rectangle {
    id: frame
    required property HomeModel model
    required property AppTexts texts
    color: DesktopTokens.pageBackground
    DesktopHome {
        anchors.fill: parent
        anchors.topMargin: 24
        model: frame.model
        texts: frame.texts
    }
}
)";

// Runs the home over the inherited fixture's controller and HomeModel. A test fills the library
// first and then calls show(), which binds this window to that model.
class HomeQml : public test::HomeFixture {
protected:
    // The QML holds plain pointers to the fixture's model and texts, so the window has to go
    // before the base class destroys them.
    ~HomeQml() override { screen.reset(); }

    // Uses EXPECT throughout because gtest's ASSERT macros cannot return from a function with a
    // result. A failed load therefore comes back as null, and callers must check the root before
    // using it.
    QQuickItem* show(HomeModel& model) {
        QQuickItem* root =
            screen->loadText(kFrame, {{"model", QVariant::fromValue(&model)}, {"texts", QVariant::fromValue(&texts)}});
        EXPECT_NE(root, nullptr) << screen->errors().toStdString();
        EXPECT_TRUE(screen->show());
        EXPECT_TRUE(screen->activate());
        EXPECT_TRUE(screen->waitForFrames(3));
        return root;
    }
    // Items that exist but are hidden or have no width do not count. The match is on the start of
    // the name, so a full name with an id finds one card, while "desktop-continue-" would also fit
    // "desktop-continue-menu-remove".
    QList<QQuickItem*> shown(const QString& prefix) {
        return test::findItems(screen->content(), [&](QQuickItem* i) {
            return i->objectName().startsWith(prefix) && i->isVisible() && i->width() > 0;
        });
    }
    // Puts two entries on the continue shelf (a movie at 65 s, an episode at 200 s) and two on the
    // recent channels. The settle at the end lets the model take in the stored changes before a
    // test looks at it.
    void fill() {
        watch(named("Dark Night"), 65s);
        watch(episode(2), 200s);
        test::await(library().markPlayed(*named("News One"), std::nullopt));
        test::await(library().markPlayed(*named("Secret TV"), std::nullopt));
        settle();
    }

    std::unique_ptr<test::ScreenWindow> screen = std::make_unique<test::ScreenWindow>(QSize(1280, 800));
};

TEST_F(HomeQml, EveryShelfWithEqualSlotsWideAndNarrow) {
    fill();
    QQuickItem* root = show(*home);
    ASSERT_TRUE(root);
    QQuickItem* title = test::findItem(root, "desktop-hero-title");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("text").toString(), "Vizyon One");
    EXPECT_EQ(shown("desktop-continue-").size() >= 2, true);
    // Two picks do not stretch to fill the row. Each keeps the width of one slot of eight: 1280 -
    // 56 leaves 1224, less seven gaps of 14 is 1126, and an eighth of that is 140.75 px.
    const auto picks = shown("desktop-home-pick-");
    ASSERT_EQ(picks.size(), 2);
    EXPECT_EQ(shown("desktop-recent-channel-" + named("News One")->id()).size(), 1);
    EXPECT_EQ(shown("desktop-recent-channel-" + named("Secret TV")->id()).size(), 1);
    EXPECT_EQ(shown("desktop-series-" + named("Show")->id()).size(), 1);
    // 1224 px of content: 8 pick slots, so a pick is as wide as one of eight.
    EXPECT_NEAR(picks[0]->width(), (1280 - 56 - 7 * 14) / 8.0, 0.5);
    // Equal y shows that both picks stand in the same row; equal widths alone would not tell a
    // wrapped row.
    EXPECT_EQ(picks[0]->y(), picks[1]->y());
    // Tall enough for every shelf at once.
    screen->window().resize(1280, 1240);
    ASSERT_TRUE(screen->waitForFrames(3));
    // The letters on the tiles are waited for apart from the frames, so the picture is not grabbed
    // before they are there.
    ASSERT_TRUE(test::waitForTileLetters(screen->window().contentItem()));
    test::ScreenWindow::screenshot("home", screen->grab());

    // The same window is resized rather than loaded anew, so this also covers the slots being
    // worked out again on a live page.
    screen->window().resize(700, 1240);
    ASSERT_TRUE(screen->waitForFrames(3));
    const auto narrowPicks = shown("desktop-home-pick-");
    ASSERT_EQ(narrowPicks.size(), 2);
    // 700 - 56 leaves 644, less four gaps of 14 is 588, and a fifth of that is 117.6 px.
    EXPECT_NEAR(narrowPicks[0]->width(), (700 - 56 - 4 * 14) / 5.0, 0.5);  // the minimum of five
    ASSERT_TRUE(test::waitForTileLetters(screen->window().contentItem()));
    test::ScreenWindow::screenshot("home-narrow", screen->grab());
}

TEST_F(HomeQml, TheContinueMenuRemovesTheCard) {
    fill();
    QQuickItem* root = show(*home);
    ASSERT_TRUE(root);
    QQuickItem* card = test::findItem(root, "desktop-continue-" + named("Dark Night")->id());
    ASSERT_TRUE(card);
    // The point is in the middle across but only 30 px down from the card's top. QTest clicks in
    // window coordinates, hence the mapping to the scene.
    const QPointF at = card->mapToScene(QPointF(card->width() / 2, 30));
    QTest::mouseClick(&screen->window(), Qt::RightButton, {}, at.toPoint());
    ASSERT_TRUE(screen->waitForFrames(2));
    // The search starts at the window's content item and not at the loaded root, so it also
    // reaches a menu drawn outside the frame.
    QQuickItem* remove = test::findItem(screen->window().contentItem(), "desktop-continue-menu-remove");
    ASSERT_TRUE(remove && remove->isVisible());
    test::ScreenWindow::screenshot("home-continue-menu", screen->grab());
    const QPointF removeAt = remove->mapToScene(QPointF(remove->width() / 2, remove->height() / 2));
    QTest::mouseClick(&screen->window(), Qt::LeftButton, {}, removeAt.toPoint());
    // The click only starts the removal. Its future is awaited first, then settle() lets the model
    // follow; checking earlier could still see the old position and both cards.
    test::await(home->lastRemoval());
    settle();
    ASSERT_TRUE(screen->waitForFrames(2));
    // A removed entry reads back as position 0, so the card is gone from the library and not just
    // from the page.
    EXPECT_EQ(library().resumePosition(*named("Dark Night")), 0);
    EXPECT_EQ(toastText(), "Removed from Continue Watching.");
    // Of the two entries from fill(), the episode's is the one left.
    EXPECT_EQ(home->continueCards()->count(), 1);
}

// Takes the controller environment directly instead of the home fixture, because here no playlist
// or account may be added before the home is built.
class HomeQmlEmpty : public ::testing::Test, protected test::ControllerEnvironment {};

TEST_F(HomeQmlEmpty, ANewInstallShowsTheEmptyState) {
    AppTexts texts;
    UiSettings settings{nullptr};
    // The toast centre is given pointers to the timers and the settings, so the settings are
    // declared above it and outlive it.
    ToastCenter toasts{&timers, &settings};
    auto controller = std::make_unique<AppController>(nullptr, crashReporting, environment());
    test::await(controller->initialize());
    HomeModel home(HomeModel::Parts{controller->state(), controller->sources().session(), controller->library(), texts,
                                    toasts, nullptr});
    // Locals are destroyed in reverse order: the window goes first, then the model it shows, then
    // the controller whose parts the model was given. Moving this declaration up would break that.
    test::ScreenWindow screen(QSize(1280, 800));
    QQuickItem* root =
        screen.loadText(kFrame, {{"model", QVariant::fromValue(&home)}, {"texts", QVariant::fromValue(&texts)}});
    ASSERT_TRUE(root) << screen.errors().toStdString();
    ASSERT_TRUE(screen.show());
    ASSERT_TRUE(screen.waitForFrames(3));
    // These two checks ask only that the items exist under the root; they do not look at
    // visibility or size.
    EXPECT_TRUE(test::findItem(root, "desktop-home-empty"));
    EXPECT_TRUE(test::findItem(root, "desktop-home-settings"));
    test::ScreenWindow::screenshot("home-empty", screen.grab());
}

// Runs the home over an Xtream account on a local fake server. Each test builds the controller
// with start() and the page with showHome(), and can do so again over the same folders to play a
// restart of the app.
class HomeQmlPanel : public ::testing::Test, protected test::ControllerEnvironment {
protected:
    void SetUp() override { panel.useCatalogFixtures(); }
    // The window points to the model and the model was built from the controller's parts, so they
    // go in that order.
    ~HomeQmlPanel() override {
        screen.reset();
        home.reset();
        controller.reset();
    }
    // Acts as an app start: the window and model of the previous run are dropped before their
    // controller is replaced. It leaves no page behind, so showHome() has to follow before
    // anything uses the screen.
    void start() {
        screen.reset();
        home.reset();
        controller = std::make_unique<AppController>(nullptr, crashReporting, environment());
        test::await(controller->initialize());
    }
    // Needs a controller from start(), since the model is built from its parts. Here the model
    // also gets the sources.
    QQuickItem* showHome() {
        home = std::make_unique<HomeModel>(HomeModel::Parts{controller->state(), controller->sources().session(),
                                                            controller->library(), texts, toasts, nullptr, nullptr,
                                                            &controller->sources()});
        screen = std::make_unique<test::ScreenWindow>(QSize(1280, 800));
        QQuickItem* root = screen->loadText(
            kFrame, {{"model", QVariant::fromValue(home.get())}, {"texts", QVariant::fromValue(&texts)}});
        EXPECT_NE(root, nullptr) << screen->errors().toStdString();
        EXPECT_TRUE(screen->show());
        EXPECT_TRUE(screen->waitForFrames(3));
        return root;
    }
    // A missing item, a hidden one and one without width all count as not shown.
    bool shows(const char* name) {
        QQuickItem* found = test::findItem(screen->content(), QString::fromLatin1(name));
        return found && found->isVisible() && found->width() > 0;
    }
    // Which of the home's bodies and banner are on the window.
    QStringList shown() {
        QStringList out;
        // The result keeps the order of this list, whatever the order on the page. Expected lists
        // must follow it: the banner comes before the hero.
        for (const char* name : {"desktop-home-loading", "desktop-home-error", "desktop-home-empty",
                                 "desktop-home-error-banner", "desktop-hero"})
            if (shows(name)) out << name;
        return out;
    }
    // Waits on a condition while firing the manual timers' pause on each poll. Retries sleep on
    // those timers, so a plain wait would never get past the first one. The 30 s limit is real
    // time.
    bool settleUntil(const std::function<bool()>& done) {
        return test::waitUntil(
            [&] {
                timers.firePause();
                return done();
            },
            30s);
    }
    // Only the three catalog lists answer 503; no other action of the server is changed here.
    void failEverything() {
        for (const char* action : {"get_live_streams", "get_vod_streams", "get_series"}) panel.fail(action, 503);
    }

    test::FakeXtreamServer panel;
    AppTexts texts;
    UiSettings settings{nullptr};
    ToastCenter toasts{&timers, &settings};
    std::unique_ptr<AppController> controller;
    std::unique_ptr<HomeModel> home;
    std::unique_ptr<test::ScreenWindow> screen;
};

TEST_F(HomeQmlPanel, AnAccountAnswering503ShowsTheBannerThenLoadingThenTheFailedHomeWithTryAgain) {
    start();
    test::await(controller->sources().addXtream(QStringLiteral("Panel"), panel.server(), "user", "pass"), 30s);
    ASSERT_TRUE(showHome());
    EXPECT_EQ(shown(), QStringList{"desktop-hero"});

    // A refresh answered 503: the cached shelves stay, under the banner with the error.
    failEverything();
    // The future is polled through settleUntil and not awaited, because the refresh pauses between
    // tries on timers that only the test fires.
    QFuture<void> refreshed = desktopRetryCatalog(controller->sources());
    ASSERT_TRUE(settleUntil([&] { return refreshed.isFinished(); }));
    ASSERT_TRUE(screen->waitForFrames(2));
    EXPECT_EQ(shown(), (QStringList{"desktop-home-error-banner", "desktop-hero"}));
    // Kept to compare with the banner now and with the failed page after the restart, which must
    // both tell the same error.
    const QString error = home->errorText();
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(test::findItem(screen->content(), "desktop-catalog-error-banner-text")->property("text").toString(),
              error);

    // The next start finds no stored catalog and the account still answers 503: the failed home.
    start();
    // The stored catalogs are removed between two starts, so the controller built next has nothing
    // cached to show. With the files in place it could show shelves again instead of the failed
    // home.
    for (const QString& file : QDir(folders.support).entryList({QStringLiteral("catalog_*.json")}, QDir::Files))
        ASSERT_TRUE(QFile::remove(QDir(folders.support).filePath(file)));
    start();
    ASSERT_TRUE(showHome());
    // While the start loads (its retries wait on the manual timers): only the progress indicator.
    ASSERT_TRUE(controller->state().isLoading());
    EXPECT_EQ(shown(), QStringList{"desktop-home-loading"});
    // Nothing fired the timers since the start, which is what held the loading state still for the
    // check above. From here on the retries run until loading ends with an error.
    ASSERT_TRUE(settleUntil([&] { return !controller->state().isLoading() && controller->state().catalogError(); }));
    ASSERT_TRUE(screen->waitForFrames(2));
    EXPECT_EQ(shown(), QStringList{"desktop-home-error"});
    EXPECT_EQ(test::findItem(screen->content(), "desktop-catalog-error-message")->property("text").toString(), error);
    EXPECT_TRUE(shows("desktop-catalog-error-settings"));
    test::ScreenWindow::screenshot("home-failed", screen->grab());

    // Try again refreshes the account; while it runs the button is off; it fails again quietly.
    const int before = panel.requestCount("get_live_streams");
    QQuickItem* retry = test::findItem(screen->content(), "desktop-catalog-error-retry");
    ASSERT_TRUE(retry);
    ASSERT_TRUE(home->catalogRetry()->canRetry());
    QTest::mouseClick(&screen->window(), Qt::LeftButton, {},
                      retry->mapToScene(QPointF(retry->width() / 2, retry->height() / 2)).toPoint());
    // A plain wait is enough here: the first request of a refresh does not sit behind a pause. The
    // later tries do, so the next wait fires the timers.
    ASSERT_TRUE(test::waitUntil([&] { return panel.requestCount("get_live_streams") > before; }));
    ASSERT_TRUE(settleUntil([&] { return !controller->sources().session().busy(); }));
    ASSERT_TRUE(screen->waitForFrames(2));
    EXPECT_EQ(shown(), QStringList{"desktop-home-error"});
    // The button has to come back after a failed try, or the user would be stuck on this page.
    EXPECT_TRUE(home->catalogRetry()->canRetry());
    EXPECT_EQ(toasts.current(), nullptr) << "the failure is told by the page, not by a toast";
    panel.stop();
}

}  // namespace
}  // namespace oxlen
