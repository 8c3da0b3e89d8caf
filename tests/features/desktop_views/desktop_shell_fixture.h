/*
 * Builds a running app around the shell and gives the tests short ways to look at it and drive it.
 * SetUp starts the controller, imports the loopback playlist as the active source and calls
 * makeShell, which hands the view models to the QML page by pointer and shows the window. Tests
 * then act through real clicks and keys or through the shell object, and read the result back from
 * named items in the scene. The server, the controller and the window are shared by all helpers,
 * so one that changes a route or the window's state affects the rest of the same test.
 */
#pragma once

// The desktop shell in a real window over the real application controller: SQLite in a temporary
// folder, a playlist of channels, movies and a series served over loopback, the shell's state and
// sidebar made from the controller's services as the root makes them, and the dialogs' layer.

#include "features/desktop/desktop_dialogs.h"
#include "features/desktop/desktop_shell_state.h"
#include "features/desktop/desktop_sidebar_view_model.h"
#include "features/shell/source_status_view_model.h"

#include "core/models/app_session.h"
#include "core/services/app/app_controller.h"
#include "core/services/app/app_state.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/source_operations.h"
#include "l10n/app_texts.h"
#include "ui/design/toasts.h"

#include "desktop_views_support.h"
#include "support/controller_environment.h"
#include "support/fake_http_server.h"
#include "support/futures.h"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace oxlen::desktop_views {

// The shell with a Live TV view that scrolls, a page body with a text field, and the dialogs.
inline const char* const kShellPage = R"(
import QtQuick
import Oxlen

Item {
    id: page
    required property DesktopShellState shell
    required property DesktopSidebarViewModel sidebar
    required property SourceStatusViewModel status
    required property AppTexts texts
    required property DesktopDialogs dialogs
    property Component form: Component {
        Column {
            padding: 24; spacing: 12
            AppTextField { objectName: "page-field"; theme: DesktopTheme.form(AppTheme.current); width: 320 }
            FilledButton { objectName: "page-button"; theme: DesktopTheme.form(AppTheme.current); text: "Save" }
        }
    }

    DesktopShell {
        objectName: "shell"
        anchors.fill: parent
        shell: page.shell
        sidebar: page.sidebar
        sourceStatus: page.status
        texts: page.texts
        dialogs: page.dialogs
        tabViews: ({ 1: live })
    }
    Component {
        id: live
                Flickable {
                    objectName: "live-list"
                    contentHeight: 4000
                    clip: true
                    Column {
                        Repeater {
                            model: 80
                            StyledText {
                                required property int index
                                text: "Channel " + (index + 1); height: 50
                                textStyle: DesktopTokens.style({ size: 14 })
                            }
                        }
                    }
                }
    }
    DesktopDialogHost { anchors.fill: parent; dialogs: page.dialogs }
}
)";

// Members are destroyed in reverse order of declaration: the window goes before the view models
// its page points to, and those go before the texts, the controller and the server they were built
// on. Keep that order when adding a member.
class ShellFixture : public ::testing::Test, protected test::ControllerEnvironment {
protected:
    // Seven entries: two live channels, four movies and one series. Tests look items up by these
    // names, and the recents test needs four movies to show that the fourth is left out. Only the
    // list itself is served; the stream addresses point to another port.
    static QByteArray playlist() {
        return "#EXTM3U\n"
               "#EXTINF:-1 group-title=\"News\",News One\nhttp://127.0.0.1:9/news.ts\n"
               "#EXTINF:-1 group-title=\"News\",News Two\nhttp://127.0.0.1:9/news2.ts\n"
               "#EXTINF:-1 group-title=\"Filme\",Heat\nhttp://127.0.0.1:9/movie/heat.mkv\n"
               "#EXTINF:-1 group-title=\"Filme\",Alien\nhttp://127.0.0.1:9/movie/alien.mkv\n"
               "#EXTINF:-1 group-title=\"Filme\",Ran\nhttp://127.0.0.1:9/movie/ran.mkv\n"
               "#EXTINF:-1 group-title=\"Filme\",Up\nhttp://127.0.0.1:9/movie/up.mkv\n"
               "#EXTINF:-1 group-title=\"Serien\",Dark\nhttp://127.0.0.1:9/series/dark.mp4\n";
    }

    // The route has to exist before the source is added, because the import fetches it at once.
    // The import blocks for up to 30 seconds, so the catalog is there when the shell is built.
    void SetUp() override {
        test::await(controller->initialize());
        server.route("/list.m3u", 200, playlist());
        test::await(controller->sources().addM3uUrl(QStringLiteral("Home server"),
                                                    server.url(QStringLiteral("/list.m3u")).toString()),
                    std::chrono::seconds(30));
        // A fatal assertion leaves SetUp here, so no shell is built without an active source.
        ASSERT_TRUE(controller->sources().session().profile());
        makeShell();
    }

