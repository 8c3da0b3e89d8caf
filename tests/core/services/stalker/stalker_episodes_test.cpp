/*
 * Checks how a series item becomes a flat episode list sorted by season and episode number. The
 * item's id picks the path: plain ids list seasons from the series module, while ids with the vod
 * part walk a season tree and, if it is empty, fall back to a search by name. The tests script the
 * fake portal first, then load, then compare ids, names, groups and playback references. The
 * session keeps season commands and series hints between calls, so several tests also read or
 * plant that state. The last test covers the numbering and naming helpers without a portal.
 */
#include "core/services/stalker/stalker_episodes.h"
#include "core/services/stalker/stalker_service.h"
#include "stalker_fixture.h"
#include "support/qstring_printer.h"

using namespace oxlen;
using namespace std::chrono_literals;
using test::FakeHttpServer;
using test::FakeStalkerPortal;

namespace {

// Account and playlist key are fixed to the same values in episodes() and session(), so a test
// reads the very session its load wrote to.
class StalkerEpisodesTest : public test::StalkerServiceFixture {
protected:
    // The image set here is what episodes show when the portal's own record carries no picture.
    static MediaItemPtr series(const QString& id, const QString& name = QStringLiteral("Show")) {
        MediaItemData data;
        data.id = id;
        data.name = name;
        data.kind = MediaKind::series;
        data.imageUrl = QStringLiteral("http://img.example/show.jpg");
        return makeItem(data);
    }
    // Waits for the load to finish. An empty list and a failed load stay apart, because only the
    // failure leaves the optional empty.
    std::optional<MediaList> episodes(const MediaItemPtr& item) {
        return test::value(service->loadEpisodes(account(), QStringLiteral("p1"), item));
    }
    // Joins id, name and group in list order, so one comparison also checks the sorting.
    static QStringList rows(const MediaList& items) {
        QStringList out;
        for (const auto& item : items) out.append(item->id() + u'|' + item->name() + u'|' + item->group());
        return out;
    }
    std::shared_ptr<StalkerSession> session() { return service->sessionFor(QStringLiteral("p1"), account()); }
    // Scripts a listing for one value of one request parameter. That lets several listings of the
    // same type and action stand side by side, as season_id 0, s1 and s2 do in the tree tests.
    void list(const char* type, const char* key, const char* value, std::vector<QByteArray> items) {
        portal.setPagedList(type, "get_ordered_list", {std::move(items), 10}, key, value);
    }
};

// An id with a foreign prefix gives an empty list before any HTTP traffic, not even a handshake.
TEST_F(StalkerEpisodesTest, IdsThatAreNoPortalSeries) {
    auto none = episodes(series(QStringLiteral("xtream-series-1")));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_EQ(portal.http().totalRequests(), 0);
    // These ids have the right prefix but nothing after it. They get as far as the login, but
    // there is no series to ask for, so no data request follows.
    for (const char* id : {"stb-series-", "stb-series-vod-"}) {
        auto empty = episodes(series(QString::fromLatin1(id)));
        ASSERT_TRUE(empty) << id;
        EXPECT_TRUE(empty->empty()) << id;
    }
    // One handshake for two loads: the second reuses the logged-in session.
    EXPECT_EQ(portal.handshakes(), 1);
    EXPECT_EQ(portal.dataRequests(), 0);
}

// Season numbers come from the part after the colon in the id, else from the name: 77:2 gives 2,
// Specials gives 0, and Season 2019 gives 201 because at most three digits are read. The episode
// list [3,"1",2,2,0] becomes 1, 2, 3: numeric text counts, repeats merge and zero is dropped.
TEST_F(StalkerEpisodesTest, ModuleSeasons) {
    list("series", "movie_id", "77",
         {R"({"id":"77:2","name":"Season two","cmd":"/media/s2.mpg","series":[3,"1",2,2,0],"screenshot_uri":"s2.jpg"})",
          R"({"id":"77:1","name":"One","cmd":"","series":[1]})", R"({"id":"sp","name":"Specials","series":[1]})",
          R"({"id":"x","name":"Season 2019","series":[1]})"});
    const auto items = episodes(series(QStringLiteral("stb-series-77")));
    ASSERT_TRUE(items);
    // Season 201 is too large for the SxxEyy form, so its episode gets the plain numbered name
    // without the series name.
    EXPECT_EQ(rows(*items),
              (QStringList{"stb-episode-77:0:1|Show - S00E01|Sezon 0", "stb-episode-77:1:1|Show - S01E01|Sezon 1",
                           "stb-episode-77:2:1|Show - S02E01|Sezon 2", "stb-episode-77:2:2|Show - S02E02|Sezon 2",
                           "stb-episode-77:2:3|Show - S02E03|Sezon 2", "stb-episode-77:201:1|Bölüm 1|Sezon 201"}));
    // The season's command travels percent-encoded inside the reference. Season one has an empty
    // command, so its reference has no cmd parameter at all.
    EXPECT_EQ((*items)[2]->url(), "oxlen-stalker://episode/77/2/1?style=module&cmd=%2Fmedia%2Fs2.mpg");
    EXPECT_EQ((*items)[1]->url(), "oxlen-stalker://episode/77/1/1?style=module");
    // A bare file name is resolved against the portal's logo folder; a season without a screenshot
    // takes the series image.
    EXPECT_EQ((*items)[2]->imageUrl(), portal.portal("/stalker_portal/misc/logos/320/s2.jpg"));
    EXPECT_EQ((*items)[1]->imageUrl(), "http://img.example/show.jpg");
    EXPECT_EQ((*items)[0]->kind(), MediaKind::episode);
    EXPECT_EQ((*items)[0]->parentId(), std::optional<QString>("stb-series-77"));
    // Keys are series id and season number. Seasons without a command leave no entry, so a lookup
    // can tell that nothing is known.
    EXPECT_EQ(session()->seasonCmds, (QHash<QString, QString>{{"77:2", "/media/s2.mpg"}}));
    for (const auto& seen : portal.requests())
        if (seen.isData()) {
            EXPECT_EQ(seen.type, "series");
            EXPECT_EQ(seen.param("movie_id"), "77");
            EXPECT_EQ(seen.param("sortby"), "added");
        }

    // Refreshing the season commands changes nothing else.
    session()->seasonCmds.clear();
    // The map was emptied first, so the entry checked next can only come from this new listing.
    ASSERT_TRUE(test::value(std::make_shared<StalkerEpisodesLoader>(session(), service->pager(session(), std::nullopt))
                                ->refreshSeasonCmds("77")));
    EXPECT_EQ(session()->seasonCmds, (QHash<QString, QString>{{"77:2", "/media/s2.mpg"}}));
}

// Both records give season 1, the first by its id and the second by its name. The second moves to
// the next number, 2; otherwise both episodes would have the id stb-episode-5:1:1 and the two
// commands would compete for one key. The blank series name also shows that the fallback name then
// drops its prefix and dash.
TEST_F(StalkerEpisodesTest, TwoSeasonsWithOneNumberKeepDistinctIds) {
    list("series", "movie_id", "5",
         {R"({"id":"a:1","cmd":"/a","series":[1]})", R"({"id":"b","name":"Season 1 again","cmd":"/b","series":[1]})"});
    const auto items = episodes(series(QStringLiteral("stb-series-5"), QStringLiteral(" ")));
    ASSERT_TRUE(items);
    EXPECT_EQ(rows(*items), (QStringList{"stb-episode-5:1:1|S01E01|Sezon 1", "stb-episode-5:2:1|S02E01|Sezon 2"}));
    // The command is stored under the moved number, so it matches the season number in the
    // episode's id.
    EXPECT_EQ(session()->seasonCmds.value("5:2"), "/b");
}

// Season s1 shows each source of an episode number. e4 has series_number 2, e1 takes 7 from its
// name, e2 repeats 7 and moves to 8, and e3 has neither and takes its place in the list, 3.
// Sorting then gives 2, 3, 7, 8, and season 1 comes before season 2 although the portal listed it
// last.
TEST_F(StalkerEpisodesTest, TreeSeasonsAndEpisodes) {
    list("vod", "season_id", "0",
         {R"({"id":"s2","season_number":"2","name":"Two"})", R"({"id":"s1","name":"Season 1"})"});
    list("vod", "season_id", "s1",
         {R"({"id":"e1","name":"Episode 7"})", R"({"id":"e2","name":" Episode 7 "})", R"({"id":"e3"})",
          R"({"id":"e4","series_number":2,"cover":"/c/e4.jpg"})"});
    list("vod", "season_id", "s2", {R"({"id":"e9","name":"Finale","series_number":"1"})"});
    const auto items = episodes(series(QStringLiteral("stb-series-vod-42")));
    ASSERT_TRUE(items);
    EXPECT_EQ(rows(*items),
              (QStringList{"stb-episode-vod-42:1:2|Show - S01E02|Sezon 1",
                           "stb-episode-vod-42:1:3|Show - S01E03|Sezon 1", "stb-episode-vod-42:1:7|Episode 7|Sezon 1",
                           "stb-episode-vod-42:1:8|Episode 7|Sezon 1", "stb-episode-vod-42:2:1|Finale|Sezon 2"}));
    // The portal's own season and episode ids go into the reference because the numbers may have
    // been derived or moved and could not find the file again.
    EXPECT_EQ((*items)[0]->url(), "oxlen-stalker://episode/vod-42/1/2?style=tree&season_id=s1&episode_id=e4");
    EXPECT_EQ((*items)[0]->imageUrl(), portal.portal("/c/e4.jpg"));
    EXPECT_EQ((*items)[1]->imageUrl(), "http://img.example/show.jpg");
    // One request for the season list and one for each of the two seasons.
    EXPECT_EQ(portal.count("get_ordered_list"), 3);
    // A series whose tree has seasons needs no hint, so the load leaves none behind.
    EXPECT_TRUE(session()->seriesHints.isEmpty());
}

// The number is the largest a signed 64-bit integer holds, given once as text and once as a
// number. Moving a repeat to the next number would overflow, so repeats at this value keep it, and
// the episodes of both seasons still come through.
TEST_F(StalkerEpisodesTest, RepeatedNumbersAtTheTopOfTheRangeStayRepeats) {
    list(
        "vod", "season_id", "0",
        {R"({"id":"s1","season_number":"9223372036854775807"})", R"({"id":"s2","season_number":9223372036854775807})"});
    list(
        "vod", "season_id", "s1",
        {R"({"id":"e1","series_number":"9223372036854775807"})", R"({"id":"e2","series_number":9223372036854775807})"});
    list("vod", "season_id", "s2", {R"({"id":"e3","name":"Only"})"});
    const auto items = episodes(series(QStringLiteral("stb-series-vod-43")));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 3u);
    for (const auto& item : *items) EXPECT_EQ(item->group(), "Sezon 9223372036854775807");
}

