// oxlen-bench catalog-ui PLAYLIST: the program's shell (its root, QML and view-models over the real
// controller) in a window on the current X display, with PLAYLIST normalised and active. Best of 7:
// the Movies tab's first visit (a new shell each run) from the click to the first frame with its
// tiles, against a bare GridView of the same cell size over a plain list model of the same titles
// (a title on a flat tile) in the same window, over the same shell; the median frame time of 200
// frames of wheel scrolling of each (from the view's step to the frame that shows it); the search
// palette from its pause's end for "haber spor" to the first frame of its results, against the
// plain search over the same catalog, the two taking turns, each run after the event loop idled
// (the palette closed and opened again, the query typed again).
// Prints "tab_ms", "bare_tab_ms", "scroll_ms", "bare_scroll_ms", "palette_ms", "search_ms",
// "palette/search=<p>" and, last, "grid/bare=<r>" (the larger of the two grid ratios).
#include "bench_kind.h"
#include "bench_stubs.h"
#include "bench_ui.h"

#include "core/services/app/app_controller.h"
#include "core/services/app/app_state.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/source_operations.h"
#include "core/services/catalog/search_text.h"
#include "core/util/one_shot_timer.h"
#include "core/util/timers.h"
#include "features/desktop/desktop_shell_state.h"
#include "features/search/search_opening.h"
#include "features/search/search_palette_model.h"
#include "features/shell/app_root_view.h"
#include "features/shell/desktop_shell_models.h"
#include "features/shell/root_view_model.h"
#include "l10n/app_localizations.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QPropertyAnimation>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringListModel>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>
#include <mutex>
#include <vector>

