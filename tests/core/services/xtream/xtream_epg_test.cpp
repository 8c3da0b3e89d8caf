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

QString decoded(const char* json) {
    JsonDoc doc(QByteArray(R"({"v":)") + json + "}");
    EXPECT_TRUE(doc.ok()) << json;
    return XtreamEpgListing::decodeEpgText(doc["v"]);
}

TEST(XtreamEpgText, PlainOrBase64) {
    const struct {
        const char* value;
        QString text;
    } cases[] = {
        {R"("TWF0Y2ggMQ==")", QStringLiteral("Match 1")},
        {R"("  TWF0Y2ggMQ==  ")", QStringLiteral("Match 1")},
        {R"("w4dhxJ8_Pg==")", QStringLiteral("Çağ?>")},  // URL-safe alphabet
        {R"("w4dhxJ8/Pg==")", QStringLiteral("Çağ?>")},
        {R"("xZ8=")", QStringLiteral("ş")},
        {R"("YQpi")", QStringLiteral("a\nb")},  // a line feed is printable enough
        {R"("Kids")", QStringLiteral("*'l")},   // a plain title that happens to be base64 of text
        {R"("News")", QStringLiteral("News")},  // base64 of bytes that are not UTF-8
        {R"("//4=")", QStringLiteral("//4=")},
        {R"("YQFi")", QStringLiteral("YQFi")},                // decodes to a control character
        {R"("woV4")", QStringLiteral("woV4")},                // decodes to a C1 control
        {R"("TWF0Y2ggMQ=")", QStringLiteral("TWF0Y2ggMQ=")},  // wrong padding
        {R"("TWF0 Y2gg")", QStringLiteral("TWF0 Y2gg")},
        {R"("=TWF")", QStringLiteral("=TWF")},
        {R"(" Evening News ")", QStringLiteral("Evening News")},
        {R"("  ")", QString()},
        {"42", QString()},
        {"null", QString()},
    };
    for (const auto& c : cases) EXPECT_EQ(decoded(c.value), c.text) << c.value;
}

QByteArray entry(const QString& title, qint64 start, qint64 end, const char* extra = "") {
    return QStringLiteral(R"({"title":"%1","start_timestamp":"%2","stop_timestamp":%3%4})")
        .arg(title)
        .arg(start)
        .arg(end)
        .arg(QString::fromLatin1(extra))
        .toUtf8();
}

QStringList titles(const QList<XtreamEpgListing>& listings) {
    QStringList out;
    for (const auto& l : listings) out << l.title;
    return out;
}

TEST(XtreamEpgListings, TimesOfAnEntry) {
    const QDateTime local(QDate(2024, 5, 1), QTime(20, 0));
    const QByteArray reply = R"({"epg_listings":[
        {"title":"texts","start":"2024-05-01 20:00:00","end":"2024-05-01 21:00:00"},
        {"title":"stop","start":"2024-05-01T20:00:00","stop":"2024-05-01 20:30:00"},
        {"title":"end null","start":"2024-05-01 20:00:00","end":null,"stop":"2024-05-01 20:45:00"},
        {"title":"zoned","start":"2024-05-01T18:00:00Z","end":"2024-05-01T20:00:00+01:00"},
        {"title":"stamps","start_timestamp":"1714593600","end_timestamp":1714597200,"start":"junk"},
        {"title":"stamp first","start_timestamp":"1714593600","stop_timestamp":"1714597200","start":"2030-01-01 00:00"},
        {"title":"backwards","start_timestamp":"1714597200","stop_timestamp":"1714593600"},
        {"title":"empty","start_timestamp":"1714593600","stop_timestamp":"1714593600"},
        {"title":"no start","end":"2024-05-01 21:00:00"},
        {"title":"bad end","start":"2024-05-01 20:00:00","end":"later","stop":"2024-05-01 21:00:00"},
        {"title":" ","start_timestamp":"1714593600","stop_timestamp":"1714597200"},
        "junk"]})";
    JsonDoc doc(reply);
    ASSERT_TRUE(doc.ok());
    const auto listings = XtreamEpgListing::parseShortEpg(doc.root());
    QMap<QString, std::pair<qint64, qint64>> spans;
    for (const auto& l : listings) spans[l.title] = {l.start.toSecsSinceEpoch(), l.end.toSecsSinceEpoch()};
    const qint64 t = local.toSecsSinceEpoch();
    EXPECT_EQ(spans.value("texts"), std::make_pair(t, t + 3600));
    EXPECT_EQ(spans.value("stop"), std::make_pair(t, t + 1800));
    EXPECT_EQ(spans.value("end null"), std::make_pair(t, t + 2700));
    EXPECT_EQ(spans.value("zoned"), std::make_pair(qint64(1714586400), qint64(1714586400 + 3600)));
    EXPECT_EQ(spans.value("stamps"), std::make_pair(qint64(1714593600), qint64(1714597200)));
    EXPECT_EQ(spans.value("stamp first"), std::make_pair(qint64(1714593600), qint64(1714597200)));
    EXPECT_EQ(listings.size(), 6) << titles(listings).join(u',').toStdString();
    for (int i = 1; i < listings.size(); ++i) EXPECT_LE(listings[i - 1].start, listings[i].start);
    for (const auto& l : listings) EXPECT_EQ(l.start.timeSpec(), Qt::LocalTime);

    JsonDoc list(R"([{"title":"x","start_timestamp":1,"stop_timestamp":2}])");
    EXPECT_TRUE(XtreamEpgListing::parseShortEpg(list.root()).isEmpty());
    JsonDoc text(R"({"epg_listings":"none"})");
    EXPECT_TRUE(XtreamEpgListing::parseShortEpg(text.root()).isEmpty());
}

