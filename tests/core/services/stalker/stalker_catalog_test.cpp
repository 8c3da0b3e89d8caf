#include "core/services/stalker/stalker_catalog.h"
#include "core/services/stalker/stalker_service.h"
#include "stalker_fixture.h"
#include "support/qstring_printer.h"

using namespace oxlen;
using namespace std::chrono_literals;
using test::FakeHttpServer;
using test::FakeStalkerPortal;

namespace {

class StalkerCatalogTest : public test::StalkerServiceFixture {
protected:
    QFuture<StalkerCatalog> load(std::optional<CancelToken> cancel = std::nullopt) {
        return service->load(account(), cancel, {}, QStringLiteral("p1"));
    }
    static QStringList namesAndGroups(const MediaList& items) {
        QStringList out;
        for (const auto& item : items) out.append(item->id() + u'|' + item->name() + u'|' + item->group());
        return out;
    }
    void genres(const char* js) { portal.setData("itv", "get_genres", js); }
    void channels(const char* js) { portal.setData("itv", "get_all_channels", js); }
    void genreList(const char* genre, std::vector<QByteArray> items) {
        portal.setPagedList("itv", "get_ordered_list", {std::move(items), 10}, "genre", genre);
    }
};

TEST_F(StalkerCatalogTest, MissingAndCensoredGenresAreWalked) {
    genres(R"([{"id":"1","title":"News"},{"id":"2","title":"Sport"},{"id":"3","title":"Kids"},
               {"id":"4","title":"Adult","censored":1},{"id":"*","title":"All"}])");
    channels(R"({"total_items":3,"data":[{"id":"10","name":"N1","tv_genre_id":"1"},
               {"id":"20","name":"S1","tv_genre_id":"2"},{"id":"11","name":"N2","tv_genre_id":"1"}]})");
    genreList("3", {R"({"id":"30","name":"K1","tv_genre_id":"3"})"});
    genreList("4",
              {R"({"id":"40","name":"A1","tv_genre_id":"4"})", R"({"id":"11","name":"N2 again","tv_genre_id":"1"})"});
    portal.setAccountInfo(R"({"end_date":"2031-04-05 12:00:00"})");
    const auto catalog = test::value(load());
    ASSERT_TRUE(catalog);
    EXPECT_EQ(namesAndGroups(catalog->items),
              (QStringList{"stb-live-10|N1|News", "stb-live-20|S1|Sport", "stb-live-11|N2|News", "stb-live-30|K1|Kids",
                           "stb-live-40|A1|Adult"}));
    std::vector<std::string> walked;
    for (const auto& seen : portal.requests())
        if (seen.action == "get_ordered_list") {
            walked.push_back(seen.param("genre"));
            EXPECT_EQ(seen.param("p"), "1");
            EXPECT_EQ(seen.param("sortby"), "number");
            EXPECT_EQ(seen.param("fav"), "0");
            EXPECT_EQ(seen.param("hd"), "0");
            EXPECT_TRUE(seen.query.count("force_ch_link_check"));
        }
    std::sort(walked.begin(), walked.end());
    EXPECT_EQ(walked, (std::vector<std::string>{"3", "4"}));
    EXPECT_EQ(catalog->endpoint, portal.endpoint());
    EXPECT_EQ(catalog->expiry, QDateTime(QDate(2031, 4, 5), QTime(12, 0)));
    EXPECT_TRUE(catalog->missingKinds.isEmpty());
}

TEST_F(StalkerCatalogTest, AFullListFailingTwiceIsReplacedByTheGenres) {
    genres(R"([{"id":"1","title":"News"},{"id":"2","title":"Sport"}])");
    portal.failNext("get_all_channels", 2, 500);
    genreList("1", {R"({"id":"10","name":"N1"})"});
    genreList("2", {R"({"id":"20","name":"S1"})"});
    auto loading = load();
    ASSERT_TRUE(test::waitUntil([&] { return timers.armedCount() == 1; }));
    EXPECT_EQ(timers.armedDelays(), std::vector<int>{2000});
    timers.advance(2s);
    const auto catalog = test::value(loading);
    ASSERT_TRUE(catalog);
    EXPECT_EQ(namesAndGroups(catalog->items), (QStringList{"stb-live-10|N1|News", "stb-live-20|S1|Sport"}));
    EXPECT_EQ(portal.count("get_all_channels"), 2);
}

TEST_F(StalkerCatalogTest, WithoutGenresEveryChannelIsOther) {
    portal.failNext("get_genres", 1, 404);
    channels(R"([{"id":"10","name":"N1","tv_genre_id":"1"},{"id":"20","tv_genre_id":"2"}])");
    const auto catalog = test::value(load());
    ASSERT_TRUE(catalog);
    EXPECT_EQ(namesAndGroups(catalog->items), (QStringList{"stb-live-10|N1|Diğer", "stb-live-20|İsimsiz|Diğer"}));
    EXPECT_EQ(portal.count("get_ordered_list"), 0);
}

