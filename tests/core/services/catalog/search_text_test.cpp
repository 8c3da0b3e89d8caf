#include "core/services/catalog/search_text.h"

#include "l10n/app_localizations.h"
#include "support/items.h"

#include <gtest/gtest.h>

using namespace oxlen;

namespace {

QString u16(std::u16string_view text) {
    // Not QString::fromUtf16, which drops a leading U+FEFF.
    return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

QString hex(const QString& s) {
    QString out;
    for (QChar c : s) out += QString::asprintf("%04X ", c.unicode());
    return out;
}

const QString kSep = QString(QChar(kSearchKeySeparator));

TEST(NormalizeForSearch, FoldsCaseAccentsLigaturesAndWhiteSpace) {
    const struct {
        std::u16string_view in;
        std::u16string_view out;
    } cases[] = {
        {u"", u""},
        {u"  Çılgın   Şef  ", u"cilgin sef"},
        {u"İSTANBUL", u"istanbul"},
        {u"Straße", u"strasse"},
        {u"Œuvre", u"oeuvre"},
        {u"Æon", u"aeon"},
        {u"e\u0301", u"e"},
        // The four i's of Turkish meet in one letter; a dot above after İ goes with the mark rule.
        {u"İ I ı i İ\u0307", u"i i i i i"},
        {u"Ğüşöç ĞÜŞÖÇ", u"gusoc gusoc"},
        {u"Ærø Łódź Čeština Ångström", u"aero lodz cestina angstrom"},
        {u"ŞIRNAK Diyarbakır", u"sirnak diyarbakir"},
        // Greek tonos and final sigma.
        {u"ΆΈΉΊΌΎΏ ΐΰ όδος", u"αεηιουω ιυ οδοσ"},
        // Tabs, no-break spaces, U+3000 and the other white space units are spaces; runs are one.
        {u"a\tb\u00A0c\u3000d\u2007e\u202Ff\u205Fg\u1680h\uFEFFi\u2028j\r\nk", u"a b c d e f g h i j k"},
        // A mark inside a white-space run does not end it.
        {u"a \u0301 b", u"a b"},
        // U+0085 is no white space inside a text, but trimmed at either end.
        {u"a\u0085b", u"a\u0085b"},
        {u"\u0085 a \u0085", u"a"},
        {u"\uFEFFabc\uFEFF", u"abc"},
        // Supplementary letters lower-case as one code point; a lone surrogate stays.
        {u"\U00010400x", u"\U00010428x"},
        {u"a\xD800"
         u"b",
         u"a\xD800"
         u"b"},
        // Letters outside the table only lose their case.
        {u"ÞORN Ÿ", u"þorn y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hex(normalizeForSearch(u16(c.in))), hex(u16(c.out))) << QString(u16(c.in)).toStdString();
}

TEST(NormalizeForSearch, IdempotentAndWithoutCopyWhenAlreadyNormal) {
    for (auto text : {u"  Çılgın   Şef  ", u"ÆON ß", u"x\u0085y", u"a\u3000 b"}) {
        const QString once = normalizeForSearch(u16(text));
        EXPECT_EQ(normalizeForSearch(once), once);
    }
    const QString normal = QStringLiteral("already normal text");
    EXPECT_EQ(normalizeForSearch(normal).constData(), normal.constData());
}

TEST(SearchKeyOf, NameAndGroupOnceForEachItemObject) {
    auto a = test::channel("i", {.name = "The Office", .group = "Comedy TV"});
    EXPECT_FALSE(hasCachedSearchKey(*a));
    const QString& key = searchKeyOf(a);
    EXPECT_EQ(key, QString("the office") + kSep + "comedy tv");
    EXPECT_TRUE(hasCachedSearchKey(*a));
    EXPECT_EQ(&searchKeyOf(a), &key);

    // A copy with another name is another object: it never inherits the first object's key.
    MediaItem copy = *a;
    EXPECT_FALSE(hasCachedSearchKey(copy));
    MediaItemData renamed = copy.data();
    renamed.name = "Parks";
    auto b = makeItem(renamed);
    EXPECT_EQ(searchKeyOf(b), QString("parks") + kSep + "comedy tv");
    MediaItem assigned;
    assigned = *a;
    EXPECT_FALSE(hasCachedSearchKey(assigned));
    EXPECT_EQ(searchKeyOf(a), QString("the office") + kSep + "comedy tv");
}

TEST(SearchTokens, SplitsAtSpacesAndDropsEmptyPieces) {
    EXPECT_TRUE(searchTokens("").isEmpty());
    EXPECT_EQ(searchTokens(normalizeForSearch("Mavi    Kapı")), QStringList({"mavi", "kapi"}));
    EXPECT_EQ(searchTokens(" a  b "), QStringList({"a", "b"}));
}

TEST(MatchesSearchTokens, AnywhereInTheNameAtAWordStartInTheGroup) {
    const QString key = searchKeyOf(test::channel("i", {.name = "The Office", .group = "Comedy TV"}));
    const struct {
        QStringList tokens;
        bool matches;
    } cases[] = {
        {{}, true},
        {{"off"}, true},
        {{"fice"}, true},
        {{"tv"}, true},
        {{"comedy"}, true},
        {{"edy"}, false},
        {{"office", "tv"}, true},
        {{"office", "edy"}, false},
        {{"tv", "the"}, true},  // the group token first, then one of the name
        {{"comedy", "ice"}, true},
        {{"xyz"}, false},
        // A token that runs across the separator is no match in the name, and none in the group.
        {{QString("ice") + kSep + "com"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchesSearchTokens(key, c.tokens), c.matches) << c.tokens.join('|').toStdString();
}

TEST(MatchesToken, GroupOccurrencesTriedInTurnWithTheWordBoundaryTable) {
    const struct {
        std::u16string_view group;
        bool matches;
    } cases[] = {
        {u"xtv-tv", true},                    // the first occurrence is inside a word, the later one after a hyphen
        {u"xtv", false},      {u"tv", true},  // right after the separator
        {u"a tv", true},      {u"a1tv", false}, {u"aütv", false},  // a letter above U+00BF is part of a word
        {u"a·tv", true},                                           // U+00B7
        {u"aµtv", false},                                          // U+00B5, U+00AA and U+00BA count as letters
        {u"aªtv", false},     {u"a×tv", true},                     // U+00D7
        {u"a–tv", true},                                           // U+2013
        {u"a「tv", true},                                          // U+300C
        {u"a\uFE0Ftv", true}, {u"aжtv", false},
    };
    for (const auto& c : cases) {
        const QString key = QString("name") + kSep + u16(c.group);
        EXPECT_EQ(matchesToken(key, u"tv", key.indexOf(kSep)), c.matches) << QString(u16(c.group)).toStdString();
    }
    // Without a separator every occurrence counts.
    EXPECT_TRUE(matchesToken(u"xtv", u"tv", -1));
    // A name occurrence wins even when the group has the token only inside a word.
    const QString key = QString("mtv") + kSep + "xtv";
    EXPECT_TRUE(matchesToken(key, u"tv", key.indexOf(kSep)));
}

TEST(MediaSearchText, AddsTheLabelsOfBuiltInNamesInTheInterfaceLanguage) {
    auto unnamed = test::channel("i", {.name = "İsimsiz", .group = "Diğer"});
    EXPECT_EQ(mediaSearchText(appLocalizationsFor(AppLanguage::tr), *unnamed), QString("isimsiz") + kSep + "diger");
    EXPECT_EQ(mediaSearchText(appLocalizationsFor(AppLanguage::en), *unnamed),
              QString("isimsiz unnamed") + kSep + "diger other");
    // The cache holds one language at a time and follows a change of labels.
    EXPECT_EQ(mediaSearchText(appLocalizationsFor(AppLanguage::de), *unnamed),
              QString("isimsiz unbenannt") + kSep + "diger sonstiges");
    EXPECT_EQ(mediaSearchText(appLocalizationsFor(AppLanguage::en), *unnamed),
              QString("isimsiz unnamed") + kSep + "diger other");

    // Only the part whose label differs grows; an empty name part takes no space.
    auto plain = test::channel("i", {.name = "Haber", .group = "Yayın Listem"});
    EXPECT_EQ(mediaSearchText(appLocalizationsFor(AppLanguage::en), *plain),
              QString("haber") + kSep + "yayin listem my playlist");
    auto ordinary = test::channel("i", {.name = "Haber", .group = "Spor"});
    EXPECT_EQ(mediaSearchText(appLocalizationsFor(AppLanguage::de), *ordinary), searchKeyOf(ordinary));

    // The extended text still matches through the token rules: "other" is a word of the group.
    const QString text = mediaSearchText(appLocalizationsFor(AppLanguage::en), *unnamed);
    EXPECT_TRUE(matchesSearchTokens(text, {"unnamed", "other"}));
}

}  // namespace
