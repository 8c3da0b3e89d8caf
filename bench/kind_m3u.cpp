// oxlen-bench m3u FILE: parse, ids and kinds of a playlist file (the bytes are read first).
#include "bench_kind.h"

#include "core/services/m3u_load_exception.h"
#include "core/services/m3u_parser.h"

#include <QElapsedTimer>

#include <cstdio>

namespace oxlen::bench {
namespace {

int printItems(const MediaList& items) {
    for (const MediaItemPtr& item : items) printLine(item->toJson());
    return 0;
}

// Best of three parses; each run's items are freed before the next run, outside the timing.
int timeParses(const QByteArray& bytes) {
    double best = -1;
    std::size_t items = 0;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        M3uPlaylist playlist = parseM3uPlaylistUtf8(bytes);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        items = playlist.items.size();
        if (best < 0 || ms < best) best = ms;
    }
    std::printf("items=%zu ms=%.1f\n", items, best);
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

const RegisterKind file(QStringLiteral("m3u"), BenchKind{QStringLiteral("m3u FILE"), runFile});

}  // namespace
}  // namespace oxlen::bench
