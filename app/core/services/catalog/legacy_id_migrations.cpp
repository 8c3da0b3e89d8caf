/*
 * Renames older M3U ids in catalogs, saved favourites and downloads, and produces the old-to-new
 * maps that tie the three together. The two catalog migrations return a list with its map; those
 * maps come back as options of the favourites remap, which merges them with maps worked out from
 * the raw playlist items and applies the result in a single call. The item id map also steers the
 * download migration. Items are never edited in place: a changed item is a new copy, and the
 * others are shared by pointer. Large scans run in parallel chunks whose results are merged in
 * list order, so thread timing does not affect the outcome.
 */
#include "core/services/catalog/legacy_id_migrations.h"

#include "core/services/catalog/catalog_sanitizing.h"
#include "core/services/catalog/catalog_transforms.h"
#include "core/services/catalog/stable_hash.h"
#include "core/services/m3u/m3u_ids.h"
#include "core/services/xtream/xtream_stream_urls.h"
#include "core/util/parallel_for.h"
#include "core/util/text_scan.h"

#include <algorithm>
#include <optional>

namespace oxlen {

namespace {

constexpr QStringView kLegacySeriesPrefix = u"m3u-series-";
constexpr QStringView kM3uV2Prefix = u"m3u-v2-";

// Whole catalogs are scanned on the event loop at every start and refresh, so ids are read as
// their stored UTF-8 (only the few that matter become QStrings) and the scans are split over the
// worker pool: reading immutable items from several threads is safe.
using Utf8Set = QSet<QByteArray>;
// Also the divisor that turns a chunk's begin into its result slot, so the scans rely on
// parallelFor handing out ranges that start at multiples of this value.
constexpr qsizetype kScanChunk = 8192;
constexpr qsizetype kPrefetchAhead = 16;

// The position of the first item that passes `test`, or the list's size.
template <typename Test>
size_t findFirst(const MediaList& items, Test test) {
    const qsizetype n = qsizetype(items.size());
    // One slot per chunk, rounded up: 20000 items give 3 slots. A slot that still holds n means
    // its chunk had no match.
    std::vector<qsizetype> firsts(size_t((n + kScanChunk - 1) / kScanChunk), n);
    parallelFor(n, kScanChunk, [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
            // The list holds pointers, so each item is a jump in memory; asking for a later one
            // early hides part of that wait. The bound keeps the index inside this chunk.
            if (i + kPrefetchAhead < end) __builtin_prefetch(items[size_t(i + kPrefetchAhead)].get());
            if (!test(*items[size_t(i)])) continue;
            firsts[size_t(begin / kScanChunk)] = i;
            return;
        }
    });
    // Each chunk stops at its own first match, so the smallest slot is the first match of the
    // whole list. An empty list has no slots, and min_element must not be dereferenced then.
    return size_t(firsts.empty() ? n : *std::min_element(firsts.begin(), firsts.end()));
}

// `visit(item, part)` for every item, in chunks that each fill their own part; the parts come
// back in list order.
template <typename Part, typename Visit>
std::vector<Part> scanChunks(const MediaList& items, Visit visit) {
    const qsizetype n = qsizetype(items.size());
    std::vector<Part> parts(size_t((n + kScanChunk - 1) / kScanChunk));
    parallelFor(n, kScanChunk, [&](qsizetype begin, qsizetype end) {
        // A chunk writes only to its own part, so no lock is needed as long as `visit` merely
        // reads what it captures.
        Part& part = parts[size_t(begin / kScanChunk)];
        for (qsizetype i = begin; i < end; ++i) {
            if (i + kPrefetchAhead < end) __builtin_prefetch(items[size_t(i + kPrefetchAhead)].get());
            visit(*items[size_t(i)], part);
        }
    });
    return parts;
}

// A key for a lookup that borrows the bytes (no copy).
QByteArray borrowed(QByteArrayView bytes) {
    // The result is valid only while the source bytes live. Use it to look up; a key that is
    // stored must be copied with toByteArray().
    return QByteArray::fromRawData(bytes.data(), bytes.size());
}

bool isAsciiDigitsUtf8(QByteArrayView text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// isLegacyM3uFallbackId on the UTF-8 form: "m3u-<digits>-<digits>".
bool isLegacyItemIdUtf8(QByteArrayView id) {
    if (!id.startsWith("m3u-")) return false;
    const qsizetype dash = id.indexOf('-', 4);
    // `dash > 4` asks for at least one position digit. "m3u-12-345" has its dash at 6 and splits
    // into "12" and "345"; "m3u-v2-..." and "m3u-series-..." fail because their second part is not
    // digits.
    return dash > 4 && isAsciiDigitsUtf8(id.sliced(4, dash - 4)) && isAsciiDigitsUtf8(id.sliced(dash + 1));
}

bool isLegacySeriesIdUtf8(QByteArrayView id) {
    return id.startsWith("m3u-series-") && !id.startsWith("m3u-series-v2-");
}

bool isLowerHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// What "." of an ECMAScript pattern does not match: LF, CR, U+2028 and U+2029.
bool hasLineTerminator(QByteArrayView text) {
    return text.contains('\n') || text.contains('\r') || text.contains("\xE2\x80\xA8") || text.contains("\xE2\x80\xA9");
}

// An id made from a shared tvg-id: "^(.+)#([0-9a-f]{8})-\d+(?:-\d+)?$". Only the last "#" can
// start the suffix, since the suffix holds none.
struct TvgCollisionId {
    QByteArrayView base;
    QByteArrayView urlHash;  // the first 8 hex digits of the URL key's hash
};

// Splits "news#0a1b2c3d-2-1" into base "news" and hash "0a1b2c3d"; the ranks are only checked, not
// returned. Both views borrow from `id` and must not outlive it.
std::optional<TvgCollisionId> parseTvgCollisionId(QByteArrayView id) {
    const qsizetype hash = id.lastIndexOf('#');
    // Rejects a missing "#" (-1) and an empty base (0) at once.
    if (hash < 1) return std::nullopt;
    const QByteArrayView base = id.first(hash);
    const QByteArrayView rest = id.sliced(hash + 1);
    // Ten is the shortest suffix: eight hex digits, a dash and one digit. The size test comes
    // first because the following tests read up to index 8.
    if (rest.size() < 10 || !std::all_of(rest.begin(), rest.begin() + 8, isLowerHex) || rest[8] != '-')
        return std::nullopt;
    const QByteArrayView ranks = rest.sliced(9);
    const qsizetype dash = ranks.indexOf('-');
    // One or two ranks are allowed. "2-1-3" fails, since what follows the first dash is "1-3" and
    // not digits alone.
    if (dash < 0 ? !isAsciiDigitsUtf8(ranks)
                 : !isAsciiDigitsUtf8(ranks.first(dash)) || !isAsciiDigitsUtf8(ranks.sliced(dash + 1)))
        return std::nullopt;
    if (hasLineTerminator(base)) return std::nullopt;
    return TvgCollisionId{base, rest.first(8)};
}

// An id without a well-formed suffix is its own base, so "news" and "news#0a1b2c3d-2" land in the
// same group.
QByteArrayView baseOf(QByteArrayView id) {
    if (!id.contains('#')) return id;
    const auto collision = parseTvgCollisionId(id);
    return collision ? collision->base : id;
}

// Clash suffixes ("~") and the M3U id forms are never remapped by the tvg-id rule.
bool isTvgRemappable(QByteArrayView id) {
    return !id.startsWith("m3u-") && !id.contains('~');
}

// The old and the new series id are both derived from this key, so a change to it breaks the match
// in both directions.
QString seriesKeyOf(const MediaItem& episode) {
    return canonicalSeriesKey(m3uSeriesName(episode.name(), episode.group()));
}

// Rebuilds the id an older catalog gave this series, so that saved ids can be compared with it.
// The hash must keep giving the same values, or those saved ids find no match.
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

bool hasLegacyM3uItemId(const MediaItem& item) {
    return isLegacyItemIdUtf8(item.idUtf8());
}

// Must stay in step with migrateLegacySeriesIds, which uses it to decide whether a list is
// rewritten at all.
bool hasLegacySeriesId(const MediaItem& item) {
    switch (item.kind()) {
        case MediaKind::series: return isLegacySeriesIdUtf8(item.idUtf8());
        case MediaKind::episode: {
            const auto parent = item.parentIdUtf8();
            return parent && isLegacySeriesIdUtf8(*parent);
        }
        case MediaKind::live:
        case MediaKind::movie: return false;
    }
    return false;
}

MigratedCatalog migrateLegacyM3uItemIds(const SharedMediaList& items) {
    if (!items) return {items, {}};
    const auto isOld = [](const MediaItem& item) { return hasLegacyM3uItemId(item); };
    const auto firstOld = items->begin() + std::ptrdiff_t(findFirst(*items, isOld));
    // Nothing old was found, so the caller gets its own list object back and can tell by the
    // pointer that nothing changed.
    if (firstOld == items->end()) return {items, {}};

    IdMap map;
    QHash<QString, int> repeats;  // per URL key
    // Items before the first old one are taken over as shared pointers without testing them again.
    MediaList out(items->begin(), firstOld);
    out.reserve(items->size());
    for (auto it = firstOld; it != items->end(); ++it) {
        const MediaItemPtr& item = *it;
        if (!isOld(*item) || !item->has(MediaItem::Text::url)) {
            out.push_back(item);
            continue;
        }
        const QString id = item->id();
        const QString key = m3uFallbackKey(item->url());
        int& n = repeats[key];
        // The rank starts at 0 and grows per URL key: three old entries with the same key get
        // ranks 0, 1 and 2. Skipped items do not count towards it, so the order of the list
        // decides which entry gets which id.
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
        const auto parent = item.parentIdUtf8();
        return parent && isLegacySeriesIdUtf8(*parent);
    };
    const size_t first = findFirst(*items, [](const MediaItem& item) { return hasLegacySeriesId(item); });
    if (first == items->size()) return {items, {}};

    // The first episode met decides for its parent.
    IdMap map;
    // A pass of its own, because a series may stand before its episodes in the list and its new id
    // is known only from them.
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
            if (!isLegacySeriesIdUtf8(item->idUtf8())) {
                out.push_back(item);
                continue;
            }
            const auto newId = map.constFind(item->id());
            // Two old parents can lead to the same new id when their episodes share a series key.
            // The first series keeps it and the later one is left out, while the episodes of both
            // point to the one that stays.
            if (newId == map.constEnd() || taken.contains(*newId)) continue;
            taken.insert(*newId);
            out.push_back(makeItem(item->copyWith({.id = *newId})));
        } else if (isOldParentOf(*item)) {
            const auto newParent = map.constFind(*item->parentId());
            out.push_back(newParent == map.constEnd() ? item : makeItem(item->copyWith({.parentId = *newParent})));
        } else {
            out.push_back(item);
        }
    }
    return {std::make_shared<const MediaList>(std::move(out)), std::move(map)};
}

