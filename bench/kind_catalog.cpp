// oxlen-bench m3u-catalog FILE: an M3U playlist parsed (ids and kinds) and normalised into the
// catalog the user browses, the two steps timed apart.
// oxlen-bench search FILE QUERY: one search over a warmed catalog, against a plain substring scan
// of the same search keys in the same run.
#include "bench_kind.h"

#include "core/models/media_json.h"
#include "core/services/catalog/catalog_transforms.h"
#include "core/services/catalog/search_text.h"
#include "core/services/m3u/m3u_parser.h"
#include "core/util/json.h"
#include "l10n/app_localizations.h"

#include <QElapsedTimer>

#include <cstdio>
#include <functional>

namespace oxlen::bench {
namespace {

bool isPlaylistFile(const QString& path) {
    return path.endsWith(QLatin1String(".m3u"), Qt::CaseInsensitive) ||
           path.endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive);
}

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
    for (json::Element e : array) items.push_back(makeItem(mediaItemFromJson(e)));
    return items;
}

// A playlist becomes its normalised catalog; a JSON file is read as a stored catalog.
MediaList loadCatalog(const QString& path) {
    const QByteArray bytes = readFileOrExit(path);
    if (!isPlaylistFile(path)) return readCatalogJson(bytes);
    const MediaList parsed = parseM3uPlaylistUtf8(bytes).items;
    return normalizeM3u(parsed, m3uLogoIdsOfEpisodes(parsed));
}

int runM3uCatalog(const KindArgs& args) {
    if (args.positional.size() != 1) {
        std::fprintf(stderr, "usage: oxlen-bench m3u-catalog FILE\n");
        return 2;
    }
    const QByteArray bytes = readFileOrExit(args.positional[0]);
    constexpr int kRuns = 3;
    // Freeing the previous run's result is not part of a run.
    MediaList parsed;
    const double parseMs = bestMs(
        kRuns, [&] { parsed = parseM3uPlaylistUtf8(bytes).items; }, [&] { parsed.clear(); });
    const QSet<QString> logos = m3uLogoIdsOfEpisodes(parsed);
    MediaList catalog;
    const double normalizeMs = bestMs(
        kRuns, [&] { catalog = normalizeM3u(parsed, logos); }, [&] { catalog.clear(); });
    std::size_t series = 0;
    std::size_t episodes = 0;
    for (const MediaItemPtr& item : catalog) {
        series += item->kind() == MediaKind::series;
        episodes += item->kind() == MediaKind::episode;
    }
    std::printf("items=%zu ms=%.1f\n", parsed.size(), parseMs + normalizeMs);
    std::printf("parse ms=%.1f normalize ms=%.1f normalize/parse=%.2f\n", parseMs, normalizeMs,
                parseMs > 0 ? normalizeMs / parseMs : 0);
    std::printf("catalog items=%zu series=%zu episodes=%zu\n", catalog.size(), series, episodes);
    std::printf("peak_rss_kb=%lld\n", static_cast<long long>(peakRssKb()));
    return 0;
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
    std::printf("substring_scan matched=%zu ms=%.2f search/scan=%.2f\n", scanned, scanMs,
                scanMs > 0 ? searchMs / scanMs : 0);
    std::printf("warm_keys ms=%.1f\n", warmMs);
    return 0;
}

const RegisterKind catalogKind(QStringLiteral("m3u-catalog"), {QStringLiteral("m3u-catalog FILE"), runM3uCatalog});
const RegisterKind searchKind(QStringLiteral("search"), {QStringLiteral("search FILE QUERY"), runSearch});

}  // namespace
}  // namespace oxlen::bench
