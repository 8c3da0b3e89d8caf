/*
 * Turns saved media items and a page width into what the page draws: text lines, card sizes and an
 * order. The functions keep no state; they read their arguments and return new values. Both layout
 * functions start from the same usable width, the page less its two margins, and share out among
 * the cards what the gaps leave.
 */
#include "core/services/catalog/watchlist_cards.h"

#include "core/services/catalog/search_text.h"
#include "core/services/tv/tv_labels.h"
#include "l10n/display_format.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace oxlen {

namespace {

// NaN or infinity counts as 0, since NaN would pass through the clamp below and has no int value.
double usableWidth(double pageWidth) {
    return std::isfinite(pageWidth) ? std::max(0.0, pageWidth - 2 * kWatchlistMargin) : 0;
}

}  // namespace

QString watchlistPosterMeta(const AppLocalizations& l10n, const MediaItem& item) {
    QStringList parts;
    if (const QString year = item.year(); !year.isEmpty()) parts << year;
    if (const QString genre = item.genre(); !genre.isEmpty())
        parts << genre;
    else if (item.kind() == MediaKind::series)
        parts << l10n.tabSeries();
    return parts.join(QStringLiteral(" · "));
}

QString watchlistChannelLine(const AppLocalizations& l10n, const MediaItem& item) {
    QStringList parts;
    if (const QString group = tvDisplayLabel(displayGroup(l10n, item.group())); !group.isEmpty()) parts << group;
    if (const auto quality = desktopChannelQuality(item.name())) parts << *quality;
    return parts.join(QStringLiteral(" · "));
}

QString watchlistCardLabel(const QString& title, const QString& line) {
    return line.isEmpty() ? title : title + QStringLiteral(", ") + line;
}

WatchlistPosterGrid watchlistPosterGrid(double pageWidth) {
    const double usable = usableWidth(pageWidth);
    // A page of 1000 leaves 944: floor(958 / 164) gives 5 columns, and (944 - 56) / 5 makes tiles
    // 177.6 wide. The added gap makes up for the last column, which has none after it.
    const double fit = std::floor((usable + kWatchlistPosterGap) / 164.0);
    WatchlistPosterGrid grid;
    grid.columns = int(std::clamp(fit, 3.0, 8.0));
    grid.tileWidth = std::max(0.0, (usable - (grid.columns - 1) * kWatchlistPosterGap) / grid.columns);
    grid.tileHeight = grid.tileWidth * 2.7 / 2 + 46;
    return grid;
}

WatchlistChannelRow watchlistChannelRow(double pageWidth) {
    const double usable = usableWidth(pageWidth);
    WatchlistChannelRow row;
    row.perRow = usable >= 700 ? 4 : usable >= 480 ? 3 : 2;
    row.cardWidth = std::max(0.0, (usable - (row.perRow - 1) * kWatchlistChannelGap) / row.perRow);
    return row;
}

MediaList watchlistSorted(const AppLocalizations& l10n, const MediaList& items, WatchlistSort sort) {
    if (sort == WatchlistSort::recent) return MediaList(items.rbegin(), items.rend());
    std::vector<QString> keys;
    keys.reserve(items.size());
    for (const MediaItemPtr& item : items) keys.push_back(normalizeForSearch(displayName(l10n, item->name())));
    std::vector<qsizetype> order(items.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts positions instead of items, so keys[a] still belongs to items[a] while the order
    // changes and a key is built once per item.
    std::stable_sort(order.begin(), order.end(), [&keys](qsizetype a, qsizetype b) {
        return QStringView(keys[a]).compare(QStringView(keys[b]), Qt::CaseSensitive) < 0;
    });
    MediaList out;
    out.reserve(items.size());
    for (qsizetype index : order) out.push_back(items[index]);
    return out;
}

}  // namespace oxlen
