#pragma once

// The rules of the home's cards that carry numbers: how many slots a shelf row has, how far a
// continue card's bar is filled and what time it says is left, and the featured movie's title size
// and meta line.

#include "core/models/media.h"
#include "l10n/app_localizations.h"

#include <QString>

namespace oxlen {

// The slots of one shelf row: as many cards with their gaps as fit the width, within the bounds.
int desktopShelfColumns(double width, double cardWidth, double gap, int minimum, int maximum);

// The bounds of each shelf of the home.
struct ShelfColumns {
    double cardWidth;
    double gap;
    int minimum;
    int maximum;
    int of(double width) const { return desktopShelfColumns(width, cardWidth, gap, minimum, maximum); }
};
inline constexpr ShelfColumns kContinueShelf{240, 14, 2, 6};
inline constexpr ShelfColumns kPicksShelf{132, 14, 5, 12};
inline constexpr ShelfColumns kRecentChannelsShelf{220, 10, 4, 8};
inline constexpr ShelfColumns kSeriesShelf{230, 13, 3, 6};

// A continue card's bar and label for a duration in seconds (below 1: unknown) and a stored
// position in milliseconds.
struct ContinueProgress {
    double fraction = 0;  // 0 .. 1
    QString label;        // empty: none
};
ContinueProgress continueProgress(const AppLocalizations& l10n, double durationSeconds, qint64 positionMs);

// The featured movie's title face by the length of its cleaned title in UTF-16 units.
struct HeroTitleStyle {
    int size;
    int letterSpacing;
    bool operator==(const HeroTitleStyle&) const = default;
};
HeroTitleStyle heroTitleStyle(const QString& cleanedTitle);

// "<year> · <genre> · <duration>", each part only when present (the duration when it parses to
// more than 0 seconds).
QString heroMeta(const MediaItem& item);

}  // namespace oxlen
