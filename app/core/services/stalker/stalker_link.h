#pragma once

// Play time for a portal item: its app reference becomes an address the player can open. The
// command comes from what the session learnt while loading, from the reference, or from asking the
// portal again; unless it is a direct stream, the portal hands out a temporary address for it
// (create_link). Nothing is cached: every play asks again.

#include "core/services/stalker/stalker_json.h"
#include "core/services/stalker/stalker_paging.h"
#include "core/services/stalker/stalker_session.h"
#include "core/services/stalker/stalker_url.h"

#include <QFuture>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace oxlen {

class StalkerLinkResolver : public std::enable_shared_from_this<StalkerLinkResolver> {
public:
    // `refetchLive` runs the session's shared re-load of the live channels.
    StalkerLinkResolver(std::shared_ptr<StalkerSession> session, std::shared_ptr<StalkerPager> pager,
                        std::function<QFuture<void>()> refetchLive);

    // The stream address; fails with the unavailable error ("sourceUnavailable") or the portal's.
    QFuture<QString> resolve(const QString& reference);
    QFuture<QString> createLink(const QString& type, const QString& cmd, const QString& series = QString());

private:
    QFuture<QString> live(const StalkerRef& ref);
    QFuture<QString> liveFrom(const std::optional<StalkerLiveLink>& link);
    QFuture<QString> movie(const StalkerRef& ref);
    QFuture<QString> movieFrom(const QString& cmd);
    QFuture<QString> episode(const StalkerRef& ref);
    QFuture<std::optional<QString>> firstFile(const QString& movieId, const QString& seasonId,
                                              const QString& episodeId);
    QUrl endpoint() const;

    std::shared_ptr<StalkerSession> session_;
    std::shared_ptr<StalkerPager> pager_;
    std::function<QFuture<void>()> refetchLive_;
};

// The address in a create_link reply (adverts passed over); throws the unavailable error.
QString pickStalkerLink(const StalkerJson& js, const QUrl& endpoint);
// The session's one shared re-load of the live channels: concurrent plays wait for the same one.
QFuture<void> stalkerRefetchLive(const std::shared_ptr<StalkerSession>& session,
                                 const std::shared_ptr<StalkerPager>& pager);

}  // namespace oxlen
