// oxlen-bench engine URL [RUNS]: the player over libmpv with its Qt Quick video item against
// Debian's mpv, like with like. Each run starts a fresh process on each side (which goes first
// alternates); each side's window is shown and settled (on screen, then 500 ms idle) before
// "loadfile"; both are timed from the open to libmpv's "playback-restart", ours also to the
// item's first frame on the screen. mpv gets the player's own creation options (cache on disk,
// buffers, scaling, demuxer options, no URL resolver), its headers, the same hardware decoding
// and no terminal, as libmpv has none; only the video output differs (its own window on the GPU
// renderer, allowed on a software GL as ours is). Ours waits in its event loop as the program
// does, timing each event in its handler. Warm opens (the same address again in the same process)
// are a figure of their own. Prints each run, then the best and the median of each figure and
// the ratios ours/mpv, and the machine's load (one-minute average) before and after: the machine
// may be shared, and the figures mean little without it.
//
// oxlen-bench engine-open URL WARM: one fresh process of our side (what `engine` starts): prints
// "restart_ms=<cold> frame_ms=<cold> warm_restart_ms=<best of WARM>".
#include "bench_kind.h"
#include "bench_ui.h"

#include "core/services/playback/engine_names.h"
#include "core/services/playback/engine_player.h"
#include "core/services/playback/mpv_engine.h"
#include "core/services/playback/player_http_headers.h"
#include "features/player/video_item.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QProcess>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace oxlen::bench {
namespace {

constexpr int kSettleMs = 500;
constexpr int kWarmOpens = 3;

bool spinUntil(const std::function<bool()>& done, int limitMs = 30000) {
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Runs the event loop (blocking between events, as the program's does) until `done` holds when
// checked by an event's handler, or the limit passes.
class Waiter {
public:
    bool wait(std::function<bool()> done, int limitMs = 30000) {
        if (done()) return true;
        done_ = std::move(done);
        QEventLoop loop;
        loop_ = &loop;
        QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
        loop.exec();
        loop_ = nullptr;
        const bool held = done_();
        done_ = nullptr;
        return held;
    }
    void check() {
        if (loop_ && done_ && done_()) loop_->quit();
    }

private:
    std::function<bool()> done_;
    QEventLoop* loop_ = nullptr;
};

void idle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The one-minute load average, or -1 where the system does not tell it.
double loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) return -1;
    bool ok = false;
    const double load = file.readLine().split(' ').value(0).toDouble(&ok);
    return ok ? load : -1;
}

double best(const std::vector<double>& values) {
    double out = -1;
    for (double v : values)
        if (v >= 0 && (out < 0 || v < out)) out = v;
    return out;
}

double median(std::vector<double> values) {
    std::erase_if(values, [](double v) { return v < 0; });
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// What both sides are created with apart from the video output.
EngineCreation benchCreation(const QString& cacheDir) {
    EngineCreation creation;
    creation.cacheDir = cacheDir;
    creation.extraOptions = {{engine::kAo, engine::kNull}};
    return creation;
}

// Our side, in this process: the window with the video item settled, then the opens.
int runOpen(const KindArgs& args) {
    if (args.positional.size() != 2) {
        std::fprintf(stderr, "usage: oxlen-bench engine-open URL WARM\n");
        return 2;
    }
    const QString url = args.positional[0];
    const int warm = args.positional[1].toInt();
    QTemporaryDir cache;
    const PlayerEngineConfig config = PlayerEngineConfig::forDevice(false);
    auto player = EnginePlayer::forDevice(config, EnginePlayer::mpvEngineFactory(),
                                          benchCreation(cache.filePath(QStringLiteral("engine"))));
    QQuickWindow window;
    window.setColor(Qt::black);
    window.resize(1280, 720);
    auto item = fullPlayerVideo(*player);
    item->setParentItem(window.contentItem());
    item->setSize(QSizeF(1280, 720));
    Waiter waiter;
    int swapped = 0;
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [&] {
            ++swapped;
            waiter.check();
        },
        Qt::QueuedConnection);
    QObject::connect(item.get(), &VideoItem::surfaceReady, item.get(), [&] { waiter.check(); });
    window.show();
    if (!waiter.wait([&] { return item->rendererAttached() && swapped > 0; })) return 1;
    idle(kSettleMs);

    QElapsedTimer clock;
    // An open's restart is the first after its file is loaded (not a late one of the file before).
    bool loaded = false;
    int restarts = 0;
    double restartMs = -1;
    double frameMs = -1;
    QObject::connect(player.get(), &EnginePlayer::fileLoaded, player.get(), [&] { loaded = true; });
    QObject::connect(player.get(), &EnginePlayer::playbackRestarted, player.get(), [&] {
        if (!loaded) return;
        if (++restarts == 1) restartMs = double(clock.nsecsElapsed()) / 1e6;
        waiter.check();
    });
    QObject::connect(item.get(), &VideoItem::firstFramePresented, item.get(), [&] {
        frameMs = double(clock.nsecsElapsed()) / 1e6;
        waiter.check();
    });
    clock.start();
    player->open({url, fixedPlayerHttpHeaders(), std::nullopt});
    waiter.wait([&] { return restartMs >= 0 && frameMs >= 0; });
    std::vector<double> warmMs;
    for (int i = 0; i < warm; ++i) {
        idle(200);
        const int before = restarts;
        loaded = false;
        clock.restart();
        player->open({url, fixedPlayerHttpHeaders(), std::nullopt});
        if (waiter.wait([&] { return restarts > before; })) warmMs.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("restart_ms=%.1f frame_ms=%.1f warm_restart_ms=%.1f\n", restartMs, frameMs, best(warmMs));
    std::fflush(stdout);
    QFuture<void> gone = releasePlayer(*player, item.get());
    spinUntil([&] { return gone.isFinished(); });
    item.reset();
    return restartMs < 0 ? 1 : 0;
}

struct SideRun {
    double restartMs = -1;
    double frameMs = -1;
    double warmMs = -1;
};

SideRun runOurs(const QString& url) {
    SideRun out;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("engine-open"), url, QString::number(kWarmOpens)});
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished(5000);
        return out;
    }
    const QString line = QString::fromUtf8(child.readAllStandardOutput());
    auto value = [&](const char* name) {
        const QRegularExpression pattern(QStringLiteral("(?:^|\\s)%1=(-?[0-9.]+)").arg(QLatin1String(name)));
        const QRegularExpressionMatch match = pattern.match(line);
        return match.hasMatch() ? match.captured(1).toDouble() : -1.0;
    };
    out.restartMs = value("restart_ms");
    out.frameMs = value("frame_ms");
    out.warmMs = value("warm_restart_ms");
    return out;
}

