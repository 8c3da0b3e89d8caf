// The movies and series tab in a real window over the real controller and a playlist on disk:
// the grid's tiles, typing into the search field, a category chip, the bodies, and the filter
// dialog's content applied at each click.
#include "features/catalog/catalog_screen_model.h"

#include "core/services/app/app_controller.h"
#include "core/services/app/app_state.h"
#include "core/services/app/catalog_load_error.h"
#include "core/services/app/downloads_facade.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/source_operations.h"
#include "features/catalog/catalog_retry.h"
#include "features/desktop/desktop_dialogs.h"
#include "features/lists/desktop_item_menu_actions.h"
#include "features/lists/list_flows.h"
#include "l10n/app_texts.h"
#include "ui/design/toasts.h"
#include "ui/design/ui_settings.h"

#include "support/controller_environment.h"
#include "support/fake_stalker_portal.h"
#include "support/fake_xtream_server.h"
#include "support/futures.h"
#include "support/portal_catalog.h"
#include "support/qstring_printer.h"
#include "support/screen/screen_window.h"
#include "support/screen/tile_letters.h"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

namespace oxlen {
namespace {

using namespace std::chrono_literals;

// Drives the catalog's QML with clicks and keys and compares what the window draws with the screen
// model behind it. CatalogQml loads a playlist into a controller and creates the movies model;
// show() puts a model into the window, settle() lets it draw, and the tests then look items up by
// object name. CatalogHeadViews and CatalogPanelViews add another source on top of that set-up,
// while CatalogPortalViews builds its own around a portal server. Search pauses and the waits
// between retries run on the test clock `timers`, so they pass when a test moves it.
QByteArray playlist() {
    QByteArray out = "#EXTM3U\n";
    const char* groups[] = {"Action", "Drama", "Comedy", "Documentary"};
    const char* names[] = {"Dark Night",   "Light Years", "Darkness Falls", "Cartoon Time", "Blue Planet", "Red Sky",
                           "Green Valley", "Iron Bridge", "Silver Lake",    "Golden Gate",  "Night Train", "Sea Wolf"};
    // i % 4 deals the twelve movies out evenly, three to a group. Drama gets i = 1, 5 and 9: Light
    // Years, Red Sky and Golden Gate. The chip test counts on that 3, and on "night" matching two
    // names, both outside Drama.
    for (int i = 0; i < 12; ++i)
        out += QByteArray("#EXTINF:-1 group-title=\"") + groups[i % 4] + "\"," + names[i] + "\nhttp://127.0.0.1:9/m/" +
               QByteArray::number(i) + ".mp4\n";
    // The two Harbour lines are episodes of one series, so these three lines make two series
    // tiles, one in Shows and one in Kids.
    out += "#EXTINF:-1 group-title=\"Shows\",Harbour S01E01\nhttp://127.0.0.1:9/s/h1.mp4\n";
    out += "#EXTINF:-1 group-title=\"Shows\",Harbour S01E02\nhttp://127.0.0.1:9/s/h2.mp4\n";
    out += "#EXTINF:-1 group-title=\"Kids\",Little Fox S01E01\nhttp://127.0.0.1:9/s/f1.mp4\n";
    return out;
}

// The required properties are filled from the map given to loadText, so their names must match the
// keys "model" and "texts" used in show().
const QByteArray kFrame = R"(
import QtQuick
import Oxlen

Rectangle {
    id: frame
    required property CatalogScreenModel model
    required property AppTexts texts
    color: DesktopTokens.pageBackground
    DesktopCatalog {
        anchors.fill: parent
        model: frame.model
        texts: frame.texts
    }
}
)";

// Derived fixtures call this SetUp first and then add their own source to the same controller. The
// movies model exists from SetUp on, while `series` stays null until a test makes it.
class CatalogQml : public ::testing::Test, protected test::ControllerEnvironment {
protected:
    void SetUp() override {
        test::await(controller->initialize());
        // The playlist is in place before the movies model is made, so the first frame of a test
        // already has its twelve movies to draw.
        test::await(controller->sources().addM3uFile(playlist(), QStringLiteral("Home playlist")), 30s);
        movies = make(MediaKind::movie);
    }
    // Takes things down from the user to the used: the window whose QML points at the models, then
    // the models built on the controller's parts, then the controller. Resetting the controller
    // earlier would leave the models with parts that are gone.
    ~CatalogQml() override {
        screen.reset();
        movies.reset();
        series.reset();
        controller.reset();
    }

    // Both kinds are built from the same controller, toasts and clock, so advancing `timers` ends
    // the search pause of a series model just as it does for movies.
    std::unique_ptr<CatalogScreenModel> make(MediaKind kind) {
        return std::make_unique<CatalogScreenModel>(
            CatalogScreenModel::Parts{controller->state(), controller->sources(), controller->library(),
                                      controller->downloads(), texts, toasts, timers},
            kind);
    }
    // Loads the frame around the model, then shows and activates the window so that typed keys can
    // reach a focused field. The checks are EXPECT because ASSERT cannot be used in a function
    // that returns a value; callers therefore assert the returned root before using it.
    QQuickItem* show(CatalogScreenModel& model) {
        QQuickItem* root =
            screen->loadText(kFrame, {{"model", QVariant::fromValue(&model)}, {"texts", QVariant::fromValue(&texts)}});
        EXPECT_NE(root, nullptr) << screen->errors().toStdString();
        EXPECT_TRUE(screen->show());
        EXPECT_TRUE(screen->activate());
        return root;
    }
    // The tiles drawn now, by their object names' ids.
    int tiles() {
        // Counting by the object name's prefix leaves the rest of the page out, and the visibility
        // test drops tiles that exist but are hidden.
        return int(test::findItems(screen->content(), [](QQuickItem* i) {
                       return i->objectName().startsWith("desktop-catalog-item-") && i->isVisible();
                   }).size());
    }
    // Bindings and layout reach the screen with a frame, so tests call this between a change and
    // reading tiles or positions. It does not move `timers`: a pending search stays pending
    // through it.
    bool settle() { return screen->waitForFrames(2); }

