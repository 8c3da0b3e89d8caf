/*
 * Loads whole catalogs through XtreamService against a fake server and checks the items, the order
 * of requests and the outcome when a part of the load fails. A test first sets replies, delays or
 * failures on the server, then calls load(), which picks one of three service entry points and
 * returns a future. test::value and test::sourceErrorOf turn that future into a catalog or an
 * error. The server, HTTP client and timers belong to the fixture and are shared by each service
 * that makeService builds, so a test can run two differently configured services against the same
 * replies.
 */
#include "core/services/xtream/xtream_service.h"
#include "support/fake_xtream_server.h"
#include "support/manual_time.h"
#include "support/source_error_testing.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

#include <variant>

using namespace oxlen;
using namespace std::chrono_literals;
using test::FakeXtreamServer;

namespace {

// The modes differ in what an unusable list does. strict fails the load, available leaves that
// kind empty without saying so, and add leaves it empty but names it in missingKinds, failing only
// when the account request or all three lists fail.
enum class Mode { strict, available, add };

// Used for failure labels. A value that is neither strict nor available reads as "add", so a
// further mode needs its own branch here.
const char* modeName(Mode m) {
    return m == Mode::strict ? "strict" : m == Mode::available ? "available" : "add";
}

// Sends chosen actions to a port where nothing listens: a real connect failure for just those.
class RefusingClient : public net::HttpClient {
public:
    // Keeps only a reference to the inner client, which must therefore outlive this object.
    RefusingClient(net::HttpClient& inner, QStringList actions) : inner_(inner), actions_(std::move(actions)) {}
    net::HttpReply* get(const net::HttpRequest& request) override {
        // The request is const, so the port is changed in a copy. Other actions go on with their
        // URL as it was.
        net::HttpRequest copy = request;
        // queryItemValue gives an empty string when the URL has no action, so an empty entry in
        // the list selects the account request.
        if (actions_.contains(QUrlQuery(request.url).queryItemValue(QStringLiteral("action"))))
            copy.url.setPort(test::closedLoopbackPort());
        return inner_.get(copy);
    }

private:
    net::HttpClient& inner_;
    QStringList actions_;
};

class XtreamCatalogTest : public ::testing::Test {
protected:
    // The members are all initialised before this body runs, although they are declared further
    // down, so the client exists when the service is built on it.
    XtreamCatalogTest() {
        server.useCatalogFixtures();
        service = makeService(client.get());
    }

    // http is dereferenced here and must not be null. The service also gets the fixture's timers,
    // so it must not outlive the fixture. A body larger than decodeLimit is decoded away from the
    // event loop.
    std::unique_ptr<XtreamService> makeService(net::HttpClient* http, qint64 decodeLimit = 102'400) {
        XtreamServiceOptions options;
        options.limits.timeout = 2s;
        options.limits.eventLoopDecodeLimit = decodeLimit;
        return std::make_unique<XtreamService>(*http, SystemClock::instance(), timers, options);
    }

    // Returns at once with a pending future, which lets a test cancel or destroy things midway.
    // Without a third argument the fixture's own service is used, so that pointer must still be
    // set.
    QFuture<XtreamCatalog> load(Mode mode, CancelToken cancel = {}, XtreamService* with = nullptr) {
        XtreamService& s = with ? *with : *service;
        const QString user = QString::fromLatin1(FakeXtreamServer::kUser);
        const QString pass = QString::fromLatin1(FakeXtreamServer::kPass);
        switch (mode) {
            case Mode::strict: return s.load(server.server(), user, pass, cancel);
            case Mode::available: return s.loadAvailable(server.server(), user, pass, cancel);
            case Mode::add: return s.loadForAdd(server.server(), user, pass, cancel);
        }
        // Reached only by a value outside the enumerators. The switch has no default, so compilers
        // can warn when a mode is added without a case.
        return {};
    }

