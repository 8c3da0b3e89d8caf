/*
 * Splits one flat item list into an id map and, for each kind, a bucket of items, sorted group
 * names and group counts, and keeps these in step as lists are swapped. A full change goes through
 * build, which touches no members, then apply, which moves the result in, raises the version and
 * starts the search key warmup. The id map and the buckets each remember the list object they were
 * made from, and a pointer comparison with items_ tells whether they still fit. Replacing one
 * series' episodes patches the map and the episode bucket while ids stay unique, and otherwise
 * falls back to a full apply.
 */
#include "core/services/library/catalog_index.h"

#include "core/services/catalog/sort_text.h"
#include "core/services/library/parallel_keep.h"
#include "core/util/parallel_for.h"
#include "core/util/startup_steps.h"

#include <QSet>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace oxlen {

namespace {

// One object for the whole process: the returned reference stays valid, and two results from here
// compare equal by identity.
const SharedMediaList& emptyList() {
    static const SharedMediaList empty = std::make_shared<const MediaList>();
    return empty;
}

const QStringList& emptyGroups() {
    static const QStringList empty;
    return empty;
}

// The raw enum value indexes the arrays of four, so each MediaKind value has to lie in 0 to 3.
constexpr std::size_t slot(MediaKind kind) {
    return std::size_t(kind);
}

// Hash keys come in no stable order, so the names are sorted before anyone sees them.
std::shared_ptr<const QStringList> orderedGroups(const GroupCounts& counts) {
    return std::make_shared<const QStringList>(sortTexts(counts.keys()));
}

// The episodes of one series: a set parent id equal to the series id (an empty one included),
// compared as stored without making a text of it.
class EpisodeOf {
public:
    // When storedUtf8 yields no bytes for the id, id_ stays empty and no item matches.
    explicit EpisodeOf(const QString& seriesId) : id_(IdIndex::storedUtf8(seriesId)) {}
    bool operator()(const MediaItem& item) const {
        if (item.kind() != MediaKind::episode || !id_) return false;
        const std::optional<QByteArrayView> parent = item.parentIdUtf8();
        return parent && *parent == QByteArrayView(*id_);
    }

private:
    std::optional<QByteArray> id_;
};

SearchKeyWarmup::Options warmupOptions(Timers& timers, const CatalogIndex::Options& options) {
    SearchKeyWarmup::Options o;
    o.timer = timers.oneShot();
    o.clock = options.warmupClock;
    o.startDelayMs = options.warmupDelayMs;
    return o;
}

}  // namespace

CatalogIndex::CatalogIndex(Timers& timers) : CatalogIndex(timers, Options()) {}

// items_ starts as the empty list so that it can be dereferenced at once. The buckets are unset
// and idIndexSource_ is null, so the first id lookup builds the map.
CatalogIndex::CatalogIndex(Timers& timers, Options options)
    : items_(emptyList()), warmup_(warmupOptions(timers, options)) {}

void CatalogIndex::apply(SharedMediaList list) {
    apply(build(std::move(list)));
}

void CatalogIndex::apply(CatalogIndexBuild built) {
    items_ = std::move(built.items);
    ++version_;
    idIndex_ = std::move(built.ids);
    hasDuplicateIds_ = idIndex_.hadDuplicates();
    // The build made the map and the buckets from this very list object. Recording it for both
    // keeps the next lookup from rebuilding and lets episode scans use the bucket.
    idIndexSource_ = items_;
    bucketsSource_ = items_;
    for (std::size_t k = 0; k < 4; ++k) kinds_[k] = std::move(built.kinds[k]);
    startWarmup();
}