    AppTexts texts;
    UiSettings settings{nullptr};
    // Members are built in the order written, so `settings` has to stand above the toasts that
    // take its address, and the controller above the models made from it. `timers` comes from the
    // ControllerEnvironment base and exists before them.
    ToastCenter toasts{&timers, &settings};
    std::unique_ptr<AppController> controller = std::make_unique<AppController>(nullptr, crashReporting, environment());
    std::unique_ptr<CatalogScreenModel> movies;
    std::unique_ptr<CatalogScreenModel> series;
    std::unique_ptr<test::ScreenWindow> screen = std::make_unique<test::ScreenWindow>(QSize(1280, 800));
};

TEST_F(CatalogQml, TheGridSearchAndChips) {
    QQuickItem* root = show(*movies);
    ASSERT_TRUE(root);
    ASSERT_TRUE(settle());
    EXPECT_EQ(tiles(), 12);
    QQuickItem* meta = test::findItem(root, "desktop-catalog-meta");
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->property("text").toString(), "Home playlist · 12 movies");
    // The grid may be drawn before its tiles have their letters; waiting for them keeps a
    // half-filled grid out of the screenshot.
    ASSERT_TRUE(test::waitForTileLetters(screen->window().contentItem()));
    test::ScreenWindow::screenshot("catalog-movies-grid", screen->grab());

    // Real keys into the search field; the search waits for the pause.
    QQuickItem* field = test::findItem(root, "desktop-catalog-search");
    ASSERT_TRUE(field);
    // The keys below are sent to the window, which hands them to the item with focus, so without
    // this line the search field would get nothing.
    field->forceActiveFocus();
    for (const char c : std::string("night")) QTest::keyClick(&screen->window(), c);
    ASSERT_TRUE(settle());
    // Frames have passed but the test clock has not moved, so the pause is still running and the
    // twelve movies stay.
    EXPECT_EQ(tiles(), 12);
    // Moves the clock past the pause that typing started, and the search runs.
    timers.advance(180ms);
    ASSERT_TRUE(settle());
    EXPECT_EQ(tiles(), 2) << "Dark Night and Night Train";
    EXPECT_TRUE(test::findItem(root, "desktop-catalog-search-clear")->isVisible());

    // A chip: the category, and the search emptied.
    QQuickItem* drama = test::findItem(root, "desktop-catalog-cat-Drama");
    ASSERT_TRUE(drama);
    // mouseClick takes window coordinates, so the chip's centre is mapped to the scene first.
    QTest::mouseClick(&screen->window(), Qt::LeftButton, Qt::NoModifier,
                      drama->mapToScene(QPointF(drama->width() / 2, drama->height() / 2)).toPoint());
    ASSERT_TRUE(settle());
    EXPECT_EQ(field->property("text").toString(), "");
    // Light Years, Red Sky and Golden Gate. None of them contains "night", so a search left in
    // force would give 0 here, not 3.
    EXPECT_EQ(tiles(), 3);
    // Looked up again, not read from `drama`, so the check also holds if the row has replaced its
    // chips after the click.
    EXPECT_TRUE(test::findItem(root, "desktop-catalog-cat-Drama")->property("selected").toBool());
    ASSERT_TRUE(test::waitForTileLetters(screen->window().contentItem()));
    test::ScreenWindow::screenshot("catalog-movies-category", screen->grab());
}

TEST_F(CatalogQml, TheSeriesGridAndTheBodies) {
    series = make(MediaKind::series);
    QQuickItem* root = show(*series);
    ASSERT_TRUE(root);
    ASSERT_TRUE(settle());
    // Harbour and Little Fox: Harbour's two episodes share one tile.
    EXPECT_EQ(tiles(), 2);
    ASSERT_TRUE(test::waitForTileLetters(screen->window().contentItem()));
    test::ScreenWindow::screenshot("catalog-series-grid", screen->grab());

    // Sets the search on the model without the field; the pause applies all the same, so the clock
    // has to be advanced before the body changes.
    series->searchChanged("zzz");
    timers.advance(180ms);
    ASSERT_TRUE(settle());
    QQuickItem* empty = test::findItem(root, "desktop-catalog-empty");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->property("title").toString(), "No results");
    test::ScreenWindow::screenshot("catalog-body-no-results", screen->grab());
    // The search must go before the next step, or "zzz" would still be a reason for the empty grid
    // besides the hidden categories.
    series->clearSearch();

    // Shows and Kids are the only groups the playlist gives its series, so hiding both leaves no
    // category to show.
    test::await(controller->library().setCategoryLayout(MediaKind::series, {"Shows", "Kids"}, {}));
    ASSERT_TRUE(settle());
    empty = test::findItem(root, "desktop-catalog-empty");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->property("title").toString(), "All categories are hidden");
    test::ScreenWindow::screenshot("catalog-body-all-hidden", screen->grab());

    // The filter is set while the categories are still hidden, then the layout is reset. From
    // there on the filter is the one thing that empties the grid, because nothing in this playlist
    // has been watched.
    series->setFilter(CatalogFilter::empty()->copyWith({.watch = WatchFilter::watched}));
    test::await(controller->library().resetCategoryLayout(MediaKind::series));
    // Checked on the model before the window, so a failure here points at the model's choice of
    // body and one below at the drawing.
    ASSERT_EQ(series->body(), CatalogScreenModel::Body::NoFilterMatch);
    ASSERT_TRUE(settle());
    empty = test::findItem(root, "desktop-catalog-empty");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->property("title").toString(), "Nothing matches these filters");
    test::ScreenWindow::screenshot("catalog-body-no-filter-match", screen->grab());
    QQuickItem* reset = test::findItem(root, "desktop-catalog-empty-action");
    ASSERT_TRUE(reset);
    // The button under the message drops the filter. With the search cleared and the layout reset
    // earlier, nothing else holds the series back and both tiles return.
    QTest::mouseClick(&screen->window(), Qt::LeftButton, Qt::NoModifier,
                      reset->mapToScene(QPointF(reset->width() / 2, reset->height() / 2)).toPoint());
    ASSERT_TRUE(settle());
    EXPECT_EQ(tiles(), 2);
}