// Collects renames from up to four sources into one map and hands it over once. The cheap checks
// on the saved ids come first, so that the episodes and raw items are walked only when some source
// can contribute.
SavedIdRemapFlags remapLegacySeriesFavorites(const SavedFavoriteIds& favorites, const MediaList& episodes,
                                             const MediaList* rawItems, const LegacyFavoriteRemapOptions& options) {
    const QStringList oldItemIds =
        savedIdsWhere(favorites, [](const QString& id) { return isLegacyM3uFallbackId(id); });
    const bool mapSeries = !options.legacyParents.isEmpty() || !savedIdsWhere(favorites, [](const QString& id) {
                                                                    return isLegacyM3uSeriesId(id);
                                                                }).isEmpty();
    IdMap tvgMap;
    // The tvg-id rule compares a catalog before and after a refresh, so it needs both lists.
    if (rawItems && options.oldCatalog) {
        const QStringList saved = savedIdsWhere(favorites, [](const QString&) { return true; });
        tvgMap = m3uTvgIdRemap(*options.oldCatalog, *rawItems, QSet<QString>(saved.begin(), saved.end()));
    }
    // No source has anything to offer, so the scan of the episodes is spared.
    if (!mapSeries && options.legacyIds.isEmpty() && oldItemIds.isEmpty() && tvgMap.isEmpty()) return kNoSavedIdChanges;

    IdMap map;
    if (mapSeries) map = legacySeriesIdMap(episodes, options.legacyParents);
    if (rawItems) {
        // Ids that the stored catalog's migration already mapped need no search in the raw items.
        QSet<QString> unmapped;
        for (const QString& id : oldItemIds)
            if (!options.legacyIds.contains(id)) unmapped.insert(id);
        const IdMap fromRaw = legacyItemIdMapFromRaw(*rawItems, unmapped);
        for (auto it = fromRaw.begin(); it != fromRaw.end(); ++it) map.insert(it.key(), it.value());
    }
    // QHash::insert replaces an existing value, so the order of these merges is the order of
    // precedence: series ids first, then raw item matches, then the tvg-id rule, and last the
    // stored catalog's own map, which wins over the others.
    for (auto it = tvgMap.begin(); it != tvgMap.end(); ++it) map.insert(it.key(), it.value());
    for (auto it = options.legacyIds.begin(); it != options.legacyIds.end(); ++it) map.insert(it.key(), it.value());
    // An empty std::function would throw when called, so it counts as no change.
    if (map.isEmpty() || !favorites.remapIds) return kNoSavedIdChanges;
    return favorites.remapIds(map);
}

