#pragma once

// What an M3U playlist added by address still gains once it is active: the Xtream panel's
// metadata for its catalog and the panel's account data for its profile. Neither is waited for by
// the add; both run only while the new source stays active and nothing else runs, give up at the
// first sign that the world moved on, and drop every failure. UI thread only.

#include "core/models/app_session.h"
#include "core/models/media.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>

namespace oxlen {

class AppCore;
class SourceRefresh;

class M3uBackgroundSync {
public:
    // Both must outlive this.
    M3uBackgroundSync(AppCore& core, SourceRefresh& refresh);
    M3uBackgroundSync(const M3uBackgroundSync&) = delete;
    M3uBackgroundSync& operator=(const M3uBackgroundSync&) = delete;

    // Starts both tasks for the source that `stamp` names, added under its busy-operation
    // generation and active under its profile generation, with the playlist as parsed; completes
    // when both have ended. Never fails.
    QFuture<void> complete(const OperationStamp& stamp, MediaList items);
    QFuture<void> enrich(const OperationStamp& stamp, std::shared_ptr<const MediaList> items);
    QFuture<void> syncAccount(const OperationStamp& stamp);

    // The stamp's source is still the active M3U source of its generations, no reset runs and
    // nothing keeps the session busy.
    bool ownsActiveM3u(const OperationStamp& stamp) const;

private:
    // The playlist's full address: the stored one, else the active profile's endpoint; none when
    // ownership was lost during the read.
    QFuture<std::optional<QString>> playlistUrl(const QString& sourceId, std::function<bool()> owns);

    AppCore& c_;
    SourceRefresh& refresh_;
    QObject context_;
};

}  // namespace oxlen