// A grid at rest draws nothing: its footer's spinner, there while no page loads but hidden,
// must not keep the window drawing frames.
TEST_F(CatalogQml, AGridAtRestDrawsNoFrames) {
    QQuickItem* root = show(*movies);
    ASSERT_TRUE(root);
    ASSERT_TRUE(settle());
    // A precondition: while a page loads the spinner may rightly draw, and the count below would
    // mean nothing.
    ASSERT_FALSE(movies->pageLoading());
    // Gives the frames left over from showing the window time to finish before counting starts.
    QTest::qWait(300);
    int frames = 0;
    // The direct connection counts at the moment a frame is swapped and does not wait for the
    // event loop to deliver the signal.
    const QMetaObject::Connection counting = QObject::connect(
        &screen->window(), &QQuickWindow::frameSwapped, &screen->window(), [&] { ++frames; }, Qt::DirectConnection);
    QTest::qWait(500);
    // Counting stops before the number is read, so a later frame cannot change it.
    QObject::disconnect(counting);
    EXPECT_EQ(frames, 0);
}

// A real click at the item's centre.
void clickOn(QQuickWindow& window, QQuickItem* item) {
    // ASSERT leaves just this helper: with a null item the test is marked failed and no click is
    // sent, but the caller carries on with its next line.
    ASSERT_TRUE(item);
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier,
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// The frame records the item a tile asks to open in `opened`, where the C++ side can read it. No
// details page opens over the grid, so the next tile can be clicked straight away.
const QByteArray kFrameWithMenu = R"(
import QtQuick
import Oxlen

Rectangle {
    id: frame
    required property CatalogScreenModel model
    required property AppTexts texts
    required property DesktopItemMenuActions actions
    property var opened: null
    color: DesktopTokens.pageBackground
    DesktopCatalog {
        anchors.fill: parent
        itemMenu: frame.actions
        model: frame.model
        texts: frame.texts
        onOpenItem: item => frame.opened = item
    }
}
)";

// The tiles share one item menu: each right click opens it at the pointer for the tile under it,
// its Details opens that tile's item and its list entry marks that tile.
TEST_F(CatalogQml, ARightClickOpensTheMenuOfTheTileUnderThePointer) {
    DesktopDialogs dialogs;
    // The order follows what each one takes: the flows need the dialogs, and the menu actions need
    // the flows.
    ListFlows flows(ListFlows::Parts{controller->library(), controller->sources().session(), dialogs, toasts, texts});
    DesktopItemMenuActions actions(DesktopItemMenuActions::Parts{controller->library(), flows, toasts, texts});
    QQuickItem* root = screen->loadText(kFrameWithMenu, {{"model", QVariant::fromValue(movies.get())},
                                                         {"texts", QVariant::fromValue(&texts)},
                                                         {"actions", QVariant::fromValue(&actions)}});
    ASSERT_TRUE(root) << screen->errors().toStdString();
    ASSERT_TRUE(screen->show());
    ASSERT_TRUE(settle());
    const SharedMediaList shown = movies->grid()->items();
    // The test compares two different tiles, so fewer than two items would make it pointless and
    // the indexing below invalid.
    ASSERT_TRUE(shown && shown->size() >= 2);

    // Finds the tile by the item's id on every call, so no pointer to a tile is kept while the
    // grid updates.
    const auto tileOf = [&](const MediaItemPtr& item) {
        return test::findItem(root, QStringLiteral("desktop-catalog-item-") + item->id());
    };
    // An entry of the open menu, once the menu has drawn (its entries of the last item gone).
    const auto menuEntry = [&](const QString& action) -> QQuickItem* {
        EXPECT_TRUE(settle());
        QQuickItem* entry = nullptr;
        // Each poll assigns `entry` again, so when the wait succeeds it points at the entry that
        // was found visible. On a time-out the expectation records the failure and the caller goes
        // on with the last value.
        EXPECT_TRUE(test::waitUntil([&] {
            entry = test::findItem(screen->window().contentItem(), QStringLiteral("desktop-item-menu-") + action);
            return entry && entry->isVisible();
        }));
        return entry;
    };
    // Goes to the second tile and then back to the first, so a menu that kept the item of its
    // previous opening would open the wrong one in the second round.
    for (const MediaItemPtr& item : {(*shown)[1], (*shown)[0]}) {
        QQuickItem* tile = tileOf(item);
        ASSERT_TRUE(tile) << item->name().toStdString();
        // A point inside the tile and away from its corner. A menu placed at the corner would lie
        // 30 + 40 = 70 pixels from the pointer by the measure used below, well over the allowed
        // 16.
        const QPoint at = tile->mapToScene(QPointF(30, 40)).toPoint();
        QTest::mouseClick(&screen->window(), Qt::RightButton, Qt::NoModifier, at);
        QQuickItem* play = menuEntry(QStringLiteral("play"));
        QQuickItem* details = menuEntry(QStringLiteral("details"));
        ASSERT_TRUE(play && details);
        // The first entry inside the menu's padding, under the pointer.
        EXPECT_LE((play->mapToScene(QPointF(0, 0)) - QPointF(at)).manhattanLength(), 16) << "at the pointer";
        clickOn(screen->window(), details);
        ASSERT_TRUE(test::waitUntil([&] { return root->property("opened").value<MediaItemPtr>() == item; }))
            << item->name().toStdString();
    }

    const MediaItemPtr marked = (*shown)[1];
    // The mark must be absent first, or finding it later would prove nothing.
    EXPECT_FALSE(test::findItem(tileOf(marked), QStringLiteral("desktop-poster-in-list")));
    QTest::mouseClick(&screen->window(), Qt::RightButton, Qt::NoModifier,
                      tileOf(marked)->mapToScene(QPointF(30, 40)).toPoint());
    QQuickItem* list = menuEntry(QStringLiteral("list"));
    ASSERT_TRUE(list);
    clickOn(screen->window(), list);
    // Waits for the library to hold the item and then for the tile to show its mark, so a failure
    // tells which of the two did not follow.
    ASSERT_TRUE(test::waitUntil([&] { return controller->library().isInWatchlist(*marked); }));
    ASSERT_TRUE(test::waitUntil([&] {
        const QQuickItem* mark = test::findItem(tileOf(marked), QStringLiteral("desktop-poster-in-list"));
        return mark && mark->isVisible();
    }));
    // The other tile went through the same shared menu earlier and must stay unmarked.
    EXPECT_FALSE(test::findItem(tileOf((*shown)[0]), QStringLiteral("desktop-poster-in-list")));
}

