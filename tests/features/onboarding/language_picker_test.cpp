// The choices of the language sheet and the name the chip shows.
#include "features/onboarding/language_options.h"

#include "l10n/app_localizations.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace oxlen {
namespace {

TEST(LanguagePicker, OffersTheThreeLanguagesByTheirOwnNamesWithTheOneInEffectSelected) {
    for (AppLanguage language : {AppLanguage::tr, AppLanguage::en, AppLanguage::de}) {
        const QList<SelectionOption> options = languageOptions(appLocalizationsFor(language), QStringLiteral("de"));
        ASSERT_EQ(options.size(), 3);
        EXPECT_EQ(options[0], (SelectionOption{"Türkçe", "Türkiye", "tr", false}));
        EXPECT_EQ(options[1], (SelectionOption{"English", "United Kingdom", "en", false}));
        EXPECT_EQ(options[2], (SelectionOption{"Deutsch", "Deutschland", "de", true}));
    }
    int selected = 0;
    for (const SelectionOption& option : languageOptions(appLocalizationsFor(AppLanguage::en), QStringLiteral("fr")))
        selected += option.selected;
    EXPECT_EQ(selected, 0);
}

TEST(LanguagePicker, TheChipNamesEveryCodeButEnglishAndGermanTurkish) {
    const AppLocalizations& de = appLocalizationsFor(AppLanguage::de);
    EXPECT_EQ(de.languageDisplayName(u"en"), QStringLiteral("English"));
    EXPECT_EQ(de.languageDisplayName(u"de"), QStringLiteral("Deutsch"));
    for (const char16_t* code : {u"tr", u"", u"fr", u"EN"})
        EXPECT_EQ(de.languageDisplayName(code), QStringLiteral("Türkçe"));
}

}  // namespace
}  // namespace oxlen
