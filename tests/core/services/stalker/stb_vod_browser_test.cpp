/*
 * Runs the browser through its life: start loads one section per kind, a view hands out a list and
 * may request its first page, loadMore fetches further pages, and arriving pages are merged into
 * the catalog index and saved after a delay. The tests mostly go through the real portal service
 * to a fake portal; those that need exact page contents point the fixture's source at a scripted
 * one before starting. Requests are polled for, while the save delay runs on manual timers.
 * Changes of session, stop, reset and refresh are then thrown in to check which results may still
 * land.
 */
#include "core/services/stalker/stb_vod_browser.h"

#include "core/services/library/catalog_index.h"
#include "core/services/storage/catalog_store.h"
#include "core/services/storage/local_store.h"
#include "stalker_fixture.h"
#include "support/futures.h"
#include "support/items.h"
#include "support/memory_preferences_store.h"
#include "support/memory_secure_store.h"
#include "support/qstring_printer.h"
#include "support/storage_failures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace oxlen;
using namespace std::chrono_literals;
using test::FakeStalkerPortal;

namespace {

constexpr MediaKind kMovie = MediaKind::movie;
constexpr MediaKind kSeries = MediaKind::series;

// Portal entries {"id": "<prefix><i>", "name": "<prefix> <i>", "category_id": category}.
std::vector<QByteArray> entries(const std::string& prefix, int count, const std::string& category = "5",
                                int first = 1) {
    std::vector<QByteArray> out;
    for (int i = first; i < first + count; ++i) {
        const std::string id = prefix + std::to_string(i);
        out.push_back(QByteArray::fromStdString(R"({"id":")" + id + R"(","name":")" + prefix + " " + std::to_string(i) +
                                                R"(","category_id":")" + category + "\"}"));
    }
    return out;
}

// The name falls back to the portal id, so movie("1", "Action") is named "1" and has the id
// "stb-movie-1". Merge tests compare such items field by field through the catalog.
MediaItemPtr movie(const QString& portalId, const QString& group, const QString& name = {}) {
    return test::movie(QStringLiteral("stb-movie-") + portalId,
                       {.name = name.isEmpty() ? portalId : name,
                        .url = QStringLiteral("oxlen-stalker://movie/") + portalId,
                        .group = group});
}

QStringList idsOf(const MediaList& items) {
    QStringList out;
    for (const auto& item : items) out.append(item->id());
    return out;
}

// Both ends are included: ("a", 1, 3) gives the ids ending in a1, a2 and a3.
QStringList movieIds(const QString& prefix, int first, int last) {
    QStringList out;
    for (int i = first; i <= last; ++i) out.append(QStringLiteral("stb-movie-%1%2").arg(prefix).arg(i));
    return out;
}

// Pages without a network: each page is whatever the script makes of (category, page number).
class ScriptedVodSource final : public StalkerVodSource {
public:
    // Answers with an already finished future and records nothing, so counts taken from requests
    // leave the section's first page out.
    QFuture<StalkerVodSection> loadVodSection(const StalkerAccount&, std::optional<CancelToken>, MediaKind kind,
                                              const QString&) override {
        StalkerVodSection out;
        out.portalType = kind == MediaKind::movie ? QStringLiteral("vod") : QStringLiteral("series");
        out.categories = categories;
        out.titles = stalkerVodTitles(categories);
        // The series section gets the same categories but an empty first page, which keeps its
        // merge from adding items.
        if (kind == MediaKind::movie) out.firstPage = firstPage;
        return readyFuture(out);
    }
    QFuture<StalkerVodPage> loadVodPage(const StalkerAccount&, std::optional<CancelToken>, const QString& categoryId,
                                        const std::optional<QString>&, int pageNumber, const QString&,
                                        const std::optional<QString>&, const QHash<QString, QString>&,
                                        const QString&) override {
        // Recorded before the script runs, in the order the browser asks.
        requests.push_back({categoryId, pageNumber});
        return readyFuture(page(categoryId, pageNumber));
    }

    QList<StalkerVodCategory> categories;
    StalkerVodPage firstPage;
    // Must be set before a list asks for a page; calling an empty std::function throws.
    std::function<StalkerVodPage(const QString& category, int page)> page;
    std::vector<std::pair<QString, int>> requests;
};

// Holds one browser together with what it works on: session, store, index and timers. Tests steer
// it by changing the session, the hidden groups or the source, and watch the notification count,
// the index and the portal's record.
class StbVodBrowserTest : public test::StalkerServiceFixture {
protected:
    StbVodBrowserTest() {
        // The profile is active before the browser exists, as a start for any other source is
        // ignored.
        activate(QStringLiteral("p1"));
        keyring.values.insert(QStringLiteral("p1:stb_portal"), account().portal);
        keyring.values.insert(QStringLiteral("p1:stb_mac"), QString::fromLatin1(FakeStalkerPortal::kMac));
        source = service.get();
        browser = makeBrowser(store);
    }
    ~StbVodBrowserTest() override {
        // Goes before the held replies are released, so that none of them can reach a browser
        // being torn down.
        browser.reset();
        portal.stopHolding();
    }

    // Takes the store as a parameter so the marker test can build a second browser over
    // preferences in memory. Session, index, save timers and the notification count are shared
    // with the first one.
    std::unique_ptr<oxlen::StbVodBrowser> makeBrowser(LocalStore& local) {
        return std::make_unique<oxlen::StbVodBrowser>(
            catalogStore, index,
            [this](MediaKind kind, const QString& group) {
                // The key joins kind and group, as in "movie/Hidden", so a series group of the
                // same title stays visible.
                return hiddenGroups.contains(mediaKindName(kind) + u'/' + group);
            },
            [this] { ++notifies; }, session, [this]() -> StalkerVodSource& { return *source; }, local, saveTimers);
    }

    // A new profile generation with `id` active.
    void activate(const QString& id, PlaylistType type = PlaylistType::stb) {
        PlaylistProfile profile;
        profile.id = id;
        profile.name = id;
        profile.type = type;
        session.setProfile(profile);
        // The bump makes a new generation even when the id is unchanged, so work started before it
        // no longer counts as current.
        session.bumpProfile();
    }

