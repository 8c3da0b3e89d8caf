// The movies and series tab over the real controller and a playlist on disk: the query's inputs
// and their reset on a source change, the search's pause, the body the view shows, the meta line,
// the grid's resets and marks.
#include "features/catalog/catalog_screen_model.h"

#include "core/models/app_session.h"
#include "core/services/app/app_controller.h"
#include "core/services/app/app_state.h"
#include "core/services/app/downloads_facade.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/source_operations.h"
#include "l10n/app_texts.h"
#include "ui/design/toasts.h"
#include "ui/design/ui_settings.h"

#include "support/controller_environment.h"
#include "support/fake_stalker_portal.h"
#include "support/fake_xtream_server.h"
#include "support/futures.h"
#include "support/portal_catalog.h"
#include "support/qstring_printer.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace oxlen {
namespace {

using namespace std::chrono_literals;
using Body = CatalogScreenModel::Body;

// Four movies in three groups, a series from its episode names and a channel.
const QByteArray kPlaylist = R"(#EXTM3U
#EXTINF:-1 group-title="Action",Dark Night
http://127.0.0.1:9/m/dark-night.mp4
#EXTINF:-1 group-title="Action",Light Years
http://127.0.0.1:9/m/light-years.mp4
#EXTINF:-1 group-title="Drama",Darkness
http://127.0.0.1:9/m/darkness.mp4
#EXTINF:-1 group-title="Kids",Cartoon
http://127.0.0.1:9/m/cartoon.mp4
#EXTINF:-1 group-title="Shows",Show S01E01
http://127.0.0.1:9/s/show-s01e01.mp4
#EXTINF:-1 group-title="Shows",Show S01E02
http://127.0.0.1:9/s/show-s01e02.mp4
#EXTINF:-1 group-title="News",News One
http://127.0.0.1:9/live/one.ts
)";

// Runs CatalogScreenModel on a real AppController whose only source is the playlist above. SetUp
// starts the controller, adds the source and then makes the movies model; tests change the model's
// inputs or the source and read back its body, meta line and grid rows. Time is manual: a search
// takes effect, and a retry goes out, only when a test moves or fires the timers. The derived
// fixtures add an Xtream panel beside the playlist, and the portal tests build a similar set-up of
// their own.
class CatalogScreen : public ::testing::Test, protected test::ControllerEnvironment {
protected:
    void SetUp() override {
        // The controller is initialized before a source is added, and the model is made last, so
        // that it starts with the four movies in place.
        test::await(controller->initialize());
        test::await(controller->sources().addM3uFile(kPlaylist, QStringLiteral("Local")), 30s);
        ASSERT_TRUE(controller->sources().session().profile());
        movies = make(MediaKind::movie);
    }
    // The model refers to the controller's state, sources, library and downloads, so it goes
    // first.
    ~CatalogScreen() override {
        movies.reset();
        controller.reset();
    }

    // Makes a further model over the same controller, such as the series tab beside the movies. It
    // must be gone before the controller is.
    std::unique_ptr<CatalogScreenModel> make(MediaKind kind) {
        return std::make_unique<CatalogScreenModel>(
            CatalogScreenModel::Parts{controller->state(), controller->sources(), controller->library(),
                                      controller->downloads(), texts, toasts, timers},
            kind);
    }

    // Titles are in row order, so one comparison covers both which items are shown and how they
    // are sorted.
    QStringList titles(CatalogScreenModel& m) const {
        QStringList out;
        for (int row = 0; row < m.grid()->rowCount(); ++row)
            out << m.grid()->data(m.grid()->index(row), CatalogGridModel::TitleRole).toString();
        return out;
    }
    // 180 ms is the whole pause of a search in a local catalog, so the query is in effect on
    // return.
    void type(CatalogScreenModel& m, const QString& text) {
        m.searchChanged(text);
        timers.advance(180ms);
    }
    // Lets a catalog load's waits between its tries (1 s, then 2 s) pass, never the HTTP client's
    // time-out of a request still on its way.
    void passRetryWaits() {
        const std::vector<int> armed = timers.armedDelays();
        // Only the first armed delay is looked at. One of 1000 or 2000 is fired; a longer one, say
        // 15000, leaves the timers alone until the next poll.
        if (!armed.empty() && armed.front() <= 2000) timers.fireNext();
    }
    // Callers name every movie group that is to be hidden, including those hidden before: "Kids"
    // is given again together with "Drama".
    void hide(const QStringList& groups) {
        test::await(controller->library().setCategoryLayout(MediaKind::movie, groups, {}));
    }

