// The desktop settings frame in a real window: the navigation as a column from 760 px and as a
// strip below, clicks that scroll a card to the top, the scroll-spy, the strip following it, and
// every row kind with its colours, its action and its keyboard behaviour.
#include "desktop_views_support.h"
#include "support/futures.h"
#include "support/qstring_printer.h"
#include "support/screen/pixels.h"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

namespace oxlen::desktop_views {
namespace {

using test::opaque;

using test::click;
using test::shownItem;

// Six sections with every row kind; what the rows' actions are told goes into `calls`.
const char* const kPage = R"(
import QtQuick
import Oxlen

Rectangle {
    id: root
    property var calls: []
    function note(what) { root.calls = root.calls.concat([what]) }
    color: DesktopTokens.pageBackground
    property bool scoped: DesktopSettingsScope.active()

    DesktopSettingsPage {
        objectName: "page"
        anchors.fill: parent
        sections: [
            DesktopSettingsSection {
                sectionId: "general"; title: "General"; icon: Icons.tune
                DesktopSettingsRow {
                    objectName: "open"; title: "Language"; value: "English"; showChevron: true; action: () => root.note("open")
                    property bool scoped: DesktopSettingsScope.active()
                }
                DesktopSwitchRow { objectName: "switch"; title: "Resume automatically"; subtitle: "Continue where you stopped"; value: true; onToggled: v => root.note("switch " + v) }
                DesktopOptionRow {
                    objectName: "option"; title: "Start page"; subtitle: "What opens first"; value: "home"
                    options: [ { value: "home", label: "Home" }, { value: "live", label: "Live TV" } ]
                    onChosen: v => root.note("option " + v)
                }
                DesktopSettingsRow {
                    title: "Player"; subtitle: "How videos fit the window"
                    trailing: DesktopMenuField {
                        objectName: "menu"; label: "Video fit"; value: "fit"
                        options: [ { value: "fit", label: "Fit" }, { value: "fill", label: "Fill" }, { value: "stretch", label: "Stretch" } ]
                        onChosen: v => root.note("menu " + v)
                    }
                }
            },
            DesktopSettingsSection {
                sectionId: "playback"; title: "Playback"; icon: Icons.play
                DesktopSettingsRow { objectName: "disabled"; title: "Hardware decoding"; subtitle: "Not available"; enabled: false; showChevron: true; action: () => root.note("disabled") }
                DesktopSettingsRow { objectName: "destructive"; title: "Clear watch data"; subtitle: "Positions and history"; destructive: true; enabled: false; action: () => root.note("destructive") }
                DesktopSettingsRow {
                    objectName: "trailing"; title: "Buffer"; showChevron: true; action: () => root.note("trailing")
                    trailing: DesktopSmallButton { objectName: "reset"; label: "Reset"; icon: Icons.refresh; action: () => root.note("reset") }
                }
                DesktopSettingsRow { objectName: "inert"; title: "Version"; value: "0.1.0"; showChevron: true }
                DesktopSettingsRow {
                    title: "Subtitle size"
                    trailing: DesktopMenuField { objectName: "menuNoMatch"; label: "Size"; value: "huge"; options: [ { value: "small", label: "Small" } ] }
                }
            },
            DesktopSettingsSection {
                sectionId: "subtitles"; title: "Subtitles"; icon: Icons.subtitles
                DesktopSwitchRow { title: "Show subtitles"; subtitle: "When the stream has them"; value: false }
                DesktopSettingsRow { title: "Account"; subtitle: "Signed out"; showChevron: true; action: () => root.note("account") }
                DesktopSettingsRow { title: "Languages"; value: "English, German"; showChevron: true; action: () => root.note("languages") }
            },
            DesktopSettingsSection {
                sectionId: "source"; title: "Sources"; icon: Icons.playlist
                DesktopSourceHeader {
                    objectName: "sourceHeader"; name: "Home server"; summary: "Xtream Codes API · 1,204 channels"; statusLabel: "Connected"; healthy: true
                    actions: [
                        DesktopSmallButton { label: "Refresh"; icon: Icons.refresh; action: () => root.note("refresh") },
                        DesktopSmallButton { label: "Remove"; icon: Icons.trash; destructive: true; action: () => root.note("remove") },
                        DesktopSmallButton { objectName: "noAction"; label: "Rename"; icon: Icons.edit }
                    ]
                }
                DesktopSourceHeader { objectName: "problemHeader"; name: "Hotel playlist"; summary: "M3U Playlist"; statusLabel: "Expired"; healthy: false }
            },
            DesktopSettingsSection {
                sectionId: "downloads"; title: "Downloads"; icon: Icons.download
                DesktopSwitchRow { title: "Only on Wi-Fi"; subtitle: "Pause on mobile data"; value: true }
                DesktopSettingsRow { title: "Folder"; value: "~/Videos/Oxlen"; showChevron: true; action: () => root.note("folder") }
            },
            DesktopSettingsSection {
                sectionId: "about"; title: "About"; icon: Icons.info
                DesktopSettingsRow { title: "Privacy policy"; showChevron: true; action: () => root.note("privacy") }
            }
        ]
    }
}
)";

// Loads the settings page into a window of its own for each test and keeps pointers to the parts
// the tests measure. The tests drive the page with clicks, keys or by setting contentY, then read
// the result back from QML properties, from grabbed pixels and from the list of calls the page
// notes down. The pointers own nothing: they point into the scene that `screen` loaded.
class SettingsFrame : public ::testing::Test {
protected:
    // The order matters: the items exist once the page is loaded, and key presses and focus checks
    // need a window that is shown and active. A failed ASSERT here makes GoogleTest skip the test
    // body, so the tests use the pointers without checking them again.
    void SetUp() override {
        root = screen.loadText(kPage);
        ASSERT_NE(root, nullptr) << screen.errors().toStdString();
        ASSERT_TRUE(screen.show());
        ASSERT_TRUE(screen.activate());
        page = test::findItem(root, QStringLiteral("page"));
        ASSERT_NE(page, nullptr);
        content = test::findItem(root, QStringLiteral("desktop-settings-content"));
        strip = test::findItem(root, QStringLiteral("desktop-settings-nav"));
        ASSERT_NE(content, nullptr);
        ASSERT_NE(strip, nullptr);
    }

