/*
 * Checks the service that keeps one login session per source and hands out pagers for it, together
 * with the reading of expiry dates and the headers used for playback. The service tests log in to
 * a fake portal and count its handshakes to see whether a session was reused or replaced. The date
 * tests run tables of texts and numbers through the parser. Their results are local times, so the
 * tests on clock changes set a time zone first and compare in UTC.
 */
#include "core/services/stalker/stalker_service.h"
#include "core/services/stalker/stalker_dates.h"
#include "stalker_fixture.h"
#include "support/qstring_printer.h"
#include "support/scoped_time_zone.h"

using namespace oxlen;
using namespace std::chrono_literals;
using test::FakeHttpServer;
using test::FakeStalkerPortal;

namespace {

// Adds nothing to the fixture; the class is there because TEST_F takes the suite name from it.
class StalkerServiceTest : public test::StalkerServiceFixture {
protected:
};

// Without a time the result is midnight in the zone of the machine, which is also what a date
// without a time must parse to.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

TEST_F(StalkerServiceTest, OneSessionPerSourceWhileItsClientServesTheAccount) {
    const StalkerAccount typed = account();
    auto session = service->sessionFor("p1", typed);
    ASSERT_TRUE(test::value(session->client()->connect(StalkerCancelScope())));
    EXPECT_EQ(service->sessionFor("p1", typed), session);
    // The same account in another spelling: the full endpoint address in place of the typed one,
    // and the MAC in lower case without colons. It must not cost a new login.
    EXPECT_EQ(service->sessionFor("p1", {portal.endpoint(), QStringLiteral("001a79123456")}), session);
    EXPECT_NE(service->sessionFor("p2", typed), session);
    EXPECT_EQ(service->sessions().size(), 2);

    // Another MAC under the same source id replaces the session. The new client starts without a
    // token, and the source keeps its first place in the list, so the number of sessions stays at
    // two.
    auto other = service->sessionFor("p1", {typed.portal, QStringLiteral("00:1A:79:00:00:01")});
    EXPECT_NE(other, session);
    EXPECT_FALSE(other->client()->hasToken());
    EXPECT_EQ(service->session("p1"), other);
    EXPECT_EQ(service->sessions().size(), 2);
    EXPECT_EQ(service->sessions().first().first, "p1");

    service->dropSession("p1");
    EXPECT_EQ(service->session("p1"), nullptr);
    EXPECT_NE(service->session("p2"), nullptr);
    service->dropAllSessions();
    EXPECT_TRUE(service->sessions().isEmpty());
}

// Two pagers on one session share the client, and so the login, but not the pool. One operation
// therefore does not use up the four slots of another, and cancelling one leaves the other
// running.
TEST_F(StalkerServiceTest, EachOperationGetsItsOwnPagerScopeAndPool) {
    auto session = service->sessionFor("p1", account());
    CancelToken cancel;
    auto a = service->pager(session, cancel);
    auto b = service->pager(session, std::nullopt);
    EXPECT_EQ(a->client(), session->client());
    EXPECT_NE(a->pool(), b->pool());
    EXPECT_EQ(a->pool()->limit(), 4);
    EXPECT_EQ(a->retryDelay(), 2000ms);
    cancel.cancel();
    EXPECT_TRUE(a->scope().cancelled());
    EXPECT_FALSE(b->scope().cancelled());
    // This pool belongs to the session instead: asking twice gives the same one, so its users
    // share the limit.
    EXPECT_EQ(session->vodPool(4), session->vodPool(4));
}

TEST_F(StalkerServiceTest, CheckConnectionLogsInAfreshAndReadsTheExpiry) {
    // The zero end date counts as no date, and the expiry is then taken from the phone field.
    portal.setAccountInfo(R"({"phone":"June 1, 2030","end_date":"0000-00-00 00:00:00"})");
    auto session = service->sessionFor("p1", account());
    ASSERT_TRUE(test::value(session->client()->connect(StalkerCancelScope())));
    const auto expiry = test::value(service->checkConnection(account(), "p1"));
    ASSERT_TRUE(expiry);
    EXPECT_EQ(*expiry, local(2030, 6, 1));
    // One handshake is from connect() and the second from the check, which does not rely on the
    // token it already has. The generation of 2 shows that the check used the client of the
    // existing session.
    EXPECT_EQ(portal.handshakes(), 2);
    EXPECT_EQ(session->client()->generation(), 2);

    // A failed expiry request is no expiry.
    portal.setRoute("account_info", "get_main_info", FakeHttpServer::Route{500});
    const auto none = test::value(service->checkConnection(account(), "p1"));
    ASSERT_TRUE(none);
    // There are two levels here: the outer value says that the check succeeded, the empty inner
    // one that no expiry is known.
    EXPECT_EQ(*none, std::nullopt);

    // A failed login is the caller's error.
    portal.setMac("00:1A:79:00:00:01");
    EXPECT_EQ(test::sourceErrorOf(service->checkConnection(account(), "p1")), SourceError::stbMacRejected());

    CancelToken cancel;
    cancel.cancel();
    EXPECT_TRUE(test::errorAs<StalkerCancelled>(service->checkConnection(account(), "p1", cancel)));
}

TEST(StalkerDatesTest, Texts) {
    // The results are local times, even for the text ending in Z, whose 12:00:30 is kept as it
    // stands. A dotted date loses its time, so 5.4.2031 10:00 becomes midnight. 12:15 am is 00:15,
    // and 13:00 pm is refused. Days that do not exist are refused rather than moved to the next
    // month, and so are the years 1999 and 2201.
    const struct {
        const char* text;
        std::optional<QDateTime> expected;
    } cases[] = {
        {"2031-04-05 12:00:00", local(2031, 4, 5, 12)},
        {"2031-04-05T12:00", local(2031, 4, 5, 12)},
        {"2031-04-05T12:00:30Z", QDateTime(QDate(2031, 4, 5), QTime(12, 0, 30))},
        {"2031-04-05", local(2031, 4, 5)},
        {" 2031-04-05 (Friday) ", local(2031, 4, 5)},
        {"05.04.2031", local(2031, 4, 5)},
        {"5.4.2031 10:00", local(2031, 4, 5)},
        {"April 5, 2031, 11:59 pm", local(2031, 4, 5, 23, 59)},
        {"april  5,  2031 11:59 AM", local(2031, 4, 5, 11, 59)},
        {"April 5, 2031, 12:15 am", local(2031, 4, 5, 0, 15)},
        {"April 5, 2031", local(2031, 4, 5)},
        {"Apr 5, 2031", local(2031, 4, 5)},
        {"SEP 30, 2031, 1:05 PM", local(2031, 9, 30, 13, 5)},
        {"5 April 2031", local(2031, 4, 5)},
        {"5 april 2031", local(2031, 4, 5)},
        {"June 1, 2030", local(2030, 6, 1)},
        {"0000-00-00 00:00:00", std::nullopt},
        {"2031-02-30", std::nullopt},
        {"2031-13-01", std::nullopt},
        {"1999-12-31", std::nullopt},
        {"2201-01-01", std::nullopt},
        {"unlimited", std::nullopt},
        {"April 31, 2031", std::nullopt},
        {"April 5, 1999", std::nullopt},
        {"April 5, 2031, 13:00 pm", std::nullopt},
        {"", std::nullopt},
        {"(forever)", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseStalkerDateText(QString::fromLatin1(c.text)), c.expected) << c.text;
    }
}

// Texts may hold no-break, thin or ideographic spaces where a plain space is expected. They must
// separate words and be trimmed before a remark in brackets just as a plain space is.
TEST(StalkerDatesTest, WhiteSpaceIsTheWideSetBetweenWordsAndBeforeARemark) {
    auto local = [](int y, int mo, int d, int h = 0, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); };
    const struct {
        const char16_t* text;
        std::optional<QDateTime> expected;
    } cases[] = {
        {u"April\u00A05,\u20032031", local(2031, 4, 5)},
        {u"April\u30005,\uFEFF2031,\u00A011:59\u202Fpm", local(2031, 4, 5, 23, 59)},
        {u"2031-04-05\u00A0(Friday)", local(2031, 4, 5)},
        {u"5\u2028April\u20092031", local(2031, 4, 5)},
        // U+0085 is no white space between the words.
        {u"April\u00855, 2031", std::nullopt},
    };
    for (const auto& c : cases) {
        // The texts are UTF-16 because these characters, apart from U+00A0 and U+0085, do not
        // exist in Latin-1.
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(parseStalkerDateText(text), c.expected) << text.toStdString();
    }
}

