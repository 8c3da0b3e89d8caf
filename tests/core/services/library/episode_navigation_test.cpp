/*
 * Checks how season and episode numbers are read from item names and group titles, and how
 * episodes are ordered and chosen from those numbers. The scanners behind numberOf are compared
 * with equivalent regular expressions on fixed and generated texts, then parseSeasonNumber and
 * parseEpisodeNumber are checked against a table. The later tests build small lists through one
 * helper and compare the returned pointers, so a result must be the very item that went in. The
 * tests share no state.
 */
#include "core/services/library/episode_navigation.h"
#include "support/items.h"
#include "support/qstring_printer.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace oxlen;

namespace {

// An empty id falls back to the name, so ep("S01E02") has the id "S01E02". The tests below rely on
// that when they look episodes up by id.
MediaItemPtr ep(const QString& name, const QString& group = {}, const QString& id = {}) {
    return test::episode(id.isEmpty() ? name : id, QStringLiteral("s"), {.name = name, .group = group});
}

// The patterns as regular expressions with ECMAScript meaning without Unicode mode, the reference
// the scanners are held against: \s spelled out, and characters that ECMAScript never folds onto
// ASCII masked before a caseless match (PCRE would fold "ſ" onto "s" and "İ" onto "i").
std::optional<int> byRegex(const QString& text, const char* name) {
    // The brackets make this one character class, so the quantifier that follows \s in a pattern
    // still applies to the whole set after the replacement.
    static const QString space = QStringLiteral(
        "[\\t\\n\\x{0B}\\f\\r "
        "\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]");
    // Group 1 is the number wanted, so a season pattern and its episode twin differ only in where
    // the group stands. The leading (?:^|[^0-9]) stops a match from starting inside a run of
    // digits: "12345. Bölüm" gives nothing, while "a1234.bölüm" gives 1234.
    static const std::map<std::string, std::pair<QString, bool>> sources{
        {"titleEpisode", {R"([sS]\d{1,2}[eE](\d{1,3}))", false}},
        {"altEpisode", {R"(\d{1,2}x(\d{1,3}))", false}},
        {"dotEpisode", {QString::fromUtf8(R"((?:^|[^0-9])(\d{1,4})\s*\.\s*b[oö]l[uü]m)"), true}},
        {"keywordEpisode", {QString::fromUtf8(R"(\b(?:b[oö]l[uü]m|episode|folge|ep)\s*[.:#-]?\s*(\d{1,4}))"), true}},
        {"titleSeason", {R"([sS](\d{1,2})[eE]\d{1,3})", false}},
        {"altSeason", {R"((\d{1,2})x\d{1,3})", false}},
        {"dotSeason", {R"((?:^|[^0-9])(\d{1,2})\s*\.\s*(?:sezon|season|staffel))", true}},
        {"keywordSeason", {R"((?:sezon|season|staffel)\s*[.:]?\s*(\d{1,2}))", true}},
    };
    // at() throws for a name that is not in the map, so a mistyped pattern name ends the test
    // instead of passing as "no match".
    const auto& [source, caseless] = sources.at(name);
    QString pattern = source;
    pattern.replace(QStringLiteral("\\s"), space);
    const QRegularExpression regex(
        pattern, caseless ? QRegularExpression::CaseInsensitiveOption : QRegularExpression::NoPatternOption);
    QString subject = text;
    if (caseless) {
        for (QChar& ch : subject) {
            const char16_t c = ch.unicode();
            // The umlauts stay because the patterns contain them, and white space because \s must
            // still find it. Anything else outside ASCII becomes U+FFFD, which none of the
            // patterns can match.
            const bool keep = c < 0x80 || c == u'ö' || c == u'Ö' || c == u'ü' || c == u'Ü' ||
                              QRegularExpression(space).match(QString(ch)).hasMatch();
            if (!keep) ch = QChar(0xFFFD);
        }
    }
    const auto match = regex.match(subject);
    // No match must stay distinct from a matched zero: "S1E0" gives 0 for titleEpisode, "Finale"
    // gives nothing.
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1).toInt();
}

const char* const kPatterns[] = {"titleEpisode", "altEpisode", "dotEpisode", "keywordEpisode",
                                 "titleSeason",  "altSeason",  "dotSeason",  "keywordSeason"};

