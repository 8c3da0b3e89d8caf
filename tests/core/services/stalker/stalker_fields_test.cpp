/*
 * Checks the helpers that turn loosely typed portal JSON into text, numbers, years, ratings,
 * durations and categories. The tests parse a small literal, pick a member or the whole record and
 * pass it to one helper, with no portal or network. Values that cannot be used come back as empty
 * text or no value rather than as errors.
 */
#include "core/services/stalker/stalker_fields.h"
#include "core/services/stalker/stalker_json.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace oxlen;

namespace {

// Bad JSON is reported but the test goes on with an empty value, since a fatal assertion cannot be
// used in a function that returns something.
StalkerJson js(const char* text) {
    auto parsed = StalkerJson::parse(QByteArray(text));
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(StalkerJson());
}

// The value must be a JSON object; this is not checked. Returning a copy lets callers pass a
// temporary.
json::Object record(const StalkerJson& value) {
    return *value.object();
}

// A real number keeps its decimal part as text, so 2.0 does not turn into the id 2. Booleans,
// containers, null and missing members give empty text.
TEST(StalkerFieldsTest, TextAndIntKeepIntAndRealFormsApart) {
    const auto v =
        js(R"({"real":2.0,"half":7.5,"int":7,"neg":-3,"text":"  a b ","yes":true,"list":[1],"map":{},"nul":null})");
    EXPECT_EQ(stalkerText(v.member("real").value()), "2.0");
    EXPECT_EQ(stalkerText(v.member("half").value()), "7.5");
    EXPECT_EQ(stalkerText(v.member("int").value()), "7");
    EXPECT_EQ(stalkerText(v.member("neg").value()), "-3");
    EXPECT_EQ(stalkerText(v.member("text").value()), "a b");
    for (const char* key : {"yes", "list", "map", "nul", "missing"})
        EXPECT_EQ(stalkerText(v.member(key).value()), "") << key;
    EXPECT_EQ(stalkerId(record(v), "int"), "7");
    EXPECT_EQ(stalkerId(record(js(R"({"id":12})"))), "12");

    // Text may have spaces around it or be hexadecimal, so 0x1f gives 31. Fractions are cut
    // towards zero: 3.9 gives 3 and -3.9 gives -3, not -4. True does not count as 1.
    const auto n = js(R"({"a":" 42 ","b":"0x1f","c":3.9,"d":"abc","e":-3.9,"f":true,"g":"-8"})");
    EXPECT_EQ(stalkerInt(n.member("a").value()), 42);
    EXPECT_EQ(stalkerInt(n.member("b").value()), 31);
    EXPECT_EQ(stalkerInt(n.member("c").value()), 3);
    EXPECT_EQ(stalkerInt(n.member("d").value()), std::nullopt);
    EXPECT_EQ(stalkerInt(n.member("e").value()), -3);
    EXPECT_EQ(stalkerInt(n.member("f").value()), std::nullopt);
    EXPECT_EQ(stalkerInt(n.member("g").value()), -8);
}

TEST(StalkerFieldsTest, FirstTextYearAndRating) {
    EXPECT_EQ(stalkerFirstText(record(js(R"({"a":"  ","b":null,"c":5,"d":"x"})")), {"a", "b", "c", "d"}), "5");
    EXPECT_EQ(stalkerFirstText(record(js(R"({"a":true})")), {"a"}), "");

    // The first field with text decides: N/A ends the search although released holds a year, while
    // an empty year lets releasedate be read.
    EXPECT_EQ(stalkerYear(record(js(R"({"year":"N/A","released":"2010"})"))), "");
    EXPECT_EQ(stalkerYear(record(js(R"({"year":"released 1999-05-01"})"))), "1999");
    EXPECT_EQ(stalkerYear(record(js(R"({"year":"","releasedate":"2021-01-01"})"))), "2021");
    EXPECT_EQ(stalkerYear(record(js(R"({"year":1850})"))), "");

    EXPECT_EQ(stalkerRating(record(js(R"({"rating_imdb":"7,5"})"))), 7.5);
    // Ratings outside the range are skipped and the next field is tried, so 11 and -1 lead to 6.
    // Zero is a real rating, not a missing one.
    EXPECT_EQ(stalkerRating(record(js(R"({"rating_imdb":11,"rating_kinopoisk":-1,"rating":"6"})"))), 6.0);
    EXPECT_EQ(stalkerRating(record(js(R"({"rating_imdb":"NaN","rating":"Infinity"})"))), std::nullopt);
    EXPECT_EQ(stalkerRating(record(js(R"({"rating":0})"))), 0.0);
    EXPECT_EQ(stalkerRating(record(js(R"({})"))), std::nullopt);
}

// A bare number means minutes, from 1 to 100000: 95 gives 01:35:00 and 100000 gives 1666 hours and
// 40 minutes. Text already in clock form is kept as it is.
TEST(StalkerFieldsTest, Durations) {
    const struct {
        const char* json;
        const char* expected;
    } cases[] = {
        {"95", "01:35:00"},
        {"\"95\"", "01:35:00"},
        {"6000", "100:00:00"},
        {"\"1:30\"", "1:30"},
        {"\"120:00:00\"", "120:00:00"},
        {"0", ""},
        {"-5", ""},
        {"100001", ""},
        {"\"\"", ""},
        {"\"90 min\"", ""},
        {"true", ""},
        {"1", "00:01:00"},
        {"100000", "1666:40:00"},
    };
    for (const auto& c : cases) {
        const auto value = js((std::string(R"({"d":)") + c.json + "}").c_str());
        EXPECT_EQ(stalkerDuration(value.member("d").value()), QString::fromLatin1(c.expected)) << c.json;
    }
}

// Entries without an id, the catch-all * and non-objects are dropped, and the first of two equal
// ids wins. The title falls back to name, then alias, and may stay empty, as for id 4.
TEST(StalkerFieldsTest, Categories) {
    EXPECT_TRUE(stalkerCategories(js(R"({"id":1})").value()).isEmpty());
    const auto list = stalkerCategories(js(R"([{"id":"*","title":"All"},{"id":1,"title":" News "},"x",
        {"title":"no id"},{"id":"1","title":"again"},{"id":"2","name":"Sport","censored":"1"},
        {"id":"3","alias":"kids","censored":0},{"id":"4"}])")
                                            .value());
    const QList<StalkerCategory> expected = {
        {false, "1", "News"}, {true, "2", "Sport"}, {false, "3", "kids"}, {false, "4", ""}};
    EXPECT_EQ(list, expected);
}

}  // namespace
