/*
 * Checks the conversion of date-times to and from ISO 8601 text, and the decoding of UTF-8 bytes.
 * Text with a Z or an offset is read as UTC, a plain date as local time. Strict decoding gives
 * nothing on malformed bytes, while the lenient form puts a replacement character in their place.
 */
#include "core/util/iso_date.h"
#include "core/util/utf8.h"

#include <gtest/gtest.h>

using namespace oxlen;

namespace {

TEST(IsoDate, WritesMillisecondsAndZForUtc) {
    const QDateTime utc(QDate(2024, 2, 29), QTime(23, 59, 58, 7), Qt::UTC);
    EXPECT_EQ(toIsoText(utc), "2024-02-29T23:59:58.007Z");
    const QDateTime local(QDate(2024, 2, 29), QTime(1, 2, 3), Qt::LocalTime);
    // No suffix is written for local time; the missing Z is what tells it from UTC.
    EXPECT_EQ(toIsoText(local), "2024-02-29T01:02:03.000");
    EXPECT_EQ(toIsoText(QDateTime()), "");
}

TEST(IsoDate, ReadsTheUsualVariants) {
    // The offset cases name this same instant: 14:00 at +02:00 and 07:30 at -04:30 are both 12:00
    // UTC.
    const QDateTime noon(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    struct Case {
        const char* text;
        QDateTime expected;
    } utcCases[] = {
        {"2024-05-01T12:00:00.000Z", noon},
        {"2024-05-01 12:00:00Z", noon},
        {"2024-05-01T12:00Z", noon},
        {"2024-05-01T14:00:00+02:00", noon},
        {"2024-05-01T14:00:00+0200", noon},
        {"2024-05-01T07:30:00-04:30", noon},
        {"20240501T120000Z", noon},
        {"2024-05-01T12:00:00.123456789Z", noon.addMSecs(123)},
        {"2024-05-01T12:00:00.5z", noon.addMSecs(500)},
    };
    for (const auto& c : utcCases) {
        const auto parsed = parseIsoDate(QString::fromLatin1(c.text));
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(*parsed, c.expected) << c.text;
        // QDateTime compares instants, so a result left at +02:00 would pass the check above; the
        // time spec needs its own.
        EXPECT_EQ(parsed->timeSpec(), Qt::UTC) << c.text;
    }
    const auto dateOnly = parseIsoDate(u"2024-05-01");
    ASSERT_TRUE(dateOnly.has_value());
    EXPECT_EQ(dateOnly->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(dateOnly->date(), QDate(2024, 5, 1));

    for (const char* bad : {"", "2024-13-01", "2024-02-30", "2024-05-01T25:00:00", "yesterday", "2024/05/01",
                            "2024-05-01T12:00:00+", "12:00"})
        EXPECT_FALSE(parseIsoDate(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(IsoDate, WrittenTextReadsBack) {
    // With 999 ms, any rounding up on the way would land in the year 2000.
    const QDateTime t(QDate(1999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);
    EXPECT_EQ(parseIsoDate(toIsoText(t)), t);
}

TEST(Utf8, StrictAndTolerant) {
    EXPECT_EQ(decodeUtf8Strict("Şehir"), QString::fromUtf8("Şehir"));
    // The literal is split because a hex escape takes as many hex digits as follow, and b is one.
    EXPECT_EQ(decodeUtf8Strict("a\xff"
                               "b"),
              std::nullopt);
    EXPECT_EQ(decodeUtf8Strict("\xc4"), std::nullopt);          // cut sequence
    EXPECT_EQ(decodeUtf8Strict("\xed\xa0\x80"), std::nullopt);  // encoded surrogate
    EXPECT_EQ(decodeUtf8Lenient("a\xff"
                                "b"),
              QString("a") + QChar(0xFFFD) + "b");
    // The explicit length keeps the zero byte and what follows it; without it the array would end
    // after the a.
    EXPECT_EQ(decodeUtf8Lenient(QByteArray("a\0b", 3)), QStringView(u"a\0b", 3).toString());
    // A byte-order mark is kept as a character.
    EXPECT_EQ(decodeUtf8Lenient("\xef\xbb\xbf#EXTM3U"), QString(QChar(0xFEFF)) + "#EXTM3U");
}

}  // namespace
