/*
 * Compares the catalog, expanded here into a table of raw texts, with what AppTexts returns
 * through Qt's meta-object system in each of the three languages. Fixed texts are read as
 * properties; texts with placeholders or a count are called by name with built arguments, and the
 * expected result comes from filling the raw text. Further tests run the Python generator on small
 * catalogs in a temporary directory and compare its exit code, message and output. The rest follow
 * a language change from setLanguage through the signal to the texts, and on to a DisplayFormat
 * that reads the same AppTexts and a manual clock.
 */
#include "l10n/app_texts.h"
#include "l10n/display_format_object.h"

#include "support/manual_time.h"

#include <QDir>
#include <QFile>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <optional>

using namespace oxlen;

namespace {

// The catalog tests loop over this list and count entries only during the English pass, so English
// has to stay in it exactly once.
constexpr AppLanguage kLanguages[] = {AppLanguage::en, AppLanguage::tr, AppLanguage::de};

const char* codeOf(AppLanguage language) {
    switch (language) {
        case AppLanguage::tr: return "tr";
        case AppLanguage::en: return "en";
        case AppLanguage::de: return "de";
    }
    return "en";
}

// Counts the emissions of a signal.
struct SignalCount {
    // The connection captures this, so a counter must not be copied or moved while connected and
    // has to outlive the sender's last emission. The tests declare it after the sender and keep it
    // in one place.
    template <class Object, class Signal>
    SignalCount(Object* sender, Signal signal) {
        QObject::connect(sender, signal, [this] { ++count; });
    }
    int count = 0;
};

// The catalog read a second time, here as data: every entry with its texts as written.
struct CatalogEntry {
    // The kind decides how many of the six slots hold a text: three for fixed and format, six for
    // plural. The slots left over stay null.
    enum Kind { fixed, format, plural } kind;
    // Spelled from the macro argument, so it is also the property or method name that the tests
    // look up in the meta-object.
    const char* key;
    std::array<const char16_t*, 6> texts;  // en, tr, de; plurals: en one/other, tr one/other, de one/other
    // Set for fixed entries only and null for the others, so check kind before calling through it.
    QString (AppLocalizations::*read)() const = nullptr;

