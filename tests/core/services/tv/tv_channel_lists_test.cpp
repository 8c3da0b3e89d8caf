#include "core/services/tv/tv_channel_lists.h"
#include "core/services/tv/tv_labels.h"
#include "core/services/tv/tv_programs.h"
#include "support/items.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace oxlen {
namespace {

MediaItemPtr numbered(const QString& id, int number, const QString& group = {}) {
    auto data = test::itemData(id, MediaKind::live, {.group = group});
    data.channelNumber = number;
    return makeItem(data);
}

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
    EXPECT_EQ(tvExtraListIdOf(QStringLiteral("list:abc")), std::nullopt);
    EXPECT_EQ(tvExtraListIdOf(liveMyListKey()), std::nullopt);
    EXPECT_EQ(tvExtraListIdOf(std::nullopt), std::nullopt);
}

TEST(LiveChannelLists, SavedListsWithoutLiveChannelsGetNoEntry) {
    const MediaList live = {numbered("a", 0), numbered("b", 0)};
    const std::vector<SavedList> lists = {{"l1", "Movies", {"m1"}}, {"l2", "Mine", {"b", "gone", "a"}}};
    const auto extra = tvLiveExtraLists(live, lists);
    ASSERT_EQ(extra.size(), 1u);
    EXPECT_EQ(extra[0].list.id, QStringLiteral("l2"));
    EXPECT_EQ(idsOf(extra[0].channels), (QStringList{"b", "a"}));
    EXPECT_TRUE(tvLiveExtraLists(live, {}).empty());
}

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
    EXPECT_EQ(tvProgramAfter(&programs, t0)->title, QStringLiteral("B"));
    EXPECT_FALSE(tvProgramAfter(&programs, t0.addSecs(600)));
    EXPECT_FALSE(tvProgramAt(nullptr, t0));
    EXPECT_FALSE(tvProgramAfter(nullptr, t0));
}

}  // namespace
}  // namespace oxlen
