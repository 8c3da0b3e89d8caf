/*
 * Fills gaps in playlist items from the metadata of the Xtream account found in the playlist URL.
 * A chain of futures fetches the account's lists, chooses series to ask details for, fetches these
 * and builds a new item list. One shared State is handed along; the choosing step writes its
 * tables and title keys, and the filling step only reads them. Without an account, with nothing
 * but live items, after an early cancel or on an error, the items come back as they were.
 */
#include "core/services/xtream/m3u_enrichment.h"

#include "core/services/catalog/catalog_transforms.h"
#include "core/services/xtream/xtream_stream_urls.h"
#include "core/util/parallel_for.h"

#include <QHash>

#include <algorithm>
#include <memory>
#include <vector>

namespace oxlen {

namespace {

constexpr qsizetype kMaxSeriesRequests = 60;

// Title lists keep all items of the same normalized name, so that unique() can tell an ambiguous
// title from a clear one.
struct Tables {
    QHash<QString, XtreamMetadataItem> seriesById;
    QHash<QString, XtreamMetadataItem> moviesById;
    QHash<QString, QList<XtreamMetadataItem>> seriesByTitle;
    QHash<QString, QList<XtreamMetadataItem>> moviesByTitle;
};

Tables buildTables(const XtreamMetadata& metadata) {
    Tables t;
    for (const auto& item : metadata.series) {
        // Of two items with the same id the later one stays in the id table, while both stay in
        // the title table.
        t.seriesById.insert(item.id, item);
        t.seriesByTitle[normalizeForMetadataMatching(item.name)].append(item);
    }
    for (const auto& item : metadata.vod) {
        t.moviesById.insert(item.id, item);
        t.moviesByTitle[normalizeForMetadataMatching(item.name)].append(item);
    }
    return t;
}

// The single metadata item under a key: an empty key, or two or more items, match nothing.
const XtreamMetadataItem* unique(const QHash<QString, QList<XtreamMetadataItem>>& byTitle, const QString& key) {
    if (key.isEmpty()) return nullptr;
    const auto it = byTitle.constFind(key);
    if (it == byTitle.constEnd() || it->size() != 1) return nullptr;
    // Points into the tables, which must not change while the result is used.
    return &it->front();
}

bool isSeriesLike(MediaKind kind) {
    return kind == MediaKind::series || kind == MediaKind::episode;
}

// An episode is keyed by the series name taken from its name and group, so it can land on the same
// title as its series.
QString titleKeyOf(const MediaItem& item) {
    return normalizeForMetadataMatching(item.kind() == MediaKind::episode ? m3uSeriesName(item.name(), item.group())
                                                                          : item.name());
}

void appendOnce(QStringList& list, QSet<QString>& seen, const QString& id) {
    if (seen.contains(id)) return;
    seen.insert(id);
    list.append(id);
}

// The series ids to ask for, in their order, and the title key of every series and episode.
QStringList chooseSeries(const MediaList& items, const Tables& t, const QStringList& priorityKeys,
                         std::vector<QString>& keys) {
    QHash<QString, QStringList> idsByTitle;
    QHash<QString, QSet<QString>> idsByTitleSeen;
    QStringList toFetch;
    QSet<QString> toFetchSeen;
    // Runs parallel to items, and fill() reads it at the same index. Items that are neither series
    // nor episode keep an empty key.
    keys.resize(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MediaItem& item = *items[i];
        if (!isSeriesLike(item.kind())) continue;
        const QString key = titleKeyOf(item);
        keys[i] = key;
        if (item.kind() == MediaKind::series) {
            const auto streamId = extractXtreamStreamId(item.url());
            if (streamId && t.seriesById.contains(*streamId)) {
                appendOnce(toFetch, toFetchSeen, *streamId);
                if (!key.isEmpty()) appendOnce(idsByTitle[key], idsByTitleSeen[key], *streamId);
            }
        }
        // Also tried after an id match, so one series can add two ids. A match implies a non-empty
        // key, hence no test before it is recorded.
        if (const XtreamMetadataItem* match = unique(t.seriesByTitle, key)) {
            appendOnce(toFetch, toFetchSeen, match->id);
            appendOnce(idsByTitle[key], idsByTitleSeen[key], match->id);
        }
    }
    QStringList ordered;
    QSet<QString> seen;
    // Ids of the priority titles go first, so they are the last to fall to the cut. With 7, 3, 9
    // found and a priority key that leads to 9, the order is 9, 7, 3; of 70 ids the last 10 are
    // not asked for. A priority key has to be normalized as in titleKeyOf(), or it finds nothing.
    for (const QString& key : priorityKeys)
        for (const QString& id : idsByTitle.value(key)) appendOnce(ordered, seen, id);
    for (const QString& id : toFetch) appendOnce(ordered, seen, id);
    return ordered.mid(0, kMaxSeriesRequests);
}

MediaItemPtr fill(const MediaItemPtr& itemPtr, const QString& key, const Tables& t,
                  const QHash<QString, XtreamMetadataItem>& details) {
    const MediaItem& item = *itemPtr;
    // The first is the entry from the account's list, the second the answer fetched for the same
    // id, if there is one.
    const XtreamMetadataItem* metadata = nullptr;
    const XtreamMetadataItem* detail = nullptr;
    auto detailOf = [&](const QString& id) {
        const auto it = details.constFind(id);
        return it == details.constEnd() ? nullptr : &*it;
    };
    switch (item.kind()) {
        case MediaKind::live: return itemPtr;
        case MediaKind::series:
            if (const auto streamId = extractXtreamStreamId(item.url())) {
                if (const auto it = t.seriesById.constFind(*streamId); it != t.seriesById.constEnd()) {
                    metadata = &*it;
                    detail = detailOf(*streamId);
                }
            }
            // A series whose id led nowhere gets the title match of an episode; after an id match
            // the test below skips it.
            [[fallthrough]];
        case MediaKind::episode:
            if (!metadata) {
                metadata = unique(t.seriesByTitle, key);
                if (metadata) detail = detailOf(metadata->id);
            }
            break;
        case MediaKind::movie:
            if (const auto streamId = extractXtreamStreamId(item.url())) {
                if (const auto it = t.moviesById.constFind(*streamId); it != t.moviesById.constEnd()) metadata = &*it;
            }
            // chooseSeries() leaves the key of a movie empty, so the title is normalized here.
            if (!metadata) metadata = unique(t.moviesByTitle, normalizeForMetadataMatching(item.name()));
            break;
    }
    if (!metadata) return itemPtr;
    // A detail replaces the list entry as a whole for the text fields and the rating; what is
    // empty in it is not looked up in the list entry.
    const XtreamMetadataItem& source = detail ? *detail : *metadata;

    QString image;
    // A movie keeps its own image if it has one. For series and episodes the order is detail, list
    // entry, own image.
    if (item.kind() == MediaKind::movie) {
        image = !item.imageUrl().isEmpty() ? item.imageUrl() : metadata->image;
    } else if (detail && !detail->image.isEmpty()) {
        image = detail->image;
    } else {
        image = !metadata->image.isEmpty() ? metadata->image : item.imageUrl();
    }
    auto own = [](const QString& mine, const QString& theirs) { return !mine.isEmpty() ? mine : theirs; };
    MediaItemChanges changes;
    changes.imageUrl = image;
    changes.description = own(item.description(), source.description);
    changes.year = own(item.year(), source.year);
    changes.genre = own(item.genre(), source.genre);
    changes.duration = own(item.duration(), source.duration);
    const std::optional<double> rating = item.rating() ? item.rating() : source.rating;
    changes.rating = rating;
    // With nothing new the same pointer goes back, which spares a copy of the item.
    if (*changes.imageUrl == item.imageUrl() && *changes.description == item.description() &&
        *changes.year == item.year() && *changes.genre == item.genre() && *changes.duration == item.duration() &&
        rating == item.rating())
        return itemPtr;
    return makeItem(item.copyWith(changes));
}

bool cancelled(const std::function<bool()>& isCancelled) {
    try {
        // An empty callback means not cancelled; one that throws counts as cancelled, so its
        // exception does not enter the chain from here.
        return isCancelled && isCancelled();
    } catch (...) {
        return true;
    }
}

}  // namespace

namespace {

// Larger catalogs are scanned and filled on workers.
constexpr std::size_t kInlineLimit = 2000;

// Has to see the items before fill(), which may give an image to an item that had none in the
// playlist.
QSet<QString> logoKeysOf(const MediaList& items) {
    QSet<QString> keys;
    for (const MediaItemPtr& item : items)
        if (!item->imageUrl().isEmpty()) keys.insert(m3uLogoKey(*item));
    return keys;
}

// `fn()` on a worker for a large catalog, here otherwise.
template <class F>
auto computeFor(bool large, F fn) -> QFuture<std::invoke_result_t<F>> {
    if (large) return runOnWorker(std::move(fn));
    return readyFuture(fn());
}

QFuture<M3uEnrichmentResult> enrichWithLogoKeys(XtreamService& service, const MediaList& items, QSet<QString> logoKeys,
                                                const QString& playlistUrl, std::function<bool()> isCancelled,
                                                const QStringList& prioritySeriesKeys) {
    // Prepared first, so the early exits and the final fallback can hand back the original items
    // together with the logo keys.
    M3uEnrichmentResult unchanged;
    unchanged.items = items;
    unchanged.m3uLogoIds = std::move(logoKeys);

    const auto account = m3uCredentials(playlistUrl);
    if (!account) return readyFuture(std::move(unchanged));
    const bool hasVod =
        std::any_of(items.begin(), items.end(), [](const MediaItemPtr& i) { return i->kind() != MediaKind::live; });
    if (!hasVod || cancelled(isCancelled)) return readyFuture(std::move(unchanged));

    struct State {
        M3uEnrichmentResult unchanged;
        M3uXtreamAccount account;
        std::function<bool()> isCancelled;
        QStringList priorityKeys;
        Tables tables;
        std::vector<QString> keys;
        bool large = false;
    };
    // Kept alive by the lambdas that capture it, as this function can return before the chain
    // ends.
    auto state = std::make_shared<State>();
    state->unchanged = std::move(unchanged);
    state->account = *account;
    state->isCancelled = std::move(isCancelled);
    state->priorityKeys = prioritySeriesKeys;
    state->large = items.size() > kInlineLimit;

    // A plain pointer: the service may be called again once the metadata is in, so it has to live
    // until then.
    XtreamService* svc = &service;
    QObject* context = service.context();
    auto metadata = service.fetchMetadata(account->server, account->username, account->password);
    auto enriched = thenOn(metadata, context, [state, svc, context](QFuture<XtreamMetadata> done) {
        // Rethrows if the fetch failed; the last step of the chain turns that into the unchanged
        // result.
        XtreamMetadata fetched = done.result();
        if (cancelled(state->isCancelled) || (fetched.series.isEmpty() && fetched.vod.isEmpty()))
            return readyFuture(state->unchanged);
        // The worker has the state to itself until its result is in.
        QFuture<QStringList> chosen = computeFor(state->large, [state, fetched = std::move(fetched)] {
            // The tables come first because chooseSeries() reads them; it also fills the keys for
            // the last step.
            state->tables = buildTables(fetched);
            return chooseSeries(state->unchanged.items, state->tables, state->priorityKeys, state->keys);
        });
        return thenOn(chosen, context, [state, svc, context](QFuture<QStringList> picked) {
            const QStringList ids = picked.result();
            // With no ids the request is skipped, but the filling still runs on the account's
            // lists alone.
            QFuture<XtreamSeriesInfoMap> details =
                ids.isEmpty() ? readyFuture(XtreamSeriesInfoMap())
                              : svc->fetchSeriesDetails(state->account.server, state->account.username,
                                                        state->account.password, ids, state->isCancelled);
            return thenOn(details, context, [state](QFuture<XtreamSeriesInfoMap> found) {
                QHash<QString, XtreamMetadataItem> byId;
                for (const auto& [id, item] : found.result()) byId.insert(id, item);
                return computeFor(state->large, [state, byId = std::move(byId)] {
                    M3uEnrichmentResult result;
                    result.m3uLogoIds = state->unchanged.m3uLogoIds;
                    const MediaList& input = state->unchanged.items;
                    // Sized before the parallel part, so that each range writes its own slots and
                    // the vector does not move meanwhile. Order and length stay those of the
                    // input.
                    result.items.resize(input.size());
                    parallelFor(qsizetype(input.size()), 8192, [&](qsizetype begin, qsizetype end) {
                        for (qsizetype i = begin; i < end; ++i) {
                            const std::size_t at = std::size_t(i);
                            result.items[at] = fill(input[at], state->keys[at], state->tables, byId);
                        }
                    });
                    return result;
                });
            });
        });
    });
    // Whatever goes wrong on the way, the catalog comes back as it was.
    return thenOn(enriched, context, [state](QFuture<M3uEnrichmentResult> done) {
        try {
            // Rethrows a stored exception. A cancelled future can finish without a result, so the
            // count is checked before the result is taken.
            done.waitForFinished();
            if (done.resultCount() > 0) return done.result();
        } catch (...) {
        }
        return state->unchanged;
    });
}

}  // namespace

QFuture<M3uEnrichmentResult> enrichM3uWithXtreamMetadata(XtreamService& service, const MediaList& items,
                                                         const QString& playlistUrl, std::function<bool()> isCancelled,
                                                         const QStringList& prioritySeriesKeys) {
    if (items.size() <= kInlineLimit)
        return enrichWithLogoKeys(service, items, logoKeysOf(items), playlistUrl, std::move(isCancelled),
                                  prioritySeriesKeys);
    XtreamService* svc = &service;
    // The worker gets its own copy of the list, as the caller's reference may be gone by then.
    QFuture<QSet<QString>> keys = runOnWorker([items] { return logoKeysOf(items); });
    return thenOn(keys, service.context(),
                  [svc, items, playlistUrl, isCancelled = std::move(isCancelled),
                   prioritySeriesKeys](QFuture<QSet<QString>> found) mutable {
                      return enrichWithLogoKeys(*svc, items, found.result(), playlistUrl, std::move(isCancelled),
                                                prioritySeriesKeys);
                  });
}

QFuture<bool> needsM3uCacheEnrichment(const M3uEnrichmentFlagReader& isEnrichmentDone, const QString& sourceId,
                                      const MediaList& items, QObject* context) {
    const bool hasSeries =
        std::any_of(items.begin(), items.end(), [](const MediaItemPtr& i) { return i->kind() == MediaKind::series; });
    const bool hasEpisode =
        std::any_of(items.begin(), items.end(), [](const MediaItemPtr& i) { return i->kind() == MediaKind::episode; });
    QFuture<bool> done;
    try {
        // The reader can fail in two ways, by throwing at once or through the future it returns;
        // both give false.
        done = isEnrichmentDone(sourceId);
    } catch (...) {
        return readyFuture(false);
    }
    return thenOn(done, context, [hasSeries, hasEpisode](QFuture<bool> flag) {
        try {
            flag.waitForFinished();
            // No enrichment when the flag is missing or already set. Otherwise the list needs both
            // a series and an episode: movies alone, or series without episodes, give false.
            if (flag.resultCount() == 0 || flag.result()) return false;
        } catch (...) {
            return false;
        }
        return hasSeries && hasEpisode;
    });
}

}  // namespace oxlen
