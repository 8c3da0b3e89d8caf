#pragma once

// The watch state's side of a new catalog: saved ids of older forms renamed to today's, and the
// series the user cares about most, asked for first when metadata is fetched. UI thread only.

#include "core/models/media.h"
#include "core/services/catalog/legacy_id_migrations.h"

#include <QStringList>

namespace oxlen {

class CatalogIndex;
class FavoritesController;

struct SavedIdRemapInput {
    IdMap legacyIds;                        // old to new item ids of the stored catalog
    IdMap legacyParents;                    // old to new series ids of the stored catalog
    const MediaList* oldCatalog = nullptr;  // the catalog before a refresh
    const MediaList* rawItems = nullptr;    // the playlist as parsed by a refresh
};

// Renames the favourites' saved ids against the catalog index's episodes; answers which
// collections changed (the caller stores those).
SavedIdRemapFlags remapSavedSeriesFavorites(FavoritesController& favorites, CatalogIndex& catalog,
                                            const SavedIdRemapInput& input);

// The title keys of the series of the recent items, then of the watchlist, first seen first:
// a series by its own name, an episode by its series name; other kinds and unknown ids give none.
QStringList m3uPrioritySeriesKeys(const FavoritesController& favorites, CatalogIndex& catalog);

}  // namespace oxlen
