#pragma once

// What the service keeps per source: the portal client (token and endpoint in memory only) and
// what the session has learnt of the portal's stream commands.

#include "core/services/stalker/stalker_client.h"
#include "core/services/stalker/stalker_paging.h"
#include "core/services/stalker/stalker_url.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace oxlen {

// What the VOD pages learnt of a series entry: whether the portal flagged it as a series, the
// episode numbers it lists and its play command.
struct StalkerVodSeriesHint {
    bool isSeries = false;
    QList<int> episodes;
    QString cmd;

    bool operator==(const StalkerVodSeriesHint&) const = default;
};

class StalkerSession {
public:
    explicit StalkerSession(std::shared_ptr<StalkerClient> client) : client_(std::move(client)) {}

    const std::shared_ptr<StalkerClient>& client() const { return client_; }

    // Channel id -> its command and whether it needs create_link.
    QHash<QString, StalkerLiveLink> liveLinks;
    // Movie id -> command.
    QHash<QString, QString> movieCmds;
    // "<series id>:<season>" -> command.
    QHash<QString, QString> seasonCmds;
    // Series item id -> what its VOD entry said.
    QHash<QString, StalkerVodSeriesHint> seriesHints;
    // The shared re-fetch of the live list, while one runs.
    std::optional<QFuture<void>> liveRefetch;
    quint64 liveRefetchRuns = 0;  // tells a finished re-fetch whether it is still the recorded one
    bool liveRefetched = false;

    // The pool of this session's VOD loads, made on first use.
    const std::shared_ptr<StalkerPool>& vodPool(int limit) {
        if (!vodPool_) vodPool_ = std::make_shared<StalkerPool>(limit);
        return vodPool_;
    }
    bool hasVodPool() const { return vodPool_ != nullptr; }

private:
    std::shared_ptr<StalkerClient> client_;
    std::shared_ptr<StalkerPool> vodPool_;
};

}  // namespace oxlen
