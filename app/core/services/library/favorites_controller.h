#pragma once

// The watch state of the active source: the watchlist ("My list"), the recently played items,
// the resume positions and the watched marks. Every change is applied in memory at once and then
// written through one queue; each queued write checks, at its turn, that the controller still
// owns what it computed, so a write made for one source never lands after a switch to another
// or during a reset. User changes are also kept in a bounded log, from which a switch or a
// rollback that overlaps them replays them onto the state it installs. UI thread only.

#include "core/models/media.h"
#include "core/services/library/catalog_index.h"
#include "core/services/library/watch_positions.h"
#include "core/services/storage/local_store.h"
#include "core/util/change_notifier.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace oxlen {

enum class WatchlistToggle { notApplied, added, removed };

// The watch state as it was at one moment, put back by restoreSnapshot.
struct FavoritesSnapshot {
    QStringList watchlist;
    QStringList recent;
    QStringList watched;
    WatchPositions resume;
    std::optional<QString> sourceId;
    qint64 opSequence = 0;
};

// Which collections persist() writes.
struct PersistFlags {
    bool watchlist = false;
    bool recent = false;
    bool watched = false;
    bool resume = false;
};

struct PruneResult {
    bool resume = false;
    bool watched = false;
};

struct RemapResult {
    bool recent = false;
    bool resume = false;
    bool watched = false;
    bool watchlist = false;
};

struct SwitchOptions {
    bool park = false;          // the slot changes owner: park the old data, load the new
    bool restoreParked = true;  // false: the new source starts with empty slot data
};

class FavoritesController : public ChangeNotifier {
    Q_OBJECT
public:
    using ItemsGetter = std::function<SharedMediaList()>;
    using ItemLookup = std::function<MediaItemPtr(const QString&)>;
    using Notify = std::function<void()>;

    static constexpr qsizetype kRecentLimit = 100;
    static constexpr qsizetype kResumeLimit = WatchPositions::kLimit;
    static constexpr qsizetype kWatchedEpisodeLimit = 5000;
    static constexpr qsizetype kPruneWatchlistLimit = 500;
    static constexpr qsizetype kPruneWatchedLimit = 5000;
    static constexpr qsizetype kLogLimit = 512;

    enum class Op { toggleWatchlist, played, watched, resumePosition };
    struct OpRecord {
        QString id;
        bool inList = false;
        Op op = Op::played;
        std::optional<qint64> positionMs;
        std::optional<QString> profileId;
        qint64 revision = 0;
        int transition = 0;
    };

    // `store` must outlive the controller.
    FavoritesController(ItemsGetter items, ItemLookup byId, Notify notify, LocalStore& store,
                        QObject* parent = nullptr);
    ~FavoritesController() override;

    // ---- Queries ----
    qint64 resumePosition(const QString& id) const { return resume_.value(id); }
    const WatchPositions& resumePositions() const { return resume_; }
    bool isWatched(const QString& id) const { return watched_.contains(id); }
    bool isInWatchlist(const QString& id) const { return watchlist_.contains(id); }
    // The ids the current catalog has, resolved, in list order.
    MediaList watchlist() const;
    MediaList recent() const;
    const QStringList& watchlistIds() const { return watchlist_; }
    const QStringList& recentIds() const { return recent_; }
    const QStringList& watchedIds() const { return watched_; }
    const std::optional<QString>& sourceId() const { return sourceId_; }
    qint64 stateVersion() const { return stateVersion_; }
    int resetDepth() const { return resetDepth_; }
    int transition() const { return transition_; }
    qint64 opSequence() const { return opSequence_; }
    const QList<OpRecord>& opLog() const { return opLog_; }
    const QMap<qint64, QStringList>& pendingWatchlists() const { return pendingWatchlists_; }

    // ---- Start ----
    void initialize(const std::optional<QString>& sourceId, const QStringList& recent,
                    const std::optional<ResumePositions>& resumePositions, const QStringList& watched,
                    const QStringList& watchlist);

    // ---- Changes: the result completes when the write has run or was dropped ----
    QFuture<void> markPlayed(const QString& id);
    QFuture<void> markWatched(const QString& id);
    QFuture<void> saveResumePosition(const QString& id, qint64 positionMs, bool notify);
    QFuture<WatchlistToggle> toggleWatchlist(const QString& id, const std::optional<QString>& alternativeId = {});
    QFuture<void> clearWatchedItems();
    QFuture<void> clearResumePositions();
    QFuture<void> clearWatchHistory();

    // ---- Bulk operations ----
    FavoritesSnapshot snapshot() const;
    QFuture<void> persist(const QString& sourceId, PersistFlags flags, std::function<bool()> canCommit = {});
    PruneResult pruneToKnownIds(std::function<bool(const QString&)> isKnownExtra = {});
    RemapResult remapIds(const QHash<QString, QString>& idMap);
    void beginReset();
    void endReset();
    QFuture<void> drainWrites() const { return writeChain_; }

    // ---- Source switches ----
    // The switch's transition number, or nothing when it was refused or overtaken.
    QFuture<std::optional<int>> switchProfile(bool freshSlot, const QString& profileId, SwitchOptions options = {});
    QFuture<void> restoreSnapshot(const FavoritesSnapshot& snapshot, const std::optional<QString>& profileId,
                                  std::optional<int> ifTransition = std::nullopt);
    QFuture<void> adoptWatchSlot(const QString& profileId);

private:
    struct SwitchRun;
    struct RestoreRun;
    struct Slot {
        QStringList watchlist;
        QStringList recent;
        QStringList watched;
        WatchPositions resume;
    };

    QFuture<void> enqueueWrite(std::function<void()> job);
    const OpRecord& record(Op op, const QString& id, bool inList = false, std::optional<qint64> positionMs = {},
                           std::optional<QString> profileId = {});
    void onStateChanged();
    void bump() { ++stateVersion_; }
    // A clear: memory at once, then the empty value saved unless a switch or restore came between.
    QFuture<void> clearAndSave(const std::function<void()>& clearMemory, std::function<void()> saveEmpty);
    // The change made at `transition` with `installs` may still write.
    bool stillCurrent(int transition, qint64 installs) const {
        return transition_ == transition && installs_ == installs;
    }
    void watchlistWriteFailed(qint64 revision, const QString& target, bool wasIn, const std::optional<QString>& profile,
                              int transition);
    void runSwitch(SwitchRun& run);
    void recoverSwitch(SwitchRun& run);
    void runRestore(RestoreRun& run);

    ItemsGetter items_;
    ItemLookup byId_;
    Notify notify_;
    LocalStore& store_;

    QStringList watchlist_;
    QStringList recent_;
    WatchPositions resume_;
    QStringList watched_;
    std::optional<QString> sourceId_;
    qint64 stateVersion_ = 0;
    QFuture<void> writeChain_;
    int writeEpoch_ = 0;
    int resetDepth_ = 0;
    int transition_ = 0;
    // +1 each time a restore installs a state: a single-change write computed on the state before
    // it would otherwise overwrite what the restore wrote.
    qint64 installs_ = 0;
    qint64 opSequence_ = 0;
    QList<OpRecord> opLog_;
    QMap<qint64, QStringList> pendingWatchlists_;
};

// The collection rules shared by the changes, initialisation and the replays.
namespace watch_rules {
QStringList pushRecent(const QStringList& recent, const QString& id);
// True when the id was added.
bool addWatched(QStringList& watched, const QString& id);
void capWatched(QStringList& watched);
bool isEpisodeId(const QString& id);
}  // namespace watch_rules

}  // namespace oxlen
