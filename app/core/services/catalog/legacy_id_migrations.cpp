#include "core/services/catalog/legacy_id_migrations.h"

#include "core/services/catalog/catalog_sanitizing.h"
#include "core/services/catalog/catalog_transforms.h"
#include "core/services/catalog/stable_hash.h"
#include "core/services/m3u/m3u_ids.h"
#include "core/services/xtream/xtream_stream_urls.h"
#include "core/util/text_scan.h"

#include <algorithm>
#include <optional>

namespace oxlen {

namespace {

constexpr QStringView kLegacySeriesPrefix = u"m3u-series-";
constexpr QStringView kM3uV2Prefix = u"m3u-v2-";

bool isAsciiDigits(QStringView text) {
    if (text.isEmpty()) return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return isAsciiDigit(c.unicode()); });
}

bool isLowerHex(QChar c) {
    return isAsciiDigit(c.unicode()) || (c >= u'a' && c <= u'f');
}

// What "." of an ECMAScript pattern does not match.
bool isLineTerminator(QChar c) {
    return c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029';
}

// An id made from a shared tvg-id: "^(.+)#([0-9a-f]{8})-\d+(?:-\d+)?$". Only the last "#" can
// start the suffix, since the suffix holds none.
struct TvgCollisionId {
    QStringView base;
    QStringView urlHash;  // the first 8 hex digits of the URL key's hash
};

std::optional<TvgCollisionId> parseTvgCollisionId(QStringView id) {
    const qsizetype hash = id.lastIndexOf(u'#');
    if (hash < 1) return std::nullopt;
    const QStringView base = id.first(hash);
    if (std::any_of(base.begin(), base.end(), isLineTerminator)) return std::nullopt;
    const QStringView rest = id.sliced(hash + 1);
    if (rest.size() < 10 || !std::all_of(rest.begin(), rest.begin() + 8, isLowerHex) || rest[8] != u'-')
        return std::nullopt;
    const QStringView ranks = rest.sliced(9);
    const qsizetype dash = ranks.indexOf(u'-');
    if (dash < 0) {
        if (!isAsciiDigits(ranks)) return std::nullopt;
    } else if (!isAsciiDigits(ranks.first(dash)) || !isAsciiDigits(ranks.sliced(dash + 1))) {
        return std::nullopt;
    }
    return TvgCollisionId{base, rest.first(8)};
}

QString baseOf(const QString& id) {
    if (!id.contains(u'#')) return id;  // shares the text: most ids have no suffix
    const auto collision = parseTvgCollisionId(id);
    return collision ? collision->base.toString() : id;
}

// Clash suffixes ("~") and the M3U id forms are never remapped by the tvg-id rule.
bool isTvgRemappable(QStringView id) {
    return !id.startsWith(u"m3u-") && !id.contains(u'~');
}

QString seriesKeyOf(const MediaItem& episode) {
    return canonicalSeriesKey(m3uSeriesName(episode.name(), episode.group()));
}

QString legacySeriesIdForKey(const QString& key) {
    return kLegacySeriesPrefix.toString() + QString::number(legacyStringHash(key));
}

QString legacyItemId(qsizetype position, const QString& url) {
    return QStringLiteral("m3u-") + QString::number(position) + u'-' + QString::number(legacyStringHash(url));
}

// The ids of the four collections that pass `test`, once each, in collection order.
template <typename Test>
QStringList savedIdsWhere(const SavedFavoriteIds& favorites, Test test) {
    QStringList out;
    QSet<QString> seen;
    for (const QStringList* ids : {&favorites.watchlist, &favorites.recent, &favorites.watched, &favorites.resumeIds}) {
        for (const QString& id : *ids) {
            if (!test(id) || seen.contains(id)) continue;
            seen.insert(id);
            out.append(id);
        }
    }
    return out;
}

}  // namespace

bool isLegacyM3uSeriesId(QStringView id) {
    return id.startsWith(kLegacySeriesPrefix) && !id.startsWith(kM3uSeriesIdPrefix);
}

