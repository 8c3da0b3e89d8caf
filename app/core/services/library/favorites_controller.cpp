/*
 * Keeps the active source's watchlist, recent list, watched ids and resume positions in memory and
 * mirrors them to the local store. A user change takes effect in memory at once, goes into a
 * numbered operation log unless it is a clear, and is then stored by a job on a single write
 * chain. A source switch or a snapshot restore waits its turn on that same chain, so changes can
 * arrive meanwhile; the log lets it replay them onto the state it installs. Transition, install
 * and epoch counters, read when a job is queued and tested when it runs, keep late jobs from
 * storing data of a state that is gone. A reset raises the epoch, so jobs queued before it are
 * skipped.
 */
#include "core/services/library/favorites_controller.h"

#include "core/util/async.h"
#include "core/util/log.h"

#include <QMetaObject>
#include <QSet>

namespace oxlen {

namespace watch_rules {

// Puts `id` first and copies the others behind it without their own copy of `id`, stopping at the
// limit. Playing b with [a, b, c] gives [b, a, c]; with a full list and a new id, the last entry
// falls off.
QStringList pushRecent(const QStringList& recent, const QString& id) {
    QStringList out;
    out.reserve(std::min<qsizetype>(recent.size() + 1, FavoritesController::kRecentLimit));
    out.append(id);
    for (const QString& other : recent) {
        if (out.size() >= FavoritesController::kRecentLimit) break;
        if (other != id) out.append(other);
    }
    return out;
}

// The two prefixes are the whole test: an id without them is treated as a film or channel and
// escapes the episode cap.
bool isEpisodeId(const QString& id) {
    return id.startsWith(QLatin1String("episode-")) || id.startsWith(QLatin1String("stb-episode-"));
}

// Only episode ids count towards the cap and only they are dropped, from the front, where the
// oldest are. With two episodes too many, [ep1, movie, ep2, ep3] becomes [movie, ep3], given a cap
// of one.
void capWatched(QStringList& watched) {
    qsizetype episodes = 0;
    for (const QString& id : watched)
        if (isEpisodeId(id)) ++episodes;
    qsizetype drop = episodes - FavoritesController::kWatchedEpisodeLimit;
    if (drop <= 0) return;
    QStringList kept;
    kept.reserve(watched.size() - drop);
    for (const QString& id : watched) {
        if (drop > 0 && isEpisodeId(id)) {
            --drop;
            continue;
        }
        kept.append(id);
    }
    watched = std::move(kept);
}

// False means the id was there already and keeps its place. A new id goes to the end, so the cap
// reaches it last.
bool addWatched(QStringList& watched, const QString& id) {
    if (watched.contains(id)) return false;
    watched.append(id);
    capWatched(watched);
    return true;
}

}  // namespace watch_rules

namespace {

using namespace watch_rules;

// Undoes one toggle of `target` in `list`.
void undoToggle(QStringList& list, const QString& target, bool wasIn) {
    // Removing first keeps the id from appearing twice. An item that comes back goes to the end,
    // not to its former place.
    list.removeOne(target);
    if (wasIn) list.append(target);
}

// Sets a wanted state instead of flipping the present one, so replaying a logged toggle onto a
// list that already reflects it adds no duplicate; the item only moves to the end.
void applyToggle(QStringList& list, const QString& target, bool inList) {
    list.removeAll(target);
    if (inList) list.append(target);
}

// Some ids of `list` are keys of `idMap`: each id mapped, repeats after the first dropped.
std::optional<QStringList> remapList(const QStringList& list, const QHash<QString, QString>& idMap) {
    bool hit = false;
    for (const QString& id : list)
        if (idMap.contains(id)) {
            hit = true;
            break;
        }
    // No result, rather than an equal copy, tells remapIds that the list is untouched and needs no
    // version bump or flag.
    if (!hit) return std::nullopt;
    QStringList out;
    out.reserve(list.size());
    QSet<QString> seen;
    for (const QString& id : list) {
        // With a mapped to c, [a, b, c] becomes [c, b]: a turns into c and takes the first place,
        // and the later c is dropped as a repeat.
        const QString next = idMap.value(id, id);
        if (seen.contains(next)) continue;
        seen.insert(next);
        out.append(next);
    }
    return out;
}

// Drops the oldest ids that fail `present` (and pass `counts`) until `limit` of them remain.
std::optional<QStringList> pruneAbsent(const QStringList& list, qsizetype limit,
                                       const std::function<bool(const QString&)>& present,
                                       const std::function<bool(const QString&)>& counts) {
    QList<bool> absent(list.size());
    qsizetype absentCount = 0;
    for (qsizetype i = 0; i < list.size(); ++i) {
        absent[i] = counts(list[i]) && !present(list[i]);
        if (absent[i]) ++absentCount;
    }
    // `limit` is the number of absent ids that may stay, not a cap on the list. With a limit of 2
    // and absent ids a, c and d in [a, b, c, d], one is dropped and [b, c, d] remains.
    qsizetype drop = absentCount - limit;
    if (drop <= 0) return std::nullopt;
    QStringList out;
    out.reserve(list.size() - drop);
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (absent[i] && drop > 0) {
            --drop;
            continue;
        }
        out.append(list[i]);
    }
    return out;
}

// Runs one write of a recovery; a failure is logged so that the next write is still tried.
template <class F>
void tryWrite(const char* what, F&& write) {
    try {
        write();
    } catch (const std::exception& e) {
        qCWarning(logLibrary) << "watch state:" << what << "not written back:" << e.what();
    } catch (...) {
        qCWarning(logLibrary) << "watch state:" << what << "not written back";
    }
}

}  // namespace