TEST(EpisodeNavigation, ScannersGiveWhatTheRegularExpressionsGive) {
    QStringList texts{
        "Show S02E05",    "show s1e10",  "1X02",     "1x10",          "5. Bölüm",           "BÖLÜM 12",
        "Episode: 3",     "Ep.4",        "Folge 7",  "Deep 5",        "2. Sezon",           "Staffel 3",
        "12345. Bölüm",   "a1234.bölüm", "s123e4",   "S1E2345",       "SEASON: 7",          "x9 4x",
        "ep-3",           "ep#12345",    "Sezon.05", "3.\u00A0Sezon", "Bölüm\u20287",       "\u017Feason 4",
        "EP\u0130SODE 6", "_ep 3",       "9ep 3",    "öep 3",         "Season 1 Episode 2", "1.Staffel",
        "01x002x3"};
    // Generated names from the letters, digits and separators the patterns care about.
    const QString alphabet =
        QString::fromUtf8("sSeExXbBoöÖlLuüÜmMpPiIdDfFgGzZnNaAtT0123456789 .:#-_\u00A0\u017F\u0130");
    // The fixed seed and the plain remainder give the same texts on each run, so a mismatch can be
    // reproduced.
    std::mt19937 rng(42);
    for (int i = 0; i < 4000; ++i) {
        QString t;
        const int len = 1 + int(rng() % 14);
        for (int k = 0; k < len; ++k) t += alphabet[int(rng() % alphabet.size())];
        texts << t;
    }
    for (const QString& t : texts)
        for (const char* p : kPatterns) ASSERT_EQ(EpisodeNavigation::numberOf(t, p), byRegex(t, p)) << p << " on " << t;
}

TEST(EpisodeNavigation, NumbersFromNamesAndGroups) {
    // Without a match the season is 1 and the episode 0, as "Nothing" shows. For the season the
    // group goes before the name: "S03E04" in "2. Sezon" is season 2, episode 4.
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
        {"3.\u00A0Sezon", "", 3, 0},   // no-break space is ECMAScript white space
        {"Bölüm\u20287", "", 1, 7},    // so is the line separator
        {"\u017Feason 4", "", 1, 0},   // long s is not s without Unicode mode
        {"EP\u0130SODE 6", "", 1, 0},  // dotted capital I is not i
        {"Episode \u0663", "", 1, 0},  // Arabic-Indic digits are not \d
        {"S1E01 Bölüm 9", "", 1, 1},   // the first pattern that matches wins
        {"007x0009", "", 7, 0},        // \d{1,3} finds "000" after "07x": first match
    };
    for (const auto& c : cases) {
        const auto item = ep(QString::fromUtf8(c.name), QString::fromUtf8(c.group));
        EXPECT_EQ(EpisodeNavigation::parseSeasonNumber(*item), c.season) << c.name << " / " << c.group;
        EXPECT_EQ(EpisodeNavigation::parseEpisodeNumber(*item), c.episode) << c.name << " / " << c.group;
    }
}

// Intro and Outro carry no number, so they count as season 1, episode 0 and come before S01E01.
// Among equals the first occurrence of the item decides: a stands at 1 and 4, b at 3, and the
// result is a, a, b, where a plain stable sort would give a, b, a.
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
    // The list is out of order on purpose. By position e1 would follow e3, but by number e3 is the
    // last and has no next.
    const MediaList list{e3, e1, e2};
    EXPECT_EQ(EpisodeNavigation::findNextEpisode(*e1, list), e2);
    EXPECT_EQ(EpisodeNavigation::findPreviousEpisode(*e2, list), e1);
    EXPECT_EQ(EpisodeNavigation::findNextEpisode(*e3, list), nullptr);
    EXPECT_EQ(EpisodeNavigation::findPreviousEpisode(*e1, list), nullptr);
    EXPECT_EQ(EpisodeNavigation::findNextEpisode(*ep("S01E01", "", "S01E01"), list), e2);  // by id
    EXPECT_EQ(EpisodeNavigation::findNextEpisode(*ep("other"), list), nullptr);
    // The movie shares its id with e1, so the null result below comes from its kind and not from a
    // failed lookup.
    MediaItemData movie;
    movie.id = "S01E01";
    movie.kind = MediaKind::movie;
    EXPECT_EQ(EpisodeNavigation::findNextEpisode(MediaItem(movie), list), nullptr);
}

TEST(EpisodeNavigation, EpisodeToContinue) {
    auto e1 = ep("S01E01"), e2 = ep("S01E02"), e3 = ep("S01E03");
    QHash<QString, qint64> positions{{"S01E01", 5000}, {"S01E03", 9000}};
    QSet<QString> watched;
    // Both lambdas capture by reference, so the ids inserted into watched further down take effect
    // without building them again.
    auto isWatched = [&](const MediaItem& i) { return watched.contains(i.id()); };
    auto position = [&](const MediaItem& i) { return positions.value(i.id(), 0); };
    const MediaList list{e1, e2, e3};
    // A recently played id decides first, so e1 wins although e3 is further on. With no recent ids
    // the answer is e3, and once e3 is watched, even naming it as recent leads back to e1.
    EXPECT_EQ(EpisodeNavigation::latestInProgressEpisode(list, isWatched, position, {"S01E01"}), e1);
    EXPECT_EQ(EpisodeNavigation::latestInProgressEpisode(list, isWatched, position, {}), e3);
    watched.insert("S01E03");
    EXPECT_EQ(EpisodeNavigation::latestInProgressEpisode(list, isWatched, position, {"S01E03"}), e1);
    watched.insert("S01E01");
    EXPECT_EQ(EpisodeNavigation::latestInProgressEpisode(list, isWatched, position, {}), nullptr);
}

}  // namespace
