// oxlen-bench xtream FILE: a get_vod_streams reply to movie items, the way a catalog load maps it.
// oxlen-bench xtream-url SERVER USER PASS: loads a live account's catalog and prints its counts.
#include "bench_kind.h"

#include "core/services/xtream/xtream_catalog.h"
#include "core/services/xtream/xtream_service.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>

#include <cstdio>
#include <vector>

namespace oxlen::bench {
namespace {

int runFile(const KindArgs& args) {
    if (args.positional.size() != 1) {
        std::fprintf(stderr, "usage: oxlen-bench xtream FILE [--json]\n");
        return 2;
    }
    const QByteArray bytes = readFileOrExit(args.positional[0]);
    auto convert = [&]() -> MediaList {
        try {
            return xtream::parseListJob(bytes, {}, MediaKind::movie);
        } catch (const SourceError& e) {
            std::fprintf(stderr, "oxlen-bench: %s\n", e.what());
            std::exit(1);
        }
    };
    if (args.json) {
        for (const MediaItemPtr& item : convert()) printLine(item->toJson());
        return 0;
    }
    // The results stay alive until the end, so that freeing one is not timed with the next.
    std::vector<MediaList> kept;
    return printBestOfThree([&] {
        kept.push_back(convert());
        return static_cast<std::int64_t>(kept.back().size());
    });
}

int runUrl(const KindArgs& args) {
    if (args.positional.size() != 3) {
        std::fprintf(stderr, "usage: oxlen-bench xtream-url SERVER USER PASS [--json]\n");
        return 2;
    }
    const auto client = net::makeDefaultHttpClient();
    XtreamService service(*client, SystemClock::instance(), QtTimers::instance());
    auto future = service.load(args.positional[0], args.positional[1], args.positional[2]);
    QFutureWatcher<XtreamCatalog> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished()) loop.exec();
    XtreamCatalog catalog;
    try {
        catalog = future.result();
    } catch (const SourceError& e) {
        // The code and the built-in text only: neither names the server nor the account.
        std::fprintf(stderr, "oxlen-bench: %s%s\n", e.what(),
                     e.statusCode() ? qPrintable(QStringLiteral(" (HTTP %1)").arg(*e.statusCode())) : "");
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "oxlen-bench: %s\n", e.what());
        return 1;
    }
    if (args.json) {
        for (const MediaItemPtr& item : catalog.all()) printLine(item->toJson());
        return 0;
    }
    std::printf("live=%zu movies=%zu series=%zu\n", catalog.live.size(), catalog.movies.size(), catalog.series.size());
    return 0;
}

const RegisterKind file(QStringLiteral("xtream"), {QStringLiteral("xtream FILE"), runFile});
const RegisterKind url(QStringLiteral("xtream-url"), {QStringLiteral("xtream-url SERVER USER PASS"), runUrl});

}  // namespace
}  // namespace oxlen::bench
