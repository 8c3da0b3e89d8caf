// oxlen-bench live-ui PLAYLIST URL [RUNS]: what the user waits for on the live tab, against the
// engine alone. Our side is the application's root (its real QML in a real window) with a copy of
// PLAYLIST whose addresses all play URL (each with a query of its own, so every entry stays a
// channel of its own) as the active source, on the live tab: a Right arrow in the grid, timed to
// the preview's first frame of the newly selected channel on the screen, less the preview's
// 800 ms start delay. The engine side is `engine-open URL 0`: the engine and its video item in a
// settled window, from the open to the first frame on the screen. Our side runs in one process
// (the playlist is added once); each engine run is a fresh process, before or after our run in
// turn. Our side settles after its frame, so that what it does then (the next preview's engine and
// item made ahead) neither runs beside the engine side nor is left for the next arrow. Prints each
// run, the best of each side, then "select_frame_ms" (the arrow to the frame that shows the moved
// selection) and "type_frame_ms" (a letter typed into the search to the next frame), medians of
// 20, and last "preview/engine=<r>".
#include "bench_kind.h"
#include "bench_stubs.h"
#include "bench_ui.h"

#include "core/services/app/app_controller.h"
#include "core/services/app/app_state.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/source_operations.h"
#include "features/desktop/desktop_shell_state.h"
#include "features/desktop/live/live_tv_screen_model.h"
#include "features/player/video_item.h"
#include "features/shell/app_root_view.h"
#include "features/shell/desktop_shell_models.h"
#include "features/shell/root_view_model.h"
#include "features/tv/engine_preview_spare.h"
#include "features/tv/tv_live_preview.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPointingDevice>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace oxlen::bench {
namespace {

bool spinUntil(const std::function<bool()>& done, int limitMs = 180000) {
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void key(QQuickWindow& window, int code, const QString& text = {}) {
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, code, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&window, &event);
    }
}

// The playlist with every address replaced by URL and a query of the entry's own.
QByteArray playingEverywhere(const QByteArray& playlist, const QString& url) {
    const QByteArray base = url.toUtf8() + (url.contains(u'?') ? "&ch=" : "?ch=");
    QByteArray out;
    out.reserve(playlist.size());
    qsizetype n = 0;
    for (const QByteArray& line : playlist.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty()) continue;
        out += trimmed.startsWith('#') ? trimmed : base + QByteArray::number(n++);
        out += '\n';
    }
    return out;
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

class LiveBench {
public:
    bool open(const QByteArray& playlist) {
        window.resize(1280, 800);
        root = std::make_unique<AppRootView>(bench.crashReporting, bench.environment());
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(1280, 800));
        root->start();
        if (!root->content()) return false;
        window.show();
        if (!spinUntil([&] { return root->model()->page() == RootViewModel::Page::AddSource; })) return false;
        QFuture<void> added = root->controller()->sources().addM3uFile(playlist, QStringLiteral("Bench"));
        if (!spinUntil([&] { return added.isFinished(); })) return false;
        try {
            added.waitForFinished();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "the add failed: %s\n", e.what());
            return false;
        }
        if (!spinUntil([&] { return root->desktopShell() && !root->controller()->state().isLoading(); })) return false;
        root->desktopShell()->shell()->select(1);
        if (!spinUntil([&] { return (screen = findItem(root.get(), QStringLiteral("desktop-live-screen"))); }))
            return false;
        model = screen->property("model").value<LiveTvScreenModel*>();
        if (!model || !model->preview()) return false;
        settle(3000);  // the add's saves and background work
        window.requestActivate();
        if (!spinUntil([&] { return window.isActive(); }, 5000))
            std::fprintf(stderr, "the window is not active: keys go to the screen's handler\n");
        // The user's way into the grid: a click on the selected channel's card.
        if (const MediaItemPtr first = model->current()) {
            if (QQuickItem* card = findItem(screen, QStringLiteral("desktop-channel-") + first->id())) {
                click(window, card);
                settle(600);  // past the double-click time
            }
        }
        if (!window.activeFocusItem() || window.activeFocusItem() == screen->window()->contentItem())
            QMetaObject::invokeMethod(screen, "forceActiveFocus");
        settle(200);
        return true;
    }

    qsizetype channels() const {
        const SharedMediaList& live = root->controller()->library().live();
        return live ? qsizetype(live->size()) : 0;
    }

    // A Right arrow, to the preview's first frame of the channel it selected.
    double arrowToPreviewMs() {
        TvLivePreview* preview = model->preview();
        const int before = model->currentIndex();
        double frameMs = -1;
        QElapsedTimer t;
        QPointer<VideoItem> watched;
        QMetaObject::Connection presented;
        auto watch = [&] {
            auto* video = qobject_cast<VideoItem*>(preview->video());
            if (!video || video == watched) return;
            watched = video;
            QObject::disconnect(presented);
            presented = QObject::connect(video, &VideoItem::firstFramePresented, video, [&] {
                if (frameMs < 0) frameMs = double(t.nsecsElapsed()) / 1e6;
            });
        };
        const QMetaObject::Connection changed =
            QObject::connect(preview, &TvLivePreview::sessionChanged, preview, watch);
        t.start();
        arrow(Qt::Key_Right);
        const bool moved = model->currentIndex() != before;
        const bool shown = moved && spinUntil([&] { return frameMs >= 0; }, 60000);
        QObject::disconnect(changed);
        QObject::disconnect(presented);
        if (!moved) std::fprintf(stderr, "the arrow did not move the selection (at %d)\n", before);
        return shown ? frameMs - TvLivePreview::kStartDelayMs : -1;
    }

    // An arrow as the window delivers it; without an active window (no window manager) the
    // screen's key handler gets it as its view would pass it on.
    void arrow(int code) {
        const int before = model->currentIndex();
        key(window, code);
        if (model->currentIndex() != before) return;
        // The focus sits where the arrow does not reach the grid: the screen's handler gets it as
        // its view passes it on.
        model->onKey(code, true, false, false, false);
        model->onKey(code, false, false, false, false);
        if (!reportedDirect_) {
            reportedDirect_ = true;
            QQuickItem* focus = window.activeFocusItem();
            std::fprintf(stderr, "arrows go to the screen's handler directly (focus on %s)\n",
                         focus ? qPrintable(focus->objectName()) : "nothing");
        }
    }

    // From an input event to the next frame on the screen.
    double toNextFrameMs(const std::function<void()>& input) {
        QElapsedTimer t;
        double last = -1;
        bool timing = true;
        const QMetaObject::Connection swapped = QObject::connect(
            &window, &QQuickWindow::frameSwapped, &window,
            [&] {
                if (!timing) return;
                timing = false;
                last = double(t.nsecsElapsed()) / 1e6;
            },
            Qt::DirectConnection);
        t.start();
        input();
        spinUntil([&] { return !timing; }, 10000);
        QObject::disconnect(swapped);
        return last;
    }

    double selectFrameMs(int times) {
        std::vector<double> values;
        for (int i = 0; i < times; ++i) {
            settle(120);
            const int code = i % 2 == 0 ? Qt::Key_Right : Qt::Key_Left;
            values.push_back(toNextFrameMs([&] { arrow(code); }));
        }
        return median(values);
    }

    double typeFrameMs(int times) {
        QQuickItem* search = findItem(screen, QStringLiteral("desktop-live-search"));
        if (!search) return -1;
        QMetaObject::invokeMethod(search, "forceActiveFocus");
        settle(200);
        std::vector<double> values;
        for (int i = 0; i < times; ++i) {
            settle(150);
            const bool typed = window.activeFocusItem() == search;
            values.push_back(toNextFrameMs([&] {
                if (typed)
                    key(window, Qt::Key_C, QStringLiteral("c"));
                else
                    search->setProperty("text", QStringLiteral("c"));
            }));
            settle(150);
            if (typed)
                key(window, Qt::Key_Backspace);
            else
                search->setProperty("text", QString());
        }
        return median(values);
    }

    void close() {
        settle(500);
        root.reset();
    }

    ControllerBench bench;
    QQuickWindow window;
    std::unique_ptr<AppRootView> root;
    QQuickItem* screen = nullptr;
    LiveTvScreenModel* model = nullptr;
    bool reportedDirect_ = false;
};

