// The My list page in a real window over the real controller and a playlist on disk: the remove
// badge with and without an action, a saved list's card menu and badge, the page with channels
// and posters, a saved list with its menu open, and both empty texts.
#include "features/lists/desktop_item_menu_actions.h"
#include "features/lists/watchlist_fixture.h"

#include "support/screen/screen_window.h"
#include "support/screen/tile_letters.h"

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
    required property WatchlistPageModel model
    required property AppTexts texts
    required property DesktopItemMenuActions menu
    color: DesktopTokens.pageBackground
    DesktopWatchlist {
        anchors.fill: parent
        itemMenu: frame.menu
        model: frame.model
        texts: frame.texts
    }
}
)";

// A badge over a card that counts its own clicks, with and without an action, and a poster whose
// removal runs.
const QByteArray kBadges = R"(
import QtQuick
import Oxlen

Rectangle {
    id: frame
    property int cardClicks: 0
    property int removes: 0
    property int pendingRemoves: 0
    property int pendingOpens: 0
    required property DesktopItemMenuActions menu
    required property var item
    color: DesktopTokens.pageBackground
    MouseArea {
        anchors.fill: parent
        onClicked: frame.cardClicks++
    }
    RemoveBadge {
        objectName: "inert"
        label: "Remove from my list"
        x: 40; y: 40
    }
    RemoveBadge {
        active: true
        objectName: "live"
        label: "Remove from my list"
        x: 140; y: 40
        onActivated: frame.removes++
    }
    WatchlistPoster {
        actions: frame.menu
        badgeLabel: "Remove from my list"
        imageUrl: ""
        item: frame.item
        itemId: "pending"
        label: "Dark Night"
        meta: ""
        removable: false
        removeLabel: "Remove from my list"
        title: "Dark Night"
        width: 160
        x: 300; y: 40
        onOpened: frame.pendingOpens++
        onRemoveRequested: frame.pendingRemoves++
    }
}
)";

class WatchlistViews : public test::WatchlistFixture {
protected:
    void SetUp() override {
        WatchlistFixture::SetUp();
        menu = std::make_unique<DesktopItemMenuActions>(
            DesktopItemMenuActions::Parts{library(), page->flows(), toasts, texts});
    }
    ~WatchlistViews() override {
        screen.reset();
        menu.reset();
    }

    QQuickItem* show(QSize size = QSize(1280, 800)) {
        screen->window().resize(size);
        QQuickItem* root = screen->loadText(kFrame, {{"model", QVariant::fromValue(page.get())},
                                                     {"texts", QVariant::fromValue(&texts)},
                                                     {"menu", QVariant::fromValue(menu.get())}});
        EXPECT_NE(root, nullptr) << screen->errors().toStdString();
        EXPECT_TRUE(screen->show());
        EXPECT_TRUE(screen->activate());
        EXPECT_TRUE(screen->waitForFrames(3));
        return root;
    }
    QQuickItem* item(const QString& name) { return test::findItem(screen->window().contentItem(), name); }
    QPoint centre(QQuickItem* of) { return of->mapToScene(QPointF(of->width() / 2, of->height() / 2)).toPoint(); }
    void click(QQuickItem* of, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(&screen->window(), button, {}, centre(of));
        screen->waitForFrames(2);
    }
    Qt::CursorShape cursorOver(QQuickItem* of) {
        QTest::mouseMove(&screen->window(), centre(of) + QPoint(1, 1));
        QTest::mouseMove(&screen->window(), centre(of));
        QCoreApplication::processEvents();
        return screen->window().cursor().shape();
    }

    std::unique_ptr<DesktopItemMenuActions> menu;
    std::unique_ptr<test::ScreenWindow> screen = std::make_unique<test::ScreenWindow>(QSize(1280, 800));
};

using WatchlistCards = WatchlistViews;
using WatchlistPageQml = WatchlistViews;

