#include "core/services/library/series_resume_target.h"

#include "support/items.h"
#include "support/qstring_printer.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace oxlen;

namespace {

MediaItemPtr ep(const QString& id, const QString& name) {
    return test::episode(id, "s", {.name = name});
}

// Stored out of order: navigation order is e1, e2, e3, e4 (season 1), then f1 (season 2).
const std::shared_ptr<const MediaList> kEpisodes = std::make_shared<const MediaList>(
    MediaList{ep("e3", "Show S01E03"), ep("e1", "Show S01E01"), ep("f1", "Show S02E01"), ep("e2", "Show S01E02"),
              ep("e4", "Show S01E04")});

TEST(SeriesResumeTarget, PicksTheEpisodeToStart) {
    const QStringList all{"e1", "e2", "e3", "e4", "f1"};
    const struct {
        const char* name;
        QSet<QString> watched;
        QStringList recent;
        QHash<QString, qint64> positions;
        QString episode;
        bool resume;
        qint64 position;
    } cases[] = {
        {"nothing stored: the first", {}, {}, {}, "e1", false, 0},
        {"in progress without recent ids", {}, {}, {{"e3", 600000}}, "e3", true, 600000},
        {"recent ids win over navigation order", {}, {"e1", "e3"}, {{"e1", 5000}, {"e3", 9000}}, "e1", true, 5000},
        {"a watched episode with a position is not in progress", {"e2"}, {}, {{"e2", 5000}}, "e1", false, 0},
        {"0 ms is no progress", {}, {}, {{"e2", 0}}, "e1", false, 0},
        {"1 ms is progress", {}, {}, {{"e2", 1}}, "e2", true, 1},
        {"after the most recently played watched one", {"e1", "e2"}, {"e2", "e1"}, {}, "e3", false, 0},
        {"the most recent one unwatched: the first", {"e1"}, {"e2", "e1"}, {}, "e1", false, 0},
        {"the last watched and played most recently: the first", {"f1"}, {"f1"}, {}, "e1", false, 0},
        {"all watched: the first", QSet<QString>(all.begin(), all.end()), {"e2"}, {}, "e1", false, 0},
        {"recent ids of other series are skipped", {"e4"}, {"x9", "e4"}, {}, "f1", false, 0},
    };
    for (const auto& c : cases) {
        const IsWatched isWatched = [&](const MediaItem& e) { return c.watched.contains(e.id()); };
        const SeriesResumeTargetPtr t = seriesResumeTarget(*kEpisodes, isWatched, c.recent, c.positions);
        ASSERT_TRUE(t) << c.name;
        EXPECT_EQ(t->episode->id(), c.episode) << c.name;
        EXPECT_EQ(t->resume, c.resume) << c.name;
        EXPECT_EQ(t->position, c.position) << c.name;
    }
    EXPECT_FALSE(seriesResumeTarget({}, [](const MediaItem&) { return false; }, {}, {}));
}

TEST(SeriesResumeTarget, CacheRecomputesOnlyForChangedInputs) {
    SeriesResumeTargetCache cache;
    QSet<QString> watched;
    const IsWatched isWatched = [&](const MediaItem& e) { return watched.contains(e.id()); };
    EXPECT_FALSE(cache.resolve(std::make_shared<const MediaList>(), isWatched, {}, {}));

    const QHash<QString, qint64> positions{{"e2", 3000}};
    const SeriesResumeTargetPtr first = cache.resolve(kEpisodes, isWatched, {"e2"}, positions);
    EXPECT_EQ(cache.resolve(kEpisodes, isWatched, {"e2"}, positions).get(), first.get());
    // An equal copy of the list is another list.
    EXPECT_NE(cache.resolve(std::make_shared<const MediaList>(*kEpisodes), isWatched, {"e2"}, positions).get(),
              first.get());
    const SeriesResumeTargetPtr again = cache.resolve(kEpisodes, isWatched, {"e2"}, positions);
    watched.insert("e2");
    const SeriesResumeTargetPtr afterWatch = cache.resolve(kEpisodes, isWatched, {"e2"}, positions);
    EXPECT_NE(afterWatch.get(), again.get());
    EXPECT_EQ(afterWatch->episode->id(), "e3");
    EXPECT_NE(cache.resolve(kEpisodes, isWatched, {"e1"}, positions).get(), afterWatch.get());
}

TEST(SeriesResumeTarget, CacheTellsHugePositionsApart) {
    // Positions whose doubled value would overflow: position 2^62 watched and 2^62 + ... must not
    // collide with another pair.
    const qint64 big = qint64(1) << 62;
    SeriesResumeTargetCache cache;
    const auto one = std::make_shared<const MediaList>(MediaList{ep("e1", "Show S01E01"), ep("e2", "Show S01E02")});
    bool e1Watched = false;
    const IsWatched isWatched = [&](const MediaItem& e) { return e.id() == "e1" && e1Watched; };
    const SeriesResumeTargetPtr a = cache.resolve(one, isWatched, {}, {{"e1", big + 1}});
    // (2^62 + 1) * 2 + 0 and (-2^62 + 1) * 2 + 0 wrap onto the same 64-bit value.
    const SeriesResumeTargetPtr b = cache.resolve(one, isWatched, {}, {{"e1", -big + 1}});
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->episode->id(), "e1");
    EXPECT_EQ(b->episode->id(), "e1");
    EXPECT_FALSE(b->resume) << "a negative position is no progress";
}

TEST(SeriesResumeTarget, GroupsSeasonsAndNumbers) {
    const MediaList episodes{ep("c1", "Show Season 3 Again"), ep("b7", "Show S02E07"), ep("a2", "Show Season 1 Second"),
                             ep("c1", "Show Season 3 Again"), ep("a1", "Show Season 1 First")};
    const EpisodeGroups groups(episodes);
    std::vector<int> seasons;
    std::vector<std::vector<int>> numbers;
    for (const auto& [season, list] : groups.seasons()) {
        seasons.push_back(season);
        numbers.emplace_back();
        for (const MediaItemPtr& e : list) numbers.back().push_back(groups.numberOf(*e));
    }
    EXPECT_EQ(seasons, (std::vector<int>{1, 2, 3}));
    // Untitled episodes count 1, 2, ... in navigation order; a number in the title is kept; an id
    // listed twice in a season is listed twice and keeps its first place.
    EXPECT_EQ(numbers, (std::vector<std::vector<int>>{{1, 2}, {7}, {1, 1}}));
    // An episode that was not grouped has no place: 1.
    EXPECT_EQ(groups.numberOf(*ep("zz", "Show Season 4 Lost")), 1);
}

}  // namespace