// Works backwards from episodes that already have a v2 parent: the old id is computed again from
// the series key and mapped to that parent. This reaches saved series ids even when the catalog
// itself was migrated in an earlier run.
IdMap legacySeriesIdMap(const MediaList& episodes, const IdMap& legacyParents) {
    IdMap map = legacyParents;
    QSet<QString> keys;
    for (const MediaItemPtr& episode : episodes) {
        if (episode->kind() != MediaKind::episode) continue;
        const auto parent = episode->parentIdUtf8();
        if (!parent || !parent->startsWith("m3u-series-v2-")) continue;
        const QString key = seriesKeyOf(*episode);
        // The first episode of a key decides; later ones would compute the same old id.
        if (keys.contains(key)) continue;
        keys.insert(key);
        const QString oldId = legacySeriesIdForKey(key);
        // Entries from `legacyParents` are kept over computed ones.
        if (!map.contains(oldId)) map.insert(oldId, *episode->parentId());
    }
    return map;
}

IdMap legacyItemIdMapFromRaw(const MediaList& rawItems, const QSet<QString>& savedOldIds) {
    // An old id names its entry's position, so only the saved ones need looking at; the id is
    // built again and compared whole (a position written with leading zeros names no entry).
    IdMap map;
    for (const QString& oldId : savedOldIds) {
        if (!isLegacyM3uFallbackId(oldId)) continue;
        // For "m3u-12-345" the dash is at 6, so two characters from index 4 give "12". The form
        // check above guarantees that the dash exists and the slice is in range.
        const QStringView digits = QStringView(oldId).sliced(4, oldId.indexOf(u'-', 4) - 4);
        bool ok = false;
        const qulonglong position = digits.toULongLong(&ok);
        // `ok` is false when the digits do not fit 64 bits; a position past the end means the
        // playlist has become shorter.
        if (!ok || position >= rawItems.size()) continue;
        const MediaItem& raw = *rawItems[position];
        const QString id = raw.id();
        if (!id.startsWith(kM3uV2Prefix)) continue;
        // The position alone could name a different entry after the playlist was reordered. The
        // rebuilt id also holds the URL's hash, so both have to agree before a rename is recorded.
        if (legacyItemId(qsizetype(position), raw.url()) == oldId) map.insert(oldId, id);
    }
    return map;
}

