// oxlen-bench continue-watching PLAYLIST: the normalised playlist is the active playlist's catalog;
// the recent list holds 100 ids, series first, a few with an episode in progress. Best of 9: a plain
// pass over the catalog's episodes reading each parent id, the continue-watching row after a
// notification that changed no catalog, and the first row after a new catalog. Prints the three
// and scan/recompute.
#include "bench_kind.h"
#include "bench_stubs.h"

#include "core/models/app_session.h"
#include "core/services/app/library_facade.h"
#include "core/services/catalog/catalog_transforms.h"
#include "core/services/library/catalog_index.h"
#include "core/services/library/favorites_controller.h"
#include "core/services/library/visible_catalog.h"
#include "core/services/m3u/m3u_parser.h"
#include "core/services/storage/local_store.h"
#include "core/util/async.h"
#include "core/util/timers.h"

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace oxlen::bench {
namespace {

// Stands in for the facade parts that a continue-watching row should never ask for. The reference
// return type lets one template serve each getter, and since abort() does not return, no T has to
// exist. If the row starts to need such a part, the run stops here instead of timing a wrong path.
template <class T>
T& unused() {
    std::fprintf(stderr, "oxlen-bench: continue-watching reached a member it does not use\n");
    std::abort();
}

int runContinueWatching(const KindArgs& args) {
    if (args.positional.size() != 1) {
        std::fprintf(stderr, "usage: oxlen-bench continue-watching PLAYLIST\n");
        return 2;
    }
    const QByteArray bytes = readFileOrExit(args.positional[0]);
    const MediaList parsed = parseM3uPlaylistUtf8(bytes).items;
    const auto catalog = std::make_shared<const MediaList>(normalizeM3u(parsed, m3uLogoIdsOfEpisodes(parsed)));

    // Declared before the store that keeps its files in it, so the store is destroyed first and
    // the folder is removed after it.
    QTemporaryDir dir;
    NoSecrets secrets;
    LocalStore store(LocalStore::sqlitePreferencesIn(dir.path()), secrets, StoreFolders{dir.path(), dir.path()});
    IdleTimers timers;
    AppSession session;
    PlaylistProfile profile;
    profile.id = QStringLiteral("1700000000000000_1");
    profile.name = QStringLiteral("Liste");
    profile.type = PlaylistType::m3u;
    profile.endpoint = QStringLiteral("http://provider.example/list.m3u");
    session.setProfile(profile);
    session.bumpProfile();
    CatalogIndex index(timers);
    index.apply(catalog);
    VisibleCatalog visible;
    // Both lookups go to the index when called, so they follow the later apply() calls instead of
    // holding on to the first list.
    FavoritesController favorites([&] { return index.items(); }, [&](const QString& id) { return index.byId(id); },
                                  [] {}, store);
    ChangeNotifier changes;
    // The facade reads this through a reference capture, so raising it below is all it takes to
    // look like a notification.
    qint64 changeCount = 0;
    LibraryFacade facade(LibraryFacadeParts{
        .session = session,
        .catalog = index,
        .visible = visible,
        .favorites = favorites,
        .store = store,
        .extraLists = []() -> ExtraLists& { return unused<ExtraLists>(); },
        .categoryLayout = []() -> CategoryLayout& { return unused<CategoryLayout>(); },
        .stbVod = []() -> StbVodBrowser& { return unused<StbVodBrowser>(); },
        .changes = changes,
        .changeCount = [&] { return changeCount; },
        .notify = [] {},
        .details = {},
        .mark = [](UsageFeature) {},
    });

    // 100 recent ids: 70 series (every seventh with an episode in progress), then movies.
    QStringList recent;
    // Filled along with the recent ids. With enough titles, series 0, 7, ... 63 give 10 positions,
    // and list sizes 72, 75, ... 99 give 10 movies.
    ResumePositions positions;
    int seriesTaken = 0;
    for (const MediaItemPtr& series : *index.ofKind(MediaKind::series)) {
        if (seriesTaken == 70) break;
        const MediaList episodes = index.episodesOf(series->id());
        // A series without episodes is not counted towards the 70, and front() below needs at
        // least one.
        if (episodes.empty()) continue;
        recent.append(series->id());
        if (seriesTaken % 7 == 0) positions.set(episodes.front()->id(), 600000);
        ++seriesTaken;
    }
    // Movies fill whatever the series left, so with only 20 usable series up to 80 are taken. A
    // small playlist may end below 100 ids.
    for (const MediaItemPtr& movie : *index.ofKind(MediaKind::movie)) {
        if (recent.size() == 100) break;
        recent.append(movie->id());
        if (recent.size() % 3 == 0) positions.set(movie->id(), 1200000);
    }
    favorites.initialize(profile.id, recent, positions, {}, {});

    // Summed over all the timed passes and printed at the end, which also keeps the compiler from
    // dropping the loop. The division by 9 in the output must match the pass count given to
    // bestMs.
    std::size_t parents = 0;
    const double scanMs = bestMs(9, [&] {
        for (const MediaItemPtr& item : *index.ofKind(MediaKind::episode)) parents += item->parentId().has_value();
    });
    // Untimed, so work done only for the first row over this catalog stays out of the recompute
    // figure.
    std::size_t rows = facade.continueWatching()->size();
    const double recomputeMs = bestMs(9, [&] {
        ++changeCount;  // a notification that changed no catalog
        rows = facade.continueWatching()->size();
    });
    // The second callback applies a fresh list object with the same item pointers, so the content
    // stays equal while the catalog is a new one to the index.
    const double firstMs = bestMs(
        9, [&] { rows = facade.continueWatching()->size(); },
        [&] { index.apply(std::make_shared<const MediaList>(*catalog)); });

    std::printf("items=%zu episodes=%zu rows=%zu\n", catalog->size(), parents / 9, rows);
    std::printf("scan_ms=%.3f recompute_ms=%.3f first_after_apply_ms=%.3f\n", scanMs, recomputeMs, firstMs);
    std::printf("peak_rss_kb=%lld\n", static_cast<long long>(peakRssKb()));
    // Above 1 the row costs less than one pass over the episodes: 4 ms against 0.5 ms prints 8.0.
    // A recompute time of zero prints 0.0 instead of dividing by it.
    std::printf("scan/recompute=%.1f\n", recomputeMs > 0 ? scanMs / recomputeMs : 0.0);
    // An empty row fails the run, because its timings would say nothing about building one.
    return rows > 0 ? 0 : 1;
}

const RegisterKind kContinueWatching(QStringLiteral("continue-watching"),
                                     {QStringLiteral("continue-watching PLAYLIST"), runContinueWatching});

}  // namespace
}  // namespace oxlen::bench
