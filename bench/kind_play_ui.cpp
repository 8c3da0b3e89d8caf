// oxlen-bench play-ui URL [RUNS]: what the user waits for when playing an item, against the
// engine alone. Our side is the application's root (its real QML in a real window, the player's
// page over it) with an M3U source of one item at URL: `playItem` of that item, timed to the
// player's first video frame on the screen. The engine side is `engine-open URL 0`: the engine and
// its video item in a settled window, timed from the open to the first frame on the screen. Each
// run starts a fresh process per side (which goes first alternates); each side's window is settled
// (500 ms idle) before the clock starts. Prints each run, the best of each side and last
// "ui/engine=<r>".
//
// oxlen-bench play-ui-open URL: one fresh process of our side: prints "frame_ms=<ms>".
#include "bench_kind.h"
#include "bench_stubs.h"
#include "bench_ui.h"

#include "core/models/app_session.h"
#include "core/services/app/app_controller.h"
#include "core/services/app/app_state.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/source_operations.h"
#include "core/services/playback/engine_names.h"
#include "core/services/playback/engine_player.h"
#include "features/player/player_pages.h"
#include "features/player/player_video_host.h"
#include "features/shell/app_root_view.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTimer>

#include <cstdio>

namespace oxlen::bench {
namespace {

bool spinUntil(const std::function<bool()>& done, int limitMs = 60000) {
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void idle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

PlayerVideoHost* findVideo(QQuickItem* item) {
    if (auto* host = qobject_cast<PlayerVideoHost*>(item)) return host;
    for (QQuickItem* child : item->childItems())
        if (PlayerVideoHost* found = findVideo(child)) return found;
    return nullptr;
}

MediaItemPtr onlyItem(LibraryFacade& library) {
    for (const SharedMediaList* list : {&library.live(), &library.movies()})
        if (*list && !(*list)->empty()) return (*list)->front();
    return nullptr;
}

int runPlayUiOpen(const KindArgs& args) {
    if (args.positional.size() != 1) {
        std::fprintf(stderr, "usage: oxlen-bench play-ui-open URL\n");
        return 2;
    }
    const QString url = args.positional[0];
    ControllerBench bench;
    QQuickWindow window;
    window.resize(1280, 800);
    auto root = std::make_unique<AppRootView>(bench.crashReporting, bench.environment());
    root->setParentItem(window.contentItem());
    root->setSize(QSizeF(1280, 800));
    root->start();
    window.show();
    AppController& controller = *root->controller();
    if (!spinUntil([&] { return controller.state().initialized(); })) return 1;
    QFuture<void> added =
        controller.sources().addM3uFile("#EXTM3U\n#EXTINF:-1,Bench\n" + url.toUtf8() + "\n", QStringLiteral("Bench"));
    if (!spinUntil([&] { return added.isFinished(); })) return 1;
    const MediaItemPtr item = onlyItem(controller.library());
    if (!item) return 1;
    QTemporaryDir cache;
    root->player()->setEngineFactory([&cache](const PlayerRoute& route) {
        EngineCreation creation;
        creation.cacheDir = cache.filePath(QStringLiteral("engine"));
        creation.extraOptions = {{engine::kAo, engine::kNull}};
        return EnginePlayer::forDevice(PlayerEngineConfig::forDevice(route.compatibleVideo),
                                       EnginePlayer::mpvEngineFactory(), creation);
    });
    idle(500);

    QElapsedTimer clock;
    double frameMs = -1;
    clock.start();
    QFuture<void> played = root->player()->playItem(item);
    PlayerVideoHost* host = nullptr;
    spinUntil([&] { return (host = findVideo(window.contentItem())) != nullptr; }, 10000);
    if (!host) {
        std::fprintf(stderr, "oxlen-bench: the player's page has no video\n");
        return 1;
    }
    QObject::connect(host, &PlayerVideoHost::framesPresentedChanged, host, [&] {
        if (frameMs < 0) frameMs = double(clock.nsecsElapsed()) / 1e6;
    });
    spinUntil([&] { return frameMs >= 0; });
    std::printf("frame_ms=%.1f\n", frameMs);
    std::fflush(stdout);
    root->player()->closeCurrent();
    spinUntil([&] { return played.isFinished(); }, 10000);
    idle(300);
    root.reset();
    return frameMs < 0 ? 1 : 0;
}

double childFrameMs(const QStringList& arguments) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(180000)) {
        child.kill();
        child.waitForFinished(5000);
        return -1;
    }
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("frame_ms=(-?[0-9.]+)")).match(out);
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

int runPlayUi(const KindArgs& args) {
    if (args.positional.isEmpty()) {
        std::fprintf(stderr, "usage: oxlen-bench play-ui URL [RUNS]\n");
        return 2;
    }
    const QString url = args.positional[0];
    const int runs = args.positional.size() > 1 ? args.positional[1].toInt() : 7;
    double ui = -1;
    double alone = -1;
    auto keep = [](double& best, double value) {
        if (value >= 0 && (best < 0 || value < best)) best = value;
    };
    for (int i = 0; i < runs; ++i) {
        double uiMs = -1;
        double engineMs = -1;
        const QStringList uiArgs = {QStringLiteral("play-ui-open"), url};
        const QStringList engineArgs = {QStringLiteral("engine-open"), url, QStringLiteral("0")};
        if (i % 2 == 0) {
            uiMs = childFrameMs(uiArgs);
            engineMs = childFrameMs(engineArgs);
        } else {
            engineMs = childFrameMs(engineArgs);
            uiMs = childFrameMs(uiArgs);
        }
        keep(ui, uiMs);
        keep(alone, engineMs);
        std::printf("run %d: ui_frame_ms=%.1f engine_frame_ms=%.1f\n", i + 1, uiMs, engineMs);
        std::fflush(stdout);
    }
    if (ui < 0 || alone <= 0) {
        std::fprintf(stderr, "oxlen-bench: a side showed no frame\n");
        return 1;
    }
    std::printf("best ui_frame_ms=%.1f engine_frame_ms=%.1f\n", ui, alone);
    std::printf("ui/engine=%.2f\n", ui / alone);
    return 0;
}

const RegisterKind registered(QStringLiteral("play-ui"),
                              BenchKind{QStringLiteral("play-ui URL [RUNS]"), runPlayUi, quickApplication});
const RegisterKind registeredOpen(QStringLiteral("play-ui-open"),
                                  BenchKind{QStringLiteral("play-ui-open URL"), runPlayUiOpen, quickApplication});

}  // namespace
}  // namespace oxlen::bench
