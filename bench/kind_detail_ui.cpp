// oxlen-bench detail-ui PLAYLIST [RUNS]: the desktop shell of the program in a window on the
// current X display with PLAYLIST active, plus one movie alone in its group at the catalog's end
// (its similar titles scan every movie); a PLAYLIST of channels alone keeps its first 218,999
// entries and gets 180,000 films in 40 groups and a series of 1,000 episodes in place of the rest. Best of RUNS (9):
// from opening the movie's page to the first frame that shows it, and from opening the series with the most episodes to
// the first frame with its rows; each against the same page over a catalog of that item alone. Prints "movie_ms",
// "movie_small_ms", "series_ms", "series_small_ms", the UI thread's work for a watch-state notification while the
// series page shows ("notify_ms"), and last "page/small=<r>", the larger of the two ratios.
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
#include <QHash>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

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

QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name && root->isVisible()) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}

constexpr int kFilms = 180000;
// 400,000 entries in all with the lone movie: the most a playlist may hold.
constexpr int kKeptChannels = 400000 - kFilms - 1000 - 1;

const QString kLoneMovie = QStringLiteral("Lone Movie");
const QString kLongSeries = QStringLiteral("Long Show");

QByteArray loneMovie() {
    return "#EXTINF:-1 group-title=\"Lone\"," + kLoneMovie.toUtf8() + "\nhttp://127.0.0.1:9/vod/lone.mp4\n";
}

QByteArray longSeries() {
    QByteArray out;
    for (int season = 1; season <= 10; ++season)
        for (int episode = 1; episode <= 100; ++episode) {
            const QByteArray code =
                QStringLiteral("S%1E%2").arg(season, 2, 10, QChar('0')).arg(episode, 3, 10, QChar('0')).toUtf8();
            out += "#EXTINF:-1 group-title=\"Shows\"," + kLongSeries.toUtf8() + " " + code +
                   "\nhttp://127.0.0.1:9/series/long-" + code + ".mp4\n";
        }
    return out;
}

QByteArray films() {
    QByteArray out;
    out.reserve(kFilms * 90);
    for (int i = 0; i < kFilms; ++i) {
        const QByteArray n = QByteArray::number(i);
        out += "#EXTINF:-1 group-title=\"Films " + QByteArray::number(i % 40) + "\",Film " + n +
               "\nhttp://127.0.0.1:9/vod/film" + n + ".mp4\n";
    }
    return out;
}

// The header and the first `count` entries (two lines each) of a playlist.
QByteArray keepEntries(const QByteArray& playlist, int count) {
    qsizetype at = playlist.indexOf('\n') + 1;
    for (int i = 0; i < count * 2 && at > 0 && at < playlist.size(); ++i) at = playlist.indexOf('\n', at) + 1;
    return at > 0 ? playlist.left(at) : playlist;
}

