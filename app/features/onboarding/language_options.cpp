/*
 * Builds the language picker's rows in a fixed order and turns a row into the map its sheet reads.
 */
#include "features/onboarding/language_options.h"

#include "l10n/app_localizations.h"

namespace oxlen {

QVariantMap SelectionOption::toVariant() const {
    return {{QStringLiteral("label"), label},
            {QStringLiteral("subtitle"), subtitle},
            {QStringLiteral("value"), value},
            {QStringLiteral("selected"), selected}};
}

QList<SelectionOption> languageOptions(const AppLocalizations& l10n, const QString& currentCode) {
    // The names are the languages' own, the same in every interface language.
    QList<SelectionOption> options{
        {l10n.languageNameTr(), l10n.languageRegionTr(), QStringLiteral("tr")},
        {l10n.languageNameEn(), l10n.languageRegionEn(), QStringLiteral("en")},
        {l10n.languageNameDe(), l10n.languageRegionDe(), QStringLiteral("de")},
    };
    // The comparison is exact and case-sensitive: "de" selects the third row, while "DE" or an
    // unlisted code selects none.
    for (SelectionOption& option : options) option.selected = option.value == currentCode;
    return options;
}

}  // namespace oxlen