    // The text of a language (for plurals the form of `count`).
    QString text(AppLanguage language, qint64 count = 0) const {
        const int index = language == AppLanguage::en ? 0 : language == AppLanguage::tr ? 1 : 2;
        if (kind != plural) return QString::fromUtf16(texts[index]);
        // Each language owns two neighbouring slots. German with count 1 gives 2 * 2 + 0 = 4, its
        // "one" form; with 21 it gives 5, its "other" form.
        return QString::fromUtf16(texts[index * 2 + (count == 1 ? 0 : 1)]);
    }
};

// The empty u"" joins with the literal after it and makes the whole text UTF-16, which works only
// while the catalog passes plain string literals. Taking the accessor's address makes a key
// without a matching AppLocalizations method a compile error.
#define OXLEN_TEXT(key, en, tr, de) {CatalogEntry::fixed, #key, {u"" en, u"" tr, u"" de}, &AppLocalizations::key},
// No accessor is stored: one that takes arguments does not fit the type of read.
#define OXLEN_FORMAT(key, en, tr, de) {CatalogEntry::format, #key, {u"" en, u"" tr, u"" de}},
#define OXLEN_PLURAL(key, enOne, enOther, trOne, trOther, deOne, deOther) \
    {CatalogEntry::plural, #key, {u"" enOne, u"" enOther, u"" trOne, u"" trOther, u"" deOne, u"" deOther}},
// The header is included inside the initializer, so each entry becomes one array element and the
// trailing commas in the macros separate them. The three macros must be defined before this point.
const CatalogEntry kCatalog[] = {
#include "l10n/app_text_catalog.h"
};
#undef OXLEN_TEXT
#undef OXLEN_FORMAT
#undef OXLEN_PLURAL

// Calls an invokable with up to nine text arguments after an optional count.
QString invoke(QObject& object, const QMetaMethod& method, std::optional<int> count, const QList<QString>& args) {
    // Ten slots cover one count and nine texts. A slot left default-constructed has no type name,
    // which tells invoke that the arguments end there.
    std::array<QGenericArgument, 10> generic{};
    int next = 0;
    if (count) generic[next++] = Q_ARG(int, *count);
    // Q_ARG keeps the address of its value rather than a copy. The loop variable is a reference so
    // that the address points into args, which lives through the call; a by-value variable would
    // be gone by then.
    for (const QString& arg : args) generic[next++] = Q_ARG(QString, arg);
    QString result;
    // A direct call runs before invoke returns, which a return value needs. It yields false when
    // the argument types or their number do not fit the method, and result then stays empty.
    const bool called =
        method.invoke(&object, Qt::DirectConnection, Q_RETURN_ARG(QString, result), generic[0], generic[1], generic[2],
                      generic[3], generic[4], generic[5], generic[6], generic[7], generic[8], generic[9]);
    // Not an ASSERT, because googletest's fatal assertions work only in functions that return
    // void.
    EXPECT_TRUE(called) << method.methodSignature().toStdString();
    return result;
}

TEST(Texts, EveryFixedTextIsANotifyingPropertyInAllThreeLanguages) {
    AppTexts texts;
    const QMetaObject& meta = AppTextsBase::staticMetaObject;
    const QMetaMethod changed = QMetaMethod::fromSignal(&AppTextsBase::languageChanged);
    std::map<QString, QMetaProperty> properties;
    // Starting at the offset skips what QObject declares, such as objectName, which would fail the
    // notify check and upset the total at the end.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        EXPECT_EQ(property.notifySignal(), changed) << property.name();
        EXPECT_FALSE(property.isWritable()) << property.name();
        properties.emplace(QString::fromLatin1(property.name()), property);
    }
    int fixedCount = 0;
    for (AppLanguage language : kLanguages) {
        // Fatal on failure, since every comparison below would otherwise read the previous
        // language.
        ASSERT_TRUE(texts.setLanguage(codeOf(language)));
        EXPECT_EQ(texts.property("language").toString(), codeOf(language));
        const AppLocalizations& l10n = appLocalizationsFor(language);
        for (const CatalogEntry& entry : kCatalog) {
            if (entry.kind != CatalogEntry::fixed) continue;
            const auto found = properties.find(QString::fromLatin1(entry.key));
            ASSERT_NE(found, properties.end()) << entry.key;
            const QString read = found->second.read(&texts).toString();
            // Checked apart from the comparison below, which would pass if the catalog text were
            // empty as well.
            EXPECT_FALSE(read.isEmpty()) << entry.key << " " << codeOf(language);
            EXPECT_EQ(read, entry.text(language)) << entry.key << " " << codeOf(language);
            // The same text by a second path: the typed accessor of the language's own object,
            // without the meta-object.
            EXPECT_EQ(read, (l10n.*entry.read)()) << entry.key;
            // Every entry is visited once per language, so counting in one pass keeps the number
            // comparable with the number of properties.
            if (language == AppLanguage::en) ++fixedCount;
        }
    }
    // One property per fixed text, and the language.
    EXPECT_EQ(int(properties.size()), fixedCount + 1);
}

TEST(Texts, EveryTextWithPlaceholdersOrACountIsATypedInvokable) {
    AppTexts texts;
    const QMetaObject& meta = AppTextsBase::staticMetaObject;
    std::map<QString, QMetaMethod> methods;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        // Signals and slots are listed as methods too; the filter keeps languageChanged out of the
        // map and so out of the final total. The map is keyed by name, so overloads of one name
        // count once.
        if (method.methodType() == QMetaMethod::Method) methods.emplace(QString::fromLatin1(method.name()), method);
    }
    int invokableCount = 0;
    for (AppLanguage language : kLanguages) {
        texts.setLanguage(codeOf(language));
        for (const CatalogEntry& entry : kCatalog) {
            if (entry.kind == CatalogEntry::fixed) continue;
            const auto found = methods.find(QString::fromLatin1(entry.key));
            ASSERT_NE(found, methods.end()) << entry.key;
            const QMetaMethod& method = found->second;
            EXPECT_EQ(method.returnType(), QMetaType::QString) << entry.key;
            // The count of 2 selects the "other" form of a plural and is ignored for a format
            // entry. The English text sets the number of parameters for all three languages.
            const int positional =
                l10n::positionalCount(l10n::placeholderMask(entry.text(AppLanguage::en, 2).toStdU16String()));
            const int counted = entry.kind == CatalogEntry::plural ? 1 : 0;
            // A plural takes its int first and the texts after it, so a count with two
            // placeholders makes three parameters, as in settingsStorageSummaryActive. Fatal,
            // because the arguments built below must match this number.
            ASSERT_EQ(method.parameterCount(), positional + counted) << entry.key;
            if (counted) {
                EXPECT_EQ(method.parameterType(0), QMetaType::Int) << entry.key;
            }
            for (int p = counted; p < method.parameterCount(); ++p)
                EXPECT_EQ(method.parameterType(p), QMetaType::QString) << entry.key;
            if (language == AppLanguage::en) ++invokableCount;

            QList<QString> args;
            // The arguments come out as "<0>", "<1>" and so on, all different, so two swapped
            // placeholders change the result.
            for (int p = 0; p < positional; ++p) args.append(QStringLiteral("<%1>").arg(p));
            if (entry.kind == CatalogEntry::format) {
                EXPECT_EQ(invoke(texts, method, std::nullopt, args),
                          l10n::fillPlaceholders(entry.text(language), args, language))
                    << entry.key;
                continue;
            }
            // Only 1 selects the "one" form; 21 guards against a rule that looks at the last
            // digit, and 1234 brings in digit grouping where a text uses it.
            for (int count : {0, 1, 2, 21, 1234}) {
                EXPECT_EQ(invoke(texts, method, count, args),
                          l10n::fillPlaceholders(entry.text(language, count), args, language, count))
                    << entry.key << " " << count;
            }
        }
    }
    // Every lookup above succeeded, so equal totals mean that no invokable exists without a
    // catalog entry.
    EXPECT_EQ(int(methods.size()), invokableCount);
}

