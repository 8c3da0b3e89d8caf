/*
 * Checks how series episodes, detail sheets and metadata are read from JSON, and how XtreamService
 * fetches and caches them. The plain tests hand JSON literals straight to the parsers, so they
 * need no server. The fixture tests go through a fake server and a clock moved by hand, which
 * decides when cached series details expire. Request counts on that server add up within a test,
 * so a later expectation builds on the calls before it. The last test drives the cache class
 * directly to pin its eviction rules.
 */
#include "core/services/xtream/xtream_episodes.h"
#include "core/services/xtream/xtream_service.h"
#include "support/fake_xtream_server.h"
#include "support/json_fixture.h"
#include "support/manual_time.h"
#include "support/source_error_testing.h"

#include <gtest/gtest.h>

using namespace oxlen;
using namespace std::chrono_literals;
using test::FakeXtreamServer;
using test::JsonDoc;

namespace {

// "id@group" of each episode, for compact expectations.
QStringList shape(const MediaList& items) {
    QStringList out;
    for (const MediaItemPtr& item : items) out << item->id() + u'@' + item->group();
    return out;
}

// The series id ends up only as the parent of each episode, so tests about order can leave the
// default. A literal that does not parse is reported, but parsing still goes on.
MediaList episodesOf(const char* json, const QString& seriesId = QStringLiteral("9")) {
    JsonDoc doc(json);
    EXPECT_TRUE(doc.ok()) << json;
    return xtream::parseSeriesEpisodes(doc["episodes"], seriesId);
}

TEST(XtreamEpisodes, SeasonsAndTheirOrder) {
    // Sorting needs a number on each episode of a season; one without leaves that season as sent.
    // In the row with 0.5e1 the value reads as 5, so w follows x and y, which tie on 1 and keep
    // their order. In the flat list, " 3 " and the number 3.0 mean season 3, but the text "3.0" is
    // not accepted and falls back to season 1. That puts a and c first, then b and d.
    const struct {
        const char* json;
        QStringList expected;
    } cases[] = {
        // Keyed by season, in key order; each season by episode number when all have one.
        {R"({"episodes":{"1":[{"id":"b","episode_num":2},{"id":"a","episode_num":1}],"2":[{"id":"c","episode_num":"1"}]}})",
         {"episode-a@Sezon 1", "episode-b@Sezon 1", "episode-c@Sezon 2"}},
        // One episode without a number (or 0, or text) keeps the season as sent.
        {R"({"episodes":{"1":[{"id":"b","episode_num":2},{"id":"a"}]}})", {"episode-b@Sezon 1", "episode-a@Sezon 1"}},
        {R"({"episodes":{"1":[{"id":"b","episode_num":2},{"id":"a","episode_num":0}]}})",
         {"episode-b@Sezon 1", "episode-a@Sezon 1"}},
        {R"({"episodes":{"1":[{"id":"b","episode_num":2},{"id":"a","episode_num":"one"}]}})",
         {"episode-b@Sezon 1", "episode-a@Sezon 1"}},
        // Equal numbers keep their order.
        {R"({"episodes":{"1":[{"id":"x","episode_num":1},{"id":"y","episode_num":1},{"id":"w","episode_num":0.5e1}]}})",
         {"episode-x@Sezon 1", "episode-y@Sezon 1", "episode-w@Sezon 1"}},
        // Keys are not parsed; seasons as objects of episodes.
        {R"({"episodes":{"01":{"k":{"id":"a"},"j":{"id":"b"}}}})", {"episode-a@Sezon 01", "episode-b@Sezon 01"}},
        // A list of season lists without "season": by position.
        {R"({"episodes":[[{"id":"a"}],[{"id":"b"}],[{"id":"c","season":7}]]})",
         {"episode-a@Sezon 1", "episode-b@Sezon 2", "episode-c@Sezon 7"}},
        // A flat list of episodes: season 1 unless they say otherwise.
        {R"({"episodes":[{"id":"a"},{"id":"b","season":" 3 "},{"id":"c","season":"3.0"},{"id":"d","season":3.0}]})",
         {"episode-a@Sezon 1", "episode-c@Sezon 1", "episode-b@Sezon 3", "episode-d@Sezon 3"}},
        // Seasons keep the order in which they first appear.
        {R"({"episodes":[{"id":"a","season":2},{"id":"b","season":1},{"id":"c","season":2}]})",
         {"episode-a@Sezon 2", "episode-c@Sezon 2", "episode-b@Sezon 1"}},
        // Without a usable id there is no episode.
        {R"({"episodes":{"1":[{"title":"x"},{"id":" "},{"id":"ok"},5,"s"]}})", {"episode-ok@Sezon 1"}},
        {R"({"episodes":"none"})", {}},
        {R"({"episodes":null})", {}},
        {R"({"x":1})", {}},
    };
    // Comparing whole lists checks order, season and the absence of dropped entries at once.
    for (const auto& c : cases) EXPECT_EQ(shape(episodesOf(c.json)), c.expected) << c.json;
}

TEST(XtreamEpisodes, EpisodeFields) {
    const MediaList items = episodesOf(
        R"({"episodes":{"1":[{"id":"77","title":"Pilot","container_extension":"mkv",
            "info":{"movie_image":"  http://img.example/77.jpg ","duration":"00:42:00"}},{"id":"78","info":[]}]}})",
        QStringLiteral("301"));
    ASSERT_EQ(items.size(), 2u);
    const MediaItem& pilot = *items[0];
    EXPECT_EQ(pilot.kind(), MediaKind::episode);
    EXPECT_EQ(pilot.name(), QStringLiteral("Pilot"));
    EXPECT_EQ(pilot.url(), QStringLiteral("oxlen-xtream://series/77.mkv"));
    // Blanks around the image address are trimmed.
    EXPECT_EQ(pilot.imageUrl(), QStringLiteral("http://img.example/77.jpg"));
    EXPECT_EQ(pilot.duration(), QStringLiteral("00:42:00"));
    // The parent comes from the argument, as the reply does not name the series.
    EXPECT_EQ(pilot.parentId(), QStringLiteral("301"));
    // Shows the fallbacks: a fixed name without a title, mp4 without an extension, and an info
    // sent as a list treated as having no fields.
    const MediaItem& bare = *items[1];
    EXPECT_EQ(bare.name(), QStringLiteral("Bölüm"));
    EXPECT_EQ(bare.url(), QStringLiteral("oxlen-xtream://series/78.mp4"));
    EXPECT_TRUE(bare.imageUrl().isEmpty() && bare.duration().isEmpty());
}