TEST(StalkerDatesTest, TimesOnTheDaysTheClocksChange) {
    auto utc = [](int y, int mo, int d, int h, int mi) { return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC); };
    // A time that the clock change skips is moved forward by the length of the gap. In Berlin
    // 02:30 becomes 03:30 summer time, which is 01:30 UTC; on Lord Howe the gap is half an hour,
    // so 02:15 becomes 02:45. A bare date does the same when its midnight is missing.
    const struct {
        const char* zone;
        const char* text;
        QDateTime instant;
    } cases[] = {
        // Clocks forward at 02:00, back at 03:00.
        {"Europe/Berlin", "2031-03-30 12:00", utc(2031, 3, 30, 10, 0)},
        {"Europe/Berlin", "2031-03-30 23:30:00", utc(2031, 3, 30, 21, 30)},
        {"Europe/Berlin", "2031-03-30 01:30", utc(2031, 3, 30, 0, 30)},
        {"Europe/Berlin", "2031-03-30 02:30", utc(2031, 3, 30, 1, 30)},  // skipped: 03:30
        {"Europe/Berlin", "March 30, 2031, 11:59 pm", utc(2031, 3, 30, 21, 59)},
        {"Europe/Berlin", "2031-10-26 12:00", utc(2031, 10, 26, 11, 0)},
        {"Europe/Berlin", "2031-10-26 00:00", utc(2031, 10, 25, 22, 0)},
        // Clocks forward at midnight: the day has no 00:00.
        {"America/Santiago", "2031-09-07 12:00", utc(2031, 9, 7, 15, 0)},
        {"America/Santiago", "2031-09-07T23:30", utc(2031, 9, 8, 2, 30)},
        {"America/Santiago", "2031-09-07", utc(2031, 9, 7, 4, 0)},  // skipped: 01:00
        {"America/Santiago", "07.09.2031", utc(2031, 9, 7, 4, 0)},
        {"America/Santiago", "7 September 2031", utc(2031, 9, 7, 4, 0)},
        {"America/Santiago", "Sep 7, 2031, 6:00 am", utc(2031, 9, 7, 9, 0)},
        {"America/Santiago", "2031-09-06 23:59", utc(2031, 9, 7, 3, 59)},
        // Half an hour forward at 02:00.
        {"Australia/Lord_Howe", "2031-10-05 12:00", utc(2031, 10, 5, 1, 0)},
        {"Australia/Lord_Howe", "2031-10-05 02:15", utc(2031, 10, 4, 15, 45)},  // skipped: 02:45
        {"Australia/Lord_Howe", "2031-10-05", utc(2031, 10, 4, 13, 30)},
    };
    for (const auto& c : cases) {
        // The zone has to be set before parsing and stay until the comparison, because toUTC() of
        // a local time also depends on it. It lasts for one round of the loop.
        const test::ScopedTimeZone zone(c.zone);
        const auto date = parseStalkerDateText(QString::fromLatin1(c.text));
        ASSERT_TRUE(date) << c.zone << " " << c.text;
        EXPECT_EQ(date->toUTC(), c.instant)
            << c.zone << " " << c.text << " gave " << date->toString(Qt::ISODate).toStdString();
        EXPECT_EQ(date->timeSpec(), Qt::LocalTime) << c.zone << " " << c.text;
    }
    // The overflow rules hold on those days too.
    const test::ScopedTimeZone zone("America/Santiago");
    // Minutes above 59 run over into the next hour as long as the day stays the same: 12:75 is
    // 13:15, which is 16:15 UTC here. 23:75 would pass midnight and is refused, like 24:00.
    EXPECT_EQ(parseStalkerDateText(QStringLiteral("2031-09-07 24:00")), std::nullopt);
    EXPECT_EQ(parseStalkerDateText(QStringLiteral("2031-09-07 23:75")), std::nullopt);
    EXPECT_EQ(parseStalkerDateText(QStringLiteral("2031-09-07 12:75"))->toUTC(), utc(2031, 9, 7, 16, 15));
}

