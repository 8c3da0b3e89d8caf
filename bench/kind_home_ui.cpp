// oxlen-bench home-ui PLAYLIST: the home tab with PLAYLIST normalised and active and the recent list
// filled with 100 ids (channels, movies with a position, episodes in progress, in turn). Over the
// program's core, best of 9: the home's model made from scratch after a new catalog (its candidates,
// featured movie, picks, recent channels, series shelf and continue-watching cards) against one plain
// pass over the catalog's items reading each item's group bytes, and the model's rebuild after a
// notification that changed no list. Then the program's shell in a window on the current X display:
// the home tab's first visit (its view made) to the first frame that draws its shelves. Prints
// "build_ms", "pass_ms", "rebuild_ms", "rebuild/pass=<q>", "first_frame_ms" and last
// "shelves/pass=<r>" (the build against the pass).
#include "bench_await.h"
#include "bench_kind.h"
#include "bench_stubs.h"
#include "bench_ui.h"

#include "core/services/app/app_controller.h"
#include "core/services/app/app_core.h"
#include "core/services/app/app_state.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/source_operations.h"
#include "core/services/library/catalog_index.h"
#include "features/home/home_model.h"
#include "features/shell/app_root_view.h"
#include "features/shell/root_view_model.h"
#include "l10n/app_texts.h"
#include "ui/design/toasts.h"
#include "ui/design/ui_settings.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

namespace oxlen::bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 9;
constexpr int kRecentIds = 100;

bool spinUntil(const std::function<bool()>& done, int limitMs = 180000) {
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

bool catalogShown(const AppState& state, LibraryFacade& library) {
    const SharedMediaList& movies = library.movies();
    return state.initialized() && !state.isLoading() && movies && !movies->empty();
}

// Adds the playlist as the active source; false with a message when it failed.
bool addPlaylist(SourceOperations& sources, const AppState& state, LibraryFacade& library, const QByteArray& playlist) {
    QFuture<void> added = sources.addM3uFile(playlist, QStringLiteral("Playlist"));
    if (!spinUntil([&] { return added.isFinished(); })) return false;
    try {
        added.waitForFinished();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the add failed: %s\n", e.what());
        return false;
    }
    return spinUntil([&] { return catalogShown(state, library); });
}

// 100 recent ids spread over the catalog, a channel, a movie with a position and an episode in
// progress in turn, the first the most recently played.
bool fillRecent(LibraryFacade& library) {
    const SharedMediaList live = library.live();
    const SharedMediaList movies = library.movies();
    const SharedMediaList episodes = library.visibleOfKind(MediaKind::episode);
    if (!live || !movies || !episodes || live->empty() || movies->empty() || episodes->empty()) return false;
    struct Play {
        MediaItemPtr item;
        std::chrono::milliseconds position;
    };
    std::vector<Play> plays;
    for (int i = 0; i < kRecentIds; ++i) {
        const int turn = i % 3;
        const MediaList& from = turn == 0 ? *live : turn == 1 ? *movies : *episodes;
        const std::size_t step = from.size() / (kRecentIds / 3 + 1);
        const MediaItemPtr& item = from[(std::size_t(i / 3) * step + 11) % from.size()];
        plays.push_back({item, turn == 0 ? 0ms : turn == 1 ? 20min : 10min});
    }
    for (auto it = plays.rbegin(); it != plays.rend(); ++it) {
        await(library.markPlayed(*it->item, std::nullopt));
        if (it->position > 0ms) await(library.saveResumePosition(*it->item, it->position, std::nullopt));
    }
    return library.recent().size() == std::size_t(kRecentIds);
}

struct ModelFigures {
    double buildMs = -1;
    double passMs = -1;
    double rebuildMs = -1;
};

// The home's model over the program's core.
bool measureModel(const QByteArray& playlist, ModelFigures& out) {
    ControllerBench bench;
    AppCore core(nullptr, bench.crashReporting, bench.environment());
    await(core.initialize());
    LibraryFacade& library = core.library();
    if (!addPlaylist(core.sources(), core.state(), library, playlist)) {
        std::fprintf(stderr, "the playlist did not become the catalog\n");
        return false;
    }
    if (!fillRecent(library)) {
        std::fprintf(stderr, "the recent list was not filled\n");
        return false;
    }
    settle(2000);  // the saves and the background work of the add

    AppTexts texts;
    UiSettings settings{nullptr};
    ToastCenter toasts{&bench.timers, &settings};
    const auto makeHome = [&] {
        return std::make_unique<HomeModel>(
            HomeModel::Parts{core.state(), core.session(), library, texts, toasts, HomeModel::Player()});
    };

    const SharedMediaList catalog = core.catalogIndex().items();
    std::size_t groupBytes = 0;
    MediaItem::Utf8Scratch scratch;
    out.passMs = bestMs(kRuns, [&] {
        for (const MediaItemPtr& item : *catalog) groupBytes += item->utf8(MediaItem::Text::group, scratch).size();
    });

    // A new catalog as a source activation puts it in place: the same items in a new list, its
    // views made ahead, then the notification; the previous home is gone before the clock starts.
    std::unique_ptr<HomeModel> home;
    out.buildMs = bestMs(
        kRuns, [&] { home = makeHome(); },
        [&] {
            home.reset();
            core.catalogIndex().apply(CatalogIndex::build(std::make_shared<const MediaList>(*catalog)));
            core.notify(AppDomain::catalog);
            settle(50);
        });
    if (home->body() != HomeModel::Body::Shelves || !home->hero()) {
        std::fprintf(stderr, "the home shows no shelves\n");
        return false;
    }
    std::printf("items=%zu group_bytes=%zu continue=%d picks=%d channels=%d series=%d\n", catalog->size(),
                groupBytes / kRuns, home->continueCards()->count(), home->picks()->count(), home->channels()->count(),
                home->series()->count());

    // Every domain named, no list changed: each memo is asked and none rebuilds.
    out.rebuildMs = bestMs(kRuns, [&] { core.notify(AppState::kAllDomains); });
    home.reset();
    settle(200);
    return true;
}

// Frames of the window as the render thread swaps them.
struct FrameClock {
    std::atomic<int> count{0};
    std::atomic<Clock::rep> last{0};

    void watch(QQuickWindow& window) {
        QObject::connect(
            &window, &QQuickWindow::frameSwapped, &window,
            [this] {
                last = Clock::now().time_since_epoch().count();
                ++count;
            },
            Qt::DirectConnection);
    }
    // The time of the first frame swapped once `ready` holds.
    bool frameAfter(const std::function<bool()>& ready, Clock::time_point& at) {
        if (!spinUntil(ready, 60000)) return false;
        const int seen = count.load();
        if (!spinUntil([&] { return count.load() > seen; }, 10000)) return false;
        at = Clock::time_point(Clock::duration(last.load()));
        return true;
    }
};

QQuickItem* visibleWithPrefix(QQuickItem* root, const QString& prefix) {
    if (!root) return nullptr;
    if (root->objectName().startsWith(prefix) && root->isVisible()) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = visibleWithPrefix(child, prefix)) return found;
    return nullptr;
}

