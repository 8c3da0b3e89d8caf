// oxlen-bench ui-start OXLEN HELLO PLAYLIST [RUNS]: the program's start with the playlist stored
// as its active M3U source, on the current X display, each run in fresh XDG folders. Both programs
// tell their frames on standard error (OXLEN_FRAME_TRACE): (a) from the exec to the first painted
// frame of the boot screen, against the bare Qt Quick window HELLO; (b) to the first frame of the
// app shell once the stored catalog is loaded, against the core's start alone in a process of its
// own (oxlen-core-start, next to this program: from its exec to the notification that shows the
// catalog, in fresh folders with the same stored source), so that both sides pay a process's start
// and run cold; and the longest gap between two frames from the boot screen's first until then
// (the window draws all the time in this mode, so a frozen event loop shows as a gap). The core's
// start inside this process (from the controller's construction; warm after the first run) is
// printed too. They alternate; best of RUNS (7). The
// program reads the keyring at start (the stored catalog needs the source's access data): run it
// on a session bus with a secret service, e.g.
//   dbus-run-session -- sh -c 'echo | gnome-keyring-daemon --unlock --components=secrets >/dev/null;
//                              xvfb-run -a oxlen-bench ui-start ...'
// (the programs share that bus; their XDG folders are their own).
// Fresh folders also mean a cold graphics-driver cache: with a software GL driver the first frames
// of a start compile their shaders on the render thread, which takes most of the time from the
// splash release to the first painted frame and the longest gaps while the catalog loads. A kept
// MESA_SHADER_CACHE_DIR in the environment shows a later start instead.
#include "bench_await.h"
#include "bench_kind.h"
#include "bench_stubs.h"
#include "catalog_shown.h"

#include "core/services/app/app_core.h"
#include "core/services/app/app_state.h"
#include "core/services/catalog/catalog_sanitizing.h"
#include "core/services/catalog/catalog_transforms.h"
#include "core/services/library/catalog_index.h"
#include "core/services/m3u/m3u_parser.h"
#include "core/services/storage/local_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>

namespace oxlen::bench {
namespace {

qint64 monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Where the program keeps its data under a home of XDG folders (its application name is "oxlen").
StoreFolders foldersUnder(const QString& home) {
    return {home + QStringLiteral("/data/oxlen"), home + QStringLiteral("/cache/oxlen")};
}

bool copyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    const QDir source(from);
    for (const QFileInfo& entry :
         source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            if (!copyTree(entry.filePath(), target)) return false;
        } else if (!QFile::copy(entry.filePath(), target)) {
            return false;
        }
    }
    return true;
}

// The playlist stored as the active M3U source under `home`, as an earlier run left it.
PlaylistProfile seed(const QString& home, const MediaList& catalog) {
    const StoreFolders folders = foldersUnder(home);
    QDir().mkpath(folders.support);
    QDir().mkpath(folders.cache);
    NoSecrets secure;
    LocalStore store(LocalStore::sqlitePreferencesIn(folders.support), secure, folders);
    PlaylistProfile profile;
    profile.id = QStringLiteral("1700000000000000_1");
    profile.name = QStringLiteral("Bench");
    profile.type = PlaylistType::m3u;
    profile.endpoint = QStringLiteral("http://provider.example:8080/playlist.m3u");
    profile.updatedAt = SystemClock::instance().now();
    await(store.saveProfile(profile, [] { return true; }));
    store.saveSourceRegistry({profile});
    store.markM3uEnrichmentDone(profile.id);
    await(store.saveCatalog(profile.id, catalog));
    return profile;
}

struct ProgramRun {
    std::optional<double> bootMs;        // exec to the first frame after the held one
    std::optional<double> shellShownMs;  // exec to the first frame of the shell
    std::optional<double> shellMs;       // exec to the first frame of the shell with its catalog
    double stallMs = 0;                  // the longest gap between two frames in between
    QByteArrayList phases;               // what the frames showed, in order, without repeats
    QByteArrayList log;                  // the program's other lines
};

