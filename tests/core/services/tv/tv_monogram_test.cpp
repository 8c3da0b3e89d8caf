#include "core/services/tv/tv_monogram.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace oxlen {
namespace {

TEST(ChannelMonogram, Initials) {
    struct Case {
        QString label;
        const char* locale;
        QString expected;
    } cases[] = {
        {"TR: Kanal D HD", "en", "KD"},
        {QStringLiteral("\u1D1B\u0280\u1D1B 1"), "en", "T1"},  // small capitals
        {QStringLiteral("\u1D34\u1D3C 2"), "en", "H2"},        // modifier capitals
        {"★★ Sport ★★", "en", "S"},
        {"!!! ???", "en", "?"},
        {"", "en", "?"},
        {"ABCD: News", "en", "AN"},
        {"uk | Sky News", "en", "SN"},
        {"iz tv", "tr", QStringLiteral("\u0130T")},
        {"iz tv", "en", "IT"},
        {"24 Haber", "en", "2H"},
        {QStringLiteral("\U0001D4D0bc Def"), "en", QStringLiteral("\U0001D4D0D")},  // outside the basic plane
    };
    for (const auto& c : cases)
        EXPECT_EQ(tvMonogramInitials(c.label, QString::fromLatin1(c.locale)), c.expected) << c.label.toStdString();
}

TEST(ChannelMonogram, ColoursFollowTheUnchangedLabel) {
    const auto abc = tvMonogramColors("abc");  // hash 96354
    EXPECT_EQ(abc.topLeft.hslHue(), 234);
    EXPECT_EQ(abc.bottomRight.hslHue(), 258);
    EXPECT_EQ(abc.topLeft.alpha(), 255);
    EXPECT_NEAR(abc.topLeft.hslSaturationF(), 0.32, 0.01);
    EXPECT_NEAR(abc.topLeft.lightnessF(), 0.30, 0.01);
    EXPECT_NEAR(abc.bottomRight.hslSaturationF(), 0.26, 0.01);
    EXPECT_NEAR(abc.bottomRight.lightnessF(), 0.16, 0.01);

    // A long label wraps the hash at 31 bits (never negative, so the hue stays in range), and the
    // decoration stripped for the initials still counts here.
    const auto longLabel = tvMonogramColors(QString(500, QChar(0xFFFF)));
    EXPECT_GE(longLabel.topLeft.hslHue(), 0);
    EXPECT_NE(tvMonogramColors("★ Sport").topLeft, tvMonogramColors("Sport").topLeft);
    EXPECT_EQ(tvMonogramColors("").topLeft.hslHue(), 0);
}

}  // namespace
}  // namespace oxlen