MigratedCatalog migrateLegacyM3uItemIds(const SharedMediaList& items) {
    if (!items) return {items, {}};
    const auto firstOld = std::find_if(items->begin(), items->end(),
                                       [](const MediaItemPtr& item) { return isLegacyM3uFallbackId(item->id()); });
    if (firstOld == items->end()) return {items, {}};

    IdMap map;
    QHash<QString, int> repeats;  // per URL key
    MediaList out(items->begin(), firstOld);
    out.reserve(items->size());
    for (auto it = firstOld; it != items->end(); ++it) {
        const MediaItemPtr& item = *it;
        const QString id = item->id();
        if (!isLegacyM3uFallbackId(id) || !item->has(MediaItem::Text::url)) {
            out.push_back(item);
            continue;
        }
        const QString key = m3uFallbackKey(item->url());
        int& n = repeats[key];
        const QString newId = m3uFallbackIdForKey(key, n++);
        map.insert(id, newId);
        out.push_back(makeItem(item->copyWith({.id = newId})));
    }
    return {std::make_shared<const MediaList>(std::move(out)), std::move(map)};
}

MigratedCatalog migrateLegacySeriesIds(const SharedMediaList& items) {
    if (!items) return {items, {}};
    const auto isOldParentOf = [](const MediaItem& item) {
        if (item.kind() != MediaKind::episode) return false;
        const auto parent = item.parentId();
        return parent && isLegacyM3uSeriesId(*parent);
    };
    const bool any = std::any_of(items->begin(), items->end(), [&](const MediaItemPtr& item) {
        return (item->kind() == MediaKind::series && isLegacyM3uSeriesId(item->id())) || isOldParentOf(*item);
    });
    if (!any) return {items, {}};

    // The first episode met decides for its parent.
    IdMap map;
    for (const MediaItemPtr& item : *items) {
        if (!isOldParentOf(*item)) continue;
        const QString parent = *item->parentId();
        if (!map.contains(parent)) map.insert(parent, m3uSeriesIdFor(seriesKeyOf(*item)));
    }

    MediaList out;
    out.reserve(items->size());
    QSet<QString> taken;  // new ids given to series of this pass
    for (const MediaItemPtr& item : *items) {
        if (item->kind() == MediaKind::series) {
            const QString id = item->id();
            if (!isLegacyM3uSeriesId(id)) {
                out.push_back(item);
                continue;
            }
            const auto newId = map.constFind(id);
            if (newId == map.constEnd() || taken.contains(*newId)) continue;
            taken.insert(*newId);
            out.push_back(makeItem(item->copyWith({.id = *newId})));
        } else if (item->kind() == MediaKind::episode) {
            const auto parent = item->parentId();
            const auto newParent = parent ? map.constFind(*parent) : map.constEnd();
            out.push_back(newParent == map.constEnd() ? item : makeItem(item->copyWith({.parentId = *newParent})));
        } else {
            out.push_back(item);
        }
    }
    return {std::make_shared<const MediaList>(std::move(out)), std::move(map)};
}

SavedIdRemapFlags remapLegacySeriesFavorites(const SavedFavoriteIds& favorites, const MediaList& episodes,
                                             const MediaList* rawItems, const LegacyFavoriteRemapOptions& options) {
    const QStringList oldItemIds = savedIdsWhere(favorites, [](const QString& id) { return isLegacyM3uFallbackId(id); });
    const bool mapSeries = !options.legacyParents.isEmpty() ||
                           !savedIdsWhere(favorites, [](const QString& id) { return isLegacyM3uSeriesId(id); }).isEmpty();
    IdMap tvgMap;
    if (rawItems && options.oldCatalog) {
        const QStringList saved = savedIdsWhere(favorites, [](const QString&) { return true; });
        tvgMap = m3uTvgIdRemap(*options.oldCatalog, *rawItems, QSet<QString>(saved.begin(), saved.end()));
    }
    if (!mapSeries && options.legacyIds.isEmpty() && oldItemIds.isEmpty() && tvgMap.isEmpty())
        return kNoSavedIdChanges;

    IdMap map;
    if (mapSeries) map = legacySeriesIdMap(episodes, options.legacyParents);
    if (rawItems) {
        QSet<QString> unmapped;
        for (const QString& id : oldItemIds)
            if (!options.legacyIds.contains(id)) unmapped.insert(id);
        const IdMap fromRaw = legacyItemIdMapFromRaw(*rawItems, unmapped);
        for (auto it = fromRaw.begin(); it != fromRaw.end(); ++it) map.insert(it.key(), it.value());
    }
    for (auto it = tvgMap.begin(); it != tvgMap.end(); ++it) map.insert(it.key(), it.value());
    for (auto it = options.legacyIds.begin(); it != options.legacyIds.end(); ++it) map.insert(it.key(), it.value());
    if (map.isEmpty() || !favorites.remapIds) return kNoSavedIdChanges;
    return favorites.remapIds(map);
}