// Runs `program` in a copy of `seeded` (fresh XDG folders) until it has drawn what `until` names;
// `arguments` gives its arguments for its home.
ProgramRun runProgram(const QString& program, const QString& seeded, const char* until,
                      const std::function<QStringList(const QString& home)>& arguments = {}) {
    QTemporaryDir home;
    if (!seeded.isEmpty()) copyTree(seeded, home.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("OXLEN_FRAME_TRACE"), QStringLiteral("1"));
    QDir().mkpath(home.filePath(QStringLiteral("runtime")));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setReadChannel(QProcess::StandardError);
    ProgramRun run;
    std::optional<qint64> lastFrame;
    bool done = false;
    QByteArray pending;
    const QStringList programArguments = arguments ? arguments(home.path()) : QStringList();
    const qint64 started = monotonicNs();
    process.start(program, programArguments);
    QElapsedTimer limit;
    limit.start();
    while (!done && limit.elapsed() < 60000) {
        if (!process.waitForReadyRead(100)) {
            if (process.state() == QProcess::NotRunning) break;
            continue;
        }
        pending += process.readAllStandardError();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 3 && parts[0] == "oxlen-step" && std::getenv("OXLEN_BENCH_STEPS")) {
                std::fprintf(stderr, "  step %8.1f ms %s\n", double(parts[1].toLongLong() - started) / 1e6,
                             parts[2].constData());
                continue;
            }
            if (parts.size() != 3 || parts[0] != "oxlen-frame") {
                // What the program logs, for a run that does not get there.
                if (!line.isEmpty()) run.log.append(line);
                continue;
            }
            const qint64 at = parts[1].toLongLong();
            const QByteArray phase = parts[2];
            if (run.phases.isEmpty() || run.phases.last() != phase) run.phases.append(phase);
            if (phase == "held") continue;
            const double ms = double(at - started) / 1e6;
            if (!run.bootMs) run.bootMs = ms;
            if (!run.shellShownMs && phase.startsWith("shell")) run.shellShownMs = ms;
            if (lastFrame) run.stallMs = std::max(run.stallMs, double(at - *lastFrame) / 1e6);
            if (std::getenv("OXLEN_BENCH_STEPS") && lastFrame && at - *lastFrame > 30000000)
                std::fprintf(stderr, "  gap   %8.1f ms %.1f ms before a frame of %s\n", ms,
                             double(at - *lastFrame) / 1e6, phase.constData());
            if (std::getenv("OXLEN_BENCH_STEPS") &&
                (run.phases.size() == 1 || run.phases.last() != phase || !lastFrame))
                std::fprintf(stderr, "  frame %8.1f ms %s\n", ms, phase.constData());
            lastFrame = at;
            if (phase == until) {
                if (phase == "shell-loaded") run.shellMs = ms;
                done = true;
                break;
            }
        }
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    return run;
}