    AppTexts texts;
    UiSettings settings{nullptr};
    // Keeps pointers to the timers and the settings, so the settings are declared before it.
    ToastCenter toasts{&timers, &settings};
    std::unique_ptr<AppController> controller = std::make_unique<AppController>(nullptr, crashReporting, environment());
    std::unique_ptr<CatalogScreenModel> movies;
};

TEST_F(CatalogScreen, TheSearchWaitsForAPauseAndAChosenCategoryDropsIt) {
    // The playlist's own order. The two episodes and the channel belong to other kinds and do not
    // appear.
    EXPECT_EQ(titles(*movies), (QStringList{"Dark Night", "Light Years", "Darkness", "Cartoon"}));
    movies->searchChanged("dar");
    timers.advance(179ms);
    EXPECT_FALSE(movies->hasQuery());
    movies->searchChanged("dark");  // each edit restarts the wait
    // "dar" would be due at 180 ms, but the edit at 179 ms moves the search to 359 ms. At 358 ms
    // there is still no query; one more millisecond brings it.
    timers.advance(179ms);
    EXPECT_FALSE(movies->hasQuery());
    timers.advance(1ms);
    EXPECT_EQ(movies->query(), "dark");
    EXPECT_EQ(titles(*movies), (QStringList{"Dark Night", "Darkness"}));

    // Typing, then choosing a category before the wait ends: the search is dropped, the field
    // emptied.
    movies->searchChanged("light");
    movies->selectGroup("Drama");
    // Far longer than the 180 ms pause, so a search for "light" that was still waiting would show
    // by now.
    timers.advance(1000ms);
    EXPECT_EQ(movies->searchText(), "");
    EXPECT_FALSE(movies->hasQuery());
    EXPECT_EQ(titles(*movies), QStringList{"Darkness"});

    // Clearing the search keeps the category.
    type(*movies, "zzz");
    // A search without a match has its own body, apart from that of a filter without a match.
    EXPECT_EQ(movies->body(), Body::NoResults);
    movies->clearSearch();
    EXPECT_EQ(movies->selectedGroup(), "Drama");
    EXPECT_EQ(titles(*movies), QStringList{"Darkness"});
}

TEST_F(CatalogScreen, SortAndFilterJumpToTheTopOnlyWhenTheyChange) {
    // The model asks the view to go to the top by changing its scroll serial, so the signal's
    // count is the number of jumps.
    QSignalSpy jumps(movies.get(), &CatalogScreenModel::scrollSerialChanged);
    movies->setSort("defaultOrder");
    EXPECT_EQ(jumps.count(), 0) << "the sort in effect again does not move the grid";
    movies->setSort("alphabetic");
    EXPECT_EQ(jumps.count(), 1);
    EXPECT_EQ(titles(*movies), (QStringList{"Cartoon", "Dark Night", "Darkness", "Light Years"}));

    // Nothing has been watched in this test, so the filter matches none of the four movies and the
    // body names the filter as the reason.
    movies->setFilter(CatalogFilter::empty()->copyWith({.watch = WatchFilter::watched}));
    EXPECT_EQ(jumps.count(), 2);
    EXPECT_EQ(movies->filterCount(), 1);
    EXPECT_EQ(movies->body(), Body::NoFilterMatch);
    movies->resetFilter();
    EXPECT_EQ(movies->body(), Body::Grid);
    EXPECT_EQ(movies->grid()->rowCount(), 4);
}

TEST_F(CatalogScreen, ASourceChangeResetsSearchCategorySortAndFilter) {
    // This search is in effect when the source changes, while "pending" below is still in its
    // pause. Both must go.
    type(*movies, "dark");
    movies->setSort("rating");
    movies->setFilter(CatalogFilter::empty()->copyWith({.downloadedOnly = true}));
    movies->searchChanged("pending");
    const QString first = controller->sources().session().profileId();

    // The same playlist is added under another name. The movies are equal, so the reset comes from
    // the new profile and not from different content.
    test::await(controller->sources().addM3uFile(kPlaylist, QStringLiteral("Second")), 30s);
    ASSERT_NE(controller->sources().session().profileId(), first);
    EXPECT_EQ(movies->searchText(), "");
    EXPECT_FALSE(movies->hasQuery());
    EXPECT_FALSE(movies->hasGroup());
    EXPECT_EQ(movies->sortName(), "defaultOrder");
    // The filter is the shared empty object itself, which is why pointers can be compared.
    EXPECT_EQ(movies->filter().get(), CatalogFilter::empty().get());
    timers.advance(1000ms);
    EXPECT_FALSE(movies->hasQuery()) << "the pending search was dropped";
    EXPECT_EQ(movies->meta(), "Second · 4 movies");
}