TEST_F(CatalogQml, TheHeadTakesOneRowFrom1000Pixels) {
    // One pixel on either side of the switch: a head 999 wide takes two rows, one 1000 wide takes
    // one.
    for (const auto& [headWidth, rows] : {std::pair{999, 2}, std::pair{1000, 1}}) {
        // The head is 56 pixels narrower than the window, so a window of 1056 gives a head of
        // 1000. The width check below fails first if that margin changes, before the row count can
        // mislead.
        screen = std::make_unique<test::ScreenWindow>(QSize(headWidth + 56, 600));
        QQuickItem* root = show(*movies);
        ASSERT_TRUE(root);
        ASSERT_TRUE(settle());
        QQuickItem* head = test::findItem(root, "desktop-catalog-head");
        ASSERT_TRUE(head);
        EXPECT_EQ(head->width(), headWidth);
        const QQuickItem* search = test::findItem(root, "desktop-catalog-search");
        // The chip for All stands for the whole row of chips.
        const QQuickItem* chip = test::findItem(root, "desktop-catalog-cat-*");
        ASSERT_TRUE(search && chip);
        // Compares the tops of the chip and of the item around the search field, with less than a
        // pixel of play for rounding.
        const bool sameRow = std::abs(chip->mapToScene({0, 0}).y() - search->parentItem()->mapToScene({0, 0}).y()) < 1;
        EXPECT_EQ(sameRow ? 1 : 2, rows) << headWidth;
        // "More categories" closes the chips' row, before the tools when they share it.
        const QQuickItem* more = test::findItem(root, "desktop-catalog-more");
        const QQuickItem* filter = test::findItem(root, "desktop-catalog-filter");
        ASSERT_TRUE(more && filter);
        const QRectF moreBox = more->mapRectToItem(head, QRectF(0, 0, more->width(), more->height()));
        EXPECT_NEAR(moreBox.y(), chip->mapToItem(head, QPointF(0, 0)).y(), 0.5) << headWidth;
        // On one row the button has to end before the filter button begins; on two rows it has the
        // head's full width to itself.
        EXPECT_LE(moreBox.right(), rows == 1 ? filter->mapToItem(head, QPointF(0, 0)).x() : head->width());
        EXPECT_GT(moreBox.width(), 0);
        ASSERT_TRUE(test::waitForTileLetters(screen->window().contentItem()));
        test::ScreenWindow::screenshot(QString("catalog-head-%1").arg(headWidth), screen->grab());
    }
}

TEST_F(CatalogQml, TheSortMenuAndTheFilterDialog) {
    QQuickItem* root = show(*movies);
    ASSERT_TRUE(root);
    ASSERT_TRUE(settle());
    clickOn(screen->window(), test::findItem(root, "desktop-catalog-sort"));
    ASSERT_TRUE(settle());
    QQuickItem* alphabetic = nullptr;
    // The menu's entries are searched for from the window's content item, not from `root`, so they
    // are found even when the menu is drawn outside the frame.
    ASSERT_TRUE(test::waitUntil([&] {
        alphabetic = test::findItem(screen->window().contentItem(), "desktop-catalog-sort-alphabetic");
        return alphabetic && alphabetic->isVisible();
    }));
    ASSERT_TRUE(settle());
    // The panel is drawn under all four entries.
    QQuickItem* panel = alphabetic->parentItem()->parentItem();
    ASSERT_TRUE(panel);
    // Panel and entries are both mapped to the scene, since boxes in their own coordinates could
    // not be compared.
    const QRectF panelBox = panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()));
    for (const char* option : {"defaultOrder", "alphabetic", "newest", "rating"}) {
        QQuickItem* entry = test::findItem(screen->window().contentItem(), QString("desktop-catalog-sort-") + option);
        ASSERT_TRUE(entry) << option;
        EXPECT_EQ(entry->height(), 48);
        EXPECT_TRUE(panelBox.contains(entry->mapRectToScene(QRectF(0, 0, entry->width(), entry->height())))) << option;
    }
    ASSERT_TRUE(test::waitForTileLetters(screen->window().contentItem()));
    test::ScreenWindow::screenshot("catalog-sort-menu", screen->grab());
    clickOn(screen->window(), alphabetic);
    ASSERT_TRUE(settle());
    EXPECT_EQ(movies->sortName(), "alphabetic");
    EXPECT_EQ(test::findItem(root, "desktop-catalog-sort-label")->property("text").toString(), "A-Z");

    clickOn(screen->window(), test::findItem(root, "desktop-catalog-filter"));
    QQuickItem* watched = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        watched = test::findItem(screen->window().contentItem(), "desktop-filter-watch-2");
        return watched && watched->isVisible();
    }));
    ASSERT_TRUE(settle());
    test::ScreenWindow::screenshot("catalog-filter-dialog", screen->grab());
    clickOn(screen->window(), watched);  // Unwatched: every movie
    ASSERT_TRUE(settle());
    // No movie has been watched, so Unwatched keeps all twelve. The filter still counts as 1: the
    // badge follows the filters set, not the number of movies they remove.
    EXPECT_EQ(movies->filterCount(), 1);
    // Searched for inside the filter button, so the badge is shown to belong to that button.
    QQuickItem* badge = test::findItem(test::findItem(root, "desktop-catalog-filter"), "desktop-catalog-filter-badge");
    ASSERT_TRUE(badge);
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(test::findItemOfType(badge, "QQuickText")->property("text").toString(), "1");
    EXPECT_EQ(tiles(), 12);
    screen->key(Qt::Key_Escape);
    // The sheet's model going back to null is the sign that Escape closed the dialog.
    ASSERT_TRUE(test::waitUntil([&] { return movies->filterSheet() == nullptr; }));
}

// Holds the dialog's content alone, at a fixed width and the window's height, with no catalog or
// dialog around it.
const QByteArray kSheet = R"(
import QtQuick
import Oxlen

Rectangle {
    id: frame
    required property CatalogFilterSheetModel model
    required property AppTexts texts
    color: DesktopTokens.dialogFill
    CatalogFilterSheet {
        width: 520
        height: frame.height
        model: frame.model
        texts: frame.texts
    }
}
)";

