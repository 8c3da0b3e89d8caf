// The compact movie and series screens in a real window, as routes over the root: the split at
// 700 px and the 720 px column, the About sheet, the description's "Read more", and Escape
// closing the top screen.
#include "support/catalog_detail_fixture.h"
#include "support/screen/screen_window.h"

#include <QQuickItem>
#include <QTest>

namespace oxlen {
namespace {

using namespace std::chrono_literals;

// Scene that show() loads: a dark root filled by the route layer. Both properties are required, so
// loading has to supply them as initial values. The tests then open screens through the same
// openers object that the layer is bound to.
const QByteArray kRoutes = R"(
import QtQuick
import Oxlen

Rectangle {
    id: frame
    required property CatalogOpeners openers
    required property AppTexts texts
    color: "#05070c"
    CatalogRouteLayer {
        anchors.fill: parent
        openers: frame.openers
        texts: frame.texts
    }
}
)";

// Each test builds its own window and looks items up by object name in whichever window is
// current. Pointers obtained from one window must not be used after show() has replaced it.
class CompactDetailViews : public test::CatalogDetailFixture {
protected:
    // The scene holds plain pointers to openers and texts, which belong to the base fixture. The
    // window therefore goes first, while both still exist.
    void TearDown() override {
        screen.reset();
        CatalogDetailFixture::TearDown();
    }
    // Replaces the current window, if there is one, with a new one of the given size. Failures are
    // recorded with EXPECT because ASSERT cannot be used in a function that returns a value.
    // Callers wrap the returned root in ASSERT_TRUE to stop when loading failed.
    QQuickItem* show(QSize size) {
        screen = std::make_unique<test::ScreenWindow>(size);
        QQuickItem* root = screen->loadText(
            kRoutes, {{"openers", QVariant::fromValue(openers.get())}, {"texts", QVariant::fromValue(&texts)}});
        EXPECT_NE(root, nullptr) << screen->errors().toStdString();
        EXPECT_TRUE(screen->show());
        EXPECT_TRUE(screen->activate());
        return root;
    }
    QQuickItem* item(const QString& name) const { return test::findItem(screen->window().contentItem(), name); }
    // The labels of the episode rows shown.
    QStringList rows() const {
        QStringList out;
        // An episode row counts only when it is visible and really has a label property; an item
        // lacking one yields an invalid QVariant. The labels keep the order in which findItems
        // returns the rows, and the tests compare that order too.
        for (QQuickItem* row : test::findItems(screen->window().contentItem(), [](QQuickItem* i) {
                 return i->objectName().startsWith("episode-row-") && i->isVisible() && i->property("label").isValid();
             }))
            out << row->property("label").toString();
        return out;
    }
    // False both for an item that was never created and for one that exists but is hidden, so
    // callers need not tell the two apart.
    bool shows(const QString& name) const {
        QQuickItem* found = item(name);
        return found && found->isVisible();
    }
    // The frames after the details came.
    bool settle() {
        // Call this after opening a route. A missing loading indicator counts as finished, so a
        // frame is awaited before each look to give the new screen a chance to appear. Two more
        // frames then let the layout follow the loaded content. The result is false if either wait
        // fails.
        return test::waitUntil([&] {
                   screen->waitForFrames(1);
                   return !shows("catalog-details-loading");
               }) &&
               screen->waitForFrames(2);
    }

