#include "core/services/catalog/catalog_transforms.h"

#include "core/services/catalog/m3u_title_patterns.h"
#include "core/services/catalog/stable_hash.h"

#include <gtest/gtest.h>

using namespace oxlen;

namespace {

// Not QString::fromUtf16, which drops a leading U+FEFF.
QString u16(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

TEST(M3uSeriesName, StripsPrefixMarkerAndEpisodeTail) {
    const struct {
        std::u16string_view name;
        std::u16string_view group;
        std::u16string_view series;
    } cases[] = {
        {u"Mavi Kapı S02E10", u"Diziler", u"Mavi Kapı"},
        {u"Mavi Kapı 2x11", u"", u"Mavi Kapı"},
        {u"Mavi Kapı s1 e5 Final", u"", u"Mavi Kapı"},
        {u"TR: Mavi Kapı - Bölüm 12", u"", u"Mavi Kapı"},
        {u"tr | Mavi Kapı", u"", u"Mavi Kapı"},
        {u"Diamant  Dizi - Mavi Kapı", u"", u"Mavi Kapı"},
        {u"Mavi Kapı Episode 3", u"", u"Mavi Kapı"},
        {u"Mavi Kapı 24/7", u"", u"Mavi Kapı"},
        {u"Mavi Kapı: Season 2", u"", u"Mavi Kapı"},
        {u"Mavi Kapı - BÖLÜM", u"", u"Mavi Kapı"},
        {u"Mavi Kapı - Bölümü", u"", u"Mavi Kapı"},               // the word boundary is an ASCII one
        {u"Mavi Kapı -", u"", u"Mavi Kapı"},                      // a separator left at the end
        {u"Mavi\u00A0Kapı\u00A0S02E10", u"", u"Mavi\u00A0Kapı"},  // a no-break space is white space
        {u"Show 2019x01", u"", u"Show 20"},                       // the leftmost match may start inside a number
        // Nothing to strip: the group (less a series word) goes in front.
        {u"Gece Haberleri", u"Belgesel Dizileri", u"Belgesel - Gece Haberleri"},
        {u"Haber", u"Superdizi", u"Super - Haber"},
        {u"Haber", u"Dizi", u"Haber"},
        {u"Haber", u"", u"Haber"},
        // Everything stripped: the group text and the separator alone.
        {u"S01E01", u"Kayıp Sezon", u"Kayıp - "},
        // Only what the patterns allow: a required separator after the prefix, no "ſ" for "s",
        // no Kelvin sign for "k", no match across a line end, no word boundary inside "Episodes".
        {u"Trabzon", u"", u"Trabzon"},
        {u"Mavi Kapı - ſeason 2", u"", u"Mavi Kapı - ſeason 2"},
        {u"U\u212A: Haber", u"", u"U\u212A: Haber"},
        {u"Mavi Kapı S02E10\n", u"", u"Mavi Kapı S02E10"},
        {u"Mavi - Episodes", u"G", u"G - Mavi - Episodes"},
        // An unpaired surrogate is one more character to the patterns, and stays in the name.
        {u"Mavi\xDC00 S01E02", u"", u"Mavi\xDC00"},
        {u"\xD800", u"Dizi\xDFFF Dizi", u"Dizi\xDFFF - \xD800"},
        {u"", u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m3uSeriesName(u16(c.name), u16(c.group)), u16(c.series)) << QString(u16(c.name)).toStdString();
}

TEST(CanonicalSeriesKey, FoldsAndStripsToAsciiWords) {
    const struct {
        std::u16string_view name;
        std::u16string_view key;
    } cases[] = {
        {u"Mavi Kapı", u"mavi kapi"},
        {u"Mavi Kapı (2019)", u"mavi kapi"},
        {u"mavi kapi 2019", u"mavi kapi"},
        {u"MAVİ KAPI", u"mavi kapi"},  // the dot of İ goes with the punctuation
        {u"Çalıkuşu", u"calikusu"},
        {u"Şahin Göğü", u"sahin gogu"},
        {u"Kayıp - ", u"kayip"},
        // A leading country code goes even without a separator.
        {u"Trabzon", u"abzon"},
        {u"Usta", u"ta"},
        {u"DE: Tatort", u"tatort"},
        {u"Diamant Dizi | Mavi", u"mavi"},
        {u"Haber 24/7", u"haber"},
        {u"Café", u"caf"},
        {u"Ölüm  Oyunu!!", u"olum oyunu"},
        {u"Звёзды", u""},
        {u"Mavi\xDC00Kap\xD800ı (2019)", u"mavikapi"},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(canonicalSeriesKey(u16(c.name)), u16(c.key)) << QString(u16(c.name)).toStdString();
}

TEST(CanonicalSeriesKey, EpisodesOfOneShowShareOneSeriesId) {
    const QString a = m3uSeriesIdFor(canonicalSeriesKey(m3uSeriesName("Mavi Kapı S02E10", "Diziler")));
    const QString b = m3uSeriesIdFor(canonicalSeriesKey(m3uSeriesName("Mavi Kapı 2x11", "Yerli")));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, "m3u-series-v2-" + stableHash64(u"mavi kapi"));
    for (const char16_t* key : {u"", u"mavi kapi", u"a", u"kayip"})
        EXPECT_EQ(m3uSeriesIdFor(QString::fromUtf16(key)), "m3u-series-v2-" + stableHash64(key));
    EXPECT_EQ(m3uSeriesIdForHash(0x0123456789abcdefULL), "m3u-series-v2-0123456789abcdef");
    EXPECT_EQ(m3uSeriesIdForHash(0xF), "m3u-series-v2-000000000000000f");
    EXPECT_NE(a, m3uSeriesIdFor(canonicalSeriesKey(m3uSeriesName("Mavi Ev S01E01", ""))));
}

TEST(NormalizeForMetadataMatching, TitleKeys) {
    const struct {
        std::u16string_view title;
        std::u16string_view key;
    } cases[] = {
        {u"TR: Star Yolu: Yeni Umut (1977)", u"star yolu"},
        {u"Mavi Kapı S02E10", u"mavi kapi"},
        {u"Mavi Kapı Dizi", u"mavi kapi"},
        {u"Mavi Kapı 1x05", u"mavi kapi"},
        {u"Mavi Kapı 2019", u"mavi kapi"},
        {u"Mavi Kapı 24/7", u"mavi kapi"},
        {u"MaviS01E02", u"mavis01e02"},  // white space is required before the tails in the keys
        {u"Mavi Kapı:", u"mavi kapi"},   // a colon with nothing after it is only punctuation
        {u"Matrix: ", u"matrix"},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalizeForMetadataMatching(u16(c.title)), u16(c.key)) << QString(u16(c.title)).toStdString();
}

TEST(CountItemsByGroup, CountsInOrderOfFirstOccurrence) {
    MediaList items;
    for (const char* g : {"Spor", "Haber", "Spor", "spor", "", "Haber", "Spor"}) {
        MediaItemData m;
        m.group = g;
        items.push_back(makeItem(std::move(m)));
    }
    const QList<std::pair<QString, qsizetype>> expected = {{"Spor", 3}, {"Haber", 2}, {"spor", 1}, {"", 1}};
    EXPECT_EQ(countItemsByGroup(items), expected);
    EXPECT_TRUE(countItemsByGroup({}).isEmpty());
}

}  // namespace

namespace patterns_check {

using namespace oxlen::m3u_patterns;

// Titles made of the pieces the patterns look for, in a fixed pseudo-random mix.
std::vector<QString> mixedTitles() {
    const std::u16string_view atoms[] = {u"S01",    u"E02",    u"s1",       u"e5",      u"S1 E2",
                                         u"2x11",   u"1X05",   u"123x4",    u"x",       u"X",
                                         u"Bölüm",  u"bolum",  u"ep",       u"Episode", u"Sezon",
                                         u"season", u"Dizi",   u"dizileri", u"series",  u"TR",
                                         u"tr",     u"UK",     u"us",       u"DE:",     u"Diamant Dizi",
                                         u"24/7",   u"247",    u"7/24",     u"24-7",    u"(2019)",
                                         u"2019",   u"-",      u":",        u"|",       u"_",
                                         u".",      u" ",      u"  ",       u"\n",      u"\r",
                                         u"\u2028", u"\u00A0", u"3",        u"a",       u"ü",
                                         u"ſ",      u"\xD800", u"Mavi"};
    std::vector<QString> titles;
    std::uint32_t state = 12345;
    auto next = [&] {
        state = state * 1103515245u + 12345u;
        return (state >> 16) & 0x7FFF;
    };
    for (int i = 0; i < 20000; ++i) {
        QString t;
        const int pieces = 1 + int(next() % 6);
        for (int k = 0; k < pieces; ++k) t += u16(atoms[next() % std::size(atoms)]);
        titles.push_back(t);
    }
    return titles;
}

TEST(TitlePatterns, ScansAndPreTestsAgreeWithThePatterns) {
    const TitlePattern* all[] = {&providerPrefixName(),
                                 &providerPrefixLower(),
                                 &broadcast247AnyCase(),
                                 &broadcast247Lower(),
                                 &seasonEpisodeTail(),
                                 &seasonEpisodeTailLower(),
                                 &crossEpisodeTail(),
                                 &crossEpisodeTailLower(),
                                 &numberedEpisodeAfterSeparator(),
                                 &numberedEpisodeWordTail(),
                                 &episodeWordAfterSeparator(),
                                 &trailingSeparator(),
                                 &groupSeriesSuffix(),
                                 &seriesWordSuffix(),
                                 &colonSubtitle(),
                                 &parenYearSuffix(),
                                 &bareYearSuffix()};
    int matches = 0;
    for (QString title : mixedTitles()) {
        replaceLoneSurrogates(title);  // the engine's subject
        for (const TitlePattern* pattern : all) {
            const QRegularExpressionMatch m = pattern->regex().match(title);
            if (m.hasMatch()) ++matches;
            // Scans, and searches that start late in a text with line breaks, cut what the whole
            // pattern finds.
            QString cut = title;
            pattern->removeFirst(cut);
            QString expected = title;
            if (m.hasMatch()) expected.remove(m.capturedStart(), m.capturedLength());
            ASSERT_EQ(cut, expected) << pattern->regex().pattern().toStdString() << " on " << title.toStdString();
            if (!pattern->isScanned() && m.hasMatch()) {
                ASSERT_TRUE(pattern->mayMatch(title))
                    << pattern->regex().pattern().toStdString() << " on " << title.toStdString();
            }
        }
    }
    EXPECT_GT(matches, 10000);  // the mix does reach the patterns
}

}  // namespace patterns_check