// Every shelf of the home has its first card (a series card is "desktop-series-<id>" in the
// series row, whose shelf shares the prefix).
bool shelvesDrawn(QQuickItem* home) {
    for (const char* prefix : {"desktop-continue-", "desktop-hero", "desktop-home-pick-", "desktop-recent-channel-"})
        if (!visibleWithPrefix(home, QString::fromLatin1(prefix))) return false;
    return visibleWithPrefix(findItem(home, QStringLiteral("desktop-home-series")), QStringLiteral("desktop-series-"));
}

// The program's shell in a window: the home tab's view made again for each run, as a first visit
// makes it, to the first frame with its shelves.
double measureFirstFrame(const QByteArray& playlist) {
    ControllerBench bench;
    QQuickWindow window;
    window.resize(1280, 800);
    FrameClock frames;
    frames.watch(window);
    window.show();
    auto root = std::make_unique<AppRootView>(bench.crashReporting, bench.environment());
    root->setParentItem(window.contentItem());
    root->setSize(QSizeF(1280, 800));
    root->start();
    if (!root->content()) return -1;
    if (!spinUntil([&] { return root->model()->page() == RootViewModel::Page::AddSource; })) return -1;
    AppController& controller = *root->controller();
    if (!addPlaylist(controller.sources(), controller.state(), controller.library(), playlist) ||
        !fillRecent(controller.library()))
        return -1;
    QQuickItem* tab = nullptr;
    if (!spinUntil([&] { return (tab = findItem(root.get(), QStringLiteral("desktop-home"))) != nullptr; })) return -1;
    settle(3000);  // the add's saves and background work

    double best = -1;
    for (int run = 0; run < kRuns; ++run) {
        tab->setProperty("active", false);
        settle(500);
        const Clock::time_point start = Clock::now();
        tab->setProperty("active", true);
        Clock::time_point drawn;
        if (!frames.frameAfter([&] { return shelvesDrawn(tab); }, drawn)) {
            std::fprintf(stderr, "the home did not draw its shelves\n");
            return -1;
        }
        const double ms = std::chrono::duration<double, std::milli>(drawn - start).count();
        if (best < 0 || ms < best) best = ms;
    }
    settle(500);
    root.reset();
    settle(200);
    return best;
}

int runHomeUi(const KindArgs& args) {
    if (args.positional.size() != 1) {
        std::fprintf(stderr, "usage: oxlen-bench home-ui PLAYLIST\n");
        return 2;
    }
    const QByteArray playlist = readFileOrExit(args.positional[0]);
    ModelFigures model;
    if (!measureModel(playlist, model)) return 1;
    const double firstFrame = measureFirstFrame(playlist);
    if (firstFrame < 0) {
        std::fprintf(stderr, "no first frame of the home\n");
        return 1;
    }
    std::printf("build_ms=%.2f\n", model.buildMs);
    std::printf("pass_ms=%.2f\n", model.passMs);
    std::printf("rebuild_ms=%.3f\n", model.rebuildMs);
    std::printf("rebuild/pass=%.3f\n", model.passMs > 0 ? model.rebuildMs / model.passMs : -1.0);
    std::printf("first_frame_ms=%.1f\n", firstFrame);
    std::printf("peak_rss_kb=%lld\n", static_cast<long long>(peakRssKb()));
    std::printf("shelves/pass=%.2f\n", model.passMs > 0 ? model.buildMs / model.passMs : -1.0);
    std::fflush(stdout);
    return 0;
}

const RegisterKind registered(QStringLiteral("home-ui"),
                              BenchKind{QStringLiteral("home-ui PLAYLIST"), runHomeUi, quickApplication});

}  // namespace
}  // namespace oxlen::bench
