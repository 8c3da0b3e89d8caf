// oxlen-bench migrations FILE: what every start and refresh of an M3U source adds to the parse: the
// catalog-load migrations (no old ids: the same list back) and the saved-id remap after a refresh,
// against the parse of the same playlist.
#include "bench_kind.h"

#include "core/services/catalog/catalog_transforms.h"
#include "core/services/catalog/legacy_id_migrations.h"
#include "core/services/catalog/stable_hash.h"
#include "core/services/m3u/m3u_ids.h"
#include "core/services/m3u/m3u_parser.h"

#include <cstdio>

namespace oxlen::bench {
namespace {

// The favourites' collections with the rename of the favourites controller: ids replaced in
// place, an id that became equal to an earlier one dropped.
struct BenchFavorites {
    SavedFavoriteIds ids;

    static bool remapList(QStringList& list, const IdMap& map) {
        if (std::none_of(list.begin(), list.end(), [&](const QString& id) { return map.contains(id); })) return false;
        QStringList out;
        QSet<QString> seen;
        for (const QString& id : list) {
            const QString next = map.value(id, id);
            if (seen.contains(next)) continue;
            seen.insert(next);
            out.append(next);
        }
        list = out;
        return true;
    }

    SavedFavoriteIds view() {
        SavedFavoriteIds v = ids;
        v.remapIds = [this](const IdMap& map) {
            SavedIdRemapFlags flags;
            flags.watchlist = remapList(ids.watchlist, map);
            flags.recent = remapList(ids.recent, map);
            flags.watched = remapList(ids.watched, map);
            flags.resume = remapList(ids.resumeIds, map);
            return flags;
        };
        return v;
    }
};

// Saved ids spread over the catalog: 500 in the watchlist, 100 recent channels, 5000 watched
// episodes, 500 resume positions, and 20 ids of shifted tvg-id ranks made from channels that
// carry a tvg-id, which the new list lacks.
BenchFavorites favoritesOf(const MediaList& catalog) {
    MediaList live, vod, episodes;
    for (const MediaItemPtr& item : catalog) {
        switch (item->kind()) {
            case MediaKind::live: live.push_back(item); break;
            case MediaKind::episode: episodes.push_back(item); break;
            default: vod.push_back(item); break;
        }
    }
    const auto spread = [](const MediaList& from, qsizetype count) {
        QStringList ids;
        if (from.empty()) return ids;
        const size_t step = std::max<size_t>(1, from.size() / size_t(count));
        for (size_t i = 0; i < from.size() && ids.size() < count; i += step) ids << from[i]->id();
        return ids;
    };
    BenchFavorites f;
    f.ids.watchlist = spread(vod, 500);
    f.ids.recent = spread(live, 100);
    f.ids.watched = spread(episodes, 5000);
    f.ids.resumeIds = spread(vod, 250) + spread(episodes, 250);
    int collisions = 0;
    for (size_t i = 0; i < live.size() && collisions < 20; i += 97) {
        const QString id = live[i]->id();
        if (id.startsWith(u"m3u-") || id.contains(u'#')) continue;
        f.ids.recent << id + u'#' + stableHash64(m3uFallbackKey(live[i]->url())).left(8) + QStringLiteral("-1");
        ++collisions;
    }
    return f;
}

int runMigrations(const KindArgs& args) {
    if (args.positional.size() != 1) {
        std::fprintf(stderr, "usage: oxlen-bench migrations FILE\n");
        return 2;
    }
    const QByteArray bytes = readFileOrExit(args.positional[0]);
    constexpr int kRuns = 3;
    MediaList parsed;
    const double parseMs = bestMs(
        kRuns, [&] { parsed = parseM3uPlaylistUtf8(bytes).items; }, [&] { parsed.clear(); });
    const auto catalog = std::make_shared<const MediaList>(normalizeM3u(parsed, m3uLogoIdsOfEpisodes(parsed)));
    MediaList episodes;
    for (const MediaItemPtr& item : *catalog)
        if (item->kind() == MediaKind::episode) episodes.push_back(item);

    bool sameList = true;
    const double migrateMs = bestMs(kRuns, [&] {
        const MigratedCatalog items = migrateLegacyM3uItemIds(catalog);
        const MigratedCatalog series = migrateLegacySeriesIds(items.items);
        sameList = sameList && series.items == catalog && items.idMap.isEmpty() && series.idMap.isEmpty();
    });

    BenchFavorites favorites;
    SavedIdRemapFlags flags;
    const double remapMs = bestMs(
        kRuns,
        [&] { flags = remapLegacySeriesFavorites(favorites.view(), episodes, &parsed, {.oldCatalog = catalog.get()}); },
        [&] { favorites = favoritesOf(*catalog); });

    const qsizetype saved = favorites.ids.watchlist.size() + favorites.ids.recent.size() +
                            favorites.ids.watched.size() + favorites.ids.resumeIds.size();
    std::printf("items=%zu ms=%.1f\n", parsed.size(), migrateMs + remapMs);
    std::printf("parse ms=%.1f migrate ms=%.1f remap ms=%.1f (migrate+remap)/parse=%.3f\n", parseMs, migrateMs, remapMs,
                parseMs > 0 ? (migrateMs + remapMs) / parseMs : 0);
    std::printf("catalog items=%zu saved ids=%lld same list=%s remapped=%s\n", catalog->size(),
                static_cast<long long>(saved), sameList ? "yes" : "no", flags.any() ? "yes" : "no");
    std::printf("peak_rss_kb=%lld\n", static_cast<long long>(peakRssKb()));
    return 0;
}

const RegisterKind migrationsKind(QStringLiteral("migrations"), {QStringLiteral("migrations FILE"), runMigrations});

}  // namespace
}  // namespace oxlen::bench