CatalogIndexBuild CatalogIndex::build(SharedMediaList list) {
    // A null list is taken as an empty one, so the result's item list is never null.
    if (!list) list = emptyList();
    CatalogIndexBuild built;
    built.items = list;
    built.ids.build(*list);
    traceStartupStep("index-ids");

    // Chunks run in parallel: the first pass reads each item's kind and counts its group (by the
    // group's key, without reading the text, where the item shares its group); the second puts
    // the items straight into their place in the buckets, list order kept.
    const MediaList& items = *list;
    const qsizetype n = qsizetype(items.size());
    constexpr qsizetype kChunk = 8192;
    struct Chunk {
        std::array<std::size_t, 4> sizes{};
        std::array<QHash<int, qsizetype>, 4> sharedGroups;
        std::array<GroupCounts, 4> ownGroups;  // groups that items keep on their own
    };
    // The division rounds up: 20000 items give (20000 + 8191) / 8192 = 3 parts. An empty list
    // still gets one part.
    std::vector<Chunk> parts(std::size_t(std::max<qsizetype>(1, (n + kChunk - 1) / kChunk)));
    std::vector<std::uint8_t> kindOf(items.size());
    parallelFor(n, kChunk, [&](qsizetype begin, qsizetype end) {
        // Relies on begin being a multiple of kChunk. Each chunk then writes to its own part and
        // its own range of kindOf, so no lock is needed.
        Chunk& part = parts[std::size_t(begin / kChunk)];
        for (qsizetype i = begin; i < end; ++i) {
            const MediaItem& item = *items[std::size_t(i)];
            const std::size_t k = slot(item.kind());
            kindOf[std::size_t(i)] = std::uint8_t(k);
            ++part.sizes[k];
            const int key = item.groupKey();
            if (key >= 0)
                ++part.sharedGroups[k][key];
            else
                ++part.ownGroups[k][item.group()];
        }
    });
    std::array<MediaList, 4> buckets;
    std::vector<std::array<std::size_t, 4>> starts(parts.size());
    for (std::size_t k = 0; k < 4; ++k) {
        std::size_t size = 0;
        for (std::size_t c = 0; c < parts.size(); ++c) {
            // Running sums give every chunk its first place in each bucket. If three chunks hold
            // 5, 3 and 4 movies, they start at 0, 5 and 8, and the movie bucket gets 12 places.
            starts[c][k] = size;
            size += parts[c].sizes[k];
        }
        // Sized before the second pass, since its threads write by index and the storage must not
        // move under them.
        buckets[k].resize(size);
    }
    parallelFor(n, kChunk, [&](qsizetype begin, qsizetype end) {
        // A private copy of the start places, advanced as items are put down. The ranges of two
        // chunks never overlap, and both passes must split the list in the same way for the starts
        // to fit.
        std::array<std::size_t, 4> at = starts[std::size_t(begin / kChunk)];
        for (qsizetype i = begin; i < end; ++i) {
            const std::size_t k = kindOf[std::size_t(i)];
            buckets[k][at[k]++] = items[std::size_t(i)];
        }
    });
    for (std::size_t k = 0; k < 4; ++k) {
        QHash<int, qsizetype> shared;
        GroupCounts counts;
        for (const Chunk& part : parts) {
            for (auto it = part.sharedGroups[k].cbegin(); it != part.sharedGroups[k].cend(); ++it)
                shared[it.key()] += it.value();
            for (auto it = part.ownGroups[k].cbegin(); it != part.ownGroups[k].cend(); ++it)
                counts[it.key()] += it.value();
        }
        // The text of a shared group is fetched once per distinct key rather than per item. Adding
        // instead of assigning merges a shared group with an own group of the same name: 7 and 2
        // items become 9.
        for (auto it = shared.cbegin(); it != shared.cend(); ++it)
            counts[MediaItem::groupOfKey(it.key())] += it.value();
        CatalogKindViews& views = built.kinds[k];
        views.items = std::make_shared<const MediaList>(std::move(buckets[k]));
        // The names are taken from counts before the next line moves it away.
        views.groups = orderedGroups(counts);
        views.counts = std::make_shared<const GroupCounts>(std::move(counts));
    }
    return built;
}

const SharedMediaList& CatalogIndex::ofKind(MediaKind kind) const {
    const auto& views = kinds_[slot(kind)];
    return views ? views->items : emptyList();
}

const QStringList& CatalogIndex::groupsFor(MediaKind kind) const {
    const auto& views = kinds_[slot(kind)];
    return views ? *views->groups : emptyGroups();
}

qsizetype CatalogIndex::countForGroup(MediaKind kind, const QString& group) const {
    const auto& views = kinds_[slot(kind)];
    return views ? views->counts->value(group, 0) : 0;
}

