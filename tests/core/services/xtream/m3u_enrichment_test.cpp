/*
 * Runs playlist enrichment against a fake Xtream server and checks which items take posters, texts
 * and ratings from the account and which come back untouched. The enrichment takes the account
 * from the playlist address, fetches the series and movie lists, and then asks get_series_info for
 * the series it matched. A service keeps the details it fetched, so a test that counts requests
 * depends on whether makeService ran in between. The last test covers the separate decision
 * whether a cached playlist needs enrichment at all.
 */
#include "core/services/xtream/m3u_enrichment.h"
#include "core/services/catalog/catalog_transforms.h"
#include "support/fake_xtream_server.h"
#include "support/items.h"
#include "support/manual_time.h"
#include "support/source_error_testing.h"

#include <gtest/gtest.h>

using namespace oxlen;
using namespace std::chrono_literals;
using test::FakeXtreamServer;

namespace {

// An item whose id is its kind and name.
MediaItemPtr item(MediaKind kind, const QString& name, const QString& url = {}, const QString& image = {},
                  const QString& group = {}, const QString& description = {}) {
    // Address and group are not part of the id, so the two "Star Yolu" series below share one id
    // and can only be told apart by their position in the list.
    return test::item(mediaKindName(kind) + u'-' + name, kind,
                      {.name = name, .url = url, .imageUrl = image, .group = group, .description = description});
}

class M3uEnrichmentTest : public ::testing::Test {
protected:
    M3uEnrichmentTest() {
        makeService();
        // The credentials in the query are what make this playlist usable as an account. An
        // address without them is returned unchanged and causes no request.
        playlist = server.server(QStringLiteral("/get.php?username=user&password=pass&type=m3u_plus"));
    }
    // A service of its own: nothing it fetched before is kept.
    void makeService() {
        XtreamServiceOptions options;
        options.limits.timeout = 2s;
        service = std::make_unique<XtreamService>(*client, SystemClock::instance(), timers, options);
    }

    // The reply is tied to one series_id, so each series can answer with different details.
    void seriesInfo(const std::string& id, const char* json) {
        FakeXtreamServer::Reply reply;
        reply.body = json;
        server.setReplyFor("get_series_info", "series_id", id, reply);
    }

