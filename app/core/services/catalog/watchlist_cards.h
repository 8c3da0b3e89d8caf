#pragma once

// The lines of the My list page's cards and the page's measures and orders: a poster's meta line,
// a channel card's second line, the label a screen reader reads for a card, the poster grid and
// the channel rows for a page width, and the two orders of the shown items.

#include "core/models/media.h"
#include "l10n/app_localizations.h"

#include <QString>

namespace oxlen {

// "<year> · <genre>", each part when not empty; a series without a genre says "Series" instead.
QString watchlistPosterMeta(const AppLocalizations& l10n, const MediaItem& item);

// "<group> · <quality>": the group's label without decoration and the quality tag of the name,
// each when there is one.
QString watchlistChannelLine(const AppLocalizations& l10n, const MediaItem& item);

// The title, then the line when there is one, joined by ", ".
QString watchlistCardLabel(const QString& title, const QString& line);

// The poster grid of a page `pageWidth` wide (side margins of 28 each).
struct WatchlistPosterGrid {
    int columns = 0;
    double tileWidth = 0;
    double tileHeight = 0;
    bool operator==(const WatchlistPosterGrid&) const = default;
};
inline constexpr double kWatchlistMargin = 28;
inline constexpr double kWatchlistPosterGap = 14;
inline constexpr double kWatchlistPosterRowGap = 18;
inline constexpr double kWatchlistChannelGap = 10;
WatchlistPosterGrid watchlistPosterGrid(double pageWidth);

// The channel cards of one row and their width for a page `pageWidth` wide.
struct WatchlistChannelRow {
    int perRow = 0;
    double cardWidth = 0;
    bool operator==(const WatchlistChannelRow&) const = default;
};
WatchlistChannelRow watchlistChannelRow(double pageWidth);

enum class WatchlistSort { recent, alphabetic };

// A new list: `recent` the items last added first; `alphabetic` by the search form of the shown
// name, in code-unit order, items with equal keys in their given order.
MediaList watchlistSorted(const AppLocalizations& l10n, const MediaList& items, WatchlistSort sort);

}  // namespace oxlen