IdMap legacySeriesIdMap(const MediaList& episodes, const IdMap& legacyParents) {
    IdMap map = legacyParents;
    QSet<QString> keys;
    for (const MediaItemPtr& episode : episodes) {
        if (episode->kind() != MediaKind::episode) continue;
        const auto parent = episode->parentId();
        if (!parent || !parent->startsWith(kM3uSeriesIdPrefix)) continue;
        const QString key = seriesKeyOf(*episode);
        if (keys.contains(key)) continue;
        keys.insert(key);
        const QString oldId = legacySeriesIdForKey(key);
        if (!map.contains(oldId)) map.insert(oldId, *parent);
    }
    return map;
}

IdMap legacyItemIdMapFromRaw(const MediaList& rawItems, const QSet<QString>& savedOldIds) {
    // An old id names its entry's position, so only the saved ones need looking at; the id is
    // built again and compared whole (a position written with leading zeros names no entry).
    IdMap map;
    for (const QString& oldId : savedOldIds) {
        if (!isLegacyM3uFallbackId(oldId)) continue;
        const QStringView digits = QStringView(oldId).sliced(4, oldId.indexOf(u'-', 4) - 4);
        bool ok = false;
        const qulonglong position = digits.toULongLong(&ok);
        if (!ok || position >= rawItems.size()) continue;
        const MediaItem& raw = *rawItems[position];
        const QString id = raw.id();
        if (!id.startsWith(kM3uV2Prefix)) continue;
        if (legacyItemId(qsizetype(position), raw.url()) == oldId) map.insert(oldId, id);
    }
    return map;
}

IdMap m3uTvgIdRemap(const MediaList& oldCatalog, const MediaList& newItems, const QSet<QString>& savedIds) {
    if (savedIds.isEmpty() || newItems.empty()) return {};
    // The saved ids the rule may touch, and their bases; which of them are stale is known only
    // after one pass over the new items, which also gathers the items that may fit them.
    QSet<QString> eligible;
    QSet<QString> eligibleBases;
    for (const QString& id : savedIds) {
        if (!isTvgRemappable(id)) continue;
        eligible.insert(id);
        eligibleBases.insert(baseOf(id));
    }
    if (eligible.isEmpty()) return {};

    struct Candidate {
        QString id;
        QString base;
        const MediaItem* item;
        std::optional<QString> key;  // m3uFallbackKey of its url, made on first use
        const QString& urlKey() {
            if (!key) key = m3uFallbackKey(item->url());
            return *key;
        }
    };
    std::vector<Candidate> candidates;
    QSet<QString> present;
    for (const MediaItemPtr& item : newItems) {
        QString id = item->id();
        if (eligible.contains(id)) present.insert(id);
        if (!isTvgRemappable(id)) continue;
        QString base = baseOf(id);
        if (eligibleBases.contains(base)) candidates.push_back({std::move(id), std::move(base), item.get(), {}});
    }
    QStringList stale;
    QSet<QString> staleBases;
    for (const QString& id : eligible) {
        if (present.contains(id)) continue;
        stale.append(id);
        staleBases.insert(baseOf(id));
    }
    if (stale.isEmpty()) return {};
    std::sort(stale.begin(), stale.end());

    QHash<QString, std::vector<qsizetype>> byBase;
    for (qsizetype i = 0; i < qsizetype(candidates.size()); ++i)
        if (staleBases.contains(candidates[i].base)) byBase[candidates[i].base].push_back(i);
    if (byBase.isEmpty()) return {};

    // Of the old catalog only the stale ids (first item of an id) and the candidates' ids matter.
    const QSet<QString> staleSet(stale.begin(), stale.end());
    QSet<QString> candidateIds;
    for (const auto& indices : byBase)
        for (qsizetype i : indices) candidateIds.insert(candidates[i].id);
    QHash<QString, const MediaItem*> oldByStale;
    QSet<QString> candidatesInOld;
    for (const MediaItemPtr& item : oldCatalog) {
        const QString id = item->id();
        if (staleSet.contains(id) && !oldByStale.contains(id)) oldByStale.insert(id, item.get());
        if (candidateIds.contains(id)) candidatesInOld.insert(id);
    }

    IdMap map;
    QSet<QString> taken;
    for (const QString& staleId : stale) {
        const auto group = byBase.constFind(baseOf(staleId));
        if (group == byBase.constEnd()) continue;
        std::function<bool(Candidate&)> fits;
        QString oldKey;
        QString urlHash;
        if (const auto old = oldByStale.constFind(staleId); old != oldByStale.constEnd()) {
            oldKey = m3uFallbackKey((*old)->url());
            if (oldKey.isEmpty()) continue;  // the trimmed url is empty
            fits = [&](Candidate& c) { return c.urlKey() == oldKey; };
        } else {
            const auto collision = parseTvgCollisionId(staleId);
            if (!collision) continue;
            urlHash = collision->urlHash.toString();
            fits = [&](Candidate& c) { return QStringView(stableHash64(c.urlKey())).first(8) == urlHash; };
        }
        const QString* best = nullptr;
        for (qsizetype i : *group) {
            Candidate& c = candidates[i];
            if (candidatesInOld.contains(c.id) || taken.contains(c.id) || !fits(c)) continue;
            if (!best || c.id < *best) best = &c.id;
        }
        if (!best) continue;
        map.insert(staleId, *best);
        taken.insert(*best);
    }
    return map;
}

