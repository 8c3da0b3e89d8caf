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

#include "welcome_state_fixture.h"

namespace oxlen::onboarding {
namespace {

class LanguagePickerSheet : public WelcomeStateFixture {
protected:
    LanguagePickerSheet() {
        preferences.refuseWrite = [this](const QString& key) {
            if (key != QStringLiteral("language")) return false;
            ++languageWrites;
            return refuse;
        };
    }
    int languageWrites = 0;
    bool refuse = false;
};

TEST_F(LanguagePickerSheet, DismissingSavesNothingAndTheLanguageInEffectIsStillStoredWhenChosen) {
    WelcomeScreenState& state = make(false);
    state.openLanguagePicker();
    ASSERT_TRUE(state.languagePickerOpen());
    const QVariantList rows = state.languageOptions();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[1].toMap().value(QStringLiteral("selected")).toBool());
    state.chooseLanguage(QString());
    EXPECT_FALSE(state.languagePickerOpen());
    test::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(languageWrites, 0);

    state.openLanguagePicker();
    state.chooseLanguage(QStringLiteral("en"));
    ASSERT_TRUE(test::waitUntil([&] { return languageWrites == 1; }));
    test::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(languageWrites, 1);
    EXPECT_EQ(controller->settings().languageCode(), QStringLiteral("en"));
}

TEST_F(LanguagePickerSheet, AFailedSaveShowsOneToastWhileTheScreenIsThereAndNoneAfterItWent) {
    refuse = true;
    WelcomeScreenState& state = make(false);
    state.openLanguagePicker();
    state.chooseLanguage(QStringLiteral("de"));
    ASSERT_TRUE(test::waitUntil([&] { return !toast().isEmpty(); }));
    EXPECT_EQ(toast(), QStringLiteral("The operation could not be completed. Check your details and try again."));
    EXPECT_NE(controller->settings().languageCode(), QStringLiteral("de"));

    Toast* shown = toasts.current();
    WelcomeScreenState& second = make(false);
    second.openLanguagePicker();
    second.chooseLanguage(QStringLiteral("tr"));
    states.clear();
    ASSERT_TRUE(test::waitUntil([&] { return languageWrites == 2; }));
    test::spin(std::chrono::milliseconds(100));
    EXPECT_EQ(toasts.current(), shown);
}

}  // namespace
}  // namespace oxlen::onboarding
