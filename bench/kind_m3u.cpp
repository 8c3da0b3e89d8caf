// oxlen-bench m3u FILE: parse, ids and kinds of a playlist file (the bytes are read first).
#include "bench_kind.h"

#include "core/services/m3u/m3u_load_exception.h"
#include "core/services/m3u/m3u_parser.h"
#include "core/services/m3u/m3u_service.h"

#include <QEventLoop>
#include <QFutureWatcher>

#include <cstdio>

namespace oxlen::bench {
namespace {

int printItems(const MediaList& items) {
    for (const MediaItemPtr& item : items) printLine(item->toJson());
    return 0;
}

// Best of three parses; each run's items are freed before the next run, outside the timing.
int timeParses(const QByteArray& bytes) {
    M3uPlaylist playlist;
    return printBestOfThree(
        [&] {
            playlist = parseM3uPlaylistUtf8(bytes);
            return std::int64_t(playlist.items.size());
        },
        [&] { playlist = M3uPlaylist(); });
}

int runFile(const KindArgs& args) {
    if (args.positional.size() != 1) {
        std::fprintf(stderr, "usage: oxlen-bench m3u FILE [--json]\n");
        return 2;
    }
    const QByteArray bytes = readFileOrExit(args.positional[0]);
    try {
        if (args.json) return printItems(parseM3uPlaylistUtf8(bytes).items);
        return timeParses(bytes);
    } catch (const M3uLoadException& e) {
        std::fprintf(stderr, "oxlen-bench: %s\n", e.what());
        return 1;
    }
}

// One load through the service, with the event loop running until it ends.
M3uPlaylist loadOnce(M3uService& service, const QString& url) {
    QFuture<M3uPlaylist> future = service.loadUrl(url, CancelToken());
    QFutureWatcher<M3uPlaylist> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished()) loop.exec();
    return future.takeResult();
}

int runUrl(const KindArgs& args) {
    if (args.positional.size() != 1) {
        std::fprintf(stderr, "usage: oxlen-bench m3u-url URL [--json]\n");
        return 2;
    }
    const QString url = args.positional[0];
    const auto client = net::makeDefaultHttpClient();
    M3uService service(*client, QtTimers::instance());
    try {
        if (args.json) return printItems(loadOnce(service, url).items);
        M3uPlaylist playlist;
        return printBestOfThree(
            [&] {
                playlist = loadOnce(service, url);
                return std::int64_t(playlist.items.size());
            },
            [&] { playlist = M3uPlaylist(); });
    } catch (const M3uLoadException& e) {
        std::fprintf(stderr, "oxlen-bench: %s: %s\n", e.what(), qPrintable(e.debugText()));
        return 1;
    }
}

const RegisterKind file(QStringLiteral("m3u"), BenchKind{QStringLiteral("m3u FILE"), runFile});
const RegisterKind url(QStringLiteral("m3u-url"), BenchKind{QStringLiteral("m3u-url URL"), runUrl});

}  // namespace
}  // namespace oxlen::bench