// State of one switch, shared by the queued job and the continuation that reports its result. The
// fields up to `old` are fixed when the switch is requested; the flags are filled in while it
// runs.
struct FavoritesController::SwitchRun {
    bool freshSlot = false;
    QString id;
    SwitchOptions options;
    int transition = 0;
    // Log records up to this revision are already part of `old`; only later ones are replayed.
    qint64 startSequence = 0;
    std::optional<QString> oldSource;
    Slot old;
    // Set once memory holds the new source, even if a store write fails afterwards, so the
    // continuation knows whether listeners must be told.
    bool applied = false;
    bool recentTouched = false;
    bool watchedTouched = false;
    bool resumeTouched = false;
};

// State of one restore, shared by its queued job and its continuation in the same way as
// SwitchRun.
struct FavoritesController::RestoreRun {
    FavoritesSnapshot snapshot;
    std::optional<QString> profileId;
    bool tied = false;  // ifTransition was given
    int transition = 0;
    bool applied = false;
};

// The chain starts as a finished future, so the first queued write has something to follow and
// needs no special case.
FavoritesController::FavoritesController(ItemsGetter items, ItemLookup byId, Notify notify, LocalStore& store,
                                         QObject* parent)
    : ChangeNotifier(parent),
      items_(std::move(items)),
      byId_(std::move(byId)),
      notify_(std::move(notify)),
      store_(store),
      writeChain_(doneFuture()) {}

FavoritesController::~FavoritesController() = default;

// ---- Queries ----------------------------------------------------------------------------

namespace {
// An id the lookup does not find is left out of the result but stays in the list, so it can show
// again once the catalog has it. Without a lookup the result is empty.
MediaList resolve(const QStringList& ids, const FavoritesController::ItemLookup& byId) {
    MediaList out;
    if (!byId) return out;
    out.reserve(ids.size());
    for (const QString& id : ids)
        if (MediaItemPtr item = byId(id)) out.push_back(std::move(item));
    return out;
}
}  // namespace

MediaList FavoritesController::watchlist() const {
    return resolve(watchlist_, byId_);
}

MediaList FavoritesController::recent() const {
    return resolve(recent_, byId_);
}

// ---- Queue, log and notification --------------------------------------------------------

QFuture<void> FavoritesController::enqueueWrite(std::function<void()> job) {
    // Read at queueing time. beginReset raises the counter, so a job queued before a reset stays
    // skipped after endReset too. A skipped job's future still completes normally.
    const int epoch = writeEpoch_;
    QFuture<void> step = thenOn(writeChain_, this, [this, epoch, job = std::move(job)](QFuture<void>) {
        if (writeEpoch_ == epoch && resetDepth_ == 0) job();
    });
    // A failed write never holds up the ones behind it.
    writeChain_ = thenOn(step, this, [](QFuture<void> done) {
        try {
            done.waitForFinished();
        } catch (...) {
        }
    });
    // The caller gets the step itself, which still carries the job's exception; only the chain's
    // own link swallows it.
    return step;
}