TEST_F(CatalogScreen, TheBodyAndTheMetaLine) {
    auto series = make(MediaKind::series);
    EXPECT_EQ(series->body(), Body::Grid);
    // S01E01 and S01E02 are two entries of the playlist but one series, so the line says 1.
    EXPECT_EQ(series->meta(), "Local · 1 series");
    EXPECT_FALSE(series->canRefresh()) << "a local file is not refreshed";

    hide({"Kids"});
    EXPECT_EQ(movies->meta(), "Local · 3 movies");
    // The total leaves hidden groups out: four movies less the one in "Kids".
    EXPECT_EQ(movies->totalCount(), 3);
    // Groups of other kinds, "Shows" and "News", are not among the movie groups.
    EXPECT_EQ(movies->groups(), (QStringList{"Action", "Drama"}));
    EXPECT_EQ(movies->groupCounts().value("Action").toInt(), 2);
    EXPECT_EQ(titles(*movies), (QStringList{"Dark Night", "Light Years", "Darkness"}));
    // A chosen category that a later layout hides is dropped: "All" shows again.
    movies->selectGroup("Drama");
    hide({"Kids", "Drama"});
    EXPECT_FALSE(movies->hasGroup());
    EXPECT_EQ(titles(*movies), (QStringList{"Dark Night", "Light Years"}));

    // The source still has movies, so the body is AllHidden and not Empty, although the meta line
    // says 0.
    hide({"Action", "Drama", "Kids"});
    EXPECT_EQ(movies->body(), Body::AllHidden);
    EXPECT_EQ(movies->meta(), "Local · 0 movies");
    type(*movies, "dark");
    EXPECT_EQ(movies->body(), Body::NoResults) << "a search while all is hidden finds nothing";
    // The groups are shown again first, so that the next body cannot come from hidden groups.
    hide({});

    // A kind the source does not provide.
    test::await(controller->sources().addM3uFile("#EXTM3U\n#EXTINF:-1,One\nhttp://127.0.0.1:9/live/1.ts\n",
                                                 QStringLiteral("Live only")),
                30s);
    // The search for "dark" was still in effect. It went with the source change, so the body is
    // Empty and not NoResults.
    EXPECT_EQ(movies->body(), Body::Empty);
    EXPECT_EQ(movies->meta(), "Live only · 0 movies");
}

TEST_F(CatalogScreen, TheGridResetsOnlyForANewResultAndMarksTheWatchlist) {
    CatalogGridModel* grid = movies->grid();
    QSignalSpy resets(grid, &QAbstractItemModel::modelReset);
    QSignalSpy changes(grid, &QAbstractItemModel::dataChanged);
    // A notification that changes nothing of the query keeps the list.
    QSignalSpy notified(&controller->state(), &AppState::changed);
    // Hides a series group only, so the state changes but the list of movies does not.
    test::await(controller->library().setCategoryLayout(MediaKind::series, {"Shows"}, {}));
    ASSERT_GT(notified.count(), 0);
    EXPECT_EQ(resets.count(), 0);

    // Row 2 in the playlist's order, after "Dark Night" and "Light Years".
    const MediaItemPtr darkness = grid->itemAt(2);
    ASSERT_TRUE(darkness);
    test::await(controller->library().toggleWatchlist(*darkness));
    EXPECT_EQ(resets.count(), 0);
    // A new mark is told as changed data of one row. A model reset would make the view drop its
    // rows and build them again.
    ASSERT_EQ(changes.count(), 1);
    // The first argument of dataChanged is the top left index, here the row of the marked movie.
    EXPECT_EQ(changes.at(0).at(0).value<QModelIndex>().row(), 2);
    EXPECT_TRUE(grid->data(grid->index(2), CatalogGridModel::InListRole).toBool());
    EXPECT_EQ(grid->data(grid->index(2), CatalogGridModel::LabelRole).toString(), "Darkness, In my list");

    // Another order is a new result, and it takes a single reset.
    movies->setSort("alphabetic");
    EXPECT_EQ(resets.count(), 1);
}

