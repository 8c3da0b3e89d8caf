#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <concepts>
#include <exception>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace oxlen {

enum class AppLanguage { tr, en, de };

namespace l10n {

// Bit i set for each placeholder {i} (0..9) in a text; bit 10 for {n}, bit 11 for {n:grouped};
// bit 15 for a brace that opens no known placeholder.
constexpr unsigned kCountPlain = 1u << 10;
constexpr unsigned kCountGrouped = 1u << 11;
constexpr unsigned kBadBrace = 1u << 15;
constexpr unsigned placeholderMask(std::u16string_view text) {
    unsigned mask = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'{') continue;
        const std::u16string_view rest = text.substr(i);
        if (rest.size() >= 3 && rest[1] >= u'0' && rest[1] <= u'9' && rest[2] == u'}') {
            mask |= 1u << (rest[1] - u'0');
        } else if (rest.substr(0, 3) == u"{n}") {
            mask |= kCountPlain;
        } else if (rest.substr(0, 11) == u"{n:grouped}") {
            mask |= kCountGrouped;
        } else {
            mask |= kBadBrace;
        }
    }
    return mask;
}
constexpr unsigned positionalMask(std::u16string_view text) {
    return placeholderMask(text) & 0x3FFu;
}
// Placeholders {0} .. {k-1} without gaps: gives k, or -1.
constexpr int positionalCount(unsigned mask) {
    mask &= 0x3FFu;
    int k = 0;
    while (mask & (1u << k)) ++k;
    return (mask >> k) == 0 ? k : -1;
}
constexpr bool isFixedText(std::u16string_view text) {
    return !text.empty() && placeholderMask(text) == 0;
}
constexpr bool isFormatText(std::u16string_view text) {
    const unsigned mask = placeholderMask(text);
    return !text.empty() && (mask & ~0x3FFu) == 0 && positionalCount(mask) >= 0;
}
constexpr bool isPluralText(std::u16string_view text) {
    const unsigned mask = placeholderMask(text);
    return !text.empty() && (mask & kBadBrace) == 0 && positionalCount(mask) >= 0;
}

inline QString argText(const QString& text) {
    return text;
}
inline QString argText(QStringView text) {
    return text.toString();
}
inline QString argText(const char16_t* text) {
    return QStringView(text).toString();
}
template <std::integral T>
QString argText(T value) {
    return QString::number(value);
}

// Replaces the placeholders of `pattern`: {i} by args[i], {n} and {n:grouped} by the count.
QString fillPlaceholders(QStringView pattern, const QList<QString>& args, AppLanguage language,
                         std::optional<qint64> count = std::nullopt);

}  // namespace l10n

// The error of lookupAppLocalizations for a language other than Turkish, English and German.
class UnsupportedLocaleError : public std::exception {
public:
    explicit UnsupportedLocaleError(QString locale);
    const char* what() const noexcept override { return message_.c_str(); }
    const QString& locale() const { return locale_; }

private:
    QString locale_;
    std::string message_;
};

// The texts of the application in one language. One immutable object per language exists; views
// and services that build texts get it passed in. Every member comes from app_text_catalog.h.
class AppLocalizations {
public:
    AppLocalizations(const AppLocalizations&) = delete;
    AppLocalizations& operator=(const AppLocalizations&) = delete;

    AppLanguage language() const { return language_; }
    // "tr", "en" or "de".
    QString localeName() const;

    // Plural category of a count in this language: true for the "one" form. All three languages
    // take "one" for exactly 1 and "other" for every other count, 0 included.
    bool isPluralOne(qint64 count) const;
    // The count in this language's decimal pattern with grouping (1,234 / 1.234).
    QString groupedCount(qint64 count) const;