TEST_F(StalkerCatalogTest, BothListsFailing) {
    portal.failNext("get_genres", 1, 404);
    portal.failNext("get_all_channels", 1, 404);
    EXPECT_EQ(test::sourceErrorOf(load()), SourceError::httpStatus(404));

    portal.failNext("get_genres", 1, 404);
    portal.failNext("get_all_channels", 1, 404);
    const auto added = test::value(service->loadLiveForAdd(account(), std::nullopt, QStringLiteral("p1")));
    ASSERT_TRUE(added);
    EXPECT_TRUE(added->items.empty());
    EXPECT_EQ(added->missingKinds, QList<MediaKind>{MediaKind::live});
    EXPECT_EQ(added->endpoint, portal.endpoint());
}

TEST_F(StalkerCatalogTest, AddingToleratesAllButLoginRefusals) {
    genres(R"([{"id":"1","title":"News"}])");
    channels("[]");
    portal.setRoute("itv", "get_ordered_list", FakeHttpServer::Route{200, {}, "Unauthorized request."});
    EXPECT_EQ(test::sourceErrorOf(service->loadLiveForAdd(account(), std::nullopt, QStringLiteral("p1"))),
              SourceError::stbMacRejected());
    portal.setRoute("itv", "get_ordered_list", FakeHttpServer::Route{404});
    const auto added = test::value(service->loadLiveForAdd(account(), std::nullopt, QStringLiteral("p1")));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->missingKinds, QList<MediaKind>{MediaKind::live});
    EXPECT_EQ(test::sourceErrorOf(load()), SourceError::httpStatus(404));

    // A refused login fails in both modes.
    portal.setMac("00:1A:79:00:00:01");
    EXPECT_EQ(test::sourceErrorOf(service->loadLiveForAdd(account(), std::nullopt, QStringLiteral("p1"))),
              SourceError::stbMacRejected());
}

TEST_F(StalkerCatalogTest, ANumberBeyondItsTypeCostsOnlyThatField) {
    // One channel carries an integer beyond 64 bits or a number beyond a real; the list stays whole.
    const QByteArray digits400(400, '9');
    const QByteArray tokens[] = {"123456789012345678901234567890", "-123456789012345678901234567890", "1e400",
                                 "-1E+400", digits400};
    genres(R"([{"id":"1","title":"News"}])");
    // What the genre alone would bring back if the full list were lost.
    genreList("1", {R"({"id":"10","name":"C1","tv_genre_id":"1"})", R"({"id":"11","name":"C2","tv_genre_id":"1"})"});
    for (const QByteArray& token : tokens) {
        const QByteArray list = R"({"total_items":5,"data":[{"id":"10","name":"C1","tv_genre_id":"1","number":"1"},
            {"id":"11","name":"C2","tv_genre_id":"1","number":"2"},
            {"id":"12","name":"C3","tv_genre_id":"1","number":)" +
                                token + R"(,"tv_archive_duration":[)" + token + R"(]},
            {"id":"13","name":"C4","tv_genre_id":"1","number":"4"},
            {"id":"14","name":"C5","tv_genre_id":"1","number":"5"}]})";
        portal.setData("itv", "get_all_channels", list);
        portal.clearRecord();
        const auto catalog = test::value(load());
        ASSERT_TRUE(catalog) << token.left(40).toStdString();
        EXPECT_EQ(namesAndGroups(catalog->items),
                  (QStringList{"stb-live-10|C1|News", "stb-live-11|C2|News", "stb-live-12|C3|News",
                               "stb-live-13|C4|News", "stb-live-14|C5|News"}))
            << token.left(40).toStdString();
        ASSERT_EQ(catalog->items.size(), 5u);
        EXPECT_EQ(catalog->items[2]->channelNumber(), 0);  // the odd number reads as absent
        EXPECT_EQ(catalog->items[3]->channelNumber(), 4);
        EXPECT_EQ(portal.count("get_ordered_list"), 0);
    }
}

TEST_F(StalkerCatalogTest, GroupsByTheGenreMapThenTheWalkedTitle) {
    genres(R"([{"id":"1","title":""},{"id":"2","title":"Sport"}])");
    channels("[]");
    genreList("1", {R"({"id":"10","name":"A","tv_genre_id":"9"})"});
    genreList("2", {R"({"id":"20","name":"B","tv_genre_id":"1"})", R"({"id":"21","name":"C","tv_genre_id":"7"})",
                    R"({"name":"no id"})"});
    const auto catalog = test::value(load());
    ASSERT_TRUE(catalog);
    EXPECT_EQ(namesAndGroups(catalog->items),
              (QStringList{"stb-live-10|A|Diğer", "stb-live-20|B|Diğer", "stb-live-21|C|Sport"}));
}

