/*
 * Links the saved favourites to the catalog index, for renaming old ids and for ranking series.
 * The rename hands the migration copies of the id collections plus a callback through which the
 * new ids reach the favourites. The ranking resolves each saved id to an item and reduces it to a
 * title key. Both depend on what the index holds at the time of the call.
 */
#include "core/services/app/catalog_favorites.h"

#include "core/services/catalog/catalog_transforms.h"
#include "core/services/library/catalog_index.h"
#include "core/services/library/favorites_controller.h"

#include <QSet>

namespace oxlen {

SavedIdRemapFlags remapSavedSeriesFavorites(FavoritesController& favorites, CatalogIndex& catalog,
                                            const SavedIdRemapInput& input) {
    SavedFavoriteIds saved;
    saved.watchlist = favorites.watchlistIds();
    saved.recent = favorites.recentIds();
    saved.watched = favorites.watchedIds();
    saved.resumeIds = favorites.resumePositions().ids();
    // The favourites controller does the renaming itself; this carries its four answers over into
    // the migration's flags type.
    saved.remapIds = [&favorites](const IdMap& map) {
        const RemapResult changed = favorites.remapIds(map);
        return SavedIdRemapFlags{.recent = changed.recent,
                                 .resume = changed.resume,
                                 .watched = changed.watched,
                                 .watchlist = changed.watchlist};
    };
    const SharedMediaList& episodes = catalog.ofKind(MediaKind::episode);
    // Stands in when the index has no episode list, so that a null pointer is not dereferenced.
    static const MediaList none;
    return remapLegacySeriesFavorites(
        saved, episodes ? *episodes : none, input.rawItems,
        {.legacyIds = input.legacyIds, .legacyParents = input.legacyParents, .oldCatalog = input.oldCatalog});
}

QStringList m3uPrioritySeriesKeys(const FavoritesController& favorites, CatalogIndex& catalog) {
    QStringList keys;
    QSet<QString> seen;
    const auto take = [&](const QStringList& ids) {
        for (const QString& id : ids) {
            const MediaItemPtr item = catalog.byId(id);
            if (!item) continue;
            QString key;
            if (item->kind() == MediaKind::series)
                key = normalizeForMetadataMatching(item->name());
            else if (item->kind() == MediaKind::episode)
                key = normalizeForMetadataMatching(m3uSeriesName(item->name(), item->group()));
            // Two recent episodes of one series give one key, at the place of the first; an item
            // of another kind leaves the key empty and is skipped here.
            if (key.isEmpty() || seen.contains(key)) continue;
            seen.insert(key);
            keys.append(key);
        }
    };
    take(favorites.recentIds());
    take(favorites.watchlistIds());
    return keys;
}

}  // namespace oxlen
