// Activation of a new source: the step that every source comes into being through. Shared state
// moves to the new source in one direction only after every store accepted it; until the commit
// the catalog index and the watch state can be put back from their snapshots.

#include "core/models/app_session.h"
#include "core/services/app/source_onboarding.h"
#include "core/services/app/source_registry.h"
#include "core/services/catalog/catalog_sanitizing.h"
#include "core/services/catalog/catalog_transforms.h"
#include "core/services/catalog/url_secrets.h"
#include "core/services/library/catalog_index.h"
#include "core/services/library/favorites_controller.h"
#include "core/services/stalker/stalker_url.h"
#include "core/services/storage/catalog_store.h"
#include "core/services/storage/local_store.h"
#include "core/services/storage/storage_errors.h"
#include "core/services/xtream/m3u_enrichment.h"
#include "core/services/xtream/xtream_catalog.h"
#include "core/util/async.h"
#include "core/util/clock.h"
#include "core/util/log.h"

#include <QStringList>

namespace oxlen {

// The working state of one activation. The continuations of the steps share it through a
// shared_ptr, so it outlives the call that made it. The optionals are filled as the steps go: an
// empty one means that its step was not reached or not needed.
struct SourceOnboarding::Activation {
    PlaylistProfile profile;
    MediaList items;             // as received
    SharedMediaList normalised;  // as applied and stored
    // The catalog index's views of `normalised`, when a worker made them.
    std::optional<CatalogIndexBuild> built;
    // Filled by the enrichment and read by normalizeM3u; stays empty when the enrichment is
    // skipped.
    QSet<QString> m3uLogoIds;
    OperationStamp add;    // the add's: its progress and its end
    OperationStamp stamp;  // both generations once the activation began
    ActivationOptions options;
    // The source active when the activation began. Its name counts for the uniqueness test, and
    // its id tells where a rollback sends the watch state.
    std::optional<PlaylistProfile> previous;
    std::optional<QString> previousId;
    // Both snapshots are taken in activateNormalised before anything moves. restoreActivationState
    // dereferences them untested, so it may run only after that point.
    std::optional<FavoritesSnapshot> favorites;
    std::optional<CatalogIndexSnapshot> catalog;
    // The watch state's switch to the new id, when this activation made it.
    std::optional<int> transition;
    // The catalog index's version once this activation put its items in place, and the signal
    // that it has ended since.
    std::optional<int> appliedVersion;
    // Also held in appliedActivation_ while this activation is the latest to have put items in
    // place; the end compares the two pointers before clearing it.
    std::shared_ptr<QPromise<void>> applied;
    // Set when the remap or the prune altered the list; activateCommit writes watched marks and
    // resume positions only if so.
    bool watchedChanged = false;
    bool resumeChanged = false;
    std::function<bool()> ownsProfileSave;
    std::function<bool()> ownsActivation;
};

// Entry for an Xtream account whose catalog is already fetched. User name and password travel in
// the options, not in the profile, and reach the store with the profile save in activateCommit.
QFuture<bool> SourceOnboarding::activateXtream(const OperationStamp& add, const XtreamCatalog& catalog,
                                               const QString& name, const QString& password, const QString& id,
                                               const QString& endpoint, const QString& username) {
    updateProgress(0.7, kProgressPreparing, add);
    PlaylistProfile profile;
    profile.id = id;
    // A name of blanks only counts as none and gives the default; "  Home " becomes "Home".
    profile.name = name.trimmed().isEmpty() ? kDefaultSourceName : name.trimmed();
    profile.type = PlaylistType::xtream;
    profile.endpoint = endpoint;
    profile.updatedAt = parts_.clock.now();
    ActivationOptions options;
    options.username = username;
    options.password = password;
    // With an account here, activateCommit copies its data into the profile and starts no separate
    // account sync.
    options.account = catalog.account;
    return activate(profile, catalog.all(), add, options);
}

// Runs the steps and cleans up after them. The result is true once the source is active, false
// when a newer operation overtook it, and an exception when a step failed.
QFuture<bool> SourceOnboarding::activate(PlaylistProfile profile, MediaList items, const OperationStamp& add,
                                         ActivationOptions options) {
    // Copied before the profile is moved into the steps, because the cleanup still needs it
    // afterwards.
    const QString id = profile.id;
    const QFuture<bool> steps =
        attempt([&] { return activateSteps(std::move(profile), std::move(items), add, std::move(options)); });
    // What the stores accepted for an id that did not become active (its catalog file, a watch
    // state written under it) would otherwise stay until a reset.
    return thenOn(steps, &context_, [this, id](QFuture<bool> f) {
        // result() rethrows the failure of a step, so a false result and an exception both pass
        // through the cleanup; the exception then goes on to the caller.
        try {
            const bool active = f.result();
            if (!active) deleteTracesOf(id);
            return active;
        } catch (...) {
            deleteTracesOf(id);
            throw;
        }
    });
}

// Prepares the activation: settles the name, takes a new generation, enriches an M3U list where
// possible and normalises the items, then goes on to activateNormalised. Catalog index and watch
// state are not touched yet, so being overtaken here needs no rollback.
QFuture<bool> SourceOnboarding::activateSteps(PlaylistProfile profile, MediaList items, const OperationStamp& add,
                                              ActivationOptions options) {
    AppSession& session = parts_.session;
    // Must come before bumpProfile: an add that is already overtaken would otherwise invalidate
    // the newer operation.
    if (!session.isCurrent(add)) return readyFuture(false);

    auto run = std::make_shared<Activation>();
    run->add = add;
    run->options = std::move(options);
    run->previous = session.profile();
    if (run->previous) run->previousId = run->previous->id;

    // An upgrade keeps its name, since it takes the place of the old entry. Otherwise the previous
    // source is left out of the saved list and counted once, under the name the session has for
    // it. Without a previous source the id is empty, equals no saved id, and all saved names
    // count.
    if (!run->options.upgradeInPlace) {
        QStringList names;
        for (const PlaylistProfile& saved : parts_.registry.profiles())
            if (saved.id != run->previousId) names.append(saved.name);
        if (run->previous) names.append(run->previous->name);
        profile.name = uniqueSourceName(profile.name, names);
    }

    // The stamp below is taken after this, so it carries the new generation; work begun under an
    // earlier one no longer matches.
    session.bumpProfile();
    // No source id: the activation itself makes its source the active one.
    run->stamp = session.stamp();
    if (callbacks_.clearCatalogError) callbacks_.clearCatalogError();
    // The profile save's test leaves the reset out: the stores refuse commits during one themselves.
    run->ownsProfileSave = [&session, stamp = run->stamp] { return session.matches(stamp); };
    run->ownsActivation = session.currentTest(run->stamp);
    run->profile = std::move(profile);
    run->items = std::move(items);

    // Starts as done, so that sources without enrichment go through the same continuation below.
    QFuture<bool> enriched = readyFuture(true);
    if (run->profile.type == PlaylistType::m3u && !run->options.skipM3uEnrichment) {
        enriched = thenOn(parts_.store.loadM3uEndpoint(run->profile.id), &context_,
                          [this, run](QFuture<std::optional<QString>> f) {
                              // The stored address goes first and the profile's own is used when
                              // the store has none. A failed read is rethrown here and fails the
                              // activation.
                              const QString endpoint = f.result().value_or(run->profile.endpoint);
                              if (!run->ownsProfileSave()) return readyFuture(false);
                              // A local file, or an address that still has markers in place of its
                              // secrets, cannot be used to ask a panel. That is no failure: the
                              // list goes on as received.
                              if (endpoint == kLocalFileEndpoint || hasSensitiveMarkers(endpoint))
                                  return readyFuture(true);
                              return thenOn(enrichM3uWithXtreamMetadata(parts_.xtream, run->items, endpoint), &context_,
                                            [this, run](QFuture<M3uEnrichmentResult> done) {
                                                M3uEnrichmentResult result = done.result();
                                                // Ownership is tested again after each wait, because
                                                // a newer operation can begin meanwhile; an
                                                // overtaken run then leaves its items alone.
                                                if (!run->ownsProfileSave()) return false;
                                                run->items = std::move(result.items);
                                                run->m3uLogoIds = std::move(result.m3uLogoIds);
                                                parts_.store.markM3uEnrichmentDone(run->profile.id);
                                                return run->ownsProfileSave();
                                            });
                          });
    }

    return thenOn(enriched, &context_, [this, run](QFuture<bool> f) {
        // False means overtaken during the enrichment, not that the enrichment found nothing.
        if (!f.result()) return readyFuture(false);
        const bool localFile = run->profile.endpoint == kLocalFileEndpoint;
        // The step in activateSwitched reports 0.85 for a local file and 0.9 for the rest, so
        // progress rises for each kind: 0.7 to 0.85, 0.8 to 0.9 and 0.85 to 0.9.
        const double p = localFile ? 0.7 : run->profile.type == PlaylistType::m3u ? 0.8 : 0.85;
        updateProgress(p, kProgressPreparing, run->add, std::nullopt, AppDomain::catalog);  // its error cleared
        switch (run->profile.type) {
            case PlaylistType::m3u:
                if (shouldNormalizeM3uOnWorker(run->items)) {
                    // The index's views are made on the worker too: putting them in place is then short.
                    // The items go along and come back, so that no copy of the list is made here.
                    struct Built {
                        MediaList items;
                        CatalogIndexBuild index;
                    };
                    // run->items is moved out and stays empty until the worker's result is back,
                    // so nothing may read it in between. The logo ids are copied.
                    QFuture<Built> built =
                        runOnWorker([items = std::move(run->items), logoIds = run->m3uLogoIds]() mutable {
                            SharedMediaList normalised =
                                std::make_shared<const MediaList>(normalizeM3u(items, logoIds));
                            return Built{std::move(items), CatalogIndex::build(std::move(normalised))};
                        });
                    return thenOn(built, &context_, [this, run](QFuture<Built> done) {
                        Built made = done.takeResult();
                        run->items = std::move(made.items);
                        run->built = std::move(made.index);
                        // The index views and run->normalised share one list. The pointer is taken
                        // now because activateSwitched moves `built` away, while the catalog save
                        // still needs the list.
                        run->normalised = run->built->items;
                        if (!run->ownsProfileSave()) return readyFuture(false);
                        return activateNormalised(run);
                    });
                }
                run->normalised = std::make_shared<const MediaList>(normalizeM3u(run->items, run->m3uLogoIds));
                break;
            case PlaylistType::xtream:
                run->normalised = std::make_shared<const MediaList>(sanitizeCachedXtream(run->items));
                break;
            // A portal's items are used unchanged. They are copied because run->items itself is
            // handed back through itemsAfter at the end.
            case PlaylistType::stb: run->normalised = std::make_shared<const MediaList>(run->items); break;
        }
        return activateNormalised(run);
    });
}

// Waits for its turn, takes the snapshots and switches the watch state to the new id. After each
// wait it starts again from the top, because another handover or activation can have begun by
// then.
QFuture<bool> SourceOnboarding::activateNormalised(std::shared_ptr<Activation> run) {
    // An upgrade moving the watch state goes first, however many follow one another.
    if (!run->options.skipProfileSwitch && handoverSignal_) {
        return thenOn(handoverSignal_->future(), &context_,
                      [this, run](QFuture<void>) { return activateNormalised(run); });
    }
    // So does an overtaken activation whose catalog is still in place: it puts the previous
    // catalog and watch state back, and those are what this one must snapshot.
    if (appliedActivation_) {
        return thenOn(appliedActivation_->future(), &context_,
                      [this, run](QFuture<void>) { return activateNormalised(run); });
    }
    // Tested after the waits and before the snapshots: a run overtaken while waiting ends here
    // with nothing to put back.
    if (!run->ownsActivation()) return readyFuture(false);
    run->catalog = parts_.catalogIndex.snapshot();
    run->favorites = parts_.favorites.snapshot();
    // No switch is needed when the caller has made it or the same source is activated again.
    // `transition` then stays empty, which restoreActivationState reads as "not moved here".
    if (run->options.skipProfileSwitch || run->previousId == run->profile.id) return activateSwitched(run);

    SwitchOptions switching;
    switching.park = true;
    switching.restoreParked = false;
    return thenOn(parts_.favorites.switchProfile(true, run->profile.id, switching), &context_,
                  [this, run](QFuture<std::optional<int>> f) {
                      const std::optional<int> transition = f.result();
                      run->transition = transition;
                      // Overtaken during the switch, the run has not applied its catalog yet, so
                      // only the watch state goes back. During a reset, or without a transition,
                      // even that is left out. The result is false in each case.
                      if (run->ownsProfileSave()) return activateSwitched(run);
                      if (parts_.session.resetDepth() == 0 && transition) {
                          return thenOn(parts_.favorites.restoreSnapshot(*run->favorites, run->previousId, transition),
                                        &context_, [](QFuture<void> done) {
                                            drop(done, logApp(), "putting the watch state back");
                                            return false;
                                        });
                      }
                      return readyFuture(false);
                  });
}

// Puts the new catalog in place, fits the watch state to it, completes the profile and starts the
// commit. It also owns the way out: the rollback on failure and the signal that lets later
// activations go on.
QFuture<bool> SourceOnboarding::activateSwitched(std::shared_ptr<Activation> run) {
    if (run->built) {
        parts_.catalogIndex.apply(std::move(*run->built));
        run->built.reset();
    } else {
        parts_.catalogIndex.apply(run->normalised);
    }
    // Read directly after apply, so the number stands for this run's items. If it is 7 and the
    // index is still at 7 on a rollback, they are still in place; at 8, something has replaced
    // them.
    run->appliedVersion = parts_.catalogIndex.version();
    run->applied = std::make_shared<QPromise<void>>();
    // Published only after start(). A later activation that finds it in appliedActivation_ waits
    // for its end before taking snapshots, so it never snapshots a catalog that may yet be rolled
    // back.
    run->applied->start();
    appliedActivation_ = run->applied;

    // From here on every way out ends the activation through `ended`: a later one waits for it.
    const QFuture<bool> committed = attempt([&] {
        SavedIdRemapFlags remap;
        // Needs the new catalog applied, since the episodes are read from the index, and comes
        // before the prune, so that the prune sees the remapped ids.
        if (run->profile.type == PlaylistType::m3u) {
            FavoritesController& favorites = parts_.favorites;
            SavedFavoriteIds saved{favorites.watchlistIds(), favorites.recentIds(), favorites.watchedIds(),
                                   favorites.resumePositions().ids(), [&favorites](const IdMap& idMap) {
                                       const RemapResult r = favorites.remapIds(idMap);
                                       return SavedIdRemapFlags{r.recent, r.resume, r.watched, r.watchlist};
                                   }};
            const SharedMediaList& episodes = parts_.catalogIndex.ofKind(MediaKind::episode);
            remap = remapLegacySeriesFavorites(saved, episodes ? *episodes : MediaList{}, &run->items);
        }
        // Portal sources hand the prune a test that accepts on-demand ids; other sources hand it
        // an empty function, which means no test.
        const PruneResult prune = parts_.favorites.pruneToKnownIds(
            run->profile.type == PlaylistType::stb
                ? std::function<bool(const QString&)>([](const QString& id) { return isStalkerVodId(id); })
                : std::function<bool(const QString&)>());
        run->watchedChanged = prune.watched || remap.watched;
        run->resumeChanged = remap.resume || prune.resume;

        const bool localFile = run->profile.endpoint == kLocalFileEndpoint;
        updateProgress(localFile ? 0.85 : 0.9, kProgressCompleting, run->add, std::nullopt, AppDomain::catalog);

        if (const std::optional<XtreamAccount>& account = run->options.account) {
            // An answer with neither expiry date nor status leaves these five fields alone: a
            // connection limit arriving without both is not taken over. The live output below is
            // handled regardless.
            if (account->expDate || !account->status.isEmpty()) {
                run->profile.expDate = account->expDate;
                run->profile.isTrial = account->isTrial;
                run->profile.status = account->status;
                run->profile.maxConnections = account->maxConnections;
                run->profile.activeConnections = account->activeConnections;
            }
            switch (account->liveOutput) {
                case LiveOutputUpdate::keep: break;
                // Clearing removes a value the profile already had, while `keep` leaves it; the
                // two differ only for a profile that arrives with one.
                case LiveOutputUpdate::clear: run->profile.liveOutput.reset(); break;
                case LiveOutputUpdate::ts: run->profile.liveOutput = QStringLiteral("ts"); break;
            }
        }

        return activateCommit(run);
    });
    // A result passes through, a superseded save is rolled back and gives false, and other errors
    // before the commit restore the state and then fail the caller.
    QFuture<bool> ended = thenOn(committed, &context_, [this, run](QFuture<bool> f) {
        try {
            return readyFuture(f.result());
        } catch (const ProfileSaveSupersededException&) {
            return rollBack(run);
        } catch (...) {
            // Kept in a variable because the restore ends on a later turn, when this catch block
            // is long left.
            const std::exception_ptr error = std::current_exception();
            // After the commit (this source active under the activation's generation) nothing is
            // rolled back.
            if (parts_.session.matches(OperationStamp{run->stamp.profileGeneration, std::nullopt, run->profile.id}))
                std::rethrow_exception(error);
            // The caller gets the error that stopped the activation; a restore that fails as well
            // is only logged.
            return thenOn(restoreActivationState(run), &context_, [error](QFuture<void> done) -> bool {
                drop(done, logApp(), "putting the catalog and watch state back");
                std::rethrow_exception(error);
            });
        }
    });
    return thenOn(ended, &context_, [this, run](QFuture<bool> f) {
        // Cleared before finish(), so that a waiter released by it does not find the same signal
        // still set. The comparison protects the signal of another activation.
        if (appliedActivation_ == run->applied) appliedActivation_.reset();
        run->applied->finish();
        // The received items go back to the caller whatever the outcome, so this comes before
        // f.result(), which throws for a failed activation.
        if (run->options.itemsAfter) *run->options.itemsAfter = std::move(run->items);
        return f.result();
    });
}

// The way out for an overtaken run: the state goes back and the result is false, not an error.
// When activateCommit has called this, `ended` sees a plain false and does not restore twice.
QFuture<bool> SourceOnboarding::rollBack(std::shared_ptr<Activation> run) {
    return thenOn(restoreActivationState(run), &context_, [](QFuture<void> done) {
        drop(done, logApp(), "putting the catalog and watch state back");
        return false;
    });
}

// Saves in a fixed order: catalog, watch state, profile. Only when all three are stored does the
// session take the new source. Ownership is tested after each save, and a run that lost it rolls
// back.
QFuture<bool> SourceOnboarding::activateCommit(std::shared_ptr<Activation> run) {
    const bool isM3u = run->profile.type == PlaylistType::m3u;
    QFuture<void> catalogSaved =
        parts_.catalogStore.persist(run->profile.id, run->normalised, run->ownsProfileSave, isM3u);

    QFuture<bool> watchSaved = thenOn(catalogSaved, &context_, [this, run](QFuture<void> f) {
        // The future has already ended here, so this does not block; it is called to rethrow a
        // failed save, which `ended` then handles.
        f.waitForFinished();
        if (!run->ownsProfileSave()) return rollBack(run);
        PersistFlags flags;
        flags.watchlist = true;
        flags.recent = true;
        // The watchlist and the recent list are written on each activation, the watched marks only
        // if the remap or the prune changed them.
        flags.watched = run->watchedChanged;
        return thenOn(parts_.favorites.persist(run->profile.id, flags, run->ownsActivation), &context_,
                      [this, run](QFuture<void> done) {
                          done.waitForFinished();
                          if (!run->ownsActivation()) return rollBack(run);
                          // The resume positions are saved apart because their failure is merely
                          // logged, whereas a failure of the save before fails the activation.
                          if (!run->resumeChanged) return readyFuture(true);
                          PersistFlags resume;
                          resume.resume = true;
                          return thenOn(parts_.favorites.persist(run->profile.id, resume, run->ownsActivation),
                                        &context_, [](QFuture<void> ignored) {
                                            drop(ignored, logApp(), "saving the resume positions");
                                            return true;
                                        });
                      });
    });

    QFuture<bool> profileSaved = thenOn(watchSaved, &context_, [this, run](QFuture<bool> f) {
        // False comes from a rollback that has already run, so it is only passed on.
        if (!f.result()) return readyFuture(false);
        QFuture<void> saved;
        if (run->options.stb) {
            saved = parts_.catalogStore.saveStbProfileOwned(run->profile, run->options.stb->mac, run->ownsProfileSave,
                                                            run->options.stb->portal);
        } else {
            saved = parts_.catalogStore.saveProfileOwned(run->profile, run->ownsProfileSave, run->options.username,
                                                         run->options.password);
        }
        return thenOn(saved, &context_, [this, run](QFuture<void> done) {
            done.waitForFinished();
            // The last point at which a newer operation can still stop this one; after it the
            // session takes the profile.
            if (!run->ownsProfileSave()) return rollBack(run);
            return readyFuture(true);
        });
    });

    return thenOn(profileSaved, &context_, [this, run](QFuture<bool> f) {
        if (!f.result()) return readyFuture(false);
        // The commit: from here on nothing is rolled back.
        parts_.session.setProfile(run->profile);
        if (callbacks_.onNewProfile) callbacks_.onNewProfile(run->profile);

        // Three cases for the source list. Upgrading a to b replaces a by b; activating b as a new
        // source adds it, with or without a previous one; activating a again leaves the list as it
        // is.
        QFuture<void> registered = doneFuture();
        const QString newId = run->profile.id;
        if (run->previousId && *run->previousId != newId && run->options.upgradeInPlace) {
            const QString oldId = *run->previousId;
            if (callbacks_.beginDataMove) callbacks_.beginDataMove(newId);
            registered = thenOn(
                parts_.favorites.adoptWatchSlot(newId), &context_, [this, run, oldId, newId](QFuture<void> adopt) {
                    bool adopted = true;
                    try {
                        adopt.waitForFinished();
                    } catch (...) {
                        adopted = false;
                    }
                    QFuture<void> replaced = adopted ? parts_.registry.replace(oldId, run->profile) : doneFuture();
                    return thenOn(replaced, &context_, [this, oldId, newId](QFuture<void> done) {
                        drop(done, logApp(), "replacing the playlist in the source list");
                        try {
                            parts_.store.moveProfileData(oldId, newId);
                        } catch (...) {
                            // Each beginDataMove is answered by endDataMove, also when the move
                            // throws.
                            if (callbacks_.endDataMove) callbacks_.endDataMove(newId);
                            throw;
                        }
                        if (callbacks_.endDataMove) callbacks_.endDataMove(newId);
                        // Runs only after the move has succeeded: a move that throws leaves the
                        // old id's secrets stored. A failed deletion is logged and does not undo
                        // the activation.
                        drop(attempt([&] {
                                 return parts_.store.deleteProfileSecrets(oldId, parts_.catalogStore.serializer());
                             }),
                             &context_, logApp(), "removing the playlist's stored data");
                    });
                });
        } else if (run->previousId != newId) {
            // The source is already active, so a failure to list it is logged and does not reach
            // the caller.
            registered = drop(parts_.registry.added(run->profile, run->previous), &context_, logApp(),
                              "adding the source to the source list");
        }

        return thenOn(registered, &context_, [this, run](QFuture<void> done) {
            done.waitForFinished();
            const PlaylistType type = run->profile.type;
            const bool skipSync = run->options.skipM3uAccountSync && type == PlaylistType::m3u;
            // No sync when the account came with the activation, for a portal, or for an M3U
            // source whose caller asked to skip it. Otherwise it is started without waiting, so a
            // slow or failing sync does not hold up the result.
            if (!run->options.account && type != PlaylistType::stb && !skipSync && callbacks_.syncAccount) {
                drop(attempt([&] { return callbacks_.syncAccount(run->profile); }), &context_, logApp(),
                     "the account sync of a new source");
            }
            return true;
        });
    });
}

// Completes once neither a handover nor an applied activation is pending. It looks again after
// each wait, because another can have begun meanwhile.
QFuture<void> SourceOnboarding::activationsSettled() {
    const std::shared_ptr<QPromise<void>> pending = handoverSignal_ ? handoverSignal_ : appliedActivation_;
    if (!pending) return doneFuture();
    return thenOn(pending->future(), &context_, [this](QFuture<void>) { return activationsSettled(); });
}

// Puts back what the activation changed before its commit: nothing during a reset, everything
// while it is still current, and only its own remaining share once it is overtaken.
QFuture<void> SourceOnboarding::restoreActivationState(std::shared_ptr<Activation> run) {
    const AppSession& session = parts_.session;
    if (session.resetDepth() > 0) return doneFuture();
    // No newer operation has begun, so both snapshots go back whole and no version or transition
    // has to be compared.
    if (session.isCurrent(run->stamp)) {
        parts_.catalogIndex.restore(*run->catalog);
        return parts_.favorites.restoreSnapshot(*run->favorites, run->previousId);
    }
    // Overtaken: the newer operation took its start from what this one had put in place, and the
    // source that is still active would keep a catalog and a watch state that are not its own.
    // Only what the newer operation has not replaced itself goes back.
    if (run->appliedVersion == parts_.catalogIndex.version()) {
        parts_.catalogIndex.restore(*run->catalog);
        // Listeners are told because the catalog changes under an operation other than the one now
        // running.
        if (callbacks_.notify) callbacks_.notify(AppDomain::catalog);
    }
    if (!run->transition) return doneFuture();  // moved by the caller, who puts it back
    // The transition goes along here, unlike in the branch above, because the watch state may have
    // been switched again since.
    return parts_.favorites.restoreSnapshot(*run->favorites, run->previousId, run->transition);
}

}  // namespace oxlen