    FakeXtreamServer server;
    std::unique_ptr<net::HttpClient> client = net::makeDefaultHttpClient();
    // No time limit is reached here: nothing moves this time on.
    test::ManualTimers timers;
    // Declared last and so destroyed first, while the client and timers it was built on still
    // exist.
    std::unique_ptr<XtreamService> service;
};

// The check for empty is needed because std::all_of is true for an empty range, which would make a
// list with no items count as fully ungrouped.
bool allOther(const MediaList& items) {
    return !items.empty() &&
           std::all_of(items.begin(), items.end(), [](const MediaItemPtr& i) { return i->group() == kOtherGroup; });
}

TEST_F(XtreamCatalogTest, MapsTheListsToItems) {
    const auto catalog = test::value(load(Mode::strict));
    ASSERT_TRUE(catalog);

    // The size is asserted, not just expected, because the lines below index into the list.
    ASSERT_EQ(catalog->live.size(), 3u);
    const MediaItem& news = *catalog->live[0];
    EXPECT_EQ(news.id(), QStringLiteral("live-101"));
    EXPECT_EQ(news.kind(), MediaKind::live);
    // The url holds kind, stream id and extension but no server address, so it has to be resolved
    // against an account before playing.
    EXPECT_EQ(news.url(), QStringLiteral("oxlen-xtream://live/101.m3u8"));
    EXPECT_EQ(news.group(), QStringLiteral("News"));
    EXPECT_EQ(news.imageUrl(), QStringLiteral("http://img.example/news.png"));
    EXPECT_EQ(news.archiveDays(), 3);
    EXPECT_EQ(news.channelNumber(), 12);
    const MediaItem& spaced = *catalog->live[1];
    // Outer blanks in a catalog name are kept as sent.
    EXPECT_EQ(spaced.name(), QStringLiteral(" Spaced Name "));
    EXPECT_EQ(spaced.group(), kOtherGroup);  // category missing from the list
    EXPECT_EQ(spaced.archiveDays(), 0);      // tv_archive 0 whatever the duration
    EXPECT_EQ(spaced.channelNumber(), 13);
    const MediaItem& unnamed = *catalog->live[2];
    EXPECT_EQ(unnamed.name(), kUnnamed);
    EXPECT_EQ(unnamed.group(), kOtherGroup);  // a category named with digits only
    EXPECT_EQ(unnamed.url(), QStringLiteral("oxlen-xtream://live/104.ts"));

    ASSERT_EQ(catalog->movies.size(), 4u);
    EXPECT_EQ(catalog->movies[0]->url(), QStringLiteral("oxlen-xtream://movie/201.mkv"));
    EXPECT_EQ(catalog->movies[0]->group(), QStringLiteral("Movies"));
    EXPECT_EQ(catalog->movies[0]->rating(), 7.5);
    EXPECT_EQ(catalog->movies[0]->year(), QStringLiteral("2019"));
    EXPECT_EQ(catalog->movies[0]->channelNumber(), 0);
    EXPECT_EQ(catalog->movies[1]->url(), QStringLiteral("oxlen-xtream://movie/202.mp4"));
    EXPECT_EQ(catalog->movies[1]->rating(), 8.0);
    EXPECT_EQ(catalog->movies[1]->year(), QStringLiteral("2001-02-03"));
    // No rating is nullopt, which stays distinct from the real rating of 0.0 on the last movie.
    EXPECT_EQ(catalog->movies[2]->rating(), std::nullopt);
    EXPECT_EQ(catalog->movies[2]->group(), QStringLiteral("Kids"));
    EXPECT_EQ(catalog->movies[3]->rating(), 0.0);

    ASSERT_EQ(catalog->series.size(), 1u);
    EXPECT_EQ(catalog->series[0]->id(), QStringLiteral("series-301"));
    // A series is not playable itself, so its url is empty. Its episodes come from a separate
    // request.
    EXPECT_EQ(catalog->series[0]->url(), QString());
    EXPECT_EQ(catalog->series[0]->imageUrl(), QStringLiteral("http://img.example/301.jpg"));
    EXPECT_EQ(catalog->series[0]->group(), QStringLiteral("Drama"));

    const MediaList all = catalog->all();
    // 3 live, 4 movies and 1 series make 8, joined in that order, so the first item is a channel
    // and the last a series.
    ASSERT_EQ(all.size(), 8u);
    EXPECT_EQ(all.front(), catalog->live.front());
    EXPECT_EQ(all.back(), catalog->series.back());
    EXPECT_TRUE(catalog->missingKinds.empty());

    ASSERT_TRUE(catalog->account.expDate);
    // This value is above 2,147,483,647, so the expiry has to pass through a type wider than
    // signed 32 bits.
    EXPECT_EQ(catalog->account.expDate->toSecsSinceEpoch(), 4102444800);
    EXPECT_EQ(catalog->account.status, QStringLiteral("Active"));
    EXPECT_EQ(catalog->account.maxConnections, 2);
    EXPECT_EQ(catalog->account.liveOutput, LiveOutputUpdate::keep);
}

TEST_F(XtreamCatalogTest, ItemsNeverCarryTheServerOrTheCredentials) {
    server.setCredentials("alice", "s3cr3t");
    // Calls the service directly because the load() helper sends the fixed kUser and kPass, not
    // the pair set above.
    const auto catalog = test::value(service->load(server.server(), QStringLiteral("alice"), QStringLiteral("s3cr3t")));
    ASSERT_TRUE(catalog);
    for (const MediaItemPtr& item : catalog->all()) {
        // Searching the serialised item covers each field that toJson writes, not just the url.
        const QByteArray json = item->toJson();
        EXPECT_FALSE(json.contains("alice") || json.contains("s3cr3t") || json.contains("127.0.0.1")) << json.data();
    }
}

TEST_F(XtreamCatalogTest, SendsTheAccountRequestThenSixTogether) {
    for (const char* action : {"get_live_streams", "get_vod_streams", "get_series", "get_live_categories",
                               "get_vod_categories", "get_series_categories"})
        server.delay(action, 150ms);
    ASSERT_TRUE(test::value(load(Mode::strict)));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 7u);
    EXPECT_EQ(requests[0].action, "");
    // The six may arrive in any order, so their names go into a set. Six distinct names from six
    // requests also show that none was sent twice.
    std::set<std::string> actions;
    for (std::size_t i = 1; i < requests.size(); ++i) {
        actions.insert(requests[i].action);
        // No list or category request may start before the account reply is out, since a refused
        // account ends the load there.
        EXPECT_GE(requests[i].started, requests[0].answered);
        EXPECT_EQ(requests[i].param("username"), FakeXtreamServer::kUser);
        EXPECT_EQ(requests[i].param("password"), FakeXtreamServer::kPass);
        EXPECT_EQ(requests[i].path, "/player_api.php");
    }
    EXPECT_EQ(actions.size(), 6u);
    EXPECT_EQ(server.maxInFlight(), 6);
}

