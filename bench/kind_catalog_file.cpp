// oxlen-bench catalog FILE [USER:PASS]: the stored catalog file. FILE is a "catalog_<id>.json"
// file, or an M3U playlist whose normalised catalog is first saved as one (next to the playlist,
// as "catalog_bench.json"). Times the load (bytes to items, as loadCatalog's worker does) and the
// save (items to the file in place), best of three each. With USER:PASS the catalog is saved and
// loaded with that account, whose path segments it hides.
#include "bench_kind.h"

#include "core/services/catalog/catalog_transforms.h"
#include "core/services/m3u/m3u_parser.h"
#include "core/services/storage/catalog_file.h"
#include "core/services/storage/local_store.h"
#include "core/util/async.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace oxlen::bench {
namespace {

int run(const KindArgs& args) {
    if (args.positional.isEmpty() || args.positional.size() > 2) {
        std::fprintf(stderr, "usage: oxlen-bench catalog FILE [USER:PASS]\n");
        return 2;
    }
    SourceCredentials account;
    if (args.positional.size() == 2) {
        const QString pair = args.positional[1];
        account = {pair.section(u':', 0, 0), pair.section(u':', 1)};
    }
    QString path = args.positional[0];
    if (path.endsWith(QLatin1String(".m3u"), Qt::CaseInsensitive)) {
        const MediaList parsed = parseM3uPlaylistUtf8(readFileOrExit(path)).items;
        const MediaList catalog = normalizeM3u(parsed, m3uLogoIdsOfEpisodes(parsed));
        path = QFileInfo(path).dir().filePath(QStringLiteral("catalog_bench.json"));
        catalogfile::writeWhole(path, catalogfile::encode(catalog, account));
        std::printf("file=%s\n", qPrintable(path));
    }
    const QByteArray bytes = readFileOrExit(path);
    constexpr int kRuns = 3;

    MediaList items;
    const double decodeMs = bestMs(
        kRuns, [&] { items = catalogfile::decode(bytes, account); }, [&] { items = MediaList(); });
    // The load as the store's worker runs it: the file read and decoded.
    const double loadMs = bestMs(
        kRuns, [&] { items = catalogfile::load(path, account); }, [&] { items = MediaList(); });
    std::printf("items=%zu ms=%.1f\n", items.size(), loadMs);
    std::printf("decode_only ms=%.1f\n", decodeMs);

    // The same file through the store's own load, as the app reads it.
    const QFileInfo info(path);
    const QString id = info.completeBaseName().mid(QStringLiteral("catalog_").size());
    struct NoKeyring final : SecureStore {
        QFuture<std::optional<QString>> read(const QString&) override { return readyFuture(std::optional<QString>()); }
        QFuture<void> write(const QString&, const QString&) override { return done(); }
        QFuture<void> remove(const QString&) override { return done(); }
        static QFuture<void> done() {
            QPromise<void> p;
            p.start();
            p.finish();
            return p.future();
        }
    } keyring;
    LocalStore store(LocalStore::sqlitePreferencesIn(QDir::tempPath()), keyring,
                     {info.absolutePath(), QDir::tempPath()});
    QFuture<MediaList> loaded = store.loadCatalog(id, account);
    while (!loaded.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    MediaList viaStore;
    try {
        viaStore = loaded.result();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "oxlen-bench: loadCatalog failed: %s\n", e.what());
        return 1;
    }
    bool same = viaStore.size() == items.size();
    for (std::size_t i = 0; same && i < items.size(); ++i) same = *viaStore[i] == *items[i];
    viaStore = MediaList();

    const QString savePath = info.dir().filePath(QStringLiteral("catalog_bench_save.json"));
    const double saveMs = bestMs(kRuns, [&] { catalogfile::save(savePath, items, account); });
    const bool identical = readFileOrExit(savePath) == bytes;
    QFile::remove(savePath);
    std::printf("load ms=%.1f save ms=%.1f save/load=%.2f bytes=%lld\n", loadMs, saveMs,
                loadMs > 0 ? saveMs / loadMs : 0, static_cast<long long>(bytes.size()));
    std::printf("load_via_store_equal=%s saved_file_identical=%s\n", same ? "yes" : "no", identical ? "yes" : "no");
    std::printf("peak_rss_kb=%lld\n", static_cast<long long>(peakRssKb()));
    return 0;
}

const RegisterKind registered(QStringLiteral("catalog"), {QStringLiteral("catalog FILE [USER:PASS]"), run});

}  // namespace
}  // namespace oxlen::bench
