// The desktop shell's state over the application's real state and session: tabs, the page stack
// and its serials, the source form that holds the screen while a source operation runs, the
// sidebar's highlight, the title, and the pages that close after the active source changed.
#include "features/desktop/desktop_shell_state.h"

#include "features/desktop/desktop_menu_registry.h"

#include "core/models/app_session.h"
#include "core/services/app/app_state.h"
#include "l10n/app_texts.h"

#include "support/futures.h"
#include "support/qstring_printer.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace oxlen {
namespace {

using Tab = DesktopShellState::Tab;

// Kind and name are enough here: the kind decides the sidebar's highlight, and stackIds() reads
// the name.
MediaItemPtr item(MediaKind kind, const char* name) {
    MediaItemData data;
    data.id = QString::fromLatin1(name);
    data.name = QString::fromLatin1(name);
    data.kind = kind;
    return makeItem(data);
}

class DesktopShellStateTest : public ::testing::Test {
protected:
    void page(const char* id) { shell.openPage(DesktopSubPage{QString::fromLatin1(id), nullptr, nullptr}); }
    // Lists the stack from the bottom up. A slot holds either a page or an item, so the item is
    // read only when the page is null.
    QStringList stackIds() const {
        QStringList ids;
        for (const DesktopStackSlot& slot : shell.pageStack().stackSlots())
            ids << (slot.entry.page ? slot.entry.page->id : slot.entry.item->name());
        return ids;
    }
    QList<int> serials() const {
        QList<int> out;
        for (const DesktopStackSlot& slot : shell.pageStack().stackSlots()) out << slot.serial;
        return out;
    }
    // The session changes before the notification, so whoever reads it on being notified finds the
    // new source. nullopt leaves the session without a profile.
    void setSource(std::optional<QString> id) {
        if (id) {
            PlaylistProfile profile;
            profile.id = *id;
            profile.name = *id;
            session.setProfile(profile);
        } else {
            session.setProfile(std::nullopt);
        }
        state.notify(AppDomain::source);
    }
    void setBusy(bool busy) {
        session.setBusy(busy);
        state.notify(AppDomain::operation);
    }