// The build's writer of AppTextsBase, run as the build runs it.
struct GeneratorRun {
    // Stays -1 when the process does not start or finish, which matches neither the 0 nor the 1
    // that the tests expect.
    int exitCode = -1;
    QString error;
    QString header;
};
GeneratorRun runGenerator(const QString& catalogName) {
    const QDir source(QStringLiteral(OXLEN_TEST_DATA_DIR "/../.."));
    // The directory is deleted when this function returns, so the header has to be read into the
    // result before that.
    QTemporaryDir out;
    // A fresh temporary directory has no l10n folder, so a good run can succeed only if the script
    // creates it.
    const QString header = out.filePath("l10n/app_texts_base.h");
    QProcess process;
    process.start("python3", {source.filePath("scripts/gen_app_texts.py"),
                              source.filePath("tests/l10n/build_checks/" + catalogName), header});
    GeneratorRun run;
    // Also false when python3 cannot be started. A process still running after 30 seconds is
    // killed when QProcess is destroyed.
    if (!process.waitForFinished(30000)) return run;
    run.exitCode = process.exitCode();
    run.error = QString::fromUtf8(process.readAllStandardError());
    QFile file(header);
    // A file that was not written cannot be opened, which leaves the header empty; the refused
    // catalogs are checked by that.
    if (file.open(QIODevice::ReadOnly)) run.header = QString::fromUtf8(file.readAll());
    return run;
}

