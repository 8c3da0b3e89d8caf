// The home's numbers and derived lists: shelf slots, the continue card's bar and label in the
// three languages, the featured title's face and meta, the newest selection against the full
// newest sort and the "vizyon" candidates.
#include "core/services/catalog/home_cards.h"
#include "core/services/catalog/home_candidates.h"

#include "core/services/catalog/catalog_sort.h"
#include "l10n/app_localizations.h"

#include "catalog_items.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace oxlen {
namespace {

using test::idsOf;
using test::vod;

// A shelf of n cards needs n card widths and n - 1 gaps of 14 px, and the result is held within
// the shelf's own minimum and maximum. At 1008 px, seven picks of 132 px fit exactly, while
// continue cards of 240 px fit four times (1002 px) and a fifth would need 1256.
TEST(HomeCards, ShelfColumnsFollowTheWidthWithinEachShelfsBounds) {
    struct Case {
        double width;
        int continueSlots, picks, channels, series;
    };
    const Case cases[] = {
        {0, 2, 5, 4, 3},                     // nothing fits: the minimum
        {-50, 2, 5, 4, 3},                   // a negative width is no width
        {400, 2, 5, 4, 3},                   //
        {2000, 6, 12, 8, 6},                 //
        {1e12, 6, 12, 8, 6},                 // no overflow into the minimum
        {3 * 240 + 2 * 14, 3, 5, 4, 3},      // exactly three continue cards and two gaps
        {3 * 240 + 2 * 14 - 1, 2, 5, 4, 3},  // a pixel less
        {7 * 132 + 6 * 14, 4, 7, 4, 4},      // exactly seven picks
    };
    for (const Case& c : cases) {
        // The EXPECTs below don't stop at a failure, so the trace tells which width each message
        // belongs to.
        SCOPED_TRACE(c.width);
        EXPECT_EQ(kContinueShelf.of(c.width), c.continueSlots);
        EXPECT_EQ(kPicksShelf.of(c.width), c.picks);
        EXPECT_EQ(kRecentChannelsShelf.of(c.width), c.channels);
        EXPECT_EQ(kSeriesShelf.of(c.width), c.series);
    }
}

// With a usable duration the label gives the time left, rounded up to minutes: 7200 s less 1800 s
// is 90 min, or 1 h 30 min. With a duration of 0 or 0.5 s it gives the position instead, rounded
// to the nearest second, so 1234.6 s reads 20:35. With neither it is empty.
TEST(HomeCards, ContinueBarAndLabelInEveryLanguage) {
    struct Case {
        // The duration is in seconds but the position in milliseconds, so the two must be brought
        // to one unit before they are divided.
        double duration;
        qint64 positionMs;
        // The fraction stops at 1 when the position lies past the end, and is 0 when the duration
        // is unusable.
        double fraction;
        const char* en;
        const char* tr;
        const char* de;
    };
    const Case cases[] = {
        {7200, 1'800'000, 0.25, "1 h 30 min left", "1 sa 30 dk kaldı", "Noch 1 Std. 30 Min."},
        {7200, 7'190'000, 7190.0 / 7200, "1 min left", "1 dk kaldı", "Noch 1 Min."},
        {7200, 9'000'000, 1, "1 min left", "1 dk kaldı", "Noch 1 Min."},  // past the end
        {7200, 0, 0, "2 h 0 min left", "2 sa 0 dk kaldı", "Noch 2 Std. 0 Min."},
        {3600, 1, 1.0 / 3600000, "1 h 0 min left", "1 sa 0 dk kaldı", "Noch 1 Std. 0 Min."},  // rounded up
        {3599, 0, 0, "1 h 0 min left", "1 sa 0 dk kaldı", "Noch 1 Std. 0 Min."},              // 59:59 is 60 min
        {3540, 0, 0, "59 min left", "59 dk kaldı", "Noch 59 Min."},
        {0, 1'234'000, 0, "Resume at 20:34", "Kaldığın yer: 20:34", "Weiter bei 20:34"},
        {0.5, 1'234'600, 0, "Resume at 20:35", "Kaldığın yer: 20:35", "Weiter bei 20:35"},
        {0, 0, 0, "", "", ""},
    };
    const AppLocalizations& en = lookupAppLocalizations(u"en");
    const AppLocalizations& tr = lookupAppLocalizations(u"tr");
    const AppLocalizations& de = lookupAppLocalizations(u"de");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.duration << " s at " << c.positionMs << " ms");
        // The fraction is compared once, on the English result; the other two languages are
        // checked for their label.
        const ContinueProgress p = continueProgress(en, c.duration, c.positionMs);
        EXPECT_DOUBLE_EQ(p.fraction, c.fraction);
        EXPECT_EQ(p.label, QString::fromUtf8(c.en));
        EXPECT_EQ(continueProgress(tr, c.duration, c.positionMs).label, QString::fromUtf8(c.tr));
        EXPECT_EQ(continueProgress(de, c.duration, c.positionMs).label, QString::fromUtf8(c.de));
    }
}

