// oxlen-bench shell PLAYLIST [RUNS]: the desktop shell of the program (its root, QML and view-
// models over the real controller) in a window on the current X display, every tab visited. In
// one run: the time on the UI thread of a controller notification that changes nothing the shell
// shows (the notification an operation sends, with every domain named, and the events it posts),
// once the adds' background work has ended,
// best of RUNS (9), with an active source whose catalog is empty (one channel: a playlist without
// entries cannot be added) and then with PLAYLIST as the active catalog; then the time from a click on a sidebar entry
// to the next frame on the screen, median of 20. Prints "empty_notify_ms", "notify_ms", "tab_switch_ms" and, last,
// "notify/empty=<r>": a notification must not cost in proportion to the catalog.
#include "bench_kind.h"
#include "bench_stubs.h"
#include "bench_ui.h"

#include "core/services/app/app_controller.h"
#include "core/services/app/app_state.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/source_operations.h"
#include "features/desktop/desktop_shell_state.h"
#include "features/shell/app_root_view.h"
#include "features/shell/desktop_shell_models.h"
#include "features/shell/root_view_model.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace oxlen::bench {
namespace {

bool spinUntil(const std::function<bool()>& done, int limitMs = 120000) {
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

bool waitFor(QFuture<void> future) {
    const bool done = spinUntil([&] { return future.isFinished(); });
    if (!done) return false;
    try {
        future.waitForFinished();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return false;
    }
    return true;
}

class ShellBench {
public:
    bool open() {
        window.resize(1280, 800);
        root = std::make_unique<AppRootView>(bench.crashReporting, bench.environment());
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(1280, 800));
        root->start();
        if (!root->content()) return false;
        window.show();
        return spinUntil([&] { return root->model()->page() == RootViewModel::Page::AddSource; });
    }

    bool add(const QByteArray& playlist, const QString& name) {
        if (!waitFor(root->controller()->sources().addM3uFile(playlist, name))) return false;
        if (!spinUntil([&] { return shellShown() && !root->controller()->state().isLoading(); })) return false;
        // Every tab built, then Home again.
        DesktopShellState& shell = *root->desktopShell()->shell();
        for (int tab = DesktopShellState::kTabCount - 1; tab >= 0; --tab) {
            shell.select(tab);
            settle(50);
        }
        // The add's saves and background work end first: they run on this loop too.
        settle(3000);
        return true;
    }

    // The notification, told directly as an operation tells it, and everything it posts.
    double notifyMs(int runs) {
        auto& state = const_cast<AppState&>(root->controller()->state());
        double best = -1;
        for (int i = 0; i < runs; ++i) {
            settle(30);
            QElapsedTimer t;
            t.start();
            state.notify(AppState::kAllDomains);
            QCoreApplication::sendPostedEvents();
            const double ms = double(t.nsecsElapsed()) / 1e6;
            if (std::getenv("OXLEN_BENCH_STEPS")) std::fprintf(stderr, "notify %d: %.3f ms\n", i + 1, ms);
            if (best < 0 || ms < best) best = ms;
        }
        return best;
    }

    double tabSwitchMs(int switches) {
        std::vector<double> times;
        QElapsedTimer t;
        bool timing = false;
        double last = 0;
        QObject::connect(
            &window, &QQuickWindow::frameSwapped, &window,
            [&] {
                if (!timing) return;
                timing = false;
                last = double(t.nsecsElapsed()) / 1e6;
            },
            Qt::DirectConnection);
        const int order[] = {1, 2, 3, 6, 4, 5, 0};
        for (int i = 0; i < switches; ++i) {
            settle(100);
            QQuickItem* entry = findItem(root.get(), QStringLiteral("desktop-nav-%1").arg(order[i % 7]));
            if (!entry) return -1;
            t.start();
            timing = true;
            click(window, entry);
            if (!spinUntil([&] { return !timing; }, 10000)) return -1;
            times.push_back(last);
        }
        return median(times);
    }

    qsizetype catalogSize() {
        LibraryFacade& library = root->controller()->library();
        qsizetype count = 0;
        for (const SharedMediaList& list : {library.live(), library.movies(), library.series()})
            count += list ? qsizetype(list->size()) : 0;
        return count;
    }

    void close() {
        settle(1000);
        root.reset();
    }

private:
    bool shellShown() {
        QQuickItem* shell = findItem(root.get(), QStringLiteral("desktop-shell"));
        return shell && shell->isVisible() && root->desktopShell();
    }

    ControllerBench bench;
    QQuickWindow window;
    std::unique_ptr<AppRootView> root;
};

int runShell(const KindArgs& args) {
    if (args.positional.isEmpty()) {
        std::fprintf(stderr, "usage: oxlen-bench shell PLAYLIST [RUNS]\n");
        return 2;
    }
    const QByteArray playlist = readFileOrExit(args.positional[0]);
    const int runs = args.positional.size() > 1 ? args.positional[1].toInt() : 9;

    ShellBench shell;
    if (!shell.open()) {
        std::fprintf(stderr, "the shell did not show\n");
        return 1;
    }
    // A playlist without entries cannot be added: the empty side holds one channel.
    if (!shell.add("#EXTM3U\n#EXTINF:-1,One\nhttp://127.0.0.1:9/one.ts\n", QStringLiteral("Empty"))) {
        std::fprintf(stderr, "the one-channel playlist was not added\n");
        return 1;
    }
    const double empty = shell.notifyMs(runs);
    std::printf("empty_notify_ms=%.3f\n", empty);
    std::fflush(stdout);
    if (!shell.add(playlist, QStringLiteral("Playlist"))) {
        std::fprintf(stderr, "the playlist was not added\n");
        return 1;
    }
    std::printf("items=%lld\n", static_cast<long long>(shell.catalogSize()));
    const double full = shell.notifyMs(runs);
    std::printf("notify_ms=%.3f\n", full);
    std::printf("tab_switch_ms=%.1f\n", shell.tabSwitchMs(20));
    std::printf("notify/empty=%.2f\n", empty > 0 ? full / empty : -1.0);
    std::fflush(stdout);
    shell.close();
    return 0;
}

const RegisterKind registered(QStringLiteral("shell"),
                              BenchKind{QStringLiteral("shell PLAYLIST [RUNS]"), runShell, quickApplication});

}  // namespace
}  // namespace oxlen::bench
