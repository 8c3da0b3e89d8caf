// oxlen-bench play-ui URL [RUNS]: what the user waits for when playing an item, against the
// engine alone. Our side is the application's root (its real QML in a real window, the player's
// page over it) with an M3U source of one item at URL: `playItem` of that item, timed to the
// player's first video frame on the screen. The engine side is `engine-open URL 0`: the engine and
// its video item in a settled window, timed from the open to the first frame on the screen. Each
// run starts a fresh process per side (which goes first alternates); each side's window is settled
// (500 ms idle) before the clock starts. Prints each run, the best of each side and last
// "ui/engine=<r>".
//
// oxlen-bench play-ui-open URL: one fresh process of our side: prints "frame_ms=<ms>". With
// OXLEN_BENCH_STEPS set it also prints when each step of the open happened ("steps:": the session
// made, the page built, "loadfile" issued, the file loaded, the first swap, the video's first
// frame) and the window's frames of the first 300 ms ("frames:"); play-ui passes both lines on,
// with the engine side's own line.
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

#include <QLoggingCategory>
#include <QMutex>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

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

// When each step of the open happened, in ms since `playItem`: the first time each name is noted.
class StepTrace {
public:
    explicit StepTrace(const QElapsedTimer& clock) : clock_(clock) {}
    void note(const char* name) {
        for (const auto& [seen, ms] : steps_)
            if (std::strcmp(seen, name) == 0) return;
        steps_.emplace_back(name, double(clock_.nsecsElapsed()) / 1e6);
    }
    // From another thread: only the time, noted on the event loop later.
    std::atomic<qint64>& slot() { return renderSlot_; }
    void takeSlot(const char* name) {
        const qint64 ns = renderSlot_.load();
        if (ns >= 0) steps_.emplace_back(name, double(ns) / 1e6);
    }
    void print() const {
        std::vector<std::pair<const char*, double>> sorted = steps_;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
        std::printf("steps:");
        for (const auto& [name, ms] : sorted) std::printf(" %s=%.1f", name, ms);
        std::printf("\n");
    }

private:
    const QElapsedTimer& clock_;
    std::vector<std::pair<const char*, double>> steps_;
    std::atomic<qint64> renderSlot_{-1};
};

// The window's frames in the first 300 ms: 'p' polish (UI thread), 's' and 'S' the start and end
// of the synchronisation, 'w' the swap (render thread).
class FrameTrace {
public:
    void note(char what, const QElapsedTimer& clock) {
        if (!clock.isValid()) return;
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        if (ms > 300) return;
        QMutexLocker lock(&mutex_);
        events_.emplace_back(what, ms);
    }
    void print() {
        QMutexLocker lock(&mutex_);
        std::printf("frames:");
        for (const auto& [what, ms] : events_) std::printf(" %c%.1f", what, ms);
        std::printf("\n");
    }

private:
    QMutex mutex_;
    std::vector<std::pair<char, double>> events_;
};

StepTrace* activeTrace = nullptr;
QtMessageHandler earlierHandler = nullptr;

// The engine's debug line when it issues "loadfile"; its text (the address) is not kept.
void traceMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (activeTrace && type == QtDebugMsg && context.category && std::strcmp(context.category, "oxlen.playback") == 0) {
        if (message.startsWith(QLatin1String("opening"))) activeTrace->note("loadfile");
        return;
    }
    if (earlierHandler) earlierHandler(type, context, message);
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
    StepTrace trace(clock);
    FrameTrace frames;
    double frameMs = -1;
    PlayerPages& pages = *root->player();
    // The steps are traced only when asked for: the tracing itself takes time on the event loop.
    const bool steps = qEnvironmentVariableIsSet("OXLEN_BENCH_STEPS");
    if (steps) {
        // After the page's own connections: the page is built when this runs.
        QObject::connect(&pages, &PlayerPages::currentChanged, &pages, [&] {
            if (!pages.current()) return;
            trace.note("session");
            if (findVideo(window.contentItem())) trace.note("page");
            QObject::connect(pages.current(), &PlayerSession::changed, &pages, [&] { trace.note("session_changed"); });
            EnginePlayer* engine = pages.current()->engine();
            if (!engine) return;
            QObject::connect(engine, &EnginePlayer::fileLoaded, &pages, [&] { trace.note("file_loaded"); });
            QObject::connect(engine, &EnginePlayer::playbackRestarted, &pages, [&] { trace.note("restart"); });
        });
        QObject::connect(
            &window, &QQuickWindow::frameSwapped, &window,
            [&] {
                qint64 none = -1;
                trace.slot().compare_exchange_strong(none, clock.nsecsElapsed());
                frames.note('w', clock);
            },
            Qt::DirectConnection);
        QObject::connect(&window, &QQuickWindow::afterAnimating, &window, [&] { frames.note('p', clock); });
        QObject::connect(
            &window, &QQuickWindow::beforeSynchronizing, &window, [&] { frames.note('s', clock); },
            Qt::DirectConnection);
        QObject::connect(
            &window, &QQuickWindow::afterSynchronizing, &window, [&] { frames.note('S', clock); },
            Qt::DirectConnection);
        QLoggingCategory::setFilterRules(QStringLiteral("oxlen.playback.debug=true"));
        activeTrace = &trace;
        earlierHandler = qInstallMessageHandler(traceMessages);
    }
    clock.start();
    QFuture<void> played = pages.playItem(item);
    trace.note("play_item");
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
    activeTrace = nullptr;
    std::printf("frame_ms=%.1f\n", frameMs);
    if (steps) {
        trace.takeSlot("first_swap");
        trace.note("video_frame");
        trace.print();
        frames.print();
    }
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
    const QRegularExpressionMatch steps =
        QRegularExpression(QStringLiteral("^steps:.*$"), QRegularExpression::MultilineOption).match(out);
    if (steps.hasMatch()) std::printf("  %s\n", qPrintable(steps.captured(0)));
    const QRegularExpressionMatch frames =
        QRegularExpression(QStringLiteral("^frames:.*$"), QRegularExpression::MultilineOption).match(out);
    if (frames.hasMatch()) std::printf("  %s\n", qPrintable(frames.captured(0)));
    if (qEnvironmentVariableIsSet("OXLEN_BENCH_STEPS") && out.contains(QLatin1String("restart_ms")))
        std::printf("  engine: %s", qPrintable(out));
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