    std::unique_ptr<test::ScreenWindow> screen;
};

TEST_F(CompactDetailViews, TheMovieScreenPutsItsActionsInTheHeaderFrom700Pixels) {
    addPanel();
    const MediaItemPtr film = find(MediaKind::movie, QStringLiteral("Film One"));
    ASSERT_TRUE(film);
    // The saved 95 s are what the play button must show below: 60 + 35 gives "Continue · 1:35".
    test::await(controller->library().saveResumePosition(*film, 95s, std::nullopt));
    // The two widths on either side of the split: 699 must give the narrow layout and 700 already
    // the wide one.
    for (const int width : {699, 700}) {
        SCOPED_TRACE(width);
        ASSERT_TRUE(show(QSize(width, 800)));
        // The openers outlive the window replaced in each pass, so the route from the previous
        // width is still open. Without clearing, the screens would stack up, and the single Escape
        // at the end would not bring the depth to 0.
        openers->routes()->clear();
        openers->showCatalogDetails(film);
        ASSERT_TRUE(settle());
        EXPECT_EQ(shows("catalog-narrow-actions"), width < 700);
        EXPECT_EQ(shows("catalog-header-actions"), width >= 700);
        QQuickItem* play = item("catalog-movie-play");
        ASSERT_TRUE(play);
        EXPECT_EQ(play->property("text").toString(), "Continue · 1:35");
        EXPECT_TRUE(shows("catalog-movie-start-over"));
        EXPECT_TRUE(shows("catalog-description"));
        EXPECT_EQ(item("catalog-header-poster")->width(), width < 700 ? 110 : 180);
        screen->screenshot(QStringLiteral("compact-movie-%1").arg(width));
    }
    // Wide windows keep the content at 720 px, centred.
    ASSERT_TRUE(show(QSize(1200, 800)));
    openers->routes()->clear();
    openers->showCatalogDetails(film);
    ASSERT_TRUE(settle());
    QQuickItem* column = item("catalog-detail-column");
    ASSERT_TRUE(column);
    EXPECT_EQ(column->width(), 720);
    // With 720 of 1200 px used, 480 remain, so the column starts at 240. The value is relative to
    // the column's parent item.
    EXPECT_EQ(column->x(), (1200 - 720) / 2);

    // Escape closes the screen.
    screen->key(Qt::Key_Escape);
    EXPECT_TRUE(test::waitUntil([&] { return openers->routes()->depth() == 0; }));
}

TEST_F(CompactDetailViews, TheSeriesScreenWithItsAboutSheet) {
    addPanel();
    const MediaItemPtr show = find(MediaKind::series, QStringLiteral("Show"));
    ASSERT_TRUE(show);
    // The local variable show hides the member function of that name, hence the explicit this.
    ASSERT_TRUE(this->show(QSize(700, 800)));
    // The future is kept because it must finish when the page is closed, which the last step
    // checks.
    QFuture<void> closed = openers->openSeriesPage(show);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(shows("catalog-season-1"));
    EXPECT_TRUE(shows("catalog-season-2"));
    // This test saves no resume position, so the page is expected to open on season 1 and offer
    // its first episode.
    EXPECT_EQ(rows(), (QStringList{"One One", "One Two"}));
    QQuickItem* play = item("catalog-series-play");
    ASSERT_TRUE(play);
    EXPECT_EQ(play->property("text").toString(), "Watch · S1 E1");
    screen->screenshot(QStringLiteral("compact-series"));

    // A season chip lists its episodes.
    QQuickItem* two = item("catalog-season-2");
    QTest::mouseClick(&screen->window(), Qt::LeftButton, Qt::NoModifier,
                      two->mapToScene(QPointF(two->width() / 2, two->height() / 2)).toPoint());
    // The comparison is exact, so the wait also covers the removal of the season 1 rows.
    EXPECT_TRUE(test::waitUntil([&] { return rows() == QStringList{"Two One"}; })) << rows().join(", ").toStdString();

    QQuickItem* about = item("catalog-series-about");
    ASSERT_TRUE(about);
    ASSERT_TRUE(about->isEnabled());
    QTest::mouseClick(&screen->window(), Qt::LeftButton, Qt::NoModifier,
                      about->mapToScene(QPointF(about->width() / 2, about->height() / 2)).toPoint());
    // Being visible is not enough: the description must also lie below the top edge of the window
    // in scene coordinates.
    ASSERT_TRUE(test::waitUntil([&] {
        screen->waitForFrames(1);
        QQuickItem* sheet = item("catalog-description");
        return sheet && sheet->isVisible() && sheet->mapToScene(QPointF(0, 0)).y() > 0;
    }));
    // The condition above can already hold while the sheet is still moving, so the slide gets time
    // to end before the text is checked and the screenshot taken.
    test::spin(400ms);  // the sheet's slide
    ASSERT_TRUE(screen->waitForFrames(2));
    // More than one visible item may bear this name, so all are collected and the last one found
    // is taken as the sheet's.
    const QList<QQuickItem*> descriptions = test::findItems(screen->window().contentItem(), [](QQuickItem* i) {
        return i->objectName() == "catalog-description" && i->isVisible();
    });
    ASSERT_FALSE(descriptions.isEmpty());
    EXPECT_EQ(descriptions.back()->property("text").toString(), "Plot of the show");
    screen->screenshot(QStringLiteral("compact-series-about"));

    // Back closes the screen and completes its open.
    QTest::keyClick(&screen->window(), Qt::Key_Escape);  // the sheet
    ASSERT_TRUE(test::waitUntil([&] {
        screen->waitForFrames(1);
        return !descriptions.back()->isVisible();
    })) << "Escape closes the sheet first";
    // The Escape went to the sheet alone: the series route must still be open.
    EXPECT_EQ(openers->routes()->depth(), 1);
    QQuickItem* back = item("catalog-screen-back");
    ASSERT_TRUE(back);
    QTest::mouseClick(&screen->window(), Qt::LeftButton, Qt::NoModifier,
                      back->mapToScene(QPointF(back->width() / 2, back->height() / 2)).toPoint());
    EXPECT_TRUE(test::waitUntil([&] { return closed.isFinished(); }));
}

// A series of twenty seasons whose resume target lies in season 11: the strip opens with that
// chip in its middle, although the strip had to build it first.
TEST_F(CompactDetailViews, TheSeasonOfTheResumeTargetIsRevealedInTheMiddleOfTheStrip) {
    // One episode per season, with the season padded to two digits in the title: 3 becomes "Long
    // S03E01" and 11 becomes "Long S11E01", the name looked up below.
    QByteArray playlist = "#EXTM3U\n";
    for (int season = 1; season <= 20; ++season)
        playlist += QByteArray("#EXTINF:-1 group-title=\"Long\",Long S") +
                    QByteArray::number(season).rightJustified(2, '0') + "E01\nhttp://127.0.0.1:9/l/" +
                    QByteArray::number(season) + ".mp4\n";
    test::await(controller->sources().addM3uFile(playlist, QStringLiteral("Long")), 30s);
    const MediaItemPtr series = find(MediaKind::series, QStringLiteral("Long"));
    ASSERT_TRUE(series);
    // The position is saved before the page opens, so that season 11 is already the resume target
    // when the strip chooses its chip.
    for (const MediaItemPtr& e : test::await(controller->library().loadSeriesEpisodes(series)))
        if (e->name() == "Long S11E01") test::await(controller->library().saveResumePosition(*e, 60s, std::nullopt));

    ASSERT_TRUE(show(QSize(700, 800)));
    openers->openSeriesPage(series);
    ASSERT_TRUE(settle());
    QQuickItem* strip = item("catalog-season-strip");
    ASSERT_TRUE(strip);
    // The chip may not exist yet when the details have loaded, so its appearance is awaited
    // separately.
    ASSERT_TRUE(test::waitUntil([&] {
        screen->waitForFrames(1);
        return shows("catalog-season-11");
    }));
    QQuickItem* chip = item("catalog-season-11");
    EXPECT_TRUE(chip->property("selected").toBool());
    const double middle = chip->mapToItem(strip, QPointF(chip->width() / 2, 0)).x();
    // The tolerance of half a chip means that the centre of the strip must fall somewhere within
    // the chip, not exactly on its middle.
    EXPECT_NEAR(middle, strip->width() / 2, chip->width() / 2);
    EXPECT_GT(strip->property("contentX").toDouble(), 0);
    QQuickItem* first = item("catalog-season-1");
    // Either the first chip does not exist at this scroll position, or its right edge lies left of
    // the strip, at a negative x.
    EXPECT_TRUE(!first || first->mapToItem(strip, QPointF(first->width(), 0)).x() < 0) << "scrolled past the start";
}

// Holds the description alone, without routes. Its text is bound to the root's property, so a test
// changes it by setting that property. The width is fixed, and with very short lines the line
// breaks decide the line count.
const QByteArray kDescription = R"(
import QtQuick
import Oxlen

Rectangle {
    id: frame
    required property AppTexts texts
    property string text
    color: "#05070c"
    ExpandableDescription {
        objectName: "description"
        text: frame.text
        texts: frame.texts
        width: 300
    }
}
)";

