/*
 * Picks the language object for a locale and builds the texts that depend on a choice, a number or
 * a count. Locale strings go through localeLanguageCode(), which cuts, lowercases and modernises
 * the code before it is compared. lookupAppLocalizations() throws for an unsupported language,
 * while the system and preference functions fall back to English. The language objects are
 * function-local statics, created on first use, so callers may keep the references they get.
 */
#include "l10n/app_localizations.h"

#include <QLocale>

namespace oxlen {

namespace {

// The endpoint of a playlist read from a local file (as the stored profiles write it).
constexpr QStringView kLocalFileEndpoint = u"local-file";

}  // namespace

namespace l10n {

// Scans the pattern once and never rescans inserted text, so an argument that itself contains
// "{1}" stays as it is. "{0}: {n}" with the argument "A" and count 5 gives "A: 5"; without a
// count, "{n}" is copied literally.
QString fillPlaceholders(QStringView pattern, const QList<QString>& args, AppLanguage language,
                         std::optional<qint64> count) {
    QString out;
    out.reserve(pattern.size() + 16);
    qsizetype i = 0;
    while (i < pattern.size()) {
        const qsizetype open = pattern.indexOf(u'{', i);
        if (open < 0) {
            out += pattern.mid(i);
            break;
        }
        out += pattern.mid(i, open - i);
        const QStringView rest = pattern.mid(open);
        // Matches a single digit, so "{10}" is copied as plain text.
        if (rest.size() >= 3 && rest[1] >= u'0' && rest[1] <= u'9' && rest[2] == u'}') {
            const qsizetype index = rest[1].unicode() - u'0';
            // An index past the arguments inserts nothing, but its placeholder is still skipped.
            if (index < args.size()) out += args[index];
            i = open + 3;
        } else if (count && rest.startsWith(u"{n}")) {
            out += QString::number(*count);
            i = open + 3;
        } else if (count && rest.startsWith(u"{n:grouped}")) {
            out += appLocalizationsFor(language).groupedCount(*count);
            // 11 is the length of "{n:grouped}".
            i = open + 11;
        } else {
            // Not a placeholder: one brace is copied and the scan moves on by one, so "{{0}" gives
            // a brace followed by the first argument.
            out += u'{';
            i = open + 1;
        }
    }
    return out;
}

}  // namespace l10n

namespace {

std::string utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // The explicit size keeps text that follows an embedded null character.
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The standard replacements of deprecated language subtags that a locale's language code goes
// through before it is compared.
QString replaceDeprecatedLanguage(const QString& code) {
    // The withdrawn ISO 639 codes still met in system settings.
    static const std::pair<const char16_t*, const char16_t*> table[] = {
        {u"in", u"id"}, {u"iw", u"he"}, {u"ji", u"yi"}, {u"jw", u"jv"}, {u"mo", u"ro"},
    };
    for (const auto& [from, to] : table)
        if (code == QStringView(from)) return QString::fromUtf16(to);
    return code;
}

const AppLocalizationsTr& turkish() {
    static const AppLocalizationsTr instance;
    return instance;
}
const AppLocalizationsEn& english() {
    static const AppLocalizationsEn instance;
    return instance;
}
const AppLocalizationsDe& german() {
    static const AppLocalizationsDe instance;
    return instance;
}

// Exact and case-sensitive: "EN" or "en-US" must go through localeLanguageCode() first.
bool isAppLanguageCode(QStringView code) {
    return code == u"tr" || code == u"en" || code == u"de";
}

}  // namespace

// The message reads locale_, since the parameter has been moved from; locale_ must therefore be
// declared before message_ in the class.
UnsupportedLocaleError::UnsupportedLocaleError(QString locale)
    : locale_(std::move(locale)),
      message_(utf8(QStringLiteral("AppLocalizations: the localization delegate cannot load the unsupported "
                                   "locale \"%1\"; supported languages are de, en and tr.")
                        .arg(locale_))) {}

QString AppLocalizations::localeName() const {
    switch (language_) {
        case AppLanguage::tr: return QStringLiteral("tr");
        case AppLanguage::en: return QStringLiteral("en");
        case AppLanguage::de: return QStringLiteral("de");
    }
    return QStringLiteral("en");
}

bool AppLocalizations::isPluralOne(qint64 count) const {
    // The same rule in all three languages; kept per object so that a language with other rules
    // can join without touching the callers.
    switch (language_) {
        case AppLanguage::tr:
        case AppLanguage::en:
        case AppLanguage::de: return count == 1;
    }
    return count == 1;
}

const QLocale& AppLocalizations::numberLocale() const {
    static const QLocale tr(QLocale::Turkish, QLocale::Turkey);
    static const QLocale en(QLocale::English, QLocale::UnitedStates);
    static const QLocale de(QLocale::German, QLocale::Germany);
    switch (language_) {
        case AppLanguage::tr: return tr;
        case AppLanguage::en: return en;
        case AppLanguage::de: return de;
    }
    return en;
}

// QLocale adds the group separators: 1234567 becomes "1,234,567" in English and "1.234.567" in
// German.
QString AppLocalizations::groupedCount(qint64 count) const {
    return numberLocale().toString(count);
}

// Gives the position of `choice` in `values`, or -1. The whole text is tried first, then the part
// after its last dot, so both "cover" and "Mode.cover" match the entry "cover".
int AppLocalizations::choiceIndex(QStringView choice, std::initializer_list<QStringView> values) {
    auto find = [&](QStringView text) {
        int index = 0;
        for (QStringView value : values) {
            if (value == text) return index;
            ++index;
        }
        return -1;
    };
    if (const int exact = find(choice); exact >= 0) return exact;
    const qsizetype dot = choice.lastIndexOf(u'.');
    if (dot >= 0) return find(choice.mid(dot + 1));
    return -1;
}

QString AppLocalizations::sourceAddPartialWarning(QStringView sections) const {
    QString first;
    // The case numbers are positions in this list; moving or inserting an entry means renumbering
    // the cases.
    switch (choiceIndex(sections, {u"live", u"movies", u"series", u"liveMovies", u"liveSeries", u"moviesSeries"})) {
        case 0: first = sourceAddPartialWarningLive(); break;
        case 1: first = sourceAddPartialWarningMovies(); break;
        case 2: first = sourceAddPartialWarningSeries(); break;
        case 3: first = sourceAddPartialWarningLiveMovies(); break;
        case 4: first = sourceAddPartialWarningLiveSeries(); break;
        case 5: first = sourceAddPartialWarningMoviesSeries(); break;
        default: first = sourceAddPartialWarningOther(); break;
    }
    return first + sourceAddPartialWarningRetry();
}

QString AppLocalizations::sourceAddStage(QStringView key, std::optional<qint64> downloadedBytes) const {
    switch (choiceIndex(key, {u"progressLoadingApi", u"progressDownloading", u"progressParsing", u"progressEnriching",
                              u"progressPreparing", u"progressCompleting"})) {
        case 0: return progressLoadingApi();
        case 1: {
            // Zero is a real count and shows as 0 megabytes; only a missing count gives the plain
            // text.
            if (!downloadedBytes) return progressDownloading();
            // Multiplying before the integer division keeps one decimal, cut off and not rounded:
            // 5767168 bytes give 55, and 1572863 give 14.
            const qint64 tenths = *downloadedBytes * 10 / (1024 * 1024);
            // Whole values drop the decimal: 20 shows as "2", while 55 shows as "5.5" in English
            // and "5,5" in German.
            if (tenths % 10 == 0) return progressDownloadedMegabytes(numberLocale().toString(tenths / 10));
            return progressDownloadedMegabytes(numberLocale().toString(double(tenths) / 10.0, 'f', 1));
        }
        case 2: return progressParsing();
        case 3: return progressEnriching();
        case 4: return progressPreparing();
        case 5: return progressCompleting();
        // An unknown stage gives an empty text, unlike the label methods below, which fall back to
        // a real label.
        default: return QString();
    }
}

QString AppLocalizations::sourceTypeLabel(QStringView type, QStringView endpoint) const {
    // The endpoint decides before the type, so a local file gets its own label whatever type is
    // passed.
    if (endpoint == kLocalFileEndpoint) return sourceTypeLocalFile();
    switch (choiceIndex(type, {u"xtream", u"stb"})) {
        case 0: return sourceTypeXtream();
        case 1: return sourceTypeStb();
        default: return sourceTypeM3u();
    }
}

// Compares the code exactly; anything but "en" and "de", an empty code included, gives the Turkish
// name.
QString AppLocalizations::languageDisplayName(QStringView code) const {
    if (code == u"en") return languageNameEn();
    if (code == u"de") return languageNameDe();
    return languageNameTr();
}

QString AppLocalizations::videoFitLabel(QStringView mode) const {
    switch (choiceIndex(mode, {u"contain", u"cover", u"fill"})) {
        case 1: return videoFitCover();
        case 2: return videoFitFill();
        // Serves both position 0, "contain", and unknown modes.
        default: return videoFitContain();
    }
}

QString AppLocalizations::catalogSortLabel(QStringView option) const {
    switch (choiceIndex(option, {u"defaultOrder", u"alphabetic", u"newest", u"rating"})) {
        case 1: return sortAlphabetic();
        case 2: return sortNewest();
        case 3: return sortRating();
        default: return optionDefault();
    }
}

// Takes the text before the first "-" or "_", or all of it when there is none: "de_AT" gives "de".
// Lowercasing comes before the replacement because the table holds lowercase codes, so "IW-IL"
// gives "he".
QString localeLanguageCode(QStringView locale) {
    qsizetype end = 0;
    while (end < locale.size() && locale[end] != u'-' && locale[end] != u'_') ++end;
    return replaceDeprecatedLanguage(locale.left(end).toString().toLower());
}

bool isSupportedLocale(QStringView locale) {
    return isAppLanguageCode(localeLanguageCode(locale));
}

const AppLocalizations& appLocalizationsFor(AppLanguage language) {
    switch (language) {
        case AppLanguage::tr: return turkish();
        case AppLanguage::en: return english();
        case AppLanguage::de: return german();
    }
    return english();
}

const AppLocalizations& lookupAppLocalizations(QStringView locale) {
    const QString code = localeLanguageCode(locale);
    if (code == u"de") return german();
    if (code == u"en") return english();
    if (code == u"tr") return turkish();
    // Carries the locale as it was passed, not the shortened code.
    throw UnsupportedLocaleError(locale.toString());
}

QString systemLanguageCode(const QStringList& preferredLocales) {
    // The first supported entry wins, in the order of preference: "fr-FR", "de-AT", "en-US" gives
    // "de".
    for (const QString& locale : preferredLocales) {
        const QString code = localeLanguageCode(locale);
        if (isAppLanguageCode(code)) return code;
    }
    return QStringLiteral("en");
}

QString systemLanguageCode() {
    return systemLanguageCode(QLocale::system().uiLanguages());
}

QString effectiveLanguageCode(const std::optional<QString>& storedPreference, const QStringList& preferredLocales) {
    // The stored value is not normalised: "de" is used, but "de-DE" is passed over for the
    // system's languages.
    if (storedPreference && isAppLanguageCode(*storedPreference)) return *storedPreference;
    return systemLanguageCode(preferredLocales);
}

}  // namespace oxlen