void CatalogIndex::rebuildIdIndex() {
    idIndex_.build(*items_);
    hasDuplicateIds_ = idIndex_.hadDuplicates();
    idIndexSource_ = items_;
}

void CatalogIndex::ensureIdIndex() {
    // Comparing pointers is enough because lists are immutable: another content means another
    // object.
    if (idIndexSource_ != items_) rebuildIdIndex();
}

MediaItemPtr CatalogIndex::byId(const QString& id) {
    ensureIdIndex();
    return idIndex_.value(id);
}

bool CatalogIndex::hasDuplicateIds() {
    ensureIdIndex();
    return hasDuplicateIds_;
}

bool CatalogIndex::hasExact(const MediaItem& item) {
    const QString id = item.id();
    const MediaItemPtr found = byId(id);
    if (!found) return false;
    const QString url = item.url();
    if (found->url() == url) return true;
    // byId gives the first item with the id. Only with duplicates can a later one carry the wanted
    // address, so the full scan is limited to that case. The flag can be read directly because
    // byId has already refreshed the map.
    if (!hasDuplicateIds_) return false;
    for (const MediaItemPtr& candidate : *items_)
        if (candidate->id() == id && candidate->url() == url) return true;
    return false;
}

MediaItemPtr CatalogIndex::parentSeriesOf(const MediaItem& item) {
    if (item.kind() != MediaKind::episode) return nullptr;
    const auto parent = item.parentId();
    if (!parent || parent->isEmpty()) return nullptr;
    // The parent id is tried as it stands, then with the prefix: "42" looks up "42" and then
    // "series-42". An item of another kind under the first id does not end the search.
    for (const QString& id : {*parent, QStringLiteral("series-") + *parent}) {
        const MediaItemPtr found = byId(id);
        if (found && found->kind() == MediaKind::series) return found;
    }
    return nullptr;
}

MediaList CatalogIndex::episodesOf(const QString& seriesId) const {
    const EpisodeOf isEpisodeOf(seriesId);
    // Buckets made from another list are passed over and the whole list is scanned. The result is
    // the same, as EpisodeOf checks the kind itself.
    const MediaList& scan = bucketsSource_ == items_ ? *ofKind(MediaKind::episode) : *items_;
    MediaList episodes;
    for (const MediaItemPtr& item : scan)
        if (isEpisodeOf(*item)) episodes.push_back(item);
    return episodes;
}