TEST_F(CatalogQml, TheFilterSheetAppliesEachClick) {
    // Creates the sheet's model. The catalog has not been loaded into a window in this test, so
    // the sheet below is the one view at work.
    movies->openFilters();
    ASSERT_TRUE(movies->filterSheet());
    // Being local, this window goes at the end of the test, ahead of the movies model whose sheet
    // it shows.
    test::ScreenWindow sheetWindow(QSize(520, 520));
    QQuickItem* root = sheetWindow.loadText(
        kSheet, {{"model", QVariant::fromValue(movies->filterSheet())}, {"texts", QVariant::fromValue(&texts)}});
    ASSERT_TRUE(root) << sheetWindow.errors().toStdString();
    ASSERT_TRUE(sheetWindow.show());
    ASSERT_TRUE(sheetWindow.waitForFrames(2));
    // A playlist has no years and genres: watch status, downloaded only and the rating only.
    EXPECT_FALSE(test::findItem(root, "desktop-filter-year-0"));
    EXPECT_FALSE(test::findItem(root, "desktop-filter-genre-0"));
    // Entry 1 is Watched, where the dialog test above used entry 2, Unwatched. With nothing
    // watched it matches no movie, which gives the NoFilterMatch body below.
    QQuickItem* watched = test::findItem(root, "desktop-filter-watch-1");
    ASSERT_TRUE(watched);
    QTest::mouseClick(&sheetWindow.window(), Qt::LeftButton, Qt::NoModifier,
                      watched->mapToScene(QPointF(watched->width() / 2, watched->height() / 2)).toPoint());
    ASSERT_TRUE(sheetWindow.waitForFrames(2));
    EXPECT_EQ(movies->filter()->watch(), WatchFilter::watched) << "the catalog follows before the dialog closes";
    EXPECT_EQ(movies->body(), CatalogScreenModel::Body::NoFilterMatch);
    EXPECT_TRUE(test::findItem(root, "desktop-filter-watch-1")->property("selected").toBool());
    test::ScreenWindow::screenshot("catalog-filter-sheet", sheetWindow.grab());
}

// A portal's movies: a category still loading its first page, and a page that failed under the
// items.
class CatalogPortalViews : public ::testing::Test, protected test::ControllerEnvironment {
protected:
    void SetUp() override {
        // The portal has to know its catalog before the account is added, because adding it
        // already sends requests there.
        test::serveCatalogPortal(portal, 30);
        test::await(controller->initialize());
        test::await(
            controller->sources().addStb("Portal", portal.portal("/stalker_portal/c/"), test::FakeStalkerPortal::kMac),
            30s);
        model = std::make_unique<CatalogScreenModel>(
            CatalogScreenModel::Parts{controller->state(), controller->sources(), controller->library(),
                                      controller->downloads(), texts, toasts, timers},
            MediaKind::movie);
        root = screen.loadText(kFrame,
                               {{"model", QVariant::fromValue(model.get())}, {"texts", QVariant::fromValue(&texts)}});
        ASSERT_TRUE(root) << screen.errors().toStdString();
        ASSERT_TRUE(screen.show());
    }
    // A test that stops at a failed ASSERT between hold and stopHolding would leave requests
    // waiting. Releasing them here comes before the members, and the controller with them, are
    // destroyed.
    ~CatalogPortalViews() override { portal.stopHolding(); }

    // Members go in reverse order, so the portal, declared first, is still there when the window,
    // the model and the controller are taken down.
    test::FakeStalkerPortal portal;
    AppTexts texts;
    UiSettings settings{nullptr};
    ToastCenter toasts{&timers, &settings};
    std::unique_ptr<AppController> controller = std::make_unique<AppController>(nullptr, crashReporting, environment());
    std::unique_ptr<CatalogScreenModel> model;
    test::ScreenWindow screen{QSize(1280, 800)};
    // Points into the scene owned by `screen` and is set in SetUp; the tests read it and do not
    // delete it.
    QQuickItem* root = nullptr;
};

TEST_F(CatalogPortalViews, ACategoryLoadingAndAPageThatFailed) {
    // The grid asks for pages until it fills the window, then stops.
    ASSERT_TRUE(test::waitUntil([&] { return model->grid()->rowCount() >= 20 && !model->pageLoading(); }));
    ASSERT_TRUE(screen.waitForFrames(2));

    // With the page requests held back, the chosen category cannot get its first page, and the
    // loading body stays long enough to be checked and captured.
    portal.hold("get_ordered_list");
    model->selectGroup("Aksiyon");
    ASSERT_TRUE(test::waitUntil([&] { return model->body() == CatalogScreenModel::Body::CategoryLoading; }));
    ASSERT_TRUE(screen.waitForFrames(2));
    test::ScreenWindow::screenshot("catalog-portal-category-loading", screen.grab());
    portal.stopHolding();
    // The held answers go out after the release, and the items arriving turn the body into the
    // grid.
    ASSERT_TRUE(test::waitUntil([&] { return model->body() == CatalogScreenModel::Body::Grid; }));

    // One page request is set to fail, and this has to happen before the load below sends it.
    portal.failNext("get_ordered_list", 1, 404);
    // Asks for a further page directly, without scrolling, while the first items of the category
    // are already shown.
    model->maybeLoad(0, 600);
    ASSERT_TRUE(test::waitUntil([&] { return model->pageFailed(); }));
    ASSERT_TRUE(screen.waitForFrames(2));
    test::ScreenWindow::screenshot("catalog-portal-load-more-failed", screen.grab());
}

// The visible entries of the open category menu by their keys ("*" for All), top to bottom.
QStringList menuKeys(QQuickWindow& window) {
    const QString prefix = QStringLiteral("desktop-catalog-menu-");
    // The menu's other named items share the prefix. Those without a `selected` property, for
    // which property() returns an invalid variant, are dropped here, and the search field is left
    // out by name.
    QList<QQuickItem*> rows = test::findItems(window.contentItem(), [&](QQuickItem* i) {
        return i->objectName().startsWith(prefix) && i->isVisible() && i->property("selected").isValid() &&
               i->objectName() != prefix + "search";
    });
    // The order of the items in the scene need not be the order on screen, so the rows are sorted
    // by height in the window.
    std::sort(rows.begin(), rows.end(), [](QQuickItem* a, QQuickItem* b) {
        return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
    });
    QStringList out;
    for (QQuickItem* row : rows) out << row->objectName().mid(prefix.size());
    return out;
}

