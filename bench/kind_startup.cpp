// oxlen-bench startup PLAYLIST: a start of the application with the playlist stored as its active
// M3U source (the address carries the streams' credentials, so every stored stream address is
// restored at start): construction to the first notification that shows the catalog, plus one
// visible-catalog read per kind, against the bare catalog-file read of the same source.
#include "bench_await.h"
#include "bench_kind.h"
#include "bench_stubs.h"
#include "catalog_shown.h"

#include "core/net/connectivity.h"
#include "core/net/http_client.h"
#include "core/services/app/app_core.h"
#include "core/services/app/app_lifecycle.h"
#include "core/services/app/crash_reporting.h"
#include "core/services/catalog/catalog_sanitizing.h"
#include "core/services/catalog/catalog_transforms.h"
#include "core/services/library/catalog_index.h"
#include "core/services/library/visible_catalog.h"
#include "core/services/m3u/m3u_parser.h"
#include "core/services/storage/image_cache_service.h"
#include "core/services/storage/local_store.h"
#include "core/services/storage/secure_store.h"
#include "core/util/async.h"
#include "core/util/clock.h"
#include "core/util/timers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QPromise>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>  // defines __GLIBC__ on glibc systems

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace oxlen::bench {
namespace {

// Gives the memory that earlier runs freed back to the system, so that a run starts on a heap like
// a fresh process's: glibc would otherwise sort out the freed blocks of the last run (hundreds of
// thousands of items) on the next larger request, inside the next timing.
void releaseFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

int runStartup(const KindArgs& args) {
    if (args.positional.size() != 1) {
        std::fprintf(stderr, "usage: oxlen-bench startup PLAYLIST\n");
        return 2;
    }
    const QByteArray bytes = readFileOrExit(args.positional[0]);
    MediaList parsed = parseM3uPlaylistUtf8(bytes).items;
    const MediaList catalog = sanitizeM3uCatalog(normalizeM3u(parsed, m3uLogoIdsOfEpisodes(parsed)));
    parsed.clear();

    ControllerBench bench;
    const Clock& clock = bench.clock;
    CrashReporting& crashReporting = bench.crashReporting;
    const AppEnvironment env = bench.environment();

    // The source as an earlier run left it: enriched, its catalog stored masked.
    const QString full =
        QStringLiteral("http://provider.example:8080/get.php?username=user1&password=pass1&type=m3u_plus");
    PlaylistProfile profile;
    profile.id = QStringLiteral("1700000000000000_1");
    profile.name = QStringLiteral("Bench");
    profile.type = PlaylistType::m3u;
    profile.endpoint = LocalStore::maskSensitiveUrl(full);
    profile.updatedAt = clock.now();
    {
        AppCore seed(nullptr, crashReporting, env);
        await(seed.store().saveProfile(profile, [] { return true; }));
        seed.store().saveSourceRegistry({profile});
        await(seed.store().saveM3uEndpoint(profile.id, full));
        seed.store().markM3uEnrichmentDone(profile.id);
        await(seed.store().saveCatalog(profile.id, catalog));
    }

    // The reference: the bare read of the same file.
    double loadMs = 1e300;
    std::size_t loaded = 0;
    for (int run = 0; run < 3; ++run) {
        AppCore plain(nullptr, crashReporting, env);
        releaseFreedMemory();
        QElapsedTimer t;
        t.start();
        loaded = await(plain.store().loadCatalog(profile.id)).size();
        loadMs = std::min(loadMs, double(t.nsecsElapsed()) / 1e6);
    }

    double bestMsSeen = 1e300;
    qint64 bestStall = 0;
    double bestShown = 0;
    std::size_t items = 0;
    for (int run = 0; run < 3; ++run) {
        // The longest gap between two turns of a 1 ms ticker: the longest the loop froze.
        QElapsedTimer tick;
        qint64 lastTick = 0;
        qint64 stall = 0;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = tick.nsecsElapsed();
            stall = std::max(stall, now - lastTick);
            lastTick = now;
        });
        releaseFreedMemory();  // the last run's catalog went with its controller
        QElapsedTimer t;
        t.start();
        tick.start();
        ticker.start();
        auto controller = std::make_unique<AppCore>(nullptr, crashReporting, env);
        bool shown = false;
        double shownMs = 0;
        bench::onCatalogShown(*controller, controller.get(), [&] {
            shown = true;
            shownMs = double(t.nsecsElapsed()) / 1e6;
        });
        controller->initialize();
        while (!shown) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::size_t visible = 0;
        for (const MediaKind kind : kAllMediaKinds)
            visible += controller->visibleCatalog().ofKind(kind, controller->catalogIndex().ofKind(kind), {})->size();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        items = visible;
        // Let the background saves end before the next run; their stalls count too.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ticker.stop();
        controller.reset();
        if (ms < bestMsSeen) {
            bestMsSeen = ms;
            bestShown = shownMs;
        }
        bestStall = std::max(bestStall, stall);
    }
    std::printf("items=%zu ms=%.1f\n", items, bestMsSeen);
    std::printf("stages: shown ms=%.1f visible reads ms=%.1f catalog file load ms=%.1f (items=%zu)\n", bestShown,
                bestMsSeen - bestShown, loadMs, loaded);
    std::printf("longest event-loop stall ms=%.1f\n", double(bestStall) / 1e6);
    std::printf("peak_rss_kb=%lld\n", static_cast<long long>(peakRssKb()));
    std::printf("startup/load=%.3f\n", loadMs > 0 ? bestMsSeen / loadMs : 0);
    return 0;
}

const RegisterKind startupKind(QStringLiteral("startup"), {QStringLiteral("startup PLAYLIST"), runStartup});

}  // namespace
}  // namespace oxlen::bench