    AppState state{[] {}};
    AppSession session;
    AppTexts texts{AppLanguage::en};
    int fullScreenToggles = 0;
    // Declared last: it is built from the members above and is destroyed before them.
    DesktopShellState shell{{state, session, texts, [this] { ++fullScreenToggles; }}};
};

TEST_F(DesktopShellStateTest, SelectingATabEmptiesTheStackAlsoForTheSelectedTab) {
    EXPECT_EQ(shell.tab(), Tab::Home);
    EXPECT_EQ(shell.visitedTabs(), QList<int>({Tab::Home}));
    page("help");
    shell.openDetail(item(MediaKind::movie, "Heat"));
    // Connected after the pushes, so it counts only what the selections below cause.
    QSignalSpy tab(&shell, &DesktopShellState::tabChanged);
    shell.select(Tab::Home);
    EXPECT_TRUE(shell.stackEmpty());
    EXPECT_EQ(tab.count(), 0);

    shell.select(Tab::Series);
    shell.select(Tab::LiveTv);
    shell.select(Tab::Series);
    // Tabs are listed in the order of their first visit. The return to Series adds no entry,
    // though it is the third change of tab.
    EXPECT_EQ(shell.visitedTabs(), QList<int>({Tab::Home, Tab::Series, Tab::LiveTv}));
    EXPECT_EQ(tab.count(), 3);
    // Numbers outside the range of tabs are ignored.
    shell.select(7);
    shell.select(-1);
    EXPECT_EQ(shell.tab(), Tab::Series);
}

TEST_F(DesktopShellStateTest, PushesTakeTheNextSerialAndClosingNeverGivesOneBack) {
    QSignalSpy focus(&shell, &DesktopShellState::focusShellRequested);
    page("help");
    page("privacy");
    EXPECT_EQ(serials(), QList<int>({0, 1}));
    shell.closeDetail();
    page("terms");
    EXPECT_EQ(stackIds(), QStringList({"help", "terms"}));
    // The closed privacy page had serial 1. The next push takes 2, so a serial never names two
    // different pages.
    EXPECT_EQ(serials(), QList<int>({0, 2}));
    // The same page may be pushed twice.
    page("terms");
    EXPECT_EQ(serials(), QList<int>({0, 2, 3}));
    // Every push and every close that removed a page focuses the shell.
    EXPECT_EQ(focus.count(), 5);
    // Three pages go at once but focus the shell once. The two calls after it find an empty stack
    // and stay silent, hence 6.
    shell.closeAllDetails();
    shell.closeAllDetails();
    shell.closeDetail();
    EXPECT_EQ(focus.count(), 6);
}

TEST_F(DesktopShellStateTest, ClosePageRemovesTheTopmostPageWithThatIdWhereverItLies) {
    page("help");
    page("source-settings");
    page("help");
    page("privacy");
    shell.closePage(QStringLiteral("help"));
    EXPECT_EQ(stackIds(), QStringList({"help", "source-settings", "privacy"}));
    // Serial 2 is gone, the upper of the two help pages, although privacy lay above it.
    EXPECT_EQ(serials(), QList<int>({0, 1, 3}));
    shell.closePage(QStringLiteral("category-editor"));
    EXPECT_EQ(stackIds().size(), 3);
}

TEST_F(DesktopShellStateTest, TheSavingSourceFormHoldsTheScreenButTabsStillSelect) {
    page("source-settings");
    page("source-form");
    EXPECT_FALSE(shell.formSaving());
    // Saving is derived from two things together: the session is busy and the source form is the
    // topmost page.
    setBusy(true);
    EXPECT_TRUE(shell.formSaving());

    shell.closeDetail();
    EXPECT_TRUE(shell.back());  // handled, although refused
    shell.escape(false);
    shell.openSettingsShortcut();
    EXPECT_EQ(stackIds(), QStringList({"source-settings", "source-form"}));
    EXPECT_EQ(shell.tab(), Tab::Home);

    // Busy below another page: the form does not save on top.
    page("help");
    EXPECT_FALSE(shell.formSaving());
    // With help on top the close is not refused, and it uncovers the form, which holds the screen
    // again.
    shell.closeDetail();
    EXPECT_TRUE(shell.formSaving());

    // Closing by id does not ask; nor does a tab.
    page("source-form");
    shell.closePage(QStringLiteral("source-form"));
    EXPECT_EQ(stackIds(), QStringList({"source-settings", "source-form"}));
    shell.select(Tab::Downloads);
    EXPECT_TRUE(shell.stackEmpty());
    // The session is still busy, but there is no form left to hold the screen.
    EXPECT_FALSE(shell.formSaving());

    page("source-form");
    setBusy(false);
    EXPECT_FALSE(shell.formSaving());
    shell.openSettingsShortcut();
    EXPECT_EQ(shell.tab(), Tab::Settings);
    EXPECT_TRUE(shell.stackEmpty());
}

TEST_F(DesktopShellStateTest, TheSidebarHighlightsMoviesOrSeriesForADetailPageOnTop) {
    // None of the cases expects My list, so a highlight that comes from the detail page cannot be
    // mistaken for the selected tab's.
    shell.select(Tab::MyList);
    struct Case {
        const char* what;
        MediaKind kind;
        int selected;
    };
    for (const Case& c :
         {Case{"a movie", MediaKind::movie, Tab::Movies}, Case{"a series", MediaKind::series, Tab::Series},
          Case{"an episode", MediaKind::episode, Tab::Movies}, Case{"a channel", MediaKind::live, Tab::Movies}}) {
        SCOPED_TRACE(c.what);
        shell.openDetail(item(c.kind, c.what));
        EXPECT_EQ(shell.sidebarSelection(), c.selected);
        // Only the topmost entry counts: a plain page over the detail gives the highlight back to
        // the selected tab.
        page("help");
        EXPECT_EQ(shell.sidebarSelection(), Tab::MyList);
        shell.closeAllDetails();
        EXPECT_EQ(shell.sidebarSelection(), Tab::MyList);
    }
}

TEST_F(DesktopShellStateTest, HelpIsNotPushedOnItself) {
    shell.openHelp();
    shell.openHelp();
    EXPECT_EQ(stackIds(), QStringList({"help"}));
    page("privacy");
    // Only the top is compared, so the help page below privacy does not prevent a second one.
    shell.openHelp();
    EXPECT_EQ(stackIds(), QStringList({"help", "privacy", "help"}));
    EXPECT_EQ(shell.pages()->data(shell.pages()->index(0), DesktopPageStack::TitleRole).toString(),
              QStringLiteral("Help"));
}

TEST_F(DesktopShellStateTest, TheTitleIsTheSelectedTabsInTheLanguageInEffect) {
    const char* titles[] = {"Home", "Live TV", "Movies", "Series", "Downloads", "Settings", "My list"};
    // The titles stand in the order of the tab numbers. The loop leaves the last tab, My list,
    // selected, and the German title below relies on that.
    for (int i = 0; i < DesktopShellState::kTabCount; ++i) {
        shell.select(i);
        EXPECT_EQ(shell.location(), QString::fromUtf8(titles[i]));
    }
    // Gives the page model a row whose title must follow the language. The location stays the
    // tab's title with help on top.
    shell.openHelp();
    QSignalSpy location(&shell, &DesktopShellState::locationChanged);
    QSignalSpy titles2(shell.pages(), &QAbstractItemModel::dataChanged);
    texts.setLanguage(QStringLiteral("de"));
    EXPECT_EQ(shell.location(), QStringLiteral("Meine Liste"));
    EXPECT_EQ(location.count(), 1);
    EXPECT_GE(titles2.count(), 1);
    EXPECT_EQ(shell.pages()->data(shell.pages()->index(0), DesktopPageStack::TitleRole).toString(),
              QStringLiteral("Hilfe"));
}

TEST_F(DesktopShellStateTest, AChangeOfTheActiveSourceClosesEveryPageOnTheNextTurn) {
    // Set while no page is open. The two pages pushed after it, before events are processed, stay.
    setSource(QStringLiteral("home"));
    page("source-settings");
    shell.openDetail(item(MediaKind::series, "Dark"));
    // A notification alone closes nothing; the source's id has to differ from the one before.
    state.notify(AppDomain::catalog | AppDomain::source);  // the same source
    QCoreApplication::processEvents();
    EXPECT_EQ(stackIds().size(), 2);

    setSource(QStringLiteral("hotel"));
    EXPECT_EQ(stackIds().size(), 2);  // closed after the frame that shows the change
    QCoreApplication::processEvents();
    EXPECT_TRUE(shell.stackEmpty());

    // A page opened afterwards for the new source stays.
    page("help");
    state.notify(AppDomain::source);
    QCoreApplication::processEvents();
    EXPECT_EQ(stackIds(), QStringList({"help"}));

    // No active source is a change too.
    setSource(std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shell.stackEmpty());
}

TEST_F(DesktopShellStateTest, EscapeFromOutsideTheShellClosesOnlyOnAKeyDownOverTheCurrentRoute) {
    EXPECT_FALSE(shell.handleEscapeOutside(true, false));  // nothing stacked
    page("help");
    page("terms");
    // Each of the three refusals differs from the accepted call further down in one point: the
    // first flag, the second flag, or the route. Both pages survive them.
    EXPECT_FALSE(shell.handleEscapeOutside(false, false));
    EXPECT_FALSE(shell.handleEscapeOutside(true, true));
    shell.setRouteCurrent(false);
    EXPECT_FALSE(shell.handleEscapeOutside(true, false));
    // Unlike on the saving form, where back() reports the press as handled, here it reports that
    // nothing was done.
    EXPECT_FALSE(shell.back());
    shell.toggleFullScreen();
    EXPECT_EQ(fullScreenToggles, 0);
    shell.setRouteCurrent(true);
    EXPECT_TRUE(shell.handleEscapeOutside(true, false));
    EXPECT_EQ(stackIds(), QStringList({"help"}));
    shell.toggleFullScreen();
    EXPECT_EQ(fullScreenToggles, 1);
}

TEST_F(DesktopShellStateTest, WithoutAMenuRegistryNothingIsAttachedOrDetached) {
    DesktopMenuBar bar;
    QObject below(&bar);
    // No scope publishes the bar's registry, so maybeOf() gives null and the shell is built
    // without one.
    auto alone = std::make_unique<DesktopShellState>(
        DesktopShellState::Parts{state, session, texts, {}, DesktopMenuRegistry::maybeOf(&below)});
    EXPECT_FALSE(alone->menuAttached());
    // Destroyed while the bar still lives, so that the registry can be asked afterwards.
    alone.reset();
    EXPECT_EQ(bar.registry().shell(), nullptr);
}

TEST_F(DesktopShellStateTest, APlatformMenuReachesTheShellOnlyWhileItsRouteIsCurrent) {
    DesktopMenuRegistry registry;
    auto withMenu = std::make_unique<DesktopShellState>(DesktopShellState::Parts{state, session, texts, {}, &registry});
    ASSERT_NE(registry.shell(), nullptr);
    EXPECT_FALSE(registry.shell()->closeTop());  // nothing stacked
    registry.shell()->openHelp();
    EXPECT_EQ(withMenu->pageStack().count(), 1);
    // The commands stay attached while the route is covered but do nothing: the tab remains Home
    // and the help page stays, for closeTop() to close once the route is current again.
    withMenu->setRouteCurrent(false);
    registry.shell()->openSettings();
    EXPECT_FALSE(registry.shell()->closeTop());
    EXPECT_EQ(withMenu->tab(), Tab::Home);
    withMenu->setRouteCurrent(true);
    EXPECT_TRUE(registry.shell()->closeTop());
    EXPECT_TRUE(withMenu->stackEmpty());
    // The shell's destruction detaches its commands, so the registry, which outlives it here,
    // keeps none that would reach a destroyed shell.
    withMenu.reset();
    EXPECT_EQ(registry.shell(), nullptr);
}

}  // namespace
}  // namespace oxlen