namespace oxlen::bench {
namespace {

using Clock = std::chrono::steady_clock;

double sinceMs(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

bool spinUntil(const std::function<bool()>& done, int limitMs = 60000) {
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

QQuickItem* findItem(QQuickItem* root, const std::function<bool(QQuickItem*)>& match) {
    if (!root) return nullptr;
    if (match(root)) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, match)) return found;
    return nullptr;
}

QQuickItem* named(QQuickItem* root, const QString& name) {
    return findItem(root, [&](QQuickItem* i) { return i->objectName() == name; });
}

// One notch of a mouse wheel, stamped as the window system stamps its events: a view takes the
// notch's speed from the time since the last one and drops a notch of the same millisecond.
void wheel(QQuickWindow& window, QQuickItem* item) {
    static QElapsedTimer clock;
    static quint64 last = 0;
    if (!clock.isValid()) clock.start();
    last = std::max(last + 1, quint64(clock.elapsed()) + 1);
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QWheelEvent event(at, window.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    event.setTimestamp(last);
    QCoreApplication::sendEvent(&window, &event);
}

// The real timers, noting when a delay of the palette's pause ends.
class StampingTimers final : public Timers {
public:
    std::unique_ptr<OneShotTimer> oneShot() override { return std::make_unique<Stamping>(*this); }
    Clock::time_point pauseEnded{};

private:
    class Stamping final : public OneShotTimer {
    public:
        explicit Stamping(StampingTimers& owner) : owner_(owner) {}
        void arm(int delayMs, std::function<void()> fire) override {
            inner_.arm(delayMs, [this, delayMs, fire = std::move(fire)] {
                if (delayMs == SearchPaletteModel::kDebounceMs) owner_.pauseEnded = Clock::now();
                fire();
            });
        }
        void disarm() override { inner_.disarm(); }
        bool isArmed() const override { return inner_.isArmed(); }

    private:
        StampingTimers& owner_;
        QtOneShotTimer inner_;
    };
};

// The frames of the window as the render thread swaps them. A frame shows the items' state only
// when the render thread synchronised with the UI thread before drawing it; frames of animators
// alone (drawn on the render thread, as often as it can while one runs) show nothing new, so a
// change counts as drawn at the first swap after the first synchronisation that follows it.
struct FrameClock {
    std::atomic<int> count{0};                                // frames swapped
    std::atomic<int> syncs{0};                                // synchronisations with the UI thread
    std::atomic<int> after{std::numeric_limits<int>::max()};  // the synchronisation waited past
    std::atomic<Clock::rep> shown{0};                         // the swap after it, 0 until then
    std::mutex swapsLock;
    std::vector<std::pair<int, Clock::time_point>> swaps;  // while logging: the syncs before each swap
    bool logging = false;
    std::atomic<Clock::rep> lastFrame{0};  // the last polish or swap

    void watch(QQuickWindow& window) {
        QObject::connect(
            &window, &QQuickWindow::afterSynchronizing, &window, [this] { ++syncs; }, Qt::DirectConnection);
        QObject::connect(
            &window, &QQuickWindow::afterAnimating, &window,
            [this] { lastFrame = Clock::now().time_since_epoch().count(); }, Qt::DirectConnection);
        QObject::connect(
            &window, &QQuickWindow::frameSwapped, &window,
            [this] {
                ++count;
                lastFrame = Clock::now().time_since_epoch().count();
                if (syncs.load() > after.load() && shown.load() == 0) shown = Clock::now().time_since_epoch().count();
                const std::lock_guard lock(swapsLock);
                if (logging) swaps.emplace_back(syncs.load(), Clock::now());
            },
            Qt::DirectConnection);
    }
    // The time of the first frame showing the items as they are when `ready` holds. The UI thread
    // waits while the render thread synchronises, so no synchronisation is under way here.
    bool frameAfter(const std::function<bool()>& ready, Clock::time_point& at) {
        if (!spinUntil(ready)) return false;
        return nextFrame(at);
    }
    // The time of the first frame showing the items as they are now.
    bool nextFrame(Clock::time_point& at) {
        shown = 0;
        after = syncs.load();
        const bool drawn = spinUntil([&] { return shown.load() != 0; }, 10000);
        after = std::numeric_limits<int>::max();
        if (drawn) at = Clock::time_point(Clock::duration(shown.load()));
        return drawn;
    }
    // Waits until no frame was polished or swapped for a while (at most 200 ms): a change after it
    // asks for its frame afresh. At a random moment the window system's pause before an asked frame
    // (a few milliseconds) may already be under way for something else (a skeleton's shimmer steps
    // about 30 times a second), and the change's frame then comes early.
    void quiet() {
        const auto since = [&] { return Clock::now() - Clock::time_point(Clock::duration(lastFrame.load())); };
        QDeadlineTimer deadline(200);
        while (!deadline.hasExpired() && since() < std::chrono::milliseconds(6))
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    void logSwaps(bool on) {
        const std::lock_guard lock(swapsLock);
        logging = on;
        swaps.clear();
    }
    // With the swaps logged: the time of the first swap after synchronisation `sync` + 1, which
    // may have come already.
    bool swapAfter(int sync, Clock::time_point& at) {
        return spinUntil(
            [&] {
                const std::lock_guard lock(swapsLock);
                for (const auto& [synced, when] : swaps)
                    if (synced > sync) {
                        at = when;
                        return true;
                    }
                return false;
            },
            10000);
    }
};

// Brings the window's render loop to the pacing it keeps for the rest of the process. A threaded
// loop whose frames come faster than half the display's period takes its swaps for a display
// without vsync and from then on drives animations (a wheel's scroll among them) by a system
// timer. Left alone it switches in the middle of whichever side first draws fast frames, and the
// two sides are then timed under different pacing; so both are timed after the switch.
void settlePacing(QQuickWindow& window) {
    QQuickItem mover(window.contentItem());
    QPropertyAnimation move(&mover, "x");
    move.setStartValue(0.0);
    move.setEndValue(100.0);
    move.setDuration(1000);
    move.start();
    settle(600);
    int polishes = 0;
    const QMetaObject::Connection counted =
        QObject::connect(&window, &QQuickWindow::afterAnimating, &window, [&] { ++polishes; });
    settle(320);
    QObject::disconnect(counted);
    move.stop();
    // A timer of the display's period gives 20 steps in 320 ms; frames as fast as they draw, more.
    if (polishes > 30) std::fprintf(stderr, "the render loop has not switched to its animation timer\n");
}

class CatalogUiBench {
public:
    CatalogUiBench() {
        window.resize(1280, 800);
        frames.watch(window);
        window.show();
        settlePacing(window);
    }

    AppEnvironment environment() {
        AppEnvironment env = bench.environment();
        env.timers = &timers;
        return env;
    }

    // A root over the stored state; with `playlist`, added first.
    bool openRoot(const QByteArray* playlist) {
        root = std::make_unique<AppRootView>(bench.crashReporting, environment());
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(1280, 800));
        root->start();
        if (!root->content()) return false;
        if (playlist) {
            if (!spinUntil([&] { return root->model()->page() == RootViewModel::Page::AddSource; })) return false;
            QFuture<void> added = root->controller()->sources().addM3uFile(*playlist, QStringLiteral("Playlist"));
            if (!spinUntil([&] { return added.isFinished(); })) return false;
            try {
                added.waitForFinished();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "the add failed: %s\n", e.what());
                return false;
            }
        }
        const bool shown = spinUntil([&] {
            QQuickItem* shell = named(root.get(), QStringLiteral("desktop-shell"));
            return shell && shell->isVisible() && root->desktopShell() && !root->controller()->state().isLoading();
        });
        if (!shown)
            std::fprintf(stderr, "page %d, initialized %d, loading %d\n", int(root->model()->page()),
                         int(root->controller()->state().initialized()), int(root->controller()->state().isLoading()));
        return shown;
    }

    // The root's content made again: a new shell, on Home, whose tabs are not built yet.
    bool newShell() {
        QQuickItem* content = named(root.get(), QStringLiteral("root-content"));
        if (!content) return false;
        content->setProperty("active", false);
        settle(300);
        // The old shell goes as it would in the program's event loop; the loops here only process
        // events, which leaves what was deleted later alive (its skeletons holding the shimmer,
        // whose steps then draw frames under the next visit).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        content->setProperty("active", true);
        return spinUntil([&] {
            QQuickItem* shell = named(root.get(), QStringLiteral("desktop-shell"));
            return shell && shell->isVisible() && root->desktopShell() &&
                   !named(root.get(), QStringLiteral("desktop-catalog-grid"));
        });
    }

    bool tiles() const {
        return findItem(root.get(), [](QQuickItem* i) {
                   return i->objectName().startsWith(QStringLiteral("desktop-catalog-item-")) && i->isVisible();
               }) != nullptr;
    }

    // Click to the first frame with tiles.
    double visitMovies() {
        settle(500);
        QQuickItem* entry = named(root.get(), QStringLiteral("desktop-nav-%1").arg(int(DesktopShellState::Movies)));
        if (!entry) return -1;
        frames.quiet();
        const Clock::time_point start = Clock::now();
        click(window, entry);
        Clock::time_point drawn;
        if (!frames.frameAfter([&] { return tiles(); }, drawn)) {
            std::fprintf(stderr, "tab %d, grid %p\n", root->desktopShell()->shell()->tab(),
                         static_cast<void*>(named(root.get(), QStringLiteral("desktop-catalog-grid"))));
            findItem(root.get(), [](QQuickItem* i) {
                if (i->objectName().startsWith(QStringLiteral("desktop-catalog")) ||
                    i->objectName().contains(QStringLiteral("catalog")))
                    std::fprintf(stderr, "  %s visible=%d\n", qPrintable(i->objectName()), i->isVisible());
                return false;
            });
            return -1;
        }
        return sinceMs(start, drawn);
    }

    // The frame time of each of 200 wheel notches: from the view's first step after the notch (on
    // the UI thread, where the view lays out and makes the rows coming in) to the swap of the first
    // frame synchronised after that step. Frames drawn for anything else (a picture or a monogram
    // arriving) and the animation timer's period stay out of it.
    double scroll(QQuickItem* grid) {
        auto* content = grid->property("contentItem").value<QQuickItem*>();
        if (!content) return -1;
        int stepSync = -1;
        Clock::time_point stepped;
        const QMetaObject::Connection steps = QObject::connect(content, &QQuickItem::yChanged, content, [&] {
            if (stepSync >= 0) return;
            stepSync = frames.syncs.load();
            stepped = Clock::now();
        });
        std::vector<double> times;
        frames.logSwaps(true);
        for (int i = 0; i < 200; ++i) {
            stepSync = -1;
            wheel(window, grid);
            Clock::time_point drawn;
            if (!spinUntil([&] { return stepSync >= 0; }, 10000) || !frames.swapAfter(stepSync, drawn)) {
                std::fprintf(stderr, "no frame after wheel %d (contentY %.0f, frames %d, syncs %d)\n", i,
                             grid->property("contentY").toDouble(), frames.count.load(), frames.syncs.load());
                times.clear();
                break;
            }
            times.push_back(sinceMs(stepped, drawn));
        }
        frames.logSwaps(false);
        QObject::disconnect(steps);
        // At rest, so that its slowing down draws no frames under what comes next.
        spinUntil([&] { return !grid->property("moving").toBool(); }, 10000);
        return times.empty() ? -1 : median(times);
    }

    QStringList titles() {
        QStringList out;
        const SharedMediaList movies = root->controller()->library().visibleOfKind(MediaKind::movie);
        if (movies)
            for (const MediaItemPtr& item : *movies) out << item->name();
        return out;
    }

    // A bare grid of the same cells and place over the titles: made to its first frame, then
    // scrolled. The shell stays drawn around it as around the tab's grid; only the tab is hidden.
    std::pair<double, double> bare(QStringListModel& model, const QRectF& place, double cellWidth, double cellHeight,
                                   int runs) {
        QQmlComponent component(root->engine());
        component.setData(R"(
import QtQuick
GridView {
    id: view
    property real cellW
    property real cellH
    cellWidth: cellW
    cellHeight: cellH
    clip: true
    delegate: Rectangle {
        required property string display
        width: view.cellWidth - 13
        height: view.cellHeight - 10
        color: "#1a1c22"
        radius: 6
        Text {
            anchors.bottom: parent.bottom
            color: "white"
            text: parent.display
        }
    }
}
)",
                          QUrl());
        double best = -1;
        double scrolled = -1;
        QQuickItem* tab = named(root.get(), QStringLiteral("desktop-catalog-movie"));
        if (!tab) return {-1, -1};
        tab->setVisible(false);
        for (int run = 0; run < runs; ++run) {
            settle(300);
            frames.quiet();
            const Clock::time_point start = Clock::now();
            auto* view = qobject_cast<QQuickItem*>(component.beginCreate(root->engine()->rootContext()));
            if (!view) {
                std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
                return {-1, -1};
            }
            view->setProperty("cellW", cellWidth);
            view->setProperty("cellH", cellHeight);
            view->setProperty("model", QVariant::fromValue(&model));
            view->setParentItem(window.contentItem());
            view->setPosition(place.topLeft());
            view->setSize(place.size());
            component.completeCreate();
            Clock::time_point drawn;
            const bool ok = frames.frameAfter(
                [&] { return findItem(view, [](QQuickItem* i) { return i->property("display").isValid(); }); }, drawn);
            if (ok) {
                const double ms = sinceMs(start, drawn);
                if (best < 0 || ms < best) best = ms;
            }
            if (run == runs - 1) scrolled = scroll(view);
            delete view;
        }
        tab->setVisible(true);
        return {best, scrolled};
    }

