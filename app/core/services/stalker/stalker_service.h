#pragma once

// The one object through which the app uses portals: one session per source (profile id), each
// around its own client, and a fresh pager with its own cancel scope and pool for every operation.
// It stores no credentials: callers give the account with every operation.

#include "core/models/media.h"
#include "core/net/http_client.h"
#include "core/services/stalker/stalker_account.h"
#include "core/services/stalker/stalker_catalog.h"
#include "core/services/stalker/stalker_client.h"
#include "core/services/stalker/stalker_episodes.h"
#include "core/services/stalker/stalker_link.h"
#include "core/services/stalker/stalker_paging.h"
#include "core/services/stalker/stalker_session.h"
#include "core/services/stalker/stalker_vod_pages.h"
#include "core/services/stalker/stalker_vod_source.h"
#include "core/util/async.h"
#include "core/util/clock.h"
#include "core/util/timers.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace oxlen {

struct StalkerServiceOptions {
    // Not owned; all three are required.
    net::HttpClient* client = nullptr;
    Timers* timers = nullptr;
    const Clock* clock = nullptr;
    // The requests' time limits; `timers` when not given.
    Timers* requestTimers = nullptr;
    StalkerLimits limits;
    int maxConcurrent = 4;
    std::chrono::milliseconds retryDelay{2000};
};

class StalkerService : public StalkerVodSource {
public:
    explicit StalkerService(StalkerServiceOptions options);
    ~StalkerService() override;
    StalkerService(const StalkerService&) = delete;
    StalkerService& operator=(const StalkerService&) = delete;

    // The stored session when its client serves the account; otherwise a new one in its place.
    std::shared_ptr<StalkerSession> sessionFor(const QString& profileId, const StalkerAccount& account);
    // A refresh: the live channels in strict mode, with progress (done, started) of the requests.
    QFuture<StalkerCatalog> load(const StalkerAccount& account, std::optional<CancelToken> cancel,
                                 StalkerPager::Progress onProgress, const QString& profileId);
    // Adding a source: always a new session; a failed live load leaves live in missingKinds.
    QFuture<StalkerCatalog> loadLiveForAdd(const StalkerAccount& account, std::optional<CancelToken> cancel,
                                           const QString& profileId);
    // The episodes of a portal series item, ordered by season and episode.
    QFuture<MediaList> loadEpisodes(const StalkerAccount& account, const QString& profileId,
                                    const MediaItemPtr& series);
    // The categories and first page of a lazy kind (movie or series).
    QFuture<StalkerVodSection> loadVodSection(const StalkerAccount& account, std::optional<CancelToken> cancel,
                                              MediaKind kind, const QString& profileId) override;
    // One page of one category, optionally searched; `group` labels all its items.
    QFuture<StalkerVodPage> loadVodPage(const StalkerAccount& account, std::optional<CancelToken> cancel,
                                        const QString& categoryId, const std::optional<QString>& group, int pageNumber,
                                        const QString& profileId, const std::optional<QString>& search,
                                        const QHash<QString, QString>& titles, const QString& portalType) override;
    // A loader whose requests queue in the session's one VOD pool.
    std::shared_ptr<StalkerVodLoader> vodLoader(const std::shared_ptr<StalkerSession>& session,
                                                const std::optional<CancelToken>& cancel);
    // The address to play a portal item's reference. Never cancelled from outside.
    QFuture<QString> resolve(const StalkerAccount& account, const QString& profileId, const QString& reference);
    // The connection test: a fresh authentication, then the account's expiry (nothing when the
    // expiry request fails). Authentication errors reach the caller.
    QFuture<std::optional<QDateTime>> checkConnection(const StalkerAccount& account, const QString& profileId,
                                                      std::optional<CancelToken> cancel = std::nullopt);
    void dropSession(const QString& profileId);
    void dropAllSessions();

    // A new pager over the session's client, with its own scope and pool.
    std::shared_ptr<StalkerPager> pager(const std::shared_ptr<StalkerSession>& session,
                                        const std::optional<CancelToken>& cancel,
                                        StalkerPager::Progress onProgress = {});

    // The sessions by profile id, in insertion order.
    const QList<QPair<QString, std::shared_ptr<StalkerSession>>>& sessions() const { return sessions_; }
    std::shared_ptr<StalkerSession> session(const QString& profileId) const;
    QObject* context() const { return context_.get(); }
    const StalkerServiceOptions& options() const { return options_; }

private:
    std::shared_ptr<StalkerSession> newSession(const StalkerAccount& account);
    void store(const QString& profileId, std::shared_ptr<StalkerSession> session);

    StalkerServiceOptions options_;
    // Destroyed first, which aborts what is in flight.
    std::unique_ptr<QObject> context_;
    QList<QPair<QString, std::shared_ptr<StalkerSession>>> sessions_;
};

// The headers for playing or downloading an item: a portal item's User-Agent is the box's.
MediaHeaders stalkerMediaHeaders(const MediaItem& item);

}  // namespace oxlen
