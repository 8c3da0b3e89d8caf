// oxlen-bench stalker-url PORTAL MAC: finds and logs into a live portal, loads its live channels
// and the first movie page, and prints the counts (--json: the items).
#include "bench_kind.h"

#include "core/services/stalker/stalker_service.h"
#include "core/services/xtream/source_error.h"
#include "core/util/timers.h"

#include <QEventLoop>
#include <QFutureWatcher>

#include <cstdio>

namespace oxlen::bench {
namespace {

// Turns a future into a plain result while the event loop keeps running, which the network replies
// need.
template <class T>
T waitFor(QFuture<T> future) {
    QFutureWatcher<T> watcher;
    QEventLoop loop;
    // Connected before setFuture, so the finished signal cannot be missed.
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    // A future that is already finished skips the loop. One that finishes after this test still
    // ends it, because the watcher reports through this thread's event queue.
    if (!future.isFinished()) loop.exec();
    // Rethrows an exception stored in the future; the catch blocks of runUrl rely on this.
    return future.result();
}

int runUrl(const KindArgs& args) {
    if (args.positional.size() != 2) {
        std::fprintf(stderr, "usage: oxlen-bench stalker-url PORTAL MAC [--json]\n");
        return 2;
    }
    // Declared before the service, which gets only a plain pointer to it, and so destroyed after
    // it.
    auto http = net::makeDefaultHttpClient();
    StalkerServiceOptions options;
    options.client = http.get();
    options.timers = &QtTimers::instance();
    options.clock = &SystemClock::instance();
    StalkerService service(options);
    const StalkerAccount account{args.positional[0], args.positional[1]};
    const QString profile = QStringLiteral("bench");
    try {
        const StalkerCatalog catalog = waitFor(service.load(account, std::nullopt, {}, profile));
        // Starts only after the live catalog has loaded; if that load throws, no movies are
        // requested.
        const StalkerVodSection movies =
            waitFor(service.loadVodSection(account, std::nullopt, MediaKind::movie, profile));
        // Prints live items, then movies, then series, and returns before the counts, so the
        // output holds nothing but items.
        if (args.json) {
            for (const MediaItemPtr& item : catalog.items) printLine(item->toJson());
            for (const MediaItemPtr& item : movies.firstPage.movies) printLine(item->toJson());
            for (const MediaItemPtr& item : movies.firstPage.series) printLine(item->toJson());
            return 0;
        }
        std::printf("live=%zu movie_categories=%lld first_page_movies=%zu first_page_series=%zu expiry=%s\n",
                    catalog.items.size(), static_cast<long long>(movies.categories.size()),
                    movies.firstPage.movies.size(), movies.firstPage.series.size(),
                    catalog.expiry ? qPrintable(catalog.expiry->toString(Qt::ISODate)) : "none");
    } catch (const SourceError& e) {
        // The code and the built-in text only: neither names the portal nor the MAC.
        std::fprintf(stderr, "oxlen-bench: %s%s\n", e.what(),
                     e.statusCode() ? qPrintable(QStringLiteral(" (HTTP %1)").arg(*e.statusCode())) : "");
        // Failures end with 1, wrong usage with 2.
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "oxlen-bench: %s\n", e.what());
        return 1;
    }
    return 0;
}

const RegisterKind url(QStringLiteral("stalker-url"), {QStringLiteral("stalker-url PORTAL MAC"), runUrl});

}  // namespace
}  // namespace oxlen::bench
