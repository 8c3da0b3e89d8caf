// A caller that passes one argument to a two-placeholder text must not compile.
#include "l10n/app_localizations.h"

QString sample(const oxlen::AppLocalizations& l10n) {
    return l10n.sampleFormat(QStringLiteral("a"));
}