    QQuickWindow& window() { return screen.window(); }
    // Read afresh from the page on each call. Its "current" is the selected section's id and its
    // "jumping" is true while a click's scroll runs. QObject::property gives an invalid value for
    // an unknown name, which reads as false or an empty string, so a renamed property would end
    // the waits on "jumping" at once.
    QObject* navigation() { return page->property("navigation").value<QObject*>(); }
    QString current() { return navigation()->property("current").toString(); }
    // Searches below the page's root, so it does not reach an open menu's entries, which sit in
    // the window's overlay; those need shownItem.
    QQuickItem* item(const QString& name) { return test::findItem(root, name); }
    // The id is the section's sectionId: "general" looks for desktop-settings-card-general, and
    // entry() for desktop-settings-nav-general.
    QQuickItem* card(const char* id) { return item(QStringLiteral("desktop-settings-card-") + QLatin1String(id)); }
    QQuickItem* entry(const char* id) { return item(QStringLiteral("desktop-settings-nav-") + QLatin1String(id)); }
    // The live position: while a scroll is under way, two reads can differ.
    double contentY() { return content->property("contentY").toDouble(); }
    // The furthest the content scrolls: its full height less the visible part. A card whose top
    // lies beyond this cannot come to the top of the view.
    double maxContentY() { return content->property("contentHeight").toDouble() - content->height(); }
    // What the actions noted, oldest first, since note() appends to the end of the list.
    QStringList calls() { return root->property("calls").toStringList(); }
    // Changes the width and keeps the height at 700, then waits until the page has taken the new
    // width, because the layout follows the window's resize. The ASSERT leaves only this helper
    // when it fails; the test that called it goes on.
    void resize(int width) {
        window().resize(width, 700);
        ASSERT_TRUE(test::waitUntil([&] { return page->width() == width; }));
    }

