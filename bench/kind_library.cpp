// oxlen-bench library FILE: the parse of a playlist against the library's work on its catalog:
// CatalogIndex.apply and VisibleCatalog.catalog (apply+visible)/parse, byId against a plain hash
// (byId/hash), one series' episodes replaced (replace/apply), and the episode cache of a start and a
// refresh: rebuilt from the catalog, then merged into the catalog without its episodes
// (episodeCache/parse).
// oxlen-bench episode-order N: one series of N episodes in mixed naming styles, sorted, against a
// stable sort by name (sort/plain).
#include "bench_kind.h"
#include "bench_stubs.h"

#include "core/models/app_session.h"
#include "core/net/http_client.h"
#include "core/services/catalog/catalog_transforms.h"
#include "core/services/library/catalog_index.h"
#include "core/services/library/detail_cache.h"
#include "core/services/library/episode_navigation.h"
#include "core/services/library/visible_catalog.h"
#include "core/services/m3u/m3u_parser.h"
#include "core/services/storage/catalog_store.h"
#include "core/services/storage/local_store.h"
#include "core/services/xtream/xtream_service.h"
#include "core/util/clock.h"
#include "core/util/timers.h"

#include <QHash>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>

namespace oxlen::bench {
namespace {

// The best time of one rebuild and merge together, with the number of episodes the merge put back.
struct EpisodeCacheRun {
    double ms = 0;
    std::size_t cachedEpisodes = 0;
};

// What a start does with a cached catalog (rebuild) and a refresh with the new list (merge).
EpisodeCacheRun measureEpisodeCache(const SharedMediaList& catalog, Timers& timers) {
    // Locals are destroyed in reverse order, so the cache goes first and the folder is removed
    // only after the stores opened on it are gone.
    QTemporaryDir folder;
    NoSecrets secrets;
    LocalStore store(LocalStore::sqlitePreferencesIn(folder.path()), secrets,
                     StoreFolders{folder.path(), folder.path()});
    CatalogStore catalogStore(store, [] { return false; });
    const auto http = net::makeDefaultHttpClient();
    XtreamService xtream(*http, SystemClock::instance(), timers);
    CatalogIndex index(timers);
    AppSession session;
    DetailCache cache(
        session, store, xtream, index, catalogStore, [] {}, {}, SystemClock::instance(), timers);

    // Stands in for the list a refresh brings: channels, movies and series keep their order, and
    // the episodes can only come back through the cache.
    MediaList withoutEpisodes;
    for (const MediaItemPtr& item : *catalog)
        if (item->kind() != MediaKind::episode) withoutEpisodes.push_back(item);
    const QString profileId = QStringLiteral("bench");
    MediaList refreshed;
    MediaList merged;
    EpisodeCacheRun run;
    // The second callable runs before each timed run and outside the clock. It has to refill
    // `refreshed` each time, because the timed part moves that list away.
    run.ms = bestMs(
        3,
        [&] {
            // The rebuild must come first: the cache was just reset, so the merge finds only the
            // episodes this call put there, under the same profile id.
            cache.rebuildFromCatalog(*catalog, profileId, 1);
            merged = cache.mergeWithEpisodes(std::move(refreshed), profileId, 1);
        },
        [&] {
            // A start finds the cache empty.
            cache.reset();
            merged.clear();
            refreshed = withoutEpisodes;
        });
    // `merged` still holds the last run's result. With 1000 items of which 600 are not episodes, a
    // full merge gives 1000 - 600 = 400. The subtraction is unsigned, so it relies on the merge
    // never returning fewer items than it was given.
    run.cachedEpisodes = merged.size() - withoutEpisodes.size();
    return run;
}

// The steps build on each other: the index left by the last apply run serves the lookups, the
// choice of the series and the copies of its episodes, so the order of the sections matters.
int runLibrary(const KindArgs& args) {
    if (args.positional.size() != 1) {
        std::fprintf(stderr, "usage: oxlen-bench library FILE\n");
        return 2;
    }
    const QByteArray bytes = readFileOrExit(args.positional[0]);
    MediaList parsed;
    const double parseMs = bestMs(
        3, [&] { parsed = parseM3uPlaylistUtf8(bytes).items; }, [&] { parsed.clear(); });
    // Normalising stays outside the parse time, so the ratios against the parse compare with the
    // bare parse alone.
    const auto catalog = std::make_shared<const MediaList>(normalizeM3u(parsed, m3uLogoIdsOfEpisodes(parsed)));
    IdleTimers timers;

    // One hidden group per editable kind.
    QSet<QString> hidden[3];
    // The first item met of each kind decides which group is hidden; later items of that kind find
    // the set filled and are passed over.
    for (const MediaItemPtr& item : *catalog)
        if (item->kind() != MediaKind::episode && hidden[int(item->kind())].isEmpty())
            hidden[int(item->kind())].insert(item->group());
    // Episodes are answered before the array is indexed. The other kinds index it by their enum
    // value, which therefore has to stay within 0 to 2.
    auto hiddenFor = [&](MediaKind k) { return k == MediaKind::episode ? QSet<QString>{} : hidden[int(k)]; };

    std::unique_ptr<CatalogIndex> index;
    SharedMediaList visibleList;
    // Each run applies to a new, empty index, made before the clock starts. `index` is null until
    // that first setup.
    const double applyMs = bestMs(
        3,
        [&] {
            index->apply(catalog);
            VisibleCatalog visible;
            visibleList = visible.catalog(index->items(), hiddenFor,
                                          [&](const MediaItem& i) { return index->parentSeriesOf(i); });
        },
        [&] {
            index = std::make_unique<CatalogIndex>(timers);
            visibleList.reset();
        });

    std::vector<QString> ids;
    ids.reserve(catalog->size());
    for (const MediaItemPtr& item : *catalog) ids.push_back(item->id());
    // The fixed seed repeats the same lookup order for the same catalog. Shuffling before the cut
    // makes the sample random: a million items give 400,000 ids from all over the list, a smaller
    // catalog gives all of its ids.
    std::shuffle(ids.begin(), ids.end(), std::mt19937(1));
    ids.resize(std::min<std::size_t>(ids.size(), 400'000));
    // Gives the lookups a result that is used. It adds up over the three runs of both sides, so
    // 400,000 ids found every time print 2,400,000.
    std::size_t found = 0;
    const double byIdMs = bestMs(3, [&] {
        for (const QString& id : ids) found += index->byId(id) != nullptr;
    });
    QHash<QString, MediaItemPtr> plain;
    // Filling the hash is timed along with its lookups, while the byId side asks an index that was
    // applied earlier.
    const double hashMs = bestMs(3, [&] {
        plain.clear();
        for (const MediaItemPtr& item : *catalog) plain.insert(item->id(), item);
        for (const QString& id : ids) found += plain.contains(id);
    });

    // The series with the most episodes, its episodes as new objects.
    QHash<QString, int> perSeries;
    for (const MediaItemPtr& item : *index->ofKind(MediaKind::episode))
        if (const auto parent = item->parentId()) ++perSeries[*parent];
    QString series;
    int most = -1;
    // Only a larger count replaces the choice, so among equals the first in the hash's iteration
    // order wins, and that order can differ between processes. Without any episode that has a
    // parent, `most` stays -1.
    for (auto it = perSeries.cbegin(); it != perSeries.cend(); ++it)
        if (it.value() > most) most = it.value(), series = it.key();
    MediaList fresh;
    // Copies the items, so the replacement receives equal content in new objects and not the
    // pointers the index already holds.
    for (const MediaItemPtr& e : index->episodesOf(series)) fresh.push_back(makeItem(MediaItem(*e)));
    // The index is made and applied again before each run, untimed, so no run replaces episodes
    // that an earlier run already replaced.
    const double replaceMs = bestMs(
        3, [&] { index->replaceEpisodesOf(series, fresh); },
        [&] {
            index = std::make_unique<CatalogIndex>(timers);
            index->apply(catalog);
        });

    const EpisodeCacheRun episodeCache = measureEpisodeCache(catalog, timers);

    std::printf("items=%zu ms=%.1f\n", catalog->size(), applyMs);
    std::printf("parse ms=%.1f apply+visible ms=%.1f (apply+visible)/parse=%.2f\n", parseMs, applyMs,
                parseMs > 0 ? applyMs / parseMs : 0);
    std::printf("byId ms=%.1f hash ms=%.1f byId/hash=%.2f (found %zu)\n", byIdMs, hashMs,
                hashMs > 0 ? byIdMs / hashMs : 0, found);
    std::printf("replace ms=%.2f (%d episodes) replace/apply=%.3f\n", replaceMs, most,
                applyMs > 0 ? replaceMs / applyMs : 0);
    std::printf("episodeCache ms=%.1f (%zu episodes of %zu series) episodeCache/parse=%.3f\n", episodeCache.ms,
                episodeCache.cachedEpisodes, std::size_t(perSeries.size()),
                parseMs > 0 ? episodeCache.ms / parseMs : 0);
    std::printf("peak_rss_kb=%lld\n", static_cast<long long>(peakRssKb()));
    return 0;
}

// Without an argument N is 10,000; text that is not a number converts to 0 and gives an empty
// list.
int runEpisodeOrder(const KindArgs& args) {
    const int n = args.positional.isEmpty() ? 10'000 : args.positional[0].toInt();
    std::mt19937 rng(7);
    MediaList episodes;
    for (int i = 0; i < n; ++i) {
        // Seasons take turns while the episode number rises every 20 items: i = 45 gives season 6,
        // episode 3, and 10,000 items give 500 episodes in each of 20 seasons.
        const int season = 1 + i % 20;
        const int number = 1 + i / 20;
        MediaItemData d;
        d.id = QStringLiteral("e") + QString::number(i);
        d.kind = MediaKind::episode;
        d.parentId = QStringLiteral("s");
        // One draw in ten is a special with no season, two each go to the next three styles and
        // three to the last. For season 6, episode 3 they read "Show S06E03", "Show 6x03", "3.
        // Bölüm" in "6. Sezon" and "Folge 3" in "Staffel 6", so the last two carry the season only
        // in the group.
        switch (rng() % 10) {
            case 0: d.name = QStringLiteral("Special ") + QString::number(i); break;
            case 1:
            case 2:
                d.name = QStringLiteral("Show S%1E%2").arg(season, 2, 10, QChar(u'0')).arg(number, 2, 10, QChar(u'0'));
                break;
            case 3:
            case 4: d.name = QStringLiteral("Show %1x%2").arg(season).arg(number, 2, 10, QChar(u'0')); break;
            case 5:
            case 6:
                d.name = QString::number(number) + QStringLiteral(". Bölüm");
                d.group = QString::number(season) + QStringLiteral(". Sezon");
                break;
            default:
                d.name = QStringLiteral("Folge ") + QString::number(number);
                d.group = QStringLiteral("Staffel ") + QString::number(season);
        }
        episodes.push_back(makeItem(d));
    }
    std::shuffle(episodes.begin(), episodes.end(), rng);
    MediaList sorted;
    const double sortMs = bestMs(3, [&] { sorted = EpisodeNavigation::sortEpisodes(episodes); });
    const double plainMs = bestMs(3, [&] {
        // The copy is part of the plain time; sorting it leaves `episodes` shuffled for the next
        // run.
        MediaList copy = episodes;
        std::stable_sort(copy.begin(), copy.end(),
                         [](const MediaItemPtr& a, const MediaItemPtr& b) { return a->name() < b->name(); });
    });
    std::printf("items=%d ms=%.1f\n", n, sortMs);
    std::printf("sort ms=%.1f plain ms=%.1f sort/plain=%.2f\n", sortMs, plainMs, plainMs > 0 ? sortMs / plainMs : 0);
    return 0;
}

// Constructing these objects at start-up registers the kinds. Neither opens a window, so the
// application field that the window kinds set is left at its default.
const RegisterKind library(QStringLiteral("library"), {QStringLiteral("library FILE"), runLibrary});
const RegisterKind episodeOrder(QStringLiteral("episode-order"), {QStringLiteral("episode-order N"), runEpisodeOrder});

}  // namespace
}  // namespace oxlen::bench