    // Movies in categories Action (5 and 7) and Drama (6); series in Sitcom (20).
    void portalCatalog() {
        // Two categories share the title Action and have to become one group that covers both ids.
        // The "*" entry stands for the whole list and must not turn up as a group.
        portal.setData("vod", "get_categories",
                       R"([{"id":"*","title":"All"},{"id":"5","title":"Action"},{"id":"6","title":"Drama"},
                           {"id":"7","title":"Action"}])");
        // This list answers requests without a more specific match: 15 titles at 10 per page, so
        // the first page leaves 5 for a second. Its titles carry category 6 and therefore show up
        // as Drama.
        portal.setPagedList("vod", "get_ordered_list", {entries("a", 15, "6"), 10});
        portal.setPagedList("vod", "get_ordered_list", {entries("x", 12, "5"), 10}, "category", "5");
        portal.setPagedList("vod", "get_ordered_list", {entries("d", 4, "6"), 10}, "category", "6");
        portal.setPagedList("vod", "get_ordered_list", {entries("y", 3, "7"), 10}, "category", "7");
        portal.setData("series", "get_categories", R"([{"id":"20","title":"Sitcom"}])");
        portal.setPagedList("series", "get_ordered_list", {entries("s", 3, "20"), 10});
        portal.setPagedList("series", "get_ordered_list", {entries("t", 2, "20"), 10}, "category", "20");
    }

    // An empty status means the section has loaded. A failed one keeps its status, so startReady
    // would time out on it.
    bool sectionsReady() const { return !browser->statusFor(kMovie) && !browser->statusFor(kSeries); }
    void startReady() {
        browser->start(QStringLiteral("p1"));
        ASSERT_TRUE(test::waitUntil([&] { return sectionsReady(); }));
    }
    // The view once it no longer loads.
    StbBrowseViewPtr settled(MediaKind kind, const std::optional<QString>& group = std::nullopt,
                             const QString& search = {}) {
        // Polling goes through view, and the first view of a new list also requests its first
        // page, so no loadMore is needed beforehand. Mind the order of arguments: view takes the
        // search before the group, while settled, drain and loadMore take the group first.
        EXPECT_TRUE(test::waitUntil([&] { return !browser->view(kind, search, group)->loading; }));
        return browser->view(kind, search, group);
    }
    // Asks for pages until the list is exhausted or failed.
    StbBrowseViewPtr drain(MediaKind kind, const std::optional<QString>& group, const QString& search = {},
                           int limit = 60) {
        // Each round waits for the running page and then asks once more. One ask may read several
        // pages, so the limit bounds the asks and not the requests.
        for (int i = 0; i < limit; ++i) {
            const auto view = settled(kind, group, search);
            if (view->exhausted || view->failed) return view;
            browser->loadMore(kind, group, search);
        }
        ADD_FAILURE() << "the list never ended";
        return browser->view(kind, search, group);
    }
    // "<category>:<page>" (with "?<search>") of every movie page request, in arrival order.
    std::vector<std::string> pageRequests(const std::string& type = "vod") const {
        std::vector<std::string> out;
        for (const auto& seen : portal.requests()) {
            if (seen.action != "get_ordered_list" || seen.type != type) continue;
            // Page 2 of category 5 reads "5:2", and a search for ab over the whole list reads
            // "*:1?ab".
            std::string row = seen.param("category") + ":" + seen.param("p");
            if (!seen.param("search").empty()) row += "?" + seen.param("search");
            out.push_back(row);
        }
        return out;
    }
    QStringList indexIds(MediaKind kind) const { return idsOf(*index.ofKind(kind)); }
    // Named after the profile id; tests look for this file to tell whether a save reached the
    // disk.
    QString catalogPath() const { return QDir(dir.path()).filePath(QStringLiteral("catalog_p1.json")); }
    QStringList storedIds() {
        const auto loaded = test::value(store.loadCatalog(QStringLiteral("p1")));
        // A placeholder id keeps an unreadable catalog from comparing equal to an empty one.
        return loaded ? idsOf(*loaded) : QStringList{QStringLiteral("<unreadable>")};
    }

    QTemporaryDir dir;
    test::MemorySecureStore keyring;
    // Members are built in this order, so the folder and the keyring have to stand above the store
    // that takes them, and the store above the catalog store and the browser.
    LocalStore store{LocalStore::sqlitePreferencesIn(dir.path()), keyring, StoreFolders{dir.path(), dir.path()}};
    AppSession session;
    // No test advances these timers; what is read from the index has to be there without them.
    test::ManualTimers indexTimers;
    CatalogIndex index{indexTimers};
    CatalogStore catalogStore{store, [this] { return session.resetDepth() > 0; }};
    test::ManualTimers saveTimers;
    QSet<QString> hiddenGroups;  // "<kind>/<group>"
    int notifies = 0;
    // Not owned. The browser looks it up through a lambda on use, so a test can swap it without
    // building a new browser.
    StalkerVodSource* source = nullptr;
    test::RecordedStorageFailures failures;
    std::unique_ptr<oxlen::StbVodBrowser> browser;
};

// ---- Idle ---------------------------------------------------------------------------------

