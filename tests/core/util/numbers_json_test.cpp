/*
 * Checks guarded number conversions, parsing and writing of numbers as text, lenient reading of
 * JSON values and the writing of JSON bytes. A conversion to an integer that cannot be represented
 * is expected to give an empty optional, not a clamped value. The reader tests parse a literal
 * document, look members up by key and hand the result to a reader, absent keys included. The
 * writer tests send values through a Writer into a Buffer and compare the bytes taken from it.
 */
#include "core/util/json.h"
#include "core/util/numbers.h"

#include "support/json_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace oxlen;
using oxlen::test::JsonDoc;

namespace {

TEST(GuardedConversions, NonFiniteAndOutOfRangeGiveNothing) {
    EXPECT_EQ(truncateToInt64(7.9), 7);
    EXPECT_EQ(truncateToInt64(-7.9), -7);
    EXPECT_EQ(truncateToInt64(std::nan("")), std::nullopt);
    EXPECT_EQ(truncateToInt64(std::numeric_limits<double>::infinity()), std::nullopt);
    // Finite, but just above 2^63, which is about 9.223e18.
    EXPECT_EQ(truncateToInt64(9.3e18), std::nullopt);
    // The lower bound is inclusive and the upper one exclusive: -2^63 is the smallest int64, while
    // +2^63 is one past the largest. Comparing against the int64 maximum turned into a double
    // would round it up to 2^63 and let the next value through.
    EXPECT_EQ(truncateToInt64(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(truncateToInt64(9223372036854775808.0), std::nullopt);
    EXPECT_EQ(truncateToInt(3e9), std::nullopt);
    // The fraction goes before the range is judged: -2147483648.9 becomes -2147483648, which still
    // fits.
    EXPECT_EQ(truncateToInt(-2147483648.9), std::numeric_limits<int>::min());
    EXPECT_EQ(narrowToInt(std::int64_t(1) << 40), std::nullopt);
}

TEST(RealToText, UsualDecimalForms) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {2.0, "2.0"},
        {7.5, "7.5"},
        {-0.25, "-0.25"},
        {0.0, "0.0"},
        {1e21, "1e+21"},
        {1.5e22, "1.5e+22"},
        {1e20, "100000000000000000000.0"},
        {1e-7, "1e-7"},
        {0.000001, "0.000001"},
        {0.1, "0.1"},
        {123456.789, "123456.789"},
        {std::nan(""), "NaN"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    // Whole numbers keep ".0" so the text still reads as a real. The exponent form starts at 1e21
    // and below 0.000001: 1e20 is written out in full, 1e-7 is not.
    for (const auto& c : cases) EXPECT_EQ(realToText(c.value), c.text) << c.text;
}

TEST(ParseText, IntegersAndReals) {
    EXPECT_EQ(parseIntText(u" 42 "), 42);
    EXPECT_EQ(parseIntText(u"-7"), -7);
    EXPECT_EQ(parseIntText(u"+7"), 7);
    EXPECT_EQ(parseIntText(u"0x1F"), 31);
    EXPECT_EQ(parseIntText(u"-0x10"), -16);
    EXPECT_EQ(parseIntText(u"7.0"), std::nullopt);
    EXPECT_EQ(parseIntText(u""), std::nullopt);
    EXPECT_EQ(parseIntText(u"-"), std::nullopt);
    EXPECT_EQ(parseIntText(u"0x"), std::nullopt);
    // Twenty digits, while the int64 maximum has nineteen; too large gives nothing.
    EXPECT_EQ(parseIntText(u"99999999999999999999"), std::nullopt);
    EXPECT_EQ(parseIntText(u"9223372036854775807"), std::numeric_limits<std::int64_t>::max());
    // The minimum has no positive counterpart, so reading the digits as a signed number first and
    // negating afterwards would overflow here.
    EXPECT_EQ(parseIntText(u"-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(parseIntText(u"١٢"), std::nullopt);  // only ASCII digits

    EXPECT_EQ(parseRealText(u" 7.5 "), 7.5);
    EXPECT_EQ(parseRealText(u"1e3"), 1000.0);
    EXPECT_EQ(parseRealText(u".5"), 0.5);
    EXPECT_EQ(parseRealText(u"abc"), std::nullopt);
    EXPECT_EQ(parseRealText(u""), std::nullopt);
    EXPECT_EQ(parseRealText(u"1,5"), std::nullopt);
    // Too large for a double still parses, as infinity, unlike an integer that is too large.
    EXPECT_TRUE(std::isinf(*parseRealText(u"1e999")));
    EXPECT_TRUE(std::isnan(*parseRealText(u"NaN")));
}

TEST(JsonReaders, TextFormKeepsIntegerVersusReal) {
    JsonDoc doc(R"({"i":42,"r":2.0,"s":"x","t":true,"n":null,"big":18446744073709551615,"a":[1, 2],"o":{"k":1}})");
    ASSERT_TRUE(doc.ok());
    // textForm takes the value itself, so the key has to exist; textOr takes the look-up's result
    // and copes with an absent key.
    EXPECT_EQ(json::textForm(*doc["i"]), "42");
    EXPECT_EQ(json::textForm(*doc["r"]), "2.0");
    EXPECT_EQ(json::textForm(*doc["s"]), "x");
    EXPECT_EQ(json::textForm(*doc["t"]), "true");
    EXPECT_EQ(json::textForm(*doc["n"]), "null");
    // This is 2^64 - 1, beyond int64, so the text has to come from an unsigned reading; going
    // through a double would lose digits.
    EXPECT_EQ(json::textForm(*doc["big"]), "18446744073709551615");
    EXPECT_EQ(json::textForm(*doc["a"]), "[1,2]");
    EXPECT_EQ(json::textOr(doc["missing"], "d"), "d");
    // A null falls back to the default just as a missing key does, although textForm writes it as
    // "null".
    EXPECT_EQ(json::textOr(doc["n"], "d"), "d");
}

TEST(JsonReaders, LenientIntegersRealsAndFlags) {
    JsonDoc doc(R"({"i":3,"r":3.9,"s":" 12 ","h":"0x10","bad":"1.5","b":true,"n":null,"nan":"NaN",)"
                R"("one":1,"oneReal":1.0,"two":2,"sOne":" 1 ","sTrue":"TRUE","sYes":"yes","huge":1e300,"l":[1]})");
    EXPECT_EQ(json::intValue(doc["i"]), 3);
    EXPECT_EQ(json::intValue(doc["r"]), 3);
    EXPECT_EQ(json::intValue(doc["s"]), 12);
    EXPECT_EQ(json::intValue(doc["h"]), 16);
    // A JSON number is truncated, 3.9 to 3, but text has to be a whole integer, so "1.5" gives
    // nothing here and 1.5 as a real.
    EXPECT_EQ(json::intValue(doc["bad"]), std::nullopt);
    EXPECT_EQ(json::intValue(doc["b"]), std::nullopt);
    EXPECT_EQ(json::intValue(doc["n"]), std::nullopt);
    EXPECT_EQ(json::intValue(doc["huge"]), std::nullopt);
    EXPECT_EQ(json::intValue(doc["missing"]), std::nullopt);
    EXPECT_EQ(json::realValue(doc["bad"]), 1.5);
    EXPECT_EQ(json::realValue(doc["l"]), std::nullopt);

    EXPECT_TRUE(json::flagValue(doc["b"]));
    EXPECT_TRUE(json::flagValue(doc["one"]));
    EXPECT_TRUE(json::flagValue(doc["oneReal"]));
    EXPECT_TRUE(json::flagValue(doc["sOne"]));
    EXPECT_TRUE(json::flagValue(doc["sTrue"]));
    // Of the numbers just 1 counts as true, so non-zero is not enough; text is trimmed and
    // compared without case, but "yes" is not accepted.
    EXPECT_FALSE(json::flagValue(doc["two"]));
    EXPECT_FALSE(json::flagValue(doc["sYes"]));
    EXPECT_FALSE(json::flagValue(doc["n"]));
    EXPECT_FALSE(json::flagValue(doc["l"]));
    EXPECT_FALSE(json::flagValue(doc["missing"]));
}

TEST(JsonReaders, RepeatedKeysKeepTheLastValue) {
    JsonDoc doc(R"({"k":1,"k":2})");
    // A look-up that stopped at the first match would give 1.
    EXPECT_EQ(json::intValue(doc["k"]), 2);
}

TEST(JsonWriter, WritesUtf8AndEscapes) {
    json::Buffer buffer;
    json::Writer w(buffer);
    w.StartObject();
    json::writeKey(w, "t");
    json::writeString(w, QString::fromUtf8("Şu \"x\"\n\u0001"));
    w.EndObject();
    EXPECT_EQ(json::toBytes(buffer), QByteArray("{\"t\":\"Şu \\\"x\\\"\\n\\u0001\"}"));
}

TEST(JsonWriter, BytesTakenMidwayStayAsTheyWereAndWritingGoesOn) {
    json::Buffer buffer;
    json::Writer w(buffer);
    w.StartArray();
    for (int i = 0; i < 200; ++i) json::writeUtf8String(w, QByteArrayView("abcdefgh"));
    const QByteArray first = buffer.bytes();  // a copy that shares the buffer's bytes
    const qsizetype firstSize = first.size();
    // These writes must not reach the bytes that first shares. Empty strings are used because a
    // pair of adjacent quotes does not occur in the first part, so the counts below tell the two
    // parts apart.
    for (int i = 0; i < 200; ++i) json::writeUtf8String(w, QByteArrayView(""));
    w.EndArray();
    EXPECT_EQ(first.size(), firstSize);
    EXPECT_TRUE(first.startsWith("[\"abcdefgh\",\"abcdefgh\""));
    EXPECT_FALSE(first.contains("\"\""));
    const QByteArray all = json::toBytes(buffer);
    EXPECT_TRUE(all.startsWith(first));
    EXPECT_TRUE(all.endsWith(",\"\"]"));
    EXPECT_EQ(all.count("\"\""), 200);
    // Cleared, the buffer starts again; what was taken before is untouched.
    buffer.clear();
    // The writer keeps its nesting state apart from the buffer, so it is reset too before a new
    // root value.
    w.Reset(buffer);
    json::writeUtf8String(w, QByteArrayView("x"));
    EXPECT_EQ(json::toBytes(buffer), QByteArray("\"x\""));
    EXPECT_TRUE(first.startsWith("[\"abcdefgh\""));
}

}  // namespace