// The empty season list leads to a search by the series name. The match is made by id, so record
// 41 is passed over although it comes first. The list [2,1,"x",0] becomes 1, 2, and these episodes
// are put in season 1.
TEST_F(StalkerEpisodesTest, EmbeddedEpisodesFoundByName) {
    list("vod", "season_id", "0", {});
    portal.setPagedList(
        "vod", "get_ordered_list",
        {{R"({"id":"41","series":[1]})", R"({"id":"42","cmd":"/media/42.mpg","series":[2,1,"x",0]})"}, 10}, "search",
        "Show");
    const auto items = episodes(series(QStringLiteral("stb-series-vod-42")));
    ASSERT_TRUE(items);
    EXPECT_EQ(rows(*items), (QStringList{"stb-episode-vod-42:1:1|Show - S01E01|Sezon 1",
                                         "stb-episode-vod-42:1:2|Show - S01E02|Sezon 1"}));
    // Both episodes share the one command of the series record; the episode number in the
    // reference tells them apart.
    EXPECT_EQ((*items)[1]->url(), "oxlen-stalker://episode/vod-42/1/2?style=embedded&cmd=%2Fmedia%2F42.mpg");
    EXPECT_EQ((*items)[1]->imageUrl(), "http://img.example/show.jpg");
    // The search is the last request because the season list has to come back empty first.
    const auto search = portal.requests().back();
    EXPECT_EQ(search.param("category"), "*");
    EXPECT_EQ(search.param("search"), "Show");
    EXPECT_EQ(search.param("sortby"), "added");
    EXPECT_EQ(search.param("p"), "1");
    // The hint holds the cleaned and sorted numbers, not the raw list, so a later load can build
    // the same episodes from it.
    EXPECT_EQ(session()->seriesHints.value("stb-series-vod-42"),
              (StalkerVodSeriesHint{false, {1, 2}, "/media/42.mpg"}));

    // The hint is used from then on: no more requests.
    portal.clearRecord();
    ASSERT_TRUE(episodes(series(QStringLiteral("stb-series-vod-42"))));
    EXPECT_EQ(portal.dataRequests(), 0);
}