TEST(HomeCards, HeroTitleFaceByLengthInUtf16UnitsAndItsMeta) {
    struct Case {
        QString title;
        HeroTitleStyle style;
    };
    const Case cases[] = {
        {"Dune", {38, 8}},
        {QString(16, 'a'), {38, 8}},
        {QString(17, 'a'), {30, 5}},
        {QString(28, 'a'), {30, 5}},
        {QString(29, 'a'), {24, 3}},
        // Eight emoji are sixteen units; nine are eighteen.
        {QString::fromUtf8("😀😀😀😀😀😀😀😀"), {38, 8}},
        {QString::fromUtf8("😀😀😀😀😀😀😀😀😀"), {30, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(heroTitleStyle(c.title), c.style);
    }

    // The meta line joins the year, the genre and the duration that are present with " · ". An
    // item with only an id, a name, a kind and a URL therefore gives an empty text, without a
    // stray separator. The fields are filled step by step on the same data.
    MediaItemData d;
    d.id = "m";
    d.name = "M";
    d.kind = MediaKind::movie;
    d.url = "http://vod.example/m";
    EXPECT_EQ(heroMeta(*makeItem(d)), "");
    d.year = "2021";
    d.duration = "01:02:03";
    EXPECT_EQ(heroMeta(*makeItem(d)), "2021 · 1:02:03");
    d.genre = "Drama";
    d.duration = "abc";  // unparsable: left out
    EXPECT_EQ(heroMeta(*makeItem(d)), "2021 · Drama");
}

// The selection must agree with the full sort for every count, including the order of ties: 2021
// gives c, e, h, then 2019 a, d, then 1999 g, and last b, f, i, which have no year.
TEST(HomeCards, NewestSelectionIsThePrefixOfTheFullNewestSort) {
    // Ties, items without a year between dated ones, a year hidden inside a text.
    const MediaList movies = {
        vod("a", {.year = "2019"}),   vod("b"), vod("c", {.year = "2021"}), vod("d", {.year = "2019"}),
        vod("e", {.year = "(2021)"}), vod("f"), vod("g", {.year = "1999"}), vod("h", {.year = "2021"}),
        vod("i", {.year = "abc"}),
    };
    // Copies the list out of the returned pointer, so the iterators used below don't depend on a
    // temporary.
    const MediaList sorted = *applyCatalogSort(test::listOf(movies), SortOption::newest);
    for (qsizetype count : {0, 1, 2, 3, 5, 8, 9, 12}) {
        SCOPED_TRACE(count);
        // The counts go past the nine movies: for 12 the prefix is the whole list, and without the
        // minimum the end iterator would run out of range.
        const MediaList expected(sorted.begin(), sorted.begin() + std::min<qsizetype>(count, sorted.size()));
        EXPECT_EQ(idsOf(newestOf(movies, count)), idsOf(expected));
    }
    // The series shelf takes the first six of that same order.
    EXPECT_EQ(idsOf(homeSeriesShelfOf(movies)), (QStringList{"c", "e", "h", "a", "d", "g"}));
}

TEST(HomeCards, VizyonGroupsGiveTheCandidatesElseTheTwelveNewest) {
    struct Case {
        const char* what;
        MediaList movies;
        QStringList ids;
    };
    MediaList forty;
    QStringList fortyIds;
    // The years rise with the index, so a newest-first sort would reverse these. Expecting the ids
    // from 0 to 39 shows that group matches keep their catalog order as well as having no cap.
    for (int i = 0; i < 40; ++i) {
        const QString id = QString::number(i);
        forty.push_back(vod(id, {.year = QString::number(1990 + i), .group = "Vizyon"}));
        fortyIds << id;
    }
    // Years 2000 to 2013: the twelve newest leave out ids 0 and 1, the two oldest.
    MediaList dated;
    for (int i = 0; i < 14; ++i) dated.push_back(vod(QString::number(i), {.year = QString::number(2000 + i)}));
    const Case cases[] = {
        {"capital V, catalog order, newer movies elsewhere",
         {vod("new", {.year = "2024", .group = "Action"}), vod("v1", {.year = "2001", .group = "Vizyon Filmleri"}),
          vod("v2", {.group = "Yeni VİZYON"}), vod("v3", {.year = "2010", .group = "vizyondakiler"})},
         {"v1", "v3"}},  // "VİZYON" with a dotted capital I is no "vizyon"
        {"no vizyon: newest, undated last",
         {vod("x"), vod("y", {.year = "2001"}), vod("z", {.year = "2003"})},
         {"z", "y", "x"}},
        {"forty vizyon movies: no cap", forty, fortyIds},
        {"fourteen dated movies: twelve", dated, {"13", "12", "11", "10", "9", "8", "7", "6", "5", "4", "3", "2"}},
        {"no movies", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(idsOf(homeCandidatesOf(c.movies)), c.ids);
    }
    // The plain rule of the fall-back.
    EXPECT_EQ(idsOf(visionMoviesOf({}, dated)).size(), 12);
    // A non-empty first list wins as it is: the movie of 2003 is returned alone, although the
    // second list has newer ones.
    EXPECT_EQ(idsOf(visionMoviesOf({dated[3]}, dated)), QStringList{"3"});
}

// The movie and the episode are dropped before the limit of eight is applied. They stand after c2
// and c3, so c7 is the tenth entry of the input and still gets in.
TEST(HomeCards, RecentChannelsKeepOnlyLiveItemsInRecentOrderUpToEight) {
    MediaList recent;
    for (int i = 0; i < 10; ++i) {
        recent.push_back(vod("c" + QString::number(i), {.kind = MediaKind::live}));
        if (i == 2) recent.push_back(vod("m"));
        if (i == 3) recent.push_back(vod("e", {.kind = MediaKind::episode}));
    }
    EXPECT_EQ(idsOf(homeRecentChannelsOf(recent)), (QStringList{"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7"}));
    // The two inserted items shift the later channels, which is why index 6 holds c4.
    EXPECT_EQ(idsOf(homeRecentChannelsOf({vod("m"), recent[6]})), QStringList{"c4"});
    EXPECT_TRUE(homeRecentChannelsOf({}).empty());
}

}  // namespace
}  // namespace oxlen