const FavoritesController::OpRecord& FavoritesController::record(Op op, const QString& id, bool inList,
                                                                 std::optional<qint64> positionMs,
                                                                 std::optional<QString> profileId) {
    // The revision is the sequence number after this increment, so revisions start above whatever
    // sequence a switch or snapshot noted earlier. The returned reference points into the log and
    // holds only until the log changes again.
    ++opSequence_;
    opLog_.append(OpRecord{id, inList, op, positionMs, std::move(profileId), opSequence_, transition_});
    // The oldest records go first, so a replay reaches back over at most kLogLimit changes.
    if (opLog_.size() > kLogLimit) opLog_.remove(0, opLog_.size() - kLogLimit);
    return opLog_.constLast();
}

void FavoritesController::onStateChanged() {
    if (notify_) guarded(notify_);
    notifyListeners();
}

// ---- Start ------------------------------------------------------------------------------

void FavoritesController::initialize(const std::optional<QString>& sourceId, const QStringList& recent,
                                     const std::optional<ResumePositions>& resumePositions, const QStringList& watched,
                                     const QStringList& watchlist) {
    // A switch still waiting on the chain sees a different transition and gives up instead of
    // replacing this state. The values are taken as already stored: nothing is written and no
    // listener is called.
    ++transition_;
    sourceId_ = sourceId;
    watchlist_ = watchlist;
    bump();
    recent_ = recent.mid(0, kRecentLimit);
    bump();
    resume_ = resumePositions ? WatchPositions::fromStored(*resumePositions) : WatchPositions();
    bump();
    watched_ = watched;
    capWatched(watched_);
    bump();
}

// ---- Changes ----------------------------------------------------------------------------

QFuture<void> FavoritesController::markPlayed(const QString& id) {
    if (resetDepth_ > 0) return doneFuture();
    // Both counters are read before listeners run, because a listener may itself start a switch or
    // a reset.
    const int t = transition_;
    const qint64 g = installs_;
    recent_ = pushRecent(recent_, id);
    bump();
    record(Op::played, id);
    onStateChanged();
    // The job carries its own copy of the list, so it does not pick up changes made while it
    // waits.
    return enqueueWrite([this, t, g, copy = recent_] {
        if (stillCurrent(t, g)) store_.saveRecent(copy);
    });
}

QFuture<void> FavoritesController::markWatched(const QString& id) {
    // An id already watched is neither logged nor written again.
    if (resetDepth_ > 0 || watched_.contains(id)) return doneFuture();
    const int t = transition_;
    const qint64 g = installs_;
    addWatched(watched_, id);
    bump();
    record(Op::watched, id);
    onStateChanged();
    return enqueueWrite([this, t, g, copy = watched_] {
        if (stillCurrent(t, g)) store_.saveWatchedIds(copy);
    });
}

QFuture<void> FavoritesController::saveResumePosition(const QString& id, qint64 positionMs, bool notify) {
    if (resetDepth_ > 0) return doneFuture();
    const int t = transition_;
    const qint64 g = installs_;
    WatchPositions copy = resume_;
    // Must be read before `put`, which can add or delete the entry.
    const bool had = copy.contains(id);
    copy.put(id, positionMs);
    resume_ = copy;
    bump();
    // A delete of a position that was never there changes nothing stored, unless the map is empty
    // now (then the empty map is written, whatever was stored).
    const bool needed = had || positionMs > 0 || resume_.isEmpty();
    // Recorded even when no write is needed: a switch may replay it onto another source's
    // positions, where the id can exist.
    record(Op::resumePosition, id, false, positionMs);
    // The listeners run on a later turn of the event loop, not inside this call, and not at all if
    // the controller is destroyed first.
    if (notify)
        QMetaObject::invokeMethod(
            this, [this] { onStateChanged(); }, Qt::QueuedConnection);
    return enqueueWrite([this, t, g, needed, copy = std::move(copy)] {
        if (stillCurrent(t, g) && needed) store_.saveResumePositions(copy.toStored());
    });
}

