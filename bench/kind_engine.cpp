// oxlen-bench engine URL [RUNS]: the player over libmpv with its Qt Quick video item against
// Debian's mpv, like with like. Each run starts a fresh process on each side; each side's window is
// shown and settled (on screen, then 500 ms idle) before "loadfile"; both are timed from the open
// to libmpv's "playback-restart", ours also to the item's first frame on the screen. Warm opens
// (the same address again in the same process) are a figure of their own. Prints each run, then
// the best of each figure and the ratios ours/mpv.
//
// oxlen-bench engine-open URL WARM: one fresh process of our side (what `engine` starts): prints
// "restart_ms=<cold> frame_ms=<cold> warm_restart_ms=<best of WARM>".
#include "bench_kind.h"

#include "core/services/playback/engine_names.h"
#include "core/services/playback/engine_player.h"
#include "core/services/playback/player_http_headers.h"
#include "features/player/video_item.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QProcess>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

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

void idle(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

double best(const std::vector<double>& values) {
    double out = -1;
    for (double v : values)
        if (v >= 0 && (out < 0 || v < out)) out = v;
    return out;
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
    EngineCreation creation;
    creation.cacheDir = cache.filePath(QStringLiteral("engine"));
    creation.extraOptions = {{engine::kAo, engine::kNull}};
    auto player =
        EnginePlayer::forDevice(PlayerEngineConfig::forDevice(false), EnginePlayer::mpvEngineFactory(), creation);
    QQuickWindow window;
    window.setColor(Qt::black);
    window.resize(1280, 720);
    auto item = fullPlayerVideo(*player);
    item->setParentItem(window.contentItem());
    item->setSize(QSizeF(1280, 720));
    int swapped = 0;
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window, [&] { ++swapped; }, Qt::QueuedConnection);
    window.show();
    if (!spinUntil([&] { return item->rendererAttached() && swapped > 0; })) return 1;
    idle(kSettleMs);

    int restarts = 0;
    QObject::connect(player.get(), &EnginePlayer::playbackRestarted, player.get(), [&] { ++restarts; });
    QElapsedTimer clock;
    clock.start();
    player->open({url, fixedPlayerHttpHeaders(), std::nullopt});
    double restartMs = -1;
    double frameMs = -1;
    spinUntil([&] {
        if (restartMs < 0 && restarts > 0) restartMs = double(clock.nsecsElapsed()) / 1e6;
        if (frameMs < 0 && item->framesPresented() > 0) frameMs = double(clock.nsecsElapsed()) / 1e6;
        return restartMs >= 0 && frameMs >= 0;
    });
    std::vector<double> warmMs;
    for (int i = 0; i < warm; ++i) {
        idle(200);
        const int before = restarts;
        clock.restart();
        player->open({url, fixedPlayerHttpHeaders(), std::nullopt});
        if (spinUntil([&] { return restarts > before; })) warmMs.push_back(double(clock.nsecsElapsed()) / 1e6);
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
            if (socket.waitForReadyRead(5)) seen += socket.readAll();
            return seen.contains("\"error\"");
        },
        5000);
    events += seen;
    return seen;
}

SideRun runMpv(const QString& url, const QString& folder, int run) {
    SideRun out;
    const QString socketPath = folder + QStringLiteral("/mpv-%1.sock").arg(run);
    QProcess mpv;
    mpv.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mpv.start(QStringLiteral("mpv"),
              {QStringLiteral("--no-config"), QStringLiteral("--idle=yes"), QStringLiteral("--force-window=immediate"),
               QStringLiteral("--vo=gpu"), QStringLiteral("--gpu-sw=yes"), QStringLiteral("--ao=null"),
               QStringLiteral("--hwdec=auto"), QStringLiteral("--geometry=1280x720"),
               QStringLiteral("--input-ipc-server=") + socketPath});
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
            events.clear();
            QElapsedTimer clock;
            clock.start();
            socket.write(R"({"command":["loadfile",")" + url.toUtf8() + "\"]}\n");
            socket.flush();
            if (!spinUntil([&] {
                    if (socket.waitForReadyRead(5)) events += socket.readAll();
                    return events.contains("\"playback-restart\"");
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
    std::vector<double> restart, frame, warm, mpvRestart, mpvWarm;
    for (int run = 0; run < runs; ++run) {
        const SideRun ours = runOurs(url);
        const SideRun theirs = runMpv(url, folder.path(), run);
        restart.push_back(ours.restartMs);
        frame.push_back(ours.frameMs);
        warm.push_back(ours.warmMs);
        mpvRestart.push_back(theirs.restartMs);
        mpvWarm.push_back(theirs.warmMs);
        std::printf("run=%d restart_ms=%.1f frame_ms=%.1f warm_ms=%.1f mpv_restart_ms=%.1f mpv_warm_ms=%.1f\n", run,
                    ours.restartMs, ours.frameMs, ours.warmMs, theirs.restartMs, theirs.warmMs);
        std::fflush(stdout);
    }
    const double ours = best(restart);
    const double theirs = best(mpvRestart);
    const double ourFrame = best(frame);
    const double ourWarm = best(warm);
    const double theirWarm = best(mpvWarm);
    auto ratio = [](double a, double b) { return a > 0 && b > 0 ? a / b : 0.0; };
    std::printf("restart_ms=%.1f mpv_restart_ms=%.1f ratio=%.2f\n", ours, theirs, ratio(ours, theirs));
    std::printf("frame_ms=%.1f frame_ratio=%.2f\n", ourFrame, ratio(ourFrame, theirs));
    std::printf("warm_ms=%.1f mpv_warm_ms=%.1f warm_ratio=%.2f\n", ourWarm, theirWarm, ratio(ourWarm, theirWarm));
    return ours < 0 || theirs < 0 ? 1 : 0;
}

std::unique_ptr<QCoreApplication> quickApplication(int& argc, char** argv) {
    auto application = std::make_unique<QGuiApplication>(argc, argv);
    // As in the program: the engine renders through OpenGL.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    return application;
}

const RegisterKind registered(QStringLiteral("engine"),
                              BenchKind{QStringLiteral("engine URL [RUNS]"), runEngine, quickApplication});
const RegisterKind registeredOpen(QStringLiteral("engine-open"),
                                  BenchKind{QStringLiteral("engine-open URL WARM"), runOpen, quickApplication});

}  // namespace
}  // namespace oxlen::bench
