#include "core/services/xtream/xtream_fields.h"
#include "core/services/xtream/xtream_account.h"
#include "core/services/xtream/xtream_json.h"
#include "support/json_fixture.h"

#include <gtest/gtest.h>

using namespace oxlen;
using test::JsonDoc;

namespace {

TEST(XtreamFields, AuthFlag) {
    const struct {
        const char* value;
        bool accepted;
    } cases[] = {{"true", true},  {"1", true},      {"1.0", true}, {"\" TRUE \"", true},
                 {"\"1\"", true}, {"false", false}, {"2", false},  {"\"yes\"", false},
                 {"[1]", false},  {"null", false},  {"{}", false}, {"\"0\"", false}};
    for (const auto& c : cases) {
        JsonDoc doc(QByteArray("{\"v\":") + c.value + "}");
        EXPECT_EQ(xtream::authAccepted(doc["v"]), c.accepted) << c.value;
    }
    EXPECT_FALSE(xtream::authAccepted(std::nullopt));
}

TEST(XtreamFields, UnixTimes) {
    const struct {
        const char* value;
        std::optional<qint64> seconds;
    } cases[] = {
        {"\"86400\"", 86400},
        {"86400", 86400},
        {"86400.9", 86400},
        {"\" 86400 \"", 86400},
        {"0", std::nullopt},
        {"-5", std::nullopt},
        {"\"abc\"", std::nullopt},
        {"\"86400.5\"", std::nullopt},
        {"null", std::nullopt},
        {"true", std::nullopt},
        {"[86400]", std::nullopt},
        // Beyond the dates that can be represented: absent, not an error.
        {"8640000000001", std::nullopt},
        {"\"99999999999999999\"", std::nullopt},
        {"1e300", std::nullopt},
        {"8640000000000", 8640000000000},
    };
    for (const auto& c : cases) {
        JsonDoc doc(QByteArray("{\"v\":") + c.value + "}");
        ASSERT_TRUE(doc.ok()) << c.value;
        const auto time = xtream::epoch(doc["v"]);
        ASSERT_EQ(time.has_value(), c.seconds.has_value()) << c.value;
        if (time) {
            EXPECT_EQ(time->toSecsSinceEpoch(), *c.seconds) << c.value;
            EXPECT_EQ(time->timeSpec(), Qt::LocalTime);
        }
    }
}

TEST(XtreamFields, FieldTextAndRatings) {
    JsonDoc doc(R"({"a":" x ","b":"  ","c":null,"d":12,"e":2.0,"f":false,"g":[1]})");
    EXPECT_EQ(xtream::field(doc["a"], QStringLiteral("D")), QStringLiteral(" x "));
    EXPECT_EQ(xtream::field(doc["b"], QStringLiteral("D")), QStringLiteral("D"));
    EXPECT_EQ(xtream::field(doc["c"], QStringLiteral("D")), QStringLiteral("D"));
    EXPECT_EQ(xtream::field(doc["missing"], QStringLiteral("D")), QStringLiteral("D"));
    EXPECT_EQ(xtream::field(doc["d"]), QStringLiteral("12"));
    EXPECT_EQ(xtream::field(doc["e"]), QStringLiteral("2.0"));
    EXPECT_EQ(xtream::field(doc["f"]), QStringLiteral("false"));
    EXPECT_EQ(xtream::field(doc["g"]), QStringLiteral("[1]"));

    const struct {
        const char* value;
        bool scale5;
        std::optional<double> rating;
    } ratings[] = {
        {"7.5", false, 7.5},
        {"\" 7.5 \"", false, 7.5},
        {"\"7.5\"", false, 7.5},
        {"0", false, 0.0},
        {"10", false, 10.0},
        {"11", false, std::nullopt},
        {"-1", false, std::nullopt},
        {"\"\"", false, std::nullopt},
        {"\"abc\"", false, std::nullopt},
        {"\"NaN\"", false, std::nullopt},
        {"\"Infinity\"", false, std::nullopt},
        {"null", false, std::nullopt},
        {"4", true, 8.0},
        {"\"2.5\"", true, 5.0},
        {"5.5", true, std::nullopt},
        {"\"1e1\"", false, 10.0},
    };
    for (const auto& c : ratings) {
        JsonDoc r(QByteArray("{\"v\":") + c.value + "}");
        EXPECT_EQ(xtream::parseRating(r["v"], c.scale5), c.rating) << c.value;
    }
}

TEST(XtreamFields, EpisodeIntegers) {
    const struct {
        const char* value;
        std::optional<std::int64_t> n;
    } cases[] = {{"3", 3},
                 {"3.0", 3},
                 {"\" 3 \"", 3},
                 {"\"3.0\"", std::nullopt},
                 {"\"-3\"", std::nullopt},
                 {"-3", std::nullopt},
                 {"\"1234567890\"", std::nullopt},
                 {"\"123456789\"", 123456789},
                 {"0", 0},
                 {"3.5", std::nullopt},
                 {"true", std::nullopt}};
    for (const auto& c : cases) {
        JsonDoc doc(QByteArray("{\"v\":") + c.value + "}");
        EXPECT_EQ(xtream::nonNegativeInt(doc["v"]), c.n) << c.value;
    }
    JsonDoc zero(R"({"v":"0"})");
    EXPECT_EQ(xtream::positiveInt(zero["v"]), std::nullopt);
}

TEST(XtreamJson, RepairsWhatThePanelsGetWrong) {
    simdjson::dom::parser parser;
    // Malformed UTF-8 becomes U+FFFD instead of failing the whole reply.
    const auto bad = xtream::decodeJson(parser, QByteArray("[\"a\xff"
                                                           "b\"]"));
    ASSERT_TRUE(bad);
    EXPECT_EQ(json::textForm(bad->at(0).value()), QString::fromUtf8("a\xEF\xBF\xBD"
                                                                    "b"));
    // An id beyond 64 bits reads as a real; the text with the same digits stays a text.
    const auto big =
        xtream::decodeJson(parser, QByteArray(R"([12345678901234567890123, "12345678901234567890123", -3])"));
    ASSERT_TRUE(big);
    EXPECT_TRUE(big->at(0).value().is_double());
    EXPECT_EQ(json::textForm(big->at(1).value()), QStringLiteral("12345678901234567890123"));
    EXPECT_EQ(json::intValue(big->at(2).value()), -3);
    EXPECT_FALSE(xtream::decodeJson(parser, QByteArray("{\"a\":")));
    EXPECT_FALSE(xtream::decodeJson(parser, QByteArray("  ")));
    EXPECT_TRUE(xtream::isBlank(QByteArray(" \r\n\t")));
    EXPECT_FALSE(xtream::isBlank(QByteArray(" \f")));
}

TEST(XtreamJson, NumbersBeyondARealReadAsNull) {
    // One such number used to fail the whole reply; it reads as infinite, so as absent, and the
    // rest of the reply stays.
    const QByteArray digits400 = QByteArray(400, '9');
    const struct {
        QByteArray token;
        std::optional<double> value;  // nothing: null
    } cases[] = {
        {"1e400", std::nullopt},
        {"-1e400", std::nullopt},
        {"1.8e308", std::nullopt},
        {"1E+400", std::nullopt},
        {"0.00001e400", std::nullopt},
        {digits400, std::nullopt},
        {"-" + digits400, std::nullopt},
        {digits400 + ".5", std::nullopt},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"1e-400", 0.0},
        {"0." + QByteArray(400, '0') + "1", 0.0},
        {"1" + QByteArray(300, '0'), 1e300},
    };
    simdjson::dom::parser parser;
    for (const auto& c : cases) {
        const QByteArray body = R"([{"num":1,"rating":)" + c.token + R"(,"name":"1e400 x"},{"num":)" +
                                (c.value ? QByteArray("2") : c.token) + "},3]";
        const auto root = xtream::decodeJson(parser, body);
        ASSERT_TRUE(root) << c.token.left(40).toStdString();
        const auto rating = json::field(root->at(0).value(), "rating");
        ASSERT_TRUE(rating) << c.token.left(40).toStdString();
        if (c.value) {
            EXPECT_EQ(json::realValue(rating), c.value) << c.token.left(40).toStdString();
        } else {
            EXPECT_TRUE(rating->is_null()) << c.token.left(40).toStdString();
            EXPECT_EQ(json::realValue(rating), std::nullopt);
        }
        EXPECT_EQ(json::textForm(*json::field(root->at(0).value(), "name")), u"1e400 x"_qs);
        EXPECT_EQ(json::intValue(json::field(root->at(0).value(), "num")), 1);
        EXPECT_EQ(json::intValue(root->at(2).value()), 3);
    }
    // A malformed number is not mended: the reply stays undecodable.
    EXPECT_FALSE(xtream::decodeJson(parser, QByteArray("[1e400, 1.2.3]")));
    EXPECT_FALSE(xtream::decodeJson(parser, QByteArray("[1e400, -]")));
}