int runLiveUi(const KindArgs& args) {
    if (args.positional.size() < 2) {
        std::fprintf(stderr, "usage: oxlen-bench live-ui PLAYLIST URL [RUNS]\n");
        return 2;
    }
    const QString url = args.positional[1];
    const QByteArray playlist = playingEverywhere(readFileOrExit(args.positional[0]), url);
    const int runs = args.positional.size() > 2 ? args.positional[2].toInt() : 7;

    LiveBench live;
    if (!live.open(playlist)) {
        std::fprintf(stderr, "the live tab did not show\n");
        return 1;
    }
    std::printf("channels=%lld\n", static_cast<long long>(live.channels()));
    // The first channel's preview first, so every run starts from a playing preview.
    if (!spinUntil([&] { return live.model->preview()->ready(); }, 60000))
        std::fprintf(stderr, "the first preview did not play\n");

    double ours = -1;
    double alone = -1;
    auto keep = [](double& best, double value) {
        if (value >= 0 && (best < 0 || value < best)) best = value;
    };
    const QStringList engineArgs = {QStringLiteral("engine-open"), url, QStringLiteral("0")};
    for (int i = 0; i < runs; ++i) {
        double engineMs = -1;
        if (i % 2 == 1) engineMs = childFrameMs(engineArgs);
        settle(500);
        const double previewMs = live.arrowToPreviewMs();
        // What follows our frame (the next preview's engine made ahead) is done before the engine
        // side runs, and before our next arrow.
        settle(EnginePreviewSpare::kPrepareDelayMs + 1000);
        if (i % 2 == 0) engineMs = childFrameMs(engineArgs);
        keep(ours, previewMs);
        keep(alone, engineMs);
        std::printf("run %d: preview_frame_ms=%.1f engine_frame_ms=%.1f\n", i + 1, previewMs, engineMs);
        std::fflush(stdout);
    }
    QMetaObject::invokeMethod(live.screen, "forceActiveFocus");
    const double selectMs = live.selectFrameMs(20);
    const double typeMs = live.typeFrameMs(20);
    live.close();
    if (ours < 0 || alone <= 0) {
        std::fprintf(stderr, "oxlen-bench: a side showed no frame\n");
        return 1;
    }
    std::printf("best preview_frame_ms=%.1f engine_frame_ms=%.1f\n", ours, alone);
    std::printf("select_frame_ms=%.1f\ntype_frame_ms=%.1f\n", selectMs, typeMs);
    std::printf("preview/engine=%.2f\n", ours / alone);
    return 0;
}

const RegisterKind registered(QStringLiteral("live-ui"),
                              BenchKind{QStringLiteral("live-ui PLAYLIST URL [RUNS]"), runLiveUi, quickApplication});

}  // namespace
}  // namespace oxlen::bench