QFuture<WatchlistToggle> FavoritesController::toggleWatchlist(const QString& id,
                                                              const std::optional<QString>& alternativeId) {
    if (resetDepth_ > 0) return readyFuture(WatchlistToggle::notApplied);
    // An empty alternative id counts as none. The log, the undo and the stored list all use
    // `target`, not `id`.
    const QString target = alternativeId && !alternativeId->isEmpty() ? *alternativeId : id;
    const bool wasIn = watchlist_.contains(target);
    const int t = transition_;
    const qint64 g = installs_;
    QStringList next = watchlist_;
    applyToggle(next, target, !wasIn);
    watchlist_ = next;
    bump();
    const std::optional<QString> profile = sourceId_;
    // The revision is copied out at once, since the record's reference does not outlast the next
    // log change. It also serves as the key of the pending list.
    const qint64 revision = record(Op::toggleWatchlist, target, !wasIn, std::nullopt, profile).revision;
    const int epoch = writeEpoch_;
    onStateChanged();
    // The list waits here rather than inside the job, so that an earlier toggle whose write fails
    // can still take its item out of the lists queued behind it.
    pendingWatchlists_.insert(revision, next);
    QFuture<void> step = enqueueWrite([this, t, g, profile, revision, target, wasIn, epoch] {
        if (!stillCurrent(t, g) || sourceId_ != profile) return;
        try {
            store_.saveWatchlist(pendingWatchlists_.value(revision), profile);
        } catch (...) {
            // Memory is rolled back only if it still belongs to the same source and transition;
            // after a switch or reset there is nothing of this toggle to undo. The exception goes
            // on to the caller either way.
            if (writeEpoch_ == epoch && transition_ == t && sourceId_ == profile)
                watchlistWriteFailed(revision, target, wasIn, profile, t);
            throw;
        }
    });
    return thenOn(step, this, [this, revision, wasIn](QFuture<void> done) {
        pendingWatchlists_.remove(revision);
        // Rethrows the write's exception, so a failed toggle gives an error instead of a result.
        // The pending entry is removed before that, in both cases.
        done.waitForFinished();
        return wasIn ? WatchlistToggle::removed : WatchlistToggle::added;
    });
}

// Takes one failed toggle out of everything built on it. From [a], adding b and then c gives [a,
// b] and [a, b, c]; if b's write fails, c's pending list and the list in memory both become [a,
// c], and c's own write stores that.
void FavoritesController::watchlistWriteFailed(qint64 revision, const QString& target, bool wasIn,
                                               const std::optional<QString>& profile, int transition) {
    // A later toggle of the same item by the same source in the same transition, up to `upTo`,
    // already decided the item's place.
    const auto laterToggle = [&](qint64 upTo) {
        for (const OpRecord& op : opLog_)
            if (op.op == Op::toggleWatchlist && op.id == target && op.transition == transition &&
                op.profileId == profile && op.revision > revision && op.revision <= upTo)
                return true;
        return false;
    };
    // Only lists queued after the failed toggle contain it. A list made after a second toggle of
    // the same item already shows the user's later choice and is left alone.
    for (auto it = pendingWatchlists_.upperBound(revision); it != pendingWatchlists_.end(); ++it)
        if (!laterToggle(it.key())) undoToggle(it.value(), target, wasIn);
    // Without its record the failed toggle cannot be replayed by a later switch recovery or
    // restore.
    for (qsizetype i = 0; i < opLog_.size(); ++i)
        if (opLog_[i].revision == revision) {
            opLog_.removeAt(i);
            break;
        }
    if (laterToggle(opSequence_)) return;
    QStringList next = watchlist_;
    undoToggle(next, target, wasIn);
    watchlist_ = next;
    bump();
    // A snapshot taken between the toggle and its failure still holds the undone state. This
    // record is newer than that snapshot, so the replay in runRestore can correct it.
    record(Op::toggleWatchlist, target, wasIn, std::nullopt, profile);
    onStateChanged();
}

QFuture<void> FavoritesController::clearWatchedItems() {
    return clearAndSave([this] { watched_.clear(); }, [this] { store_.saveWatchedIds({}); });
}

QFuture<void> FavoritesController::clearResumePositions() {
    return clearAndSave([this] { resume_ = WatchPositions(); }, [this] { store_.saveResumePositions({}); });
}

QFuture<void> FavoritesController::clearWatchHistory() {
    return clearAndSave([this] { recent_.clear(); }, [this] { store_.saveRecent({}); });
}