// Gives null for a hidden entry as well as a missing one, so a null result for "*" can stand for a
// closed menu whether or not its items still exist.
QQuickItem* menuEntry(QQuickWindow& window, const QString& key) {
    QQuickItem* entry = test::findItem(window.contentItem(), QStringLiteral("desktop-catalog-menu-") + key);
    return entry && entry->isVisible() ? entry : nullptr;
}

// The count text of a menu entry ("" without counts).
QString menuCount(QQuickItem* entry) {
    QQuickItem* count = test::findItem(entry, QStringLiteral("desktop-category-menu-count"));
    // A hidden count and a missing one give the same null string, which QString compares as equal
    // to "".
    return count && count->isVisible() ? count->property("text").toString() : QString();
}

// The category chips in the row, left to right, by their keys ("*" for All).
QStringList chipKeys(QQuickItem* root) {
    const QString prefix = QStringLiteral("desktop-catalog-cat-");
    QList<QQuickItem*> chips =
        test::findItems(root, [&](QQuickItem* i) { return i->objectName().startsWith(prefix) && i->isVisible(); });
    // Uses x within the parent without mapping to the scene, which is enough while the chips stand
    // in one row under one parent.
    std::sort(chips.begin(), chips.end(), [](QQuickItem* a, QQuickItem* b) { return a->x() < b->x(); });
    QStringList out;
    for (QQuickItem* chip : chips) out << chip->objectName().mid(prefix.size());
    return out;
}

// Thirteen categories, more than one line of chips holds; Drama and Hydra share "dra".
QByteArray manyCategories() {
    // Action and Drama have two movies and the other eleven categories one: 2 + 2 + 11 = 15, the
    // count the menu test expects for All.
    const std::pair<const char*, const char*> movies[] = {
        {"Action", "Dark Night"},    {"Action", "Light Years"},    {"Drama", "Darkness Falls"},
        {"Drama", "Blue Planet"},    {"Comedy", "Cartoon Time"},   {"Hydra", "Red Sky"},
        {"Documentary", "Sea Wolf"}, {"Animation", "Iron Bridge"}, {"Thriller", "Silver Lake"},
        {"Romance", "Golden Gate"},  {"Western", "Night Train"},   {"Adventure", "Green Valley"},
        {"Biography", "Long Road"},  {"Mystery", "Fog Harbour"},   {"Musical", "Song Bird"},
    };
    QByteArray out = "#EXTM3U\n";
    int n = 0;
    for (const auto& [group, name] : movies)
        out += QByteArray("#EXTINF:-1 group-title=\"") + group + "\"," + name + "\nhttp://127.0.0.1:9/m/h" +
               QByteArray::number(n++) + ".mp4\n";
    return out;
}

class CatalogHeadViews : public CatalogQml {
protected:
    void SetUp() override {
        // Has to come first: it creates the movies model and initializes the controller that the
        // next line uses.
        CatalogQml::SetUp();
        test::await(controller->sources().addM3uFile(manyCategories(), QStringLiteral("Many")), 30s);
        // Thirteen, with none of the first playlist's Documentary or Drama doubled in: the
        // playlist added last is the one shown, and the model made before it has followed.
        ASSERT_EQ(movies->groups().size(), 13);
    }
    QQuickWindow& window() { return screen->window(); }
    // Opens the menu with a real click and waits for its entries.
    bool openMenu(QQuickItem* root) {
        // The entry for All is the sign of an open menu, and it is hidden while something is
        // typed. The wait therefore also requires the search to be empty at each opening, even
        // after an earlier one was searched.
        clickOn(window(), test::findItem(root, "desktop-catalog-more"));
        return test::waitUntil([&] { return menuEntry(window(), "*") != nullptr; });
    }
    // The keys go to whatever has focus in the window. No test clicks the menu's field first, so
    // it has to take the focus when the menu opens.
    void typeKeys(const std::string& text) {
        for (const char c : text) QTest::keyClick(&window(), c);
    }
};

