/*
 * Gives view tests a home page in a window together with helpers to find, click and read what is
 * on it. A test prepares the library, calls show() once the model is in place, and then works
 * through item(), shows() and click(). The frame passes the page's requests on as signals, while
 * the item menu's plays are collected in a vector, so tests can check both without a real player.
 * The window, the models and the list flows refer to each other, so they are built and destroyed
 * in a fixed order.
 */
#pragma once

// The home tab in a real window over the real controller and a playlist on disk, with the
// sidebar beside it when a test asks, the item menu's actions, and the fixture's toasts drawn
// over both (so their Undo is clicked on the window and their time runs on the manual timers).

#include "features/desktop/desktop_dialogs.h"
#include "features/desktop/desktop_sidebar_view_model.h"
#include "features/home/home_fixture.h"
#include "features/lists/desktop_item_menu_actions.h"
#include "features/lists/list_flows.h"

#include "support/screen/screen_window.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

namespace oxlen::test {

// The sidebar, toasts and item menu are optional and start as null, so a frame given only a model
// and texts still loads. With a sidebar the home moves 180 px to the right, which also narrows its
// shelves. The toast loader is active only while there is a current toast. The signals let a spy
// see which item or tab the page asked for.
inline const QByteArray kHomeFrame = R"(
import QtQuick
import Oxlen

Rectangle {
    id: frame
    required property HomeModel model
    required property AppTexts texts
    property var sidebar: null
    property var toasts: null
    property var itemMenu: null
    signal opened(var item)
    signal tabAsked(string tab)
    color: DesktopTokens.pageBackground
    Loader {
        active: frame.sidebar !== null
        anchors.bottom: parent.bottom
        anchors.top: parent.top
        width: 180
        sourceComponent: DesktopSidebar { model: frame.sidebar; texts: frame.texts }
    }
    DesktopHome {
        anchors.fill: parent
        anchors.leftMargin: frame.sidebar ? 180 : 0
        anchors.topMargin: 24
        itemMenu: frame.itemMenu
        model: frame.model
        texts: frame.texts
        onOpenItem: item => frame.opened(item)
        onGoToLive: frame.tabAsked("live")
        onSeeAllMovies: frame.tabAsked("movies")
        onSeeAllSeries: frame.tabAsked("series")
        onOpenSettings: frame.tabAsked("settings")
    }
    Loader {
        active: frame.toasts !== null && frame.toasts.current !== null
        anchors.fill: parent
        sourceComponent: ToastView { toast: frame.toasts.current }
    }
}
)";

class HomeViews : public HomeFixture {
protected:
    // The window goes first because its QML points to the models below it. The item menu was given
    // a reference to the flows, so it has to go before them.
    ~HomeViews() override {
        screen.reset();
        sidebar.reset();
        itemMenu.reset();
        flows.reset();
    }

    // Reads home at the time of the call, so a test that swaps the model must do it earlier.
    // Returns null when the frame does not load; the checks inside do not stop the caller.
    QQuickItem* show(bool withSidebar = false) {
        flows = std::make_unique<ListFlows>(
            ListFlows::Parts{library(), controller->sources().session(), dialogs, toasts, texts});
        // Comes after the flows because it is built on a reference to them.
        itemMenu =
            std::make_unique<DesktopItemMenuActions>(DesktopItemMenuActions::Parts{library(), *flows, toasts, texts});
        itemMenu->setPlay([this](const MediaItemPtr& chosen) { menuPlayed.push_back(chosen); });
        // Without a sidebar the pointer passed below is null, the loader stays inactive and the
        // home keeps the full width.
        if (withSidebar)
            sidebar = std::make_unique<DesktopSidebarViewModel>(
                DesktopSidebarViewModel::Parts{controller->state(), controller->sources(), library(), texts, toasts});
        QQuickItem* root = screen->loadText(kHomeFrame, {{"model", QVariant::fromValue(home.get())},
                                                         {"texts", QVariant::fromValue(&texts)},
                                                         {"sidebar", QVariant::fromValue(sidebar.get())},
                                                         {"toasts", QVariant::fromValue(&toasts)},
                                                         {"itemMenu", QVariant::fromValue(itemMenu.get())}});
        EXPECT_NE(root, nullptr) << screen->errors().toStdString();
        EXPECT_TRUE(screen->show());
        EXPECT_TRUE(screen->activate());
        EXPECT_TRUE(screen->waitForFrames(3));
        return root;
    }
    // The item of that name on the window, a shown one before a hidden one (closed menus keep
    // their entries).
    QQuickItem* item(const QString& name) {
        // Searches the whole window and not just the loaded frame, so open menus are found too.
        const auto found =
            findItems(screen->window().contentItem(), [&](QQuickItem* i) { return i->objectName() == name; });
        for (QQuickItem* i : found)
            if (i->isVisible() && i->width() > 0) return i;
        // With no shown match the first hidden one is returned, so a result that is not null does
        // not mean the item can be seen. Use shows() for that.
        return found.isEmpty() ? nullptr : found.front();
    }
    bool shows(const QString& name) {
        QQuickItem* found = item(name);
        return found && found->isVisible() && found->width() > 0;
    }
    // The point is in the target's own coordinates, and a negative x stands for its centre: {20,
    // 20} clicks near the top left corner. The click is followed by settle() and two frames, so
    // callers can check results at once. A failed assertion leaves only this helper, not the test.
    void click(QQuickItem* target, Qt::MouseButton button = Qt::LeftButton, QPointF at = {-1, -1}) {
        ASSERT_TRUE(target);
        if (at.x() < 0) at = QPointF(target->width() / 2, target->height() / 2);
        QTest::mouseClick(&screen->window(), button, {}, target->mapToScene(at).toPoint());
        settle();
        ASSERT_TRUE(screen->waitForFrames(2));
    }
    // The toast's button of that text on the window.
    QQuickItem* toastButton(const QString& text) {
        QQuickItem* toast = item("toast");
        if (!toast) return nullptr;
        // The label inside a button can carry the same text as the button, so the match also asks
        // for a clicked() signal.
        const auto found = findItems(toast, [&](QQuickItem* i) {
            return i->property("text").toString() == text && i->isVisible() && i->inherits("QQuickItem") &&
                   i->metaObject()->indexOfSignal("clicked()") >= 0;
        });
        return found.isEmpty() ? nullptr : found.front();
    }
    void fill() {
        watch(named("Dark Night"), 65s);
        watch(episode(2), 200s);
        await(library().markPlayed(*named("News One"), std::nullopt));
        await(library().markPlayed(*named("Secret TV"), std::nullopt));
        settle();
    }

    DesktopDialogs dialogs;
    std::unique_ptr<ListFlows> flows;
    std::unique_ptr<DesktopItemMenuActions> itemMenu;
    // What the item menu's default Play was asked to play.
    std::vector<MediaItemPtr> menuPlayed;
    std::unique_ptr<DesktopSidebarViewModel> sidebar;
    std::unique_ptr<ScreenWindow> screen = std::make_unique<ScreenWindow>(QSize(1280, 1240));  // every shelf in view
};

}  // namespace oxlen::test