// Empties memory now and stores the emptiness in turn, behind writes already queued, so an older
// queued copy cannot overwrite it.
QFuture<void> FavoritesController::clearAndSave(const std::function<void()>& clearMemory,
                                                std::function<void()> saveEmpty) {
    if (resetDepth_ > 0) return doneFuture();
    const int t = transition_;
    const qint64 g = installs_;
    clearMemory();
    bump();
    onStateChanged();
    return enqueueWrite([this, t, g, saveEmpty = std::move(saveEmpty)] {
        if (stillCurrent(t, g)) saveEmpty();
    });
}

// ---- Bulk operations --------------------------------------------------------------------

FavoritesSnapshot FavoritesController::snapshot() const {
    // The sequence number marks the cut: a restore replays only records made after it onto these
    // lists.
    return {watchlist_, recent_, watched_, resume_, sourceId_, opSequence_};
}

// Unlike the user changes, the job stores the lists as they are when it runs, not as they were
// when queued.
QFuture<void> FavoritesController::persist(const QString& sourceId, PersistFlags flags,
                                           std::function<bool()> canCommit) {
    if (!flags.watchlist && !flags.recent && !flags.watched && !flags.resume) return doneFuture();
    const int epoch = writeEpoch_;
    return enqueueWrite([this, sourceId, flags, epoch, canCommit = std::move(canCommit)] {
        // Asked again before each list, so a `canCommit` that turns false partway stops the
        // remaining saves. The watchlist needs its source to be active as well, because it is
        // stored per source.
        const auto owns = [&] { return writeEpoch_ == epoch && resetDepth_ == 0 && (!canCommit || canCommit()); };
        if (flags.watchlist && owns() && sourceId_ == sourceId) store_.saveWatchlist(watchlist_, sourceId);
        if (flags.recent && owns()) store_.saveRecent(recent_);
        if (flags.watched && owns()) store_.saveWatchedIds(watched_);
        if (flags.resume && owns()) store_.saveResumePositions(resume_.toStored());
    });
}

// Changes memory only; nothing is stored here.
PruneResult FavoritesController::pruneToKnownIds(std::function<bool(const QString&)> isKnownExtra) {
    const SharedMediaList catalog = items_ ? items_() : nullptr;
    // With no catalog loaded, each id would look absent and valid entries would be pruned.
    if (!catalog || catalog->empty()) return {};
    const auto present = [&](const QString& id) {
        return (byId_ && byId_(id) != nullptr) || (isKnownExtra && isKnownExtra(id));
    };
    const std::optional<QStringList> watchlist =
        pruneAbsent(watchlist_, kPruneWatchlistLimit, present, [](const QString&) { return true; });
    // Episode ids do not count as absent, so they are not dropped here; capWatched limits them
    // instead.
    const std::optional<QStringList> watched =
        pruneAbsent(watched_, kPruneWatchedLimit, present, [](const QString& id) { return !isEpisodeId(id); });
    if (watchlist) {
        watchlist_ = *watchlist;
        bump();
    }
    if (watched) {
        watched_ = *watched;
        bump();
    }
    if (watchlist || watched) onStateChanged();
    return {false, watched.has_value()};
}

// Rewrites memory only and reports which lists changed; an empty map changes nothing and notifies
// no one.
RemapResult FavoritesController::remapIds(const QHash<QString, QString>& idMap) {
    if (idMap.isEmpty()) return {};
    RemapResult result;
    if (auto next = remapList(recent_, idMap)) {
        recent_ = *next;
        bump();
        result.recent = true;
    }
    if (auto next = remapList(watched_, idMap)) {
        watched_ = *next;
        bump();
        result.watched = true;
    }
    if (auto next = remapList(watchlist_, idMap)) {
        watchlist_ = *next;
        bump();
        result.watchlist = true;
    }
    bool resumeHit = false;
    for (const QString& id : resume_.ids())
        if (idMap.contains(id)) {
            resumeHit = true;
            break;
        }
    if (resumeHit) {
        // An entry already stored under the new id wins over a mapped one; among mapped ones the
        // first wins.
        WatchPositions next;
        // With a mapped to c, a at 10 and c at 30, the result is c at 30 in either order: an
        // unmapped c overwrites the mapped value, and a mapped a is skipped when c is there
        // already. If a and b both map to x, the one met first is kept.
        for (const QString& id : resume_.ids()) {
            const bool mapped = idMap.contains(id);
            const QString newId = mapped ? idMap.value(id) : id;
            if (next.contains(newId) && mapped) continue;
            next.set(newId, resume_.value(id));
        }
        resume_ = next;
        bump();
        result.resume = true;
    }
    if (result.recent || result.resume || result.watched || result.watchlist) onStateChanged();
    return result;
}

