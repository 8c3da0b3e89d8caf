/*
 * Carries an edit of the active source through a chain of futures and undoes it when the reload
 * fails. Both public calls fill one Edit, which the continuations share: updateActive() claims the
 * source, reads the old secrets and hands over to the update for the profile's type. That update
 * saves the new data, puts the profile into the session and starts the reload. Other operations
 * can run between the steps, so moved() or owns() is asked again after a wait, and an edit that
 * lost the source leaves the session alone.
 */
#include "core/services/app/source_editing.h"

#include "core/services/app/app_core.h"
#include "core/services/app/playback_urls.h"
#include "core/services/app/source_onboarding.h"
#include "core/services/app/source_refresh.h"
#include "core/services/stalker/stalker_client.h"
#include "core/services/stalker/stalker_service.h"
#include "core/services/stalker/stb_vod_browser.h"
#include "core/services/storage/catalog_store.h"
#include "core/services/storage/local_store.h"
#include "core/services/storage/storage_errors.h"
#include "core/services/xtream/source_error.h"
#include "core/services/xtream/xtream_service.h"
#include "core/util/async.h"
#include "core/util/clock.h"

#include <stdexcept>

namespace oxlen {

// Held by shared_ptr in the continuations, so it lives until the last of them is gone. It is
// filled in stages: the public calls set the inputs, updateActive() the stamp, the test and the
// old profile, and the update for the type sets `updated`.
struct SourceEditing::Edit {
    QString id;
    QString name;
    SourceEditFields fields;
    QString portal;
    // No value and blank text mean the same to updateStb(): the stored MAC stays.
    std::optional<QString> mac;
    // The edited source under the generation the edit gave it: a newer refresh does not stop it.
    OperationStamp stamp;
    // Handed to the owned saves, and asked again before a rollback starts and before the session
    // gets the old profile back.
    std::function<bool()> owns;
    // What a failed reload puts back.
    PlaylistProfile old;
    // Of the old secrets just those of the profile's own type are loaded; the others keep their
    // defaults.
    SourceCredentials oldAccount;
    std::optional<QString> oldM3u;
    StbCredentials oldStb;
    bool oldSchemeAssumed = false;
    // The profile the edit saved.
    PlaylistProfile updated;
};

SourceEditing::SourceEditing(AppCore& core, Reload reload) : c_(core), reload_(std::move(reload)) {}

QFuture<void> SourceEditing::reload() {
    return reload_ ? reload_() : c_.sourceRefresh().refresh();
}

bool SourceEditing::moved(const Edit& edit) const {
    return !c_.session().matches(edit.stamp);
}

// For a portal source this amounts to a rename with a reload: portal and MAC stay unset here, and
// updateStb() then takes the stored ones.
QFuture<void> SourceEditing::updateProfile(const QString& name, const QString& profileId,
                                           const SourceEditFields& fields) {
    auto edit = std::make_shared<Edit>();
    edit->id = profileId;
    edit->name = name;
    edit->fields = fields;
    return runAsOperation(edit);
}

// The active profile's type picks the update, not the call that began the edit. For an Xtream or
// M3U source the portal and MAC given here are therefore not used.
QFuture<void> SourceEditing::updateStbProfile(const QString& name, const QString& profileId, const QString& portal,
                                              const std::optional<QString>& mac) {
    auto edit = std::make_shared<Edit>();
    edit->id = profileId;
    edit->name = name;
    edit->portal = portal;
    edit->mac = mac;
    return runAsOperation(edit);
}

// The operation has to deliver a bool, so the void result is wrapped and unwrapped again. In the
// continuations waitForFinished() does not block, as the future is done; it rethrows a stored
// error, which would otherwise be lost and the edit reported as a success.
QFuture<void> SourceEditing::runAsOperation(std::shared_ptr<Edit> edit) {
    QFuture<bool> done = c_.runSourceOperation([this, edit] {
        return thenOn(updateActive(edit), &context_, [](QFuture<void> f) {
            f.waitForFinished();
            return true;
        });
    });
    return thenOn(done, &context_, [](QFuture<bool> f) { f.waitForFinished(); });
}

QFuture<void> SourceEditing::updateActive(std::shared_ptr<Edit> edit) {
    AppSession& session = c_.session();
    if (!session.profile() || session.profile()->id != edit->id)
        return failedFuture<void>(
            std::make_exception_ptr(std::runtime_error("Cannot update profile: profile not active")));

    // Every load and commit of the profile as it was becomes stale.
    session.bumpProfile();
    session.cancelInFlightRefresh();
    c_.stbVod().stop();
    // Must follow bumpProfile(): a stamp taken before it would carry the old generation, and
    // moved() would be true from the start.
    edit->stamp = session.sourceStamp(edit->id);
    c_.onboarding().clearUpgradeState();
    session.setBusy(true);
    c_.notify(AppDomain::operation);
    // A copy, since setProfile() replaces the session's profile before a rollback may need the old
    // one.
    edit->old = *session.profile();
    edit->owns = session.currentTest(edit->stamp);

    // A throw while a load is being started must end up in `steps`: the continuation below clears
    // the busy flag and has to run after a failure too.
    const QFuture<void> steps = attempt([&] {
        QFuture<void> loaded;
        LocalStore& store = c_.store();
        // In each case f.result() rethrows a failed read, so no update starts without the old
        // secrets that a rollback would have to restore.
        switch (edit->old.type) {
            case PlaylistType::xtream:
                guarded([&] { edit->oldSchemeAssumed = store.isSchemeAssumed(edit->id); });
                loaded = thenOn(store.credentials(edit->id), &context_, [this, edit](QFuture<SourceCredentials> f) {
                    edit->oldAccount = f.result();
                    return updateXtream(edit);
                });
                break;
            case PlaylistType::m3u:
                loaded =
                    thenOn(store.loadM3uEndpoint(edit->id), &context_, [this, edit](QFuture<std::optional<QString>> f) {
                        edit->oldM3u = f.result();
                        return updateM3u(edit);
                    });
                break;
            case PlaylistType::stb:
                loaded = thenOn(store.stbCredentials(edit->id), &context_, [this, edit](QFuture<StbCredentials> f) {
                    edit->oldStb = f.result();
                    return updateStb(edit);
                });
                break;
        }
        return loaded;
    });

    return thenOn(steps, &context_, [this, edit](QFuture<void> f) {
        // The edited profile (or the old one put back) goes out with the end of the edit.
        if (!moved(*edit)) {
            // Skipped after a take-over: the busy flag is then the newer operation's to clear.
            c_.session().setBusy(false);
            c_.notify(AppDomain::source | AppDomain::operation);
        }
        // The error is looked at after the busy flag is cleared, so a failed edit releases the
        // session as well.
        try {
            f.waitForFinished();
        } catch (const ProfileSaveSupersededException&) {
            // Another operation took the source over: its state stands.
        }
    });
}

QFuture<void> SourceEditing::rollBackAndFail(std::shared_ptr<Edit> edit, std::exception_ptr error,
                                             std::function<QFuture<void>()> rollback) {
    // The source has a new owner by now; putting the old profile back would overwrite that owner's
    // data.
    if (!edit->owns()) return failedFuture<void>(error);
    // If the reload failed with A, a rollback that succeeds or is superseded ends in A. One that
    // fails with B ends in B, because B leaves the try block uncaught and the rethrow is not
    // reached.
    return thenOn(attempt(rollback), &context_, [error](QFuture<void> f) {
        try {
            f.waitForFinished();
        } catch (const ProfileSaveSupersededException&) {
        }
        std::rethrow_exception(error);
    });
}

QFuture<void> SourceEditing::reloadElseRollBack(std::shared_ptr<Edit> edit, std::function<QFuture<void>()> rollback) {
    return thenOn(reload(), &context_, [this, edit, rollback = std::move(rollback)](QFuture<void> reloaded) {
        try {
            reloaded.waitForFinished();
            return doneFuture();
        } catch (...) {
            // The exception is captured inside the handler and passed on by value: the rollback
            // finishes in a later continuation, where current_exception() no longer gives it.
            return rollBackAndFail(edit, std::current_exception(), rollback);
        }
    });
}

// ---- Xtream ----

QFuture<void> SourceEditing::updateXtream(std::shared_ptr<Edit> edit) {
    // Tested before profile() is dereferenced, because the session may have changed while the
    // secrets were being read.
    if (moved(*edit)) return doneFuture();
    const PlaylistProfile& current = *c_.session().profile();
    const QString typedServer = edit->fields.server ? edit->fields.server->trimmed() : current.endpoint;
    const QString endpoint = XtreamService::normalizeXtreamEndpoint(typedServer);
    // Refused before anything is saved: the endpoint becomes part of the profile, while user name
    // and password are handed to the save separately.
    if (LocalStore::hasSensitiveUrl(endpoint) || LocalStore::hasSensitiveMarkers(endpoint))
        throw SourceError::serverHasCredentials();

    edit->updated = current;
    const QString name = edit->name.trimmed();
    if (!name.isEmpty()) edit->updated.name = name;
    edit->updated.endpoint = endpoint;
    edit->updated.updatedAt = c_.clock().now();

    // An empty password field keeps the stored password, read again at the save.
    QFuture<std::optional<QString>> password = readyFuture(std::optional<QString>());
    // Three cases: a field left out passes no value to the save, blank text fetches the stored
    // password, and " abc " is saved as "abc".
    const std::optional<QString>& typedPassword = edit->fields.password;
    if (typedPassword && !typedPassword->trimmed().isEmpty()) {
        password = readyFuture(std::optional<QString>(typedPassword->trimmed()));
    } else if (typedPassword) {
        password = thenOn(c_.store().credentials(edit->id), &context_,
                          [](QFuture<SourceCredentials> f) { return std::optional<QString>(f.result().password); });
    }
    return thenOn(password, &context_, [this, edit](QFuture<std::optional<QString>> f) {
        const std::optional<QString> pass = f.result();
        if (moved(*edit)) return doneFuture();
        const std::optional<QString> user =
            edit->fields.username ? std::optional<QString>(edit->fields.username->trimmed()) : std::nullopt;
        // Profile and account go in one call. If it fails, waitForFinished() below throws before
        // the session is changed, and no rollback runs.
        QFuture<void> saved = c_.catalogStore().saveProfileOwned(edit->updated, edit->owns, user, pass);
        return thenOn(saved, &context_, [this, edit](QFuture<void> done) {
            done.waitForFinished();
            if (moved(*edit)) return doneFuture();
            // Playback may fall back to plain http only for a server typed without a scheme, and
            // only while the server stays as it was when the fallback worked.
            if (edit->fields.server) {
                // Judged on the text as typed, not on the normalised endpoint. Entering the same
                // server in the same way keeps a remembered fallback; adding a scheme to a server
                // once typed without one turns true into false and drops it.
                const bool assumed = !XtreamService::hasExplicitScheme(*edit->fields.server);
                if (assumed != edit->oldSchemeAssumed || edit->updated.endpoint != edit->old.endpoint)
                    c_.playback().forgetPlaybackHttp(edit->id);
                guarded([&] { c_.store().saveSchemeAssumed(edit->id, assumed); });
            }
            // The reload takes no argument, so the session has to hold the edited profile before
            // it starts.
            c_.session().setProfile(edit->updated);
            return reloadElseRollBack(edit, [this, edit] {
                // The old user name and password are passed explicitly, as the save above may have
                // replaced the stored ones.
                QFuture<void> back = c_.catalogStore().saveProfileOwned(
                    edit->old, edit->owns, edit->oldAccount.username, edit->oldAccount.password);
                return thenOn(back, &context_, [this, edit](QFuture<void> restored) {
                    restored.waitForFinished();
                    if (!edit->owns()) return;
                    c_.session().setProfile(edit->old);
                    // The flag is put back just when this edit wrote it, which takes a server
                    // field.
                    if (edit->fields.server)
                        guarded([&] { c_.store().saveSchemeAssumed(edit->id, edit->oldSchemeAssumed); });
                });
            });
        });
    });
}

// ---- M3U ----

QFuture<void> SourceEditing::updateM3u(std::shared_ptr<Edit> edit) {
    if (moved(*edit)) return doneFuture();
    const PlaylistProfile& current = *c_.session().profile();
    // Without a new address the stored full one: the profile's own is masked when it holds secrets.
    const QString typed = edit->fields.m3uUrl ? edit->fields.m3uUrl->trimmed() : QString();
    const QString address = !typed.isEmpty() ? typed : edit->oldM3u ? *edit->oldM3u : current.endpoint;
    // Applies to whichever address was chosen above, so an edit of the name alone can end here
    // too.
    if (LocalStore::hasSensitiveMarkers(address)) throw SourceError::invalidSourceAddress();
    const bool secrets = LocalStore::hasSensitiveUrl(address);

    edit->updated = current;
    const QString name = edit->name.trimmed();
    if (!name.isEmpty()) edit->updated.name = name;
    // An address with secrets is kept twice: masked in the profile, in full in the store. One
    // without secrets stands in the profile alone.
    edit->updated.endpoint = secrets ? LocalStore::maskSensitiveUrl(address) : address;
    edit->updated.updatedAt = c_.clock().now();

    // The stored address has to go when the new one holds no secrets: the next edit without a
    // typed address would prefer it to the profile's own.
    const QFuture<void> addressSaved = attempt([&] {
        return secrets ? c_.catalogStore().saveM3uEndpointOwned(edit->id, address, edit->owns)
                       : c_.catalogStore().deleteM3uEndpointOwned(edit->id, edit->owns);
    });
    QFuture<void> reloaded = thenOn(addressSaved, &context_, [this, edit](QFuture<void> f) {
        f.waitForFinished();
        if (moved(*edit)) return doneFuture();
        return thenOn(c_.catalogStore().saveProfileOwned(edit->updated, edit->owns), &context_,
                      [this, edit](QFuture<void> saved) {
                          saved.waitForFinished();
                          if (moved(*edit)) return doneFuture();
                          c_.session().setProfile(edit->updated);
                          return reload();
                      });
    });
    // Address and profile are two writes, so the rollback covers a failure of either of them and
    // not just of the reload. That is why reloadElseRollBack() is not used here.
    return thenOn(reloaded, &context_, [this, edit](QFuture<void> f) {
        try {
            f.waitForFinished();
            return doneFuture();
        } catch (...) {
            return rollBackAndFail(edit, std::current_exception(), [this, edit] {
                CatalogStore& catalogs = c_.catalogStore();
                // No old address means that none was stored, so the one this edit may have saved
                // is deleted.
                QFuture<void> oldAddress = edit->oldM3u
                                               ? catalogs.saveM3uEndpointOwned(edit->id, *edit->oldM3u, edit->owns)
                                               : catalogs.deleteM3uEndpointOwned(edit->id, edit->owns);
                QFuture<void> profile = thenOn(oldAddress, &context_, [this, edit](QFuture<void> done) {
                    done.waitForFinished();
                    return c_.catalogStore().saveProfileOwned(edit->old, edit->owns);
                });
                return thenOn(profile, &context_, [this, edit](QFuture<void> done) {
                    done.waitForFinished();
                    if (edit->owns()) c_.session().setProfile(edit->old);
                });
            });
        }
    });
}

// ---- Portal ----

QFuture<void> SourceEditing::updateStb(std::shared_ptr<Edit> edit) {
    if (moved(*edit)) return doneFuture();
    const PlaylistProfile& current = *c_.session().profile();
    const QString typedPortal = edit->portal.trimmed();
    const QString portal = typedPortal.isEmpty() ? edit->oldStb.portal : typedPortal;
    const QString typedMac = edit->mac ? edit->mac->trimmed() : QString();
    // The stored MAC is checked too: saving an empty one would lose the account.
    const std::optional<QString> mac = normalizeStalkerMac(typedMac.isEmpty() ? edit->oldStb.mac : typedMac);
    if (!mac) throw SourceError::stbMacInvalid();

    edit->updated = current;
    const QString name = edit->name.trimmed();
    if (!name.isEmpty()) edit->updated.name = name;
    edit->updated.updatedAt = c_.clock().now();

    // The portal travels as an argument of the save; `updated` keeps the endpoint of the current
    // profile.
    QFuture<void> saved = c_.catalogStore().saveStbProfileOwned(edit->updated, *mac, edit->owns, portal);
    return thenOn(saved, &context_, [this, edit](QFuture<void> done) {
        done.waitForFinished();
        if (moved(*edit)) return doneFuture();
        c_.session().setProfile(edit->updated);
        return reloadElseRollBack(edit, [this, edit] {
            // The failed reload may have opened a session with the new portal or MAC under this
            // same id; it must not serve the old account.
            if (c_.firstUse().stalker) c_.stalker().dropSession(edit->id);
            QFuture<void> back =
                c_.catalogStore().saveStbProfileOwned(edit->old, edit->oldStb.mac, edit->owns, edit->oldStb.portal);
            return thenOn(back, &context_, [this, edit](QFuture<void> f) {
                f.waitForFinished();
                if (!edit->owns()) return;
                c_.session().setProfile(edit->old);
                // updateActive() stopped the browser at the start of the edit; with the old portal
                // back it starts again.
                c_.stbVod().start(edit->id);
            });
        });
    });
}

}  // namespace oxlen