TEST(XtreamAccountReader, FromUserInfo) {
    JsonDoc doc(R"({"exp_date":"86400","is_trial":1,"status":" Active ","active_cons":"2","max_connections":"two",
                  "created_at":0,"allowed_output_formats":["m3u8"]})");
    const XtreamAccount account = XtreamAccount::fromUserInfo(doc.root());
    ASSERT_TRUE(account.expDate);
    EXPECT_EQ(account.expDate->toSecsSinceEpoch(), 86400);
    EXPECT_TRUE(account.isTrial);
    EXPECT_EQ(account.status, QStringLiteral(" Active "));
    EXPECT_EQ(account.activeConnections, 2);
    EXPECT_EQ(account.maxConnections, std::nullopt);
    EXPECT_EQ(account.createdAt, std::nullopt);
    EXPECT_EQ(account.liveOutput, LiveOutputUpdate::clear);

    const struct {
        const char* value;
        bool trial;
    } trials[] = {{"\"1\"", true},     {"1", true},    {"true", true}, {"\" 1\"", false},
                  {"\"true\"", false}, {"1.0", false}, {"0", false},   {"null", false}};
    for (const auto& c : trials) {
        JsonDoc t(QByteArray("{\"is_trial\":") + c.value + "}");
        EXPECT_EQ(XtreamAccount::fromUserInfo(t.root()).isTrial, c.trial) << c.value;
    }
    JsonDoc notObject("[1]");
    const XtreamAccount defaults = XtreamAccount::fromUserInfo(notObject.root());
    EXPECT_FALSE(defaults.expDate || defaults.isTrial || !defaults.status.isEmpty() || defaults.activeConnections);
    EXPECT_EQ(defaults.liveOutput, LiveOutputUpdate::keep);
}