// One JSON IPC request, answered by its reply line (events in between are skipped).
QByteArray request(QLocalSocket& socket, const QByteArray& command, QByteArray& events) {
    socket.write(command + "\n");
    socket.flush();
    QByteArray seen;
    spinUntil(
        [&] {
            // The event loop may have read the socket already: what it holds counts too.
            socket.waitForReadyRead(5);
            seen += socket.readAll();
            return seen.contains("\"error\"");
        },
        5000);
    events += seen;
    return seen;
}

// mpv's command line: the player's creation options that libmpv takes (the player skips those it
// does not know; mpv would refuse to start), but those ours changes before its open (the video
// output and track, which its item sets, and the pause, which the open clears).
QStringList mpvArguments(const QString& cacheDir, const QString& socketPath) {
    MpvEngine probe;
    const bool hardware = PlayerEngineConfig::forDevice(false).videoConfiguration.hardwareAcceleration;
    QStringList out{QStringLiteral("--no-config"),
                    QStringLiteral("--terminal=no"),
                    QStringLiteral("--force-window=immediate"),
                    QStringLiteral("--vo=gpu"),
                    QStringLiteral("--gpu-sw=yes"),
                    QStringLiteral("--hwdec=") + (hardware ? engine::kAuto : engine::kNo),
                    QStringLiteral("--geometry=1280x720"),
                    QStringLiteral("--input-ipc-server=") + socketPath};
    for (const auto& [name, value] : engineCreationOptions(benchCreation(cacheDir), cacheDir)) {
        if (name == engine::kVid || name == engine::kVo || name == engine::kPause) continue;
        if (!probe.setOption(name, value)) continue;
        out.append(QStringLiteral("--%1=%2").arg(name, value));
    }
    out.append(QStringLiteral("--") + engine::kHttpHeaderFields + u'=' +
               engineHeaderFields(fixedPlayerHttpHeaders()).join(u','));
    return out;
}