TEST_F(WatchlistCards, ABadgeWithoutAnActionShowsTheArrowAndSwallowsClicks) {
    QQuickItem* root = screen->loadText(
        kBadges, {{"menu", QVariant::fromValue(menu.get())}, {"item", QVariant::fromValue(named("Dark Night"))}});
    ASSERT_TRUE(root) << screen->errors().toStdString();
    ASSERT_TRUE(screen->show());
    ASSERT_TRUE(screen->waitForFrames(2));
    QQuickItem* inert = item("inert");
    QQuickItem* live = item("live");
    ASSERT_TRUE(inert && live);

    EXPECT_EQ(cursorOver(live), Qt::PointingHandCursor);
    click(live);
    EXPECT_EQ(root->property("removes").toInt(), 1);

    EXPECT_EQ(cursorOver(inert), Qt::ArrowCursor);
    click(inert);
    EXPECT_EQ(root->property("removes").toInt(), 1);
    EXPECT_EQ(root->property("cardClicks").toInt(), 0) << "the card under an inert badge does not open";

    // A poster whose removal runs: its badge is inert and so is its menu's list entry.
    QQuickItem* pendingBadge = item("desktop-watchlist-remove-pending");
    ASSERT_TRUE(pendingBadge);
    EXPECT_EQ(cursorOver(pendingBadge), Qt::ArrowCursor);
    click(pendingBadge);
    EXPECT_EQ(root->property("pendingOpens").toInt(), 0);
    click(item("desktop-watchlist-item-pending"), Qt::RightButton);
    QQuickItem* entry = item("desktop-item-menu-list");
    ASSERT_TRUE(entry && entry->isVisible());
    EXPECT_EQ(entry->property("label").toString(), "Remove from my list");
    click(entry);
    EXPECT_EQ(root->property("pendingRemoves").toInt(), 0);
    EXPECT_TRUE(library().watchlist().empty());
}

TEST_F(WatchlistCards, AUserListsMenuNamesTheListWhileTheBadgeSaysMyList) {
    const SavedList evening = makeList(QStringLiteral("Evening"), {"Dark Night", "News One"});
    page->selectList(evening.id);
    ASSERT_TRUE(show());
    for (const QString& name : {QStringLiteral("Dark Night"), QStringLiteral("News One")}) {
        const QString id = named(name)->id();
        QQuickItem* card = item("desktop-watchlist-item-" + id);
        QQuickItem* badge = item("desktop-watchlist-remove-" + id);
        ASSERT_TRUE(card && badge) << name.toStdString();
        // The badge's tooltip (a popup of the badge) names My list in every list.
        QStringList tips;
        for (QObject* child : badge->findChildren<QObject*>())
            if (child->inherits("QQuickToolTip")) tips << child->property("text").toString();
        EXPECT_EQ(tips, QStringList{"Remove from my list"}) << name.toStdString();

        click(card, Qt::RightButton);
        QQuickItem* entry = item("desktop-item-menu-list");
        ASSERT_TRUE(entry && entry->isVisible()) << name.toStdString();
        EXPECT_EQ(entry->property("label").toString(), "Remove from 'Evening'") << name.toStdString();
        // Channels have no Details entry; posters have.
        EXPECT_EQ(item("desktop-item-menu-details") != nullptr && item("desktop-item-menu-details")->isVisible(),
                  name == "Dark Night");
        if (name == "Dark Night") test::ScreenWindow::screenshot("mylist-saved-card-menu", screen->grab());
        // The menu's list entry removes it from the saved list.
        click(entry);
        test::await(page->lastRemoval());
        settle();
        EXPECT_EQ(toast(), "Removed from 'Evening'.") << name.toStdString();
    }
    EXPECT_TRUE(listed(evening).isEmpty());
}