TEST(StalkerDatesTest, EpochValues) {
    const QDateTime instant = QDateTime(QDate(2032, 1, 1), QTime(0, 0), Qt::UTC).toLocalTime();
    const qint64 seconds = instant.toSecsSinceEpoch();
    const QByteArray number = QByteArray::number(seconds);
    // The same moment in three forms: a number, a number with a fraction that is dropped, and a
    // string of digits.
    const auto js = StalkerJson::parse(R"({"n":)" + number + R"(,"r":)" + number + R"(.7,"t":")" + number +
                                       R"(","nine":"123456789","zero":0,"flag":true,"list":[1]})");
    ASSERT_TRUE(js);
    for (const char* key : {"n", "r", "t"}) {
        EXPECT_EQ(parseStalkerDate(js->member(key).value()), instant) << key;
        // With false as the second argument numbers of seconds are not accepted, in whichever of
        // the three forms.
        EXPECT_EQ(parseStalkerDate(js->member(key).value(), false), std::nullopt) << key;
    }
    for (const char* key : {"nine", "zero", "flag", "list", "missing"}) {
        EXPECT_EQ(parseStalkerDate(js->member(key).value()), std::nullopt) << key;
    }
    EXPECT_EQ(parseStalkerDateText(QStringLiteral("946684799")), std::nullopt);   // nine digits
    // The leading zero makes it ten characters long, but length alone is not enough: the year must
    // also lie in the accepted range.
    EXPECT_EQ(parseStalkerDateText(QStringLiteral("0900000000")), std::nullopt);  // 1998
}