    FakeXtreamServer server;
    std::unique_ptr<net::HttpClient> client = net::makeDefaultHttpClient();
    // No time limit is reached here: nothing moves this time on.
    test::ManualTimers timers;
    // Declared after client and timers, which it is built from: members are destroyed in reverse
    // order, so the service goes first.
    std::unique_ptr<XtreamService> service;
    QString playlist;
};

TEST_F(M3uEnrichmentTest, FillsMatchedItemsAndKeepsTheRest) {
    // Series 2 and 3 end up under one title key although only one carries a year, which makes the
    // title "Star Yolu" ambiguous. Series 4 has an empty cover, the case where the account has no
    // poster to offer.
    server.setBody("get_series", R"json([
        {"series_id":1,"name":"Mavi Kapı","cover":"http://meta/1.jpg","plot":"Meta plot 1","genre":"Drama","rating":"7"},
        {"series_id":2,"name":"Star Yolu","cover":"http://meta/2.jpg"},
        {"series_id":3,"name":"Star Yolu (1977)","cover":"http://meta/3.jpg","plot":"Meta plot 3"},
        {"series_id":4,"name":"Boş Kapak","cover":"","plot":"Meta plot 4","releaseDate":"1999"}])json");
    server.setBody("get_vod_streams", R"([
        {"stream_id":201,"name":"Film Bir","stream_icon":"http://meta/201.jpg","rating":"6.5","year":"2001"},
        {"stream_id":202,"name":"Film İki","stream_icon":"http://meta/202.jpg","plot":"Meta film"}])");
    // Details and list entries hold different posters and texts, so each expectation below shows
    // which of the two answers a value came from.
    seriesInfo("1", R"({"info":{"name":"Mavi Kapı","cover":"http://info/1.jpg","plot":"","genre":"Info genre"}})");
    seriesInfo("3", R"({"info":{"name":"Star Yolu","cover":"http://info/3.jpg","plot":"Info plot 3"}})");
    seriesInfo("4", R"({"info":{"name":"Boş Kapak","plot":"Info plot 4"}})");

    // Both sizes, 9 and 2509 items, must give the same result for the first nine.
    for (const int padding : {0, 2500}) {
        SCOPED_TRACE(padding);
        // With the previous round's service the details would still be cached, no get_series_info
        // would be sent, and the check of the asked ids would fail in the second round.
        makeService();
        const QString host = QStringLiteral("http://host.example");
        MediaList items{
            item(MediaKind::live, QStringLiteral("Kanal"), host + "/live/u/p/9.ts", QStringLiteral("http://m3u/k.png")),
            item(MediaKind::series, QStringLiteral("Mavi Kapı"), {}, QStringLiteral("http://m3u/logo1.png")),
            item(MediaKind::episode, QStringLiteral("Mavi Kapı S01E02"), host + "/series/u/p/77.mp4", {},
                 QStringLiteral("Diziler")),
            item(MediaKind::series, QStringLiteral("Star Yolu"), host + "/series/u/p/3.mkv"),
            item(MediaKind::series, QStringLiteral("Star Yolu")),
            item(MediaKind::series, QStringLiteral("Boş Kapak"), {}, QStringLiteral("http://m3u/bos.png")),
            item(MediaKind::movie, QStringLiteral("Film Bir"), host + "/movie/u/p/201.mp4",
                 QStringLiteral("http://m3u/f1.png")),
            item(MediaKind::movie, QStringLiteral("Film İki"), {}, {}, {}, QStringLiteral("Own")),
            item(MediaKind::movie, QStringLiteral("Unknown")),
        };
        // Live channels without a logo pad the list: a large one is scanned and filled on workers.
        for (int i = 0; i < padding; ++i)
            items.push_back(item(MediaKind::live, "Dolgu " + QString::number(i),
                                 host + "/live/u/p/" + QString::number(1000 + i) + ".ts"));
        // The server's request log runs across both rounds, so this count marks where the requests
        // of the current round begin.
        const std::size_t askedBefore = server.requests("get_series_info").size();
        const auto result = test::value(enrichM3uWithXtreamMetadata(*service, items, playlist));
        ASSERT_TRUE(result);
        const MediaList& out = result->items;
        ASSERT_EQ(out.size(), items.size());

        EXPECT_EQ(out[0], items[0]);  // live: the same object
        // A series matched by title: the account's poster; an empty plot in the fetched details is
        // not replaced by the metadata's.
        EXPECT_EQ(out[1]->imageUrl(), QStringLiteral("http://info/1.jpg"));
        EXPECT_EQ(out[1]->description(), QString());
        EXPECT_EQ(out[1]->genre(), QStringLiteral("Info genre"));
        // The list entry has a rating of 7 but the fetched details have none. The details replace
        // the list entry here and are not merged with it.
        EXPECT_EQ(out[1]->rating(), std::nullopt);
        // Enrichment must not change the identity of an item, even when most of its visible fields
        // are new.
        EXPECT_EQ(out[1]->id(), items[1]->id());
        // Its episode shows the series' poster.
        EXPECT_EQ(out[2]->imageUrl(), QStringLiteral("http://info/1.jpg"));
        // The episode takes over the poster, while its playback address stays the playlist's own.
        EXPECT_EQ(out[2]->url(), items[2]->url());
        // Two series under one title key match nothing by title, but the stream id still matches.
        EXPECT_EQ(out[3]->imageUrl(), QStringLiteral("http://info/3.jpg"));
        // The id comes from the address: /series/u/p/3.mkv leads to series_id 3, so the ambiguous
        // title does not matter.
        EXPECT_EQ(out[3]->description(), QStringLiteral("Info plot 3"));
        // Same title but no address, so there is no stream id to fall back on and the item stays
        // as it was.
        EXPECT_EQ(out[4], items[4]);
        // No poster on the account: the playlist's logo stays.
        EXPECT_EQ(out[5]->imageUrl(), QStringLiteral("http://m3u/bos.png"));
        // Fields are decided one by one: this item keeps its logo and still gains the description.
        EXPECT_EQ(out[5]->description(), QStringLiteral("Info plot 4"));
        // Movies keep their own logo and texts; they match by stream id or by title.
        EXPECT_EQ(out[6]->imageUrl(), QStringLiteral("http://m3u/f1.png"));
        // Stream id 201 from the address finds the movie, and its year and rating fill fields the
        // playlist left empty.
        EXPECT_EQ(out[6]->year(), QStringLiteral("2001"));
        EXPECT_EQ(out[6]->rating(), 6.5);
        // Without an address this movie matches by title. The missing logo is filled in, while its
        // own description wins over "Meta film".
        EXPECT_EQ(out[7]->imageUrl(), QStringLiteral("http://meta/202.jpg"));
        EXPECT_EQ(out[7]->description(), QStringLiteral("Own"));
        EXPECT_EQ(out[8], items[8]);
        // Padding starts at index 9, behind the nine items written out above. The ASSERT stops at
        // the first difference, which avoids up to 2500 reports of the same failure.
        for (std::size_t i = 9; i < out.size(); ++i) ASSERT_EQ(out[i], items[i]) << i;

        // The set records who had a logo in the playlist, not who has a picture now. Item 1 is in
        // it although its poster was replaced, and item 7 is not although it gained an image.
        EXPECT_EQ(result->m3uLogoIds, (QSet<QString>{m3uLogoKey(*items[0]), m3uLogoKey(*items[1]),
                                                     m3uLogoKey(*items[5]), m3uLogoKey(*items[6])}));
        QStringList asked;
        const auto requests = server.requests("get_series_info");
        for (std::size_t r = askedBefore; r < requests.size(); ++r)
            asked << QString::fromStdString(requests[r].param("series_id"));
        // Sorting makes the check independent of the order in which the requests arrived. Series 1
        // and 4 were matched by title and 3 by stream id; 2 was reachable only through the
        // ambiguous title and is not asked for.
        asked.sort();
        EXPECT_EQ(asked, (QStringList{"1", "3", "4"}));
    }
}

TEST_F(M3uEnrichmentTest, ReturnsUnchangedWithoutAskingWhenThereIsNothingToDo) {
    const MediaList vod{item(MediaKind::movie, QStringLiteral("Film"), {}, QStringLiteral("http://logo"))};
    const MediaList live{item(MediaKind::live, QStringLiteral("Kanal"))};
    const struct {
        const char* name;
        MediaList items;
        QString url;
        std::function<bool()> cancelled;
    } cases[] = {
        {"no credentials in the address", vod, QStringLiteral("http://host.example/list.m3u"), {}},
        {"a local file", vod, QStringLiteral("local-file"), {}},
        {"live channels only", live, playlist, {}},
        {"cancelled before", vod, playlist, [] { return true; }},
    };
    for (const auto& c : cases) {
        const auto result = test::value(enrichM3uWithXtreamMetadata(*service, c.items, c.url, c.cancelled));
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->items, c.items) << c.name;
        // The logo ids are collected even when nothing is fetched: the movie has a logo and gives
        // 1, the live channel has none and gives 0.
        EXPECT_EQ(result->m3uLogoIds.size(), c.items == vod ? 1 : 0) << c.name;
        // The server is shared by all cases, so a single request from any earlier case would fail
        // this check too.
        EXPECT_EQ(server.totalRequests(), 0) << c.name;
    }

    // Cancelled once the metadata arrived, or an account without any: unchanged, no series asked.
    server.setBody("get_series", R"([{"series_id":1,"name":"Film"}])");
    int calls = 0;
    // The first check gives 1 > 1, which is false, so the lists are requested. From the second
    // check on it is true, and the cancellation lands after the fetch.
    const auto late = test::value(enrichM3uWithXtreamMetadata(*service, vod, playlist, [&] { return ++calls > 1; }));
    ASSERT_TRUE(late);
    EXPECT_EQ(late->items, vod);
    // Shows that the list was really requested, so the unchanged items above come from the late
    // cancellation and not from an early return.
    EXPECT_EQ(server.requestCount("get_series"), 1);
    server.setBody("get_series", "[]");
    server.fail("get_vod_streams", 500);
    // The failing movie list does not turn into an error: the call still yields a value, with the
    // playlist as it was.
    EXPECT_EQ(test::value(enrichM3uWithXtreamMetadata(*service, vod, playlist))->items, vod);
    EXPECT_EQ(server.requestCount("get_series_info"), 0);
}