    SearchPaletteModel* openPalette() {
        root->desktopShell()->shell()->openSearch();
        QQuickItem* card = nullptr;
        if (!spinUntil([&] { return (card = named(window.contentItem(), "desktop-search-palette")) != nullptr; }))
            return nullptr;
        for (QQuickItem* at = card; at; at = at->parentItem())
            if (auto* model = qvariant_cast<SearchPaletteModel*>(at->property("model"))) return model;
        return nullptr;
    }

    double palette(const QString& query) {
        settle(300);
        SearchPaletteModel* model = openPalette();
        if (!model) return -1;
        settle(300);
        timers.pauseEnded = {};
        model->textChanged(query);
        Clock::time_point drawn;
        if (!frames.frameAfter([&] { return timers.pauseEnded != Clock::time_point{} && model->rows() > 0; }, drawn))
            return -1;
        const double ms = sinceMs(timers.pauseEnded, drawn);
        model->close();
        spinUntil([&] { return !root->searchOpening()->isOpen(); }, 10000);
        return ms;
    }

    // One search after the loop idled as long as before the palette's: the same warmth.
    double plainSearch(const QString& query) {
        const SharedMediaList items = root->controller()->library().visibleCatalog();
        const AppLocalizations& l10n = appLocalizationsFor(AppLanguage::en);
        settle(300);
        const Clock::time_point start = Clock::now();
        const QStringList tokens = searchTokens(normalizeForSearch(query));
        std::size_t matched = 0;
        for (const MediaItemPtr& item : *items) matched += matchesSearchTokens(mediaSearchText(l10n, *item), tokens);
        const double ms = sinceMs(start, Clock::now());
        return matched > 0 ? ms : -1;
    }

