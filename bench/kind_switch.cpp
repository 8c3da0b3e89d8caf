// oxlen-bench switch PLAYLIST VOD_REPLY: switching between two stored sources of 400,000 items
// each, against the bare catalog-file read of each. The playlist is an M3U source whose stored
// address carries the account (so every stored stream address is restored when it loads); the
// reply is an Xtream account's movie list. Nothing goes to the network: both sources' servers
// are a loopback port nobody serves. A switch is timed from the call until the new catalog is
// applied and loading has ended.
#include "bench_await.h"
#include "bench_kind.h"
#include "bench_stubs.h"
#include "stall_meter.h"

#include "core/net/connectivity.h"
#include "core/net/http_client.h"
#include "core/services/app/app_core.h"
#include "core/services/app/app_lifecycle.h"
#include "core/services/app/crash_reporting.h"
#include "core/services/app/source_operations.h"
#include "core/services/app/source_registry.h"
#include "core/services/catalog/catalog_sanitizing.h"
#include "core/services/catalog/catalog_transforms.h"
#include "core/services/library/catalog_index.h"
#include "core/services/library/visible_catalog.h"
#include "core/services/m3u/m3u_parser.h"
#include "core/services/storage/catalog_store.h"
#include "core/services/storage/image_cache_service.h"
#include "core/services/storage/local_store.h"
#include "core/services/xtream/xtream_catalog.h"
#include "core/util/async.h"
#include "core/util/clock.h"
#include "core/util/timers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QPromise>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace oxlen::bench {
namespace {

// Returns 0 when the file cannot be opened or has no such line, so the running maximum in
// runSwitch() ignores a failed read. The value follows a six-character label and some padding and
// precedes a unit: "VmRSS:   123456 kB" gives 123456.
std::int64_t residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

struct Source {
    PlaylistProfile profile;
    // Both times start at a huge value, so the first measurement replaces them; afterwards each
    // holds the best of three runs.
    double loadMs = 1e300;
    double switchMs = 1e300;
    double committedMs = 0;  // of the best switch: the new profile became active
    std::size_t items = 0;
};

// Returns 2 for a wrong argument count, 1 when the reply does not parse or a switch ends in
// another result, and 0 once the figures are printed.
int runSwitch(const KindArgs& args) {
    if (args.positional.size() != 2) {
        std::fprintf(stderr, "usage: oxlen-bench switch PLAYLIST VOD_REPLY\n");
        return 2;
    }
    MediaList playlist;
    {
        // The parsed list needs a name because it is used twice, by the normalizing and by the
        // logo lookup. The block ends its life before the bench is built.
        MediaList parsed = parseM3uPlaylistUtf8(readFileOrExit(args.positional[0])).items;
        playlist = sanitizeM3uCatalog(normalizeM3u(parsed, m3uLogoIdsOfEpisodes(parsed)));
    }
    MediaList movies;
    try {
        movies = sanitizeCachedXtream(xtream::parseListJob(readFileOrExit(args.positional[1]), {}, MediaKind::movie));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "oxlen-bench: %s\n", e.what());
        return 1;
    }

    ControllerBench bench;
    const Clock& clock = bench.clock;
    CrashReporting& crashReporting = bench.crashReporting;
    const AppEnvironment env = bench.environment();

    // Nobody serves port 1 on loopback.
    const QString server = QStringLiteral("http://127.0.0.1:1");
    const QString full = server + QStringLiteral("/get.php?username=user1&password=pass1&type=m3u_plus");
    Source m3u;
    m3u.profile.id = QStringLiteral("1700000000000000_1");
    m3u.profile.name = QStringLiteral("Liste");
    m3u.profile.type = PlaylistType::m3u;
    // The profile carries only the masked address. The full one is stored on its own by
    // saveM3uEndpoint() below, and loading needs it to restore the stream addresses.
    m3u.profile.endpoint = LocalStore::maskSensitiveUrl(full);
    m3u.profile.updatedAt = clock.now();
    Source xtream;
    xtream.profile.id = QStringLiteral("1700000000000000_2");
    xtream.profile.name = QStringLiteral("Panel");
    xtream.profile.type = PlaylistType::xtream;
    xtream.profile.endpoint = server;
    xtream.profile.updatedAt = clock.now();
    {
        // This core only fills the store and is gone before anything is timed. The later cores get
        // the same environment, so they find what it saved.
        AppCore seed(nullptr, crashReporting, env);
        LocalStore& store = seed.store();
        await(store.saveProfile(
            xtream.profile, [] { return true; }, QStringLiteral("user2"), QStringLiteral("pass2")));
        await(store.saveProfile(m3u.profile, [] { return true; }));
        store.saveSourceRegistry({m3u.profile, xtream.profile});
        await(store.saveM3uEndpoint(m3u.profile.id, full));
        store.markM3uEnrichmentDone(m3u.profile.id);
        await(store.saveCatalog(m3u.profile.id, playlist));
        // The account must be the one saved with the Xtream profile above, since the catalog is
        // read back with the account the store gives for that profile.
        await(store.saveCatalog(xtream.profile.id, movies, {QStringLiteral("user2"), QStringLiteral("pass2")}));
    }
    // Without this the seeding items would stay in memory through the switches and count in the
    // resident size.
    playlist.clear();
    movies.clear();

    // The reference: the bare read of each file, with the account the load hides.
    for (Source* s : {&m3u, &xtream}) {
        // Each run reads through a new AppCore, so no state of an earlier core helps it. The
        // account is fetched before the timer starts, which leaves only loadCatalog() in the
        // measured time.
        for (int run = 0; run < 3; ++run) {
            AppCore plain(nullptr, crashReporting, env);
            const SourceCredentials account = await(plain.store().catalogAccount(s->profile.id));
            QElapsedTimer t;
            t.start();
            s->items = await(plain.store().loadCatalog(s->profile.id, account)).size();
            s->loadMs = std::min(s->loadMs, double(t.nsecsElapsed()) / 1e6);
        }
    }

