// The continue menu on a real window: on the home's cards it resumes or removes the entry, on the
// sidebar's resuming rows it only removes; the removal's toast offers Undo for 5 s on the manual
// timers, and its Undo still works once the row that opened the menu is gone.
#include "home_views_fixture.h"

#include <QPointer>

namespace oxlen {
namespace {

using namespace std::chrono_literals;

class ContinueMenu : public test::HomeViews {
protected:
    QStringList menuEntries() {
        QStringList out;
        for (const char* key : {"resume", "remove"})
            if (shows(QStringLiteral("desktop-continue-menu-") + key)) out << key;
        return out;
    }
};

TEST_F(ContinueMenu, TheHomeCardResumesOrRemovesAndItsUndoLastsFiveSeconds) {
    fill();
    ASSERT_TRUE(show());
    const MediaItemPtr movie = named("Dark Night");
    const QString card = "desktop-continue-" + movie->id();

    click(item(card), Qt::RightButton, {40, 30});
    EXPECT_EQ(menuEntries(), (QStringList{"resume", "remove"}));
    click(item("desktop-continue-menu-resume"));
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].item->id(), movie->id());
    EXPECT_EQ(played[0].mode, PlayerStartMode::resume);
    EXPECT_TRUE(menuEntries().isEmpty()) << "the menu closes on a choice";

    click(item(card), Qt::RightButton, {40, 30});
    click(item("desktop-continue-menu-remove"));
    test::await(home->lastRemoval());
    settle();
    ASSERT_TRUE(screen->waitForFrames(2));
    EXPECT_EQ(library().resumePosition(*movie), 0);
    EXPECT_FALSE(shows(card));
    EXPECT_EQ(toastText(), "Removed from Continue Watching.");
    test::spin(400ms);  // the toast's entrance runs on real time
    ASSERT_TRUE(screen->waitForFrames(2));
    test::ScreenWindow::screenshot("home-undo-toast", screen->grab());

    // Still offered a moment before the five seconds are up; Undo brings the card back.
    timers.advance(4900ms);
    settle();
    QQuickItem* undo = toastButton("Undo");
    ASSERT_TRUE(undo);
    click(undo);
    test::await(home->removal().lastUndo());
    settle();
    ASSERT_TRUE(screen->waitForFrames(2));
    EXPECT_EQ(library().resumePosition(*movie), 65000);
    EXPECT_TRUE(shows(card));

    // Left for five seconds, the offer goes and the entry stays removed.
    click(item(card), Qt::RightButton, {40, 30});
    click(item("desktop-continue-menu-remove"));
    test::await(home->lastRemoval());
    settle();
    ASSERT_TRUE(toasts.current());
    QPointer<Toast> offer = toasts.current();
    timers.advance(5000ms);
    settle();
    EXPECT_TRUE(!offer || offer->phase() != Toast::Phase::Shown);
    timers.advance(1000ms);
    settle();
    ASSERT_TRUE(screen->waitForFrames(2));
    EXPECT_EQ(toastButton("Undo"), nullptr);
    EXPECT_EQ(library().resumePosition(*movie), 0);
}

TEST_F(ContinueMenu, TheSidebarsRowOnlyRemovesAndItsUndoOutlivesTheRow) {
    // Opened without a position, then a movie watched to 65 s: the latter is the first row.
    test::await(library().markPlayed(*named("Vizyon One"), std::nullopt));
    watch(named("Dark Night"), 65s);
    ASSERT_TRUE(show(true));
    ASSERT_TRUE(shows("desktop-recent-0") && shows("desktop-recent-1"));

    // A row that opens its item offers no menu.
    click(item("desktop-recent-1"), Qt::RightButton);
    EXPECT_TRUE(menuEntries().isEmpty());

    QPointer<QQuickItem> row = item("desktop-recent-0");
    ASSERT_TRUE(row && row->property("resumes").toBool());
    click(row, Qt::RightButton, {60, 20});
    EXPECT_EQ(menuEntries(), QStringList{"remove"}) << "no Resume without the row's play action";
    test::ScreenWindow::screenshot("home-continue-menu-sidebar", screen->grab());
    click(item("desktop-continue-menu-remove"));
    test::await(sidebar->removal()->lastRemoval());
    settle();
    ASSERT_TRUE(test::waitUntil([&] { return row.isNull(); })) << "the row goes with the entry";
    EXPECT_EQ(library().resumePosition(*named("Dark Night")), 0);
    EXPECT_FALSE(item("desktop-recent-0")->property("resumes").toBool());
    EXPECT_EQ(toastText(), "Removed from Continue Watching.");

    QQuickItem* undo = toastButton("Undo");
    ASSERT_TRUE(undo);
    click(undo);
    test::await(sidebar->removal()->lastUndo());
    settle();
    ASSERT_TRUE(screen->waitForFrames(2));
    EXPECT_EQ(library().resumePosition(*named("Dark Night")), 65000);
    EXPECT_TRUE(item("desktop-recent-0")->property("resumes").toBool());
}

}  // namespace
}  // namespace oxlen