// What one mode should give. With error set, the other fields are not looked at.
struct Expect {
    std::optional<SourceError> error;
    // In the order live, movies, series.
    std::array<std::size_t, 3> counts{};
    std::set<MediaKind> missing;
    // The one kind whose items should all sit in kOtherGroup because its categories could not be
    // used; unset when each loaded kind keeps its groups.
    std::optional<MediaKind> allInOther;
};

Expect fails(SourceError e) {
    return {e, {}, {}, {}};
}
Expect gives(std::array<std::size_t, 3> counts, std::set<MediaKind> missing = {},
             std::optional<MediaKind> allInOther = std::nullopt) {
    return {std::nullopt, counts, std::move(missing), allInOther};
}

TEST_F(XtreamCatalogTest, WhatAFailedPartDoesInEachMode) {
    const std::array<std::size_t, 3> full{3, 4, 1};
    using Setup = std::function<void(FakeXtreamServer&)>;
    // Each row breaks a part and states the result for the three modes. With get_series answering
    // 500, strict gives that status, while the others give 3, 4 and 0 items and only add lists
    // series as missing. Category trouble never costs items outside strict. Even strict accepts a
    // blank category reply or one that is not a list, treating it as no categories, whereas a
    // blank item list counts as undecodable.
    const struct {
        const char* name;
        Setup setup;
        Expect strict, available, add;
    } cases[] = {
        {"account refused", [](auto& s) { s.setBody("", R"({"user_info":{"auth":0,"status":"Active"}})"); },
         fails(SourceError::panelRejected()), fails(SourceError::panelRejected()), fails(SourceError::panelRejected())},
        {"account reply without user_info", [](auto& s) { s.setBody("", "{}"); }, fails(SourceError::authFailed()),
         fails(SourceError::authFailed()), fails(SourceError::authFailed())},
        {"account reply is a list", [](auto& s) { s.setBody("", "[]"); }, fails(SourceError::authFailed()),
         fails(SourceError::authFailed()), fails(SourceError::authFailed())},
        {"account request fails", [](auto& s) { s.fail("", 502); }, fails(SourceError::httpStatus(502)),
         fails(SourceError::httpStatus(502)), fails(SourceError::httpStatus(502))},
        {"a list request fails", [](auto& s) { s.fail("get_series", 500); }, fails(SourceError::httpStatus(500)),
         gives({3, 4, 0}), gives({3, 4, 0}, {MediaKind::series})},
        {"a list reply is an object", [](auto& s) { s.setBody("get_vod_streams", R"({"a":1})"); },
         fails(SourceError::unexpectedReply()), gives({3, 0, 1}), gives({3, 0, 1}, {MediaKind::movie})},
        {"a list reply is not JSON", [](auto& s) { s.garble("get_live_streams"); },
         fails(SourceError::undecodableReply()), gives({0, 4, 1}), gives({0, 4, 1}, {MediaKind::live})},
        {"a list reply is blank", [](auto& s) { s.setBody("get_series", "  "); },
         fails(SourceError::undecodableReply()), gives({3, 4, 0}), gives({3, 4, 0}, {MediaKind::series})},
        {"a category request fails", [](auto& s) { s.fail("get_live_categories", 500); },
         fails(SourceError::httpStatus(500)), gives(full, {}, MediaKind::live), gives(full, {}, MediaKind::live)},
        {"a category reply is blank", [](auto& s) { s.setBody("get_vod_categories", " \n"); },
         gives(full, {}, MediaKind::movie), gives(full, {}, MediaKind::movie), gives(full, {}, MediaKind::movie)},
        {"a category reply is not a list", [](auto& s) { s.setBody("get_series_categories", "{}"); },
         gives(full, {}, MediaKind::series), gives(full, {}, MediaKind::series), gives(full, {}, MediaKind::series)},
        {"a category reply is not JSON", [](auto& s) { s.garble("get_live_categories"); },
         fails(SourceError::undecodableReply()), gives(full, {}, MediaKind::live), gives(full, {}, MediaKind::live)},
        {"all three lists fail",
         [](auto& s) {
             // The delays make the movies' 404 arrive first, the series' 503 after about 100 ms
             // and the live 500 after about 200 ms. Order of arrival and order of kinds thus pick
             // different errors, 404 and 500, which tells the two rules apart.
             s.fail("get_live_streams", 500);
             s.delay("get_live_streams", 200ms);
             s.fail("get_vod_streams", 404);
             s.fail("get_series", 503);
             s.delay("get_series", 100ms);
         },
         // strict: the first in time; add: the first in the order live, movie, series.
         fails(SourceError::httpStatus(404)), gives({0, 0, 0}), fails(SourceError::httpStatus(500))},
    };
    for (const auto& c : cases) {
        for (const Mode mode : {Mode::strict, Mode::available, Mode::add}) {
            // All cases share one server, so each run starts again from the fixtures. Otherwise
            // the failure of an earlier row would mix with this one.
            server.useCatalogFixtures();
            c.setup(server);
            const Expect& want = mode == Mode::strict ? c.strict : mode == Mode::available ? c.available : c.add;
            const std::string label = std::string(c.name) + " / " + modeName(mode);
            if (want.error) {
                const auto error = test::sourceErrorOf(load(mode));
                ASSERT_TRUE(error) << label;
                EXPECT_EQ(*error, *want.error) << label << " gave " << ::testing::PrintToString(*error);
                continue;
            }
            const auto catalog = test::value(load(mode));
            ASSERT_TRUE(catalog) << label;
            EXPECT_EQ(catalog->live.size(), want.counts[0]) << label;
            EXPECT_EQ(catalog->movies.size(), want.counts[1]) << label;
            EXPECT_EQ(catalog->series.size(), want.counts[2]) << label;
            EXPECT_EQ(catalog->missingKinds, want.missing) << label;
            // This order has to match both want.counts and kAllMediaKinds, because the loop uses
            // one index for all of them.
            const MediaList* kinds[] = {&catalog->live, &catalog->movies, &catalog->series};
            for (int k = 0; k < 3; ++k) {
                if (kinds[k]->empty()) continue;
                // Checks both directions: the named kind must be wholly in kOtherGroup and the
                // others must not be. An unset allInOther equals no kind, so then each non-empty
                // list needs at least one item with a real group.
                EXPECT_EQ(allOther(*kinds[k]), want.allInOther == kAllMediaKinds[k]) << label << " kind " << k;
            }
        }
    }
}

