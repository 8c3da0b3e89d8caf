// The quiet upgrade of an M3U playlist of an Xtream panel to that panel's account. The probe runs
// beside the user's work; only when the panel answers with a catalog that most of the watch state
// maps onto does the Xtream source take the playlist's place (its name, list position, watch state,
// lists and layout). Every wait is followed by a test that nothing else took over; a test that
// fails puts the watch state back and removes what was written under the new id.

#include "core/models/app_session.h"
#include "core/services/app/source_addresses.h"
#include "core/services/app/source_onboarding.h"
#include "core/services/library/catalog_index.h"
#include "core/services/library/favorites_controller.h"
#include "core/services/storage/catalog_store.h"
#include "core/services/storage/local_store.h"
#include "core/services/storage/storage_errors.h"
#include "core/services/xtream/xtream_catalog.h"
#include "core/services/xtream/xtream_service.h"
#include "core/services/xtream/xtream_stream_urls.h"
#include "core/util/async.h"
#include "core/util/clock.h"
#include "core/util/log.h"

namespace oxlen {

namespace {

// The share of the referenced watch-state ids that must map for the upgrade to go on.
constexpr double kMinimumMappedShare = 0.8;

// The ids mapped where the map knows them; a later repeat of a value already taken is dropped.
// Unchanged when no id is mapped.
QStringList remapIdList(const QStringList& ids, const IdMap& mapping) {
    const bool hit = std::any_of(ids.begin(), ids.end(), [&](const QString& id) { return mapping.contains(id); });
    // This early way out also leaves repeats already in the list; they are dropped only once some
    // id is mapped.
    if (!hit) return ids;
    QStringList out;
    QSet<QString> taken;
    // The first occurrence keeps its place. With a and b both mapped to x, the list a, c, b
    // becomes x, c.
    for (const QString& id : ids) {
        // An id unknown to the map stands for itself, and it is dropped too when a mapped id has
        // already taken that value.
        const QString next = mapping.value(id, id);
        if (taken.contains(next)) continue;
        taken.insert(next);
        out.append(next);
    }
    return out;
}

}  // namespace

// What a successful probe brings back. The credentials travel with the catalog because the
// activation at the end needs them to set up the account.
struct SourceOnboarding::UpgradeProbe {
    XtreamCatalog catalog;
    QString server;
    QString username;
    QString password;
};

// The state of one adoption, shared by its continuations. It fills in order: the mapping once the
// address is read, the new id once the upgrade is judged acceptable, then the snapshot and
// transition around the watch-state move. abandonAdoption sees from what is set how much there is
// to undo.
struct SourceOnboarding::Adoption {
    int token = 0;
    OperationStamp stamp;  // the generations the probe began under, with the playlist's id
    QString id;
    // The M3U profile as it was when the adoption began; any other object means it changed.
    PlaylistProfile m3u;
    // Kept to the end: the mapping, the new profile, its credentials and its items are taken from
    // here.
    ProbeResult result;
    IdMap mapping;
    QString newId;
    std::optional<FavoritesSnapshot> snapshot;
    // Stays empty when the watch state refused to move, and then there is no move to take back.
    std::optional<int> transition;
};

// ---- Probe ----

QFuture<void> SourceOnboarding::maybeStartM3uUpgradeProbe(const PlaylistProfile& profile, const OperationStamp& stamp) {
    // A playlist read from a local file names no server that could be asked.
    if (profile.type != PlaylistType::m3u || profile.endpoint == kLocalFileEndpoint) return doneFuture();
    // A second call for the source being probed does nothing. A probe for another source takes
    // over the token instead, and the earlier one finds a foreign number at its next comparison.
    if (probingId_ == profile.id) return doneFuture();
    const int token = ++probeCounter_;
    probingId_ = profile.id;
    probeToken_ = token;
    const QString id = profile.id;
    const QString endpoint = profile.endpoint;
    OperationStamp owner = stamp;
    // Ties the stamp to the playlist, so that the ownership test fails once another source is
    // active.
    owner.sourceId = id;

    const QFuture<std::optional<QString>> stored = attempt([&] { return parts_.store.loadM3uEndpoint(id); });
    QFuture<void> run = thenOn(stored, &context_, [this, token, owner, endpoint](QFuture<std::optional<QString>> f) {
        std::optional<QString> full;
        try {
            full = f.result();
        } catch (...) {  // an unreadable keyring counts as no stored address
        }
        // The profile's own endpoint stands in when no full address is stored. It may carry masked
        // secrets, and the marker test below then ends the probe before a server is asked.
        const QString url = full.value_or(endpoint);
        if (probeToken_ != token || !ownsActiveM3u(owner) || url == kLocalFileEndpoint ||
            LocalStore::hasSensitiveMarkers(url) || !m3uCredentials(url))
            return doneFuture();
        return adoptXtreamFromM3u(token, owner, probeXtreamFromM3u(url));
    });
    return thenOn(run, &context_, [this, token](QFuture<void> f) {
        drop(f, logApp(), "the upgrade probe");
        // Reached however the chain ends. An older probe leaves the fields alone, as they belong
        // to the newer one by now.
        if (probeToken_ != token) return;
        probingId_.reset();
        probeToken_.reset();
    });
}

// Answers with an empty result for each failure: an address without an account, a load that throws
// at once and a load that fails later. The adoption therefore sees one kind of no.
QFuture<SourceOnboarding::ProbeResult> SourceOnboarding::probeXtreamFromM3u(const QString& url) {
    const std::optional<XtreamCredentials> account = xtreamCredentialsFromM3u(url);
    if (!account) return readyFuture(ProbeResult());
    QFuture<XtreamCatalog> load;
    try {
        load = parts_.xtream.loadAvailable(account->server, account->username, account->password);
    } catch (...) {
        return readyFuture(ProbeResult());
    }
    return thenOn(load, &context_, [account = *account](QFuture<XtreamCatalog> f) {
        try {
            return ProbeResult(std::make_shared<const UpgradeProbe>(
                UpgradeProbe{f.result(), account.server, account.username, account.password}));
        } catch (...) {  // unreachable, refused or unreadable: the playlist stays as it is
            return ProbeResult();
        }
    });
}

// Used up to the start of the adoption. A busy session counts as not owned, so the probe gives way
// to the operation under way. The later steps ask playlistUnchanged, which does not look at
// busy().
bool SourceOnboarding::ownsActiveM3u(const OperationStamp& stamp) const {
    const AppSession& session = parts_.session;
    return session.isCurrent(stamp) && session.profile() && session.profile()->type == PlaylistType::m3u &&
           !session.busy();
}

// Compares the serialized profiles, so a change to the playlist that shows in them stops the
// adoption even though the id is still the same.
bool SourceOnboarding::playlistUnchanged(const Adoption& run) const {
    const AppSession& session = parts_.session;
    return session.profile() && session.profile()->toJson() == run.m3u.toJson() && session.matches(run.stamp);
}

// Three conditions refuse outright: an open player, pending downloads of the source, and list ids
// that cannot be had. After that the share of mapped ids decides.
bool SourceOnboarding::canSafelyUpgradeToXtream(const IdMap& mapping, const QString& sourceId) const {
    // A callback that is not set counts as no: without it nothing is known to be playing.
    if (callbacks_.playerOpen && callbacks_.playerOpen()) return false;
    if (callbacks_.hasPendingDownloads && callbacks_.hasPendingDownloads(sourceId)) return false;
    const std::optional<QSet<QString>> listIds =
        callbacks_.knownIdsOf ? callbacks_.knownIdsOf(sourceId) : std::optional<QSet<QString>>(QSet<QString>());
    // A missing callback means that there are no lists and gave an empty set above. An empty
    // optional from the callback means that the ids are unknown, and then the loss cannot be
    // judged.
    if (!listIds) return false;

    CatalogIndex& catalog = parts_.catalogIndex;
    const FavoritesController& favorites = parts_.favorites;
    // A set, so an id that is on the watchlist and among the recent ones counts once. Ids without
    // an item in the present catalog are left out below, since their failure to map says nothing
    // about the account.
    QSet<QString> referenced = *listIds;
    for (const QString& id : favorites.watchlistIds())
        if (catalog.byId(id)) referenced.insert(id);
    for (const QString& id : favorites.recentIds())
        if (catalog.byId(id)) referenced.insert(id);
    // An episode's position counts even when its series' episodes are not loaded.
    for (const QString& id : favorites.resumePositions().ids())
        if (catalog.byId(id) || id.startsWith(QLatin1String("episode-"))) referenced.insert(id);
    // With nothing referenced there is nothing to lose, and the division below would have zero as
    // its divisor.
    if (referenced.isEmpty()) return true;
    qsizetype mapped = 0;
    for (const QString& id : referenced)
        if (mapping.contains(id)) ++mapped;
    // The limit itself is enough: 8 of 10 gives 0.8 and passes, 7 of 9 gives about 0.78 and is
    // refused. Without the conversion to double the integer division would give 0 for anything
    // short of a full match.
    return double(mapped) / double(referenced.size()) >= kMinimumMappedShare;
}

// ---- Adoption ----

QFuture<void> SourceOnboarding::adoptXtreamFromM3u(int token, const OperationStamp& stamp, QFuture<ProbeResult> probe) {
    // The steps run inside one future, so that the clean-up below is reached from their success,
    // refusal and failure alike.
    auto run = std::make_shared<Adoption>();
    run->token = token;
    run->stamp = stamp;
    run->id = stamp.sourceId.value_or(QString());
    QFuture<void> steps =
        thenOn(probe, &context_, [this, run](QFuture<ProbeResult> f) { return adoptProbed(run, f.result()); });
    return thenOn(steps, &context_, [this, run](QFuture<void> f) {
        drop(f, logApp(), "the upgrade to the panel's account");
        // This call and the next compare the token first. They change nothing when the steps have
        // already settled the matter or a newer probe has taken over.
        endUpgradeHandover(run->token);
        finishUpgradeStatus(run->id, run->token);
        if (probeToken_ == run->token) {
            probingId_.reset();
            probeToken_.reset();
        }
    });
}

// Decides whether the adoption goes ahead, and writes nothing before that decision. It then opens
// the handover and turns a failure of the later steps into an orderly way back.
QFuture<void> SourceOnboarding::adoptProbed(std::shared_ptr<Adoption> run, ProbeResult result) {
    const XtreamCatalog* catalog = result ? &result->catalog : nullptr;
    // A panel that answers with three empty lists is treated like one that did not answer.
    if (!catalog || (catalog->live.empty() && catalog->movies.empty() && catalog->series.empty())) {
        finishUpgradeStatus(run->id, run->token);
        return doneFuture();
    }
    if (!ownsActiveM3u(run->stamp)) return doneFuture();
    // From here on playlistUnchanged measures the session against this copy.
    run->m3u = *parts_.session.profile();
    run->result = std::move(result);

    const auto unchanged = [this, run] { return playlistUnchanged(*run); };
    return thenOn(parts_.store.loadM3uEndpoint(run->id), &context_,
                  [this, run, unchanged](QFuture<std::optional<QString>> f) {
                      // A failed read is not caught here. It ends the adoption in
                      // adoptXtreamFromM3u, at a point where nothing has been stored under a new
                      // id.
                      const std::optional<QString> stored = f.result();
                      // Asked before the index is read, because the items mapped below have to be
                      // those of this playlist.
                      if (!unchanged()) return doneFuture();
                      const QString endpoint = stored.value_or(run->m3u.endpoint);
                      const SharedMediaList& items = parts_.catalogIndex.items();
                      run->mapping = buildStreamIdMapping(endpoint, items ? *items : MediaList(),
                                                          run->result->catalog.all(), run->result->server);
                      if (!canSafelyUpgradeToXtream(run->mapping, run->id)) {
                          finishUpgradeStatus(run->id, run->token);
                          return doneFuture();
                      }
                      run->newId = makeProfileId();
                      // The handover opens before the first write under the new id. An add that
                      // waits on the signal goes on when endUpgradeHandover finishes it.
                      handoverToken_ = run->token;
                      handoverSignal_ = std::make_shared<QPromise<void>>();
                      handoverSignal_->start();

                      const QFuture<void> moved = attempt([&] { return adoptMapped(run); });
                      return thenOn(moved, &context_, [this, run](QFuture<void> done) {
                          try {
                              done.waitForFinished();
                              return doneFuture();
                          } catch (const ProfileSaveSupersededException&) {
                              // For a superseded save the handover stays open until the watch
                              // state is back, and the common end closes it.
                              return abandonAdoption(run);
                          } catch (...) {
                              // The watch state's way back is queued first; then a waiting add
                              // may move it.
                              QFuture<void> abandoned = abandonAdoption(run);
                              endUpgradeHandover(run->token);
                              return abandoned;
                          }
                      });
                  });
}

// Prepares the new id while the playlist is still active under the old one, and moves the watch
// state last. Up to that move, giving up means no more than removing what was written for the new
// id.
QFuture<void> SourceOnboarding::adoptMapped(std::shared_ptr<Adoption> run) {
    // The watchlist is stored in its mapped form here; adoptSwitched writes the recent, watched
    // and resume parts.
    parts_.store.saveWatchlist(remapIdList(parts_.favorites.watchlistIds(), run->mapping), run->newId);
    QFuture<void> lists =
        callbacks_.prepareDataMove ? callbacks_.prepareDataMove(run->id, run->newId, run->mapping) : doneFuture();
    return thenOn(lists, &context_, [this, run](QFuture<void> f) {
        f.waitForFinished();
        const auto unchanged = [this, run] { return playlistUnchanged(*run); };
        // No snapshot exists yet, so this way out removes the new id's data and leaves the watch
        // state alone.
        if (!unchanged()) return abandonAdoption(run);
        // Taken after the lists are ready and not earlier, so that what the user changed during
        // that wait is part of it.
        run->snapshot = parts_.favorites.snapshot();
        SwitchOptions carryOver;  // the same collections under the new id: nothing parked
        return thenOn(parts_.favorites.switchProfile(false, run->newId, carryOver), &context_,
                      [this, run, unchanged](QFuture<std::optional<int>> switched) {
                          run->transition = switched.result();
                          // Without a transition the watch state did not move; with one,
                          // abandonAdoption moves it back.
                          if (!run->transition || !unchanged()) return abandonAdoption(run);
                          return adoptSwitched(run);
                      });
    });
}

// Maps the watch state, which is already under the new id, stores the parts that changed and then
// activates the account's profile in the playlist's place.
QFuture<void> SourceOnboarding::adoptSwitched(std::shared_ptr<Adoption> run) {
    const RemapResult remapped = parts_.favorites.remapIds(run->mapping);
    QFuture<void> persisted = doneFuture();
    // Nothing is written when the mapping touched none of the three parts.
    if (remapped.recent || remapped.resume || remapped.watched) {
        PersistFlags flags;
        flags.recent = remapped.recent;
        flags.watched = remapped.watched;
        flags.resume = remapped.resume;
        persisted = parts_.favorites.persist(run->newId, flags);
    }
    return thenOn(persisted, &context_, [this, run](QFuture<void> f) {
        f.waitForFinished();
        // The player may have been opened during the waits since canSafelyUpgradeToXtream asked,
        // and the activation would replace the catalog under it.
        if (!playlistUnchanged(*run) || (callbacks_.playerOpen && callbacks_.playerOpen())) return abandonAdoption(run);

        const XtreamAccount& account = run->result->catalog.account;
        PlaylistProfile profile;
        profile.id = run->newId;
        profile.name = run->m3u.name;
        profile.type = PlaylistType::xtream;
        profile.endpoint = run->result->server;
        profile.updatedAt = parts_.clock.now();
        profile.expDate = account.expDate;
        profile.isTrial = false;
        profile.status = account.status;
        profile.maxConnections = account.maxConnections;
        profile.lastSyncedAt = parts_.clock.now();
        // For keep, the playlist's own setting is carried over, so that the upgrade does not lose
        // it.
        switch (account.liveOutput) {
            case LiveOutputUpdate::ts: profile.liveOutput = QStringLiteral("ts"); break;
            case LiveOutputUpdate::clear: profile.liveOutput.reset(); break;
            case LiveOutputUpdate::keep: profile.liveOutput = run->m3u.liveOutput; break;
        }
        ActivationOptions options;
        options.username = run->result->username;
        options.password = run->result->password;
        options.skipM3uEnrichment = true;
        options.skipM3uAccountSync = true;
        // adoptMapped has already moved the watch state to the new id; a second switch during the
        // activation would repeat the move.
        options.skipProfileSwitch = true;
        options.upgradeInPlace = true;
        // The probe's busy operation, still the current one, is the add this activation belongs to.
        return thenOn(activate(profile, run->result->catalog.all(), parts_.session.operationStamp(), options),
                      &context_, [this, run](QFuture<bool> done) {
                          // A false answer is handled here; an exception goes up to adoptProbed,
                          // which abandons the adoption too.
                          if (!done.result()) return abandonAdoption(run);
                          // Set directly to upgraded. The status is then no longer checking, so
                          // the finishUpgradeStatus call at the common end leaves it as it is.
                          upgradeStatus_ = SourceUpgradeStatus::upgraded;
                          statusSourceId_ = run->newId;
                          statusToken_ = run->token;
                          // The account replaced the playlist, with its catalog.
                          if (callbacks_.notify)
                              callbacks_.notify(AppDomain::source | AppDomain::catalog | AppDomain::operation);
                          return doneFuture();
                      });
    });
}

// Takes back as much as the run has done: first the watch state, then the data under the new id,
// then the status. If the session already names the new id, the account is the active source, and
// neither its watch state nor its data is taken away.
QFuture<void> SourceOnboarding::abandonAdoption(std::shared_ptr<Adoption> run) {
    QFuture<void> restored = doneFuture();
    if (run->snapshot && run->transition && parts_.session.profileId() != run->newId) {
        // A throw from the call leaves the finished future in place, so the removal below still
        // runs.
        guarded([&] { restored = parts_.favorites.restoreSnapshot(*run->snapshot, run->id, run->transition); });
    }
    return thenOn(restored, &context_, [this, run](QFuture<void> f) {
        drop(f, logApp(), "putting the playlist's watch state back");
        discardUpgradeTarget(run->newId);
        finishUpgradeStatus(run->id, run->token);
    });
}

void SourceOnboarding::discardUpgradeTarget(const QString& newId) {
    // An empty id means that the adoption ended before one was made, and there is nothing to
    // remove. The data of the active source is not removed either.
    if (newId.isEmpty() || parts_.session.profileId() == newId) return;
    // The watchlist and lists already written under the id would otherwise stay without an owner.
    drop(attempt([&] { return parts_.store.deleteProfileSecrets(newId, parts_.catalogStore.serializer()); }), &context_,
         logApp(), "removing what the upgrade stored");
    // The lists let go of the id before its data is deleted.
    QFuture<void> released = callbacks_.releaseLists ? callbacks_.releaseLists(newId) : doneFuture();
    thenOn(released, &context_, [this, newId](QFuture<void> f) {
        drop(f, logApp(), "releasing the lists of the upgrade's source");
        // Asked again because the release was a wait, during which the id may have become the
        // active one.
        if (parts_.session.profileId() != newId) parts_.store.deleteProfileData(newId);
    });
}

// May be called more than once for a run: the first call clears the token and a later one returns
// at once. A handover opened by another run is left alone.
void SourceOnboarding::endUpgradeHandover(int token) {
    if (handoverToken_ != token) return;
    handoverToken_.reset();
    // The member is emptied before the signal finishes, so whoever goes on from the signal finds
    // no handover open.
    const std::shared_ptr<QPromise<void>> signal = std::exchange(handoverSignal_, nullptr);
    if (signal && !signal->future().isFinished()) signal->finish();
}

// ---- Status ----

std::optional<SourceUpgradeStatus> SourceOnboarding::sourceUpgradeStatus() const {
    // A status belongs to one source id and is not reported while a different source is active.
    if (!upgradeStatus_ || !statusSourceId_ || parts_.session.profileId() != *statusSourceId_) return std::nullopt;
    return upgradeStatus_;
}

// Records one outcome, that the playlist was kept; the upgraded status is set in adoptSwitched.
void SourceOnboarding::setUpgradeStatus(const QString& sourceId, int token) {
    upgradeStatus_ = SourceUpgradeStatus::keptM3u;
    statusSourceId_ = sourceId;
    statusToken_ = token;
    // A probe that took the account's catalog in and gave it up has put the playlist's back.
    if (callbacks_.notify) callbacks_.notify(AppDomain::catalog | AppDomain::operation);
}

// Turns a check that is still open into the kept outcome, for the same source and token. The ways
// out overlap and call this repeatedly; after the first call the status is no longer checking, so
// the others neither change nor announce anything.
void SourceOnboarding::finishUpgradeStatus(const QString& sourceId, int token) {
    if (statusToken_ == token && statusSourceId_ == sourceId && upgradeStatus_ == SourceUpgradeStatus::checking)
        setUpgradeStatus(sourceId, token);
}

void SourceOnboarding::clearUpgradeStatus() {
    upgradeStatus_.reset();
    statusSourceId_.reset();
    statusToken_.reset();
}

void SourceOnboarding::dismissSourceUpgradeStatus() {
    // A check under way cannot be dismissed, as its outcome is still to come.
    if (!upgradeStatus_ || upgradeStatus_ == SourceUpgradeStatus::checking) return;
    clearUpgradeStatus();
    if (callbacks_.notify) callbacks_.notify(AppDomain::operation);
}

// Drops a finished outcome of this source without a notification. A running check keeps its
// status, which finishUpgradeStatus needs to find.
void SourceOnboarding::clearCompletedUpgradeStatusFor(const QString& sourceId) {
    if (statusSourceId_ == sourceId && upgradeStatus_ && upgradeStatus_ != SourceUpgradeStatus::checking)
        clearUpgradeStatus();
}

// Without its token, a probe still waiting for the stored address stops when the address arrives.
// Later steps do not compare the token and depend on their session tests.
void SourceOnboarding::clearUpgradeState() {
    clearUpgradeStatus();
    probingId_.reset();
    probeToken_.reset();
}

}  // namespace oxlen
