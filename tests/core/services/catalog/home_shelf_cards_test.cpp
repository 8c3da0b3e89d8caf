// The lines of the home's recent channel and series cards: group and quality, kicker, meta and
// the accessibility labels, with built-in names and groups in each language.
#include "core/services/catalog/home_shelf_cards.h"

#include "l10n/app_localizations.h"

#include "catalog_items.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace oxlen {
namespace {

using test::vod;

TEST(HomeShelves, RecentChannelLinesTellGroupAndQualityOnlyWhenThereAreAny) {
    struct Case {
        const char* language;
        QString name;
        QString group;
        RecentChannelCardText expected;
    };
    const Case cases[] = {
        {"en", "News One", "News", {"News One", "News", "News One, News"}},
        {"en", "Sport HD", "★ Sports ★", {"Sport HD", "Sports · HD", "Sport HD, Sports · HD"}},
        // Neither a group nor a quality tag: no second line, the label is the name alone.
        {"en", "Plain", "", {"Plain", "", "Plain"}},
        {"en", "Kino fhd", "", {"Kino fhd", "FHD", "Kino fhd, FHD"}},
        // A quality word inside another word is no tag.
        {"en", "Shdtv", "Docs", {"Shdtv", "Docs", "Shdtv, Docs"}},
        // Built-in names and groups in the interface language.
        {"en", "İsimsiz kanal", "Diğer", {"Unnamed channel", "Other", "Unnamed channel, Other"}},
        {"de", "İsimsiz kanal", "Diğer", {"Unbenannter Sender", "Sonstiges", "Unbenannter Sender, Sonstiges"}},
        {"tr", "İsimsiz kanal", "Diğer", {"İsimsiz kanal", "Diğer", "İsimsiz kanal, Diğer"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " / " + c.language);
        const AppLocalizations& l10n = lookupAppLocalizations(QString::fromLatin1(c.language));
        const MediaItemPtr channel = vod("c", {.name = c.name, .group = c.group, .kind = MediaKind::live});
        EXPECT_EQ(recentChannelCardText(l10n, *channel), c.expected);
    }
}

TEST(HomeShelves, SeriesCardKickerMetaAndLabel) {
    struct Case {
        const char* language;
        QString year;
        QString genre;
        QString group;
        QString kicker;
        QString meta;
        QString label;
    };
    const Case cases[] = {
        // Neither genre nor year and no group: no kicker, no meta line.
        {"en", "", "", "", "", "", "Show"},
        {"en", "2021", "Drama", "Series", "Drama", "2021 · Drama", "Show, 2021 · Drama"},
        {"en", "", "Drama", "", "Drama", "Drama", "Show, Drama"},
        {"en", "2019", "", "Crime", "Crime", "2019", "Show, 2019"},
        // Without a genre, a built-in group translated and upper-cased for the language...
        {"en", "", "", "Diğer", "OTHER", "", "Show"},
        {"de", "", "", "Diğer", "SONSTIGES", "", "Show"},
        {"tr", "", "", "Diğer", "DİĞER", "", "Show"},
        // ...any other group as it is, its decoration stripped.
        {"tr", "", "", "Türk dizileri", "Türk dizileri", "", "Show"},
        {"en", "", "", "== Netflix ==", "Netflix", "", "Show"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group.toStdString() + " / " + c.genre.toStdString() + " / " + c.language);
        const AppLocalizations& l10n = lookupAppLocalizations(QString::fromLatin1(c.language));
        const MediaItemPtr series =
            vod("s", {.name = "Show", .year = c.year, .genre = c.genre, .group = c.group, .kind = MediaKind::series});
        EXPECT_EQ(seriesCardText(l10n, *series), (SeriesCardText{"Show", c.kicker, c.meta, c.label}));
    }
}

TEST(HomeShelves, ABuiltInSeriesNameIsShownTranslated) {
    const MediaItemPtr series = vod("s", {.name = "İsimsiz", .kind = MediaKind::series});
    EXPECT_EQ(seriesCardText(lookupAppLocalizations(u"de"), *series).title, "Unbenannt");
    EXPECT_EQ(seriesCardText(lookupAppLocalizations(u"de"), *series).accessibleLabel, "Unbenannt");
}

}  // namespace
}  // namespace oxlen
