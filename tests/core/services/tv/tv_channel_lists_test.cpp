/*
 * Checks how a live TV selection turns into channels, how channels get unique numbers, how labels
 * and quality tags are read from names, and which programme is running or next. An optional key
 * makes the selection: no key means all channels, a My list or saved-list key means the ids passed
 * with it, and other text is a group name. Most tests are tables whose rows print their name or
 * input on failure.
 */
#include "core/services/tv/tv_channel_lists.h"
#include "core/services/tv/tv_labels.h"
#include "core/services/tv/tv_programs.h"
#include "support/items.h"
#include "support/qstring_printer.h"
#include "support/scoped_time_zone.h"

#include <gtest/gtest.h>

namespace oxlen {
namespace {

// Builds a live item. The number 0 stands for a channel without a number, which the numbering
// tests rely on.
MediaItemPtr numbered(const QString& id, int number, const QString& group = {}) {
    auto data = test::itemData(id, MediaKind::live, {.group = group});
    data.channelNumber = number;
    return makeItem(data);
}

// Keeps order and repeats, so comparing the ids checks both.
QStringList idsOf(const MediaList& items) {
    QStringList out;
    for (const auto& item : items) out << item->id();
    return out;
}

TEST(LiveChannelLists, SelectionKeysPickTheirChannels) {
    const MediaList live = {numbered("a", 0, "News"), numbered("b", 0, "Sport"), numbered("c", 0, "News")};
    struct Case {
        const char* name;
        std::optional<QString> key;
        // Ids count only together with a list key: the first row passes "c" without a key and
        // still expects all three channels.
        QStringList ids;
        QStringList expected;
    } cases[] = {
        {"all", std::nullopt, {"c"}, {"a", "b", "c"}},
        {"group", QStringLiteral("News"), {}, {"a", "c"}},
        {"group no item has", QStringLiteral("Kids"), {}, {}},
        {"my list in id order, unknown skipped, repeats kept", liveMyListKey(), {"c", "x", "a", "c"}, {"c", "a", "c"}},
        {"saved list matching nothing", liveSavedListKey("l1"), {"x"}, {}},
        // A group literally named "fav" is not My list: the keys start with NUL.
        {"group named like the key", QStringLiteral("fav"), {"a"}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(idsOf(tvLiveChannelsOf(live, c.ids, c.key)), c.expected) << c.name;
}

TEST(LiveChannelLists, ExtraListIdIsReadOnlyFromSavedListKeys) {
    EXPECT_EQ(tvExtraListIdOf(liveSavedListKey("abc")), QStringLiteral("abc"));
    // Without the leading NUL this is the name of a group, so it yields no list id.
    EXPECT_EQ(tvExtraListIdOf(QStringLiteral("list:abc")), std::nullopt);
    EXPECT_EQ(tvExtraListIdOf(liveMyListKey()), std::nullopt);
    EXPECT_EQ(tvExtraListIdOf(std::nullopt), std::nullopt);
}

TEST(LiveChannelLists, SavedListsWithoutLiveChannelsGetNoEntry) {
    const MediaList live = {numbered("a", 0), numbered("b", 0)};
    // No live item has the id m1, so l1 gets no entry. l2 loses "gone" and keeps its own order, b
    // before a, although a comes first among the live items.
    const std::vector<SavedList> lists = {{"l1", "Movies", {"m1"}}, {"l2", "Mine", {"b", "gone", "a"}}};
    const auto extra = tvLiveExtraLists(live, lists);
    // This has to stop the test on failure, because the next lines read element 0.
    ASSERT_EQ(extra.size(), 1u);
    EXPECT_EQ(extra[0].list.id, QStringLiteral("l2"));
    EXPECT_EQ(idsOf(extra[0].channels), (QStringList{"b", "a"}));
    EXPECT_TRUE(tvLiveExtraLists(live, {}).empty());
}

// The highest kept number has to be known before a new one is handed out. With 5, 0, 5 and 12 it
// is 12, so b gets 13 and the second 5 becomes 14, even though 12 comes last in the list. The
// first item with a number keeps it.
TEST(LiveChannelLists, ChannelNumbersAreUnique) {
    struct Case {
        const char* name;
        MediaList items;
        QHash<QString, int> expected;
    } cases[] = {
        {"empty", {}, {}},
        {"none numbered", {numbered("a", 0), numbered("b", 0), numbered("c", 0)}, {{"a", 1}, {"b", 2}, {"c", 3}}},
        {"taken number counts on from the highest",
         {numbered("a", 5), numbered("b", 0), numbered("c", 5), numbered("d", 12)},
         {{"a", 5}, {"b", 13}, {"c", 14}, {"d", 12}}},
        {"10000 is no number", {numbered("a", 10000), numbered("b", 3)}, {{"a", 4}, {"b", 3}}},
        // The repeat's own number is not looked at; its position advances the counter.
        {"repeated id", {numbered("a", 0), numbered("a", 7), numbered("b", 0)}, {{"a", 1}, {"b", 3}}},
    };
    for (const auto& c : cases) EXPECT_EQ(tvChannelNumbers(c.items), c.expected) << c.name;
}

// Symbols and spaces are cut from both ends, while those inside stay, as in "A | B". A label made
// of symbols alone loses just its spaces, so there is still something to show.
TEST(LiveChannelLabels, DecorationLeavesBothEnds) {
    struct Case {
        QString label;
        QString expected;
    } cases[] = {
        {"★★ SPORT ★★", "SPORT"},
        {"|| TR: NEWS ||", "TR: NEWS"},
        {"━━━", "━━━"},
        {"  ━━━  ", "━━━"},
        {"A | B", "A | B"},
        {QStringLiteral("\u2605\uFE0F Kids \u2605\uFE0F"), "Kids"},
        // A variation selector after a letter is part of the name.
        {QStringLiteral("Kids\uFE0F"), QStringLiteral("Kids\uFE0F")},
        {"Plain", "Plain"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(tvDisplayLabel(c.label), c.expected) << c.label.toStdString();
}

// A tag counts when no letter or digit touches it, letters outside ASCII included: "TV8HD" and
// "ÇHD" give nothing. The result is in capitals whatever the name uses.
TEST(LiveChannelLabels, QualityTagIsAWholeWord) {
    struct Case {
        QString name;
        std::optional<QString> expected;
    } cases[] = {
        {"Sky Sports uhd", QStringLiteral("UHD")},
        {"news 4k", QStringLiteral("4K")},
        {"Movies FHD", QStringLiteral("FHD")},
        {"HDMI Channel", std::nullopt},
        {"TV8HD", std::nullopt},
        {"Kanal SD (backup)", QStringLiteral("SD")},
        {"ÇHD", std::nullopt},
        {"Plain", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(desktopChannelQuality(c.name), c.expected) << c.name.toStdString();
}

TEST(LivePrograms, RunningAndNextProgramme) {
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    const TvPrograms programs = {{"A", t0, t0.addSecs(600), {}}, {"B", t0.addSecs(600), t0.addSecs(1200), {}}};
    EXPECT_EQ(tvProgramAt(&programs, t0)->title, QStringLiteral("A"));
    EXPECT_EQ(tvProgramAt(&programs, t0.addSecs(600))->title, QStringLiteral("B"));  // the end is not inside
    EXPECT_FALSE(tvProgramAt(&programs, t0.addSecs(1200)));
    // The next programme is the one that starts later than the given time. At t0 A has already
    // begun, so the answer is B.
    EXPECT_EQ(tvProgramAfter(&programs, t0)->title, QStringLiteral("B"));
    EXPECT_FALSE(tvProgramAfter(&programs, t0.addSecs(600)));
    // A null list gives no programme, so a caller without guide data needs no check of its own.
    EXPECT_FALSE(tvProgramAt(nullptr, t0));
    EXPECT_FALSE(tvProgramAfter(nullptr, t0));
}

TEST(ChannelListTables, ChannelsOfASelection) {
    const MediaList live = {numbered("a", 0, "News"), numbered("b", 0, "Sport"), numbered("c", 0, "News")};
    struct Case {
        const char* what;
        std::optional<QString> key;
        // The group row passes "c" here and still expects a and c, which shows that ids do not
        // narrow a group.
        QStringList ids;
        QStringList expected;
    };
    const Case cases[] = {
        {"all channels", std::nullopt, {}, {"a", "b", "c"}},
        {"a group, in live order", QStringLiteral("News"), {"c"}, {"a", "c"}},
        {"a group no item has", QStringLiteral("Kids"), {}, {}},
        {"My list in its order, unknown ids skipped, repeats kept",
         liveMyListKey(),
         {"c", "x", "a", "c"},
         {"c", "a", "c"}},
        {"a saved list", liveSavedListKey("l1"), {"b"}, {"b"}},
        {"a saved list of no live item", liveSavedListKey("l1"), {"m1", "m2"}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(idsOf(tvLiveChannelsOf(live, c.ids, c.key)), c.expected) << c.what;

    EXPECT_EQ(tvExtraListIdOf(liveSavedListKey("abc")), std::optional<QString>("abc"));
    EXPECT_EQ(tvExtraListIdOf(liveMyListKey()), std::nullopt);
    EXPECT_EQ(tvExtraListIdOf(QStringLiteral("list:abc")), std::nullopt) << "a group named like a key";
    EXPECT_EQ(tvExtraListIdOf(std::nullopt), std::nullopt);
}

TEST(ChannelListTables, SavedListsWithoutLiveChannelsGetNoChip) {
    // A later item with the same id replaces the earlier one.
    const MediaItemPtr replaced = numbered("a", 7);
    // The id a occurs twice, first without a number and then as the item with number 7.
    const MediaList live = {numbered("a", 0), numbered("b", 0), replaced};
    const std::vector<SavedList> lists = {
        {"l1", "Films", {"m1"}}, {"l2", "Mixed", {"m1", "b", "a"}}, {"l3", "Empty", {}}};
    const auto chips = tvLiveExtraLists(live, lists);
    ASSERT_EQ(chips.size(), 1u);
    EXPECT_EQ(chips[0].list.id, "l2");
    EXPECT_EQ(idsOf(chips[0].channels), (QStringList{"b", "a"}));
    // The id cannot tell the two items named a apart, so the item itself is compared and has to be
    // the later one.
    EXPECT_EQ(chips[0].channels[1], replaced);
    EXPECT_TRUE(tvLiveExtraLists(live, {}).empty());
}

// The limit of 9999 holds for numbers read from items, not for those handed out: next to a channel
// 9999, an item with 10000 counts as unnumbered and is then given 10000 by the counter. In the
// last row b gets 4, the repeat of a uses up 5, and c gets 6.
TEST(ChannelListTables, ChannelNumbersAreUniquePerId) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, int>> items;
        QHash<QString, int> expected;
    };
    const Case cases[] = {
        {"empty", {}, {}},
        {"all without a number", {{"a", 0}, {"b", 0}, {"c", 0}}, {{"a", 1}, {"b", 2}, {"c", 3}}},
        {"kept, repeated and missing numbers",
         {{"a", 5}, {"b", 0}, {"c", 5}, {"d", 12}},
         {{"a", 5}, {"b", 13}, {"c", 14}, {"d", 12}}},
        {"10000 counts as none", {{"a", 10000}, {"b", 9999}}, {{"a", 10000}, {"b", 9999}}},
        {"a repeated id keeps its first number but still advances the counter",
         {{"a", 3}, {"b", 0}, {"a", 0}, {"c", 0}},
         {{"a", 3}, {"b", 4}, {"c", 6}}},
    };
    for (const auto& c : cases) {
        MediaList items;
        for (const auto& [id, number] : c.items) items.push_back(numbered(QString::fromLatin1(id), number));
        EXPECT_EQ(tvChannelNumbers(items), c.expected) << c.what;
    }
}

// Non-breaking and ideographic spaces, bullets and angle brackets are trimmed too, while emoji
// such as the heart and the clapper board belong to the name. A variation selector at the very
// start has no decoration before it, so it stays, and so does the space after it.
TEST(ChannelListTables, DisplayLabelsLoseTheirDecoration) {
    struct Case {
        QString label;
        QString expected;
    };
    const Case cases[] = {
        {"★★ SPORT ★★", "SPORT"},
        {"|| TR: NEWS ||", "TR: NEWS"},
        {"━━━", "━━━"},
        {"  ━━━  ", "━━━"},
        {"A | B", "A | B"},
        {"NEWS", "NEWS"},
        {"\u00A0\u3000•· Film >>", "Film"},
        // A variation selector goes only with the decoration before it.
        {"\u2605\uFE0F Kids \u2605\uFE0F", "Kids"},
        {"Kids \u2764\uFE0F", "Kids \u2764\uFE0F"},
        {"\uFE0F Kids", "\uFE0F Kids"},
        {"\U0001F3AC Films ==", "\U0001F3AC Films"},
    };
    for (const auto& c : cases) EXPECT_EQ(tvDisplayLabel(c.label), c.expected) << c.label.toStdString();
}

// A name with two tags yields one: "4K UHD" gives 4K. Digits of other scripts count as digits, so
// the Arabic three in the last row keeps its HD from being a whole word.
TEST(ChannelListTables, QualityTagOfAName) {
    struct Case {
        QString name;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"Sky Sports uhd", "UHD"},
        {"news 4k", "4K"},
        {"Film FHD", "FHD"},
        {"BBC HD", "HD"},
        {"TRT SD", "SD"},
        {"HDMI Channel", {}},
        {"TV8HD", {}},
        {"Kanal Ğhd", {}},
        {"(hd)", "HD"},
        {"4K UHD", "4K"},
        {"plain", {}},
        {"HD٣", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(desktopChannelQuality(c.name), c.expected) << c.name.toStdString();
}

TEST(ChannelListTables, NowNextAndTheGuideClock) {
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1710504000, Qt::UTC);
    const TvPrograms programs = {{"A", t0, t0.addSecs(1800), {}}, {"B", t0.addSecs(1800), t0.addSecs(3600), {}}};
    EXPECT_EQ(tvProgramAt(&programs, t0)->title, "A");
    EXPECT_EQ(tvProgramAt(&programs, t0.addSecs(1800))->title, "B") << "at its end a programme is over";
    EXPECT_EQ(tvProgramAt(&programs, t0.addSecs(3600)), std::nullopt);
    EXPECT_EQ(tvProgramAt(&programs, t0.addSecs(-1)), std::nullopt);
    EXPECT_EQ(tvProgramAt(nullptr, t0), std::nullopt);
    EXPECT_EQ(tvProgramAfter(&programs, t0)->title, "B");
    // One second before t0 nothing is running, yet A is next: a next programme does not depend on
    // a current one.
    EXPECT_EQ(tvProgramAfter(&programs, t0.addSecs(-1))->title, "A");
    EXPECT_EQ(tvProgramAfter(&programs, t0.addSecs(1800)), std::nullopt);
    EXPECT_EQ(tvProgramAfter(nullptr, t0), std::nullopt);

    // The clock text is in local time, so the zone is fixed before it is checked. Otherwise the
    // last result would vary with the machine.
    test::ScopedTimeZone zone("Europe/Istanbul");
    EXPECT_EQ(formatTvClock(QDateTime(QDate(2024, 3, 5), QTime(9, 5))), "09:05");
    // Seconds are cut off, not rounded, so 23:30:59 stays 23:30.
    EXPECT_EQ(formatTvClock(QDateTime(QDate(2024, 3, 5), QTime(23, 30, 59))), "23:30");
    // This instant is 12:00 UTC on 15 March 2024. Istanbul is three hours ahead, which gives
    // 15:00.
    EXPECT_EQ(formatTvClock(QDateTime::fromSecsSinceEpoch(1710504000, Qt::UTC)), "15:00") << "local time";
}

}  // namespace
}  // namespace oxlen
