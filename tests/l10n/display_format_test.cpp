#include "l10n/display_format.h"

#include <gtest/gtest.h>

using namespace oxlen;

namespace {

const AppLocalizations& tr = appLocalizationsFor(AppLanguage::tr);
const AppLocalizations& en = appLocalizationsFor(AppLanguage::en);
const AppLocalizations& de = appLocalizationsFor(AppLanguage::de);

TEST(DisplayName, TranslatesOnlyTheBuiltInDefaultsExactly) {
    const struct {
        const char* stored;
        const char* tr;
        const char* en;
        const char* de;
    } cases[] = {
        {"İsimsiz", "İsimsiz", "Unnamed", "Unbenannt"},
        {"İsimsiz kanal", "İsimsiz kanal", "Unnamed channel", "Unbenannter Sender"},
        {"Yayın Listem", "Yayın Listem", "My Playlist", "Meine Playlist"},
        {"Yerel Playlist", "Yerel Playlist", "Local Playlist", "Lokale Playlist"},
        {"isimsiz", "isimsiz", "isimsiz", "isimsiz"},
        {"İsimsiz ", "İsimsiz ", "İsimsiz ", "İsimsiz "},
        {"Diğer", "Diğer", "Diğer", "Diğer"},  // a group default, not a name default
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        const QString stored = QString::fromUtf8(c.stored);
        EXPECT_EQ(displayName(tr, stored), QString::fromUtf8(c.tr));
        EXPECT_EQ(displayName(en, stored), QString::fromUtf8(c.en));
        EXPECT_EQ(displayName(de, stored), QString::fromUtf8(c.de));
        // The quick test of the search texts agrees with the table.
        EXPECT_EQ(isBuiltInDefaultName(stored), displayName(en, stored) != stored) << c.stored;
    }
}

TEST(DisplayGroup, TranslatesTheBuiltInGroups) {
    const struct {
        const char* stored;
        const char* tr;
        const char* en;
        const char* de;
    } cases[] = {
        {"Diğer", "Diğer", "Other", "Sonstiges"},
        {"Yayın Listem", "Yayın Listem", "My Playlist", "Meine Playlist"},
        {"Yerel Playlist", "Yerel Playlist", "Local Playlist", "Lokale Playlist"},
        {"İsimsiz", "İsimsiz", "İsimsiz", "İsimsiz"},
        {"diğer", "diğer", "diğer", "diğer"},
    };
    for (const auto& c : cases) {
        const QString stored = QString::fromUtf8(c.stored);
        EXPECT_EQ(displayGroup(tr, stored), QString::fromUtf8(c.tr));
        EXPECT_EQ(displayGroup(en, stored), QString::fromUtf8(c.en));
        EXPECT_EQ(displayGroup(de, stored), QString::fromUtf8(c.de));
        EXPECT_EQ(isBuiltInDefaultGroup(stored), displayGroup(en, stored) != stored) << c.stored;
    }
    EXPECT_EQ(displayGroupUpper(tr, "Diğer", u"tr"), "DİĞER");
    EXPECT_EQ(displayGroupUpper(en, "Diğer", u"en"), "OTHER");
    EXPECT_EQ(displayGroupUpper(tr, "Yerel Playlist", u"tr-TR"), "YEREL PLAYLİST");
    EXPECT_EQ(displayGroupUpper(tr, "Spor", u"tr"), "Spor");  // not built in: unchanged
}

TEST(UpperForLocale, DottedCapitalIInTurkishAndAzerbaijani) {
    const struct {
        const char16_t* locale;
        const char* text;
        const char* upper;
    } cases[] = {
        {u"tr", "istanbul", "İSTANBUL"},
        {u"az-AZ", "istanbul", "İSTANBUL"},
        {u"en", "istanbul", "ISTANBUL"},
        {u"de", "istanbul", "ISTANBUL"},
        {u"tr", "ılık", "ILIK"},
        {u"de", "straße", "STRASSE"},
        {u"TR", "iı", "İI"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(upperForLocale(QString::fromUtf8(c.text), c.locale), QString::fromUtf8(c.upper));
}

TEST(DisplaySeason, SezonAndDigitsInAnyCase) {
    const struct {
        const char* label;
        const char* en;
        const char* de;
    } cases[] = {
        {"Sezon 1", "Season 1", "Staffel 1"},
        {"sezon 03", "Season 03", "Staffel 03"},
        {"  SEZON 12 ", "Season 12", "Staffel 12"},
        {"Sezon  1", "Sezon  1", "Sezon  1"},  // exactly one space
        {"Sezon", "Sezon", "Sezon"},
        {"Sezon 1a", "Sezon 1a", "Sezon 1a"},
        {"Sezon ١", "Sezon ١", "Sezon ١"},           // ASCII digits only
        {" Season 2 ", " Season 2 ", " Season 2 "},  // no match: given back untrimmed
    };
    for (const auto& c : cases) {
        EXPECT_EQ(displaySeason(en, QString::fromUtf8(c.label)), QString::fromUtf8(c.en)) << c.label;
        EXPECT_EQ(displaySeason(de, QString::fromUtf8(c.label)), QString::fromUtf8(c.de)) << c.label;
    }
    EXPECT_EQ(displaySeason(tr, "sezon 4"), "Sezon 4");
}

}  // namespace