TEST_F(XtreamCatalogTest, UnusableServerTextFailsBeforeAnyRequest) {
    EXPECT_EQ(test::sourceErrorOf(service->loadForAdd(QStringLiteral("ftp://x"), "u", "p")),
              SourceError::invalidServerScheme());
    EXPECT_EQ(test::sourceErrorOf(service->loadAvailable(QStringLiteral(" "), "u", "p")), SourceError::invalidServer());
    // The server text is checked before any network use, so not even the account request goes out.
    EXPECT_EQ(server.totalRequests(), 0);
}

TEST_F(XtreamCatalogTest, CancelDuringTheLoad) {
    for (const Mode mode : {Mode::strict, Mode::available, Mode::add}) {
        server.useCatalogFixtures();
        // This list never answers, which keeps the load pending until the cancel.
        server.stall("get_series");
        // The server's count runs on through the three rounds, so each waits for seven more: the
        // account request and the six that follow it.
        const int before = server.totalRequests();
        CancelToken cancel;
        auto pending = load(mode, cancel);
        ASSERT_TRUE(test::waitUntil([&] { return server.totalRequests() == before + 7; })) << modeName(mode);
        // Let the replies that do come arrive first (generously: sanitizer builds on a busy machine).
        test::spin(500ms);
        cancel.cancel();
        if (mode == Mode::available) {
            // Cancelling in this mode is not an error: the lists that already arrived are handed
            // over. The wait of one second shows that the cancel ends the load, as the request
            // timeout runs on timers that stand still.
            const auto catalog = test::value(pending, 1s);
            ASSERT_TRUE(catalog);
            EXPECT_EQ(catalog->live.size(), 3u);
            EXPECT_EQ(catalog->movies.size(), 4u);
            EXPECT_TRUE(catalog->series.empty());
        } else {
            EXPECT_EQ(test::sourceErrorOf(pending, 1s), SourceError::serverUnreachable()) << modeName(mode);
        }
    }
}