// An Xtream account beside the playlist: its refresh can be held while the source changes.
class CatalogRefresh : public CatalogScreen {
protected:
    // The base class adds the playlist first. Its id is kept as the source to switch to, since
    // adding the panel makes the panel current.
    void SetUp() override {
        CatalogScreen::SetUp();
        playlistId = controller->sources().session().profileId();
        panel.useCatalogFixtures();
        test::await(controller->sources().addXtream(QStringLiteral("Panel"), panel.server(), "user", "pass"), 30s);
        ASSERT_EQ(controller->sources().session().profile()->type, PlaylistType::xtream);
        // Connected after the sources are in, so toasts from the set-up are not counted. The
        // signal can also come when no toast is current, which the condition passes over.
        QObject::connect(&toasts, &ToastCenter::currentChanged, &toasts, [this] {
            if (toasts.current()) shown << toasts.current()->message();
        });
    }

    test::FakeXtreamServer panel;
    QString playlistId;
    QStringList shown;  // every toast in order
};

TEST_F(CatalogRefresh, OnlyARefreshThatUpdatedTheSourceSaysSo) {
    ASSERT_TRUE(movies->canRefresh());
    movies->refresh();
    ASSERT_TRUE(test::waitUntil([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown, QStringList{"Source updated"});

    // A refresh overtaken by a switch to another source completes without an error, yet updated
    // nothing: no toast.
    panel.stall("get_vod_streams");
    movies->refresh();
    ASSERT_TRUE(controller->sources().session().busy());
    EXPECT_FALSE(movies->canRefresh()) << "one refresh at a time";
    // The switch is made while the movie list is stalled, so it overtakes the refresh instead of
    // following it.
    ASSERT_EQ(test::await(controller->sources().switchSource(playlistId), 30s), SourceSwitchResult::switched);
    ASSERT_TRUE(test::waitUntil([&] { return !controller->sources().session().busy(); }));
    // Gives a late toast the time to appear before the list is compared.
    test::spin(50ms);
    EXPECT_EQ(shown, QStringList{"Source updated"});

    // A refresh that fails says so.
    QString panelId;
    // The panel's id was not kept in SetUp. It is the only Xtream profile, so the type is enough
    // to find it.
    for (const PlaylistProfile& p : controller->sources().profiles())
        if (p.type == PlaylistType::xtream) panelId = p.id;
    ASSERT_EQ(test::await(controller->sources().switchSource(panelId), 30s), SourceSwitchResult::switched);
    panel.useCatalogFixtures();
    panel.fail("get_vod_streams", 503);
    movies->refresh();
    // Its retries wait on the manual timers.
    ASSERT_TRUE(test::waitUntil([&] {
        timers.firePause();
        // The first is "Source updated" from the start of the test, the second the failure.
        return shown.size() == 2;
    }));
    EXPECT_EQ(shown.back(), "The operation could not be completed. Check your details and try again.");
}

// A portal: its movies come page by page from the portal, which also searches.
class CatalogPortal : public ::testing::Test, protected test::ControllerEnvironment {
protected:
    // The portal gets its twelve movies and its answer to the search "hit" before the source is
    // added, so that the first request already finds them. The first page holds ten movies and the
    // second the last two.
    void SetUp() override {
        test::serveCatalogPortal(portal, 12);
        portal.setPagedList("vod", "get_ordered_list", {{R"({"id":"h1","name":"Hit 1","category_id":"5"})"}, 10},
                            "search", "hit");
        test::await(controller->initialize());
        test::await(
            controller->sources().addStb("Portal", portal.portal("/stalker_portal/c/"), test::FakeStalkerPortal::kMac),
            30s);
        // Makes sure that movies really page in. With a list loaded whole, the page tests would
        // have nothing to check.
        ASSERT_TRUE(controller->library().isStbLazyKind(MediaKind::movie));
        model = std::make_unique<CatalogScreenModel>(
            CatalogScreenModel::Parts{controller->state(), controller->sources(), controller->library(),
                                      controller->downloads(), texts, toasts, timers},
            MediaKind::movie);
    }
    // A test that stops early can leave a request held, so the portal lets go before the model and
    // the controller are taken down.
    ~CatalogPortal() override {
        portal.stopHolding();
        model.reset();
        controller.reset();
    }
    // The movies shown, and the series' first page (asked for beside them) in: a failure set up
    // after this meets the movies' next request.
    bool settled() {
        // Besides the body and the page, it waits for a series list that is neither null nor
        // empty.
        return test::waitUntil([&] {
            const SharedMediaList series = controller->library().visibleOfKind(MediaKind::series);
            return model->body() != CatalogScreenModel::Body::Loading && !model->pageLoading() && series &&
                   !series->empty();
        });
    }

    test::FakeStalkerPortal portal;
    AppTexts texts;
    UiSettings settings{nullptr};
    ToastCenter toasts{&timers, &settings};
    std::unique_ptr<AppController> controller = std::make_unique<AppController>(nullptr, crashReporting, environment());
    std::unique_ptr<CatalogScreenModel> model;
};

TEST_F(CatalogPortal, PagesInSearchesThePortalAndShowsNoCounts) {
    ASSERT_TRUE(settled());
    EXPECT_EQ(model->body(), Body::Grid);
    EXPECT_EQ(model->grid()->rowCount(), 10);
    EXPECT_EQ(model->meta(), "Portal") << "no count for a list that pages in";
    EXPECT_FALSE(model->hasCounts());
    EXPECT_TRUE(model->groupCounts().isEmpty());

    // Near the end the next page comes; far from it nothing is asked.
    model->maybeLoad(5000, 600);
    // A request sent by mistake needs time to bring its rows; without the wait the count of 10
    // would prove nothing.
    test::spin(50ms);
    EXPECT_EQ(model->grid()->rowCount(), 10);
    model->maybeLoad(100, 600);
    // The second page is added to the first: ten rows and two more.
    ASSERT_TRUE(test::waitUntil([&] { return model->grid()->rowCount() == 12; }));

    // The portal searches, after 400 ms.
    model->searchChanged("hit");
    // A search at the portal waits 400 ms where a local one waits 180, so the helper's advance
    // would not be enough here.
    timers.advance(399ms);
    EXPECT_FALSE(model->hasQuery());
    timers.advance(1ms);
    EXPECT_TRUE(model->hasQuery());
    // The portal's single hit takes the place of the twelve rows loaded before.
    ASSERT_TRUE(test::waitUntil([&] { return model->grid()->rowCount() == 1; }));
}

TEST_F(CatalogPortal, AFailedPageUnderItsItemsAndAFailedFirstPage) {
    ASSERT_TRUE(settled());
    portal.failNext("get_ordered_list", 1, 404);
    model->maybeLoad(0, 600);
    // No timer is fired in this wait, so the 404 counts as a failed page without a pause for
    // another try.
    ASSERT_TRUE(test::waitUntil([&] { return model->pageFailed(); }));
    EXPECT_EQ(model->body(), Body::Grid) << "the items stay";
    model->retryPage();
    // Only one failure was set, so the same page now comes in. Twelve rows show that it was added
    // once, after the ten already there.
    ASSERT_TRUE(test::waitUntil([&] { return model->grid()->rowCount() == 12 && !model->pageFailed(); }));

    // A category whose first page fails: the failure body with a page retry.
    portal.failNext("get_ordered_list", 1, 404);
    model->selectGroup("Aksiyon");
    // The new category has no items to keep on screen, so the failure becomes the body instead of
    // a note under the grid.
    ASSERT_TRUE(test::waitUntil([&] { return model->body() == Body::PageFailed; }));
    model->retryPage();
    ASSERT_TRUE(test::waitUntil([&] {
        timers.firePause();  // the portal's retries wait on the timers
        return model->body() == Body::Grid;
    })) << int(model->body());
}

// A portal's refresh tells how far it got: the channel genres are in, the channel list is held.
TEST_F(CatalogPortal, APortalRefreshShowsItsPercentOverTheMovies) {
    ASSERT_TRUE(settled());
    EXPECT_FALSE(model->refreshing());
    portal.hold("get_all_channels");
    ASSERT_TRUE(model->canRefresh());
    model->refresh();
    // Waits until the channel list is really held, so that the percent is read at a known point of
    // the refresh.
    ASSERT_TRUE(test::waitUntil([&] { return portal.heldCount() == 1; }));
    ASSERT_TRUE(test::waitUntil([&] { return model->refreshingText() == "Refreshing… 50%"; }))
        << model->refreshingText().toStdString();
    EXPECT_TRUE(model->refreshing());
    EXPECT_EQ(model->body(), Body::Grid) << "the movies stay under the banner";
    portal.stopHolding();
    // The refresh can end only once the held answer is released. After that the banner must go
    // without leaving an error.
    ASSERT_TRUE(test::waitUntil([&] { return !controller->sources().session().busy(); }));
    EXPECT_FALSE(model->refreshing());
    EXPECT_FALSE(model->errorBanner());
}

// The column count follows the width between two limits: 0 and 300 still give 5, 1300 gives 7,
// 1400 gives 8, and 3000 stays at 8.
TEST(CatalogGrid, ColumnsAndTilesFromTheWidth) {
    const struct {
        double width;
        int columns;
    } cases[] = {{1000, 5}, {300, 5}, {0, 5}, {1400, 8}, {1300, 7}, {3000, 8}};
    for (const auto& c : cases) {
        const CatalogGridGeometry g = CatalogGridGeometry::forWidth(c.width);
        EXPECT_EQ(g.columns, c.columns) << c.width;
    }
    const CatalogGridGeometry g = CatalogGridGeometry::forWidth(1000);
    // Five tiles of 178.4 take 892 of the 1000, which leaves 108 that is not tile.
    EXPECT_DOUBLE_EQ(g.tileWidth, 178.4);
    EXPECT_DOUBLE_EQ(g.tileHeight, 286.84);
}

}  // namespace
}  // namespace oxlen

