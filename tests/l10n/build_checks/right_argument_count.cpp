/*
 * Compiles only if the format, plural and fixed sample texts accept these arguments.
 */
#include "l10n/app_localizations.h"

QString sample(const oxlen::AppLocalizations& l10n) {
    return l10n.sampleFormat(QStringLiteral("a"), 2) + l10n.samplePlural(3) + l10n.sampleFixed();
}
