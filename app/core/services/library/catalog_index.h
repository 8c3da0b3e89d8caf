#pragma once

// The active source's catalog in memory, with the views every screen asks for: items of a kind,
// the ordered groups of a kind, counts per group, lookup by id and the parent series of an
// episode. Lists are shared immutable objects: callers compare them by identity and never copy.
// UI thread only.

#include "core/models/media.h"
#include "core/services/catalog/search_key_warmup.h"
#include "core/services/library/id_index.h"
#include "core/util/timers.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>

namespace oxlen {

using SharedMediaList = std::shared_ptr<const MediaList>;
using GroupCounts = QHash<QString, qsizetype>;

// The views of one kind.
struct CatalogKindViews {
    SharedMediaList items;
    std::shared_ptr<const QStringList> groups;
    std::shared_ptr<const GroupCounts> counts;
};

// What restore() puts back: the same item list object and the per-kind views it had.
struct CatalogIndexSnapshot {
    SharedMediaList items;
    std::array<std::optional<CatalogKindViews>, 4> kinds;
    SharedMediaList bucketsSource;
};

// What an index held of its list, handed out by CatalogIndex::release.
struct CatalogIndexHeld {
    CatalogIndexSnapshot snapshot;
    IdIndex ids;
    SharedMediaList idIndexSource;
};

// The views of one list, made by CatalogIndex::build on any thread and put in place by apply.
struct CatalogIndexBuild {
    SharedMediaList items;
    IdIndex ids;
    std::array<CatalogKindViews, 4> kinds;
};

class CatalogIndex {
public:
    struct Options {
        SearchKeyWarmup::MicrosClock warmupClock;  // a stopwatch when empty
        int warmupDelayMs = SearchKeyWarmup::kStartDelayMs;
    };
    explicit CatalogIndex(Timers& timers);
    CatalogIndex(Timers& timers, Options options);

    void apply(SharedMediaList items);
    void apply(MediaList items) { apply(std::make_shared<const MediaList>(std::move(items))); }
    // What apply(items) does, less the short step on this thread: `built` comes from build.
    void apply(CatalogIndexBuild built);
    // The views apply puts in place; keeps no state, so a worker may make them for a large list.
    static CatalogIndexBuild build(SharedMediaList items);

    const SharedMediaList& items() const { return items_; }
    int version() const { return version_; }

    // An empty list before the first apply.
    const SharedMediaList& ofKind(MediaKind kind) const;
    const QStringList& groupsFor(MediaKind kind) const;
    qsizetype countForGroup(MediaKind kind, const QString& group) const;

    // The first item in list order with this id; the id map is rebuilt when the list changed.
    MediaItemPtr byId(const QString& id);
    bool hasDuplicateIds();
    // An item with the same id and the same address is in the catalog.
    bool hasExact(const MediaItem& item);
    MediaItemPtr parentSeriesOf(const MediaItem& item);
    MediaList episodesOf(const QString& seriesId) const;
    // Puts `episodes` in place of the series' episodes; patches only the episode views when it can.
    void replaceEpisodesOf(const QString& seriesId, MediaList episodes);

    CatalogIndexSnapshot snapshot() const;
    void restore(const CatalogIndexSnapshot& snapshot);
    // Empties the index and hands out what it held: freeing the maps of a large list is slow.
    CatalogIndexHeld release();

private:
    void rebuildIdIndex();
    void ensureIdIndex();
    void startWarmup();

    SharedMediaList items_;
    int version_ = 0;
    std::array<std::optional<CatalogKindViews>, 4> kinds_;
    IdIndex idIndex_;
    SharedMediaList idIndexSource_;  // held, so that its address is never another list's
    SharedMediaList bucketsSource_;
    bool hasDuplicateIds_ = false;
    SearchKeyWarmup warmup_;
};

}  // namespace oxlen
