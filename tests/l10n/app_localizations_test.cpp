/*
 * Checks the texts of the three app languages, English, Turkish and German, from choosing a
 * language to filling in an entry. Static assertions cover the rules for catalog texts, so a
 * breach stops the build before a test runs. The tests then follow a locale string to its
 * AppLocalizations object, with UnsupportedLocaleError for other languages, and a list of system
 * preferences to a language code, with English as the last resort. The rest fills in entries and
 * compares the texts: plurals, placeholders, choices by key and download sizes.
 */
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

using namespace oxlen;

namespace {

// The build-time checks of the catalog, checked at build time.
static_assert(!l10n::isFixedText(u""));
// A fixed text may hold no placeholder, since it is used without arguments to fill one.
static_assert(!l10n::isFixedText(u"has {0}"));
static_assert(l10n::isFixedText(u"plain"));
static_assert(l10n::isFormatText(u"{0} and {1}"));
static_assert(!l10n::isFormatText(u"{0} and {2}"));  // a gap
static_assert(!l10n::isFormatText(u"{n} files"));    // a count outside a plural entry
static_assert(!l10n::isFormatText(u"{name}"));
// The count may be grouped and may stand beside positional placeholders once the entry is a plural
// one.
static_assert(l10n::isPluralText(u"{n:grouped} files in {0}"));
// The mask depends on which numbers occur, not on their order or the words between them, so a
// translation may turn its arguments round and still match. The next line shows that a different
// number changes it.
static_assert(l10n::positionalMask(u"{1} {0}") == l10n::positionalMask(u"{0} x {1}"));
static_assert(l10n::positionalMask(u"{0}") != l10n::positionalMask(u"{1}"));

TEST(LookupAppLocalizations, ChoosesByTheLanguageCodeAlone) {
    // The region after a hyphen or an underscore plays no part, and neither does the case of the
    // code: TR-tr and tr_CY both give tr.
    const struct {
        const char16_t* locale;
        const char* name;
    } cases[] = {{u"en", "en"}, {u"en-GB", "en"}, {u"en_US", "en"}, {u"de-AT", "de"},
                 {u"de", "de"}, {u"tr", "tr"},    {u"TR-tr", "tr"}, {u"tr_CY", "tr"}};
    for (const auto& c : cases) {
        EXPECT_EQ(lookupAppLocalizations(c.locale).localeName(), c.name) << QString::fromUtf16(c.locale).toStdString();
        EXPECT_TRUE(isSupportedLocale(c.locale));
    }
    EXPECT_EQ(lookupAppLocalizations(u"en-GB").actionCancel(), "Cancel");
    EXPECT_EQ(lookupAppLocalizations(u"tr").actionCancel(), "Vazgeç");
    EXPECT_EQ(lookupAppLocalizations(u"de").tabSettings(), "Optionen");
    // Compares addresses: looking up de-CH yields the one shared German object, not a copy.
    EXPECT_EQ(&lookupAppLocalizations(u"de-CH"), &appLocalizationsFor(AppLanguage::de));
}

TEST(LookupAppLocalizations, RefusesOtherLanguagesNamingTheLocale) {
    for (const char16_t* locale : {u"fr-FR", u"es", u"", u"iw", u"he"}) {
        EXPECT_FALSE(isSupportedLocale(locale));
        try {
            lookupAppLocalizations(locale);
            ADD_FAILURE() << "no error for " << QString::fromUtf16(locale).toStdString();
        } catch (const UnsupportedLocaleError& e) {
            // The error keeps the locale as it was passed, region included: fr-FR and not fr.
            EXPECT_EQ(e.locale(), QString::fromUtf16(locale));
            EXPECT_NE(std::string(e.what()).find("\"" + QString::fromUtf16(locale).toStdString() + "\""),
                      std::string::npos);
        }
    }
}

TEST(SystemLanguage, FirstPreferredLocaleInTheThreeLanguagesElseEnglish) {
    // The list is walked in order of preference: fr-FR is passed over and de-AT gives de, while de
    // before en gives de although English is supported too. With nothing usable the result is en.
    const struct {
        QStringList preferred;
        const char* code;
    } cases[] = {
        {{"fr-FR", "de-AT"}, "de"}, {{"fr-FR"}, "en"},    {{"TR"}, "tr"}, {{}, "en"},
        {{"iw-IL", "tr_TR"}, "tr"}, {{"de", "en"}, "de"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(systemLanguageCode(c.preferred), c.code) << c.preferred.join(',').toStdString();
    // The old code iw is read as he. That is none of the three languages, so the list iw-IL, tr_TR
    // above falls through to tr.
    EXPECT_EQ(localeLanguageCode(u"iw-IL"), "he");

    // A stored preference outside the three is ignored.
    EXPECT_EQ(effectiveLanguageCode(QString("es"), {"de-DE"}), "de");
    // A stored code has to match exactly: tr wins over the system's de-DE, but TR is ignored, and
    // as fr is unsupported the result is en. System locales are matched without regard to case.
    EXPECT_EQ(effectiveLanguageCode(QString("tr"), {"de-DE"}), "tr");
    EXPECT_EQ(effectiveLanguageCode(QString("TR"), {"fr"}), "en");
    EXPECT_EQ(effectiveLanguageCode(std::nullopt, {"fr", "tr"}), "tr");
}

TEST(PluralForms, OneForExactlyOneOtherForEveryOtherCount) {
    const auto& en = appLocalizationsFor(AppLanguage::en);
    const auto& tr = appLocalizationsFor(AppLanguage::tr);
    const auto& de = appLocalizationsFor(AppLanguage::de);
    // 21 and -1 take the other form, so neither the last digit nor the absolute value counts.
    // German shows it by Tag against Tagen, while Turkish has the same words in both forms.
    const struct {
        qint64 count;
        const char* en;
        const char* tr;
        const char* de;
    } cases[] = {
        {0, "0 days ago", "0 gün önce", "vor 0 Tagen"},
        {1, "1 day ago", "1 gün önce", "vor 1 Tag"},
        {2, "2 days ago", "2 gün önce", "vor 2 Tagen"},
        {21, "21 days ago", "21 gün önce", "vor 21 Tagen"},
        {-1, "-1 days ago", "-1 gün önce", "vor -1 Tagen"},
        {12345, "12345 days ago", "12345 gün önce", "vor 12345 Tagen"},  // written as a plain integer
    };
    for (const auto& c : cases) {
        EXPECT_EQ(en.relativeDaysAgo(c.count), c.en);
        EXPECT_EQ(tr.relativeDaysAgo(c.count), QString::fromUtf8(c.tr));
        EXPECT_EQ(de.relativeDaysAgo(c.count), c.de);
    }
    EXPECT_EQ(de.relativeMinutesAgo(5), "vor 5 Min.");
    EXPECT_EQ(tr.relativeHoursAgo(1), "1 sa önce");
}

TEST(Placeholders, PositionalArgumentsAndTheGroupedCount) {
    // The text is English in each row because it is passed in directly; the language only chooses
    // the grouping mark, a comma for English and a point for Turkish and German.
    const struct {
        AppLanguage language;
        const char* grouped;
    } cases[] = {{AppLanguage::en, "1,234,567 files in A"},
                 {AppLanguage::tr, "1.234.567 files in A"},
                 {AppLanguage::de, "1.234.567 files in A"}};
    for (const auto& c : cases)
        EXPECT_EQ(l10n::fillPlaceholders(u"{n:grouped} files in {0}", {"A"}, c.language, 1234567), c.grouped);
    // A placeholder may be repeated and come out of order, and {n} without grouped writes 1234
    // without a mark.
    EXPECT_EQ(l10n::fillPlaceholders(u"{1}-{0}-{1} {n}", {"a", "b"}, AppLanguage::en, 1234), "b-a-b 1234");
    // A brace that opens no placeholder, or a count outside a plural text, is written as it is.
    EXPECT_EQ(l10n::fillPlaceholders(u"{x} {n} {", {}, AppLanguage::en), "{x} {n} {");
    // A season passed as text keeps its leading zero; one passed as a number is written plainly.
    EXPECT_EQ(appLocalizationsFor(AppLanguage::de).displaySeasonLabel(QString("03")), "Staffel 03");
    EXPECT_EQ(appLocalizationsFor(AppLanguage::en).displaySeasonLabel(7), "Season 7");
}

TEST(ChoiceForms, ExactValueThenThePartAfterTheLastDotThenOther) {
    const auto& en = appLocalizationsFor(AppLanguage::en);
    // liveMovies matches as it stands; a.b.moviesSeries does not, so the part after its last dot
    // is tried and matches. movies.unknown ends in unknown, which matches nothing and gives the
    // general text, as does LIVE, since case counts.
    const struct {
        const char16_t* choice;
        const char* text;
    } cases[] = {
        {u"liveMovies", "Live TV and movies couldn't be loaded. Update the source to try again."},
        {u"live", "Live TV couldn't be loaded. Update the source to try again."},
        {u"MissingSections.movies", "Movies couldn't be loaded. Update the source to try again."},
        {u"a.b.moviesSeries", "Movies and series couldn't be loaded. Update the source to try again."},
        {u"movies.unknown", "Part of your list couldn't be loaded. Update the source to try again."},
        {u"LIVE", "Part of your list couldn't be loaded. Update the source to try again."},
        {u"", "Part of your list couldn't be loaded. Update the source to try again."},
    };
    for (const auto& c : cases) EXPECT_EQ(en.sourceAddPartialWarning(c.choice), c.text);
    EXPECT_EQ(appLocalizationsFor(AppLanguage::tr).sourceAddPartialWarning(u"series"),
              "Diziler alınamadı. Kaynağı güncelleyerek tekrar deneyebilirsin.");
    EXPECT_EQ(appLocalizationsFor(AppLanguage::de).sourceAddPartialWarning(u"liveSeries"),
              "Live-TV und Serien konnten nicht geladen werden. Aktualisiere die Quelle, um es erneut zu versuchen.");
}

TEST(ChoiceForms, LabelsOfSourceTypesLanguagesPictureModesAndSorts) {
    const auto& en = appLocalizationsFor(AppLanguage::en);
    const auto& tr = appLocalizationsFor(AppLanguage::tr);
    const auto& de = appLocalizationsFor(AppLanguage::de);
    // An endpoint of local-file overrides the type, so an xtream source with it is still a local
    // file. Otherwise the type decides, and it may carry a prefix as in PlaylistType.stb.
    const struct {
        const char16_t* type;
        const char16_t* endpoint;
        const char* en;
        const char* de;
    } sources[] = {
        {u"m3u", u"local-file", "Local file", "Lokale Datei"},
        {u"xtream", u"local-file", "Local file", "Lokale Datei"},  // the endpoint decides first
        {u"xtream", u"http://host", "Xtream Codes API", "Xtream Codes API"},
        {u"stb", u"http://host/c/", "STB / MAC", "STB / MAC"},
        {u"PlaylistType.stb", u"", "STB / MAC", "STB / MAC"},
        {u"m3u", u"https://host/list.m3u", "M3U Playlist", "M3U Playlist"},
        {u"", u"", "M3U Playlist", "M3U Playlist"},
    };
    for (const auto& c : sources) {
        EXPECT_EQ(en.sourceTypeLabel(c.type, c.endpoint), c.en) << QStringView(c.type).toString().toStdString();
        EXPECT_EQ(de.sourceTypeLabel(c.type, c.endpoint), c.de) << QStringView(c.type).toString().toStdString();
    }
    EXPECT_EQ(tr.sourceTypeLabel(u"m3u", u"local-file"), "Yerel dosya");

    // The languages keep their own names in every language; any code but en and de is Turkish.
    for (const AppLocalizations* l10n : {&en, &tr, &de}) {
        EXPECT_EQ(l10n->languageDisplayName(u"en"), "English");
        EXPECT_EQ(l10n->languageDisplayName(u"de"), "Deutsch");
        // EN belongs to the rest as well, since these codes are compared with their case.
        for (const char16_t* other : {u"tr", u"", u"fr", u"EN"})
            EXPECT_EQ(l10n->languageDisplayName(other), "Türkçe") << QStringView(other).toString().toStdString();
    }

    EXPECT_EQ(de.videoFitLabel(u"contain"), "Einpassen");
    EXPECT_EQ(de.videoFitLabel(u"VideoFitMode.cover"), "Füllen");
    EXPECT_EQ(tr.videoFitLabel(u"fill"), "Uzat");
    // zoom matches no mode and falls back to Fit, as shuffle below falls back to Default among the
    // sorts.
    EXPECT_EQ(en.videoFitLabel(u"zoom"), "Fit");

    EXPECT_EQ(tr.catalogSortLabel(u"defaultOrder"), "Varsayılan");
    EXPECT_EQ(de.catalogSortLabel(u"alphabetic"), "A-Z");
    EXPECT_EQ(de.catalogSortLabel(u"newest"), "Neueste");
    EXPECT_EQ(en.catalogSortLabel(u"SortOption.rating"), "Rating");
    EXPECT_EQ(en.catalogSortLabel(u"shuffle"), "Default");
}

TEST(SourceAddStages, KeysAndDownloadedMegabytes) {
    const AppLocalizations& en = appLocalizationsFor(AppLanguage::en);
    struct Case {
        const char16_t* key;
        // Empty means that no size is given and yields the plain stage text; 0 is a size of its
        // own and yields 0 MB downloaded.
        std::optional<qint64> bytes;
        const char* text;
    };
    // A megabyte is 1048576 bytes here, and one byte less is cut to 0.9. 1048576 / 10 * 3 is
    // 314571 in whole numbers, or 0.29999 MB, so the last size shows 2,048.2. The LL keeps 2048 *
    // 1048576, which is 2 to the power of 31, from overflowing a 32-bit int.
    const Case cases[] = {
        {u"progressLoadingApi", std::nullopt, "Getting your list from the server"},
        {u"progressDownloading", std::nullopt, "Downloading your list"},
        {u"progressDownloading", 0, "0 MB downloaded"},
        {u"progressDownloading", 1048575, "0.9 MB downloaded"},  // tenths rounded down
        {u"progressDownloading", 1048576, "1 MB downloaded"},    // a whole number shows no decimal
        {u"progressDownloading", 10485760, "10 MB downloaded"},
        {u"progressDownloading", 12LL * 1048576 + 1048576 / 2, "12.5 MB downloaded"},
        {u"progressDownloading", 2048LL * 1048576, "2,048 MB downloaded"},
        {u"progressDownloading", 2048LL * 1048576 + 1048576 / 10 * 3, "2,048.2 MB downloaded"},
        {u"progressParsing", std::nullopt, "Reading your list"},
        {u"progressEnriching", std::nullopt, "Matching movie and series info"},
        {u"progressPreparing", std::nullopt, "Preparing posters"},
        {u"progressCompleting", std::nullopt, "Completing"},
        {u"progressSomethingElse", std::nullopt, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(en.sourceAddStage(c.key, c.bytes), c.text) << QStringView(c.key).toString().toStdString();
    // The decimal mark of the language.
    EXPECT_EQ(appLocalizationsFor(AppLanguage::de).sourceAddStage(u"progressDownloading", 3 * 1048576 / 2),
              "1,5 MB heruntergeladen");
    EXPECT_EQ(appLocalizationsFor(AppLanguage::tr).sourceAddStage(u"progressDownloading", 3 * 1048576 / 2),
              "1,5 MB indirildi");
    EXPECT_EQ(appLocalizationsFor(AppLanguage::tr).sourceAddStage(u"progressParsing"), "Listen okunuyor");
}

TEST(SharedEntries, TextsWithCharactersBeyondAscii) {
    EXPECT_EQ(appLocalizationsFor(AppLanguage::tr).playerDiagnosing(), "Yayın açılamadı. Nedeni kontrol ediliyor…");
    // The ellipsis is the single character U+2026, not three dots.
    EXPECT_TRUE(appLocalizationsFor(AppLanguage::en).playerDiagnosing().endsWith(QChar(0x2026)));
    EXPECT_EQ(appLocalizationsFor(AppLanguage::de).actionClose(), "Schließen");
    EXPECT_EQ(appLocalizationsFor(AppLanguage::tr).sourceInactive(), "Etkin değil");
}

}  // namespace