TEST(StalkerDatesTest, ExpiryOfAnAccountReply) {
    const QDateTime epoch2031 = QDateTime::fromSecsSinceEpoch(1'950'000'000);
    // The fields have a fixed order that does not follow the reply: the billing date wins although
    // the tariff date stands first. A field without a usable date is passed over for the next. The
    // phone field is read as a date text alone, since 1950000000 there could be a phone number.
    const struct {
        QByteArray js;
        std::optional<QDateTime> expected;
    } cases[] = {
        {R"({"end_date":"0000-00-00","exp_date":"2030-01-01"})", local(2030, 1, 1)},
        {R"({"tariff_expired_date":"2030-01-01","expire_billing_date":"2029-01-01"})", local(2029, 1, 1)},
        {R"({"phone":"June 1, 2030"})", local(2030, 6, 1)},
        {R"({"phone":"1950000000"})", std::nullopt},
        {R"({"end_date":1950000000})", epoch2031},
        {R"({"end_date":"soon","phone":"x"})", std::nullopt},
        {R"([{"end_date":"2030-01-01"}])", std::nullopt},
        {R"(null)", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto js = StalkerJson::parse(c.js);
        ASSERT_TRUE(js) << c.js.toStdString();
        EXPECT_EQ(stalkerExpiryOf(*js), c.expected) << c.js.toStdString();
    }
}

TEST(StalkerMediaHeadersTest, PortalItemsPlayAsTheBox) {
    MediaItemData data;
    data.id = "stb-live-1";
    // The scheme is in capitals on purpose: it must be recognised whatever its case.
    data.url = "OXLEN-STALKER://live/1";
    data.httpHeaders = {{"Referer", "http://a/"}, {"user-agent", "VLC"}, {"Origin", "http://a"}};
    // The given user agent is replaced at its own place, and the header name is written in its
    // usual form. The other headers keep their values and order.
    const MediaHeaders expected = {{"Referer", "http://a/"}, {"User-Agent", kStalkerUserAgent}, {"Origin", "http://a"}};
    EXPECT_EQ(stalkerMediaHeaders(MediaItem(data)), expected);

    // Without a user agent in the item, one is added at the end.
    data.httpHeaders = {{"Referer", "http://a/"}};
    EXPECT_EQ(stalkerMediaHeaders(MediaItem(data)),
              (MediaHeaders{{"Referer", "http://a/"}, {"User-Agent", kStalkerUserAgent}}));

    // An ordinary web address is not a portal item, so its headers pass through unchanged, its own
    // user agent included.
    data.url = "http://cdn.example/live/1.ts";
    data.httpHeaders = {{"User-Agent", "VLC"}};
    EXPECT_EQ(stalkerMediaHeaders(MediaItem(data)), data.httpHeaders);
}

}  // namespace
