// oxlen-bench zap URL1 URL2 [RUNS]: a channel switch as the user waits for it, against the engine
// alone. Our side is the application's root (its real QML in a real window, the player's page over
// it) with an M3U source of two live channels, URL1 then URL2: URL1 plays, the window settles
// (500 ms idle), then the next-channel key (Page Down), timed to URL2's first frame on the screen
// (the switch gate, the replaced player and the new one's open included). The engine side is
// `engine-open URL2 0`. Each run starts a fresh process per side (which goes first alternates).
// After the switch our side also times a reconnect: URL2 playing to its end is a dropped live
// stream (a file server closes the connection there), timed from the player noticing the drop to
// the first frame of the reopen (its first delay is 1 s). Prints each run, the best of each side,
// "reconnect_ms=<best>" and last "zap/engine=<r>".
//
// oxlen-bench zap-open URL1 URL2: one fresh process of our side: "frame_ms=<ms> reconnect_ms=<ms>".
#include "bench_kind.h"
#include "bench_stubs.h"
#include "bench_ui.h"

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
#include <QKeyEvent>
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
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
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

int runZapOpen(const KindArgs& args) {
    if (args.positional.size() != 2) {
        std::fprintf(stderr, "usage: oxlen-bench zap-open URL1 URL2\n");
        return 2;
    }
    ControllerBench bench;
    QQuickWindow window;
    window.resize(1280, 800);
    auto root = std::make_unique<AppRootView>(bench.crashReporting, bench.environment());
    root->setParentItem(window.contentItem());
    root->setSize(QSizeF(1280, 800));
    root->start();
    window.show();
    window.requestActivate();
    AppController& controller = *root->controller();
    if (!spinUntil([&] { return controller.state().initialized(); })) return 1;
    const QByteArray playlist = "#EXTM3U\n#EXTINF:-1 tvg-id=\"one\" group-title=\"Zap\",One\n" +
                                args.positional[0].toUtf8() + "\n#EXTINF:-1 tvg-id=\"two\" group-title=\"Zap\",Two\n" +
                                args.positional[1].toUtf8() + "\n";
    QFuture<void> added = controller.sources().addM3uFile(playlist, QStringLiteral("Zap"));
    if (!spinUntil([&] { return added.isFinished(); })) return 1;
    const SharedMediaList& live = controller.library().live();
    if (!live || live->size() != 2) {
        std::fprintf(stderr, "oxlen-bench: the two addresses are not two live channels\n");
        return 1;
    }
    QTemporaryDir cache;
    root->player()->setEngineFactory([&cache](const PlayerRoute& route) {
        EngineCreation creation;
        creation.cacheDir = cache.filePath(QStringLiteral("engine"));
        creation.extraOptions = {{engine::kAo, engine::kNull}};
        return EnginePlayer::forDevice(PlayerEngineConfig::forDevice(route.compatibleVideo),
                                       EnginePlayer::mpvEngineFactory(), creation);
    });
    PlayerPages& pages = *root->player();
    QFuture<void> played = pages.playItem(live->front());
    PlayerVideoHost* host = nullptr;
    if (!spinUntil([&] { return (host = findVideo(window.contentItem())) && host->framesPresented() > 0; })) {
        std::fprintf(stderr, "oxlen-bench: the first channel shows no frame\n");
        return 1;
    }
    idle(500);

    // The switch: the key to the new player's first frame.
    PlayerSession* first = pages.current();
    QElapsedTimer clock;
    clock.start();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &press);
    QCoreApplication::sendEvent(&window, &release);
    if (pages.current() == first) {
        std::fprintf(stderr, "oxlen-bench: the key switched nothing (no focus in the player)\n");
        return 1;
    }
    PlayerSession* second = pages.current();
    if (!spinUntil([&] { return pages.current() == second && host->framesPresented() > 0; })) return 1;
    const double frameMs = double(clock.nsecsElapsed()) / 1e6;

    // The reconnect: URL2 ends, the player reopens it.
    double reconnectMs = -1;
    if (spinUntil([&] { return second->liveReconnecting(); }, 120000)) {
        clock.restart();
        const int attempt = second->currentAttempt();
        spinUntil([&] { return second->currentAttempt() != attempt; }, 10000);
        const int frames = host->framesPresented();
        if (spinUntil([&] { return host->framesPresented() > frames && second->openCompleted(); }, 30000))
            reconnectMs = double(clock.nsecsElapsed()) / 1e6;
    }
    std::printf("frame_ms=%.1f reconnect_ms=%.1f\n", frameMs, reconnectMs);
    std::fflush(stdout);
    pages.closeCurrent();
    spinUntil([&] { return played.isFinished(); }, 10000);
    idle(300);
    root.reset();
    return 0;
}

QString childOutput(const QStringList& arguments) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(300000)) {
        child.kill();
        child.waitForFinished(5000);
        return {};
    }
    return QString::fromUtf8(child.readAllStandardOutput());
}

double figure(const QString& out, const char* name) {
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("(?:^|\\s)%1=(-?[0-9.]+)").arg(QLatin1String(name))).match(out);
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

int runZap(const KindArgs& args) {
    if (args.positional.size() < 2) {
        std::fprintf(stderr, "usage: oxlen-bench zap URL1 URL2 [RUNS]\n");
        return 2;
    }
    const QString first = args.positional[0];
    const QString second = args.positional[1];
    const int runs = args.positional.size() > 2 ? args.positional[2].toInt() : 7;
    double zap = -1, alone = -1, reconnect = -1;
    auto keep = [](double& best, double value) {
        if (value >= 0 && (best < 0 || value < best)) best = value;
    };
    for (int i = 0; i < runs; ++i) {
        const QStringList zapArgs = {QStringLiteral("zap-open"), first, second};
        const QStringList engineArgs = {QStringLiteral("engine-open"), second, QStringLiteral("0")};
        QString zapOut, engineOut;
        if (i % 2 == 0) {
            zapOut = childOutput(zapArgs);
            engineOut = childOutput(engineArgs);
        } else {
            engineOut = childOutput(engineArgs);
            zapOut = childOutput(zapArgs);
        }
        const double zapMs = figure(zapOut, "frame_ms");
        const double reconnectMs = figure(zapOut, "reconnect_ms");
        const double engineMs = figure(engineOut, "frame_ms");
        keep(zap, zapMs);
        keep(alone, engineMs);
        keep(reconnect, reconnectMs);
        std::printf("run %d: zap_frame_ms=%.1f engine_frame_ms=%.1f reconnect_ms=%.1f\n", i + 1, zapMs, engineMs,
                    reconnectMs);
        std::fflush(stdout);
    }
    if (zap < 0 || alone <= 0) {
        std::fprintf(stderr, "oxlen-bench: a side showed no frame\n");
        return 1;
    }
    std::printf("best zap_frame_ms=%.1f engine_frame_ms=%.1f\n", zap, alone);
    std::printf("reconnect_ms=%.1f\n", reconnect);
    std::printf("zap/engine=%.2f\n", zap / alone);
    return 0;
}

const RegisterKind registered(QStringLiteral("zap"),
                              BenchKind{QStringLiteral("zap URL1 URL2 [RUNS]"), runZap, quickApplication});
const RegisterKind registeredOpen(QStringLiteral("zap-open"),
                                  BenchKind{QStringLiteral("zap-open URL1 URL2"), runZapOpen, quickApplication});

}  // namespace
}  // namespace oxlen::bench
