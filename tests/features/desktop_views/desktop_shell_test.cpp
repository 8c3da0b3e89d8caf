// The desktop shell in a real window over the real controller: tabs built on first selection and
// kept, the page stack with its top five, the sidebar's highlight, pages closed after the active
// source changed, the focus that comes back to the shell; the whole key and mouse table with real
// events; the page functions inside and outside the shell; and the sidebar's recents and source
// menu.
#include "features/desktop/desktop_pages.h"

#include "desktop_shell_fixture.h"
#include "support/qstring_printer.h"

#include <QGuiApplication>

namespace oxlen::desktop_views {
namespace {

using namespace std::chrono_literals;
using Tab = DesktopShellState::Tab;
using test::click;

// Adds nothing to the fixture; the class name is the suite's name in the test list.
class DesktopShell : public ShellFixture {};

TEST_F(DesktopShell, TabsAreBuiltOnTheirFirstSelectionAndKeepTheirState) {
    // Gives the view inside a tab's loader. Null means either that the loader is not in the tree
    // or that it has not built its view yet; the checks below treat both as not built.
    auto loaded = [&](const char* key) {
        auto* loader = anyItem(QString::fromLatin1(key));
        return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
    };
    // Home is the starting tab, so it is the only one of these already built before a click.
    EXPECT_NE(loaded("desktop-home"), nullptr);
    for (const char* key :
         {"desktop-live", "movie-catalog", "series-catalog", "downloads-screen", "settings-screen", "watchlist-screen"})
        EXPECT_EQ(loaded(key), nullptr) << key;
    EXPECT_EQ(item(QStringLiteral("desktop-location"))->property("text").toString(), QStringLiteral("Home"));

    click(window(), item(QStringLiteral("desktop-nav-1")));
    QQuickItem* live = nullptr;
    // The predicate also stores the item. The pointer is compared again at the end, to tell a kept
    // view from a rebuilt one.
    ASSERT_TRUE(test::waitUntil([&] { return (live = loaded("desktop-live")); }));
    QQuickItem* list = test::findItem(live, QStringLiteral("live-list"));
    ASSERT_NE(list, nullptr);
    // The list is 4000 high in a window of 800, so 600 is well inside its scroll range and is not
    // pulled back by the bounds.
    list->setProperty("contentY", 600);
    EXPECT_EQ(item(QStringLiteral("desktop-location"))->property("text").toString(), QStringLiteral("Live TV"));

    // Indexed by the tab's number, so the order must follow the Tab values: 1 is Live TV, 6 is My
    // list.
    const char* titles[] = {"Home", "Live TV", "Movies", "Series", "Downloads", "Settings", "My list"};
    // Live TV is left out because it was checked above. Home comes last, so every other tab has
    // been built and shown before the return to Live TV.
    for (int tab : {Tab::Movies, Tab::Series, Tab::Downloads, Tab::Settings, Tab::MyList, Tab::Home}) {
        click(window(), item(QStringLiteral("desktop-nav-%1").arg(tab)));
        ASSERT_EQ(shell->tab(), tab);
        EXPECT_EQ(item(QStringLiteral("desktop-location"))->property("text").toString(),
                  QString::fromUtf8(titles[tab]));
        // Two frames let the new tab be drawn before the picture is taken.
        ASSERT_TRUE(screen.waitForFrames(2));
        screen.screenshot(QStringLiteral("desktop-shell-tab-%1").arg(tab));
    }
    click(window(), item(QStringLiteral("desktop-nav-1")));
    // The same pointer shows that the view was hidden and not destroyed; the scroll position shows
    // that its state survived as well.
    EXPECT_EQ(loaded("desktop-live"), live);
    EXPECT_EQ(list->property("contentY").toDouble(), 600);
    EXPECT_TRUE(list->isVisible());
    ASSERT_TRUE(screen.waitForFrames(2));
    // One grab is both saved and sampled, so the stored picture is the one that was tested. The
    // sampled pixel lies 4 from the right and bottom edges, and its alpha is forced to opaque so
    // that only the colour is compared.
    const QImage frame = screen.grab();
    screen.screenshot(QStringLiteral("desktop-shell-tab-1"), frame);
    // The shell's background and the selected entry's faint fill.
    EXPECT_EQ(frame.pixel(frame.width() - 4, frame.height() - 4) | 0xFF000000u, 0xFF101114u);
}

// Pages are told apart by a serial number that grows with each push and is not given out again
// after a close. Here 0 to 5 are pushed, 5 is closed, and the next page becomes 6.
TEST_F(DesktopShell, OnlyTheTopFivePagesExistAndAClosedPagesStateIsNeverReused) {
    for (int i = 0; i < 6; ++i) openForm(QStringLiteral("page-%1").arg(i), QStringLiteral("Page %1").arg(i));
    // Each stacked page keeps its outer node, even the one whose content was dropped; the content
    // is looked at separately below.
    for (int serial = 0; serial < 6; ++serial)
        ASSERT_NE(anyItem(QStringLiteral("desktop-stack-%1").arg(serial)), nullptr) << serial;
    // Searches only inside one page's node, because all pages use the same object name for their
    // field.
    const auto field = [&](int serial) {
        return test::findItem(anyItem(QStringLiteral("desktop-stack-%1").arg(serial)), QStringLiteral("page-field"));
    };
    EXPECT_EQ(field(0), nullptr);  // the sixth from the top left the tree
    for (int serial = 1; serial < 6; ++serial) EXPECT_NE(field(serial), nullptr) << serial;
    // Being built and being visible differ: five pages hold content, but only the top one shows,
    // and it hides the tabs too.
    EXPECT_TRUE(anyItem(QStringLiteral("desktop-stack-5"))->isVisible());
    EXPECT_FALSE(anyItem(QStringLiteral("desktop-stack-4"))->isVisible());
    EXPECT_FALSE(anyItem(QStringLiteral("desktop-tabs"))->isVisible());
    // The title item may be absent or carry the page's title; the check fails only if it still
    // says Home.
    EXPECT_FALSE(item(QStringLiteral("desktop-location")) &&
                 item(QStringLiteral("desktop-location"))->property("text").toString() == QLatin1String("Home"));
    // A page below the top keeps its state while hidden.
    field(4)->setProperty("text", QStringLiteral("kept"));
    ASSERT_TRUE(screen.waitForFrames(2));
    screen.screenshot(QStringLiteral("desktop-shell-pushed-page"));

    // Closing serial 5 leaves 0 to 4, which are five pages, so serial 0 is back within the limit.
    click(window(), item(QStringLiteral("desktop-back")));
    ASSERT_EQ(depth(), 5);
    QQuickItem* rebuilt = nullptr;
    // Page 0 is built again from its component. Waiting keeps the test independent of whether that
    // happens at once or a little later.
    ASSERT_TRUE(test::waitUntil([&] { return (rebuilt = field(0)); }));
    EXPECT_EQ(field(4)->property("text").toString(), QStringLiteral("kept"));
    EXPECT_EQ(item(QStringLiteral("desktop-location"))->property("text").toString(), QStringLiteral("Page 4"));

    // A new page takes a new serial and starts empty.
    openForm(QStringLiteral("page-6"));
    // Six pages are stacked again, but the closed page's node has not come back for the new one.
    EXPECT_EQ(anyItem(QStringLiteral("desktop-stack-5")), nullptr);
    ASSERT_NE(field(6), nullptr);
    EXPECT_EQ(field(6)->property("text").toString(), QString());
}

TEST_F(DesktopShell, TheSidebarHighlightsTheKindOfTheDetailPageOnTop) {
    // Gives the number of the first selected entry, or -1 if none is selected. It reads the
    // sidebar's items and not the shell's tab, because the two may differ while a detail page is
    // on top.
    const auto selectedEntry = [&] {
        for (int tab = 0; tab < DesktopShellState::kTabCount; ++tab)
            if (item(QStringLiteral("desktop-nav-%1").arg(tab))->property("selected").toBool()) return tab;
        return -1;
    };
    // My list is neither Movies nor Series, so a highlight that merely followed the selected tab
    // would be noticed.
    click(window(), item(QStringLiteral("desktop-nav-6")));
    EXPECT_EQ(selectedEntry(), Tab::MyList);
    const MediaItemPtr heat = catalogItem(QStringLiteral("Heat"));
    const MediaItemPtr dark = catalogItem(QStringLiteral("Dark"));
    ASSERT_NE(heat, nullptr);
    ASSERT_NE(dark, nullptr);
    // The kind comes from the playlist import, and the expected highlight depends on it.
    ASSERT_EQ(dark->kind(), MediaKind::series);
    // Only the highlight and the title move to Movies; the selected tab underneath is still My
    // list.
    shell->openDetail(heat);
    EXPECT_EQ(selectedEntry(), Tab::Movies);
    EXPECT_EQ(item(QStringLiteral("desktop-location"))->property("text").toString(), QStringLiteral("Movies"));
    EXPECT_NE(item(QStringLiteral("desktop-movie-page")), nullptr);
    shell->openDetail(dark);
    EXPECT_EQ(selectedEntry(), Tab::Series);
    EXPECT_EQ(item(QStringLiteral("desktop-location"))->property("text").toString(), QStringLiteral("Series"));
    EXPECT_NE(item(QStringLiteral("desktop-series-page")), nullptr);
    // A page that is not a detail page brings the highlight back to the selected tab, although two
    // detail pages are still below it.
    openForm(QStringLiteral("help"));
    EXPECT_EQ(selectedEntry(), Tab::MyList);
}

// Two pages are stacked first, to show that the change of source empties the whole stack and not
// just its top.
TEST_F(DesktopShell, PagesCloseOnceAfterTheActiveSourceChanged) {
    openForm(QStringLiteral("source-settings"));
    openForm(QStringLiteral("category-editor"));
    // Adding a source also makes it the active one, which the next line confirms before the effect
    // on the pages is checked.
    test::await(controller->sources().addM3uFile(playlist(), QStringLiteral("Hotel list")), 30s);
    ASSERT_EQ(controller->sources().session().profile()->name, QStringLiteral("Hotel list"));
    // The pages may close some time after the import has finished, so this waits instead of
    // checking at once.
    ASSERT_TRUE(test::waitUntil([&] { return depth() == 0; }));
    EXPECT_TRUE(anyItem(QStringLiteral("desktop-tabs"))->isVisible());
    // A page opened for the new source stays.
    openForm(QStringLiteral("source-settings"));
    // There is nothing to wait for when a page should stay, so the event loop runs for a while to
    // let a late second close show itself.
    test::spin(100ms);
    EXPECT_EQ(depth(), 1);
}

TEST_F(DesktopShell, TheShellTakesTheFocusBackWhenTheFocusedControlGoes) {
    openForm(QStringLiteral("terms"));
    QQuickItem* button = item(QStringLiteral("page-button"));
    ASSERT_NE(button, nullptr);
    // The button must really hold the focus first, or its removal would prove nothing.
    button->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(button->hasActiveFocus());
    // The deletion happens in the event loop, which the wait below runs.
    button->deleteLater();
    ASSERT_TRUE(test::waitUntil([&] { return focusInside("desktop-shell-node"); }));
    // So the shortcuts still work.
    screen.key(Qt::Key_Comma, Qt::ControlModifier);
    // Selecting a tab also closes the open page, hence the depth of 0.
    EXPECT_EQ(shell->tab(), Tab::Settings);
    EXPECT_EQ(depth(), 0);
}

// ---- The key and mouse table ----

class DesktopShellKeys : public ShellFixture {};

// Runs every row in the same window: reset, prepare, send one input, let events settle, compare
// five results. State that the reset does not undo carries over to later rows, so their order
// matters.
TEST_F(DesktopShellKeys, EveryKeyAndMouseShortcutDoesWhatTheTableSays) {
    // What is set up before the input. The last two cases bring in something that can block a
    // shortcut: an open dialog, or a source form whose operation is still running.
    enum class Before { nothing, twoPages, fieldFocused, dialogOpen, formSaving };
    enum class Input { key, heldKey, mouseBack, toolbarBack, sidebarMovies };
    // The key is used only by the two key inputs; mouse and click rows fill it with Key_unknown.
    struct Case {
        const char* what;
        Before before;
        Input input;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int depth;          // pages stacked after
        int tab;            // the selected tab after
        int searches;       // palette openings
        bool fullScreen;    // the window's state after
        bool fieldFocused;  // the focus is still in the page's text field
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier, ctrl = Qt::ControlModifier, meta = Qt::MetaModifier,
                                alt = Qt::AltModifier, shift = Qt::ShiftModifier;
    // Read a row from left to right. For Escape in a text field, two pages are open with the focus
    // in the field; afterwards there are still 2 pages, Home is selected, no search was opened,
    // the window is normal and the field has lost the focus. The rows with a saving form must stay
    // last, because the held operation runs until TearDown.
    const Case cases[] = {
        {"Ctrl+K opens the search", Before::twoPages, Input::key, Qt::Key_K, ctrl, 2, Tab::Home, 1, false, false},
        {"Ctrl+F opens the search", Before::nothing, Input::key, Qt::Key_F, ctrl, 0, Tab::Home, 1, false, false},
        {"Meta+F opens the search", Before::nothing, Input::key, Qt::Key_F, meta, 0, Tab::Home, 1, false, false},
        {"a held Ctrl+K opens it too", Before::nothing, Input::heldKey, Qt::Key_K, ctrl, 0, Tab::Home, 1, false, false},
        {"Ctrl+Shift+K is no shortcut", Before::nothing, Input::key, Qt::Key_K, ctrl | shift, 0, Tab::Home, 0, false,
         false},
        {"Ctrl+comma selects Settings", Before::twoPages, Input::key, Qt::Key_Comma, ctrl, 0, Tab::Settings, 0, false,
         false},
        {"Meta+comma selects Settings", Before::nothing, Input::key, Qt::Key_Comma, meta, 0, Tab::Settings, 0, false,
         false},
        {"F11 toggles full screen", Before::nothing, Input::key, Qt::Key_F11, none, 0, Tab::Home, 0, true, false},
        {"F11 under a dialog does nothing", Before::dialogOpen, Input::key, Qt::Key_F11, none, 0, Tab::Home, 0, false,
         false},
        {"Escape closes the top page", Before::twoPages, Input::key, Qt::Key_Escape, none, 1, Tab::Home, 0, false,
         false},
        {"Escape without pages does nothing", Before::nothing, Input::key, Qt::Key_Escape, none, 0, Tab::Home, 0, false,
         false},
        {"Escape in a text field only leaves it", Before::fieldFocused, Input::key, Qt::Key_Escape, none, 2, Tab::Home,
         0, false, false},
        {"Meta+[ goes back", Before::twoPages, Input::key, Qt::Key_BracketLeft, meta, 1, Tab::Home, 0, false, false},
        {"Meta+Left goes back", Before::twoPages, Input::key, Qt::Key_Left, meta, 1, Tab::Home, 0, false, false},
        {"Alt+Left goes back", Before::twoPages, Input::key, Qt::Key_Left, alt, 1, Tab::Home, 0, false, false},
        {"a held Alt+Left goes back", Before::twoPages, Input::heldKey, Qt::Key_Left, alt, 1, Tab::Home, 0, false,
         false},
        {"Alt+Shift+Left is no shortcut", Before::twoPages, Input::key, Qt::Key_Left, alt | shift, 2, Tab::Home, 0,
         false, false},
        {"Alt+Left in a text field does nothing", Before::fieldFocused, Input::key, Qt::Key_Left, alt, 2, Tab::Home, 0,
         false, true},
        {"the mouse back button goes back", Before::twoPages, Input::mouseBack, Qt::Key_unknown, none, 1, Tab::Home, 0,
         false, false},
        {"the mouse back button without pages does nothing", Before::nothing, Input::mouseBack, Qt::Key_unknown, none,
         0, Tab::Home, 0, false, false},
        {"Escape while the form saves", Before::formSaving, Input::key, Qt::Key_Escape, none, 2, Tab::Home, 0, false,
         false},
        {"Alt+Left while the form saves", Before::formSaving, Input::key, Qt::Key_Left, alt, 2, Tab::Home, 0, false,
         false},
        {"Ctrl+comma while the form saves", Before::formSaving, Input::key, Qt::Key_Comma, ctrl, 2, Tab::Home, 0, false,
         false},
        {"the mouse back button while the form saves", Before::formSaving, Input::mouseBack, Qt::Key_unknown, none, 2,
         Tab::Home, 0, false, false},
        {"the toolbar's back while the form saves", Before::formSaving, Input::toolbarBack, Qt::Key_unknown, none, 2,
         Tab::Home, 0, false, false},
        {"a sidebar entry while the form saves", Before::formSaving, Input::sidebarMovies, Qt::Key_unknown, none, 0,
         Tab::Movies, 0, false, false},
    };
    // Declared outside the loop's switch, since the dialog is opened before the input and its
    // answer is read after the checks.
    QFuture<bool> question;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // From the Home tab without pages, the window not full screen.
        shell->select(Tab::Home);
        // The row before may have left full screen on. Its pages must be gone too, even when its
        // form was saving: each saving row opens two pages and most of them expect a depth of
        // exactly 2.
        if (fullScreen()) toggleFullScreen();
        // The window system may apply the change later, so the row starts only once the window
        // reports it.
        ASSERT_TRUE(test::waitUntil([&] { return !fullScreen(); }));
        // The counter grows over the whole test, so it is set back to make each row's number stand
        // alone.
        searches = 0;
        switch (c.before) {
            case Before::nothing: break;
            case Before::twoPages:
            case Before::fieldFocused:
                openForm(QStringLiteral("privacy"));
                openForm(QStringLiteral("terms"));
                // Both cases share the two pages; only this one also moves the focus into the
                // field of the top page.
                if (c.before == Before::fieldFocused) {
                    click(window(), item(QStringLiteral("page-field")));
                    ASSERT_TRUE(test::waitUntil([&] { return focusInside("page-field"); }));
                }
                break;
            case Before::dialogOpen:
                question = dialogs.confirm({"Sign out?", "", "Sign out", "Cancel"});
                // The dialog must be on screen before F11 is sent, otherwise the key would still
                // reach the shell and switch to full screen.
                ASSERT_TRUE(test::waitUntil([&] { return item(QStringLiteral("desktop-dialog-confirm")); }));
                break;
            // The form counts as saving when the source form is on top while a source operation
            // runs, so both are arranged here.
            case Before::formSaving:
                openForm(QStringLiteral("source-settings"));
                openForm(QStringLiteral("source-form"), QStringLiteral("Edit source"));
                // Only the first saving row starts the held refresh; the later ones find it still
                // running.
                if (!controller->sources().busy()) holdSourceOperation();
                // Checks the precondition itself. Without it, a row that expects nothing to happen
                // could not be told from one where the wrong thing was set up.
                ASSERT_TRUE(shell->formSaving());
                break;
        }
        switch (c.input) {
            case Input::key: screen.key(c.key, c.modifiers); break;
            case Input::heldKey: test::heldKey(window(), c.key, c.modifiers); break;
            case Input::mouseBack:
                // The point is near the middle of the 1280 by 800 window, so the click lands on
                // the page and not on the sidebar.
                QTest::mouseClick(&window(), Qt::BackButton, Qt::NoModifier, QPoint(700, 400));
                break;
            case Input::toolbarBack: click(window(), item(QStringLiteral("desktop-back"))); break;
            // The one way out of a saving form in this table: choosing an entry leaves for Movies
            // and drops both pages.
            case Input::sidebarMovies: click(window(), item(QStringLiteral("desktop-nav-2"))); break;
        }
        // Waits only when a change is expected. Rows that expect a normal window rely on the pause
        // below to reveal an unwanted switch.
        if (c.fullScreen) {
            ASSERT_TRUE(test::waitUntil([&] { return fullScreen(); }));
        }
        // Many rows expect that nothing happens, and this gives a delayed effect the time to
        // appear before the comparison.
        test::spin(50ms);
        EXPECT_EQ(depth(), c.depth);
        EXPECT_EQ(shell->tab(), c.tab);
        EXPECT_EQ(searches, c.searches);
        EXPECT_EQ(fullScreen(), c.fullScreen);
        EXPECT_EQ(focusInside("page-field"), c.fieldFocused);
        // The first Escape gave the focus to the shell and left both pages; now the same key
        // reaches the shell and takes the depth from 2 to 1.
        if (c.before == Before::fieldFocused && c.key == Qt::Key_Escape) {
            // The second Escape closes the page.
            EXPECT_TRUE(focusInside("desktop-shell-node"));
            screen.key(Qt::Key_Escape);
            EXPECT_EQ(depth(), 1);
        }
        // Escape answers the question with false. This also removes the dialog, which would
        // otherwise swallow the keys of the following rows.
        if (c.before == Before::dialogOpen) {
            screen.key(Qt::Key_Escape);
            EXPECT_FALSE(test::await(question));
        }
    }
    // Full screen back off with F11.
    screen.key(Qt::Key_F11);
    // The table only switches full screen on by key, and the reset leaves it through the fixture,
    // so switching off with F11 needs its own check.
    ASSERT_TRUE(test::waitUntil([&] { return fullScreen(); }));
    screen.key(Qt::Key_F11);
    EXPECT_TRUE(test::waitUntil([&] { return !fullScreen(); }));
}

// In the table the focus is in the shell or in a field when Escape arrives. Here it is moved to
// the window's root item, which lies above the shell, and the top page must close all the same.
TEST_F(DesktopShellKeys, EscapeWithTheFocusOnNoControlStillClosesTheTopPage) {
    openForm(QStringLiteral("privacy"));
    openForm(QStringLiteral("terms"));
    window().contentItem()->forceActiveFocus();  // a focus scope holds the focus, no control
    screen.key(Qt::Key_Escape);
    EXPECT_EQ(depth(), 1);
}

// ---- The page functions ----

class DesktopPages : public ShellFixture {};

TEST_F(DesktopPages, InsideTheShellTheyReachItsStackOutsideTheyAnswerFalse) {
    // The qualified name is needed because the test class above is also called DesktopPages and
    // hides the type.
    oxlen::DesktopPages pages;
    QQuickItem* inside = item(QStringLiteral("desktop-location"));
    // This item is in the same window but not below the shell, so being in the window is not
    // enough to reach the stack.
    QQuickItem outside;
    outside.setParentItem(window().contentItem());
    const QVariant heat = QVariant::fromValue(catalogItem(QStringLiteral("Heat")));
    const QVariant dark = QVariant::fromValue(catalogItem(QStringLiteral("Dark")));
    const QVariant news = QVariant::fromValue(catalogItem(QStringLiteral("News One")));
    // The playlist has no episode, so one is made by hand to cover a kind that has no detail page
    // of its own.
    MediaItemData episodeData;
    episodeData.id = QStringLiteral("ep");
    episodeData.name = QStringLiteral("Dark S01E01");
    episodeData.kind = MediaKind::episode;
    const QVariant episode = QVariant::fromValue(makeItem(episodeData));

    // Outside the shell each function answers false and leaves the stack alone, so a caller can
    // tell that it has to handle the request itself.
    EXPECT_FALSE(pages.inDesktopShell(&outside));
    EXPECT_FALSE(pages.openDesktopDetail(&outside, heat));
    EXPECT_FALSE(pages.closeSubPage(&outside, QStringLiteral("help")));
    EXPECT_FALSE(pages.openSubPage(&outside, QStringLiteral("help"), QJSValue(QStringLiteral("Help")), form()));
    EXPECT_EQ(depth(), 0);

    EXPECT_TRUE(pages.inDesktopShell(inside));
    // Inside the shell the item's kind decides: an episode and a live channel are refused, a movie
    // and a series are opened.
    EXPECT_FALSE(pages.openDesktopDetail(inside, episode));
    EXPECT_FALSE(pages.openDesktopDetail(inside, news));
    EXPECT_EQ(depth(), 0);
    EXPECT_TRUE(pages.openDesktopDetail(inside, heat));
    // The title item is looked up again after each change of the stack, so the call starts from
    // the one shown now.
    EXPECT_TRUE(pages.openDesktopDetail(item(QStringLiteral("desktop-location")), dark));
    EXPECT_EQ(depth(), 2);
    // The answer tells that a shell was reached, not that a page was closed: the top page is a
    // detail page and not "help", so the depth stays 2.
    EXPECT_TRUE(pages.closeSubPage(item(QStringLiteral("desktop-location")), QStringLiteral("help")));
    EXPECT_EQ(depth(), 2);

    // A sub page's title is a function read again when the language changes.
    const QJSValue title =
        screen.engine()
            .evaluate(QStringLiteral("(function (texts) { return function () { return texts.subPageAddSource } })"))
            .call({screen.engine().toScriptValue(&texts)});
    // The script's outer function only binds the texts; calling it gave the inner function. That
    // one reads the property on every call, so it returns the string of the language set at that
    // moment.
    ASSERT_TRUE(title.isCallable());
    EXPECT_TRUE(
        pages.openSubPage(item(QStringLiteral("desktop-location")), QStringLiteral("source-form"), title, form()));
    EXPECT_EQ(item(QStringLiteral("desktop-location"))->property("text").toString(), QStringLiteral("Add source"));
    texts.setLanguage(QStringLiteral("tr"));
    // The page stays open and its title changes in place, which a string fixed at opening could
    // not do.
    EXPECT_TRUE(test::waitUntil([&] {
        return item(QStringLiteral("desktop-location"))->property("text").toString() == QStringLiteral("Kaynak ekle");
    }));
    // Now the id matches the page on top, so the same call takes the depth from 3 to 2.
    EXPECT_TRUE(pages.closeSubPage(item(QStringLiteral("desktop-location")), QStringLiteral("source-form")));
    EXPECT_EQ(depth(), 2);
    // The series page is on top again, with its title in the new language too.
    EXPECT_EQ(item(QStringLiteral("desktop-location"))->property("text").toString(), QStringLiteral("Diziler"));
}

// ---- The sidebar ----

class Sidebar : public ShellFixture {};

TEST_F(Sidebar, RecentsShowTheirResumeTimeAndOpenOrResumeOnAClick) {
    LibraryFacade& library = controller->library();
    // Played from oldest to newest, so the list reads Alien, Heat, Ran, Up from the top. News One
    // is a live channel and is skipped, and the limit of three cuts off Up.
    for (const char* name : {"News One", "Up", "Ran", "Heat", "Alien"})
        test::await(library.markPlayed(*catalogItem(QString::fromLatin1(name)), std::nullopt));
    // 65 seconds become "1:05" in the row's text. Only Alien gets a position, so the other rows
    // offer details instead of resuming.
    test::await(library.saveResumePosition(*catalogItem(QStringLiteral("Alien")), 65s, std::nullopt));
    // The list follows the library with a delay, so the rows are read only after it has its three
    // entries.
    ASSERT_TRUE(test::waitUntil([&] { return sidebar->recents()->count() == 3; }));
    QQuickItem* label = item(QStringLiteral("desktop-recents-label"));
    ASSERT_NE(label, nullptr);
    // Every row has a detail text with the same object name, so the search starts from the row's
    // own item.
    const auto detail = [&](int row) {
        return test::findItem(item(QStringLiteral("desktop-recent-%1").arg(row)),
                              QStringLiteral("desktop-recent-detail"))
            ->property("text")
            .toString();
    };
    EXPECT_EQ(detail(0), QStringLiteral("1:05 · Resume"));
    EXPECT_EQ(detail(1), QStringLiteral("Movie · Details"));
    EXPECT_EQ(item(QStringLiteral("desktop-recent-3")), nullptr);  // Up, the fourth, does not show
    // The entry's label joins the name and the detail text.
    EXPECT_EQ(item(QStringLiteral("desktop-recent-0"))->property("label").toString(),
              QStringLiteral("Alien, 1:05 · Resume"));
    ASSERT_TRUE(screen.waitForFrames(2));
    screen.screenshot(QStringLiteral("desktop-shell-sidebar"));

    // The request to play is caught here and nothing is played; the variant stays empty if the
    // signal does not come.
    QVariant played;
    QObject::connect(sidebar.get(), &DesktopSidebarViewModel::playRequested, [&](const QVariant& i) { played = i; });
    click(window(), item(QStringLiteral("desktop-recent-0")));
    ASSERT_TRUE(played.canConvert<MediaItemPtr>());
    // Compared by pointer: the click must hand over the catalog's own item, not just one with the
    // same name.
    EXPECT_EQ(played.value<MediaItemPtr>(), catalogItem(QStringLiteral("Alien")));
    // Resuming goes out as a signal and opens no page, while the click on Heat below opens its
    // detail page and sends the highlight to Movies.
    EXPECT_EQ(depth(), 0);
    click(window(), item(QStringLiteral("desktop-recent-1")));
    ASSERT_EQ(depth(), 1);
    EXPECT_EQ(shell->pageStack().top()->entry.item, catalogItem(QStringLiteral("Heat")));
    EXPECT_TRUE(item(QStringLiteral("desktop-nav-2"))->property("selected").toBool());

    // Live channels alone make no group.
    test::await(library.clearWatchHistory());
    // The history is emptied first, so this channel is its only entry and the list must drop from
    // three rows to none.
    test::await(library.markPlayed(*catalogItem(QStringLiteral("News Two")), std::nullopt));
    ASSERT_TRUE(test::waitUntil([&] { return sidebar->recents()->count() == 0; }));
    EXPECT_EQ(item(QStringLiteral("desktop-recents-label")), nullptr);
}

// Works with two sources: one added from file content and the one SetUp added from an address. The
// menu offers an update only for the second kind.
TEST_F(Sidebar, TheSourceMenuSwitchesOrUpdatesAndKnowsALocalFile) {
    test::await(controller->sources().addM3uFile(playlist(), QStringLiteral("Hotel list")), 30s);
    // The source added last is the active one; the loop below finds the other by excluding this
    // id.
    const QString hotel = controller->sources().session().profile()->id;
    QString home;
    for (const PlaylistProfile& p : controller->sources().profiles())
        if (p.id != hotel) home = p.id;
    QQuickItem* card = item(QStringLiteral("desktop-source-card"));
    ASSERT_NE(card, nullptr);
    // The card may show the old source for a moment after the import, so its name is awaited
    // before the status is read.
    ASSERT_TRUE(test::waitUntil([&] {
        return test::findItem(card, QStringLiteral("desktop-source-name"))->property("text").toString() ==
               QStringLiteral("Hotel list");
    }));
    EXPECT_EQ(test::findItem(card, QStringLiteral("desktop-source-status"))->property("text").toString(),
              QStringLiteral("Connected · M3U"));

    // A local file: no "Update now", no divider; the active source has its mark.
    click(window(), card);
    QQuickItem* homeEntry = nullptr;
    // Entries are named after the profile's id. Waiting for one proves that the menu is open,
    // which the null checks that follow depend on.
    ASSERT_TRUE(test::waitUntil([&] { return (homeEntry = item(QStringLiteral("desktop-source-") + home)); }));
    EXPECT_EQ(item(QStringLiteral("desktop-source-refresh")), nullptr);
    // The mark is its own item per source, so it can be checked that one entry has it and the
    // other does not.
    EXPECT_NE(item(QStringLiteral("source-active-") + hotel), nullptr);
    EXPECT_EQ(item(QStringLiteral("source-active-") + home), nullptr);
    // It opens above the card.
    EXPECT_LE(homeEntry->mapToScene({0, homeEntry->height()}).y(), card->mapToScene({0, 0}).y());
    ASSERT_TRUE(screen.waitForFrames(2));
    screen.screenshot(QStringLiteral("desktop-shell-source-menu"));

    // Choosing the active one changes nothing; another switches and shows Home.
    click(window(), item(QStringLiteral("desktop-source-") + hotel));
    // Nothing should change, so there is no event to wait for; the pause gives a wrong switch the
    // time to happen.
    test::spin(100ms);
    EXPECT_EQ(controller->sources().session().profile()->id, hotel);
    // Moves away from Home first, otherwise the later check for the Home tab would pass without
    // the switch doing anything.
    click(window(), item(QStringLiteral("desktop-nav-3")));
    click(window(), card);
    // The menu closed with the choice before, so it was opened again and its entry must appear
    // before it can be clicked.
    ASSERT_TRUE(test::waitUntil([&] { return item(QStringLiteral("desktop-source-") + home); }));
    click(window(), item(QStringLiteral("desktop-source-") + home));
    // Switching loads the other source, hence the same long limit as for an import.
    ASSERT_TRUE(test::waitUntil([&] { return controller->sources().session().profile()->id == home; }, 30s));
    // The tab may follow the change of source a little later, so it is awaited separately.
    EXPECT_TRUE(test::waitUntil([&] { return shell->tab() == Tab::Home; }));

    // An address: "Update now", greyed while a source operation runs.
    holdSourceOperation();
    // The source from the address is active now, so the held refresh applies to it and its entry
    // for updating appears in the menu.
    click(window(), card);
    QQuickItem* update = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (update = item(QStringLiteral("desktop-source-refresh"))); }));
    // The entry stays visible while the operation runs and is only disabled.
    EXPECT_FALSE(update->isEnabled());
    screen.key(Qt::Key_Escape);
}

}  // namespace
}  // namespace oxlen::desktop_views
