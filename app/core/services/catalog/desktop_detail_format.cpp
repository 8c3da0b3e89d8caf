/*
 * Turns a duration into localized text and a title's length into its type size.
 */
#include "core/services/catalog/desktop_detail_format.h"

namespace oxlen {

QString desktopDurationText(const AppLocalizations& l10n, qint64 seconds) {
    // Any started minute counts, so 61 s gives 2; the first branch also lifts zero and negative
    // input to 1.
    const qint64 minutes = seconds <= 60 ? 1 : seconds / 60 + (seconds % 60 != 0 ? 1 : 0);
    if (minutes < 60) return l10n.durationMinutes(minutes);
    return l10n.durationHoursMinutes(minutes / 60, minutes % 60);
}

DesktopTitleStyle desktopTitleStyle(const QString& cleanedTitle) {
    const qsizetype length = cleanedTitle.size();
    if (length <= 16) return {44, 8};
    if (length <= 28) return {34, 5};
    return {26, 3};
}

}  // namespace oxlen
