#pragma once

// Older id forms of M3U items and the way to today's ids: catalogs, the favourites' saved ids and
// download lists are rewritten so that nothing the user saved is lost, and saved ids follow the
// rank shifts of shared tvg-ids after a refresh. Pure functions over immutable items (the
// favourites change only through their own remap); a list that needs no change comes back as the
// same object.

#include "core/models/media.h"
#include "core/services/downloads/download_record.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <memory>
#include <vector>

namespace oxlen {

// The catalog index's shared list type.
using SharedMediaList = std::shared_ptr<const MediaList>;
// Old id to new id.
using IdMap = QHash<QString, QString>;

// "m3u-series-" ids other than "m3u-series-v2-": the synthetic series ids of older versions.
bool isLegacyM3uSeriesId(QStringView id);

struct MigratedCatalog {
    SharedMediaList items;
    IdMap idMap;
};

// What the two migrations below look for, item by item: a pass that reads every item anyway
// tells whether they have anything to do.
bool hasLegacyM3uItemId(const MediaItem& item);
bool hasLegacySeriesId(const MediaItem& item);  // an old series, or an episode pointing at one

// Old "m3u-<position>-<hash>" ids become "m3u-v2-" ids of their masked URL, repeats of one URL
// ranked in list order. Items without a URL keep their old id.
MigratedCatalog migrateLegacyM3uItemIds(const SharedMediaList& items);
// Old synthetic series ids become the v2 id of their first episode's series key; an old series
// no episode points to, or one whose new id an earlier one took, is dropped.
MigratedCatalog migrateLegacySeriesIds(const SharedMediaList& items);

// Which of the favourites' collections a remap changed.
struct SavedIdRemapFlags {
    bool recent = false;
    bool resume = false;
    bool watched = false;
    bool watchlist = false;
    bool any() const { return recent || resume || watched || watchlist; }
    friend bool operator==(const SavedIdRemapFlags&, const SavedIdRemapFlags&) = default;
};
inline constexpr SavedIdRemapFlags kNoSavedIdChanges{};

// What the migrations need of the favourites: the four saved-id collections as they stand and
// the rename that changes them in one step (notifying once when anything changed).
struct SavedFavoriteIds {
    QStringList watchlist;
    QStringList recent;
    QStringList watched;
    QStringList resumeIds;  // the ids that hold a resume position
    std::function<SavedIdRemapFlags(const IdMap& idMap)> remapIds;
};

struct LegacyFavoriteRemapOptions {
    IdMap legacyIds;                        // from migrateLegacyM3uItemIds of the stored catalog
    IdMap legacyParents;                    // from migrateLegacySeriesIds of the stored catalog
    const MediaList* oldCatalog = nullptr;  // the catalog before a refresh
};

// Renames the saved ids of older forms and of shifted tvg-id ranks; `rawItems` are the items of
// the last parse of the playlist, or null. The caller stores the collections that changed.
SavedIdRemapFlags remapLegacySeriesFavorites(const SavedFavoriteIds& favorites, const MediaList& episodes,
                                             const MediaList* rawItems, const LegacyFavoriteRemapOptions& options = {});

// Old series ids to the v2 parents of `episodes`, on top of `legacyParents`.
IdMap legacySeriesIdMap(const MediaList& episodes, const IdMap& legacyParents);
// Old item ids among `savedOldIds` to the ids of the same entries (by position and URL) of the
// parse.
IdMap legacyItemIdMapFromRaw(const MediaList& rawItems, const QSet<QString>& savedOldIds);
// Saved tvg-id-based ids that `newItems` no longer has to the ids of the same streams in it.
IdMap m3uTvgIdRemap(const MediaList& oldCatalog, const MediaList& newItems, const QSet<QString>& savedIds);

struct MigratedDownloads {
    bool changed = false;
    std::vector<DownloadRecord> records;
    MediaList pending;
};

// Stored downloads with old item ids or old series parents get today's ids; an id already in use
// is kept as it was. `legacyIdMap` is the active M3U catalog's map (empty when there is none).
MigratedDownloads migrateLegacyDownloadIds(const std::vector<DownloadRecord>& records, const MediaList& pending,
                                           const IdMap& legacyIdMap);

// The stored form of a migrated download item; with `convertXtream` a credential-bearing Xtream
// stream URL becomes its oxlen-xtream reference first.
MediaItemPtr sanitizeMigratedDownloadItem(const MediaItemPtr& item, bool convertXtream);

}  // namespace oxlen
