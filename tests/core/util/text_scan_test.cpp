/*
 * Compares a caseless search for a Latin-1 needle with Qt's own case-insensitive contains, over
 * texts with mixed case, near misses and non-ASCII letters. A few fixed answers follow.
 */
#include "core/util/text_scan.h"

#include <gtest/gtest.h>

using namespace oxlen;

TEST(ContainsCaseless, AnswersAsUnicodeCaseInsensitiveContains) {
    const char16_t* texts[] = {
        u"http://h/timeshift/u/p/1/2/3.ts",
        u"http://h/TimeShift/u/p/1/2/3.ts",
        u"http://h/TIMESHIFT",
        u"timeshift",
        u"timeshif",
        u"http://h/time/shift",
        u"http://h/timeſhift/u",          // the long s folds to "s"
        u"http://h/çimeshift/timeshift",  // non-ASCII elsewhere in the text
        u"http://h/tıimeshift",
        u"",
        u"http://h/movie/%2A%2a%2A/p/1.ts",
        u"http://h/movie/%2A%2A/p/1.ts",
    };
    for (const char* needle : {"timeshift", "%2a%2a%2a"}) {
        const QLatin1StringView lower(needle);
        for (const char16_t* raw : texts) {
            const QString text = QString::fromUtf16(raw);
            // Qt supplies the expected answer, so a text can be added without working out its
            // result.
            EXPECT_EQ(containsCaseless(text, lower), text.contains(lower, Qt::CaseInsensitive))
                << text.toStdString() << " / " << needle;
        }
    }
    // Fixed answers, so that the test does not rest on agreement with Qt alone.
    EXPECT_TRUE(containsCaseless(u"http://h/TimeShift/u", QLatin1StringView("timeshift")));
    EXPECT_TRUE(containsCaseless(u"http://h/timeſhift/u", QLatin1StringView("timeshift")));
    EXPECT_FALSE(containsCaseless(u"http://h/timeshif", QLatin1StringView("timeshift")));
}