class DetailBench {
public:
    bool open() {
        window.resize(1280, 800);
        root = std::make_unique<AppRootView>(bench.crashReporting, bench.environment());
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(1280, 800));
        root->start();
        if (!root->content()) return false;
        QObject::connect(
            &window, &QQuickWindow::frameSwapped, &window, [this] { lastSwap.store(clock.nsecsElapsed()); },
            Qt::DirectConnection);
        clock.start();
        window.show();
        return spinUntil([&] { return root->model()->page() == RootViewModel::Page::AddSource; });
    }

    bool add(const QByteArray& playlist, const QString& name) {
        QFuture<void> added = root->controller()->sources().addM3uFile(playlist, name);
        if (!spinUntil([&] { return added.isFinished(); })) return false;
        try {
            added.waitForFinished();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "the add failed: %s\n", e.what());
            return false;
        }
        if (!spinUntil([&] { return root->desktopShell() && !root->controller()->state().isLoading(); })) return false;
        settle(3000);  // the add's saves and background work
        return true;
    }

    MediaItemPtr named(const SharedMediaList& items, const QString& name) {
        if (items)
            for (const MediaItemPtr& item : *items)
                if (item->name() == name) return item;
        return nullptr;
    }
    MediaItemPtr loneMovieItem() { return named(root->controller()->library().movies(), kLoneMovie); }
    // The series with the most episodes.
    MediaItemPtr longestSeries() {
        LibraryFacade& library = root->controller()->library();
        QHash<QString, int> counts;
        if (const SharedMediaList episodes = library.visibleOfKind(MediaKind::episode))
            for (const MediaItemPtr& e : *episodes)
                if (e->parentId()) ++counts[*e->parentId()];
        MediaItemPtr best;
        int most = -1;
        if (const SharedMediaList& series = library.series())
            for (const MediaItemPtr& s : *series)
                if (counts.value(s->id()) > most) {
                    most = counts.value(s->id());
                    best = s;
                }
        episodes = most;
        return best;
    }

    // From the open to the first frame swapped after `shown` holds; best of `runs`.
    double openMs(const MediaItemPtr& item, const std::function<bool()>& shown, int runs) {
        DesktopShellState& shell = *root->desktopShell()->shell();
        double best = -1;
        for (int i = 0; i < runs; ++i) {
            shell.closeAllDetails();
            settle(300);
            const qint64 start = clock.nsecsElapsed();
            shell.openDetail(item);
            if (!spinUntil(shown, 60000)) return -1;
            const qint64 ready = clock.nsecsElapsed();
            if (!spinUntil([&] { return lastSwap.load() > ready; }, 10000)) return -1;
            const double ms = double(lastSwap.load() - start) / 1e6;
            if (std::getenv("OXLEN_BENCH_STEPS")) std::fprintf(stderr, "open %d: %.2f ms\n", i + 1, ms);
            if (best < 0 || ms < best) best = ms;
        }
        return best;
    }

    double moviePageMs(int runs) {
        const MediaItemPtr movie = loneMovieItem();
        if (!movie) return -1;
        return openMs(
            movie, [&] { return findItem(root.get(), QStringLiteral("desktop-movie-watch")) != nullptr; }, runs);
    }
    double seriesPageMs(int runs) {
        const MediaItemPtr series = longestSeries();
        if (!series) return -1;
        return openMs(
            series,
            [&] {
                return findItem(root.get(), QStringLiteral("desktop-season-progress")) != nullptr && firstRowShown();
            },
            runs);
    }
    bool firstRowShown() {
        QQuickItem* page = findItem(root.get(), QStringLiteral("desktop-series-page"));
        if (!page) return false;
        bool found = false;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (found) return;
            if (item->objectName().startsWith(QStringLiteral("desktop-episode-box-")) && item->isVisible())
                found = true;
            for (QQuickItem* child : item->childItems()) walk(child);
        };
        walk(page);
        return found;
    }

    // The watch-state notification and what it posts, with the series page shown.
    double notifyMs(int runs) {
        auto& state = const_cast<AppState&>(root->controller()->state());
        double best = -1;
        for (int i = 0; i < runs; ++i) {
            settle(30);
            QElapsedTimer t;
            t.start();
            state.notify(AppDomain::watchState);
            QCoreApplication::sendPostedEvents();
            const double ms = double(t.nsecsElapsed()) / 1e6;
            if (best < 0 || ms < best) best = ms;
        }
        return best;
    }

    void close() {
        settle(1000);
        root.reset();
    }

    int episodes = 0;

private:
    ControllerBench bench;
    QQuickWindow window;
    std::unique_ptr<AppRootView> root;
    QElapsedTimer clock;
    std::atomic<qint64> lastSwap{0};
};

int runDetailUi(const KindArgs& args) {
    if (args.positional.isEmpty()) {
        std::fprintf(stderr, "usage: oxlen-bench detail-ui PLAYLIST [RUNS]\n");
        return 2;
    }
    QByteArray playlist = readFileOrExit(args.positional[0]);
    const int runs = args.positional.size() > 1 ? args.positional[1].toInt() : 9;
    if (!playlist.endsWith('\n')) playlist += '\n';
    // A list of channels only keeps its size: its last entries give way to 180,000 films and a
    // series of 1,000 episodes.
    if (!playlist.contains(".mp4") && !playlist.contains(".mkv"))
        playlist = keepEntries(playlist, kKeptChannels) + films() + longSeries();
    playlist += loneMovie();

    DetailBench detail;
    if (!detail.open()) {
        std::fprintf(stderr, "the shell did not show\n");
        return 1;
    }
    if (!detail.add(playlist, QStringLiteral("Playlist"))) return 1;
    const double movie = detail.moviePageMs(runs);
    std::printf("movie_ms=%.2f\n", movie);
    const double series = detail.seriesPageMs(runs);
    std::printf("series_ms=%.2f\n", series);
    std::printf("episodes=%d\n", detail.episodes);
    const double notify = detail.notifyMs(runs);
    std::printf("notify_ms=%.3f\n", notify);
    std::fflush(stdout);

    if (!detail.add("#EXTM3U\n" + loneMovie(), QStringLiteral("Movie alone"))) return 1;
    const double movieSmall = detail.moviePageMs(runs);
    std::printf("movie_small_ms=%.2f\n", movieSmall);
    if (!detail.add("#EXTM3U\n" + longSeries(), QStringLiteral("Series alone"))) return 1;
    const double seriesSmall = detail.seriesPageMs(runs);
    std::printf("series_small_ms=%.2f\n", seriesSmall);
    const double ratio =
        std::max(movieSmall > 0 ? movie / movieSmall : -1.0, seriesSmall > 0 ? series / seriesSmall : -1.0);
    std::printf("page/small=%.2f\n", ratio);
    std::fflush(stdout);
    detail.close();
    return 0;
}

const RegisterKind registered(QStringLiteral("detail-ui"),
                              BenchKind{QStringLiteral("detail-ui PLAYLIST [RUNS]"), runDetailUi, quickApplication});

}  // namespace
}  // namespace oxlen::bench
