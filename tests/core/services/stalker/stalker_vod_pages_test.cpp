/*
 * Runs the loading of vod and series listings against a fake portal and checks what comes back. A
 * typical test stores canned replies in the portal, calls loadVodSection() or loadVodPage(), waits
 * for the future through test::value(), and then inspects the items, the session and the last
 * recorded request. Loads made under the key p1 share one session, which collects movie commands
 * and series hints and holds the request pool. The first test needs none of this and feeds JSON
 * straight to the parsing helpers.
 */
#include "core/services/stalker/stalker_vod_pages.h"
#include "core/services/stalker/stalker_service.h"
#include "stalker_fixture.h"
#include "support/qstring_printer.h"

using namespace oxlen;
using namespace std::chrono_literals;
using test::FakeHttpServer;
using test::FakeStalkerPortal;

namespace {

class StalkerVodPagesTest : public test::StalkerServiceFixture {
protected:
    // Uses the same key and account as the loads in these tests, so it reaches the session they
    // filled.
    std::shared_ptr<StalkerSession> session() { return service->sessionFor(QStringLiteral("p1"), account()); }
    std::optional<StalkerVodSection> section(MediaKind kind) {
        return test::value(service->loadVodSection(account(), std::nullopt, kind, QStringLiteral("p1")));
    }
    // Flattens each item to id|name|group, so a single list comparison checks content, order and
    // count together.
    static QStringList rows(const MediaList& items) {
        QStringList out;
        for (const auto& item : items) out.append(item->id() + u'|' + item->name() + u'|' + item->group());
        return out;
    }
    // Serves one page with a page size of 14. The default category * is the one a section load
    // asks for.
    void vodPage(std::vector<QByteArray> items, const char* category = "*") {
        portal.setPagedList("vod", "get_ordered_list", {std::move(items), 14}, "category", category);
    }
};

TEST(StalkerVodCategoriesTest, CategoriesAndEpisodeNumbers) {
    const auto reply = StalkerJson::parse(QByteArray(
        R"([{"id":"*","title":"All"},{"title":"none"},{"id":"1","title":"Drama"},{"id":"1","title":"again"},
            {"id":"2"},{"id":3,"alias":"Kids","censored":1}])"));
    ASSERT_TRUE(reply);
    // The * entry and the one without an id are skipped, and the first title wins for the repeated
    // id 1. A missing title becomes Diğer, the numeric id 3 turns into text, and alias stands in
    // for title.
    EXPECT_EQ(stalkerVodCategories(*reply), (QList<StalkerVodCategory>{{"1", "Drama"}, {"2", "Diğer"}, {"3", "Kids"}}));
    const auto numbers = StalkerJson::parse(QByteArray(R"(["3",1,2.0,0,"x",1,-4,null])"));
    // Numeric text and 2.0 are converted, while zero, negatives, words, null and the second 1 are
    // dropped. The portal's order stays: 3, 1, 2, not sorted.
    EXPECT_EQ(stalkerVodEpisodeNumbers(*numbers), (QList<int>{3, 1, 2}));
    EXPECT_TRUE(stalkerVodEpisodeNumbers(*StalkerJson::parse(QByteArray(R"({"a":1})"))).isEmpty());

    // Separates errors that mean the module is not offered from those that may pass. The first
    // kind lets a series load fall back to the vod pages; throttling, timeouts and a 500 must not,
    // or a brief failure would look like a missing module.
    const struct {
        SourceError error;
        bool unavailable;
    } cases[] = {
        {SourceError::httpStatus(404), true},      {SourceError::httpStatus(400), true},
        {SourceError::httpStatus(500), false},     {SourceError::throttled(429), false},
        {SourceError::throttled(403), false},      {SourceError::unexpectedReply(), true},
        {SourceError::replyTooLarge(), true},      {SourceError::timeout(), false},
        {SourceError::serverUnreachable(), false}, {SourceError::stbAccountBlocked(), true},
        {SourceError::stbMacRejected(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isStalkerModuleUnavailable(c.error), c.unavailable) << ::testing::PrintToString(c.error);
}

TEST_F(StalkerVodPagesTest, MovieSectionAndItems) {
    portal.setData("vod", "get_categories", R"([{"id":"*","title":"All"},{"id":"5","title":"Action"},{"id":"6"}])");
    // The first entry exercises the field fallbacks: an empty description yields to plot, the date
    // shrinks to its year, and the decimal comma in 8,3 is read as a point. The second has no
    // name, so o_name is used.
    vodPage({R"({"id":"42","name":" Heat ","category_id":"5","cmd":"/media/42.mpg","has_files":"0",
                 "description":"","plot":"A heist.","year":"1995-12-15","genres_str":"Crime","rating_imdb":"8,3",
                 "director":"Mann","actors":"Pacino, De Niro","time":"170","screenshot_uri":"heat.jpg"})",
             R"({"id":"43","o_name":"Other","category_id":"9","has_files":2,"duration":"1:30"})",
             R"({"id":"42","name":"repeat"})", R"({"name":"no id"})", R"({"id":"44","category_id":"6"})"});
    const auto loaded = section(MediaKind::movie);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->portalType, "vod");
    EXPECT_EQ(loaded->categories, (QList<StalkerVodCategory>{{"5", "Action"}, {"6", "Diğer"}}));
    EXPECT_EQ(loaded->titles.value("5"), "Action");
    const StalkerVodPage& page = loaded->firstPage;
    // The ids keep the repeated 42, whereas the movie list holds it once. The entry without an id
    // appears in neither, so five entries give four ids and three movies.
    EXPECT_EQ(page.ids, (QStringList{"42", "43", "42", "44"}));
    // Category 9 is not in the category list and 6 has no title, so both end up under Diğer. An
    // entry without a name becomes İsimsiz.
    EXPECT_EQ(rows(page.movies),
              (QStringList{"stb-movie-42|Heat|Action", "stb-movie-43|Other|Diğer", "stb-movie-44|İsimsiz|Diğer"}));
    EXPECT_TRUE(page.series.empty());
    EXPECT_EQ(page.pageCount, 1);
    const MediaItem& heat = *page.movies[0];
    EXPECT_EQ(heat.kind(), MediaKind::movie);
    EXPECT_EQ(heat.url(), "oxlen-stalker://movie/42?cmd=%2Fmedia%2F42.mpg");
    EXPECT_EQ(heat.description(), "A heist.");
    EXPECT_EQ(heat.year(), "1995");
    EXPECT_EQ(heat.genre(), "Crime");
    EXPECT_EQ(heat.rating(), 8.3);
    EXPECT_EQ(heat.director(), "Mann");
    EXPECT_EQ(heat.cast(), "Pacino, De Niro");
    // A plain number counts as minutes: 170 is two hours and fifty minutes. The value 1:30 further
    // down is already formatted and stays as it is.
    EXPECT_EQ(heat.duration(), "02:50:00");
    EXPECT_EQ(heat.imageUrl(), portal.portal("/stalker_portal/misc/logos/320/heat.jpg"));
    // A has_files value of 2 sets the files flag; the text 0 on the first movie did not.
    EXPECT_EQ(page.movies[1]->url(), "oxlen-stalker://movie/43?files=1");
    EXPECT_EQ(page.movies[1]->duration(), "1:30");
    // The repeated entry for 42 carries no command and must not erase the one stored from the
    // first.
    EXPECT_EQ(session()->movieCmds, (QHash<QString, QString>{{"42", "/media/42.mpg"}}));