TEST_F(StbVodBrowserTest, AStartForAnythingButTheActivePortalSourceLeavesTheBrowserIdle) {
    // The portal is fully stocked, so a start that wrongly went ahead would leave requests behind
    // for the count at the end.
    portalCatalog();
    const struct {
        const char* name;
        std::function<void()> arrange;
    } cases[] = {
        {"no active source", [this] { session.setProfile(std::nullopt); }},
        {"the id is an M3U source", [this] { activate("p1", PlaylistType::m3u); }},
        {"another portal source is active", [this] { activate("p2"); }},
        {"a reset runs", [this] { session.enterReset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case begins with p1 active and no reset running, whatever the one before it
        // changed.
        activate("p1");
        while (session.resetDepth() > 0) session.exitReset();
        c.arrange();
        notifies = 0;
        browser->start("p1");
        // Compared by pointer: an idle browser hands out the one shared missing view, for plain
        // lists and for searches.
        EXPECT_EQ(browser->view(kMovie, {}), oxlen::StbVodBrowser::missingView());
        EXPECT_EQ(browser->view(kSeries, "search text"), oxlen::StbVodBrowser::missingView());
        EXPECT_FALSE(browser->statusFor(kMovie));
        EXPECT_TRUE(browser->groupsOf(kMovie).isEmpty());
        EXPECT_FALSE(browser->retrySections());
        EXPECT_EQ(notifies, 0);
    }
    // Covers all four cases at once by giving any stray request time to arrive.
    test::spin(50ms);
    EXPECT_EQ(portal.requests().size(), 0u);
    const auto missing = oxlen::StbVodBrowser::missingView();
    EXPECT_TRUE(missing->items.empty());
    // The missing view reads as finished and not as loading, so code that waits for loading to end
    // does not hang on it.
    EXPECT_TRUE(missing->exhausted);
    EXPECT_FALSE(missing->loading || missing->failed);
}

// ---- Sections and lists -------------------------------------------------------------------

TEST_F(StbVodBrowserTest, SectionsBringCategoriesAndFirstPagesAndNothingMoreIsFetchedUntilAsked) {
    portalCatalog();
    browser->start("p1");
    // Checked before the event loop runs again, so start itself must have set both states and sent
    // the single notification.
    EXPECT_EQ(browser->statusFor(kMovie), StbSectionStatus::loading);
    EXPECT_EQ(browser->statusFor(kSeries), StbSectionStatus::loading);
    EXPECT_EQ(notifies, 1);
    ASSERT_TRUE(test::waitUntil([&] { return sectionsReady(); }));
    EXPECT_EQ(notifies, 3);  // start, then each section
    // Four portal entries become two groups: "*" is left out and the second Action joins the
    // first.
    EXPECT_EQ(browser->groupsOf(kMovie), (QStringList{"Action", "Drama"}));
    EXPECT_EQ(browser->groupsOf(kSeries), (QStringList{"Sitcom"}));
    EXPECT_EQ(indexIds(kMovie), movieIds("a", 1, 10));
    EXPECT_EQ(indexIds(kSeries), (QStringList{"stb-series-s1", "stb-series-s2", "stb-series-s3"}));
    // The section's own first page doubles as page 1 of the whole list, so viewing that list sends
    // no second request.
    EXPECT_EQ(pageRequests(), (std::vector<std::string>{"*:1"}));

    auto all = browser->view(kMovie, {});
    EXPECT_EQ(idsOf(all->items), movieIds("a", 1, 10));
    EXPECT_FALSE(all->loading || all->failed || all->exhausted);
    // The portal sends only the category id 6; the title comes from the categories loaded with the
    // section.
    EXPECT_EQ(all->items[0]->group(), "Drama");
    test::spin(30ms);
    EXPECT_EQ(pageRequests(), (std::vector<std::string>{"*:1"}));

    browser->loadMore(kMovie, std::nullopt, {});
    EXPECT_TRUE(browser->view(kMovie, {})->loading);
    EXPECT_EQ(notifies, 3);  // asking and viewing tell nobody; the page's arrival does
    all = settled(kMovie);
    EXPECT_EQ(notifies, 4);
    // Page 2 brings the last 5 of 15 titles, and with it the list is complete.
    EXPECT_EQ(idsOf(all->items), movieIds("a", 1, 15));
    EXPECT_TRUE(all->exhausted);
    EXPECT_EQ(pageRequests(), (std::vector<std::string>{"*:1", "*:2"}));
    EXPECT_EQ(indexIds(kMovie), movieIds("a", 1, 15));
    // The series list had one page only: it is exhausted and asks for nothing.
    EXPECT_TRUE(settled(kSeries)->exhausted);
    browser->loadMore(kSeries, std::nullopt, {});
    test::spin(30ms);
    EXPECT_EQ(pageRequests("series"), (std::vector<std::string>{"*:1"}));
}

TEST_F(StbVodBrowserTest, AGroupListWalksTheCategoriesOfItsTitleInOrder) {
    portalCatalog();
    startReady();
    // Category 5 has 12 titles on two pages and category 7 has 3 on one, so the group gives x1 to
    // x12 and then y1 to y3 after three page requests.
    const auto action = drain(kMovie, "Action");
    QStringList expected = movieIds("x", 1, 12);
    expected += movieIds("y", 1, 3);
    EXPECT_EQ(idsOf(action->items), expected);
    EXPECT_TRUE(action->exhausted);
    EXPECT_EQ(pageRequests(), (std::vector<std::string>{"*:1", "5:1", "5:2", "7:1"}));
    for (const auto& item : action->items) EXPECT_EQ(item->group(), "Action");

    // A group that no category has ends at once, without a request.
    const auto none = browser->view(kMovie, {}, "Nope");
    EXPECT_TRUE(none->exhausted);
    EXPECT_FALSE(none->loading);
    EXPECT_TRUE(none->items.empty());
    EXPECT_EQ(pageRequests().size(), 4u);
}

TEST_F(StbVodBrowserTest, ACategoryEndsOnItsLastPageOnAPageWithoutNewIdsOrOnAnEmptyPage) {
    // The item counts are for category 5 alone. With 25 titles the pages hold 10, 10 and 5. A
    // repeated page adds no new id and ends the category after 2 requests with 10 items. Without a
    // declared count a fourth, empty page is needed to learn the end. An empty page 2 ends it too,
    // although the portal declared three pages.
    const struct {
        const char* name;
        FakeStalkerPortal::PagedList list;
        std::vector<std::string> requests;
        int items;
    } cases[] = {
        {"page count declared", {entries("x", 25), 10}, {"5:1", "5:2", "5:3", "7:1"}, 25},
        {"the same page again", {entries("x", 25), 10, true, std::nullopt, false, {}, true}, {"5:1", "5:2", "7:1"}, 10},
        {"no count: up to an empty page", {entries("x", 25), 10, false}, {"5:1", "5:2", "5:3", "5:4", "7:1"}, 25},
        {"an empty page before the declared end",
         {entries("x", 30), 10, true, std::nullopt, false, {2}},
         {"5:1", "5:2", "7:1"},
         10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        portal.clearRecord();
        portalCatalog();
        // Has to follow portalCatalog, which sets its own list for category 5.
        portal.setPagedList("vod", "get_ordered_list", c.list, "category", "5");
        // Starting again drops the page lists of the previous case, so category 5 is read from
        // page 1 each time.
        startReady();
        const auto action = drain(kMovie, "Action");
        EXPECT_TRUE(action->exhausted);
        // The 3 extra titles come from category 7, which proves that the walk went on after
        // category 5 ended.
        EXPECT_EQ(int(action->items.size()), c.items + 3);
        auto requests = pageRequests();
        requests.erase(requests.begin());  // the section's first page
        EXPECT_EQ(requests, c.requests);
    }
}

TEST_F(StbVodBrowserTest, PagesOfHiddenGroupsAreReadOnUntilOneShowsSomethingOr25InARowShowedNothing) {
    // Each scripted page has one item and a fresh id, and sets no page count, so what stops the
    // reading is a visible item or the streak of hidden ones.
    ScriptedVodSource scripted;
    scripted.categories = {{"1", "Mixed"}};
    scripted.firstPage.movies = {movie("f", "Mixed")};
    scripted.firstPage.ids = {"f"};
    hiddenGroups.insert("movie/Hidden");
    source = &scripted;
    const struct {
        const char* name;
        std::optional<int> visiblePage;  // the one page with an item outside hidden groups
        int requests;
        bool exhausted;
    } cases[] = {
        {"all hidden", std::nullopt, 25, true},
        {"page 10 shows one", 10, 10, false},
        {"page 1 shows one", 1, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scripted.requests.clear();
        // An empty optional equals no page number, so in the first case every page turns out
        // hidden.
        scripted.page = [visiblePage = c.visiblePage](const QString&, int page) {
            StalkerVodPage out;
            const QString id = QStringLiteral("h%1").arg(page);
            out.ids = {id};
            out.movies = {movie(id, visiblePage == page ? QStringLiteral("Mixed") : QStringLiteral("Hidden"))};
            return out;
        };
        startReady();
        // One view is enough to read up to 25 pages: the browser goes on by itself while a page
        // shows nothing, and nobody calls loadMore here.
        const auto view = settled(kMovie, "Mixed");
        EXPECT_EQ(int(scripted.requests.size()), c.requests);
        EXPECT_EQ(view->exhausted, c.exhausted);
        EXPECT_EQ(int(view->items.size()), c.requests);  // hidden items are in the list; screens filter
    }
    // After a page that showed something, the next ask starts a new streak of 25.
    browser->loadMore(kMovie, "Mixed", {});
    EXPECT_TRUE(settled(kMovie, "Mixed")->exhausted);
    // The last case stopped after page 1, which was visible. The new ask reads the hidden pages 2
    // to 26, a full streak of 25, and so ends the list.
    EXPECT_EQ(int(scripted.requests.size()), 1 + 25);
}

TEST_F(StbVodBrowserTest, The2000thPageEndsACategoryThatClaimsMore) {
    ScriptedVodSource scripted;
    scripted.categories = {{"1", "Long"}, {"2", "Long"}};
    scripted.firstPage.movies = {movie("f", "Long")};
    scripted.firstPage.ids = {"f"};
    // Every page brings a new portal id; one in 20 also a new item (the others run on by
    // themselves, well within the empty streak), which keeps the catalog small.
    scripted.page = [](const QString& category, int page) {
        StalkerVodPage out;
        // The category is part of the id. If both categories used the same ids, page 1 of the
        // second would bring nothing new.
        const QString id = category + u'-' + QString::number(page);
        out.ids = {id};
        if (page % 20 == 1) out.movies = {movie(id, QStringLiteral("Long"))};
        // Category 1 claims 5000 pages, far beyond the cap, so its declared end cannot be what
        // stops it.
        out.pageCount = category == u"1" ? 5000 : 1;
        return out;
    };
    source = &scripted;
    startReady();
    // An ask covers about 20 pages, up to the next one with an item, so 2000 pages take around 100
    // asks. The default limit of 60 would be too low.
    const auto view = drain(kMovie, "Long", {}, 200);
    EXPECT_TRUE(view->exhausted);
    ASSERT_EQ(scripted.requests.size(), 2001u);
    // Index 1999 is the 2000th request. The walk then moves to category 2 and does not end the
    // whole group.
    EXPECT_EQ(scripted.requests[1999], (std::pair<QString, int>{"1", 2000}));
    EXPECT_EQ(scripted.requests[2000], (std::pair<QString, int>{"2", 1}));
    // Pages 1, 21 and so on up to 1981 give 100 items, and page 1 of category 2 gives one more.
    // The section's own item "f" is in the catalog but not in this group's list.
    EXPECT_EQ(view->items.size(), 101u);
}

TEST_F(StbVodBrowserTest, SearchListsAreKeptForTheFourLatestTextsAndAnEvictedOnesRequestIsCancelled) {
    portalCatalog();
    for (const char* text : {"s1", "s2", "s3", "s4", "s5", "ab"})
        portal.setPagedList("vod", "get_ordered_list", {entries(std::string(text) + "-", 2), 10}, "search", text);
    startReady();

    // Shorter than 2 characters after trimming: the group's own list.
    EXPECT_EQ(browser->view(kMovie, " a "), browser->view(kMovie, {}));
    EXPECT_EQ(browser->view(kMovie, "x", "Nope"), browser->view(kMovie, {}, "Nope"));
    // The text is trimmed to "ab", and the request goes to "*" even though a group is named.
    const auto ab = settled(kMovie, "Drama", "  ab ");  // a search ignores the group
    EXPECT_EQ(idsOf(ab->items), (QStringList{"stb-movie-ab-1", "stb-movie-ab-2"}));
    EXPECT_EQ(pageRequests().back(), "*:1?ab");

    portal.hold("get_ordered_list");
    // With "ab" this makes four kept lists. Holding the replies keeps the three new requests open,
    // so an eviction has something to cancel.
    for (const char* text : {"s1", "s2", "s3"}) browser->view(kMovie, text);
    ASSERT_TRUE(test::waitUntil([&] { return portal.heldCount() == 3; }));
    // Viewing counts as use: "ab" moves behind s3, which leaves s1 as the oldest. Without this
    // line the next text would push out "ab".
    EXPECT_EQ(browser->view(kMovie, "ab"), ab);  // still kept, and now the newest
    browser->view(kMovie, "s4");                 // the oldest, "s1", goes
    ASSERT_TRUE(test::waitUntil([&] { return portal.heldCount() == 4; }));
    // Uncancelled, s1 to s4 would hold the pool's 4 slots and "s5" (which evicts "s2") would wait.
    browser->view(kMovie, "s5");
    EXPECT_TRUE(test::waitUntil([&] { return portal.heldCount() == 5; }));
    portal.stopHolding();
    // These four are the survivors, and each one completes with its own two titles.
    for (const char* text : {"ab", "s3", "s4", "s5"}) EXPECT_EQ(settled(kMovie, {}, text)->items.size(), 2u);
    // Cancelled requests must not merge their replies into the catalog, even after the portal lets
    // them go.
    EXPECT_FALSE(index.byId("stb-movie-s1-1"));
    EXPECT_FALSE(index.byId("stb-movie-s2-1"));
    // "s1" comes back as a new list with a request of its own.
    EXPECT_EQ(settled(kMovie, {}, "s1")->items.size(), 2u);
    const auto requests = pageRequests();
    // One request was cancelled by the eviction, the other belongs to the new list.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "*:1?s1"), 2);
}

// ---- Views and merges ---------------------------------------------------------------------

TEST_F(StbVodBrowserTest, AViewIsTheSameObjectUntilItsListOrTheCatalogChanges) {
    portalCatalog();
    startReady();
    const auto first = browser->view(kMovie, {});
    // Callers can tell by the pointer alone whether something changed.
    EXPECT_EQ(browser->view(kMovie, {}), first);
    // A merge from the other section gives a new object with the same items.
    settled(kSeries, "Sitcom");
    const auto after = browser->view(kMovie, {});
    EXPECT_NE(after, first);
    EXPECT_EQ(after->items, first->items);
    EXPECT_EQ(browser->view(kMovie, {}), after);
    // Asking for more changes the list's state at once.
    browser->loadMore(kMovie, std::nullopt, {});
    // The new state shows before any reply has arrived, so it has to come from the ask itself.
    const auto loading = browser->view(kMovie, {});
    EXPECT_NE(loading, after);
    EXPECT_TRUE(loading->loading);
    EXPECT_FALSE(loading->exhausted);
}

TEST_F(StbVodBrowserTest, PagesAreMergedIntoTheCatalogByTheirStoredForm) {
    // The index starts with one item for each outcome: a live channel the merge must leave alone,
    // a movie with an outdated name, one equal to the portal's, and one with the right id but the
    // wrong kind.
    MediaItemData live;
    live.id = "live-1";
    live.name = "News";
    live.url = "http://tv.example/1.ts";
    MediaItemData seriesShaped;
    seriesShaped.id = "stb-movie-3";
    seriesShaped.kind = MediaKind::series;
    seriesShaped.name = "3";
    seriesShaped.group = "Action";
    const MediaItemPtr unchanged = movie("2", "Action");
    index.apply(MediaList{makeItem(live), movie("1", "Action", "Old name"), unchanged, makeItem(seriesShaped)});

    ScriptedVodSource scripted;
    scripted.categories = {{"5", "Action"}};
    scripted.firstPage.movies = {movie("1", "Action"), movie("2", "Action"), movie("3", "Action"),
                                 movie("4", "Action")};
    scripted.firstPage.ids = {"1", "2", "3", "4"};
    scripted.firstPage.pageCount = 3;
    // Page 2, the last, brings only what the catalog holds already.
    scripted.page = [&](const QString&, int) {
        StalkerVodPage out = scripted.firstPage;
        // The extra id has no movie behind it. It keeps the page from counting as one without new
        // ids, so the declared count of 2 is what ends the list.
        out.ids.append("5");
        out.pageCount = 2;
        return out;
    };
    source = &scripted;
    startReady();
    const MediaList& items = *index.items();
    // Replaced items keep their place, and the one new title is appended after them.
    EXPECT_EQ(idsOf(items), (QStringList{"live-1", "stb-movie-1", "stb-movie-2", "stb-movie-3", "stb-movie-4"}));
    EXPECT_EQ(items[1]->name(), "1");
    EXPECT_EQ(items[2], unchanged);  // the same object: nothing to replace
    EXPECT_EQ(items[3]->kind(), MediaKind::movie);
    // A changing merge arms the save timer at 2 seconds.
    EXPECT_EQ(saveTimers.armedDelays(), (std::vector<int>{2000}));

    const int version = index.version();
    // Lets the first save run out, so a timer armed later could only come from the second page.
    saveTimers.advance(2000ms);
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(catalogPath()); }));
    browser->loadMore(kMovie, std::nullopt, {});
    const auto all = settled(kMovie);
    EXPECT_EQ(all->items.size(), 4u);
    EXPECT_TRUE(all->exhausted);
    EXPECT_EQ(scripted.requests.size(), 1u);
    // A page that changes nothing in the catalog leaves the version alone and arms no save.
    EXPECT_EQ(index.version(), version);
    EXPECT_EQ(saveTimers.armedCount(), 0);
}

// ---- Saving -------------------------------------------------------------------------------

TEST_F(StbVodBrowserTest, TheCatalogIsSaved2sAfterTheLastMerge) {
    portalCatalog();
    startReady();
    // Both sections have merged by now, yet one timer is armed: a later merge starts the wait over
    // and does not add a second timer.
    EXPECT_EQ(saveTimers.armedDelays(), (std::vector<int>{2000}));
    saveTimers.advance(1500ms);
    browser->loadMore(kMovie, std::nullopt, {});
    settled(kMovie);
    saveTimers.advance(1500ms);  // 3 s after the first merge, 1.5 s after the last
    // The write does not happen in the timer call itself, so a wrongly started one needs a moment
    // to show up on disk.
    test::spin(30ms);
    EXPECT_FALSE(QFile::exists(catalogPath()));
    // Makes 2 seconds since the last merge, 3.5 since the first.
    saveTimers.advance(500ms);
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(catalogPath()); }));
    QStringList all = idsOf(*index.items());
    EXPECT_EQ(storedIds(), all);

    // flushPersist saves at once; with nothing pending it writes nothing.
    settled(kMovie, "Drama");
    ASSERT_EQ(saveTimers.armedCount(), 1);
    EXPECT_TRUE(test::waitFor(browser->flushPersist()));
    EXPECT_EQ(saveTimers.armedCount(), 0);
    EXPECT_EQ(storedIds(), idsOf(*index.items()));
    // With the file gone, a second write would be visible by its return.
    QFile::remove(catalogPath());
    EXPECT_TRUE(test::waitFor(browser->flushPersist()));
    EXPECT_FALSE(QFile::exists(catalogPath()));
    EXPECT_TRUE(failures.codes.isEmpty());
}