// The first field of the hint marks the record as a series. With it set, the season tree alone
// decides: the episode number and command planted in the same hint are ignored and the result is
// empty.
TEST_F(StalkerEpisodesTest, AFlaggedSeriesWithAnEmptyTreeNeverSearches) {
    list("vod", "season_id", "0", {});
    session()->seriesHints.insert("stb-series-vod-42", StalkerVodSeriesHint{true, {1}, "/x"});
    const auto items = episodes(series(QStringLiteral("stb-series-vod-42")));
    ASSERT_TRUE(items);
    EXPECT_TRUE(items->empty());
    // The single request is the season list.
    EXPECT_EQ(portal.dataRequests(), 1);

    // Without a hint, nothing found by name is no episodes either.
    session()->seriesHints.clear();
    portal.clearRecord();
    const auto unfound = episodes(series(QStringLiteral("stb-series-vod-42")));
    ASSERT_TRUE(unfound);
    EXPECT_TRUE(unfound->empty());
    // The season list and then the search, which finds nothing.
    EXPECT_EQ(portal.dataRequests(), 2);
}

// One failed season fails the whole load, so a caller does not take a partial list for a complete
// one. Which season fails depends on arrival order, and the test accepts either.
TEST_F(StalkerEpisodesTest, AFailingTreeSeasonFailsTheLoad) {
    list("vod", "season_id", "0", {R"({"id":"s1"})", R"({"id":"s2"})"});
    list("vod", "season_id", "s1", {R"({"id":"e1"})"});
    list("vod", "season_id", "s2", {R"({"id":"e2"})"});
    // Holding the season list leaves time to arm the failure before the season requests are sent.
    portal.hold("get_ordered_list");
    auto loading = service->loadEpisodes(account(), QStringLiteral("p1"), series(QStringLiteral("stb-series-vod-42")));
    ASSERT_TRUE(test::waitUntil([&] { return portal.heldCount() == 1; }));
    // The season list goes through; of the two seasons, the first to arrive fails.
    portal.failNext("get_ordered_list", 1, 404);
    portal.releaseHeld();
    // Both season requests have now reached the portal: the 404 answered one and the other is
    // held. With the season list that makes three.
    ASSERT_TRUE(test::waitUntil([&] { return portal.heldCount() == 1 && portal.count("get_ordered_list") == 3; }));
    portal.stopHolding();
    EXPECT_EQ(test::sourceErrorOf(loading), SourceError::httpStatus(404));
}