namespace oxlen {
namespace {

// An Xtream account's movies: years as the panel writes them (a year, a date, a year inside a
// longer number, one before 1900, none) and ratings (two, an empty one, none).
const QByteArray kPanelMovies = R"([
 {"name":"Old Film","stream_id":1,"category_id":"1","year":"1999","rating":"7.0"},
 {"name":"New Film","stream_id":2,"category_id":"1","releaseDate":"2008-05-01","rating":"8.5"},
 {"name":"Odd Year","stream_id":3,"category_id":"2","year":"12005"},
 {"name":"Too Old","stream_id":4,"category_id":"2","year":"1899","rating":""},
 {"name":"No Year","stream_id":5,"category_id":"2"}
])";

// Adds a panel whose movies have years and ratings. The movies model was made for the playlist by
// the base class, so these tests also rely on it following the change of source.
class CatalogScreenPanel : public CatalogScreen {
protected:
    void SetUp() override {
        CatalogScreen::SetUp();
        panel.useCatalogFixtures();
        // Set after the fixtures, so that this list replaces the movies they bring, and before the
        // account is added, which loads it.
        panel.setBody("get_vod_streams", kPanelMovies);
        test::await(controller->sources().addXtream(QStringLiteral("Panel"), panel.server(), "user", "pass"), 30s);
        ASSERT_EQ(controller->sources().session().profile()->type, PlaylistType::xtream);
    }