TEST_F(StbVodBrowserTest, APendingSaveIsDroppedWhenTheRunEnds) {
    // Each action ends the run in its own way, and none of them may let the waiting save through.
    const struct {
        const char* name;
        std::function<void()> end;
    } cases[] = {
        {"stop", [this] { browser->stop(); }},
        {"reset", [this] { browser->reset(); }},
        {"refresh of the source", [this] { browser->refreshStarted("p1", [] { return true; }); }},
        {"switch", [this] { activate("p2"); }},
        {"data reset", [this] { session.enterReset(); }},
    };
    portalCatalog();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        activate("p1");
        while (session.resetDepth() > 0) session.exitReset();
        // Emptied so that the portal's pages are new again. Against a catalog that already held
        // them the merge would change nothing and arm no save.
        index.apply(MediaList{});
        startReady();
        ASSERT_EQ(saveTimers.armedCount(), 1);
        c.end();
        // Well past the 2 second delay. The flush that follows also has to find nothing pending,
        // so neither path can write.
        saveTimers.advance(5000ms);
        EXPECT_TRUE(test::waitFor(browser->flushPersist()));
        test::spin(20ms);
        EXPECT_FALSE(QFile::exists(catalogPath()));
    }
}

TEST_F(StbVodBrowserTest, AFailedSaveIsReportedAndTheItemsStay) {
    portalCatalog();
    // A folder with the file's name makes the write fail without touching permissions.
    ASSERT_TRUE(QDir(dir.path()).mkdir("catalog_p1.json"));  // the file's place is taken
    startReady();
    // The future completes even when the write fails; the failure is reported by its code instead.
    EXPECT_TRUE(test::waitFor(browser->flushPersist()));
    EXPECT_EQ(failures.codes, (QStringList{"storage_write_failed"}));
    EXPECT_EQ(indexIds(kMovie).size(), 10);
    // The next merge schedules another save.
    browser->loadMore(kMovie, std::nullopt, {});
    settled(kMovie);
    // A failed save does not stop later ones from being armed.
    EXPECT_EQ(saveTimers.armedCount(), 1);
}

