// The lines of the My list cards: a poster's meta, a channel card's second line and what a screen
// reader reads for either, in the interface language.
#include "core/services/catalog/watchlist_cards.h"

#include "l10n/app_localizations.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace oxlen {
namespace {

MediaItemPtr item(MediaKind kind, const QString& name, const QString& year = {}, const QString& genre = {},
                  const QString& group = {}) {
    MediaItemData data;
    data.id = name;
    data.name = name;
    data.kind = kind;
    data.year = year;
    data.genre = genre;
    data.group = group;
    return makeItem(data);
}

TEST(WatchlistCards, APostersMetaIsYearAndGenreOrSeriesForABareSeries) {
    struct Case {
        MediaItemPtr item;
        AppLanguage language;
        QString meta;
        QString label;
    };
    const Case cases[] = {
        {item(MediaKind::movie, "Dune", "2021", "Sci-Fi"), AppLanguage::en, "2021 · Sci-Fi", "Dune, 2021 · Sci-Fi"},
        {item(MediaKind::movie, "Dune", "2021"), AppLanguage::en, "2021", "Dune, 2021"},
        {item(MediaKind::movie, "Dune", {}, "Drama"), AppLanguage::en, "Drama", "Dune, Drama"},
        {item(MediaKind::movie, "Dune"), AppLanguage::en, "", "Dune"},
        {item(MediaKind::series, "Dark"), AppLanguage::en, "Series", "Dark, Series"},
        {item(MediaKind::series, "Dark"), AppLanguage::tr, "Diziler", "Dark, Diziler"},
        {item(MediaKind::series, "Dark", "2017"), AppLanguage::de, "2017 · Serien", "Dark, 2017 · Serien"},
        {item(MediaKind::series, "Dark", {}, "Thriller"), AppLanguage::en, "Thriller", "Dark, Thriller"},
        // An episode kept in a list says nothing of its own.
        {item(MediaKind::episode, "Dark S01E01"), AppLanguage::en, "", "Dark S01E01"},
    };
    for (const Case& c : cases) {
        const AppLocalizations& l10n = appLocalizationsFor(c.language);
        const QString meta = watchlistPosterMeta(l10n, *c.item);
        EXPECT_EQ(meta, c.meta) << c.item->name().toStdString();
        EXPECT_EQ(watchlistCardLabel(c.item->name(), meta), c.label) << c.item->name().toStdString();
    }
}

TEST(WatchlistCards, AChannelsSecondLineIsItsCleanGroupAndItsQuality) {
    struct Case {
        QString name;
        QString group;
        AppLanguage language;
        QString line;
    };
    const Case cases[] = {
        {"News One", "News", AppLanguage::en, "News"},
        {"Sport HD", "★ Sports ★", AppLanguage::en, "Sports · HD"},
        {"Cinema 4k", "|| Movies ||", AppLanguage::en, "Movies · 4K"},
        // HD inside a word is no tag.
        {"HDTV One", "News", AppLanguage::en, "News"},
        {"Kanal FHD", "", AppLanguage::en, "FHD"},
        {"Kanal", "", AppLanguage::en, ""},
        // The built-in group is shown in the interface language.
        {"Kanal", QStringLiteral("Diğer"), AppLanguage::en, "Other"},
        {"Kanal", QStringLiteral("Diğer"), AppLanguage::tr, QStringLiteral("Diğer")},
        // A group of nothing but decoration is kept as it is.
        {"Kanal SD", "•••", AppLanguage::en, "••• · SD"},
    };
    for (const Case& c : cases) {
        const MediaItemPtr channel = item(MediaKind::live, c.name, {}, {}, c.group);
        EXPECT_EQ(watchlistChannelLine(appLocalizationsFor(c.language), *channel), c.line)
            << c.name.toStdString() << " / " << c.group.toStdString();
    }
    EXPECT_EQ(watchlistCardLabel("Sport HD", "Sports · HD"), "Sport HD, Sports · HD");
}

}  // namespace
}  // namespace oxlen
