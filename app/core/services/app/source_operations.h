#pragma once

// What the screens do with sources: add one (an Xtream account, an M3U address or file, a
// portal), follow and cancel the add, make another one active, edit, rename, remove and test
// them, refresh the active one's catalog, reset all data, and read the saved sources and their
// stored access data. The work is the collaborators'; an add is checked here for a duplicate and
// the source limit first, and the demo sources it replaces go once it succeeded. UI thread only.

#include "core/models/media.h"
#include "core/models/playlist.h"
#include "core/models/source_types.h"
#include "core/services/storage/source_credentials.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <set>

namespace oxlen {

class AppCore;
class AppSession;

class SourceOperations {
public:
    // `core` must outlive this.
    explicit SourceOperations(AppCore& core);
    SourceOperations(const SourceOperations&) = delete;
    SourceOperations& operator=(const SourceOperations&) = delete;

    // ---- Adding sources ----
    // Each completes with nothing when the add finished, was cancelled or was superseded; fails
    // with SourceAlreadyAddedException (unless `allowDuplicate`), SourceAddBlockedException or the
    // load's error. A local file is never checked for duplicates.
    QFuture<void> addXtream(const QString& name, const QString& server, const QString& username,
                            const QString& password, bool allowDuplicate = false);
    QFuture<void> addM3uUrl(const QString& name, const QString& url, bool allowDuplicate = false);
    QFuture<void> addM3uFile(const QByteArray& bytes, const QString& name);
    QFuture<void> addStb(const QString& name, const QString& portal, const QString& mac, bool allowDuplicate = false);
    // Five or more saved sources that are not demos, while a source is active.
    std::optional<SourceAddBlock> sourceAddBlock() const;
    bool cancelSourceAdd();
    bool canCancelSourceAdd();
    std::optional<double> sourceProgress();
    // One of the stage keys of source_types.h.
    std::optional<QString> sourceProgressLabel();
    std::optional<qint64> sourceDownloadedBytes();
    // The sections of the last add that failed to load; taking empties them.
    std::set<MediaKind> takeSourceAddMissingSections();
    std::optional<QFuture<std::set<MediaKind>>> takeStbAddMissingSections();
    // The banner of a playlist's upgrade to its Xtream account.
    std::optional<SourceUpgradeStatus> sourceUpgradeStatus();
    void dismissSourceUpgradeStatus();

    // ---- Switching, editing, renaming, removing, testing ----
    // Never fails: every outcome is a result.
    QFuture<SourceSwitchResult> switchSource(const QString& profileId);
    // Saved, then the catalog reloaded; the old profile and secrets come back when that fails.
    QFuture<void> updateProfile(const QString& name, const QString& profileId, const SourceEditFields& fields = {});
    QFuture<void> updateStbProfile(const QString& name, const QString& profileId, const QString& portal,
                                   const std::optional<QString>& mac);
    QFuture<SourceRenameResult> renameSource(const QString& profileId, const QString& name);
    QFuture<SourceRemoveResult> removeSource(const QString& profileId);
    QFuture<ConnectionTestResult> testConnection();

    // ---- The catalog refresh and the reset of all data ----
    // The active source's catalog from the network; waits for the start-up's cached catalog first.
    QFuture<void> refresh();
    // Back to a first start. Fails, after every step ran and listeners were told, with the first
    // step's failure.
    QFuture<void> reset();

    // ---- The saved sources ----
    // The registry in its order, with the active profile's current version in its entry's place
    // (appended when the registry lacks it).
    QList<PlaylistProfile> profiles() const;
    // Empty texts when absent; the store's failures unchanged.
    QFuture<SourceCredentials> getCredentials(const QString& profileId);
    QFuture<std::optional<QString>> getM3uEndpoint(const QString& profileId);
    QFuture<QString> getStbPortal(const QString& profileId);

    // ---- What runs ----
    // The active source and its generations.
    const AppSession& session() const;
    // A refresh, a switch, an add or an edit of the active source runs.
    bool busy() const;
    int sourceOperationCount() const;

private:
    void ensureCanAddSource() const;
    // The common end of the four add entries: duplicate check result, limit, the add itself.
    QFuture<void> runAdd(QFuture<DuplicateSource> duplicate, std::function<QFuture<bool>()> add);
    QFuture<void> removeReplacedDemos();
    QFuture<void> removeDemos(QStringList ids);

    AppCore& core_;
};

}  // namespace oxlen