// ---- Failures -----------------------------------------------------------------------------

TEST_F(StbVodBrowserTest, AFailedSectionShowsNoListsUntilItsReloadSucceeds) {
    portalCatalog();
    // Both sections need the portal and the MAC, so they fail before a data request is sent.
    keyring.values.clear();  // the portal and MAC are missing
    browser->start("p1");
    ASSERT_TRUE(test::waitUntil([&] { return browser->statusFor(kSeries) == StbSectionStatus::failed; }));
    EXPECT_EQ(browser->statusFor(kMovie), StbSectionStatus::failed);
    EXPECT_EQ(browser->view(kMovie, {}), oxlen::StbVodBrowser::missingView());
    EXPECT_EQ(browser->view(kMovie, "search"), oxlen::StbVodBrowser::missingView());
    // Without a loaded section there is no list to extend, so this must not reach the portal.
    browser->loadMore(kMovie, std::nullopt, {});
    EXPECT_EQ(portal.dataRequests(), 0);

    keyring.values.insert("p1:stb_portal", account().portal);
    keyring.values.insert("p1:stb_mac", QString::fromLatin1(FakeStalkerPortal::kMac));
    notifies = 0;
    // The credentials are looked up again on a retry, so restoring them is enough. Both sections
    // go back to loading under a single notification.
    EXPECT_TRUE(browser->retrySections());
    EXPECT_EQ(notifies, 1);
    EXPECT_EQ(browser->statusFor(kMovie), StbSectionStatus::loading);
    ASSERT_TRUE(test::waitUntil([&] { return sectionsReady(); }));
    EXPECT_EQ(browser->view(kMovie, {})->items.size(), 10u);
    EXPECT_FALSE(browser->retrySections());  // nothing failed
}