    // The view models are made first because the page requires them as initial properties. Its own
    // fatal assertions only leave this method, which does no harm while it is the last call in
    // SetUp.
    void makeShell() {
        // The shell does not touch the window itself; it calls back into the fixture to switch
        // full screen.
        shell = std::make_unique<DesktopShellState>(DesktopShellState::Parts{
            controller->state(), controller->sources().session(), texts, [this] { toggleFullScreen(); }});
        sidebar = std::make_unique<DesktopSidebarViewModel>(DesktopSidebarViewModel::Parts{
            controller->state(), controller->sources(), controller->library(), texts, ToastCenter::instance()});
        status =
            std::make_unique<SourceStatusViewModel>(controller->state(), controller->sources().session(), texts, clock);
        // Opening the search is only counted, as no search view is part of this page.
        QObject::connect(shell.get(), &DesktopShellState::searchRequested, [this] { ++searches; });
        // The keys must match the page's required properties by name, as QML does not create an
        // object with one of them unset. The page gets plain pointers; the fixture stays the
        // owner.
        root = screen.loadText(kShellPage, {{QStringLiteral("shell"), QVariant::fromValue(shell.get())},
                                            {QStringLiteral("sidebar"), QVariant::fromValue(sidebar.get())},
                                            {QStringLiteral("status"), QVariant::fromValue(status.get())},
                                            {QStringLiteral("texts"), QVariant::fromValue(&texts)},
                                            {QStringLiteral("dialogs"), QVariant::fromValue(&dialogs)}});
        ASSERT_NE(root, nullptr) << screen.errors().toStdString();
        ASSERT_TRUE(screen.show());
        ASSERT_TRUE(screen.activate());
    }

    // googletest also calls this after a fatal failure in SetUp, so it may not count on the shell
    // or the page having been made.
    void TearDown() override {
        // A refresh held by the server ends (and fails) before the controller goes.
        server.stop();
        // The predicate does work on each poll: it fires the pause a retry waits on, then looks at
        // the future. Several retries in a row are carried through that way.
        if (held.isStarted()) {
            // Its retries wait on the manual clock.
            test::waitUntil([&] {
                timers.firePause();
                return held.isFinished();
            });
        }
        screen.window().hide();
    }

    // The window's own state, read back.
    void toggleFullScreen() {
        QWindow& window = screen.window();
        // The states are flags that can be combined, so the full screen bit is tested alone
        // instead of comparing the whole value.
        if (window.windowStates() & Qt::WindowFullScreen) {
            window.showNormal();
        } else {
            window.showFullScreen();
        }
    }
    bool fullScreen() { return screen.window().windowStates() & Qt::WindowFullScreen; }

    QQuickWindow& window() { return screen.window(); }
    // Finds an item only while it is shown, so a null result can prove that something is not on
    // screen. Use anyItem for things that may be hidden, such as the pages under the top one.
    QQuickItem* item(const QString& name) { return test::shownItem(window(), name); }
    QQuickItem* anyItem(const QString& name) { return test::findItem(window().contentItem(), name); }
    // One component serves every page opened with openForm; each page makes its own instance, so
    // text typed in one field is not seen in another.
    QQmlComponent* form() { return root->property("form").value<QQmlComponent*>(); }

    // A sub page with a text field and a button.
    void openForm(const QString& id, const QString& title = QStringLiteral("Page")) {
        // The title is a function the shell calls later, so it captures its string by value; a
        // reference would dangle after this call.
        shell->openPage(DesktopSubPage{id, [title] { return title; }, form()});
    }
    int depth() { return shell->pageStack().count(); }
    // Searches live, movies and series in that order and returns the first match, or null. The
    // result is the catalog's own shared pointer, so tests can compare it by identity with what
    // the shell reports.
    MediaItemPtr catalogItem(const QString& name) {
        for (const SharedMediaList* list :
             {&controller->library().live(), &controller->library().movies(), &controller->library().series()})
            for (const MediaItemPtr& i : **list)
                if (i->name() == name) return i;
        return nullptr;
    }
    // Keeps the next source operation running until the server stops.
    void holdSourceOperation() {
        // Replaces the playlist's answer with one that never finishes its headers. This only holds
        // a source that is loaded from this address, so the active source must be the one SetUp
        // added.
        server.route("/list.m3u", test::FakeHttpServer::Route{.status = 200, .stallHeaders = true});
        // The future is kept for TearDown, which has to see it end before the controller is
        // destroyed.
        held = controller->sources().refresh();
        ASSERT_TRUE(test::waitUntil([&] { return controller->sources().busy(); }));
    }
    // Walks from the focused item up through its parents, so the name of any ancestor matches, not
    // just the control's own. A control that passes the focus to an inner item still counts.
    // Without a focused item the answer is false.
    bool focusInside(const char* name) {
        for (QQuickItem* at = window().activeFocusItem(); at; at = at->parentItem())
            if (at->objectName() == QLatin1String(name)) return true;
        return false;
    }

    test::FakeHttpServer server;
    // The base class is constructed before the members, so its environment can be used in this
    // initializer.
    std::unique_ptr<AppController> controller = std::make_unique<AppController>(nullptr, crashReporting, environment());
    AppTexts texts{AppLanguage::en};
    DesktopDialogs dialogs;
    std::unique_ptr<DesktopShellState> shell;
    std::unique_ptr<DesktopSidebarViewModel> sidebar;
    std::unique_ptr<SourceStatusViewModel> status;
    QFuture<void> held;
    int searches = 0;
    test::ScreenWindow screen{QSize(1280, 800)};
    // Null until makeShell has loaded the page, and form() reads it without a check.
    QQuickItem* root = nullptr;
};

}  // namespace oxlen::desktop_views
