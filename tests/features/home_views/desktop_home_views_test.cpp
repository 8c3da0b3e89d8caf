// The home tab in a real window over the real controller and a playlist on disk: every shelf at
// 1280 px and at a narrow width with equal slots, the continue card's menu removing the card, the
// empty home.
#include "features/home/home_fixture.h"

#include "support/screen/screen_window.h"

#include <QQuickItem>
#include <QTest>

namespace oxlen {
namespace {

using namespace std::chrono_literals;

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

class HomeQml : public test::HomeFixture {
protected:
    ~HomeQml() override { screen.reset(); }

    QQuickItem* show(HomeModel& model) {
        QQuickItem* root =
            screen->loadText(kFrame, {{"model", QVariant::fromValue(&model)}, {"texts", QVariant::fromValue(&texts)}});
        EXPECT_NE(root, nullptr) << screen->errors().toStdString();
        EXPECT_TRUE(screen->show());
        EXPECT_TRUE(screen->activate());
        EXPECT_TRUE(screen->waitForFrames(3));
        return root;
    }
    QList<QQuickItem*> shown(const QString& prefix) {
        return test::findItems(screen->content(), [&](QQuickItem* i) {
            return i->objectName().startsWith(prefix) && i->isVisible() && i->width() > 0;
        });
    }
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
    const auto picks = shown("desktop-home-pick-");
    ASSERT_EQ(picks.size(), 2);
    EXPECT_EQ(shown("desktop-recent-channel-" + named("News One")->id()).size(), 1);
    EXPECT_EQ(shown("desktop-recent-channel-" + named("Secret TV")->id()).size(), 1);
    EXPECT_EQ(shown("desktop-series-" + named("Show")->id()).size(), 1);
    // 1224 px of content: 8 pick slots, so a pick is as wide as one of eight.
    EXPECT_NEAR(picks[0]->width(), (1280 - 56 - 7 * 14) / 8.0, 0.5);
    EXPECT_EQ(picks[0]->y(), picks[1]->y());
    // Tall enough for every shelf at once.
    screen->window().resize(1280, 1240);
    ASSERT_TRUE(screen->waitForFrames(3));
    test::ScreenWindow::screenshot("home", screen->grab());

    screen->window().resize(700, 1240);
    ASSERT_TRUE(screen->waitForFrames(3));
    const auto narrowPicks = shown("desktop-home-pick-");
    ASSERT_EQ(narrowPicks.size(), 2);
    EXPECT_NEAR(narrowPicks[0]->width(), (700 - 56 - 4 * 14) / 5.0, 0.5);  // the minimum of five
    test::ScreenWindow::screenshot("home-narrow", screen->grab());
}

TEST_F(HomeQml, TheContinueMenuRemovesTheCard) {
    fill();
    QQuickItem* root = show(*home);
    ASSERT_TRUE(root);
    QQuickItem* card = test::findItem(root, "desktop-continue-" + named("Dark Night")->id());
    ASSERT_TRUE(card);
    const QPointF at = card->mapToScene(QPointF(card->width() / 2, 30));
    QTest::mouseClick(&screen->window(), Qt::RightButton, {}, at.toPoint());
    ASSERT_TRUE(screen->waitForFrames(2));
    QQuickItem* remove = test::findItem(screen->window().contentItem(), "desktop-continue-menu-remove");
    ASSERT_TRUE(remove && remove->isVisible());
    test::ScreenWindow::screenshot("home-continue-menu", screen->grab());
    const QPointF removeAt = remove->mapToScene(QPointF(remove->width() / 2, remove->height() / 2));
    QTest::mouseClick(&screen->window(), Qt::LeftButton, {}, removeAt.toPoint());
    test::await(home->lastRemoval());
    settle();
    ASSERT_TRUE(screen->waitForFrames(2));
    EXPECT_EQ(library().resumePosition(*named("Dark Night")), 0);
    EXPECT_EQ(toastText(), "Removed from Continue Watching.");
    EXPECT_EQ(home->continueCards()->count(), 1);
}

class HomeQmlEmpty : public ::testing::Test, protected test::ControllerEnvironment {};

TEST_F(HomeQmlEmpty, ANewInstallShowsTheEmptyState) {
    AppTexts texts;
    UiSettings settings{nullptr};
    ToastCenter toasts{&timers, &settings};
    auto controller = std::make_unique<AppController>(nullptr, crashReporting, environment());
    test::await(controller->initialize());
    HomeModel home(HomeModel::Parts{controller->state(), controller->sources().session(), controller->library(), texts,
                                    toasts, nullptr});
    test::ScreenWindow screen(QSize(1280, 800));
    QQuickItem* root =
        screen.loadText(kFrame, {{"model", QVariant::fromValue(&home)}, {"texts", QVariant::fromValue(&texts)}});
    ASSERT_TRUE(root) << screen.errors().toStdString();
    ASSERT_TRUE(screen.show());
    ASSERT_TRUE(screen.waitForFrames(3));
    EXPECT_TRUE(test::findItem(root, "desktop-home-empty"));
    EXPECT_TRUE(test::findItem(root, "desktop-home-settings"));
    test::ScreenWindow::screenshot("home-empty", screen.grab());
}

}  // namespace
}  // namespace oxlen
