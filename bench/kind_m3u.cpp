// oxlen-bench m3u FILE: parse, ids and kinds of a playlist file (the bytes are read first).
// oxlen-bench m3u-gen DISTINCT REPEATS [same|distinct]: the same for a generated playlist of
// DISTINCT entries listed REPEATS times over (an aggregate of lists that all carry the same
// channels); "distinct" gives every copy URLs of its own, so "m3u-gen 7485 27" and
// "m3u-gen 7485 27 distinct" compare repeated and distinct URLs per entry.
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

// Channels as public lists write them: feed tvg-ids, logos, a few groups, a CDN path per channel;
// one channel in ten has no tvg-id. gen_m3u.py writes the same playlist as a file: keep the two alike.
QByteArray generatedPlaylist(int distinct, int repeats, bool distinctUrls) {
    QByteArray bytes = "#EXTM3U\n";
    for (int r = 0; r < repeats; ++r) {
        for (int i = 0; i < distinct; ++i) {
            const QByteArray n = QByteArray::number(i);
            bytes += "#EXTINF:-1";
            if (i % 10 != 0) bytes += " tvg-id=\"Channel" + n + ".us@HD\"";
            bytes += " tvg-logo=\"https://img.example/logos/" + n + ".png\" group-title=\"Group " +
                     QByteArray::number(i % 40) + "\",Channel " + n + "\n";
            bytes +=
                "https://cdn" + QByteArray::number(i % 7) + ".example/hls/live/" + n + "/channel" + n + "/master.m3u8";
            if (distinctUrls) bytes += "?copy=" + QByteArray::number(r);
            bytes += '\n';
        }
    }
    return bytes;
}

int runGenerated(const KindArgs& args) {
    bool okDistinct = false;
    bool okRepeats = false;
    const int distinct = args.positional.value(0).toInt(&okDistinct);
    const int repeats = args.positional.value(1).toInt(&okRepeats);
    const QString urls = args.positional.value(2, QStringLiteral("same"));
    if (args.positional.size() < 2 || args.positional.size() > 3 || !okDistinct || !okRepeats || distinct < 1 ||
        repeats < 1 || (urls != QLatin1String("same") && urls != QLatin1String("distinct"))) {
        std::fprintf(stderr, "usage: oxlen-bench m3u-gen DISTINCT REPEATS [same|distinct] [--json]\n");
        return 2;
    }
    const QByteArray bytes = generatedPlaylist(distinct, repeats, urls == QLatin1String("distinct"));
    if (args.json) return printItems(parseM3uPlaylistUtf8(bytes).items);
    M3uPlaylist playlist;
    const double ms = bestMs(
        3, [&] { playlist = parseM3uPlaylistUtf8(bytes); }, [&] { playlist = M3uPlaylist(); });
    const auto entries = static_cast<long long>(playlist.items.size());
    std::printf("items=%lld ms=%.1f ns_per_entry=%.0f\n", entries, ms, entries ? ms * 1e6 / double(entries) : 0.0);
    std::printf("peak_rss_kb=%lld\n", static_cast<long long>(peakRssKb()));
    return 0;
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
const RegisterKind generated(QStringLiteral("m3u-gen"),
                             BenchKind{QStringLiteral("m3u-gen DISTINCT REPEATS [same|distinct]"), runGenerated});
const RegisterKind url(QStringLiteral("m3u-url"), BenchKind{QStringLiteral("m3u-url URL"), runUrl});

}  // namespace
}  // namespace oxlen::bench