TEST_F(CompactDetailViews, ADescriptionOfMoreThanFiveLinesReadsMore) {
    screen = std::make_unique<test::ScreenWindow>(QSize(400, 400));
    QQuickItem* root = screen->loadText(kDescription, {{"texts", QVariant::fromValue(&texts)}});
    ASSERT_TRUE(root) << screen->errors().toStdString();
    ASSERT_TRUE(screen->show());
    QQuickItem* description = test::findItem(root, "description");
    QQuickItem* toggle = test::findItem(root, "catalog-description-toggle");
    ASSERT_TRUE(description && toggle);
    struct Case {
        const char* name;
        const char* text;
        bool reads;
    };
    // The six-line case has to stay last: the steps after the loop work on the text it leaves
    // behind and need the toggle visible.
    const Case cases[] = {
        {"exactly five lines", "One\nTwo\nThree\nFour\nFive", false},
        {"six lines", "One\nTwo\nThree\nFour\nFive\nSix", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root->setProperty("text", QString::fromLatin1(c.text));
        ASSERT_TRUE(screen->waitForFrames(2));
        EXPECT_EQ(toggle->isVisible(), c.reads);
    }
    EXPECT_EQ(toggle->property("text").toString(), "Read more");
    // Measured before the click, as the reference for the expanded height.
    const double collapsed = description->height();
    QTest::mouseClick(&screen->window(), Qt::LeftButton, Qt::NoModifier,
                      toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() / 2)).toPoint());
    ASSERT_TRUE(screen->waitForFrames(2));
    EXPECT_TRUE(description->property("expanded").toBool());
    EXPECT_EQ(toggle->property("text").toString(), "Show less");
    EXPECT_TRUE(toggle->isVisible()) << "the toggle stays while expanded";
    EXPECT_GT(description->height(), collapsed);

    // A new text collapses it.
    root->setProperty("text", QStringLiteral("A\nB\nC\nD\nE\nF\nG"));
    ASSERT_TRUE(screen->waitForFrames(2));
    EXPECT_FALSE(description->property("expanded").toBool());
    EXPECT_EQ(toggle->property("text").toString(), "Read more");
}

}  // namespace
}  // namespace oxlen
