#pragma once

// The lines of the home's recent channel and series cards: what each card writes under its name,
// above its artwork, and what it tells accessibility.

#include "core/models/media.h"
#include "l10n/app_localizations.h"

#include <QString>

namespace oxlen {

struct RecentChannelCardText {
    QString name;
    // The group (decoration stripped) and the quality tag, each when there is one; empty: no line.
    QString secondLine;
    QString accessibleLabel;
    bool operator==(const RecentChannelCardText&) const = default;
};
RecentChannelCardText recentChannelCardText(const AppLocalizations& l10n, const MediaItem& channel);

struct SeriesCardText {
    QString title;
    // The genre, else the group (a built-in one translated and upper-cased); empty: none.
    QString kicker;
    // "<year> · <genre>", each part when not empty.
    QString meta;
    QString accessibleLabel;
    bool operator==(const SeriesCardText&) const = default;
};
SeriesCardText seriesCardText(const AppLocalizations& l10n, const MediaItem& series);

}  // namespace oxlen