// On both paths the remaining items keep their order and the given episodes go to the end of the
// list, not to the places of the old ones.
void CatalogIndex::replaceEpisodesOf(const QString& seriesId, MediaList episodes) {
    const EpisodeOf isEpisodeOf(seriesId);
    const MediaList& items = *items_;
    const bool bucketed = bucketsSource_ == items_ && kinds_[slot(MediaKind::episode)].has_value();
    // With the buckets of this list, the series' episodes are found among the episodes alone;
    // the list and the bucket then drop them by address, without reading every item again.
    MediaList removed;
    std::vector<const MediaItem*> removedAddresses;
    const auto isRemoved = [&removedAddresses](const MediaItemPtr& item) {
        return std::binary_search(removedAddresses.begin(), removedAddresses.end(), item.get());
    };
    std::shared_ptr<MediaList> next;
    if (bucketed) {
        const MediaList& bucket = *kinds_[slot(MediaKind::episode)]->items;
        removed = keepInParallel(bucket, [&] { return [&](std::size_t i) { return isEpisodeOf(*bucket[i]); }; });
        for (const MediaItemPtr& item : removed) removedAddresses.push_back(item.get());
        // isRemoved does a binary search, so the addresses must be sorted before its first use
        // below.
        std::sort(removedAddresses.begin(), removedAddresses.end());
        next = std::make_shared<MediaList>(keepInParallel(
            items, [&] { return [&](std::size_t i) { return !isRemoved(items[i]); }; }, episodes.size()));
    } else {
        std::vector<std::uint8_t> keptAt;
        next = std::make_shared<MediaList>(keepInParallel(
            items, [&] { return [&](std::size_t i) { return !isEpisodeOf(*items[i]); }; }, episodes.size(), &keptAt));
        for (std::size_t i = 0; i < keptAt.size(); ++i)
            if (!keptAt[i]) removed.push_back(items[i]);
    }
    next->insert(next->end(), episodes.begin(), episodes.end());

    bool fast = bucketed;
    // Asking through the method also brings the id map up to date with items_, which the patch
    // below needs as its starting point.
    if (fast) fast = !hasDuplicateIds();
    QSet<QString> removedIds;
    if (fast) {
        for (const MediaItemPtr& item : removed) removedIds.insert(item->id());
        QSet<QString> given;
        for (const MediaItemPtr& episode : episodes) {
            if (episode->kind() != MediaKind::episode) {
                fast = false;
                break;
            }
            const QString id = episode->id();
            // The patch is valid only if ids stay unique. With a and b removed, a given b is fine
            // because its old holder leaves, while a given c that a remaining movie already uses
            // forces the full build.
            if (given.contains(id) || (idIndex_.contains(id) && !removedIds.contains(id))) {
                fast = false;
                break;
            }
            given.insert(id);
        }
    }
    if (!fast) return apply(SharedMediaList(std::move(next)));

    SharedMediaList list(std::move(next));
    // The old list may be freed here, so `items` must not be used from this point on. `removed`
    // still owns the dropped episodes, which keeps their addresses valid for isRemoved.
    items_ = list;
    ++version_;
    // Removing comes before inserting: an id that is both old and new must end up pointing to the
    // new episode.
    for (const QString& id : std::as_const(removedIds)) idIndex_.remove(id);
    for (const MediaItemPtr& episode : episodes) idIndex_.insert(episode);
    hasDuplicateIds_ = false;
    idIndexSource_ = list;

    CatalogKindViews& views = *kinds_[slot(MediaKind::episode)];
    const MediaList& old = *views.items;
    auto bucket = std::make_shared<MediaList>(keepInParallel(
        old, [&] { return [&](std::size_t i) { return !isRemoved(old[i]); }; }, episodes.size()));
    bucket->insert(bucket->end(), episodes.begin(), episodes.end());
    // A copy is edited, because snapshots may share the old counts object.
    GroupCounts counts = *views.counts;
    for (const MediaItemPtr& item : removed) {
        const auto it = counts.find(item->group());
        // A group whose last episode goes is erased, so that its name leaves the group list too.
        // If a new episode uses it, the loop below brings it back.
        if (it != counts.end() && --*it <= 0) counts.erase(it);
    }
    for (const MediaItemPtr& episode : episodes) ++counts[episode->group()];
    views.items = std::move(bucket);
    views.groups = orderedGroups(counts);
    views.counts = std::make_shared<const GroupCounts>(std::move(counts));
    // Marks the buckets as matching the new list. The views of the other kinds carry over, since
    // only episodes changed.
    bucketsSource_ = list;
    startWarmup();
}

CatalogIndexSnapshot CatalogIndex::snapshot() const {
    // Copies pointers only. The id map is left out, so restore has to rebuild it.
    return {items_, kinds_, bucketsSource_};
}

void CatalogIndex::restore(const CatalogIndexSnapshot& snapshot) {
    items_ = snapshot.items ? snapshot.items : emptyList();
    // The version goes up rather than back to its old value, so a caller comparing versions
    // notices the change.
    ++version_;
    rebuildIdIndex();
    kinds_ = snapshot.kinds;
    bucketsSource_ = snapshot.bucketsSource;
}

CatalogIndexHeld CatalogIndex::release() {
    CatalogIndexHeld held{{std::move(items_), std::move(kinds_), std::move(bucketsSource_)},
                          std::move(idIndex_),
                          std::move(idIndexSource_)};
    // The moves above leave items_ null and the views hollow. Applying an empty list makes the
    // index usable again, while the caller decides when and where the old data is freed.
    apply(MediaList{});
    return held;
}

void CatalogIndex::startWarmup() {
    // A weak pointer lets a replaced list be freed while the warmup is pending. The check then
    // fails, because lock gives null or a list other than items_.
    const std::weak_ptr<const MediaList> current = items_;
    warmup_.startShared(items_, [this, current] { return items_ == current.lock(); });
}

}  // namespace oxlen