// Finds saved ids that are gone from the new items and gives each the id of a new item with the
// same base and the same URL. It gathers possible matches in one scan of the new items, narrows
// them to the stale ids, checks both against one scan of the old catalog, and then assigns them
// one by one. The result borrows nothing from the inputs.
IdMap m3uTvgIdRemap(const MediaList& oldCatalog, const MediaList& newItems, const QSet<QString>& savedIds) {
    if (savedIds.isEmpty() || newItems.empty()) return {};
    // The saved ids the rule may touch, and their bases; which of them are stale is known only
    // after one pass over the new items, which also gathers the items that may fit them.
    Utf8Set eligible;
    Utf8Set eligibleBases;
    for (const QString& id : savedIds) {
        QByteArray utf8 = id.toUtf8();
        if (!isTvgRemappable(utf8)) continue;
        // The base is copied before `utf8` is moved into the set below, since the view points into
        // its bytes.
        eligibleBases.insert(baseOf(utf8).toByteArray());
        eligible.insert(std::move(utf8));
    }
    if (eligible.isEmpty()) return {};

    struct Candidate {
        QByteArrayView id;  // the item's own bytes
        QByteArrayView base;
        const MediaItem* item;
        std::optional<QString> key;  // m3uFallbackKey of its url, made on first use
        // Not synchronised: it is called only from the sequential matching at the end, not from
        // the parallel scans. Most of the cost is avoided when a candidate is ruled out by its id
        // first.
        const QString& urlKey() {
            if (!key) key = m3uFallbackKey(item->url());
            return *key;
        }
    };
    struct NewPart {
        std::vector<Candidate> candidates;
        std::vector<QByteArray> present;
    };
    // The lambda runs on several threads, so it may read the two sets but must write only to its
    // own part. Candidates keep views and pointers into `newItems`, which has to outlive them.
    const auto newParts = scanChunks<NewPart>(newItems, [&](const MediaItem& item, NewPart& part) {
        const QByteArrayView id = item.idUtf8();
        if (!isTvgRemappable(id)) return;
        if (eligible.contains(borrowed(id))) part.present.push_back(id.toByteArray());
        const QByteArrayView base = baseOf(id);
        if (eligibleBases.contains(borrowed(base))) part.candidates.push_back({id, base, &item, {}});
    });
    std::vector<Candidate> candidates;
    Utf8Set present;
    for (const NewPart& part : newParts) {
        candidates.insert(candidates.end(), part.candidates.begin(), part.candidates.end());
        for (const QByteArray& id : part.present) present.insert(id);
    }

    struct Stale {
        QString id;
        QByteArray utf8;
    };
    std::vector<Stale> stale;
    Utf8Set staleIds;
    Utf8Set staleBases;
    for (const QByteArray& id : eligible) {
        // An id that the new items still have keeps its meaning and is left alone.
        if (present.contains(id)) continue;
        stale.push_back({QString::fromUtf8(id), id});
        staleIds.insert(id);
        staleBases.insert(baseOf(id).toByteArray());
    }
    if (stale.empty()) return {};
    // The set has no stable order, and an earlier stale id can take a candidate from a later one.
    // Sorting makes the same input give the same pairs on each run.
    std::sort(stale.begin(), stale.end(), [](const Stale& a, const Stale& b) { return a.id < b.id; });

    // Holds indexes into `candidates`, so that vector must not be reordered from here on.
    QHash<QByteArray, std::vector<size_t>> byBase;
    Utf8Set candidateIds;
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (!staleBases.contains(borrowed(candidates[i].base))) continue;
        byBase[candidates[i].base.toByteArray()].push_back(i);
        candidateIds.insert(candidates[i].id.toByteArray());
    }
    if (byBase.isEmpty()) return {};

    // Of the old catalog only the stale ids (first item of an id) and the candidates' ids matter,
    // and both are ids the rule may touch.
    struct OldPart {
        std::vector<std::pair<QByteArray, const MediaItem*>> stale;
        std::vector<QByteArray> candidates;
    };
    const auto oldParts = scanChunks<OldPart>(oldCatalog, [&](const MediaItem& item, OldPart& part) {
        const QByteArrayView id = item.idUtf8();
        if (!isTvgRemappable(id)) return;
        const QByteArray key = borrowed(id);
        if (staleIds.contains(key)) part.stale.emplace_back(id.toByteArray(), &item);
        if (candidateIds.contains(key)) part.candidates.push_back(id.toByteArray());
    });
    QHash<QByteArray, const MediaItem*> oldByStale;  // the first item of an id counts
    Utf8Set candidatesInOld;
    for (const OldPart& part : oldParts) {
        for (const auto& [id, item] : part.stale)
            if (!oldByStale.contains(id)) oldByStale.insert(id, item);
        for (const QByteArray& id : part.candidates) candidatesInOld.insert(id);
    }

    IdMap map;
    Utf8Set taken;
    for (const Stale& staleId : stale) {
        const auto group = byBase.constFind(borrowed(baseOf(staleId.utf8)));
        if (group == byBase.constEnd()) continue;
        std::optional<QString> oldKey;
        QByteArray urlHash;
        // Two ways to recognise the stream: with the old item at hand the full URL keys are
        // compared. Without it, only the eight hash digits inside the id are left to go by, so an
        // id without such a suffix cannot be matched and is skipped.
        if (const auto old = oldByStale.constFind(staleId.utf8); old != oldByStale.constEnd()) {
            oldKey = m3uFallbackKey((*old)->url());
            if (oldKey->isEmpty()) continue;  // the trimmed url is empty
        } else {
            const auto collision = parseTvgCollisionId(staleId.utf8);
            if (!collision) continue;
            urlHash = collision->urlHash.toByteArray();
        }
        const auto fits = [&](Candidate& c) {
            if (oldKey) return c.urlKey() == *oldKey;
            return stableHash64(c.urlKey()).first(8).toLatin1() == urlHash;
        };
        Candidate* best = nullptr;
        QString bestId;
        for (size_t i : *group) {
            Candidate& c = candidates[i];
            const QByteArray id = borrowed(c.id);
            // A candidate id that the old catalog already had belonged to an entry there, so it is
            // not the renamed stream. `taken` keeps two saved ids from ending up as one. The URL
            // test stands last because it may have to build the key.
            if (candidatesInOld.contains(id) || taken.contains(id) || !fits(c)) continue;
            QString text = QString::fromUtf8(c.id);
            // The smallest id as text wins, whatever the list order. This is not rank order: a
            // suffix ending in "-10" comes before one ending in "-2".
            if (!best || text < bestId) {
                best = &c;
                bestId = std::move(text);
            }
        }
        if (!best) continue;
        map.insert(staleId.id, bestId);
        taken.insert(best->id.toByteArray());
    }
    return map;
}

