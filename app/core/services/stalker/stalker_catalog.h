#pragma once

// The live part of a portal source's catalog: login, the genre list and the full channel list in
// parallel, paged per-genre lists for the genres the full list lacks (and the censored ones), and
// the account's expiry. Each channel becomes a live item whose URL is an app reference; its stream
// command stays in the session for playing.

#include "core/models/media.h"
#include "core/services/stalker/stalker_json.h"
#include "core/services/stalker/stalker_paging.h"
#include "core/services/stalker/stalker_session.h"

#include <QDateTime>
#include <QFuture>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace oxlen {

// strict: a refresh, where any failure of the live load is an error. add: adding a source, where a
// failed live load is tolerated unless the account is blocked or the MAC refused.
enum class StalkerLoadMode { strict, add };

struct StalkerCatalog {
    MediaList items;
    QString endpoint;  // the resolved endpoint's text, under which the source is saved
    std::optional<QDateTime> expiry;
    QList<MediaKind> missingKinds;  // {live} after a tolerated failure
};

class StalkerCatalogLoader : public std::enable_shared_from_this<StalkerCatalogLoader> {
public:
    StalkerCatalogLoader(std::shared_ptr<StalkerSession> session, std::shared_ptr<StalkerPager> pager,
                         StalkerLoadMode mode);

    QFuture<StalkerCatalog> loadLivePhase();
    // The channels alone; fails on failure.
    QFuture<MediaList> loadLive();

    const std::shared_ptr<StalkerSession>& session() const { return session_; }
    const std::shared_ptr<StalkerPager>& pager() const { return pager_; }

private:
    struct Live;
    void walkGenres(const std::shared_ptr<Live>& live);
    void finishLive(const std::shared_ptr<Live>& live);

    std::shared_ptr<StalkerSession> session_;
    std::shared_ptr<StalkerPager> pager_;
    StalkerLoadMode mode_;
};

// The live item of one channel map; records the channel's command in the session.
MediaItemPtr stalkerChannelItem(const StalkerJson& channel, const QUrl& endpoint, const QString& group,
                                StalkerSession& session);
// Whether playing the channel needs a create_link request.
bool stalkerLiveNeedsLink(const StalkerJson& channel, const QString& cmd);

}  // namespace oxlen