// The order of sources is the id's suffix, then the name, then the position plus one. So 9:0 stays
// 0 despite the name S5, 9:x falls through to 5, and Extras at position 4 gives 5. A negative
// suffix is refused, so 9:-1 at position 1 gives 2. Special or Specials must be the whole name to
// mean 0; specialist 4 gives 4.
TEST(StalkerEpisodeNamesTest, SeasonNumbersAndFallbackNames) {
    const struct {
        const char* record;
        qsizetype position;
        std::int64_t season;
    } cases[] = {
        {R"({"id":"9:2"})", 0, 2},
        {R"({"id":"9:0","name":"S5"})", 0, 0},
        {R"({"id":"9:x","name":"S5"})", 0, 5},
        {R"({"name":"Specials"})", 3, 0},
        {R"({"season_name":"special"})", 3, 0},
        {R"({"name":"specialist 4"})", 0, 4},
        {R"({"name":"Season 2019"})", 0, 201},
        {R"({"name":"Extras"})", 4, 5},
        {R"({"id":"9:-1"})", 1, 2},
    };
    for (const auto& c : cases) {
        const auto record = StalkerJson::parse(QByteArray(c.record));
        ASSERT_TRUE(record);
        EXPECT_EQ(stalkerSeasonNumber(*record, c.position), c.season) << c.record;
    }
    // Numbers are padded to two digits and may grow, as E120 does. Season 100, episode 1000 and
    // negative seasons leave this form for the plain numbered name.
    EXPECT_EQ(stalkerEpisodeFallbackName("Show", 1, 5), "Show - S01E05");
    EXPECT_EQ(stalkerEpisodeFallbackName("Show", 2, 120), "Show - S02E120");
    EXPECT_EQ(stalkerEpisodeFallbackName("  ", 1, 2), "S01E02");
    EXPECT_EQ(stalkerEpisodeFallbackName("Show", 1, 1000), "Bölüm 1000");
    EXPECT_EQ(stalkerEpisodeFallbackName("Show", 100, 1), "Bölüm 1");
    EXPECT_EQ(stalkerEpisodeFallbackName("Show", -1, 1), "Bölüm 1");
}

}  // namespace
