#include "core/services/library/catalog_index.h"

#include "core/services/catalog/sort_text.h"
#include "core/util/parallel_for.h"
#include "core/util/parallel_for.h"

#include <QSet>

namespace oxlen {

namespace {

const SharedMediaList& emptyList() {
    static const SharedMediaList empty = std::make_shared<const MediaList>();
    return empty;
}

const QStringList& emptyGroups() {
    static const QStringList empty;
    return empty;
}

constexpr std::size_t slot(MediaKind kind) { return std::size_t(kind); }

std::shared_ptr<const QStringList> orderedGroups(const GroupCounts& counts) {
    return std::make_shared<const QStringList>(sortTexts(counts.keys()));
}

bool isEpisodeOf(const MediaItem& item, const QString& seriesId) {
    if (item.kind() != MediaKind::episode) return false;
    if (seriesId.isEmpty()) return item.parentId() == seriesId;  // set but empty
    return item.textEquals(MediaItem::Text::parentId, seriesId);
}

SearchKeyWarmup::Options warmupOptions(Timers& timers, const CatalogIndex::Options& options) {
    SearchKeyWarmup::Options o;
    o.timer = timers.oneShot();
    o.clock = options.warmupClock;
    o.startDelayMs = options.warmupDelayMs;
    return o;
}

}  // namespace

CatalogIndex::CatalogIndex(Timers& timers) : CatalogIndex(timers, Options()) {}

CatalogIndex::CatalogIndex(Timers& timers, Options options)
    : items_(emptyList()), warmup_(warmupOptions(timers, options)) {}

void CatalogIndex::apply(SharedMediaList list) {
    if (!list) list = emptyList();
    items_ = list;
    ++version_;
    rebuildIdIndex();
    bucketsSource_ = list;

    // Reading every item's group is most of what is left: chunks count in parallel, each into
    // its own buckets and counts, joined here in list order.
    const qsizetype n = qsizetype(list->size());
    constexpr qsizetype kChunk = 8192;
    struct Chunk {
        std::array<MediaList, 4> buckets;
        std::array<GroupCounts, 4> counts;
    };
    std::vector<Chunk> parts(std::size_t(std::max<qsizetype>(1, (n + kChunk - 1) / kChunk)));
    parallelFor(n, kChunk, [&](qsizetype begin, qsizetype end) {
        Chunk& part = parts[std::size_t(begin / kChunk)];
        for (qsizetype i = begin; i < end; ++i) {
            const MediaItemPtr& item = (*list)[std::size_t(i)];
            const std::size_t k = slot(item->kind());
            part.buckets[k].push_back(item);
            ++part.counts[k][item->group()];
        }
    });
    for (std::size_t k = 0; k < 4; ++k) {
        std::size_t size = 0;
        for (const Chunk& part : parts) size += part.buckets[k].size();
        MediaList bucket;
        bucket.reserve(size);
        GroupCounts counts;
        for (Chunk& part : parts) {
            bucket.insert(bucket.end(), part.buckets[k].begin(), part.buckets[k].end());
            for (auto it = part.counts[k].cbegin(); it != part.counts[k].cend(); ++it) counts[it.key()] += it.value();
        }
        CatalogKindViews views;
        views.items = std::make_shared<const MediaList>(std::move(bucket));
        views.groups = orderedGroups(counts);
        views.counts = std::make_shared<const GroupCounts>(std::move(counts));
        kinds_[k] = std::move(views);
    }
    startWarmup();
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
    if (!hasDuplicateIds_) return false;
    for (const MediaItemPtr& candidate : *items_)
        if (candidate->id() == id && candidate->url() == url) return true;
    return false;
}

MediaItemPtr CatalogIndex::parentSeriesOf(const MediaItem& item) {
    if (item.kind() != MediaKind::episode) return nullptr;
    const auto parent = item.parentId();
    if (!parent || parent->isEmpty()) return nullptr;
    for (const QString& id : {*parent, QStringLiteral("series-") + *parent}) {
        const MediaItemPtr found = byId(id);
        if (found && found->kind() == MediaKind::series) return found;
    }
    return nullptr;
}

MediaList CatalogIndex::episodesOf(const QString& seriesId) const {
    const MediaList& scan = bucketsSource_ == items_ ? *ofKind(MediaKind::episode) : *items_;
    MediaList episodes;
    for (const MediaItemPtr& item : scan)
        if (isEpisodeOf(*item, seriesId)) episodes.push_back(item);
    return episodes;
}

void CatalogIndex::replaceEpisodesOf(const QString& seriesId, MediaList episodes) {
    MediaList removed;
    auto next = std::make_shared<MediaList>();
    next->reserve(items_->size() + episodes.size());
    for (const MediaItemPtr& item : *items_) {
        if (isEpisodeOf(*item, seriesId)) {
            removed.push_back(item);
        } else {
            next->push_back(item);
        }
    }
    next->insert(next->end(), episodes.begin(), episodes.end());

    bool fast = bucketsSource_ == items_ && kinds_[slot(MediaKind::episode)].has_value();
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
            if (given.contains(id) || (idIndex_.contains(id) && !removedIds.contains(id))) {
                fast = false;
                break;
            }
            given.insert(id);
        }
    }
    if (!fast) return apply(SharedMediaList(std::move(next)));

    SharedMediaList list(std::move(next));
    items_ = list;
    ++version_;
    for (const QString& id : std::as_const(removedIds)) idIndex_.remove(id);
    for (const MediaItemPtr& episode : episodes) idIndex_.insert(episode->id(), episode);
    hasDuplicateIds_ = false;
    idIndexSource_ = list;

    CatalogKindViews& views = *kinds_[slot(MediaKind::episode)];
    auto bucket = std::make_shared<MediaList>();
    bucket->reserve(views.items->size() - removed.size() + episodes.size());
    for (const MediaItemPtr& item : *views.items)
        if (!isEpisodeOf(*item, seriesId)) bucket->push_back(item);
    bucket->insert(bucket->end(), episodes.begin(), episodes.end());
    GroupCounts counts = *views.counts;
    for (const MediaItemPtr& item : removed) {
        const auto it = counts.find(item->group());
        if (it != counts.end() && --*it <= 0) counts.erase(it);
    }
    for (const MediaItemPtr& episode : episodes) ++counts[episode->group()];
    views.items = std::move(bucket);
    views.groups = orderedGroups(counts);
    views.counts = std::make_shared<const GroupCounts>(std::move(counts));
    bucketsSource_ = list;
    startWarmup();
}

CatalogIndexSnapshot CatalogIndex::snapshot() const { return {items_, kinds_, bucketsSource_}; }

void CatalogIndex::restore(const CatalogIndexSnapshot& snapshot) {
    items_ = snapshot.items ? snapshot.items : emptyList();
    ++version_;
    rebuildIdIndex();
    kinds_ = snapshot.kinds;
    bucketsSource_ = snapshot.bucketsSource;
}

void CatalogIndex::startWarmup() {
    const std::weak_ptr<const MediaList> current = items_;
    warmup_.start(*items_, [this, current] { return items_ == current.lock(); });
}

}  // namespace oxlen
