/*
 * Renames, removes and tests saved sources, answering expected outcomes as result values. Renaming
 * and removing run as source operations, which deliver just a bool, so the real outcome travels in
 * a shared result that the last continuation reads. The active source is renamed through the
 * session and the catalog store, an inactive one in the registry alone. An active source is
 * removed by switching to another one first, so that the deletion works on an inactive source. The
 * connection test changes neither the session nor the stored data.
 */
#include "core/services/app/source_maintenance.h"

#include "core/services/app/app_core.h"
#include "core/services/app/data_reset.h"
#include "core/services/app/source_registry.h"
#include "core/services/downloads/download_controller.h"
#include "core/services/library/extra_lists.h"
#include "core/services/stalker/stalker_account.h"
#include "core/services/stalker/stalker_service.h"
#include "core/services/storage/catalog_store.h"
#include "core/services/storage/local_store.h"
#include "core/services/storage/storage_failure.h"
#include "core/services/xtream/xtream_service.h"
#include "core/services/xtream/xtream_stream_urls.h"
#include "core/util/async.h"

#include <memory>

namespace oxlen {

namespace {

// Meant for futures that are already done, as in a continuation, where waitForFinished() does not
// block but rethrows a stored error. The error is dropped here; code that has to report it needs
// its own try block.
template <class T>
bool failedWith(QFuture<T>& f) {
    try {
        f.waitForFinished();
        return false;
    } catch (...) {
        return true;
    }
}

}  // namespace

SourceMaintenance::SourceMaintenance(AppCore& core) : c_(core) {}

// The empty id is ruled out because it would match a session without an active source. Only the id
// and the reset depth count, so a refresh or another save of the same source does not end the
// ownership.
bool SourceMaintenance::ownsActive(const QString& profileId) const {
    return c_.session().resetDepth() == 0 && !profileId.isEmpty() && c_.session().profileId() == profileId;
}

QFuture<SourceRenameResult> SourceMaintenance::renameSource(const QString& profileId, const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return readyFuture(SourceRenameResult::invalidName);
    // Asked before the source is looked up, so a blocked rename answers busy even for an unknown
    // id.
    if (c_.sourceOperationBlocked()) return readyFuture(SourceRenameResult::busy);
    // Starts as failed, so an operation that ends without running the rename does not read as a
    // success.
    auto result = std::make_shared<SourceRenameResult>(SourceRenameResult::failed);
    std::function<QFuture<SourceRenameResult>()> run;
    if (!profileId.isEmpty() && c_.session().profileId() == profileId) {
        run = [this, profileId, trimmed] { return renameActive(profileId, trimmed, 0); };
    } else {
        if (!c_.registry().contains(profileId)) return readyFuture(SourceRenameResult::notFound);
        run = [this, profileId, trimmed] { return renameInactive(profileId, trimmed); };
    }
    // The operation answers true even when the rename did not succeed; the outcome is in `result`.
    QFuture<bool> done = c_.runSourceOperation([this, run, result] {
        return thenOn(run(), &context_, [result](QFuture<SourceRenameResult> f) {
            *result = f.result();
            return true;
        });
    });
    return thenOn(done, &context_, [result](QFuture<bool> f) {
        // The rename itself answers every failure as a result; nothing else can fail here.
        if (failedWith(f)) return SourceRenameResult::failed;
        return *result;
    });
}

QFuture<SourceRenameResult> SourceMaintenance::renameInactive(const QString& profileId, const QString& name) {
    // Looked up again, since the check in renameSource() was made before the operation started.
    const std::optional<PlaylistProfile> saved = c_.registry().byId(profileId);
    if (!saved) return readyFuture(SourceRenameResult::notFound);
    PlaylistProfile renamed = *saved;
    renamed.name = name;
    return thenOn(c_.registry().update(renamed), &context_, [this](QFuture<void> f) {
        if (failedWith(f)) return SourceRenameResult::failed;
        c_.notify(AppDomain::source);
        return SourceRenameResult::renamed;
    });
}

QFuture<SourceRenameResult> SourceMaintenance::renameActive(const QString& profileId, const QString& name,
                                                            int attempts) {
    // The active source may have changed before the operation ran or between two attempts.
    if (!ownsActive(profileId) || !c_.session().profile()) return readyFuture(SourceRenameResult::busy);
    // Taken afresh at each attempt, so a retry puts the name onto what the other writer left. It
    // is a copy because the session's profile is replaced next.
    const PlaylistProfile current = *c_.session().profile();
    PlaylistProfile copy = current;
    copy.name = name;
    // Shown at once; taken back when the save fails.
    c_.session().setProfile(copy);
    c_.notify(AppDomain::source);
    QFuture<void> save = c_.catalogStore().saveProfileOwned(copy, [this, profileId] { return ownsActive(profileId); });
    return thenOn(save, &context_, [this, profileId, name, attempts, current, copy](QFuture<void> f) {
        if (failedWith(f)) {
            // The old name returns only while the session still holds exactly this copy; a profile
            // set by another writer in the meantime stays.
            if (c_.session().profile() && c_.session().profile()->toJson() == copy.toJson()) {
                c_.session().setProfile(current);
                c_.notify(AppDomain::source);
            }
            return readyFuture(ownsActive(profileId) ? SourceRenameResult::failed : SourceRenameResult::busy);
        }
        if (!ownsActive(profileId)) return readyFuture(SourceRenameResult::busy);
        // With attempts at 0, 1 and 2 this gives 1, 2 and 3, so there are at most three saves.
        // After the third the session's profile goes to the registry as it stands, which keeps two
        // steady writers from looping.
        const int made = attempts + 1;
        // Another writer (an account sync) replaced the profile during the save: its changes stay,
        // the name goes onto them.
        const bool replaced = !c_.session().profile() || c_.session().profile()->toJson() != copy.toJson();
        if (replaced && made < 3) return renameActive(profileId, name, made);
        // A missing profile also counts as replaced, so it can get here after the third save.
        if (!ownsActive(profileId) || !c_.session().profile()) return readyFuture(SourceRenameResult::busy);
        return thenOn(c_.registry().update(*c_.session().profile()), &context_, [](QFuture<void> written) {
            // The profile itself is saved: the list catches up at its next write.
            try {
                written.waitForFinished();
            } catch (...) {
                reportStorageFailure(StorageFailure::write, std::current_exception());
            }
            return SourceRenameResult::renamed;
        });
    });
}

QFuture<SourceRemoveResult> SourceMaintenance::removeSource(const QString& profileId) {
    if (c_.sourceOperationBlocked()) return readyFuture(SourceRemoveResult::busy);
    const bool active = !profileId.isEmpty() && c_.session().profileId() == profileId;
    // The active source is not looked up in the registry; its id in the session is enough.
    if (!active && !c_.registry().contains(profileId)) return readyFuture(SourceRemoveResult::notFound);
    QList<PlaylistProfile> remaining = c_.profiles();
    remaining.removeIf([&](const PlaylistProfile& p) { return p.id == profileId; });
    if (active) {
        // The only source: everything goes, as with a reset (which guards itself).
        if (remaining.isEmpty()) {
            // A failed reset leaves through the future as an exception, not as a failed result.
            return thenOn(c_.dataReset().reset(), &context_, [](QFuture<void> f) {
                f.waitForFinished();
                return SourceRemoveResult::removed;
            });
        }
        // Asked before the switch, so that a refusal leaves the source active.
        if (c_.downloadController().hasRunningDownloads(profileId))
            return readyFuture(SourceRemoveResult::downloadsActive);
    }
    // The first source left in list order: of A, B and C, removing an active A switches to B,
    // removing an active B switches to A. For an inactive source the id stays empty and is not
    // used.
    const QString next = active ? remaining.first().id : QString();
    auto result = std::make_shared<SourceRemoveResult>(SourceRemoveResult::failed);
    QFuture<bool> done = c_.runSourceOperation([this, profileId, active, next, result] {
        // An inactive source counts as switched already, so both cases share the path below.
        QFuture<SourceSwitchResult> away = active ? c_.switchTo(next) : readyFuture(SourceSwitchResult::switched);
        QFuture<SourceRemoveResult> removal = thenOn(away, &context_, [this, profileId](QFuture<SourceSwitchResult> f) {
            // A switch that throws leaves this at failed. Nothing is deleted unless the switch
            // succeeded, as the source would still be in use.
            SourceSwitchResult switched = SourceSwitchResult::failed;
            try {
                switched = f.result();
            } catch (...) {
            }
            if (switched == SourceSwitchResult::busy) return readyFuture(SourceRemoveResult::busy);
            if (switched != SourceSwitchResult::switched) return readyFuture(SourceRemoveResult::failed);
            return removeInactive(profileId);
        });
        return thenOn(removal, &context_, [result](QFuture<SourceRemoveResult> f) {
            *result = f.result();
            return true;
        });
    });
    return thenOn(done, &context_, [result](QFuture<bool> f) {
        f.waitForFinished();
        return *result;
    });
}

// The registry entry goes first: if that fails, the secrets and files are all still there and the
// source remains usable. Once it is gone, the rest is clean-up in sequence.
QFuture<SourceRemoveResult> SourceMaintenance::removeInactive(const QString& profileId) {
    QFuture<void> dropped = c_.registry().remove(profileId);
    return thenOn(dropped, &context_, [this, profileId](QFuture<void> f) {
        if (failedWith(f)) return readyFuture(SourceRemoveResult::failed);
        c_.notify(AppDomain::source);
        if (c_.firstUse().stalker) c_.stalker().dropSession(profileId);
        QFuture<void> secrets = c_.store().deleteProfileSecrets(profileId, c_.catalogStore().serializer());
        // What cannot be deleted of the secrets and files stays behind; the source is gone anyway.
        QFuture<void> lists = thenOn(secrets, &context_, [this, profileId](QFuture<void> deleted) {
            // Called to swallow the error, not for its answer, so that the lists and files are
            // still dealt with when the secrets cannot be deleted.
            failedWith(deleted);
            return c_.extraLists().releaseProfile(profileId);
        });
        QFuture<void> data = thenOn(lists, &context_, [this, profileId](QFuture<void> released) {
            released.waitForFinished();
            c_.store().deleteProfileData(profileId);
            return c_.downloadController().removeProfileDownloads(profileId);
        });
        return thenOn(data, &context_, [](QFuture<void> downloads) {
            downloads.waitForFinished();
            return SourceRemoveResult::removed;
        });
    });
}

QFuture<ConnectionTestResult> SourceMaintenance::testConnection() {
    // A copy, and the continuations capture id and address by value: a switch during the test does
    // not change what is tested.
    const std::optional<PlaylistProfile> profile = c_.session().profile();
    if (!profile || (profile->type == PlaylistType::m3u && profile->endpoint == kLocalFileEndpoint))
        return readyFuture(ConnectionTestResult::unsupported);
    // Generic because the services answer with different types; just success or failure counts,
    // the answer itself is dropped.
    const auto ok = [](auto f) { return failedWith(f) ? ConnectionTestResult::failed : ConnectionTestResult::ok; };
    // Catches what the cases below let through, such as a failed read of the stored secrets, and
    // turns it into a failed test.
    const auto answered = [](QFuture<ConnectionTestResult> f) {
        try {
            return f.result();
        } catch (...) {
            return ConnectionTestResult::failed;
        }
    };
    const QString id = profile->id;
    QFuture<ConnectionTestResult> test;
    switch (profile->type) {
        case PlaylistType::stb:
            test = thenOn(c_.store().stbCredentials(id), &context_, [this, id, ok](QFuture<StbCredentials> f) {
                const StbCredentials stb = f.result();
                // An incomplete account fails without a request to the portal; the Xtream case
                // does the same.
                if (stb.portal.isEmpty() || stb.mac.isEmpty()) return readyFuture(ConnectionTestResult::failed);
                return thenOn(c_.stalker().checkConnection(StalkerAccount{stb.portal, stb.mac}, id), &context_, ok);
            });
            break;
        case PlaylistType::xtream: {
            const QString server = profile->endpoint;
            test = thenOn(c_.store().credentials(id), &context_, [this, server, ok](QFuture<SourceCredentials> f) {
                const SourceCredentials account = f.result();
                if (account.username.isEmpty() || account.password.isEmpty())
                    return readyFuture(ConnectionTestResult::failed);
                return thenOn(c_.xtream().account(server, account.username, account.password), &context_, ok);
            });
            break;
        }
        case PlaylistType::m3u: {
            const QString endpoint = profile->endpoint;
            test = thenOn(c_.store().loadM3uEndpoint(id), &context_,
                          [this, endpoint, ok](QFuture<std::optional<QString>> f) {
                              const std::optional<QString> stored = f.result();
                              // The stored address comes first because the profile's own is masked
                              // when it holds secrets, and the account could not be read from it.
                              const auto account = m3uCredentials(stored ? *stored : endpoint);
                              // An M3U address can be tested only through the Xtream account it
                              // names; without one there is nothing to ask, which is not a
                              // failure.
                              if (!account) return readyFuture(ConnectionTestResult::unsupported);
                              return thenOn(c_.xtream().account(account->server, account->username, account->password),
                                            &context_, ok);
                          });
            break;
        }
    }
    return thenOn(test, &context_, answered);
}

}  // namespace oxlen