MigratedDownloads migrateLegacyDownloadIds(const std::vector<DownloadRecord>& records, const MediaList& pending,
                                           const IdMap& legacyIdMap) {
    std::vector<const MediaItem*> items;
    items.reserve(records.size() + pending.size());
    for (const DownloadRecord& record : records) items.push_back(record.item().get());
    for (const MediaItemPtr& item : pending) items.push_back(item.get());

    struct Plan {
        QString id;
        std::optional<QString> stableId;
        std::optional<QString> stableParent;
    };
    std::vector<Plan> plans;
    plans.reserve(items.size());
    QSet<QString> inUse;
    for (const MediaItem* item : items) {
        Plan plan{item->id(), std::nullopt, std::nullopt};
        if (isLegacyM3uFallbackId(plan.id)) {
            if (const auto mapped = legacyIdMap.constFind(plan.id); mapped != legacyIdMap.constEnd())
                plan.stableId = *mapped;
            else if (item->has(MediaItem::Text::url))
                plan.stableId = m3uFallbackId(item->url(), 0);
        }
        if (item->kind() == MediaKind::episode) {
            if (const auto parent = item->parentId(); parent && isLegacyM3uSeriesId(*parent))
                plan.stableParent = m3uSeriesIdFor(seriesKeyOf(*item));
        }
        if (!plan.stableId) inUse.insert(plan.id);
        plans.push_back(std::move(plan));
    }

    MigratedDownloads out;
    out.records.reserve(records.size());
    out.pending.reserve(pending.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const Plan& plan = plans[i];
        QString newId = plan.id;
        if (plan.stableId && !inUse.contains(*plan.stableId)) newId = *plan.stableId;
        inUse.insert(newId);
        std::optional<MediaItemPtr> moved;
        if (newId != plan.id || plan.stableParent) {
            out.changed = true;
            moved = makeItem(items[i]->copyWith({.id = newId, .parentId = plan.stableParent}));
        }
        if (i < records.size()) {
            const DownloadRecord& record = records[i];
            out.records.push_back(moved ? DownloadRecord({.item = *moved,
                                                          .filePath = record.filePath(),
                                                          .createdAt = record.createdAt(),
                                                          .profileId = record.profileId()})
                                        : record);
        } else {
            out.pending.push_back(moved ? *moved : pending[i - records.size()]);
        }
    }
    return out;
}

MediaItemPtr sanitizeMigratedDownloadItem(const MediaItemPtr& item, bool convertXtream) {
    MediaItemPtr current = item;
    if (convertXtream) {
        if (auto reference = legacyXtreamUrl(item->url()); reference && *reference != item->url())
            current = makeItem(item->copyWith({.url = *reference}));
    }
    return sanitizeMediaItemForPersistence(current);
}

}  // namespace oxlen