TEST(XtreamDetailsReader, DetailSheet) {
    // Seconds are used first, then the duration text, then episode_run_time. Two parts mean hours
    // and minutes, so "1:05" is 65 minutes or 3900 seconds, and a bare 95 is minutes. A zero
    // duration counts as absent, which lets the run time of 45 through. Texts such as "100:00:00"
    // and "1:5" do not fit the accepted form and give nothing.
    const struct {
        const char* info;
        // Minutes are rounded, not cut: 89 seconds give 1 and 90 give 2. Thirty seconds give no
        // minutes at all while the seconds are kept, so the two can differ in presence.
        std::optional<std::int64_t> minutes, seconds;
    } durations[] = {
        {R"({"duration_secs":5400})", 90, 5400},
        {R"({"duration_secs":"89"})", 1, 89},
        {R"({"duration_secs":90})", 2, 90},
        {R"({"duration":"01:30:00"})", 90, 5400},
        {R"({"duration":"1:05"})", 65, 3900},
        {R"({"duration":"95"})", 95, 5700},
        {R"({"duration":95})", 95, 5700},
        {R"({"duration":"00:00:00","episode_run_time":"45"})", 45, 2700},
        {R"({"duration":"00:00:30"})", std::nullopt, 30},
        {R"({"duration_secs":0,"duration":" ","episode_run_time":"abc"})", std::nullopt, std::nullopt},
        {R"({"duration":"100:00:00"})", std::nullopt, std::nullopt},
        {R"({"duration":"1:5"})", std::nullopt, std::nullopt},
    };
    for (const auto& c : durations) {
        // Each row is only the info object; it is wrapped here because the parser expects the full
        // reply.
        JsonDoc doc(QByteArray(R"({"info":)") + c.info + "}");
        const XtreamDetails d = XtreamDetails::parse(doc.root());
        EXPECT_EQ(d.runtimeMinutes, c.minutes) << c.info;
        EXPECT_EQ(d.durationSeconds, c.seconds) << c.info;
    }

    // Each field has a fallback that should win. A plot of true is not text, so description is
    // used, while a number such as genre 7 becomes text. A blank cast yields to actors, and an
    // empty releasedate to the other spelling. For the backdrop, the first entry with an http or
    // https scheme wins after trimming, whatever its letter case.
    JsonDoc doc(R"({"info":{"plot":true,"description":" Story ","genre":7,"cast":" ","actors":"A, B",
                  "releasedate":"","releaseDate":"2001","backdrop_path":[""," HTTPS://img/b.jpg ","http://later"]}})");
    const XtreamDetails d = XtreamDetails::parse(doc.root());
    EXPECT_EQ(d.plot, QStringLiteral("Story"));
    EXPECT_EQ(d.genre, QStringLiteral("7"));
    EXPECT_EQ(d.cast, QStringLiteral("A, B"));
    EXPECT_EQ(d.releaseDate, QStringLiteral("2001"));
    EXPECT_EQ(d.backdropUrl, QStringLiteral("HTTPS://img/b.jpg"));
    EXPECT_FALSE(d.isEmpty());

    // A single string is accepted in place of a list.
    JsonDoc single(R"({"info":{"backdrop_path":"http://one"}})");
    EXPECT_EQ(XtreamDetails::parse(single.root()).backdropUrl, QStringLiteral("http://one"));
    JsonDoc ftp(R"({"info":{"backdrop_path":["ftp://x"]}})");
    // The unsupported scheme is skipped, and as nothing else was given the sheet as a whole counts
    // as empty.
    EXPECT_TRUE(XtreamDetails::parse(ftp.root()).isEmpty());
    // A reply without info, an info of the wrong type and a root of the wrong type all give an
    // empty sheet instead of an error.
    for (const char* empty : {R"({"movie_data":{}})", R"({"info":[]})", "[]"}) {
        JsonDoc e(empty);
        EXPECT_TRUE(XtreamDetails::parse(e.root()).isEmpty()) << empty;
    }
}

TEST(XtreamMetadataReader, ListsAndSeriesInformation) {
    // Of the five entries only the first and last survive: the others have no id, a blank id, or
    // are not objects.
    JsonDoc series(R"([{"series_id":1,"name":"  One ","cover":"","cover_big":"http://big","plot":"","description":"D",
                        "genre":true,"released":"1999","rating":"x","rating_5based":"4.5","episode_run_time":40},
                       {"name":"no id"},{"series_id":" "},"junk",{"series_id":"2"}])");
    const auto items = xtream::parseMetadataList(series.root(), MetadataKind::series);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id, QStringLiteral("1"));
    EXPECT_EQ(items[0].name, QStringLiteral("One"));
    // An empty cover gives way to cover_big, just as the empty plot gives way to description
    // below.
    EXPECT_EQ(items[0].image, QStringLiteral("http://big"));
    EXPECT_EQ(items[0].description, QStringLiteral("D"));
    // A boolean is turned into text here, unlike the plot of a detail sheet, where it is passed
    // over.
    EXPECT_EQ(items[0].genre, QStringLiteral("true"));
    EXPECT_EQ(items[0].year, QStringLiteral("1999"));
    // The rating "x" is not a number, so the five-point value is doubled: 4.5 becomes 9.0.
    EXPECT_EQ(items[0].rating, 9.0);
    EXPECT_EQ(items[0].duration, QStringLiteral("40"));
    // An entry needs only an id. Its absent name stays empty and gets no placeholder.
    EXPECT_EQ(items[1].name, QString());

    JsonDoc vod(
        R"([{"stream_id":5,"name":"M","stream_icon":"http://icon","cover":"http://not-for-movies","year":2001}])");
    const auto movies = xtream::parseMetadataList(vod.root(), MetadataKind::vod);
    ASSERT_EQ(movies.size(), 1u);
    // For movies the image comes from stream_icon even though a cover is present.
    EXPECT_EQ(movies[0].image, QStringLiteral("http://icon"));
    EXPECT_EQ(movies[0].year, QStringLiteral("2001"));
    JsonDoc notList(R"({"a":1})");
    // A root that is not a list gives no entries rather than an error.
    EXPECT_TRUE(xtream::parseMetadataList(notList.root(), MetadataKind::vod).isEmpty());

    JsonDoc info(R"({"info":{"name":" S ","cover":"http://c","genre":"G"}})");
    // The reply does not repeat the series id, so the caller passes it in and it becomes the
    // item's id.
    const auto item = xtream::parseSeriesInfo(info.root(), QStringLiteral("42"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->id, QStringLiteral("42"));
    EXPECT_EQ(item->name, QStringLiteral("S"));
    EXPECT_EQ(item->image, QStringLiteral("http://c"));
    JsonDoc nameless(R"({"info":{"name":"  ","cover":"http://c"}})");
    // A blank name makes the information unusable, whatever else was sent.
    EXPECT_FALSE(xtream::parseSeriesInfo(nameless.root(), QStringLiteral("42")));
}

class XtreamDetailsTest : public ::testing::Test {
protected:
    XtreamDetailsTest() {
        XtreamServiceOptions options;
        options.limits.timeout = 2s;
        // Takes the manual clock instead of the system one, so the age of cached details is under
        // the test's control.
        service = std::make_unique<XtreamService>(*client, clock, timers, options);
    }
    const QString user = QString::fromLatin1(FakeXtreamServer::kUser);
    const QString pass = QString::fromLatin1(FakeXtreamServer::kPass);

    // Answers get_series_info for each id with a series named after it.
    void serveSeries(const QStringList& ids, std::chrono::milliseconds delay = 0ms) {
        for (const QString& id : ids) {
            FakeXtreamServer::Reply reply;
            reply.body =
                QStringLiteral(R"({"info":{"name":"Series %1","cover":"http://img/%1.jpg"}})").arg(id).toUtf8();
            reply.delay = delay;
            // Matches on the value of series_id, so each id can have its own body and delay while
            // others get the reply set for the action as a whole.
            server.setReplyFor("get_series_info", "series_id", id.toStdString(), reply);
        }
    }
    // Gives the texts "1" to n, counting from one.
    static QStringList ids(int n) {
        QStringList out;
        for (int i = 1; i <= n; ++i) out << QString::number(i);
        return out;
    }

    test::ManualClock clock{1'700'000'000'000};
    FakeXtreamServer server;
    std::unique_ptr<net::HttpClient> client = net::makeDefaultHttpClient();
    // No time limit is reached here: nothing moves this time on.
    test::ManualTimers timers;
    std::unique_ptr<XtreamService> service;
};

TEST_F(XtreamDetailsTest, EpisodesAndDetailSheetsThroughTheServer) {
    server.setFixture("get_series_info", QStringLiteral("series_info.json"));
    server.setFixture("get_vod_info", QStringLiteral("vod_info.json"));
    const auto episodes = test::value(service->loadSeriesEpisodes(server.server(), user, pass, QStringLiteral("301")));
    ASSERT_TRUE(episodes);
    // Season 2 stays ahead of season 1: seasons follow the reply and are not sorted by number.
    EXPECT_EQ(shape(*episodes), (QStringList{"episode-2001@Sezon 2", "episode-1001@Sezon 1", "episode-1002@Sezon 1"}));
    EXPECT_EQ((*episodes)[0]->imageUrl(), QStringLiteral("http://img.example/e2001.jpg"));
    // back() is the latest request, so this has to be checked before the next call to the service.
    EXPECT_EQ(server.requests().back().param("series_id"), "301");

    const auto movie =
        test::value(service->loadDetails(server.server(), user, pass, QStringLiteral("201"), MediaKind::movie));
    ASSERT_TRUE(movie);
    EXPECT_EQ(server.requests().back().action, "get_vod_info");
    // Movies and series differ in both action and parameter name, vod_id here and series_id above.
    EXPECT_EQ(server.requests().back().param("vod_id"), "201");
    EXPECT_EQ(movie->plot, QStringLiteral("A film"));
    EXPECT_EQ(movie->cast, QStringLiteral("X, Y"));
    EXPECT_EQ(movie->releaseDate, QStringLiteral("2019-05-01"));
    EXPECT_EQ(movie->durationSeconds, 5400);
    EXPECT_EQ(movie->runtimeMinutes, 90);
    EXPECT_EQ(movie->backdropUrl, QStringLiteral("HTTPS://img.example/back.jpg"));

    const auto show =
        test::value(service->loadDetails(server.server(), user, pass, QStringLiteral("301"), MediaKind::series));
    ASSERT_TRUE(show);
    // Details of a series use the same action as its episodes; only the reading of the reply
    // differs.
    EXPECT_EQ(server.requests().back().action, "get_series_info");
    EXPECT_EQ(show->runtimeMinutes, 45);

    server.fail("get_vod_info", 500);
    // A failed details request reaches the caller as an error, in contrast to fetchMetadata, which
    // gives an empty side.
    EXPECT_EQ(test::sourceErrorOf(service->loadDetails(server.server(), user, pass, "1", MediaKind::movie)),
              SourceError::httpStatus(500));
    server.setBody("get_series_info", "[]");
    // A reply of the wrong shape means no episodes and is not an error.
    EXPECT_TRUE(test::value(service->loadSeriesEpisodes(server.server(), user, pass, "1"))->empty());
}

TEST_F(XtreamDetailsTest, MetadataSidesFailAlone) {
    server.fail("get_series", 500);
    server.setBody("get_vod_streams", R"([{"stream_id":1,"name":"A"},{"stream_id":2,"name":"B"}])");
    const auto metadata = test::value(service->fetchMetadata(server.server(), user, pass));
    ASSERT_TRUE(metadata);
    // The side that failed is simply empty, so a caller cannot tell it from a server without
    // series.
    EXPECT_TRUE(metadata->series.isEmpty());
    EXPECT_EQ(metadata->vod.size(), 2);
    // Even an unusable server address gives an empty result here, where a catalog load would fail.
    const auto unusable = test::value(service->fetchMetadata(QStringLiteral("ftp://x"), user, pass));
    ASSERT_TRUE(unusable);
    EXPECT_TRUE(unusable->series.isEmpty() && unusable->vod.isEmpty());
}

TEST_F(XtreamDetailsTest, SeriesInformationComesInBatchesOfSix) {
    // Thirteen ids make two full batches of six and a last one of a single id.
    const QStringList asked = ids(13);
    serveSeries(asked, 20ms);
    // One slow request in each full batch: the next batch waits for it.
    for (const char* slow : {"3", "9"}) {
        FakeXtreamServer::Reply reply;
        reply.body = QStringLiteral(R"({"info":{"name":"Series %1"}})").arg(slow).toUtf8();
        // Far longer than the 20 ms of the others. If a freed slot were refilled at once, the
        // seventh request would start before "3" had answered, and the comparison of times below
        // would fail.
        reply.delay = 250ms;
        server.setReplyFor("get_series_info", "series_id", slow, reply);
    }
    const auto found = test::value(service->fetchSeriesDetails(server.server(), user, pass, asked));
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 13);
    // The results follow the order asked, although "3" and "9" answer last in their batches.
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ((*found)[i].first, asked[i]);
        EXPECT_EQ((*found)[i].second.name, QStringLiteral("Series ") + asked[i]);
    }
    const auto requests = server.requests("get_series_info");
    ASSERT_EQ(requests.size(), 13u);
    // The latest answer time among the requests from the first index up to, but not including, the
    // second.
    auto latestAnswer = [&](std::size_t from, std::size_t to) {
        auto t = requests[from].answered;
        for (std::size_t i = from; i < to; ++i) t = std::max(t, requests[i].answered);
        return t;
    };
    // Indexes 6 to 11 are the second batch, and each of them has to start after the whole first
    // batch was answered.
    for (std::size_t i = 6; i < 12; ++i) EXPECT_GE(requests[i].started, latestAnswer(0, 6)) << i;
    EXPECT_GE(requests[12].started, latestAnswer(6, 12));
    // The six of a batch run together (all start before its slow answer); never more than six.
    // (The count seen at once can be lower under load: a fast answer may come before the sixth
    // request arrives.)
    for (std::size_t i = 0; i < 6; ++i) EXPECT_LT(requests[i].started, latestAnswer(0, 6)) << i;
    EXPECT_LE(server.maxInFlight(), 6);

    // Everything is cached now: no request at all.
    const auto again = test::value(service->fetchSeriesDetails(server.server(), user, pass, asked));
    ASSERT_TRUE(again);
    // All thirteen still come back, so cached entries are part of the result and not just skipped.
    EXPECT_EQ(again->size(), 13);
    EXPECT_EQ(server.requestCount("get_series_info"), 13);
}

TEST_F(XtreamDetailsTest, SeriesCacheExpiresFailuresAreAskedAgainAndCancelStops) {
    serveSeries({"1", "2"});
    server.fail("get_series_info", 500);  // ids without a reply of their own fail
    // Holds a repeated id and one that fails. The result lists "2" then "1", in order of first
    // appearance, and leaves out "3".
    const QStringList asked{"2", "1", "2", "3"};
    const auto first = test::value(service->fetchSeriesDetails(server.server(), user, pass, asked));
    ASSERT_TRUE(first);
    ASSERT_EQ(first->size(), 2);
    EXPECT_EQ((*first)[0].first, QStringLiteral("2"));
    EXPECT_EQ((*first)[1].first, QStringLiteral("1"));
    EXPECT_EQ(server.requestCount("get_series_info"), 3);  // the repeated id once

    // Eleven hours is within the cache's twelve, so "1" and "2" need no request. The failure of
    // "3" was not stored, which takes the count from 3 to 4.
    clock.advance(std::chrono::hours(11));
    ASSERT_TRUE(test::value(service->fetchSeriesDetails(server.server(), user, pass, asked)));
    EXPECT_EQ(server.requestCount("get_series_info"), 4);  // only the failed one again
    clock.advance(std::chrono::hours(2));                  // 13 hours after storing
    ASSERT_TRUE(test::value(service->fetchSeriesDetails(server.server(), user, pass, asked)));
    // All three ids are asked again, 4 + 3 = 7. The read at eleven hours did not renew the
    // entries, or "1" and "2" would still be held.
    EXPECT_EQ(server.requestCount("get_series_info"), 7);

    // Another account on the same server has its own entries.
    server.setCredentials("other", "pw");
    // Id "1" was just stored for the first account, so the one extra request shows that the
    // account is part of the cache key.
    ASSERT_TRUE(test::value(service->fetchSeriesDetails(server.server(), "other", "pw", {"1"})));
    EXPECT_EQ(server.requestCount("get_series_info"), 8);

    // Cancelled before the first request: none is sent; cancelled after two: the rest is not asked.
    server.setCredentials(FakeXtreamServer::kUser, FakeXtreamServer::kPass);
    const int before = server.requestCount("get_series_info");
    // Makes the stored entries too old, so whatever comes back below needs a request.
    clock.advance(std::chrono::hours(24));
    const auto none =
        test::value(service->fetchSeriesDetails(server.server(), user, pass, ids(8), [] { return true; }));
    ASSERT_TRUE(none);
    // Cancelling gives an empty list, not an error.
    EXPECT_TRUE(none->isEmpty());
    EXPECT_EQ(server.requestCount("get_series_info"), before);
    int asks = 0;
    // Gives each of the eight ids a good reply, so that an absent result can only be due to the
    // cancel.
    serveSeries(ids(8));
    // The callback returns false for its first two calls and true from the third on, which lets
    // exactly two requests out.
    const auto some =
        test::value(service->fetchSeriesDetails(server.server(), user, pass, ids(8), [&asks] { return ++asks > 2; }));
    ASSERT_TRUE(some);
    EXPECT_EQ(some->size(), 2);
    // The callback is asked once for each id, even after it has first said true, so it should be
    // cheap and keep its answer.
    EXPECT_EQ(asks, 8);
    EXPECT_EQ(server.requestCount("get_series_info"), before + 2);
    EXPECT_TRUE(test::value(service->fetchSeriesDetails(QStringLiteral("ftp://x"), user, pass, {"1"}))->isEmpty());
}

TEST(XtreamSeriesDetailCache, EvictsByTimeOfStoring) {
    // Holds at most 500 entries, each for twelve hours.
    XtreamSeriesDetailCache cache(500, std::chrono::hours(12));
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    // All entries share one time, so eviction has to go by the order of storing and cannot rely on
    // the timestamps.
    for (int i = 0; i < 500; ++i) cache.store(QString::number(i), {QString::number(i)}, t0);
    EXPECT_EQ(cache.size(), 500);
    // Reading the oldest does not save it.
    EXPECT_TRUE(cache.lookup(QStringLiteral("0"), t0));
    // One entry over the limit pushes out "0", the first stored, though it has just been read.
    cache.store(QStringLiteral("500"), {}, t0);
    EXPECT_EQ(cache.size(), 500);
    EXPECT_FALSE(cache.contains(QStringLiteral("0")));
    EXPECT_TRUE(cache.contains(QStringLiteral("1")));
    // Storing again makes an entry the newest.
    cache.store(QStringLiteral("1"), {}, t0);
    // After "1" was stored again the oldest is "2", so this store drops "2" and keeps "1".
    cache.store(QStringLiteral("501"), {}, t0);
    EXPECT_TRUE(cache.contains(QStringLiteral("1")));
    EXPECT_FALSE(cache.contains(QStringLiteral("2")));
    // Twelve hours old is too old, and the lookup drops it.
    EXPECT_TRUE(cache.lookup(QStringLiteral("3"), t0.addSecs(12 * 3600 - 1)));
    // The limit itself is already too old: one second short of 43,200 is found, exactly 43,200 is
    // not.
    EXPECT_FALSE(cache.lookup(QStringLiteral("3"), t0.addSecs(12 * 3600)));
    // contains takes no time and so cannot judge age; the entry is gone because the lookup above
    // removed it.
    EXPECT_FALSE(cache.contains(QStringLiteral("3")));
}

}  // namespace