// The core's start over a copy of the seeded folders, as the startup kind times it.
double coreStart(const QString& seeded) {
    ControllerBench bench;
    copyTree(seeded, bench.dir.path());
    AppEnvironment env = bench.environment();
    env.folders = foldersUnder(bench.dir.path());
    QElapsedTimer t;
    t.start();
    auto controller = std::make_unique<AppCore>(nullptr, bench.crashReporting, env);
    bool shown = false;
    double shownMs = 0;
    bench::onCatalogShown(*controller, controller.get(), [&] {
        shown = true;
        shownMs = double(t.nsecsElapsed()) / 1e6;
    });
    controller->initialize();
    QElapsedTimer limit;
    limit.start();
    while (!shown && limit.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The background saves end before the controller goes.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    controller.reset();
    return shown ? shownMs : -1;
}

void keepBest(std::optional<double>& best, std::optional<double> value) {
    if (value && *value >= 0 && (!best || *value < *best)) best = value;
}

int runUiStart(const KindArgs& args) {
    if (args.positional.size() < 3) {
        std::fprintf(stderr, "usage: oxlen-bench ui-start OXLEN HELLO PLAYLIST [RUNS]\n");
        return 2;
    }
    const QString program = args.positional[0];
    const QString hello = args.positional[1];
    const QString coreProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/oxlen-core-start");
    const auto coreArguments = [](const QString& home) {
        const StoreFolders folders = foldersUnder(home);
        return QStringList{folders.support, folders.cache};
    };
    const int runs = args.positional.size() > 3 ? args.positional[3].toInt() : 7;

    QTemporaryDir seeded;
    // OXLEN_BENCH_STEPS also keeps the seeded folders, for a run of the program by hand.
    if (std::getenv("OXLEN_BENCH_STEPS")) {
        seeded.setAutoRemove(false);
        std::fprintf(stderr, "seeded folders: %s\n", qPrintable(seeded.path()));
    }
    std::size_t items = 0;
    {
        const QByteArray bytes = readFileOrExit(args.positional[2]);
        MediaList parsed = parseM3uPlaylistUtf8(bytes).items;
        const MediaList catalog = sanitizeM3uCatalog(normalizeM3u(parsed, m3uLogoIdsOfEpisodes(parsed)));
        items = catalog.size();
        seed(seeded.path(), catalog);
    }

    std::optional<double> bare, boot, shellShown, shell, core, coreInProcess;
    double stall = 0;
    std::optional<double> bestRunStall;
    for (int i = 0; i < runs; ++i) {
        const ProgramRun reference = runProgram(hello, QString(), "boot");
        keepBest(bare, reference.bootMs);
        const ProgramRun ours = runProgram(program, seeded.path(), "shell-loaded");
        if (!ours.shellMs) {
            std::fprintf(stderr, "the program showed: %s\n%s\n", ours.phases.join(' ').constData(),
                         ours.log.join('\n').constData());
        }
        keepBest(boot, ours.bootMs);
        keepBest(shell, ours.shellMs);
        keepBest(shellShown, ours.shellShownMs);
        if (ours.shellMs) keepBest(bestRunStall, ours.stallMs);
        stall = std::max(stall, ours.stallMs);
        const ProgramRun coreRun = runProgram(coreProgram, seeded.path(), "shell-loaded", coreArguments);
        if (!coreRun.shellMs) {
            std::fprintf(stderr, "%s did not show the catalog:\n%s\n", qPrintable(coreProgram),
                         coreRun.log.join('\n').constData());
        }
        keepBest(core, coreRun.shellMs);
        const double inProcessMs = coreStart(seeded.path());
        keepBest(coreInProcess, inProcessMs);
        std::printf(
            "run %d: bare_ms=%.1f boot_ms=%.1f shell_shown_ms=%.1f shell_ms=%.1f core_ms=%.1f core_in_process_ms=%.1f "
            "stall_ms=%.1f\n",
            i + 1, reference.bootMs.value_or(-1), ours.bootMs.value_or(-1), ours.shellShownMs.value_or(-1),
            ours.shellMs.value_or(-1), coreRun.shellMs.value_or(-1), inProcessMs, ours.stallMs);
        std::fflush(stdout);
    }
    if (!bare || !boot || !shell || !core) {
        std::fprintf(stderr, "oxlen-bench: a program did not show its frames\n");
        return 1;
    }
    std::printf("items=%zu runs=%d\n", items, runs);
    std::printf("boot frame ms=%.1f bare window ms=%.1f\n", *boot, *bare);
    std::printf("shell frame ms=%.1f (first shown %.1f) core process ms=%.1f (core start in this process %.1f)\n",
                *shell, shellShown.value_or(-1), *core, coreInProcess.value_or(-1));
    std::printf("longest frame gap ms=%.1f (best run %.1f)\n", stall, bestRunStall.value_or(-1));
    std::printf("boot/bare=%.2f shell/core=%.2f stall_ms=%.1f\n", *boot / *bare, *shell / *core, stall);
    return 0;
}

const RegisterKind registered(QStringLiteral("ui-start"),
                              {QStringLiteral("ui-start OXLEN HELLO PLAYLIST [RUNS]"), runUiStart});

}  // namespace
}  // namespace oxlen::bench