TEST_F(M3uEnrichmentTest, AsksForAtMostSixtySeriesPriorityFirst) {
    // Distinct letter names: digits could read as episode numbers.
    auto nameOf = [](int i) {
        // The two letters count in base 26: i = 27 gives "Dizi bbx", 70 gives "Dizi csx" and 99
        // gives "Dizi dvx".
        return QStringLiteral("Dizi ") + QChar(u'a' + i / 26 % 26) + QChar(u'a' + i % 26) + QStringLiteral("x");
    };
    QByteArray list = "[";
    MediaList items;
    QSet<QString> keys;
    for (int i = 0; i < 100; ++i) {
        if (i) list += ',';
        list += QStringLiteral(R"({"series_id":%1,"name":"%2"})").arg(i).arg(nameOf(i)).toUtf8();
        items.push_back(item(MediaKind::series, nameOf(i)));
        keys.insert(normalizeForMetadataMatching(nameOf(i)));
    }
    // Two names folding into one key would be ambiguous and match nothing, which would shift the
    // counts below. The 100 keys are therefore proved distinct first.
    ASSERT_EQ(keys.size(), 100);
    list += "]";
    server.setBody("get_series", list);
    server.setBody("get_series_info", R"({"info":{"name":"Any"}})");
    // Priority is given as normalized titles, not as series ids, so it must go through the same
    // normalization as the matching.
    const QStringList priority{normalizeForMetadataMatching(nameOf(99)), normalizeForMetadataMatching(nameOf(70))};
    ASSERT_TRUE(test::value(enrichM3uWithXtreamMetadata(*service, items, playlist, {}, priority)));
    const auto asked = server.requests("get_series_info");
    ASSERT_EQ(asked.size(), 60u);
    QSet<QString> firstBatch, all;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        const QString id = QString::fromStdString(asked[i].param("series_id"));
        all.insert(id);
        if (i < 6) firstBatch.insert(id);
    }
    // Only membership in the first six is checked, not the order among them. Without priority both
    // would miss the limit, as 70 and 99 lie beyond the first 60.
    EXPECT_TRUE(firstBatch.contains("99") && firstBatch.contains("70"));
    // Two of the 60 places go to the priority series, which leaves 58 for the others in playlist
    // order: 0 to 57.
    for (int i = 0; i < 58; ++i) EXPECT_TRUE(all.contains(QString::number(i))) << i;
    // The same playlist again: all 60 are still cached.
    ASSERT_TRUE(test::value(enrichM3uWithXtreamMetadata(*service, items, playlist, {}, priority)));
    EXPECT_EQ(server.requestCount("get_series_info"), 60);
}