// Plans first and renames second. The first loop records the ids that stay as they are, so that a
// rename cannot collide with an item further down the list.
MigratedDownloads migrateLegacyDownloadIds(const std::vector<DownloadRecord>& records, const MediaList& pending,
                                           const IdMap& legacyIdMap) {
    // Records and pending items share one index range, so ids are kept unique across both; the
    // second loop splits them again at records.size().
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
            // The catalog's map is preferred because it knows the rank among repeats of a URL.
            // Without an entry there, rank 0 of the item's own URL is assumed; without a URL the
            // old id stays.
            if (const auto mapped = legacyIdMap.constFind(plan.id); mapped != legacyIdMap.constEnd())
                plan.stableId = *mapped;
            else if (item->has(MediaItem::Text::url))
                plan.stableId = m3uFallbackId(item->url(), 0);
        }
        if (item->kind() == MediaKind::episode) {
            if (const auto parent = item->parentId(); parent && isLegacyM3uSeriesId(*parent))
                plan.stableParent = m3uSeriesIdFor(seriesKeyOf(*item));
        }
        // Only ids that are certain to stay are reserved here; an id due for a rename is added
        // later, in its final form.
        if (!plan.stableId) inUse.insert(plan.id);
        plans.push_back(std::move(plan));
    }

    MigratedDownloads out;
    out.records.reserve(records.size());
    out.pending.reserve(pending.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const Plan& plan = plans[i];
        QString newId = plan.id;
        // If two downloads aim for the same new id, the first gets it and the second finds it in
        // use and keeps its old one. Adding each final id to the set right away is what makes this
        // work.
        if (plan.stableId && !inUse.contains(*plan.stableId)) newId = *plan.stableId;
        inUse.insert(newId);
        std::optional<MediaItemPtr> moved;
        // A changed series parent alone also calls for a copy, even when the item's own id stays.
        if (newId != plan.id || plan.stableParent) {
            out.changed = true;
            moved = makeItem(items[i]->copyWith({.id = newId, .parentId = plan.stableParent}));
        }
        if (i < records.size()) {
            const DownloadRecord& record = records[i];
            // The record is rebuilt around the new item with its path, creation time and profile
            // carried over, so it still points at the same file on disk.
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
        // The item is copied only when the reference differs from its present URL; otherwise the
        // original goes on to the sanitizing step.
        if (auto reference = legacyXtreamUrl(item->url()); reference && *reference != item->url())
            current = makeItem(item->copyWith({.url = *reference}));
    }
    return sanitizeMediaItemForPersistence(current);
}

}  // namespace oxlen
