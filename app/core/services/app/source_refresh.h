#pragma once

// The active source's catalog loaded again from the network, and the account data that comes with
// it or is fetched after it. A refresh replaces the catalog in memory and on disk, keeps the watch
// state in step with the new item ids and saves the profile with its account data; a newer busy
// operation, a switch, an edit or a reset makes it stale, and a stale refresh stops its network
// work and commits nothing more. A failed commit puts the previous catalog and watch state back.
// UI thread only.

#include "core/models/app_session.h"
#include "core/models/media.h"
#include "core/models/playlist.h"
#include "core/services/library/catalog_index.h"
#include "core/services/xtream/xtream_account.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace oxlen {

class AppCore;
class M3uBackgroundSync;

class SourceRefresh {
public:
    // `core` must outlive this.
    explicit SourceRefresh(AppCore& core);
    ~SourceRefresh();
    SourceRefresh(const SourceRefresh&) = delete;
    SourceRefresh& operator=(const SourceRefresh&) = delete;

    // The active source's catalog from the network (none for a local file). While the start-up
    // has not shown its cached catalog yet, it waits for that first, and then gives up when the
    // source changed, a reset or a source operation runs, or answers the refresh a newer busy
    // operation started meanwhile.
    QFuture<void> refresh();
    // One refresh of the profile. Ends normally on success and when superseded or cancelled;
    // fails with the load's or the commit's error otherwise (the catalog error then is set).
    QFuture<void> refreshNow(const PlaylistProfile& profile);
    // The account data of an Xtream account, or of the Xtream panel behind an M3U address, into
    // the active profile. Never fails.
    QFuture<void> syncAccount(const PlaylistProfile& profile);
    // The account's data into the active profile and its save, while `profile`'s source is active
    // under the profile generation of `source` (and `owns`, when given, holds). A failed save
    // reaches the caller.
    QFuture<void> applyAccount(const PlaylistProfile& profile, const XtreamAccount& account,
                               const OperationStamp& source, std::function<bool()> owns = {});
    // A due automatic refresh, and the scheduler told how it ended.
    void runAutoRefresh();
    // The background enrichment and account sync of an M3U playlist just added by address, under
    // the add's `stamp` (its generations and the new source).
    QFuture<void> completeM3uAdd(const OperationStamp& stamp, MediaList items);

    // The profile with the active profile's name when it is the same source under another name
    // (a rename during the refresh survives its save).
    PlaylistProfile withLatestName(const PlaylistProfile& profile) const;
    // "ts" when the player learned in this profile generation that TS works; else the active
    // profile's own.
    std::optional<QString> liveOutputBase() const;
    // The profile's fields that the account gives, `lastSyncedAt` now.
    PlaylistProfile withAccount(PlaylistProfile profile, const XtreamAccount& account) const;

private:
    struct Run;
    using RunPtr = std::shared_ptr<Run>;

    // The load by type: true with the run's items set, false for a quiet end.
    QFuture<bool> load(RunPtr run);
    QFuture<bool> loadM3u(RunPtr run);
    QFuture<bool> loadStb(RunPtr run);
    QFuture<bool> loadXtream(RunPtr run);
    // Applying, storing and the profile save; true on success.
    QFuture<bool> commit(RunPtr run);
    QFuture<bool> commitWatchState(RunPtr run);
    QFuture<bool> saveProfile(RunPtr run);
    QFuture<bool> finishCommit(RunPtr run);
    // The failure after a rollback (while the refresh still owns the source).
    QFuture<bool> rollbackThenFail(RunPtr run, std::exception_ptr error);
    QFuture<void> rollback(const PlaylistProfile& profile, const SharedMediaList& oldItems, RunPtr run);
    // Every end: the refresh's signal, the portal browser and the busy flag.
    void end(const RunPtr& run);

    AppCore& c_;
    QObject context_;
    std::unique_ptr<M3uBackgroundSync> background_;
    // The last refresh that refresh() started: its busy operation and its result.
    std::optional<std::pair<OperationStamp, QFuture<void>>> lastRefresh_;
};

}  // namespace oxlen