TEST(M3uCacheEnrichment, NeededOnlyForSeriesWithEpisodesUntilDone) {
    QObject context;
    const MediaList both{item(MediaKind::series, "S"), item(MediaKind::episode, "S 1")};
    const MediaList seriesOnly{item(MediaKind::series, "S"), item(MediaKind::movie, "M")};
    // Builds a reader that gives a fixed answer through a future that is already finished.
    auto flag = [](bool done) { return [done](const QString&) { return readyFuture(done); }; };
    QString askedFor;
    const struct {
        const char* name;
        M3uEnrichmentFlagReader reader;
        MediaList items;
        bool needed;
    } cases[] = {
        {"series and episodes",
         [&askedFor](const QString& id) {
             // Records the source id, so that the end of the test can check that it reached the
             // reader unchanged.
             askedFor = id;
             return readyFuture(false);
         },
         both, true},
        {"series without episodes", flag(false), seriesOnly, false},
        {"already done", flag(true), both, false},
        {"flag unreadable",
         [](const QString&) { return failedFuture<bool>(std::make_exception_ptr(std::runtime_error("x"))); }, both,
         false},
        {"reader throws", [](const QString&) -> QFuture<bool> { throw std::runtime_error("x"); }, both, false},
    };
    // Enrichment is needed only when the flag reads false and the list holds both series and
    // episodes. A failed future and a reader that throws before returning one both come out as
    // "not needed" and not as an error.
    for (const auto& c : cases)
        EXPECT_EQ(test::value(needsM3uCacheEnrichment(c.reader, QStringLiteral("src1"), c.items, &context)), c.needed)
            << c.name;
    EXPECT_EQ(askedFor, QStringLiteral("src1"));
}

}  // namespace