TEST_F(StbVodBrowserTest, AFailedPageMarksOnlyItsListAndARetryFetchesItAgain) {
    portalCatalog();
    startReady();
    settled(kMovie, "Action");
    // One refusal is enough: the next page request, page 2 of category 5, gets a 404.
    portal.failNext("get_ordered_list", 1, 404);
    browser->loadMore(kMovie, "Action", {});
    auto action = settled(kMovie, "Action");
    EXPECT_TRUE(action->failed);
    // Failed and exhausted are different ends: a failed list still has pages and can go on after a
    // retry.
    EXPECT_FALSE(action->exhausted);
    EXPECT_EQ(action->items.size(), 10u);  // what came before stays
    EXPECT_FALSE(browser->view(kMovie, {})->failed);
    EXPECT_FALSE(browser->statusFor(kMovie));
    browser->loadMore(kMovie, "Action", {});  // a failed list asks for nothing until retried
    test::spin(30ms);
    // The requests so far are the section's page and pages 1 and 2 of category 5.
    EXPECT_EQ(pageRequests().size(), 3u);

    notifies = 0;
    browser->retry(kMovie, "Action", {});
    // The retry notifies at once, as the list turns to loading; the page's arrival adds the second
    // one checked at the end.
    EXPECT_EQ(notifies, 1);
    EXPECT_TRUE(browser->view(kMovie, {}, "Action")->loading);
    action = settled(kMovie, "Action");
    EXPECT_FALSE(action->failed);
    EXPECT_EQ(action->items.size(), 12u);
    // Page 2 is asked for again and page 1 is not: a retry continues at the page that failed.
    EXPECT_EQ(pageRequests(), (std::vector<std::string>{"*:1", "5:1", "5:2", "5:2"}));
    browser->retry(kMovie, "Action", {});  // not failed: nothing
    EXPECT_EQ(notifies, 2);
}

// ---- Ownership ----------------------------------------------------------------------------

