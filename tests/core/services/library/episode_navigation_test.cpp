#include "core/services/library/episode_navigation.h"
#include "support/qstring_printer.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace oxlen;

namespace {

MediaItemPtr ep(const QString& name, const QString& group = {}, const QString& id = {}) {
    MediaItemData d;
    d.id = id.isEmpty() ? name : id;
    d.name = name;
    d.group = group;
    d.kind = MediaKind::episode;
    d.parentId = QStringLiteral("s");
    return makeItem(d);
}

TEST(EpisodeNavigation, NumbersFromNamesAndGroups) {
    const struct {
        const char* name;
        const char* group;
        int season;
        int episode;
    } cases[] = {
        {"Show S02E05", "", 2, 5},
        {"show s1e10", "", 1, 10},
        {"1X02", "", 1, 0},
        {"1x10", "", 1, 10},
        {"5. Bölüm", "", 1, 5},
        {"BÖLÜM 12", "", 1, 12},
        {"bolum 3", "", 1, 3},
        {"Episode: 3", "", 1, 3},
        {"Ep.4", "", 1, 4},
        {"Folge 7", "", 1, 7},
        {"Deep 5", "", 1, 0},
        {"S03E04", "2. Sezon", 2, 4},
        {"Folge 1", "Staffel 3", 3, 1},
        {"Nothing", "", 1, 0},
        {"Finale", "Bölüm 8", 1, 8},
        {"SEASON 04 x", "", 4, 0},
        {"3.\u00A0Sezon", "", 3, 0},          // no-break space is ECMAScript white space
        {"Bölüm\u20287", "", 1, 7},           // so is the line separator
        {"\u017Feason 4", "", 1, 0},          // long s is not s without Unicode mode
        {"EP\u0130SODE 6", "", 1, 0},         // dotted capital I is not i
        {"Episode \u0663", "", 1, 0},         // Arabic-Indic digits are not \d
        {"S1E01 Bölüm 9", "", 1, 1},          // the first pattern that matches wins
        {"007x0009", "", 7, 0},               // \d{1,3} finds "000" after "07x": first match
    };
    for (const auto& c : cases) {
        const auto item = ep(QString::fromUtf8(c.name), QString::fromUtf8(c.group));
        EXPECT_EQ(EpisodeNavigation::parseSeasonNumber(*item), c.season) << c.name << " / " << c.group;
        EXPECT_EQ(EpisodeNavigation::parseEpisodeNumber(*item), c.episode) << c.name << " / " << c.group;
    }
}

TEST(EpisodeNavigation, SortIsStableAndByFirstOccurrence) {
    auto a = ep("Intro", "", "a");
    auto b = ep("Outro", "", "b");
    auto e2 = ep("S01E02");
    auto e1 = ep("S01E01");
    auto s2 = ep("S02E01");
    const MediaList sorted = EpisodeNavigation::sortEpisodes({s2, a, e2, b, a, e1});
    const MediaList expected{a, a, b, e1, e2, s2};
    ASSERT_EQ(sorted.size(), expected.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(sorted[i], expected[i]) << i;
}

TEST(EpisodeNavigation, NextAndPrevious) {
    auto e1 = ep("S01E01"), e2 = ep("S01E02"), e3 = ep("S01E03");
    const MediaList list{e3, e1, e2};
    EXPECT_EQ(EpisodeNavigation::findNextEpisode(*e1, list), e2);
    EXPECT_EQ(EpisodeNavigation::findPreviousEpisode(*e2, list), e1);
    EXPECT_EQ(EpisodeNavigation::findNextEpisode(*e3, list), nullptr);
    EXPECT_EQ(EpisodeNavigation::findPreviousEpisode(*e1, list), nullptr);
    EXPECT_EQ(EpisodeNavigation::findNextEpisode(*ep("S01E01", "", "S01E01"), list), e2);  // by id
    EXPECT_EQ(EpisodeNavigation::findNextEpisode(*ep("other"), list), nullptr);
    MediaItemData movie;
    movie.id = "S01E01";
    movie.kind = MediaKind::movie;
    EXPECT_EQ(EpisodeNavigation::findNextEpisode(MediaItem(movie), list), nullptr);
}

TEST(EpisodeNavigation, EpisodeToContinue) {
    auto e1 = ep("S01E01"), e2 = ep("S01E02"), e3 = ep("S01E03");
    QHash<QString, qint64> positions{{"S01E01", 5000}, {"S01E03", 9000}};
    QSet<QString> watched;
    auto isWatched = [&](const MediaItem& i) { return watched.contains(i.id()); };
    auto position = [&](const MediaItem& i) { return positions.value(i.id(), 0); };
    const MediaList list{e1, e2, e3};
    EXPECT_EQ(EpisodeNavigation::latestInProgressEpisode(list, isWatched, position, {"S01E01"}), e1);
    EXPECT_EQ(EpisodeNavigation::latestInProgressEpisode(list, isWatched, position, {}), e3);
    watched.insert("S01E03");
    EXPECT_EQ(EpisodeNavigation::latestInProgressEpisode(list, isWatched, position, {"S01E03"}), e1);
    watched.insert("S01E01");
    EXPECT_EQ(EpisodeNavigation::latestInProgressEpisode(list, isWatched, position, {}), nullptr);
}

}  // namespace