// Empties memory and cuts off all queued work: the epoch stops waiting jobs, the transition stops
// a switch, and the cleared log leaves nothing to replay. The store itself is not touched. Calls
// nest, and each needs its own endReset.
void FavoritesController::beginReset() {
    ++resetDepth_;
    ++writeEpoch_;
    ++transition_;
    opLog_.clear();
    sourceId_.reset();
    watchlist_.clear();
    bump();
    recent_.clear();
    bump();
    resume_ = WatchPositions();
    bump();
    watched_.clear();
    bump();
    onStateChanged();
}

void FavoritesController::endReset() {
    // The test keeps an unmatched call from taking the depth below zero. The epoch is not lowered,
    // so jobs from before the reset stay dead.
    if (resetDepth_ > 0) --resetDepth_;
}

// ---- Source switches --------------------------------------------------------------------

QFuture<std::optional<int>> FavoritesController::switchProfile(bool freshSlot, const QString& profileId,
                                                               SwitchOptions options) {
    if (resetDepth_ > 0) return readyFuture(std::optional<int>());
    auto run = std::make_shared<SwitchRun>();
    run->freshSlot = freshSlot;
    run->id = profileId;
    run->options = options;
    // Raised at the request, not at the commit, so a newer switch makes an older waiting one give
    // up. Changes made from here on are logged with this number, which is how the replay finds
    // them.
    run->transition = ++transition_;
    run->startSequence = opSequence_;
    run->oldSource = sourceId_;
    // Memory goes on serving the old source until the job runs; this copy is what gets stored or
    // parked for it.
    run->old = Slot{watchlist_, recent_, watched_, resume_};
    QFuture<void> step = enqueueWrite([this, run] { runSwitch(*run); });
    return thenOn(step, this, [this, run](QFuture<void> done) -> std::optional<int> {
        try {
            done.waitForFinished();
        } catch (...) {
            // Memory already holds the new source although a later save failed, so listeners must
            // hear of it before the error goes on.
            if (run->applied) onStateChanged();
            throw;
        }
        if (!run->applied) return std::nullopt;
        onStateChanged();
        // The number the switch was requested with, one below the transition after its commit.
        // restoreSnapshot expects it as `ifTransition`.
        return run->transition;
    });
}