TEST_F(StbVodBrowserTest, APageThatArrivesAfterItsRunEndedLandsNowhere) {
    const struct {
        const char* name;
        std::function<void()> end;
    } cases[] = {
        {"switch to another source", [this] { activate("p2"); }},
        {"the same source made active again", [this] { session.bumpProfile(); }},
        {"data reset", [this] { session.enterReset(); }},
        {"stop", [this] { browser->stop(); }},
    };
    portalCatalog();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        activate("p1");
        while (session.resetDepth() > 0) session.exitReset();
        index.apply(MediaList{});
        startReady();
        // Writes the save left from startReady and then removes its file, so no timer is armed
        // when the run ends.
        EXPECT_TRUE(test::waitFor(browser->flushPersist()));
        QFile::remove(catalogPath());
        const int requests = portal.count("get_ordered_list");
        portal.hold("get_ordered_list");
        EXPECT_TRUE(browser->view(kMovie, {}, "Action")->loading);
        // The request has to be at the portal before the run ends, otherwise there would be no
        // late reply to test.
        ASSERT_TRUE(test::waitUntil([&] { return portal.heldCount() == 1; }));
        c.end();
        // Taken after the run has ended, so that what ending it does is not mistaken for an effect
        // of the late page.
        const int version = index.version();
        notifies = 0;
        portal.stopHolding();
        ASSERT_TRUE(test::waitUntil([&] { return portal.count("get_ordered_list") == requests + 1; }));
        // Leaves time for the released reply to travel back and be ignored.
        test::spin(50ms);
        EXPECT_EQ(index.version(), version);
        EXPECT_FALSE(index.byId("stb-movie-x1"));
        EXPECT_EQ(notifies, 0);
        EXPECT_EQ(saveTimers.armedCount(), 0);
        // Only one case stops the browser itself; this brings the others to the same idle state.
        browser->stop();
    }
}

TEST_F(StbVodBrowserTest, ARefreshOfTheSourcePausesLoadsWithoutFailingThemAndARestartKeepsTheCategories) {
    portalCatalog();
    startReady();
    portal.hold("get_ordered_list");
    browser->loadMore(kMovie, std::nullopt, {});
    ASSERT_TRUE(test::waitUntil([&] { return portal.heldCount() == 1; }));
    notifies = 0;
    // Cancels the held page 2 and pauses loading. The returned progress has to be kept, as
    // refreshEnded needs it.
    const auto progress = browser->refreshStarted("p1", [] { return true; });
    EXPECT_EQ(notifies, 0);
    auto all = browser->view(kMovie, {});
    // A cancelled ask leaves the list as it was before: 10 titles, more to come and no error.
    EXPECT_FALSE(all->loading || all->failed || all->exhausted);
    EXPECT_EQ(all->items.size(), 10u);
    // The refresh also drops the save that was pending from the start.
    EXPECT_EQ(saveTimers.armedCount(), 0);
    // While paused a fresh list reads as loading, but nothing is asked for.
    EXPECT_TRUE(browser->view(kMovie, {}, "Drama")->loading);
    browser->loadMore(kMovie, std::nullopt, {});
    test::spin(30ms);
    // Neither the Drama view nor the repeated ask sent anything; "*:2" is the cancelled request.
    EXPECT_EQ(pageRequests(), (std::vector<std::string>{"*:1", "*:2"}));
    portal.stopHolding();
    test::spin(50ms);
    EXPECT_EQ(indexIds(kMovie).size(), 10);  // the cancelled page's reply is not merged
    EXPECT_FALSE(browser->view(kMovie, {})->failed);
    browser->refreshEnded(progress);

    // Restarted: a group list may fetch while its section reloads; the all-items list may not.
    portal.hold("get_categories");
    browser->start("p1");
    EXPECT_EQ(browser->statusFor(kMovie), StbSectionStatus::loading);
    // The groups come from the earlier run, since the portal has not answered the new category
    // requests yet.
    EXPECT_EQ(browser->groupsOf(kMovie), (QStringList{"Action", "Drama"}));
    ASSERT_TRUE(test::waitUntil([&] { return portal.heldCount() == 2; }));  // both sections' categories
    EXPECT_TRUE(browser->view(kMovie, {}, "Drama")->loading);
    EXPECT_TRUE(browser->view(kMovie, {})->loading);
    EXPECT_EQ(settled(kMovie, "Drama")->items.size(), 4u);
    test::spin(30ms);
    // Drama could load from the kept category id 6. The whole list takes its first page from the
    // section and has to wait for it.
    EXPECT_EQ(pageRequests(), (std::vector<std::string>{"*:1", "*:2", "6:1"}));
    portal.stopHolding();
    ASSERT_TRUE(test::waitUntil([&] { return sectionsReady(); }));
    // The restarted list begins at page 1 again, with 10 titles.
    EXPECT_EQ(settled(kMovie)->items.size(), 10u);
}

TEST_F(StbVodBrowserTest, RefreshProgressRisesWhileItsRefreshIsCurrent) {
    bool current = true;
    auto progress = browser->refreshStarted("p1", [&] { return current; });
    EXPECT_EQ(browser->percent(), 0);
    // Progress of 1 of 4 gives 25. Repeating it or falling to 0 of 4 changes nothing and notifies
    // nobody, and 3 of 4 is ignored while the refresh is not current. A full 4 of 4 shows 99,
    // since 100 is held back until the refresh ends, and 8 of 8 stays there.
    const struct {
        int done, total;
        bool current;
        int percent;
        int notifies;
    } steps[] = {
        {1, 4, true, 25, 1}, {1, 4, true, 25, 1}, {0, 4, true, 25, 1}, {3, 4, false, 25, 1},
        {3, 4, true, 75, 2}, {4, 4, true, 99, 3}, {8, 8, true, 99, 3},
    };
    notifies = 0;
    for (const auto& s : steps) {
        // Set before the call, because the browser asks the captured flag when progress comes in.
        current = s.current;
        progress.callback(s.done, s.total);
        EXPECT_EQ(browser->percent(), s.percent) << s.done << "/" << s.total;
        EXPECT_EQ(notifies, s.notifies) << s.done << "/" << s.total;
    }
    // Only while the refreshed source is the active portal source.
    activate("p2");
    EXPECT_FALSE(browser->percent());
    activate("p1");
    // The percentage was hidden while p2 was active, not forgotten, and it survives the new
    // generation of p1.
    EXPECT_EQ(browser->percent(), 99);

    // A newer refresh replaces the callback; ending the older one forgets nothing.
    auto newer = browser->refreshStarted("p1", [] { return true; });
    progress.callback(1, 2);
    // The newer refresh starts at 0, and progress reported by the older callback no longer counts.
    EXPECT_EQ(browser->percent(), 0);
    browser->refreshEnded(progress);
    newer.callback(1, 2);
    EXPECT_EQ(browser->percent(), 50);
    browser->refreshEnded(newer);
    EXPECT_FALSE(browser->percent());
    newer.callback(2, 2);
    // Once its refresh has ended, a late callback must not bring the percentage back.
    EXPECT_FALSE(browser->percent());

    browser->refreshStarted("p1", [] { return true; });
    browser->reset();
    EXPECT_FALSE(browser->percent());
}