TEST(Texts, TheWrittenClassIsRefusedLikeTheCatalogWhenAnEntryLacksALanguage) {
    const GeneratorRun good = runGenerator("good.catalog");
    // Fatal, so that the checks for single declarations do not run on a header that was not
    // produced.
    ASSERT_EQ(good.exitCode, 0) << good.error.toStdString();
    EXPECT_TRUE(good.header.contains("Q_PROPERTY(QString sampleFixed READ sampleFixed NOTIFY languageChanged)"));
    EXPECT_TRUE(good.header.contains("Q_INVOKABLE QString sampleFormat(const QString& a0, const QString& a1) const"));
    EXPECT_TRUE(good.header.contains("Q_INVOKABLE QString samplePlural(int count) const"));

    const struct {
        const char* catalog;
        const char* message;
    } refused[] = {
        {"missing_language.catalog", "sampleFixed: OXLEN_TEXT needs 3 texts (every language), has 2"},
        {"plural_missing_form.catalog", "samplePlural: OXLEN_PLURAL needs 6 texts (every language), has 5"},
        {"empty_text.catalog", "sampleFixed: a text is empty"},
        {"placeholder_mismatch.catalog", "sampleFormat: the languages disagree on their placeholders"},
    };
    for (const auto& c : refused) {
        const GeneratorRun run = runGenerator(c.catalog);
        EXPECT_EQ(run.exitCode, 1) << c.catalog;
        // An uncaught Python exception also exits with 1, so only the message proves that the
        // catalog was refused for the intended reason.
        EXPECT_TRUE(run.error.contains(c.message)) << run.error.toStdString();
        EXPECT_TRUE(run.header.isEmpty()) << c.catalog;
    }
}

TEST(Texts, SetLanguageSwapsTheTextsAndNotifiesOnlyOnAChange) {
    AppTexts texts(AppLanguage::tr);
    // Connected after construction, so the count starts with the first change made by the test.
    SignalCount changed(&texts, &AppTextsBase::languageChanged);
    EXPECT_EQ(texts.property("tabSettings").toString(), "Ayarlar");

    // The region is dropped: "de-AT" selects German, and the next call with "de" therefore changes
    // nothing.
    EXPECT_TRUE(texts.setLanguage("de-AT"));
    EXPECT_EQ(changed.count, 1);
    EXPECT_EQ(texts.property("tabSettings").toString(), "Optionen");
    // Compares addresses, not texts: AppTexts hands out the very object that appLocalizationsFor
    // returns.
    EXPECT_EQ(&texts.localizations(), &appLocalizationsFor(AppLanguage::de));

    EXPECT_TRUE(texts.setLanguage("de"));  // the same language: nothing to re-read
    EXPECT_EQ(changed.count, 1);

    // A refused code returns false and leaves the current language in place, without falling back
    // to a default and without a signal.
    for (const char* refused : {"fr", "", "iw"}) {
        EXPECT_FALSE(texts.setLanguage(refused)) << refused;
        EXPECT_EQ(texts.property("language").toString(), "de");
    }
    EXPECT_EQ(changed.count, 1);

    // Letter case does not matter in the code.
    EXPECT_TRUE(texts.setLanguage("EN"));
    EXPECT_EQ(changed.count, 2);
    EXPECT_EQ(texts.property("tabSettings").toString(), "Settings");
}