    // At 1100 wide the page starts with the navigation as a column, so a test that needs the strip
    // has to resize first.
    test::ScreenWindow screen{QSize(1100, 700)};
    QQuickItem* root = nullptr;
    QQuickItem* page = nullptr;
    QQuickItem* content = nullptr;
    QQuickItem* strip = nullptr;
};

TEST_F(SettingsFrame, NavigationIsAColumnFrom760PxAndAStripBelow) {
    // One pixel below the switch at 760, so together with the next resize this pins the exact
    // width at which the layout changes.
    resize(759);
    EXPECT_EQ(strip->height(), 48);
    EXPECT_EQ(strip->x(), 28);
    // The strip's height and a gap of 8 put the content at 56.
    EXPECT_EQ(content->y(), 48 + 8);
    EXPECT_EQ(content->x(), 28);
    // The entries stand in one row.
    EXPECT_EQ(entry("general")->y(), entry("about")->y());
    EXPECT_GT(entry("about")->x(), entry("general")->x());

    resize(760);
    EXPECT_EQ(strip->width(), 200);
    EXPECT_EQ(strip->x(), 28);
    // Margin, navigation and gap: the content starts at 256. It also moves up to 0, as no strip
    // stands above it now.
    EXPECT_EQ(content->x(), 28 + 200 + 28);
    EXPECT_EQ(content->y(), 0);
    // In a column, each entry as wide as it.
    EXPECT_EQ(entry("general")->x(), entry("about")->x());
    EXPECT_EQ(entry("general")->width(), 200);
    EXPECT_GE(entry("general")->height(), 48);

    // Wider than 720 plus the navigation: the cards keep 720 and stick to the left.
    resize(1400);
    // 1400 less the 256 on the left leaves 1144, well over 720, so it is the cap that sets the
    // width here.
    EXPECT_EQ(card("general")->width(), 720);
    EXPECT_EQ(card("general")->mapToScene({0, 0}).x(), 28 + 200 + 28);
}

TEST_F(SettingsFrame, AClickSelectsAtOnceAndScrollsTheCardToTheTop) {
    click(window(), entry("subtitles"));
    // Selected before the scroll has ended.
    EXPECT_EQ(current(), QStringLiteral("subtitles"));
    // Read straight after the click, with no wait between: the content has not arrived yet
    // although the selection has already changed.
    EXPECT_LT(contentY(), card("subtitles")->y());
    ASSERT_TRUE(test::waitUntil([&] { return !navigation()->property("jumping").toBool(); }));
    // The target is the card's top, or the end of the content if that comes first. Waiting for
    // "jumping" to clear comes before this, as the position is compared exactly.
    EXPECT_EQ(contentY(), std::min(card("subtitles")->y(), maxContentY()));
    EXPECT_GT(contentY(), card("playback")->y());

    // The short last section cannot reach the top: the content ends, and it stays selected.
    click(window(), entry("about"));
    ASSERT_TRUE(test::waitUntil([&] { return !navigation()->property("jumping").toBool(); }));
    EXPECT_EQ(contentY(), maxContentY());
    // At the end of the content the last card's top is still more than 24 px below the view's top,
    // so the 24 px rule alone would not select it.
    EXPECT_LT(contentY(), card("about")->y() - 24);
    EXPECT_EQ(current(), QStringLiteral("about"));

    // Two quick clicks: the second wins, and the end of the first (cut short) does not resume
    // the scroll-spy on the way.
    click(window(), entry("general"));
    // Sent without waiting, so the scroll to "general" is still running when this one starts.
    click(window(), entry("playback"));
    EXPECT_EQ(current(), QStringLiteral("playback"));
    // Still true after the second click: the first scroll being cut short must not clear the flag
    // that belongs to the second.
    EXPECT_TRUE(navigation()->property("jumping").toBool());
    ASSERT_TRUE(test::waitUntil([&] { return !navigation()->property("jumping").toBool(); }));
    EXPECT_EQ(contentY(), std::min(card("playback")->y(), maxContentY()));
    EXPECT_EQ(current(), QStringLiteral("playback"));
}

// Sets contentY directly, as a scroll without a click would, and reads the selection right after,
// so the selection has to follow in the same step and not a frame later.
TEST_F(SettingsFrame, ScrollingSelectsTheCardWhoseTopCameWithin24Px) {
    struct Case {
        const char* name;
        double below;  // the playback card's top below the viewport's top
        const char* selected;
    };
    // With the playback card at 400, for example, 24 gives a contentY of 376 and the card counts
    // as reached, while 25 gives 375 and "general" stays. The order has a use: the second case
    // must take the selection back from "playback" and the third must bring it forward again.
    for (const Case& c : {Case{"24 px", 24, "playback"}, Case{"25 px", 25, "general"}, Case{"0 px", 0, "playback"}}) {
        SCOPED_TRACE(c.name);
        content->setProperty("contentY", card("playback")->y() - c.below);
        EXPECT_EQ(current(), QString::fromLatin1(c.selected));
    }
    // At the very end the last section is selected although its top is further down than 24 px.
    content->setProperty("contentY", maxContentY());
    EXPECT_EQ(current(), QStringLiteral("about"));
    ASSERT_TRUE(screen.waitForFrames(2));
    const QImage frame = screen.grab();
    // The selected entry's rose fill.
    EXPECT_EQ(opaque(test::pixelAt(frame, entry("about"), QPointF(4, entry("about")->height() / 2))), 0xFF2B2029u);
}

TEST_F(SettingsFrame, TheStripBringsTheScrolledSectionsEntryToItsLeftEdge) {
    resize(520);
    const double stripWidth = strip->property("contentWidth").toDouble();
    // Without an overflow the strip has nowhere to scroll and the checks below would prove
    // nothing.
    ASSERT_GT(stripWidth, strip->width()) << "the entries must overflow the strip";
    EXPECT_EQ(strip->property("contentX").toDouble(), 0);
    content->setProperty("contentY", card("source")->y());
    EXPECT_EQ(current(), QStringLiteral("source"));
    // The entry's own x, unless the strip ends first. For example, with 700 of content in a strip
    // 450 wide, an entry at 200 gives 200 and reaches the left edge; an entry at 400 gives 250 and
    // stops at 150.
    const double wanted = std::min(entry("source")->x(), stripWidth - strip->width());
    // The strip gets there over time, so this waits for the exact end position.
    ASSERT_TRUE(test::waitUntil([&] { return strip->property("contentX").toDouble() == wanted; }));
    // A target of 0 would equal the starting position, and the wait above would pass without any
    // movement.
    EXPECT_GT(wanted, 0);
    EXPECT_EQ(entry("source")->mapToItem(strip, {0, 0}).x(), entry("source")->x() - wanted);
}

TEST_F(SettingsFrame, EveryRowKindShowsItsStateAndTellsItsAction) {
    ASSERT_TRUE(screen.waitForFrames(2));
    QImage frame = screen.grab();
    screen.screenshot(QStringLiteral("desktop-settings-frame"), frame);
    // The group card, the toggle that is on, the tinted selected segment.
    QQuickItem* general = card("general");
    EXPECT_EQ(opaque(test::pixelAt(frame, item(QStringLiteral("open")), QPointF(6, 4))), 0xFF191A1Fu);
    QQuickItem* toggle = test::findItem(item(QStringLiteral("switch")), QStringLiteral("desktop-toggle"));
    // Sampled 6 px in from the left at half height, on the track's fill.
    EXPECT_EQ(opaque(test::pixelAt(frame, toggle, QPointF(6, toggle->height() / 2))), 0xFFFC287Cu);
    QQuickItem* home = item(QStringLiteral("desktop-segment-home"));
    QQuickItem* pill = test::findItem(home, QStringLiteral("desktop-segment-pill"));
    EXPECT_EQ(opaque(test::pixelAt(frame, pill, QPointF(2, pill->height() / 2))), 0xFF2B2029u);
    EXPECT_GE(home->width(), 48);
    EXPECT_GE(home->height(), 48);
    (void)general;

    // Clicks: a row, the switch (asks for the opposite), the selected segment again, the menu's
    // current entry.
    click(window(), item(QStringLiteral("open")));
    // The row's value is true, so it reports "switch false". The page only notes the request and
    // leaves the value as it is.
    click(window(), item(QStringLiteral("switch")));
    // "home" is already the chosen value; both clicks are still reported, which gives two equal
    // entries in the list.
    click(window(), home);
    click(window(), home);
    click(window(), item(QStringLiteral("menu")));
    QQuickItem* fit = nullptr;
    // The lambda stores what it finds, so `fit` holds the menu entry once the wait succeeds.
    ASSERT_TRUE(test::waitUntil([&] { return (fit = shownItem(window(), QStringLiteral("desktop-menu-fit"))); }));
    EXPECT_EQ(fit->height(), 48);
    // The menu holds its three entries on its dark fill.
    QQuickItem* stretch = shownItem(window(), QStringLiteral("desktop-menu-stretch"));
    ASSERT_NE(stretch, nullptr);
    ASSERT_TRUE(screen.waitForFrames(2));
    EXPECT_EQ(opaque(test::pixelAt(screen.grab(), stretch, QPointF(2, stretch->height() / 2))), 0xFF1F2026u);
    ASSERT_TRUE(screen.waitForFrames(2));
    screen.screenshot(QStringLiteral("desktop-settings-menu"));
    click(window(), fit);
    // The menu has to be gone before the field is clicked again, or the click could meet the open
    // menu instead.
    ASSERT_TRUE(test::waitUntil([&] { return !shownItem(window(), QStringLiteral("desktop-menu-fit")); }));
    // A dismissed menu tells nothing.
    click(window(), item(QStringLiteral("menu")));
    ASSERT_TRUE(test::waitUntil([&] { return shownItem(window(), QStringLiteral("desktop-menu-fill")); }));
    screen.key(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !shownItem(window(), QStringLiteral("desktop-menu-fill")); }));
    // Five entries in click order. Choosing the current "fit" is reported like a change, and the
    // menu closed with Escape adds none.
    EXPECT_EQ(calls(), QStringList({"open", "switch false", "option home", "option home", "menu fit"}));

    // The page marks its content as settings rows; the row asked while it was being made.
    EXPECT_TRUE(item(QStringLiteral("open"))->property("scoped").toBool());
    EXPECT_FALSE(root->property("scoped").toBool());

    // A menu field whose value matches no option shows an empty pill.
    QQuickItem* noMatch = item(QStringLiteral("menuNoMatch"));
    EXPECT_EQ(test::findItem(noMatch, QStringLiteral("desktop-menu-field-text"))->property("text").toString(),
              QString());

    // The disabled row: muted, deaf to clicks; the destructive one red although disabled.
    QQuickItem* disabled = item(QStringLiteral("disabled"));
    // Reads the colour from the title's property, not from pixels, so text smoothing plays no
    // part. The value is in ARGB order, alpha first.
    const auto titleColor = [&](QQuickItem* row) {
        return test::findItem(row, QStringLiteral("desktop-settings-row-title"))
            ->property("color")
            .value<QColor>()
            .rgba();
    };
    EXPECT_EQ(titleColor(disabled), 0xFF9094A0u);
    EXPECT_EQ(titleColor(item(QStringLiteral("open"))), 0xFFF4F3F5u);
    EXPECT_EQ(titleColor(item(QStringLiteral("destructive"))), 0xFFFF8A8Au);
    // The second line has the title's red, with 0x8A for green and blue, at 80 % alpha carried in
    // the colour itself.
    EXPECT_EQ(test::findItem(item(QStringLiteral("destructive")), QStringLiteral("desktop-settings-row-second"))
                  ->property("color")
                  .value<QColor>(),
              QColor::fromRgbF(1.0, 0x8A / 255.0, 0x8A / 255.0, 0.8));
    // Brings the second card to the top so that its rows lie inside the window, where a real click
    // can hit them.
    content->setProperty("contentY", card("playback")->y());
    click(window(), disabled);
    // With trailing and a chevron only the trailing shows; a chevron needs an action.
    EXPECT_FALSE(
        test::findItem(item(QStringLiteral("trailing")), QStringLiteral("desktop-settings-row-chevron"))->isVisible());
    EXPECT_FALSE(
        test::findItem(item(QStringLiteral("inert")), QStringLiteral("desktop-settings-row-chevron"))->isVisible());
    EXPECT_TRUE(
        test::findItem(item(QStringLiteral("open")), QStringLiteral("desktop-settings-row-chevron"))->isVisible());
    click(window(), item(QStringLiteral("inert")));
    // Still the five from before: neither the disabled row nor the one without an action added a
    // call.
    EXPECT_EQ(calls().size(), 5);

    // Tab goes from the menu field of the first card to the trailing row: the two disabled rows
    // are skipped.
    test::findItem(item(QStringLiteral("menu")), QStringLiteral("desktop-menu-field"))
        ->forceActiveFocus(Qt::TabFocusReason);
    screen.key(Qt::Key_Tab);
    QQuickItem* next = window().activeFocusItem();
    ASSERT_NE(next, nullptr);
    // The focus sits on a child inside the row, so its parent is compared with the row.
    EXPECT_EQ(next->parentItem(), item(QStringLiteral("trailing")));
    // Space runs the row's own action: "trailing" is noted, not the "reset" of the button inside
    // it.
    screen.key(Qt::Key_Space);
    EXPECT_EQ(calls().last(), QStringLiteral("trailing"));
    // The small button without an action takes no focus and no click.
    content->setProperty("contentY", card("source")->y());
    click(window(), item(QStringLiteral("noAction")));
    // The last entry is still the one from the Space key, so the click added nothing after it.
    EXPECT_EQ(calls().last(), QStringLiteral("trailing"));
    EXPECT_EQ(test::findItem(item(QStringLiteral("problemHeader")), QStringLiteral("desktop-source-header-status"))
                  ->property("text")
                  .toString(),
              QStringLiteral("Expired"));
    // A healthy source has a dot before its label; the problem source above shows its label alone.
    EXPECT_EQ(test::findItem(item(QStringLiteral("sourceHeader")), QStringLiteral("desktop-source-header-status"))
                  ->property("text")
                  .toString(),
              QStringLiteral("● Connected"));
    ASSERT_TRUE(screen.waitForFrames(2));
    screen.screenshot(QStringLiteral("desktop-settings-frame-sources"));
}

}  // namespace
}  // namespace oxlen::desktop_views