    // Comparing the full target fixes parameter order and encoding as well: * is sent as %2A, and
    // no search parameter appears when none was given.
    const auto request = portal.requests().back();
    EXPECT_EQ(
        request.target,
        portal.endpointPath() + "?type=vod&action=get_ordered_list&category=%2A&sortby=added&p=1&JsHttpRequest=1-xml");
}

TEST_F(StalkerVodPagesTest, SeriesAmongTheVodEntries) {
    // An entry is a series if it is flagged or has a non-empty series list; the empty list of the
    // last entry leaves it a movie.
    vodPage({R"({"id":"7","name":"Flagged","is_series":"1","series":[1,2]})",
             R"({"id":"8","name":"Listed","series":["3",1,2.0,0,"x",1],"cmd":"/media/8.mpg"})",
             R"({"id":"9","name":"Film","series":[]})"},
            "4");
    const auto page =
        test::value(service->loadVodPage(account(), std::nullopt, QStringLiteral("4"), QStringLiteral("Chosen"), 1,
                                         QStringLiteral("p1"), QStringLiteral("fi lm"), {}, QStringLiteral("vod")));
    ASSERT_TRUE(page);
    // The entries name no category themselves, so the title passed to the call becomes their
    // group.
    EXPECT_EQ(rows(page->series), (QStringList{"stb-series-vod-7|Flagged|Chosen", "stb-series-vod-8|Listed|Chosen"}));
    EXPECT_EQ(rows(page->movies), (QStringList{"stb-movie-9|Film|Chosen"}));
    // A series has no address of its own to play; the session hints keep what is needed to find
    // its episodes.
    EXPECT_EQ(page->series[0]->url(), "");
    EXPECT_EQ(page->series[0]->duration(), "");
    const auto hints = session()->seriesHints;
    // The flagged entry stores no episode numbers although its list was 1 and 2. The unflagged one
    // keeps its cleaned numbers along with the command.
    EXPECT_EQ(hints.value("stb-series-vod-7"), (StalkerVodSeriesHint{true, {}, QString()}));
    EXPECT_EQ(hints.value("stb-series-vod-8"), (StalkerVodSeriesHint{false, {3, 1, 2}, "/media/8.mpg"}));
    const auto request = portal.requests().back();
    EXPECT_EQ(request.param("search"), "fi lm");
    EXPECT_EQ(request.target, portal.endpointPath() +
                                  "?type=vod&action=get_ordered_list&category=4&search=fi+lm&"
                                  "sortby=added&p=1&JsHttpRequest=1-xml");
}

