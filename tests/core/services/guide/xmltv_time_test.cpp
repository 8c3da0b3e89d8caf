#include "core/services/guide/xmltv_time.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace oxlen;

namespace {

std::int64_t utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toMSecsSinceEpoch();
}

TEST(XmltvTime, ReadsFieldsAndOffsets) {
    const struct {
        const char16_t* text;
        std::optional<std::int64_t> ms;
    } cases[] = {
        {u"20240315183000 +0100", utc(2024, 3, 15, 17, 30)},
        {u"20240315183000 -05:30", utc(2024, 3, 16, 0, 0)},
        {u"20240315183000+01:00", utc(2024, 3, 15, 17, 30)},
        {u"20240315183000", utc(2024, 3, 15, 18, 30)},
        {u"20240315183000 Z", utc(2024, 3, 15, 18, 30)},  // trailing text is ignored
        {u"20240315183000Z", utc(2024, 3, 15, 18, 30)},
        {u"  20240315183000 +0000  ", utc(2024, 3, 15, 18, 30)},
        {u"2024", utc(2024, 1, 1)},
        {u"202403", utc(2024, 3, 1)},
        {u"2024031518", utc(2024, 3, 15, 18)},
        {u"20240315183", utc(2024, 3, 15, 18)},  // an odd digit is left over
        {u"20240231000000", utc(2024, 3, 2)},    // 31 February rolls over
        {u"20241231235960", utc(2025, 1, 1)},    // second 60 rolls into the next minute
        {u"20240315183000 +9959", utc(2024, 3, 15, 18, 30) - (99 * 3600 + 59 * 60) * 1000LL},
        {u"20240315183000 +01", utc(2024, 3, 15, 18, 30)},  // an incomplete offset is no offset
        {u"20240315183000 +1:00", utc(2024, 3, 15, 18, 30)},
        {u"20240315183000\u00A0+0200", utc(2024, 3, 15, 16, 30)},  // any white space before the offset
        {u"20240315183000\u0085+0200", utc(2024, 3, 15, 18, 30)},  // trimmed at the ends, yet no white space
        {u"\u008520240315183000 +0200", utc(2024, 3, 15, 16, 30)},
        {u"19691231235959 +0000", -1000},
        {u"00000101000000", -719528LL * 86400000},  // year 0 of the proleptic calendar
        {u"20241315000000", std::nullopt},          // month 13
        {u"20240015000000", std::nullopt},          // month 0
        {u"20240100000000", std::nullopt},          // day 0
        {u"20240132000000", std::nullopt},          // day 32
        {u"20240315240000", std::nullopt},          // hour 24
        {u"20240315236000", std::nullopt},          // minute 60
        {u"20240315235961", std::nullopt},          // second 61
        {u"202", std::nullopt},
        {u"x20240315", std::nullopt},
        {u"", std::nullopt},
        {u"２０２４", std::nullopt},  // only ASCII digits count
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(parseXmltvTime(text), c.ms) << text.toStdString();
        EXPECT_EQ(parseXmltvTimeUtf8(text.toUtf8()), c.ms) << text.toStdString();
    }
}

}  // namespace