TEST_F(WatchlistPageQml, ChannelsAndPostersRemoveThroughTheirBadges) {
    addToMyList({"News One", "Sport HD", "Dark Night", "Show S01E01", "Alpha"});
    ASSERT_TRUE(show());
    QQuickItem* posters = item("desktop-watchlist-posters");
    QQuickItem* channels = item("desktop-watchlist-channels");
    ASSERT_TRUE(posters && channels);
    // 1224 px usable: 7 poster columns and 4 channel cards per row.
    QQuickItem* poster = item("desktop-watchlist-item-" + named("Dark Night")->id());
    ASSERT_TRUE(poster);
    EXPECT_NEAR(poster->width(), (1224 - 6 * 14) / 7.0, 0.5);
    QQuickItem* channel = item("desktop-watchlist-item-" + named("News One")->id());
    ASSERT_TRUE(channel);
    EXPECT_EQ(item("desktop-watchlist-count-all")->property("text").toString(), "5");
    EXPECT_EQ(item("desktop-watchlist-count-channels")->property("text").toString(), "2");
    EXPECT_EQ(item("desktop-watchlist-sort-label")->property("text").toString(), "Recently added");
    ASSERT_TRUE(test::waitForTileLetters(screen->window().contentItem()));
    test::ScreenWindow::screenshot("mylist-channels-posters", screen->grab());

    // The sort menu marks the current order; A-Z reorders.
    click(item("desktop-watchlist-sort"));
    QQuickItem* az = item("desktop-watchlist-sort-alphabetic");
    ASSERT_TRUE(az && az->isVisible());
    EXPECT_TRUE(item("desktop-watchlist-sort-recent")->property("selected").toBool());
    test::ScreenWindow::screenshot("mylist-sort-menu", screen->grab());
    click(az);
    EXPECT_EQ(item("desktop-watchlist-sort-label")->property("text").toString(), "A-Z");

    click(item("desktop-watchlist-remove-" + named("News One")->id()));
    test::await(page->lastRemoval());
    settle();
    EXPECT_EQ(toast(), "Removed from My list.");
    EXPECT_FALSE(myList().contains("News One"));
    click(item("desktop-watchlist-remove-" + named("Dark Night")->id()));
    test::await(page->lastRemoval());
    settle();
    EXPECT_EQ(myList(), (QStringList{"Sport HD", "Show", "Alpha"}));

    // The Channels tab shows no posters.
    click(item("desktop-watchlist-tab-channels"));
    ASSERT_TRUE(screen->waitForFrames(2));
    EXPECT_EQ(page->tab(), WatchlistPageModel::Tab::channels);
    EXPECT_FALSE(item("desktop-watchlist-posters")->parentItem()->isVisible());
}

TEST_F(WatchlistPageQml, ASavedListWithItsMenuOpenAndBothEmptyTexts) {
    ASSERT_TRUE(show());
    QQuickItem* emptyText = item("desktop-watchlist-empty");
    ASSERT_TRUE(emptyText && emptyText->isVisible());
    EXPECT_EQ(emptyText->property("text").toString(), "Your list is empty.");
    test::ScreenWindow::screenshot("mylist-empty", screen->grab());

    const SavedList evening = makeList(QStringLiteral("Evening"), {});
    makeList(QStringLiteral("Late films"), {"Dark Night"});
    click(item("desktop-watchlist-list-" + evening.id));
    EXPECT_TRUE(page->savedListShown());
    ASSERT_TRUE(screen->waitForFrames(2));
    EXPECT_EQ(item("desktop-watchlist-empty")->property("text").toString(), "This list is empty");
    test::ScreenWindow::screenshot("mylist-saved-empty", screen->grab());

    click(item("desktop-watchlist-list-menu"));
    QQuickItem* remove = item("desktop-watchlist-list-menu-delete");
    ASSERT_TRUE(remove && remove->isVisible());
    EXPECT_EQ(remove->property("label").toString(), "Delete list");
    test::ScreenWindow::screenshot("mylist-saved-list-menu", screen->grab());
    click(remove);
    ASSERT_TRUE(openDialog());
    openDialog()->confirm();
    test::await(page->lastListFlow());
    settle();
    EXPECT_FALSE(page->savedListShown());
    EXPECT_FALSE(item("desktop-watchlist-list-menu")->isVisible());
}

}  // namespace
}  // namespace oxlen