TEST(XtreamAccountReader, LiveOutputFormats) {
    const struct {
        const char* value;
        LiveOutputUpdate update;
    } cases[] = {{R"(["m3u8","ts","rtmp"])", LiveOutputUpdate::keep},
                 {R"([" TS "])", LiveOutputUpdate::ts},
                 {R"(["m3u8"])", LiveOutputUpdate::clear},
                 {"[]", LiveOutputUpdate::keep},
                 {R"("ts")", LiveOutputUpdate::keep},
                 {"null", LiveOutputUpdate::keep}};
    for (const auto& c : cases) {
        JsonDoc doc(QByteArray("{\"v\":") + c.value + "}");
        EXPECT_EQ(XtreamAccount::liveOutputUpdateFrom(doc["v"]), c.update) << c.value;
    }
}

TEST(XtreamAccountReader, RefusalKinds) {
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    const struct {
        const char* userInfo;
        SourceError expected;
    } cases[] = {
        {R"({"auth":0,"status":"Expired","exp_date":"1800000000"})", SourceError::accountExpired(std::nullopt)},
        {R"({"auth":0,"status":"Active","exp_date":"1600000000"})",
         SourceError::accountExpired(QDateTime::fromSecsSinceEpoch(1'600'000'000))},
        {R"({"auth":0,"status":" Banned "})", SourceError::accountDisabled()},
        {R"({"auth":0,"status":"disabled"})", SourceError::accountDisabled()},
        {R"({"auth":0,"status":"Active"})", SourceError::panelRejected()},
        {R"({"auth":0})", SourceError::panelRejected()},
        {R"({"status":"Expired"})", SourceError::authFailed()},
        {R"({"auth":null,"status":"Expired"})", SourceError::authFailed()},
        {"[]", SourceError::authFailed()},
    };
    for (const auto& c : cases) {
        JsonDoc doc(c.userInfo);
        EXPECT_EQ(xtream::authError(doc.root(), now), c.expected) << c.userInfo;
    }
    EXPECT_EQ(xtream::authError(std::nullopt, now), SourceError::authFailed());
}

}  // namespace