    void closeRoot() {
        settle(500);
        root.reset();
        settle(200);
    }

    ControllerBench bench;
    StampingTimers timers;
    QQuickWindow window;
    FrameClock frames;
    std::unique_ptr<AppRootView> root;
};

double bestOf(double a, double b) {
    if (a < 0) return b;
    if (b < 0) return a;
    return std::min(a, b);
}

int runCatalogUi(const KindArgs& args) {
    if (args.positional.isEmpty()) {
        std::fprintf(stderr, "usage: oxlen-bench catalog-ui PLAYLIST\n");
        return 2;
    }
    const QByteArray playlist = readFileOrExit(args.positional[0]);
    constexpr int kRuns = 7;
    const QString query = QStringLiteral("haber spor");

    CatalogUiBench b;
    double tab = -1;
    if (!b.openRoot(&playlist)) {
        std::fprintf(stderr, "the shell did not show\n");
        return 1;
    }
    for (int run = 0; run < kRuns; ++run) {
        if (run > 0 && !b.newShell()) {
            std::fprintf(stderr, "no new shell\n");
            return 1;
        }
        const double ms = b.visitMovies();
        if (ms < 0) {
            std::fprintf(stderr, "the movies tab did not draw its tiles\n");
            return 1;
        }
        tab = bestOf(tab, ms);
    }
    QQuickItem* grid = named(b.root.get(), QStringLiteral("desktop-catalog-grid"));
    if (!grid) return 1;
    const double cellWidth = grid->property("cellWidth").toDouble();
    const double cellHeight = grid->property("cellHeight").toDouble();
    const QRectF place(grid->mapToScene(QPointF(0, 0)), grid->size());
    const double scrollMs = b.scroll(grid);
    QStringListModel titles(b.titles());
    std::printf("movies=%lld\n", static_cast<long long>(titles.rowCount()));
    const auto [bareTab, bareScroll] = b.bare(titles, place, cellWidth, cellHeight, kRuns);

    // Taking turns, so that the machine's load weighs on both alike.
    double palette = -1;
    double search = -1;
    for (int run = 0; run < kRuns; ++run) {
        search = bestOf(search, b.plainSearch(query));
        palette = bestOf(palette, b.palette(query));
    }

    std::printf("tab_ms=%.1f\n", tab);
    std::printf("bare_tab_ms=%.1f\n", bareTab);
    std::printf("scroll_ms=%.2f\n", scrollMs);
    std::printf("bare_scroll_ms=%.2f\n", bareScroll);
    std::printf("palette_ms=%.1f\n", palette);
    std::printf("search_ms=%.1f\n", search);
    std::printf("palette/search=%.2f\n", search > 0 ? palette / search : -1.0);
    const double r = std::max(bareTab > 0 ? tab / bareTab : -1.0, bareScroll > 0 ? scrollMs / bareScroll : -1.0);
    std::printf("grid/bare=%.2f\n", r);
    std::fflush(stdout);
    b.closeRoot();
    return 0;
}

const RegisterKind registered(QStringLiteral("catalog-ui"),
                              BenchKind{QStringLiteral("catalog-ui PLAYLIST"), runCatalogUi, quickApplication});

}  // namespace
}  // namespace oxlen::bench