// Stores the old source's data first, then loads the new source's, then changes memory, and saves
// the result last. A failure before the commit therefore leaves memory on the old source.
void FavoritesController::runSwitch(SwitchRun& run) {
    const int epoch = writeEpoch_;
    const int T = run.transition;
    const bool park = run.options.park;
    // Comes before the transition test, so the old source's watchlist is stored even when a newer
    // switch has taken over.
    if (run.oldSource) store_.saveWatchlist(run.old.watchlist, run.oldSource);
    if (transition_ != T) return;
    if (park) {
        if (run.oldSource)
            store_.saveParkedWatchData(*run.oldSource, {run.old.recent, run.old.resume.toStored(), run.old.watched});
        try {
            // The leading '>' marks the slot as in transit. It is replaced by the plain id only
            // after the lists are saved, so a switch to b writes ">b" first and "b" last.
            store_.saveWatchSlotOwner(QLatin1Char('>') + run.id);
        } catch (...) {
            // With no old source, a failed owner write does not stop the switch.
            if (run.oldSource) throw;
        }
    }
    QStringList loaded;
    std::optional<ParkedWatchData> parked;
    std::exception_ptr loadError;
    try {
        loaded = store_.loadWatchlist(run.id);
        // Without `restoreParked` an empty record is used, so the slot starts empty instead of
        // with what was parked.
        if (park) parked = run.options.restoreParked ? store_.loadParkedWatchData(run.id) : ParkedWatchData();
    } catch (...) {
        loadError = std::current_exception();
    }
    // A reset or newer switch takes precedence over a load error: memory is no longer this run's
    // to restore, so the error is dropped too.
    if (writeEpoch_ != epoch || transition_ != T) return;
    if (loadError) {
        recoverSwitch(run);
        std::rethrow_exception(loadError);
    }

    sourceId_ = run.id;
    QStringList watchlist = loaded;
    QStringList recent;
    QStringList watched;
    if (parked) {
        recent = parked->recent.mid(0, kRecentLimit);
        watched = parked->watched;
        capWatched(watched);
        resume_ = WatchPositions::fromStored(parked->resume);
        bump();
    } else if (run.freshSlot) {
        resume_ = WatchPositions();
        bump();
    } else {
        // Without parking or a fresh slot, the new source takes over the history. `resume_` is not
        // reassigned, as it already holds the live positions.
        recent = run.old.recent;
        watched = run.old.watched;
    }
    // The changes made while the switch waited, onto the new state.
    for (const OpRecord& op : opLog_) {
        // With a start sequence of 7, record 7 is already in the old state and record 8 is
        // replayed. Records of another transition belong to another switch.
        if (op.revision <= run.startSequence || op.transition != T) continue;
        switch (op.op) {
            case Op::toggleWatchlist: applyToggle(watchlist, op.id, op.inList); break;
            case Op::played:
                recent = pushRecent(recent, op.id);
                run.recentTouched = true;
                break;
            case Op::watched:
                if (addWatched(watched, op.id)) run.watchedTouched = true;
                break;
            case Op::resumePosition:
                // A fresh slot does not take over positions saved during the wait.
                if (run.freshSlot) break;
                resume_.put(op.id, op.positionMs.value_or(0));
                bump();
                run.resumeTouched = true;
                break;
        }
    }
    watchlist_ = watchlist;
    bump();
    recent_ = recent;
    bump();
    watched_ = watched;
    bump();
    run.applied = true;
    // Writes queued for T by changes made during the wait drop out: the replay carried them.
    ++transition_;

    // The loaded list is what the store holds, so it is written back only if the replay changed
    // it.
    if (watchlist_ != loaded) store_.saveWatchlist(watchlist_, run.id);
    // In this and the next two lines an empty list is stored only for a fresh slot or after a
    // replayed change.
    if (run.freshSlot || run.recentTouched || !recent_.isEmpty()) store_.saveRecent(recent_);
    if (run.freshSlot || run.watchedTouched || !watched_.isEmpty()) store_.saveWatchedIds(watched_);
    if (run.freshSlot || run.resumeTouched || !resume_.isEmpty()) store_.saveResumePositions(resume_.toStored());
    if (park) {
        try {
            store_.saveWatchSlotOwner(run.id);
        } catch (...) {
            if (run.oldSource) throw;
        }
    }
}

// Puts memory back on the old source after a failed load, with the changes made during the wait
// applied, and rewrites the shared slot. It does not throw for a failed write, so runSwitch can
// pass on the load error.
void FavoritesController::recoverSwitch(SwitchRun& run) {
    sourceId_ = run.oldSource;
    Slot slot = run.old;
    bool recentTouched = false;
    bool watchedTouched = false;
    for (const OpRecord& op : opLog_) {
        if (op.revision <= run.startSequence || op.transition != run.transition) continue;
        switch (op.op) {
            case Op::toggleWatchlist:
                // A toggle counts only if it was recorded for the old source, because the
                // watchlist belongs to one source while the other lists share a slot.
                if (op.profileId == run.oldSource) applyToggle(slot.watchlist, op.id, op.inList);
                break;
            case Op::played:
                slot.recent = pushRecent(slot.recent, op.id);
                recentTouched = true;
                break;
            case Op::watched:
                if (addWatched(slot.watched, op.id)) watchedTouched = true;
                break;
            case Op::resumePosition: slot.resume.put(op.id, op.positionMs.value_or(0)); break;
        }
    }
    watchlist_ = slot.watchlist;
    bump();
    recent_ = slot.recent;
    bump();
    watched_ = slot.watched;
    bump();
    resume_ = slot.resume;
    bump();
    // Every write is tried: the slot goes back to its owner even when one of them fails.
    if (run.oldSource && watchlist_ != run.old.watchlist)
        tryWrite("watchlist", [&] { store_.saveWatchlist(watchlist_, run.oldSource); });
    if (recentTouched || !recent_.isEmpty()) tryWrite("recent list", [&] { store_.saveRecent(recent_); });
    if (watchedTouched || !watched_.isEmpty()) tryWrite("watched list", [&] { store_.saveWatchedIds(watched_); });
    if (!(resume_ == run.old.resume) || !resume_.isEmpty())
        tryWrite("resume positions", [&] { store_.saveResumePositions(resume_.toStored()); });
    // Replaces the '>' marker that runSwitch wrote; without parking there was none.
    if (run.options.park && run.oldSource)
        tryWrite("watch slot owner", [&] { store_.saveWatchSlotOwner(*run.oldSource); });
}

