// oxlen-bench search FILE QUERY: one search over a warmed catalog, against a plain substring scan
// of the same search keys in the same run.
#include "bench_kind.h"

#include "core/models/media.h"
#include "core/services/search_text.h"
#include "core/util/json.h"
#include "l10n/app_localizations.h"

#include <QElapsedTimer>

#include <cstdio>
#include <functional>

namespace oxlen::bench {
namespace {

// A JSON array of stored items (the catalog file's form).
MediaList readCatalogJson(const QByteArray& bytes) {
    simdjson::dom::parser parser;
    auto doc = json::parse(parser, bytes);
    json::Array array;
    if (doc.error() || doc.value().get(array) != simdjson::SUCCESS) {
        std::fprintf(stderr, "oxlen-bench: not a JSON array of items\n");
        std::exit(1);
    }
    MediaList items;
    for (json::Element e : array) items.push_back(makeItem(MediaItem::fromJson(e)));
    return items;
}

MediaList loadCatalog(const QString& path) {
    return readCatalogJson(readFileOrExit(path));
}

// Best of `runs` timings of `once`, in milliseconds.
double bestMs(int runs, const std::function<void()>& once) {
    double best = -1;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        once();
        const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
        if (best < 0 || ms < best) best = ms;
    }
    return best;
}

int runSearch(const KindArgs& args) {
    if (args.positional.size() != 2) {
        std::fprintf(stderr, "usage: oxlen-bench search FILE QUERY\n");
        return 2;
    }
    const MediaList items = loadCatalog(args.positional[0]);
    const AppLocalizations& l10n = appLocalizationsFor(AppLanguage::en);
    QElapsedTimer warm;
    warm.start();
    for (const MediaItemPtr& item : items) searchKeyOf(*item);
    const double warmMs = static_cast<double>(warm.nsecsElapsed()) / 1e6;

    const QString query = normalizeForSearch(args.positional[1]);
    const QStringList tokens = searchTokens(query);
    constexpr int kRuns = 9;
    std::size_t matched = 0;
    const double searchMs = bestMs(kRuns, [&] {
        matched = 0;
        for (const MediaItemPtr& item : items) matched += matchesSearchTokens(mediaSearchText(l10n, *item), tokens);
    });
    std::size_t scanned = 0;
    const double scanMs = bestMs(kRuns, [&] {
        scanned = 0;
        for (const MediaItemPtr& item : items) scanned += searchKeyOf(*item).contains(query);
    });
    std::printf("items=%zu matched=%zu ms=%.2f\n", items.size(), matched, searchMs);
    std::printf("substring_scan matched=%zu ms=%.2f ratio=%.2f\n", scanned, scanMs, scanMs > 0 ? searchMs / scanMs : 0);
    std::printf("warm_keys ms=%.1f\n", warmMs);
    return 0;
}

const RegisterKind searchKind(QStringLiteral("search"), {QStringLiteral("search FILE QUERY"), runSearch});

}  // namespace
}  // namespace oxlen::bench
