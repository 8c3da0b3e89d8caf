/*
 * Turns widths, durations, positions and titles into the numbers and texts that the home's cards
 * show. The functions do not call each other and keep no state. Unusable input ends in a bound, an
 * empty label or a left-out part, not in an error.
 */
#include "core/services/catalog/home_cards.h"

#include "l10n/display_format.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace oxlen {

int desktopShelfColumns(double width, double cardWidth, double gap, int minimum, int maximum) {
    const double step = cardWidth + gap;
    // The last card has no gap after it, so one gap is added to the width before dividing. With
    // width 1000, card 240 and gap 14, 1014 / 254 floors to 3; four cards would need 1002.
    double fit = step > 0 && std::isfinite(width) ? std::floor((std::max(0.0, width) + gap) / step) : 0;
    // A huge width must not overflow the conversion.
    fit = std::min(fit, double(maximum));
    return std::clamp(int(fit), minimum, maximum);
}

ContinueProgress continueProgress(const AppLocalizations& l10n, double durationSeconds, qint64 positionMs) {
    ContinueProgress out;
    const double position = double(positionMs) / 1000.0;
    // Negated so that NaN also counts as unknown.
    if (!(durationSeconds >= 1)) {
        if (positionMs > 0) out.label = l10n.continueResumeAt(formatDurationShort(std::llround(position)));
        return out;
    }
    if (std::isfinite(position)) out.fraction = std::clamp(position / durationSeconds, 0.0, 1.0);
    const double left = std::clamp(durationSeconds - position, 0.0, durationSeconds);
    // Rounded up: 3541 seconds left give 60 minutes, shown as 1 hour 0 minutes.
    const qint64 minutes = qint64(std::ceil(left / 60.0));
    if (minutes < 60)
        out.label = l10n.minutesLeft(std::max<qint64>(1, minutes));
    else
        out.label = l10n.hoursMinutesLeft(minutes / 60, minutes % 60);
    return out;
}

HeroTitleStyle heroTitleStyle(const QString& cleanedTitle) {
    const qsizetype units = cleanedTitle.size();
    if (units <= 16) return {38, 8};
    if (units <= 28) return {30, 5};
    return {24, 3};
}

QString heroMeta(const MediaItem& item) {
    QStringList parts;
    if (const QString year = item.year(); !year.isEmpty()) parts << year;
    if (const QString genre = item.genre(); !genre.isEmpty()) parts << genre;
    if (const qint64 seconds = parseDurationSeconds(item.duration()); seconds > 0)
        parts << formatDurationShort(seconds);
    return parts.join(QStringLiteral(" · "));
}

}  // namespace oxlen