QFuture<void> FavoritesController::restoreSnapshot(const FavoritesSnapshot& snapshot,
                                                   const std::optional<QString>& profileId,
                                                   std::optional<int> ifTransition) {
    if (resetDepth_ > 0) return doneFuture();
    auto run = std::make_shared<RestoreRun>();
    run->snapshot = snapshot;
    run->profileId = profileId;
    run->tied = ifTransition.has_value();
    // Without `ifTransition` the restore is bound to the present transition, so a switch requested
    // while it waits cancels it.
    run->transition = ifTransition.value_or(transition_);
    QFuture<void> step = enqueueWrite([this, run] { runRestore(*run); });
    return thenOn(step, this, [this, run](QFuture<void> done) {
        try {
            done.waitForFinished();
        } catch (...) {
            if (run->applied) onStateChanged();
            throw;
        }
        if (run->applied) onStateChanged();
    });
}

void FavoritesController::runRestore(RestoreRun& run) {
    const int T = run.transition;
    // Tied to a switch, the restore may still follow that switch's own commit (T + 1).
    const int latest = run.tied ? T + 1 : T;
    // If a switch returned 4, its commit left the transition at 5 and the restore goes ahead; at 6
    // something newer has begun and it gives up.
    if (run.tied && transition_ > T + 1) return;
    const int epoch = writeEpoch_;
    const FavoritesSnapshot& snap = run.snapshot;
    QStringList watchlist = snap.watchlist;
    // The snapshot's watchlist fits only its own source. For another one the stored list is
    // loaded, or an empty one used when there is no source; the other three lists still come from
    // the snapshot.
    if (run.profileId != snap.sourceId) {
        watchlist = run.profileId ? store_.loadWatchlist(*run.profileId) : QStringList();
        if (writeEpoch_ != epoch || (run.tied && transition_ > T + 1)) return;
    }
    QStringList recent = snap.recent;
    QStringList watched = snap.watched;
    WatchPositions resume = snap.resume;
    for (const OpRecord& op : opLog_) {
        // Changes made after the snapshot survive the restore, provided they were made in
        // transition T or later.
        if (op.revision <= snap.opSequence || op.transition < T) continue;
        switch (op.op) {
            case Op::resumePosition: resume.put(op.id, op.positionMs.value_or(0)); break;
            case Op::watched: addWatched(watched, op.id); break;
            case Op::played: recent = pushRecent(recent, op.id); break;
            case Op::toggleWatchlist:
                if (op.profileId == run.profileId) applyToggle(watchlist, op.id, op.inList);
                break;
        }
    }
    if (writeEpoch_ != epoch || transition_ > latest) return;
    sourceId_ = run.profileId;
    watchlist_ = watchlist;
    bump();
    recent_ = recent;
    bump();
    watched_ = watched;
    bump();
    resume_ = resume;
    bump();
    run.applied = true;
    // The transition stays the same here, so this counter is what sets writes queued before the
    // restore apart from later ones.
    ++installs_;

    // Without a source the restore ends in memory; nothing is stored.
    if (!run.profileId) return;
    const QString& id = *run.profileId;
    bool ownerDiffers = false;
    try {
        const std::optional<QString> owner = store_.loadWatchSlotOwner();
        // A stored ">b" differs from b, so a handover that never finished is marked again and
        // completed below. An owner that is missing or cannot be read counts as no difference.
        ownerDiffers = owner && *owner != id;
    } catch (...) {
    }
    if (ownerDiffers) store_.saveWatchSlotOwner(QLatin1Char('>') + id);
    store_.saveWatchlist(watchlist_, id);
    store_.saveRecent(recent_);
    store_.saveWatchedIds(watched_);
    store_.saveResumePositions(resume_.toStored());
    // Last, so an exception from a save above leaves the '>' marker in place.
    if (ownerDiffers) store_.saveWatchSlotOwner(id);
}

// Goes through the chain so that the owner is written after the switches and saves already queued.
QFuture<void> FavoritesController::adoptWatchSlot(const QString& profileId) {
    return enqueueWrite([this, profileId] { store_.saveWatchSlotOwner(profileId); });
}

}  // namespace oxlen

#include "moc_favorites_controller.cpp"