// ---- Add announcement ---------------------------------------------------------------------

TEST_F(StbVodBrowserTest, AnAddAnnouncesTheMissingKindsOnce) {
    using Kinds = oxlen::StbVodBrowser::Kinds;
    // The kinds passed in are joined by those whose section fails: live alone stays live when both
    // load, while missing secrets add movies and series.
    const struct {
        const char* name;
        Kinds missing;
        std::function<void()> arrange;
        Kinds announced;
    } cases[] = {
        {"both sections load", {MediaKind::live}, [] {}, {MediaKind::live}},
        {"no portal secrets",
         {MediaKind::live},
         [this] { keyring.values.clear(); },
         {MediaKind::live, MediaKind::movie, MediaKind::series}},
        // Last: the refusal stays.
        {"the movie section fails",
         {},
         [this] { portal.setRoute("vod", "get_categories", test::FakeHttpServer::Route{404}); },
         {MediaKind::movie}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        portal.clearRecord();
        portalCatalog();
        // Puts back the secrets that the second case removes.
        keyring.values.insert("p1:stb_portal", account().portal);
        keyring.values.insert("p1:stb_mac", QString::fromLatin1(FakeStalkerPortal::kMac));
        // Portal sessions from the case before must not carry over into this one.
        service->dropAllSessions();
        c.arrange();
        browser->startAfterAdd("p1", c.missing);
        auto announcement = browser->takeAnnouncement();
        ASSERT_TRUE(announcement);
        // An announcement is handed out once; a second take finds nothing.
        EXPECT_FALSE(browser->takeAnnouncement());
        // Waits for the future, which is settled only after both sections have loaded or failed.
        const auto kinds = test::value(*announcement);
        EXPECT_EQ(kinds, c.announced);
    }

    // Not the active source: nothing is armed.
    browser->startAfterAdd("p9", {MediaKind::live});
    EXPECT_FALSE(browser->takeAnnouncement());
    // A stop before the sections end announces nothing missing.
    keyring.values.insert("p1:stb_portal", account().portal);
    keyring.values.insert("p1:stb_mac", QString::fromLatin1(FakeStalkerPortal::kMac));
    // Holds the sections open, so the stop below comes before either has ended.
    portal.hold("get_categories");
    browser->startAfterAdd("p1", {MediaKind::live});
    auto announcement = browser->takeAnnouncement();
    ASSERT_TRUE(announcement);
    browser->stop();
    // The future still completes, so a waiting caller is released, but with an empty set: even the
    // live kind passed in is left out.
    EXPECT_EQ(test::value(*announcement), Kinds{});
    // A reset forgets an announcement nobody took.
    browser->startAfterAdd("p1", {MediaKind::live});
    browser->reset();
    EXPECT_FALSE(browser->takeAnnouncement());
}

// ---- Marker -------------------------------------------------------------------------------

TEST_F(StbVodBrowserTest, RetiringTheMarkerRemovesOnlyAStoredTrueAndReportsARefusedRemoval) {
    test::MemoryPreferencesStore prefs;
    LocalStore memory(prefs.opener(), keyring, StoreFolders{dir.path(), dir.path()});
    // Shares everything but the store with the fixture's browser, so stored values and refusals
    // can be set directly.
    auto withMemory = makeBrowser(memory);
    const QString key = "stb_vod_pending_p1";
    const struct {
        const char* name;
        std::optional<PreferenceValue> stored;
        bool refuse;
        bool keptAfter;
        QStringList failures;
    } cases[] = {
        {"true", PreferenceValue(true), false, false, {}},
        {"absent", std::nullopt, false, false, {}},
        {"a text is not the flag", PreferenceValue(QStringLiteral("true")), false, true, {}},
        {"removal refused", PreferenceValue(true), true, true, {"storage_cleanup_failed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        failures.codes.clear();
        // Clears what the previous case kept, since two of the cases leave the key in place.
        prefs.values.remove(key);
        if (c.stored) prefs.values.insert(key, *c.stored);
        prefs.refuseRemovals = c.refuse ? QSet<QString>{key} : QSet<QString>{};
        // The future completes in each case; a refused removal shows up as a failure code and does
        // not hold the caller up.
        EXPECT_TRUE(test::waitFor(withMemory->retireMarker("p1")));
        EXPECT_EQ(prefs.values.contains(key), c.keptAfter);
        EXPECT_EQ(failures.codes, c.failures);
    }
    failures.codes.clear();
    // Preferences that cannot be opened are reported with the same code as a refused removal.
    prefs.failOpen = true;
    EXPECT_TRUE(test::waitFor(withMemory->retireMarker("p1")));
    EXPECT_EQ(failures.codes, (QStringList{"storage_cleanup_failed"}));
}

TEST_F(StbVodBrowserTest, TheMarkerIsRemovedFromThePreferencesOnDisk) {
    // Written through preferences opened separately on the same folder, so the store has to find
    // the flag on disk and not in its own state.
    ASSERT_TRUE(LocalStore::sqlitePreferencesIn(dir.path())().setValue("stb_vod_pending_p1", true));
    // Without this check the test would also pass if the flag had never been stored.
    ASSERT_TRUE(store.isStbVodPending("p1"));
    EXPECT_TRUE(test::waitFor(browser->retireMarker("p1")));
    EXPECT_FALSE(store.isStbVodPending("p1"));
    EXPECT_TRUE(failures.codes.isEmpty());
}

}  // namespace