    // The choice rule: the index of `choice` among `values`; when it is not found and holds a ".",
    // the index of its part after the last "."; else -1 (the "other" variant).
    static int choiceIndex(QStringView choice, std::initializer_list<QStringView> values);

#define OXLEN_PICK(enText, trText, deText)                   \
    (language_ == AppLanguage::tr   ? QStringLiteral(trText) \
     : language_ == AppLanguage::en ? QStringLiteral(enText) \
                                    : QStringLiteral(deText))
#define OXLEN_TEXT(key, enText, trText, deText)                                                                    \
    static_assert(l10n::isFixedText(u"" enText) && l10n::isFixedText(u"" trText) && l10n::isFixedText(u"" deText), \
                  #key ": a text is empty or holds a brace");                                                      \
    QString key() const {                                                                                          \
        return OXLEN_PICK(enText, trText, deText);                                                                 \
    }
#define OXLEN_FORMAT(key, enText, trText, deText)                                                                    \
    static_assert(l10n::isFormatText(u"" enText) && l10n::isFormatText(u"" trText) &&                                \
                      l10n::isFormatText(u"" deText) &&                                                              \
                      l10n::positionalMask(u"" enText) == l10n::positionalMask(u"" trText) &&                        \
                      l10n::positionalMask(u"" enText) == l10n::positionalMask(u"" deText),                          \
                  #key ": the languages disagree on their placeholders");                                            \
    template <class... Args>                                                                                         \
    QString key(const Args&... args) const {                                                                         \
        static_assert(static_cast<int>(sizeof...(Args)) == l10n::positionalCount(l10n::placeholderMask(u"" enText)), \
                      #key ": wrong number of arguments");                                                           \
        return l10n::fillPlaceholders(OXLEN_PICK(enText, trText, deText), {l10n::argText(args)...}, language_);      \
    }
#define OXLEN_PLURAL(key, enOne, enOther, trOne, trOther, deOne, deOther)                                              \
    static_assert(l10n::isPluralText(u"" enOne) && l10n::isPluralText(u"" enOther) && l10n::isPluralText(u"" trOne) && \
                      l10n::isPluralText(u"" trOther) && l10n::isPluralText(u"" deOne) &&                              \
                      l10n::isPluralText(u"" deOther),                                                                 \
                  #key ": a form is empty or holds an unknown placeholder");                                           \
    static_assert(l10n::positionalMask(u"" enOther) == l10n::positionalMask(u"" enOne) &&                              \
                      l10n::positionalMask(u"" enOther) == l10n::positionalMask(u"" trOne) &&                          \
                      l10n::positionalMask(u"" enOther) == l10n::positionalMask(u"" trOther) &&                        \
                      l10n::positionalMask(u"" enOther) == l10n::positionalMask(u"" deOne) &&                          \
                      l10n::positionalMask(u"" enOther) == l10n::positionalMask(u"" deOther),                          \
                  #key ": the forms disagree on their placeholders");                                                  \
    template <class... Args>                                                                                           \
    QString key(qint64 count, const Args&... args) const {                                                             \
        static_assert(static_cast<int>(sizeof...(Args)) == l10n::positionalCount(l10n::placeholderMask(u"" enOther)),  \
                      #key ": wrong number of arguments");                                                             \
        return l10n::fillPlaceholders(                                                                                 \
            isPluralOne(count) ? OXLEN_PICK(enOne, trOne, deOne) : OXLEN_PICK(enOther, trOther, deOther),              \
            {l10n::argText(args)...}, language_, count);                                                               \
    }

// The build checks of the catalog format put a catalog of their own here.
#ifndef OXLEN_TEXT_CATALOG
#define OXLEN_TEXT_CATALOG "l10n/app_text_catalog.h"
#endif
#include OXLEN_TEXT_CATALOG

#undef OXLEN_PLURAL
#undef OXLEN_FORMAT
#undef OXLEN_TEXT
#undef OXLEN_PICK

    // Texts that choose among fixed variants.

    // The warning after a source was added with some catalog sections missing; `sections` is
    // "live", "movies", "series", "liveMovies", "liveSeries" or "moviesSeries" (anything else:
    // the general sentence).
    QString sourceAddPartialWarning(QStringView sections) const;
    // The text of an add's stage key ("progressDownloading", ...); with downloaded bytes the
    // download stage reads "<x> MB downloaded" (tenths of a MiB, rounded down; a whole number shows
    // no decimal). Empty for an unknown key.
    QString sourceAddStage(QStringView key, std::optional<qint64> downloadedBytes = std::nullopt) const;
    // The type label of a saved source: "Local file" for the endpoint "local-file", else by `type`
    // ("xtream", "stb"; anything else is an M3U playlist).
    QString sourceTypeLabel(QStringView type, QStringView endpoint) const;
    // The name of an interface language in that language: "English" for "en", "Deutsch" for "de",
    // "Türkçe" for any other code.
    QString languageDisplayName(QStringView code) const;
    // The label of a picture mode: "contain", "cover" or "fill" (anything else: "contain").
    QString videoFitLabel(QStringView mode) const;
    // The label of a catalog sort: "defaultOrder", "alphabetic", "newest" or "rating" (anything
    // else: the default order).
    QString catalogSortLabel(QStringView option) const;

protected:
    explicit AppLocalizations(AppLanguage language) : language_(language) {}
    ~AppLocalizations() = default;

private:
    // The number format of this language.
    const QLocale& numberLocale() const;

    const AppLanguage language_;
};

class AppLocalizationsTr final : public AppLocalizations {
public:
    AppLocalizationsTr() : AppLocalizations(AppLanguage::tr) {}
};

class AppLocalizationsEn final : public AppLocalizations {
public:
    AppLocalizationsEn() : AppLocalizations(AppLanguage::en) {}
};

class AppLocalizationsDe final : public AppLocalizations {
public:
    AppLocalizationsDe() : AppLocalizations(AppLanguage::de) {}
};

// The language code of a locale name ("en-GB", "de_AT", "TR"): its first piece at "-" or "_",
// lower-cased, with deprecated codes replaced ("iw" becomes "he").
QString localeLanguageCode(QStringView locale);

// True for locales whose language is Turkish, English or German.
bool isSupportedLocale(QStringView locale);

// The localization of a locale, chosen by its language code alone ("de", then "en", then "tr").
// Throws UnsupportedLocaleError for any other language.
const AppLocalizations& lookupAppLocalizations(QStringView locale);

// The object of a language.
const AppLocalizations& appLocalizationsFor(AppLanguage language);

// The first of the preferred locales (in order) whose language is "tr", "en" or "de"; "en" when
// none is.
QString systemLanguageCode(const QStringList& preferredLocales);
// The same over the platform's preferred user-interface languages.
QString systemLanguageCode();

// The language in effect: the stored preference when it is "tr", "en" or "de", else the system
// language code.
QString effectiveLanguageCode(const std::optional<QString>& storedPreference, const QStringList& preferredLocales);

}  // namespace oxlen
