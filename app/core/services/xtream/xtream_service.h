#pragma once

// The client of an Xtream Codes server's player_api.php. It keeps no credentials and no login
// state: every operation gets the server text as typed, the username and the password, and
// sends them with each request. Everything runs on the thread that owns the service; large
// replies are decoded and mapped on workers.

#include "core/models/media.h"
#include "core/net/http_client.h"
#include "core/services/xtream/xtream_account.h"
#include "core/services/xtream/xtream_catalog.h"
#include "core/services/xtream/xtream_details.h"
#include "core/services/xtream/xtream_epg_listing.h"
#include "core/services/xtream/xtream_metadata.h"
#include "core/services/xtream/xtream_series_detail_cache.h"
#include "core/services/xtream/xtream_transport.h"
#include "core/util/async.h"
#include "core/util/clock.h"
#include "core/util/timers.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace oxlen {

struct XtreamServiceOptions {
    XtreamLimits limits;
    std::chrono::milliseconds clockOffsetTimeout{5000};
    int seriesDetailCacheSize = 500;
    std::chrono::seconds seriesDetailMaxAge = std::chrono::hours(12);
};

class XtreamService {
public:
    // None of the three is owned; all outlive the service. The clock is also read by the workers
    // that decode replies.
    XtreamService(net::HttpClient& client, const Clock& clock, Timers& timers, XtreamServiceOptions options = {});
    ~XtreamService();
    XtreamService(const XtreamService&) = delete;
    XtreamService& operator=(const XtreamService&) = delete;

    // Whether the device is offline, asked after a connect failure; none after construction.
    void setOfflineProbe(OfflineProbe probe) { transport_.setOfflineProbe(std::move(probe)); }
    const OfflineProbe& offlineProbe() const { return transport_.offlineProbe(); }

    static QString normalizeXtreamEndpoint(const QString& server) {
        return XtreamTransport::normalizeXtreamEndpoint(server);
    }
    static bool hasExplicitScheme(const QString& text) { return XtreamTransport::hasExplicitScheme(text); }
    static QString normalizeEndpoint(const QString& path) { return XtreamTransport::normalizeEndpoint(path); }

    // Catalog loads. strict: any failure fails the load. add: failed lists leave their kind empty
    // and in missingKinds (all three failing fails the load). available: failed parts are empty.
    // A failed category list puts that kind in "Diğer" outside strict mode.
    QFuture<XtreamCatalog> load(const QString& server, const QString& username, const QString& password,
                                CancelToken cancel = {});
    QFuture<XtreamCatalog> loadForAdd(const QString& server, const QString& username, const QString& password,
                                      CancelToken cancel = {});
    QFuture<XtreamCatalog> loadAvailable(const QString& server, const QString& username, const QString& password,
                                         CancelToken cancel = {});

    // The account of the account sync; a refused account is the plain server-unreachable error.
    QFuture<XtreamAccount> account(const QString& server, const QString& username, const QString& password);
    // The diagnosis probe: the account, nothing when refused, unexpected-reply without an answer.
    QFuture<std::optional<XtreamAccount>> checkAccount(CancelToken cancel, const QString& server,
                                                       const QString& username, const QString& password);
    // The server's offset from UTC in quarter hours, from its server_info.
    QFuture<std::optional<std::chrono::minutes>> serverClockOffset(const QString& server, const QString& username,
                                                                   const QString& password);
    static std::optional<std::chrono::minutes> serverClockOffsetFrom(const std::optional<json::Element>& serverInfo);

    // Series details, episodes and metadata.
    QFuture<MediaList> loadSeriesEpisodes(const QString& server, const QString& username, const QString& password,
                                          const QString& seriesId);
    QFuture<XtreamDetails> loadDetails(const QString& server, const QString& username, const QString& password,
                                       const QString& id, MediaKind kind);
    // Never fails: a failed side is an empty list.
    QFuture<XtreamMetadata> fetchMetadata(const QString& server, const QString& username, const QString& password);
    // Series information for the ids (in their order, duplicates once), from the cache or in
    // batches of 6 requests; `isCancelled` is asked before each request. Never fails: ids
    // without information are missing.
    QFuture<XtreamSeriesInfoMap> fetchSeriesDetails(const QString& server, const QString& username,
                                                    const QString& password, const QStringList& seriesIds,
                                                    std::function<bool()> isCancelled = {});

    // Guide listings of one channel.
    QFuture<QList<XtreamEpgListing>> loadShortEpg(const QString& server, const QString& username,
                                                  const QString& password, const QString& streamId, int limit,
                                                  CancelToken cancel);
    QFuture<QList<XtreamEpgListing>> loadCatchupEpg(const QString& server, const QString& username,
                                                    const QString& password, const QString& streamId,
                                                    std::chrono::milliseconds window, CancelToken cancel,
                                                    std::optional<QDateTime> now = std::nullopt);

    XtreamTransport& transport() { return transport_; }
    // The thread affinity of the service's continuations; callers may chain on it.
    QObject* context() const { return context_.get(); }
    XtreamSeriesDetailCache& seriesDetailCache() { return seriesDetailCache_; }

private:
    enum class CatalogMode { strict, available, add };
    struct CatalogLoad;
    struct SeriesFetch;

    QFuture<XtreamCatalog> loadCatalog(const QString& server, const QString& username, const QString& password,
                                       const CancelToken& cancel, CatalogMode mode);
    void startListRequests(const std::shared_ptr<CatalogLoad>& load);
    void parseLists(const std::shared_ptr<CatalogLoad>& load);
    void finishCatalog(const std::shared_ptr<CatalogLoad>& load);
    void fetchSeriesBatch(const std::shared_ptr<SeriesFetch>& fetch, qsizetype from);

    const Clock& clock() const { return *clock_; }

    const Clock* clock_;
    XtreamServiceOptions options_;
    // The thread affinity of every request and continuation; destroyed first, which aborts
    // what is in flight.
    std::unique_ptr<QObject> context_;
    XtreamTransport transport_;
    XtreamSeriesDetailCache seriesDetailCache_;
};

}  // namespace oxlen
