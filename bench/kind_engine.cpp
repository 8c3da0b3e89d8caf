// oxlen-bench engine URL: a player over libmpv with its video view shown at 1280x720; the time to
// create it (until the view's render context is attached) and from `open` to the first frame
// swapped on screen. Against, in the same run: Debian's mpv with a window open, "loadfile" over its
// JSON IPC to "playback-restart". Seven runs each, alternating; the best of each is printed.
#include "bench_kind.h"

#include "core/services/playback/engine_names.h"
#include "core/services/playback/engine_player.h"
#include "core/services/playback/player_http_headers.h"
#include "features/player/engine_video_view.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace oxlen::bench {
namespace {

bool spinUntil(const std::function<bool()>& done, int limitMs = 30000) {
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct OurRun {
    double createMs = -1;
    double firstFrameMs = -1;
};

OurRun runOurs(const QString& url, const QString& cacheDir) {
    OurRun out;
    QElapsedTimer t;
    t.start();
    EngineCreation creation;
    creation.cacheDir = cacheDir;
    creation.extraOptions = {{engine::kAo, engine::kNull}};
    auto player =
        EnginePlayer::forDevice(PlayerEngineConfig::forDevice(false), EnginePlayer::mpvEngineFactory(), creation);
    auto view = fullPlayerVideo(*player);
    view->resize(1280, 720);
    view->show();
    if (!spinUntil([&] { return view->rendererAttached(); })) return out;
    out.createMs = double(t.nsecsElapsed()) / 1e6;

    bool swapped = false;
    QObject::connect(view.get(), &QOpenGLWidget::frameSwapped, view.get(), [&] {
        if (view->framesDrawn() > 0) swapped = true;
    });
    t.restart();
    player->open({url, fixedPlayerHttpHeaders(), std::nullopt});
    if (spinUntil([&] { return swapped; })) out.firstFrameMs = double(t.nsecsElapsed()) / 1e6;
    QFuture<void> gone = releasePlayer(*player, view.get());
    view.reset();
    spinUntil([&] { return gone.isFinished(); });
    return out;
}

double runMpv(const QString& url, const QString& folder, int run) {
    const QString socketPath = folder + QStringLiteral("/mpv-%1.sock").arg(run);
    QProcess mpv;
    mpv.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mpv.start(QStringLiteral("mpv"),
              {QStringLiteral("--no-config"), QStringLiteral("--idle=yes"), QStringLiteral("--force-window=immediate"),
               QStringLiteral("--vo=gpu"), QStringLiteral("--gpu-sw=yes"), QStringLiteral("--ao=null"),
               QStringLiteral("--hwdec=auto"), QStringLiteral("--geometry=1280x720"),
               QStringLiteral("--input-ipc-server=") + socketPath});
    if (!mpv.waitForStarted(10000)) return -1;
    QLocalSocket socket;
    const bool connected = spinUntil([&] {
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(50)) return true;
        QThread::msleep(20);
        return false;
    });
    double ms = -1;
    if (connected) {
        QByteArray seen;
        QElapsedTimer t;
        t.start();
        socket.write(R"({"command":["loadfile",")" + url.toUtf8() + "\"]}\n");
        socket.flush();
        if (spinUntil([&] {
                if (socket.waitForReadyRead(5)) seen += socket.readAll();
                return seen.contains("\"playback-restart\"");
            })) {
            ms = double(t.nsecsElapsed()) / 1e6;
        }
        socket.write(R"({"command":["quit"]})"
                     "\n");
        socket.flush();
    }
    if (!mpv.waitForFinished(10000)) {
        mpv.kill();
        mpv.waitForFinished(5000);
    }
    return ms;
}

double best(const std::vector<double>& values) {
    double out = -1;
    for (double v : values)
        if (v >= 0 && (out < 0 || v < out)) out = v;
    return out;
}

int runEngine(const KindArgs& args) {
    if (args.positional.size() != 1) {
        std::fprintf(stderr, "usage: oxlen-bench engine URL\n");
        return 2;
    }
    const QString url = args.positional[0];
    QTemporaryDir folder;
    std::vector<double> create, first, reference;
    constexpr int kRuns = 7;
    for (int run = 0; run < kRuns; ++run) {
        const OurRun ours = runOurs(url, folder.filePath(QStringLiteral("cache")));
        create.push_back(ours.createMs);
        first.push_back(ours.firstFrameMs);
        reference.push_back(runMpv(url, folder.path(), run));
        std::printf("run=%d create_ms=%.1f first_frame_ms=%.1f mpv_first_frame_ms=%.1f\n", run, ours.createMs,
                    ours.firstFrameMs, reference.back());
    }
    const double ourBest = best(first);
    const double mpvBest = best(reference);
    std::printf("create_ms=%.1f first_frame_ms=%.1f\n", best(create), ourBest);
    std::printf("mpv_first_frame_ms=%.1f ratio=%.2f\n", mpvBest, mpvBest > 0 ? ourBest / mpvBest : 0);
    return ourBest < 0 ? 1 : 0;
}

const RegisterKind registered(QStringLiteral("engine"),
                              BenchKind{QStringLiteral("engine URL"), runEngine,
                                        [](int& argc, char** argv) -> std::unique_ptr<QCoreApplication> {
                                            return std::make_unique<QApplication>(argc, argv);
                                        }});

}  // namespace
}  // namespace oxlen::bench