TEST_F(StalkerCatalogTest, ChannelItemsAndTheirLinks) {
    genres(R"([{"id":"1","title":"News"}])");
    channels(R"([{"id":"10","name":" N1 ","tv_genre_id":"1","cmd":"ffrt http://localhost/ch/10","logo":"n1.png",
                  "number":"7"},
                 {"id":"11","name":"N2","tv_genre_id":"1","cmd":"ffrt http://cdn.example/live/11.ts",
                  "use_http_tmp_link":"0","use_load_balancing":"0"},
                 {"id":"12","name":"N3","tv_genre_id":"1"}])");
    const auto catalog = test::value(load());
    ASSERT_TRUE(catalog);
    ASSERT_EQ(catalog->items.size(), 3u);
    const MediaItem& first = *catalog->items[0];
    EXPECT_EQ(first.name(), "N1");
    EXPECT_EQ(first.kind(), MediaKind::live);
    EXPECT_EQ(first.url(), "oxlen-stalker://live/10?cmd=ffrt+http%3A%2F%2Flocalhost%2Fch%2F10");
    EXPECT_EQ(first.imageUrl(), portal.portal("/stalker_portal/misc/logos/320/n1.png"));
    EXPECT_EQ(first.channelNumber(), 7);
    EXPECT_EQ(catalog->items[1]->url(), "oxlen-stalker://live/11");
    EXPECT_EQ(catalog->items[2]->url(), "oxlen-stalker://live/12");

    const auto session = service->session(QStringLiteral("p1"));
    ASSERT_TRUE(session);
    EXPECT_EQ(session->liveLinks.size(), 2);
    EXPECT_EQ(session->liveLinks.value("10"), (StalkerLiveLink{"ffrt http://localhost/ch/10", true}));
    EXPECT_EQ(session->liveLinks.value("11"), (StalkerLiveLink{"ffrt http://cdn.example/live/11.ts", false}));
}

TEST(StalkerLiveLinkTest, WhenAChannelNeedsCreateLink) {
    const struct {
        const char* channel;
        const char* cmd;
        bool needsLink;
    } cases[] = {
        {R"({})", "ffrt http://cdn.example/a.ts", true},
        {R"({"use_http_tmp_link":"0","use_load_balancing":"0"})", "ffrt http://cdn.example/a.ts", false},
        {R"({"use_http_tmp_link":0})", "http://cdn.example/a.ts", false},
        {R"({"use_load_balancing":"1"})", "http://cdn.example/a.ts", true},
        {R"({"use_http_tmp_link":"true"})", "http://cdn.example/a.ts", true},
        {R"({"use_http_tmp_link":"0"})", "ffrt http://localhost/a.ts", true},
        {R"({"use_http_tmp_link":"0"})", "rtmp://cdn.example/a", true},
        {R"({"use_http_tmp_link":"0"})", "http://cdn.example/a b", false},
    };
    for (const auto& c : cases) {
        const auto channel = StalkerJson::parse(QByteArray(c.channel));
        ASSERT_TRUE(channel);
        EXPECT_EQ(stalkerLiveNeedsLink(*channel, QString::fromLatin1(c.cmd)), c.needsLink) << c.channel << " " << c.cmd;
    }
}

TEST_F(StalkerCatalogTest, ProgressSessionsAndCancellation) {
    genres(R"([{"id":"1","title":"News"}])");
    channels(R"([{"id":"10","name":"N1","tv_genre_id":"1"}])");
    std::vector<std::pair<int, int>> progress;
    const auto catalog = test::value(service->load(
        account(), std::nullopt, [&](int done, int started) { progress.emplace_back(done, started); },
        QStringLiteral("p1")));
    ASSERT_TRUE(catalog);
    // The genre list and the full list; the expiry request is not counted.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(2, 2));
    const auto session = service->session(QStringLiteral("p1"));
    ASSERT_TRUE(test::value(service->load(account(), std::nullopt, {}, QStringLiteral("p1"))));
    EXPECT_EQ(service->session(QStringLiteral("p1")), session);
    EXPECT_EQ(portal.handshakes(), 1);
    ASSERT_TRUE(test::value(service->loadLiveForAdd(account(), std::nullopt, QStringLiteral("p1"))));
    EXPECT_NE(service->session(QStringLiteral("p1")), session);
    EXPECT_EQ(portal.handshakes(), 2);

    CancelToken cancel;
    portal.hold("get_all_channels");
    auto cancelled = load(cancel);
    ASSERT_TRUE(test::waitUntil([&] { return portal.heldCount() == 1; }));
    cancel.cancel();
    EXPECT_TRUE(test::errorAs<StalkerCancelled>(cancelled));
    portal.stopHolding();
}

}  // namespace