// A category the chips have no room for, chosen through the menu: "All" stays first and the
// chosen one last, the chips between them drop from the end until all fit the row.
TEST_F(CatalogHeadViews, TheMenuSearchesTheCategoriesAndReachesOnesThatDidNotFit) {
    QQuickItem* root = show(*movies);
    ASSERT_TRUE(root);
    ASSERT_TRUE(settle());
    const QStringList before = chipKeys(root);
    ASSERT_GE(before.size(), 3);
    // All and thirteen categories would make 14 chips.
    ASSERT_LT(before.size(), 14) << "some categories do not fit";
    // Mystery must be missing from the row, or choosing it through the menu would not show that
    // the chosen category gets a chip.
    EXPECT_FALSE(before.contains("Mystery"));

    ASSERT_TRUE(openMenu(root));
    ASSERT_TRUE(settle());
    const QStringList all = menuKeys(window());
    // The list may draw fewer entries than it has, so the comparison below takes as many
    // categories as are visible: with 9 entries, All and the first 8.
    ASSERT_GE(all.size(), 3);
    EXPECT_EQ(all.front(), "*");
    EXPECT_EQ(all.mid(1), movies->groups().mid(0, all.size() - 1)) << "All first, then the categories in order";
    // A playlist held whole: each entry with its count, All with every movie.
    const struct {
        const char* key;
        const char* count;
        const char* label;
    } counted[] = {{"*", "15", "All, 15"}, {"Action", "2", "Action, 2"}, {"Comedy", "1", "Comedy, 1"}};
    // The menu searched the labels alone, while the `label` read here is the spoken one, the name
    // followed by its count.
    for (const auto& c : counted) {
        QQuickItem* entry = menuEntry(window(), c.key);
        ASSERT_TRUE(entry) << c.key;
        EXPECT_EQ(menuCount(entry), c.count) << c.key;
        EXPECT_EQ(entry->property("label").toString(), c.label);
    }
    EXPECT_TRUE(menuEntry(window(), "*")->property("selected").toBool());

    // Typed into the menu's field: a substring of the label, in any case; "All" goes while typed.
    typeKeys("dra");
    ASSERT_TRUE(test::waitUntil([&] {
        return menuKeys(window()) == QStringList{"Drama", "Hydra"};
    })) << menuKeys(window()).join(",").toStdString();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(test::waitForTileLetters(screen->window().contentItem()));
    test::ScreenWindow::screenshot("catalog-category-menu-filtered", screen->grab());
    // One Backspace for each typed letter empties the field, and All coming back confirms it
    // before the next text is typed.
    for (int i = 0; i < 3; ++i) QTest::keyClick(&window(), Qt::Key_Backspace);
    ASSERT_TRUE(test::waitUntil([&] { return menuKeys(window()).value(0) == "*"; }));
    typeKeys("zzz");
    ASSERT_TRUE(test::waitUntil([&] { return menuKeys(window()).isEmpty(); }));
    QQuickItem* none = test::findItem(window().contentItem(), "desktop-catalog-menu-empty");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isVisible());
    EXPECT_EQ(none->property("text").toString(), "No matching categories");
    // Empties the field again; otherwise "myst" would be added to "zzz" and match nothing.
    for (int i = 0; i < 3; ++i) QTest::keyClick(&window(), Qt::Key_Backspace);

    typeKeys("myst");
    QQuickItem* mystery = nullptr;
    // The assignment inside the condition keeps the entry that ended the wait, so the click goes
    // to the one that was seen visible.
    ASSERT_TRUE(test::waitUntil([&] { return (mystery = menuEntry(window(), "Mystery")) != nullptr; }));
    // Filtering moves the entries up, and the click is aimed at the entry's position, so the list
    // has to be drawn in its new state first.
    ASSERT_TRUE(settle());
    clickOn(window(), mystery);
    ASSERT_TRUE(test::waitUntil([&] { return movies->hasGroup(); }));
    EXPECT_EQ(movies->selectedGroup(), "Mystery");
    ASSERT_TRUE(settle());
    EXPECT_FALSE(menuEntry(window(), "*")) << "the menu closed";
    // Fog Harbour is the one movie in Mystery.
    EXPECT_EQ(tiles(), 1);

    const QStringList after = chipKeys(root);
    ASSERT_GE(after.size(), 2);
    EXPECT_EQ(after.front(), "*");
    EXPECT_EQ(after.back(), "Mystery");
    EXPECT_TRUE(test::findItem(root, "desktop-catalog-cat-Mystery")->property("selected").toBool());
    // The chosen chip takes room from the end of the row. If the row was All, Action, Drama,
    // Comedy, it may become All, Action, Mystery: without its last chip it must equal the start of
    // the old row.
    EXPECT_EQ(after.mid(0, after.size() - 1), before.mid(0, after.size() - 1))
        << "the chips before the chosen one are the first ones, in order";
    QQuickItem* last = test::findItem(root, "desktop-catalog-cat-Mystery");
    // The chip's right edge is measured in its parent's coordinates, with half a pixel allowed for
    // rounding.
    EXPECT_LE(last->x() + last->width(), last->parentItem()->width() + 0.5) << "the chips fit their row";

    // Clicking outside the menu closes it and changes nothing.
    ASSERT_TRUE(openMenu(root));
    // Near the window's lower left corner, 20 pixels from both edges, away from the head where the
    // menu opens.
    const QPoint outside(20, window().height() - 20);
    QTest::mouseClick(&window(), Qt::LeftButton, Qt::NoModifier, outside);
    ASSERT_TRUE(test::waitUntil([&] { return !menuEntry(window(), "*"); }));
    ASSERT_TRUE(settle());
    // The click has to close the menu without choosing an entry, so group and chips stay as they
    // were.
    EXPECT_EQ(movies->selectedGroup(), "Mystery");
    EXPECT_EQ(chipKeys(root), after);

    // All, chosen in the menu, goes back to every movie.
    ASSERT_TRUE(openMenu(root));
    ASSERT_TRUE(settle());
    clickOn(window(), menuEntry(window(), "*"));
    ASSERT_TRUE(test::waitUntil([&] { return !movies->hasGroup(); }));
    // With no category chosen, no chip needs the reserved place at the end, and the row is the
    // same as at the start.
    EXPECT_EQ(chipKeys(root), before);
}

TEST_F(CatalogHeadViews, WithoutCategoriesThereIsOnlyTheAllChipAndNoMenu) {
    // The one entry is a live channel without a group, so the movies model has no categories once
    // this playlist is the one shown.
    test::await(controller->sources().addM3uFile("#EXTM3U\n#EXTINF:-1,One\nhttp://127.0.0.1:9/live/1.ts\n",
                                                 QStringLiteral("Live only")),
                30s);
    ASSERT_TRUE(movies->groups().isEmpty());
    QQuickItem* root = show(*movies);
    ASSERT_TRUE(root);
    ASSERT_TRUE(settle());
    EXPECT_EQ(chipKeys(root), QStringList{"*"});
    QQuickItem* more = test::findItem(root, "desktop-catalog-more");
    // Either form will do: the button may be missing from the scene or be there and hidden.
    EXPECT_TRUE(!more || !more->isVisible());
}

// A portal's lists page in: the menu offers its categories without counts.
TEST_F(CatalogPortalViews, TheMenuOfAPortalListShowsNoCounts) {
    // The portal's lists arrive over requests, so the test waits for the first items before it
    // opens the menu.
    ASSERT_TRUE(test::waitUntil([&] { return model->body() == CatalogScreenModel::Body::Grid; }));
    ASSERT_TRUE(screen.waitForFrames(2));
    clickOn(screen.window(), test::findItem(root, "desktop-catalog-more"));
    ASSERT_TRUE(test::waitUntil([&] {
        // All and the portal's one movie category, so the loop below covers the whole menu.
        return menuKeys(screen.window()) == QStringList{"*", "Aksiyon"};
    })) << menuKeys(screen.window()).join(",").toStdString();
    for (const auto& [key, label] : {std::pair{"*", "All"}, std::pair{"Aksiyon", "Aksiyon"}}) {
        QQuickItem* entry = menuEntry(screen.window(), key);
        ASSERT_TRUE(entry) << key;
        EXPECT_EQ(menuCount(entry), "") << key;
        EXPECT_EQ(entry->property("label").toString(), label) << "no count in the accessible label";
    }
    // Closing with Escape chooses nothing, which the last check confirms: there is still no group.
    screen.key(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !menuEntry(screen.window(), "*"); }));
    EXPECT_FALSE(model->hasGroup());
}