TEST(XtreamEpgListings, DescriptionsAreCut) {
    const QString longText(301, u'd');
    JsonDoc doc(QByteArray(R"({"epg_listings":[{"title":"T","description":")") + longText.toUtf8() +
                R"(","start_timestamp":10,"stop_timestamp":20}]})");
    const auto listings = XtreamEpgListing::parseShortEpg(doc.root());
    ASSERT_EQ(listings.size(), 1);
    EXPECT_EQ(listings[0].description.size(), 300);
}

TEST(XtreamEpgListings, CatchupWindow) {
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'714'564'800);  // noon UTC
    const qint64 n = now.toSecsSinceEpoch();
    const qint64 day = 86400;
    QByteArray reply = R"({"epg_listings":[)";
    reply += entry("eight days ago", n - 8 * day, n - 8 * day + 3600) + ",";
    reply += entry("six days ago", n - 6 * day, n - 6 * day + 3600) + ",";
    reply += entry("ended, not archived", n - 3 * 3600, n - 2 * 3600, R"(,"has_archive":0)") + ",";
    reply += entry("ended, text zero", n - 4 * 3600, n - 3 * 3600 - 1, R"(,"has_archive":"0")") + ",";
    reply += entry("ended, false", n - 5 * 3600, n - 4 * 3600 - 1, R"(,"has_archive":false)") + ",";
    reply += entry("ended, archived", n - 7200 - 60, n - 7200, R"(,"has_archive":1)") + ",";
    reply += entry("ended, unknown flag", n - 9000, n - 8000, R"(,"has_archive":"yes")") + ",";
    reply += entry("running", n - 600, n + 600, R"(,"has_archive":0)") + ",";
    reply += entry("future", n + 60, n + 3600) + "]}";
    JsonDoc doc(reply);
    ASSERT_TRUE(doc.ok());
    const auto listings = XtreamEpgListing::parseCatchupEpg(doc.root(), std::chrono::hours(24 * 7), now);
    EXPECT_EQ(titles(listings), (QStringList{"running", "ended, archived", "ended, unknown flag", "six days ago"}));
    EXPECT_TRUE(XtreamEpgListing::parseCatchupEpg(doc.root(), 0ms, now).isEmpty());
    EXPECT_TRUE(XtreamEpgListing::parseCatchupEpg(doc.root(), -1ms, now).isEmpty());
    // Catch-up days have no bound of their own: a huge window must not overflow.
    EXPECT_EQ(XtreamEpgListing::parseCatchupEpg(doc.root(), std::chrono::hours(24LL * 2'000'000'000), now).size(), 5);
}

TEST(XtreamEpgListings, CatchupTakesOneListingPerStartAndAtMost200) {
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'714'564'800);
    const qint64 n = now.toSecsSinceEpoch();
    // Keyed listings: numeric keys in numeric order, so "9" is met before "10" for the same start.
    JsonDoc keyed(QByteArray(R"({"epg_listings":{"10":)") + entry("ten", n - 7200, n - 3600) + R"(,"9":)" +
                  entry("nine", n - 7200, n - 3600) + R"(,"100":)" + entry("hundred", n - 7200, n - 3600) + "}}");
    EXPECT_EQ(titles(XtreamEpgListing::parseCatchupEpg(keyed.root(), std::chrono::hours(24), now)),
              QStringList{"nine"});
    JsonDoc texts(QByteArray(R"({"epg_listings":{"b":)") + entry("b", n - 7200, n - 3600) + R"(,"a":)" +
                  entry("a", n - 7200, n - 3600) + R"(,"10":)" + entry("ten", n - 7200, n - 3600) + "}}");
    EXPECT_EQ(titles(XtreamEpgListing::parseCatchupEpg(texts.root(), std::chrono::hours(24), now)), QStringList{"ten"});
    // A start met with an empty title still uses the start up.
    JsonDoc blank(QByteArray(R"({"epg_listings":[)") + entry(" ", n - 7200, n - 3600) + "," +
                  entry("second", n - 7200, n - 3600) + "]}");
    EXPECT_TRUE(XtreamEpgListing::parseCatchupEpg(blank.root(), std::chrono::hours(24), now).isEmpty());

    QByteArray many = R"({"epg_listings":[)";
    for (int i = 0; i < 500; ++i) {
        if (i) many += ',';
        many += entry(QStringLiteral("p%1").arg(i), n - (i + 1) * 600, n - i * 600 - 1);
    }
    many += "]}";
    JsonDoc big(many);
    const auto listings = XtreamEpgListing::parseCatchupEpg(big.root(), std::chrono::hours(24 * 7), now);
    ASSERT_EQ(listings.size(), 200);
    EXPECT_EQ(listings.front().title, QStringLiteral("p0"));
    EXPECT_EQ(listings.back().title, QStringLiteral("p199"));
}

TEST(XtreamEpgRequests, ShortAndCatchupThroughTheServer) {
    FakeXtreamServer server;
    server.setFixture("get_short_epg", QStringLiteral("short_epg.json"));
    auto client = net::makeDefaultHttpClient();
    test::ManualClock clock{(1714600800LL + 60) * 1000};
    test::ManualTimers timers;  // no time limit is reached here
    XtreamService service(*client, clock, timers);
    const QString user = QString::fromLatin1(FakeXtreamServer::kUser);
    const QString pass = QString::fromLatin1(FakeXtreamServer::kPass);

    const auto shortEpg = test::value(service.loadShortEpg(server.server(), user, pass, QStringLiteral("7"), 10, {}));
    ASSERT_TRUE(shortEpg);
    EXPECT_EQ(titles(*shortEpg), (QStringList{"Match 1", "Match 2"}));
    EXPECT_EQ((*shortEpg)[0].description, QStringLiteral("Opening match"));
    EXPECT_EQ(server.requests().back().target,
              "/player_api.php?username=user&password=pass&action=get_short_epg&stream_id=7&limit=10");

    server.setFixture("get_simple_data_table", QStringLiteral("short_epg.json"));
    const auto past = test::value(
        service.loadCatchupEpg(server.server(), user, pass, QStringLiteral("7"), std::chrono::hours(24), {}));
    ASSERT_TRUE(past);
    EXPECT_EQ(titles(*past), (QStringList{"Match 2", "Match 1"}));
    EXPECT_EQ(server.requests().back().target,
              "/player_api.php?username=user&password=pass&action=get_simple_data_table&stream_id=7");
    const auto earlier =
        test::value(service.loadCatchupEpg(server.server(), user, pass, QStringLiteral("7"), std::chrono::hours(24), {},
                                           QDateTime::fromSecsSinceEpoch(1714597200 + 1)));
    ASSERT_TRUE(earlier);
    EXPECT_EQ(titles(*earlier), (QStringList{"Match 2", "Match 1"}));
    const auto window =
        test::value(service.loadCatchupEpg(server.server(), user, pass, QStringLiteral("7"), std::chrono::minutes(30),
                                           {}, QDateTime::fromSecsSinceEpoch(1714597200 + 1)));
    ASSERT_TRUE(window);
    EXPECT_EQ(titles(*window), QStringList{"Match 2"});

    CancelToken cancelled;
    cancelled.cancel();
    EXPECT_EQ(test::sourceErrorOf(service.loadShortEpg(server.server(), user, pass, "7", 10, cancelled)),
              SourceError::serverUnreachable());
    server.fail("get_short_epg", 404);
    EXPECT_EQ(test::sourceErrorOf(service.loadShortEpg(server.server(), user, pass, "7", 10, {})),
              SourceError::httpStatus(404));
}

}  // namespace