TEST_F(XtreamCatalogTest, ALoadWhoseServiceGoesAwayFailsWithASourceError) {
    server.stall("get_vod_streams");
    auto pending = load(Mode::add);
    // Waits until all seven requests have arrived, so the service is destroyed with one truly in
    // flight.
    ASSERT_TRUE(test::waitUntil([&] { return server.totalRequests() == 7; }));
    service.reset();
    // The future has to finish even though its service is gone; otherwise whoever waits on it
    // would hang.
    EXPECT_EQ(test::sourceErrorOf(pending, 1s), SourceError::serverUnreachable());
}

TEST_F(XtreamCatalogTest, OnlyTheAccountRequestReportsAConnectFailure) {
    // The single empty string matches the account request, which has no action. The client is
    // declared before the service using it, so it is destroyed after it.
    RefusingClient refuseAccount(*client, {QString()});
    auto first = makeService(&refuseAccount);
    EXPECT_EQ(test::sourceErrorOf(load(Mode::strict, {}, first.get())), SourceError::connectFailed());

    RefusingClient refuseList(*client, {QStringLiteral("get_vod_streams")});
    auto later = makeService(&refuseList);
    // The same refused connection is reported differently once the account request has succeeded:
    // the server was reachable, so the error is no longer connectFailed.
    EXPECT_EQ(test::sourceErrorOf(load(Mode::strict, {}, later.get())), SourceError::serverUnreachable());
    // Uses the same service again, so a failed load must leave it ready for another.
    const auto added = test::value(load(Mode::add, {}, later.get()));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->missingKinds, std::set<MediaKind>{MediaKind::movie});
}

TEST_F(XtreamCatalogTest, LargeListsMapTheSameOnAWorker) {
    QByteArray list = "[";
    for (int i = 0; i < 1500; ++i) {
        if (i) list += ',';
        // Each arg() fills the lowest marker left, everywhere it occurs. For i = 4 that gives num
        // 4, stream_id 5004, rating "4", category "1" and mp4. The name holds letters outside
        // ASCII so that the UTF-8 handling is compared too.
        list += QStringLiteral(
                    R"({"num":%1,"name":"Film %1 Ağaç","stream_id":%2,"stream_icon":"http://img.example/%1.jpg",)"
                    R"("rating":"%3","category_id":"%4","container_extension":"%5"})")
                    .arg(i)
                    .arg(5000 + i)
                    .arg(i % 11)
                    .arg(i % 3)
                    .arg(i % 2 ? "mkv" : "mp4")
                    .toUtf8();
    }
    list += "]";
    // Guards the premise: the body must stay above the 102,400 limit, or both services would
    // decode it the same way.
    ASSERT_GT(list.size(), 150'000);
    server.setBody("get_vod_streams", list);
    auto onWorker = makeService(client.get(), 102'400);
    // No body can exceed this limit, so this service decodes on the event loop.
    auto atOnce = makeService(client.get(), std::numeric_limits<qint64>::max());
    const auto a = test::value(load(Mode::strict, {}, onWorker.get()));
    const auto b = test::value(load(Mode::strict, {}, atOnce.get()));
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->movies.size(), 1500u);
    ASSERT_EQ(a->movies.size(), b->movies.size());
    // Comparing by index covers the order of the items as well as their fields.
    for (std::size_t i = 0; i < a->movies.size(); ++i) EXPECT_EQ(a->movies[i]->toJson(), b->movies[i]->toJson()) << i;
}

}  // namespace