    test::FakeXtreamServer panel;
};

TEST_F(CatalogScreenPanel, FiltersByDecadeAndRatingAndSortsByRating) {
    EXPECT_EQ(titles(*movies), (QStringList{"Old Film", "New Film", "Odd Year", "Too Old", "No Year"}));
    // 1999 gives 1990; 2008-05-01, and 2005 found in "12005", both give 2000. "1899" and a missing
    // year give no decade. The newest comes first.
    EXPECT_EQ(CatalogFilter::decadesOf(*controller->library().movies()), (std::vector<int>{2000, 1990}));
    EXPECT_TRUE(CatalogFilter::genresOf(*controller->library().movies()).empty())
        << "the panel's lists carry no genres";
    struct Case {
        const char* name;
        CatalogFilterChanges changes;
        QStringList shown;
    };
    // The last row is empty because the only movie of the 1990s, "Old Film", is rated 7.0 and the
    // filter asks for 8.
    const Case cases[] = {
        {"the 2000s, a year found inside a longer number too",
         {.decade = std::optional<int>(2000)},
         {"New Film", "Odd Year"}},
        {"the 1990s", {.decade = std::optional<int>(1990)}, {"Old Film"}},
        {"a rating of at least 8", {.minRating = std::optional<double>(8.0)}, {"New Film"}},
        {"both", {.decade = std::optional<int>(1990), .minRating = std::optional<double>(8.0)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each filter is built from the empty one, so a row does not carry over the criteria of
        // the row before.
        movies->setFilter(CatalogFilter::empty()->copyWith(c.changes));
        EXPECT_EQ(titles(*movies), c.shown);
        EXPECT_EQ(movies->body(), c.shown.isEmpty() ? Body::NoFilterMatch : Body::Grid);
    }
    movies->resetFilter();
    movies->setSort("rating");
    // 8.5 comes before 7.0. The three movies without a usable rating follow in the panel's order.
    EXPECT_EQ(titles(*movies), (QStringList{"New Film", "Old Film", "Odd Year", "Too Old", "No Year"}));
}

// The refreshing banner belongs to the catalog's load (start-up, a switch) and a portal's percent;
// a held refresh of a catalog on screen keeps the movies and only holds the refresh tools.
TEST_F(CatalogScreenPanel, AHeldRefreshKeepsTheMoviesAndHoldsTheTools) {
    panel.stall("get_vod_streams");
    movies->refresh();
    // The checks below hold only while the refresh is under way, so the test first waits until the
    // source is busy.
    ASSERT_TRUE(test::waitUntil([&] { return controller->sources().session().busy(); }));
    EXPECT_FALSE(movies->canRefresh());
    EXPECT_EQ(movies->body(), Body::Grid);
    EXPECT_EQ(movies->grid()->rowCount(), 5);
    EXPECT_FALSE(movies->refreshing());
    EXPECT_FALSE(movies->errorBanner());
    // Ends the stalled request and leaves the retries no panel to reach, so the refresh cannot
    // bring a new list.
    panel.stop();
    ASSERT_TRUE(test::waitUntil([&] {
        passRetryWaits();
        return !controller->sources().session().busy();
    }));
    EXPECT_TRUE(movies->canRefresh());
    // The five movies loaded before outlast a refresh that did not complete.
    EXPECT_EQ(movies->grid()->rowCount(), 5);
}

TEST_F(CatalogScreenPanel, ARefreshAnswered503LeavesTheMoviesUnderTheErrorBanner) {
    // The answer stays 503 for the retries too, so the refresh runs out of tries.
    panel.setBody("get_vod_streams", "error", 503);
    movies->refresh();
    ASSERT_TRUE(test::waitUntil([&] {
        passRetryWaits();
        // Waits for the banner as well as the operation, since the error banner is checked right
        // after.
        return !controller->sources().session().busy() && !movies->refreshing();
    }));
    EXPECT_EQ(movies->grid()->rowCount(), 5);
    EXPECT_TRUE(movies->errorBanner());
    // Kept to compare with the text after the restart, where the same failure appears as the body.
    const QString catalogErrorText = movies->errorText();
    EXPECT_FALSE(catalogErrorText.isEmpty());

    // The next start finds no stored catalog and the panel still answers 503: no movies, the
    // error as the body.
    movies.reset();
    // Taken down after its model and before the stored files are removed, so that the running
    // controller has no part in what the next one finds.
    controller.reset();
    // With a stored catalog the next start would have movies to show, and the error would be a
    // banner over them instead of the body.
    for (const QString& file : QDir(folders.support).entryList({QStringLiteral("catalog_*.json")}, QDir::Files))
        ASSERT_TRUE(QFile::remove(QDir(folders.support).filePath(file)));
    // The new controller starts from the same folders, so it still knows the panel account and
    // tries to load its catalog.
    controller = std::make_unique<AppController>(nullptr, crashReporting, environment());
    test::await(controller->initialize());
    movies = make(MediaKind::movie);
    ASSERT_TRUE(test::waitUntil([&] {
        passRetryWaits();
        // Both are needed: before the load has ended there is no final body, and without the error
        // an empty grid could have another cause.
        return !controller->state().isLoading() && controller->state().catalogError();
    }));
    EXPECT_EQ(movies->grid()->rowCount(), 0);
    // Error and not Empty: the view must not claim that the source has no movies when they could
    // not be loaded.
    EXPECT_EQ(movies->body(), Body::Error);
    EXPECT_FALSE(movies->errorBanner()) << "the banner is for a catalog on screen";
    EXPECT_EQ(movies->errorText(), catalogErrorText);
    EXPECT_TRUE(movies->canRefresh()) << "the banner's Try again";
}

}  // namespace
}  // namespace oxlen
