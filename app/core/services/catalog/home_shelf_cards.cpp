/*
 * Builds the texts of channel and series cards from a media item and the current localization.
 * Both functions fill the visible lines first and then join them into the accessibility label, so
 * that label repeats what is on screen. Empty parts drop out together with their separator.
 */
#include "core/services/catalog/home_shelf_cards.h"

#include "core/services/tv/tv_labels.h"
#include "l10n/display_format.h"

#include <QStringList>

namespace oxlen {

namespace {

// Filtering before the join keeps stray separators away: {"", "HD"} gives "HD", and a list of
// empty parts gives an empty string.
QString joinedNonEmpty(const QStringList& parts, const QString& separator) {
    QStringList kept;
    for (const QString& part : parts)
        if (!part.isEmpty()) kept << part;
    return kept.join(separator);
}

}  // namespace

RecentChannelCardText recentChannelCardText(const AppLocalizations& l10n, const MediaItem& channel) {
    RecentChannelCardText out;
    out.name = displayName(l10n, channel.name());
    out.secondLine = joinedNonEmpty({tvDisplayLabel(displayGroup(l10n, channel.group())),
                                     desktopChannelQuality(channel.name()).value_or(QString())},
                                    QStringLiteral(" · "));
    out.accessibleLabel = joinedNonEmpty({out.name, out.secondLine}, QStringLiteral(", "));
    return out;
}

SeriesCardText seriesCardText(const AppLocalizations& l10n, const MediaItem& series) {
    SeriesCardText out;
    out.title = displayName(l10n, series.name());
    const QString genre = series.genre();
    // The genre can show twice, here and in the meta line; the group is only the fallback.
    out.kicker = !genre.isEmpty() ? genre : tvDisplayLabel(displayGroupUpper(l10n, series.group(), l10n.localeName()));
    out.meta = joinedNonEmpty({series.year(), genre}, QStringLiteral(" · "));
    out.accessibleLabel = joinedNonEmpty({out.title, out.meta}, QStringLiteral(", "));
    return out;
}

}  // namespace oxlen
