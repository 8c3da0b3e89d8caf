#include "core/services/tv/live_category_split.h"
#include "support/qstring_printer.h"

#include <QHash>

#include <gtest/gtest.h>

namespace oxlen {
namespace {

// Every label is as wide as its number of characters times 10 (the chip's 6 px gap comes on top).
double measure(const QString& label) {
    return label.size() * 10.0;
}

TEST(LiveCategoryBar, GroupsThatFitAndTheOverflow) {
    const QStringList fixed = {"All", "Mine"};                    // 36 + 46 = 82
    const QStringList groups = {"aaaa", "bbbb", "cccc", "dddd"};  // 46 each
    const QStringList eight = groups + QStringList{"eeee", "ffff", "gggg", "hhhh"};
    struct Case {
        const char* name;
        QStringList fixed;
        QStringList groups;
        double available;
        int expected;
    } cases[] = {
        {"no groups, fixed chips too wide", fixed, {}, 10, 0},
        {"all fit exactly", fixed, groups, 82 + 4 * 46, 4},
        // One group short: 198 px are kept for the button, so three groups leave.
        {"one more than fits", fixed, eight, 82 + 8 * 46 - 1, 3},
        {"fixed chips alone too wide", fixed, groups, 80, 0},
        {"reservation larger than the room", fixed, groups, 150, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(liveCategorySplit(c.fixed, c.groups, c.available, measure), c.expected) << c.name;
}

TEST(LiveCategoryBar, MeasuresLazilyAndOnce) {
    QStringList groups;
    for (int i = 0; i < 5000; ++i) groups << QStringLiteral("g%1").arg(i, 4, 10, QChar('0'));  // 50 + 6 each
    QHash<QString, int> measured;
    const auto counting = [&](const QString& label) {
        ++measured[label];
        return measure(label);
    };
    EXPECT_EQ(liveCategorySplit({"All"}, groups, 36 + 10 * 56 + 198, counting), 10);
    EXPECT_EQ(measured.size(), 1 + 14);  // "All" and the groups up to the first one past the room
    for (auto it = measured.cbegin(); it != measured.cend(); ++it) EXPECT_EQ(it.value(), 1) << it.key().toStdString();
}

}  // namespace
}  // namespace oxlen