    auto controller = std::make_unique<AppCore>(nullptr, crashReporting, env);
    AppCore& c = *controller;
    // The switch counts as done only when the profile is active, loading is over and the list has
    // items. An empty catalog never satisfies this, so both inputs must yield at least one item.
    const auto applied = [&](const QString& id) {
        const SharedMediaList& items = c.catalogIndex().items();
        return c.session().profileId() == id && !c.state().isLoading() && items && !items->empty();
    };
    // The background saves of a load end before the next switch is timed.
    const auto settle = [&] {
        // The job does nothing and is already finished; awaiting it waits for the store's queue to
        // reach it, behind the saves queued earlier.
        await(c.catalogStore().enqueue([] {
            QPromise<void> done;
            done.start();
            done.finish();
            return done.future();
        }));
        // One more second of event processing lets work finish that was not in that queue, such as
        // callbacks still posted to this thread.
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    // The start has to end on the M3U source: the first timed switch goes to the Xtream one, so
    // every switch really changes the source.
    c.initialize();
    while (!applied(m3u.profile.id)) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    settle();

    // Runs only around the timed switches, so stalls during the start or in settle() are not
    // measured.
    StallMeter stalls;
    std::int64_t residentAfter = 0;
    // Stays true once any of the six switches has left a part of the old catalog alive.
    bool oldKept = false;
    for (int run = 0; run < 3; ++run) {
        for (Source* target : {&xtream, &m3u}) {
            // The old catalog as the screens hold it (a group hidden): the list, its visible lists,
            // one of its items.
            for (const MediaKind kind : kAllMediaKinds)
                c.visibleCatalog().ofKind(kind, c.catalogIndex().ofKind(kind), {QStringLiteral("VOD | Komedi")});
            const SharedMediaList& before = c.catalogIndex().items();
            // Weak pointers watch the old catalog without keeping it alive. The item is watched
            // apart from the list because something may hold a single item after the list is gone.
            // The middle index is valid since applied() requires a non-empty list: 400,000 items
            // give index 200,000.
            std::weak_ptr<const MediaList> oldList = before;
            std::weak_ptr<const MediaItem> oldItem = before->at(before->size() / 2);
            const auto oldAlive = [&] { return !oldList.expired() || !oldItem.expired(); };
            stalls.start();
            QElapsedTimer t;
            t.start();
            double committed = 0;
            // Records the first notification at which the new profile is active; the check for 0
            // keeps later notifications from overwriting it.
            QMetaObject::Connection commit = QObject::connect(&c.state(), &ChangeNotifier::changed, [&] {
                if (committed == 0 && c.session().profileId() == target->profile.id)
                    committed = double(t.nsecsElapsed()) / 1e6;
            });
            QFuture<SourceSwitchResult> switched = c.sources().switchSource(target->profile.id);
            // Both conditions are needed: the future tells how the switch ended, applied() that
            // its catalog is in place. The result is read only after the future has finished,
            // because result() would otherwise block the event loop. Any answer but "switched"
            // ends the benchmark, as the awaited catalog might never come.
            while (!switched.isFinished() || !applied(target->profile.id)) {
                if (switched.isFinished() && switched.result() != SourceSwitchResult::switched) {
                    std::fprintf(stderr, "oxlen-bench: the switch answered %s\n",
                                 qPrintable(toText(switched.result())));
                    return 1;
                }
                // Returns at once when no event is pending, so the loop polls and adds little
                // delay of its own to the measured time.
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            const double ms = double(t.nsecsElapsed()) / 1e6;
            // The handler refers to this iteration's timer and variables, so it must not be called
            // after they are gone.
            QObject::disconnect(commit);
            // The two times are replaced together, so the activation time printed belongs to the
            // same run as the best switch.
            if (ms < target->switchMs) {
                target->switchMs = ms;
                target->committedMs = committed;
            }
            stalls.stop();
            // Looked at before settle(), while leftovers of the switch still count: an old catalog
            // released only during that pause is reported as kept, and the resident size is the
            // highest of the six.
            oldKept = oldKept || oldAlive();
            residentAfter = std::max(residentAfter, residentKb());
            settle();
        }
    }

    // Best switch over best bare read: 300 ms against 200 ms gives 1.5. The last line printed
    // takes the worse of the two sources.
    const double rXtream = xtream.switchMs / xtream.loadMs;
    const double rM3u = m3u.switchMs / m3u.loadMs;
    for (const auto& [name, s] : {std::pair{"m3u", &m3u}, std::pair{"xtream", &xtream}})
        std::printf("%s items=%zu load ms=%.1f switch ms=%.1f (profile active at ms=%.1f) switch/load=%.3f\n", name,
                    s->items, s->loadMs, s->switchMs, s->committedMs, s->switchMs / s->loadMs);
    std::printf("longest event-loop stall ms=%.1f\n", stalls.longestMs());
    std::printf("resident_kb_after_switch=%lld peak_rss_kb=%lld old catalog kept=%s\n",
                static_cast<long long>(residentAfter), static_cast<long long>(peakRssKb()), oldKept ? "yes" : "no");
    std::printf("switch/load=%.3f\n", std::max(rXtream, rM3u));
    // From here on c, applied and settle refer to a destroyed object and must not be used.
    controller.reset();
    return 0;
}

const RegisterKind switchKind(QStringLiteral("switch"), {QStringLiteral("switch PLAYLIST VOD_REPLY"), runSwitch});

}  // namespace
}  // namespace oxlen::bench
