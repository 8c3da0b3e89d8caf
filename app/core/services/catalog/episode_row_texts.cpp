/*
 * Works out an episode row's progress, side text and spoken label from its stored watch state; the
 * label is built last because it reuses the side text.
 */
#include "core/services/catalog/episode_row_texts.h"

#include "core/services/catalog/desktop_detail_format.h"
#include "l10n/display_format.h"

#include <QStringList>

#include <algorithm>

namespace oxlen {

EpisodeRowTexts episodeRowTexts(const AppLocalizations& l10n, const EpisodeRowInput& input) {
    EpisodeRowTexts out;
    out.watched = input.watched;
    const bool inProgress = !input.watched && input.positionMs > 0;
    const qint64 duration = parseDurationSeconds(input.duration);
    // A duration that does not parse to at least one second is shown as its own trimmed text.
    const QString durationText = duration < 1 ? input.duration.trimmed() : desktopDurationText(l10n, duration);
    const qint64 watchedSeconds = input.positionMs / 1000;
    if (inProgress && duration > 0) {
        // A position at or past the end still leaves 1 s, so the row says 1 minute; 61 s left
        // gives (61 + 59) / 60 = 2.
        const qint64 left = std::clamp<qint64>(duration - watchedSeconds, 1, duration);
        out.leftText = l10n.minutesLeft(std::max<qint64>(1, (left + 59) / 60));
        out.progress = std::clamp(static_cast<double>(watchedSeconds) / static_cast<double>(duration), 0.0, 1.0);
    }
    if (input.watched) out.progress = 1.0;
    out.sideText = out.leftText.isEmpty() ? durationText : out.leftText;

    QStringList parts{QString::number(input.number), input.title};
    if (input.watched) parts << l10n.episodeWatched();
    if (!out.sideText.isEmpty()) parts << out.sideText;
    if (input.resumeTarget) parts << l10n.episodeWhereYouLeftOff();
    out.accessibleLabel = parts.join(QStringLiteral(", "));
    return out;
}

}  // namespace oxlen
