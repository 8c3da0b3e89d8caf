#include "core/services/catalog/catalog_filter.h"

#include "catalog_items.h"
#include "support/qstring_printer.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace oxlen;
using oxlen::test::idsOf;
using oxlen::test::listOf;
using oxlen::test::vod;

namespace {

// A dozen items covering the year texts, genre spellings and ratings the filter reads.
std::shared_ptr<const MediaList> fixture() {
    return listOf({
        vod("a", {.year = "1999", .genre = "Action, Drama / Comedy|Action", .rating = 7.0}),
        vod("b", {.year = "2008-05-01", .genre = "drama", .rating = 8.5}),
        vod("c", {.year = "12005", .genre = "Comedy"}),
        vod("d", {.year = "1899", .genre = "Horror;Drama", .rating = 6.9}),
        vod("e", {.genre = " ; , "}),
        vod("f", {.year = "2015", .genre = "Drama", .rating = 5.0}),
        vod("g", {.year = "2009", .rating = 9.1}),
        vod("s1", {.year = "2019", .genre = "Action", .kind = MediaKind::series}),
        vod("s1e1", {.parentId = QString("s1"), .kind = MediaKind::episode}),
    });
}

TEST(CatalogFilter, EmptyIsOneInactiveFilterAndApplyAnswersItsInput) {
    const CatalogFilterPtr& empty = CatalogFilter::empty();
    EXPECT_EQ(empty.get(), CatalogFilter::empty().get());
    EXPECT_EQ(empty->activeCount(), 0);
    EXPECT_FALSE(empty->isActive());
    const auto items = fixture();
    EXPECT_EQ(empty->apply(items, {}, {}).get(), items.get());
    // Setting "any" and "not downloaded only" explicitly is still no criterion.
    const CatalogFilterPtr same = empty->copyWith({.watch = WatchFilter::any, .downloadedOnly = false});
    EXPECT_NE(same.get(), empty.get());
    EXPECT_FALSE(same->isActive());
    EXPECT_EQ(same->apply(items, {"a"}, {"a"}).get(), items.get());
}

TEST(CatalogFilter, CopyWithSetsKeepsAndClears) {
    const CatalogFilterPtr all = CatalogFilter::empty()->copyWith({.genre = std::optional<QString>("drama"),
                                                                   .decade = std::optional<int>(1990),
                                                                   .minRating = std::optional<double>(7.0),
                                                                   .watch = WatchFilter::unwatched,
                                                                   .downloadedOnly = true});
    EXPECT_EQ(all->activeCount(), 5);
    const CatalogFilterPtr kept = all->copyWith({});
    EXPECT_EQ(kept->genre(), QString("drama"));
    EXPECT_EQ(kept->decade(), 1990);
    EXPECT_EQ(kept->minRating(), 7.0);
    EXPECT_EQ(kept->watch(), WatchFilter::unwatched);
    EXPECT_TRUE(kept->downloadedOnly());
    const CatalogFilterPtr cleared = all->copyWith(
        {.genre = std::optional<QString>(), .decade = std::optional<int>(), .minRating = std::optional<double>()});
    EXPECT_FALSE(cleared->genre());
    EXPECT_FALSE(cleared->decade());
    EXPECT_FALSE(cleared->minRating());
    EXPECT_EQ(cleared->activeCount(), 2);
    EXPECT_EQ(all->activeCount(), 5) << "the original is unchanged";
}

TEST(CatalogFilter, ApplyKeepsItemsPassingEveryCriterion) {
    const auto items = fixture();
    const QSet<QString> watched{"a", "s1"};
    const QSet<QString> downloaded{"b", "f"};
    const struct {
        const char* name;
        CatalogFilterChanges changes;
        QStringList kept;
    } cases[] = {
        // Tokens of "Action, Drama / Comedy|Action" include drama; "drama" alone too.
        {"genre drama", {.genre = std::optional<QString>("drama")}, {"a", "b", "d", "f"}},
        {"genre with a capital never matches", {.genre = std::optional<QString>("Drama")}, {}},
        {"genre comedy", {.genre = std::optional<QString>("comedy")}, {"a", "c"}},
        {"decade 2000: 2008-05-01, 12005 and 2009", {.decade = std::optional<int>(2000)}, {"b", "c", "g"}},
        {"decade 2010 keeps 2015 and 2019", {.decade = std::optional<int>(2010)}, {"f", "s1"}},
        {"1899 has no year", {.decade = std::optional<int>(1890)}, {}},
        {"minimum 7 keeps exactly 7.0, drops unrated", {.minRating = std::optional<double>(7.0)}, {"a", "b", "g"}},
        {"watched", {.watch = WatchFilter::watched}, {"a", "s1"}},
        {"unwatched", {.watch = WatchFilter::unwatched}, {"b", "c", "d", "e", "f", "g", "s1e1"}},
        {"downloaded only", {.downloadedOnly = true}, {"b", "f"}},
        {"all in order: drama, 2000s, downloaded",
         {.genre = std::optional<QString>("drama"), .decade = std::optional<int>(2000), .downloadedOnly = true},
         {"b"}},
    };
    for (const auto& c : cases) {
        const CatalogFilterPtr filter = CatalogFilter::empty()->copyWith(c.changes);
        const SharedMediaList out = filter->apply(items, downloaded, watched);
        EXPECT_NE(out.get(), items.get()) << c.name;
        EXPECT_EQ(idsOf(*out), c.kept) << c.name;
    }
}

TEST(CatalogFilter, YearScannerFindsWhatTheYearPatternFinds) {
    const QRegularExpression pattern("(?:19|20)\\d{2}");
    const struct {
        QString text;
        std::optional<int> year;
    } cases[] = {
        {"1999", 1999},      {"2019-05-01", 2019},
        {"12005", 2005},     {"1899", std::nullopt},
        {"", std::nullopt},  {"199", std::nullopt},
        {"19a9 2001", 2001}, {"1920s", 1920},
        {"x2099y", 2099},    {"20\u0661\u0662", std::nullopt},  // Arabic-Indic digits are no \d here
        {"Ç 2003", 2003},    {"219991", 1999},
        {"2000", 2000},      {"1900", 1900},
        {"18992000", 2000},  // 1899 is no year; the match starts after it
    };
    for (const auto& c : cases) {
        const QRegularExpressionMatch m = pattern.match(c.text);
        const std::optional<int> expected = m.hasMatch() ? std::optional<int>(m.captured().toInt()) : std::nullopt;
        EXPECT_EQ(CatalogFilter::yearIn(c.text.toUtf8()), expected) << c.text.toStdString();
        EXPECT_EQ(CatalogFilter::yearOf(*vod("x", {.year = c.text})), expected) << c.text.toStdString();
    }
}

TEST(CatalogFilter, GenreChoicesByCountThenKeyWithTheFirstSpelling) {
    EXPECT_TRUE(CatalogFilter::genresOf({}).empty());
    EXPECT_TRUE(CatalogFilter::genresOf({vod("a"), vod("b", {.genre = " | "})}).empty());
    const MediaList three{vod("a", {.genre = "Drama"}), vod("b", {.genre = "drama, Action"}),
                          vod("c", {.genre = "Action"})};
    const std::vector<GenreChoice> expected{{"action", "Action"}, {"drama", "Drama"}};
    EXPECT_EQ(CatalogFilter::genresOf(three), expected);
    EXPECT_EQ(CatalogFilter::genreTokens("Action, Drama / Comedy|Action"),
              (QSet<QString>{"action", "drama", "comedy"}));

    // 45 genres, genre i met i + 1 times: the 40 most frequent, most frequent first.
    MediaList many;
    for (int i = 0; i < 45; ++i)
        for (int k = 0; k <= i; ++k)
            many.push_back(vod(QString("g%1-%2").arg(i).arg(k), {.genre = QString("G%1").arg(i, 2, 10, QChar('0'))}));
    const std::vector<GenreChoice> choices = CatalogFilter::genresOf(many);
    ASSERT_EQ(choices.size(), 40u);
    EXPECT_EQ(choices.front(), (GenreChoice{"g44", "G44"}));
    EXPECT_EQ(choices.back(), (GenreChoice{"g05", "G05"}));
}

TEST(CatalogFilter, DecadesNewestFirst) {
    const MediaList items{vod("a", {.year = "1999"}), vod("b", {.year = "2003"}), vod("c", {.year = "2008-05-01"}),
                          vod("d"), vod("e", {.year = "1899"})};
    EXPECT_EQ(CatalogFilter::decadesOf(items), (std::vector<int>{2000, 1990}));
    EXPECT_TRUE(CatalogFilter::decadesOf({}).empty());
}

TEST(CatalogFilter, WithParentsAddsTheSeriesOfWatchedEpisodesOnly) {
    const MediaList items{vod("e1", {.parentId = QString("s1"), .kind = MediaKind::episode}),
                          vod("e2", {.parentId = QString("s2"), .kind = MediaKind::episode}),
                          vod("s1", {.parentId = QString("root"), .kind = MediaKind::series})};
    // e2 is not watched; s1 is added from e1, but its own parent is not (only the given ids count).
    EXPECT_EQ(CatalogFilter::withParents({"e1", "m"}, items), (QSet<QString>{"e1", "m", "s1"}));
    EXPECT_TRUE(CatalogFilter::withParents({}, items).isEmpty());
}

}  // namespace