SideRun runMpv(const QString& url, const QString& folder, int run) {
    SideRun out;
    const QString socketPath = folder + QStringLiteral("/mpv-%1.sock").arg(run);
    QTemporaryDir cache;
    QProcess mpv;
    mpv.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mpv.start(QStringLiteral("mpv"), mpvArguments(cache.filePath(QStringLiteral("engine")), socketPath));
    if (!mpv.waitForStarted(10000)) return out;
    QLocalSocket socket;
    const bool connected = spinUntil([&] {
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(50)) return true;
        QThread::msleep(20);
        return false;
    });
    if (connected) {
        QByteArray events;
        // Settled: the window is on the screen (mpv knows its display's size), then idle.
        spinUntil([&] {
            const QByteArray reply = request(socket, R"({"command":["get_property","osd-width"]})", events);
            if (reply.contains("\"data\":") && !reply.contains("\"data\":0")) return true;
            QThread::msleep(20);
            return false;
        });
        idle(kSettleMs);
        auto open = [&]() -> double {
            // Events of the previous file (a late restart among them) are not this open's.
            socket.readAll();
            while (socket.waitForReadyRead(0)) socket.readAll();
            events.clear();
            QElapsedTimer clock;
            clock.start();
            socket.write(R"({"command":["loadfile",")" + url.toUtf8() + "\"]}\n");
            socket.flush();
            // This file's restart: the first after its "file-loaded".
            if (!spinUntil([&] {
                    socket.waitForReadyRead(5);
                    events += socket.readAll();
                    const qsizetype loaded = events.indexOf("\"file-loaded\"");
                    return loaded >= 0 && events.indexOf("\"playback-restart\"", loaded) >= 0;
                })) {
                return -1;
            }
            return double(clock.nsecsElapsed()) / 1e6;
        };
        out.restartMs = open();
        std::vector<double> warm;
        for (int i = 0; i < kWarmOpens; ++i) {
            idle(200);
            warm.push_back(open());
        }
        out.warmMs = best(warm);
        socket.write(R"({"command":["quit"]})"
                     "\n");
        socket.flush();
    }
    if (!mpv.waitForFinished(10000)) {
        mpv.kill();
        mpv.waitForFinished(5000);
    }
    return out;
}

int runEngine(const KindArgs& args) {
    if (args.positional.isEmpty() || args.positional.size() > 2) {
        std::fprintf(stderr, "usage: oxlen-bench engine URL [RUNS]\n");
        return 2;
    }
    const QString url = args.positional[0];
    const int runs = args.positional.size() > 1 ? args.positional[1].toInt() : 7;
    QTemporaryDir folder;
    const double loadBefore = loadAverage();
    std::vector<double> restart, frame, warm, mpvRestart, mpvWarm;
    for (int run = 0; run < runs; ++run) {
        // Whichever goes second finds the clip and the libraries in the page cache: take turns.
        SideRun ours, theirs;
        if (run % 2 == 0) {
            ours = runOurs(url);
            theirs = runMpv(url, folder.path(), run);
        } else {
            theirs = runMpv(url, folder.path(), run);
            ours = runOurs(url);
        }
        restart.push_back(ours.restartMs);
        frame.push_back(ours.frameMs);
        warm.push_back(ours.warmMs);
        mpvRestart.push_back(theirs.restartMs);
        mpvWarm.push_back(theirs.warmMs);
        std::printf("run=%d restart_ms=%.1f frame_ms=%.1f warm_ms=%.1f mpv_restart_ms=%.1f mpv_warm_ms=%.1f\n", run,
                    ours.restartMs, ours.frameMs, ours.warmMs, theirs.restartMs, theirs.warmMs);
        std::fflush(stdout);
    }
    std::printf("load_before=%.2f load_after=%.2f\n", loadBefore, loadAverage());
    const double ours = best(restart);
    const double theirs = best(mpvRestart);
    const double ourFrame = best(frame);
    const double ourWarm = best(warm);
    const double theirWarm = best(mpvWarm);
    auto ratio = [](double a, double b) { return a > 0 && b > 0 ? a / b : 0.0; };
    std::printf("restart_ms=%.1f mpv_restart_ms=%.1f ratio=%.2f\n", ours, theirs, ratio(ours, theirs));
    std::printf("frame_ms=%.1f frame_ratio=%.2f\n", ourFrame, ratio(ourFrame, theirs));
    std::printf("warm_ms=%.1f mpv_warm_ms=%.1f warm_ratio=%.2f\n", ourWarm, theirWarm, ratio(ourWarm, theirWarm));
    // Medians: on a busy machine the best of a few runs is one lucky run.
    const double theirMedian = median(mpvRestart);
    std::printf("median_restart_ms=%.1f median_mpv_restart_ms=%.1f median_ratio=%.2f\n", median(restart), theirMedian,
                ratio(median(restart), theirMedian));
    std::printf("median_frame_ms=%.1f median_frame_ratio=%.2f\n", median(frame), ratio(median(frame), theirMedian));
    std::printf("median_warm_ms=%.1f median_mpv_warm_ms=%.1f median_warm_ratio=%.2f\n", median(warm), median(mpvWarm),
                ratio(median(warm), median(mpvWarm)));
    return ours < 0 || theirs < 0 ? 1 : 0;
}

const RegisterKind registered(QStringLiteral("engine"),
                              BenchKind{QStringLiteral("engine URL [RUNS]"), runEngine, quickApplication});
const RegisterKind registeredOpen(QStringLiteral("engine-open"),
                                  BenchKind{QStringLiteral("engine-open URL WARM"), runOpen, quickApplication});

}  // namespace
}  // namespace oxlen::bench