TEST(Texts, PluralFormsThroughTheTextsObject) {
    AppTexts texts(AppLanguage::en);
    // 0 takes the "other" form, exactly 1 the "one" form, 21 the "other" form; a language with one
    // form (Turkish here) writes the count in both.
    const struct {
        const char* method;
        AppLanguage language;
        int count;
        const char* text;
    } cases[] = {
        {"relativeDaysAgo", AppLanguage::en, 0, "0 days ago"},
        {"relativeDaysAgo", AppLanguage::en, 1, "1 day ago"},
        {"relativeDaysAgo", AppLanguage::en, 21, "21 days ago"},
        {"relativeDaysAgo", AppLanguage::de, 1, "vor 1 Tag"},
        {"relativeDaysAgo", AppLanguage::de, 21, "vor 21 Tagen"},
        {"liveChannelCount", AppLanguage::en, 0, "0 channels"},
        {"liveChannelCount", AppLanguage::en, 1, "1 channel"},
        {"liveChannelCount", AppLanguage::en, 1234, "1,234 channels"},  // grouped
        {"liveChannelCount", AppLanguage::tr, 1, "1 kanal"},
        {"liveChannelCount", AppLanguage::tr, 1234, "1.234 kanal"},
        {"liveChannelCount", AppLanguage::de, 1, "1 Kanal"},
        {"liveChannelCount", AppLanguage::de, 1234, "1.234 Kanäle"},
        {"searchResultCount", AppLanguage::en, 1, "1 result"},
        {"searchResultCount", AppLanguage::en, 1234, "1234 results"},  // plain
        {"searchResultCount", AppLanguage::de, 1, "1 Ergebnisse"},     // German has one form here
        {"playbackIssueConnectionLimit", AppLanguage::en, 1,
         "Your account's screen limit is reached (1 screen). If it's playing on another device, stop it there and "
         "try again."},
        {"playbackIssueConnectionLimit", AppLanguage::en, 0,
         "Your account's screen limit is reached (0 screens). If it's playing on another device, stop it there and "
         "try again."},
        {"playbackIssueConnectionLimit", AppLanguage::tr, 1,
         "Hesabının aynı anda izleme sınırı dolu (1 ekran). Başka bir cihazda izleniyorsa onu kapatıp tekrar dene."},
        {"playbackIssueConnectionLimit", AppLanguage::de, 2,
         "Das Bildschirmlimit deines Kontos ist erreicht (2 Bildschirme). Läuft es auf einem anderen Gerät, beende es "
         "dort und versuche es erneut."},
    };
    for (const auto& c : cases) {
        texts.setLanguage(codeOf(c.language));
        QString result;
        // The method is looked up by name at run time, so a misspelled name or another argument
        // type shows up as false here and not as a compile error.
        ASSERT_TRUE(QMetaObject::invokeMethod(&texts, c.method, Q_RETURN_ARG(QString, result), Q_ARG(int, c.count)));
        EXPECT_EQ(result, QString::fromUtf8(c.text)) << c.method << " " << c.count;
    }
    // Placeholders after the count.
    texts.setLanguage("de");
    QString summary;
    ASSERT_TRUE(QMetaObject::invokeMethod(&texts, "settingsStorageSummaryActive", Q_RETURN_ARG(QString, summary),
                                          Q_ARG(int, 1), Q_ARG(QString, "1,5 MB"), Q_ARG(QString, "2")));
    // The count 1 picks "Datei" over its plural, while the other two arguments are inserted as the
    // given texts, without number formatting.
    EXPECT_EQ(summary, "1 Datei, 1,5 MB · 2 aktiv");
}

TEST(Texts, ChoiceTextsThroughTheTextsObject) {
    AppTexts texts(AppLanguage::en);
    const struct {
        // A choice may be written bare or with a prefix up to the dot; "tv" gets the general text
        // about part of the list.
        const char* choice;
        const char* text;
    } cases[] = {
        {"liveMovies", "Live TV and movies couldn't be loaded. Update the source to try again."},
        {"MissingSections.movies", "Movies couldn't be loaded. Update the source to try again."},
        {"tv", "Part of your list couldn't be loaded. Update the source to try again."},
    };
    for (const auto& c : cases) {
        QString result;
        ASSERT_TRUE(QMetaObject::invokeMethod(&texts, "sourceAddPartialWarning", Q_RETURN_ARG(QString, result),
                                              Q_ARG(QString, QString::fromUtf8(c.choice))));
        EXPECT_EQ(result, c.text) << c.choice;
    }
    QString stage;
    // The product is computed in integers before it becomes a double: 3145728 / 2 = 1572864 bytes,
    // which is 1.5 MB.
    ASSERT_TRUE(QMetaObject::invokeMethod(&texts, "sourceAddStage", Q_RETURN_ARG(QString, stage),
                                          Q_ARG(QString, "progressDownloading"), Q_ARG(double, 3 * 1048576 / 2)));
    EXPECT_EQ(stage, "1.5 MB downloaded");
    // Without an amount the same stage gives its plain text, the one a NaN amount leads to further
    // down.
    ASSERT_TRUE(QMetaObject::invokeMethod(&texts, "sourceAddStage", Q_RETURN_ARG(QString, stage),
                                          Q_ARG(QString, "progressDownloading")));
    EXPECT_EQ(stage, "Downloading your list");
    texts.setLanguage("de");
    EXPECT_EQ(texts.sourceAddStage("progressDownloading", 3 * 1048576 / 2), "1,5 MB heruntergeladen");
    // A whole amount drops its decimal here, unlike formatBytes, which writes "1.0 MB" for exactly
    // one megabyte.
    EXPECT_EQ(texts.sourceAddStage("progressDownloading", 10485760), "10 MB heruntergeladen");
    EXPECT_EQ(texts.sourceTypeLabel("m3u", "local-file"), "Lokale Datei");
    // An unknown code gives the Turkish name, not an empty text.
    EXPECT_EQ(texts.languageDisplayName("xx"), QString::fromUtf8("Türkçe"));
    EXPECT_EQ(texts.videoFitLabel("cover"), QString::fromUtf8("Füllen"));
    EXPECT_EQ(texts.catalogSortLabel("rating"), "Bewertung");
    EXPECT_EQ(texts.sourceAddStage("progressDownloading", std::nan("")), "Deine Liste wird heruntergeladen");
}