// Checks that a banner's sentence ends in an ellipsis inside its line while the line is left
// alone, and is whole once the line has the focus (to be selected and copied).
void expectCutToItsLine(QQuickItem* line, const QString& sentence) {
    ASSERT_TRUE(line);
    // The cut text is what the line shows without focus, so a line that already had it would fail
    // the checks below for the wrong reason.
    EXPECT_FALSE(line->hasActiveFocus());
    const QString shown = line->property("text").toString();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // chopped(1) takes the ellipsis off; what is left must be the beginning of the sentence,
    // unchanged.
    EXPECT_TRUE(sentence.startsWith(shown.chopped(1))) << shown.toStdString();
    // contentWidth is the width of the text itself, so this says that the cut text stays inside
    // its line.
    EXPECT_LE(line->property("contentWidth").toDouble(), line->width());
    line->forceActiveFocus();
    EXPECT_EQ(line->property("text").toString(), sentence);
    // Proves that the cut was needed. A sentence short enough for the line would make the checks
    // above say nothing about cutting.
    EXPECT_GT(line->property("contentWidth").toDouble(), line->width()) << "the whole sentence did not fit";
}

// Has to stay wider than the banner's line in the 420 pixel window below; a shorter text would not
// be cut.
const char* const kLongSentence =
    "Your provider's server isn't responding. Try again in a little while, or check the address.";

// The banner of the home page and the live tab, narrower than its sentence.
TEST_F(CatalogQml, TheSharedErrorBannerCutsALongSentence) {
    CatalogRetry retry(controller->state(), controller->sources());
    // Replaces the fixture's wide window by one little larger than the banner, so the sentence
    // cannot fit.
    screen = std::make_unique<test::ScreenWindow>(QSize(420, 40));
    // Loads the banner by its type name, without the catalog around it, and passes the sentence in
    // directly, so no load has to fail first.
    QQuickItem* banner =
        screen->load(QStringLiteral("DesktopCatalogErrorBanner"), {{"retry", QVariant::fromValue(&retry)},
                                                                   {"texts", QVariant::fromValue(&texts)},
                                                                   {"message", QString::fromUtf8(kLongSentence)}});
    ASSERT_TRUE(banner) << screen->errors().toStdString();
    ASSERT_TRUE(screen->show());
    ASSERT_TRUE(screen->activate());
    ASSERT_TRUE(settle());
    test::ScreenWindow::screenshot("catalog-error-banner-cut", screen->grab());
    expectCutToItsLine(test::findItem(banner, "desktop-catalog-error-banner-text"), QString::fromUtf8(kLongSentence));
}

// An Xtream account's movies in a narrow window: a refresh that holds only the tools, and the error
// banner it leaves when it fails.
class CatalogPanelViews : public CatalogQml {
protected:
    void SetUp() override {
        CatalogQml::SetUp();
        // The server gets its fixtures before the account is added, since adding it loads the
        // catalog from there.
        panel.useCatalogFixtures();
        test::await(controller->sources().addXtream(QStringLiteral("Panel"), panel.server(), "user", "pass"), 30s);
        // Confirms that the Xtream account, and not the playlist from the base set-up, is the one
        // in use.
        ASSERT_EQ(controller->sources().session().profile()->type, PlaylistType::xtream);
        // Narrow enough for the error sentence to be wider than its line, which the last check of
        // the test depends on.
        screen = std::make_unique<test::ScreenWindow>(QSize(560, 640));
    }

    test::FakeXtreamServer panel;
};

TEST_F(CatalogPanelViews, AFailedRefreshLeavesTheErrorBannerCutToItsLine) {
    QQuickItem* root = show(*movies);
    ASSERT_TRUE(root);
    ASSERT_TRUE(settle());
    // The number of tiles depends on the server's fixtures, so it is remembered here and compared
    // during the refresh, not written down.
    const int shownTiles = tiles();
    ASSERT_GT(shownTiles, 0);
    EXPECT_FALSE(test::findItem(root, "desktop-catalog-refreshing"));

    // The refresh waits on the timers between its tries: it runs until they are advanced.
    panel.fail("get_vod_streams", 503);
    clickOn(screen->window(), test::findItem(root, "desktop-catalog-refresh"));
    ASSERT_TRUE(test::waitUntil([&] { return panel.requestCount("get_vod_streams") > 0; }));
    // The refresh is still waiting on the stopped test clock, so the disabled button can be
    // checked without a race against its end.
    EXPECT_FALSE(test::findItem(root, "desktop-catalog-refresh")->isEnabled());
    ASSERT_TRUE(settle());
    EXPECT_FALSE(test::findItem(root, "desktop-catalog-refreshing")) << "a refresh holds only the tools";
    EXPECT_EQ(tiles(), shownTiles) << "the movies stay";

    // Only the waits between tries pass: a time-out of a request on its way would say another
    // sentence.
    ASSERT_TRUE(test::waitUntil([&] {
        // Fires just the two-second waits, over and over, because a failed try may start another
        // one. The loop ends when the session is no longer busy, that is, when the refresh has
        // given up.
        timers.firePause(std::chrono::seconds(2));
        return !controller->sources().session().busy();
    }));
    EXPECT_EQ(controller->state().catalogError(), CatalogLoadError::serverDown);
    QQuickItem* line = nullptr;
    // The model's error is already set, but the banner shows up with a later frame, so its line is
    // waited for separately.
    ASSERT_TRUE(test::waitUntil([&] {
        line = test::findItem(root, "desktop-catalog-error-banner-text");
        return line && line->isVisible();
    }));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(test::waitForTileLetters(screen->window().contentItem()));
    test::ScreenWindow::screenshot("catalog-error-banner", screen->grab());
    // The sentence comes from the model, so the check follows whatever text the error has, as long
    // as it is wider than the line in this window.
    expectCutToItsLine(line, movies->errorText());
}

}  // namespace
}  // namespace oxlen