TEST_F(StalkerVodPagesTest, ASeriesModule) {
    portal.setData("series", "get_categories", R"([{"id":"11","title":"Drama"}])");
    portal.setPagedList("series", "get_ordered_list",
                        {{R"({"id":"77","name":"Show","category_id":"11","time":"50"})"}, 14});
    const auto loaded = section(MediaKind::series);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->portalType, "series");
    EXPECT_EQ(loaded->categories, (QList<StalkerVodCategory>{{"11", "Drama"}}));
    EXPECT_EQ(rows(loaded->firstPage.series), (QStringList{"stb-series-77|Show|Drama"}));
    // The portal sent a time of 50, but a duration is not shown for a series.
    EXPECT_EQ(loaded->firstPage.series[0]->duration(), "");
    // One category request is enough: with a working series module the vod categories are not
    // fetched.
    EXPECT_EQ(portal.count("get_categories"), 1);
}

TEST_F(StalkerVodPagesTest, WithoutASeriesModuleSeriesComeFromTheVodPages) {
    // Five replies that must all count as having no series module, from a malformed category list
    // to an empty first page.
    const struct {
        const char* name;
        std::function<void(FakeStalkerPortal&)> setup;
    } cases[] = {
        {"false", [](auto& p) { p.setData("series", "get_categories", "false"); }},
        {"an object", [](auto& p) { p.setData("series", "get_categories", R"({"id":1})"); }},
        {"a 404", [](auto& p) { p.setRoute("series", "get_categories", FakeHttpServer::Route{404}); }},
        {"an empty first page",
         [](auto& p) {
             // Categories alone do not prove a usable module; the first page must hold entries
             // too.
             p.setData("series", "get_categories", R"([{"id":"11","title":"Drama"}])");
             p.setPagedList("series", "get_ordered_list", {{}, 14});
         }},
        {"a first page of 404",
         [](auto& p) {
             p.setData("series", "get_categories", R"([{"id":"11","title":"Drama"}])");
             p.setRoute("series", "get_ordered_list", FakeHttpServer::Route{404});
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A fresh portal and a new key for each case keep replies and session state from leaking
        // into the next one.
        FakeStalkerPortal other;
        other.setData("vod", "get_categories", R"([{"id":"5","title":"Action"}])");
        other.setPagedList("vod", "get_ordered_list",
                           {{R"({"id":"8","name":"Listed","series":[1],"category_id":"5"})"}, 14}, "category", "*");
        c.setup(other);
        const StalkerAccount elsewhere{other.portal(QStringLiteral("/stalker_portal/c/")), FakeStalkerPortal::kMac};
        const auto loaded = test::value(
            service->loadVodSection(elsewhere, std::nullopt, MediaKind::series, QStringLiteral("case-%1").arg(++n)));
        ASSERT_TRUE(loaded) << c.name;
        EXPECT_EQ(loaded->portalType, "vod") << c.name;
        // The vod categories are not offered as series categories, but their titles are still
        // returned so that items can be grouped by name.
        EXPECT_TRUE(loaded->categories.isEmpty()) << c.name;
        EXPECT_EQ(loaded->titles.value("5"), "Action") << c.name;
        EXPECT_EQ(rows(loaded->firstPage.series), (QStringList{"stb-series-vod-8|Listed|Action"})) << c.name;
    }
}

TEST_F(StalkerVodPagesTest, AThrottledSeriesModuleIsAnError) {
    // Two failures cover the first attempt and its retry, so the load runs out of attempts.
    portal.failNext("get_categories", 2, 429);
    auto loading = service->loadVodSection(account(), std::nullopt, MediaKind::series, QStringLiteral("p1"));
    // The retry timer must be armed before time is advanced; otherwise the step would pass before
    // there is anything to fire, and the load would keep waiting.
    ASSERT_TRUE(test::waitUntil([&] { return timers.armedCount() == 1; }));
    timers.advance(2s);
    // The error reaches the caller instead of triggering the vod fallback, in line with the
    // throttled rows of the table above.
    EXPECT_EQ(test::sourceErrorOf(loading), SourceError::throttled(429));
}

TEST_F(StalkerVodPagesTest, PageCountsAndTheSharedPool) {
    std::vector<QByteArray> items = FakeStalkerPortal::numberedItems(14);
    FakeStalkerPortal::PagedList list{items, 14};
    // 140 items at 14 per page make the 10 pages expected below.
    list.totalItems = 140;
    portal.setPagedList("vod", "get_ordered_list", list, "category", "2");
    const auto page = test::value(service->loadVodPage(account(), std::nullopt, QStringLiteral("2"), std::nullopt, 1,
                                                       QStringLiteral("p1"), std::nullopt, {}, QStringLiteral("vod")));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->pageCount, 10);
    EXPECT_EQ(page->movies.size(), 14u);
    FakeStalkerPortal::PagedList empty{{}, 14, false};
    portal.setPagedList("vod", "get_ordered_list", empty, "category", "3");
    const auto nothing =
        test::value(service->loadVodPage(account(), std::nullopt, QStringLiteral("3"), std::nullopt, 1,
                                         QStringLiteral("p1"), std::nullopt, {}, QStringLiteral("vod")));
    ASSERT_TRUE(nothing);
    // An empty listing still reports one page, never zero.
    EXPECT_EQ(nothing->pageCount, 1);

    // Every VOD request of a session queues in the same four slots.
    auto s = session();
    EXPECT_TRUE(s->hasVodPool());
    // Held replies keep their slots occupied, which makes the limit observable.
    portal.hold("get_ordered_list");
    QList<QFuture<StalkerVodPage>> pages;
    for (int i = 0; i < 6; ++i)
        pages.append(service->loadVodPage(account(), std::nullopt, QStringLiteral("2"), std::nullopt, i + 1,
                                          QStringLiteral("p1"), std::nullopt, {}, QStringLiteral("vod")));
    ASSERT_TRUE(test::waitUntil([&] { return portal.heldCount() == 4; }));
    // Reaching four does not prove a limit by itself; the pause gives a fifth request time to show
    // up.
    test::spin(100ms);
    EXPECT_EQ(portal.heldCount(), 4);
    // Six loads minus four in flight leaves two queued.
    EXPECT_EQ(s->vodPool(4)->waiting(), 2);
    // Replies must flow again before the results are collected, because the queued loads need a
    // freed slot to finish.
    portal.stopHolding();
    for (auto& p : pages) ASSERT_TRUE(test::value(p));
}

}  // namespace