TEST(Texts, DisplayFormatFollowsTheLanguageOfTheTexts) {
    test::ManualClock clock(1710504000000);
    // Held by pointer so that the test can destroy the texts while the display object still
    // exists.
    auto texts = std::make_unique<AppTexts>(AppLanguage::en);
    DisplayFormat display(*texts, clock);
    SignalCount changed(&display, &DisplayFormat::languageChanged);

    EXPECT_EQ(display.formatBytes(1572864), "1.5 MB");
    EXPECT_EQ(display.formatPercent(0.5), "50%");
    EXPECT_EQ(display.displayGroup(QString::fromUtf8("Diğer")), "Other");
    texts->setLanguage("tr");
    // One change of the texts arrives as exactly one signal of the display object, which bindings
    // on the formats rely on.
    EXPECT_EQ(changed.count, 1);
    EXPECT_EQ(display.property("language").toString(), "tr");
    EXPECT_EQ(display.formatBytes(1572864), "1,5 MB");
    EXPECT_EQ(display.formatPercent(0.5), "%50");
    EXPECT_EQ(display.formatPlaybackRate(1.25), "1,25");
    EXPECT_EQ(display.displayGroupUpper(QString::fromUtf8("Diğer")), QString::fromUtf8("DİĞER"));
    EXPECT_EQ(display.upperForLocale("istanbul"), QString::fromUtf8("İSTANBUL"));
    EXPECT_EQ(display.upperBrand("istanbul"), "ISTANBUL");

    // Relative times are seen from the given clock.
    clock.advance(std::chrono::minutes(5));
    // The moment is the clock's starting time, so the advance of five minutes is the whole
    // difference.
    EXPECT_EQ(display.formatRelative(QDateTime::fromMSecsSinceEpoch(1710504000000)), QString::fromUtf8("5 dk önce"));

    // Numbers arrive as reals from QML: what no integer holds reads as 0.
    EXPECT_EQ(display.formatDurationShort(3723.9), "1:02:03");
    EXPECT_EQ(display.formatDurationShort(std::nan("")), "0:00");
    EXPECT_EQ(display.formatBytes(1e300), "0 B");
    EXPECT_EQ(display.parseDurationSeconds("1:02:03"), 3723.0);

    EXPECT_EQ(display.desktopToneLight("A").rgba(), 0xFF3F4125u);
    EXPECT_EQ(display.desktopToneDark("A").rgba(), 0xFF1C2414u);
    EXPECT_EQ(display.desktopCleanTitle("The Movie [4K] (2021)"), "The Movie");
    EXPECT_EQ(display.desktopInitial(" movie"), "M");

    // The texts may go first: the formats fall back to English.
    texts.reset();
    // The language was Turkish until now, so the decimal point instead of a comma shows the
    // fallback at work.
    EXPECT_EQ(display.formatBytes(1572864), "1.5 MB");
}

}  // namespace
