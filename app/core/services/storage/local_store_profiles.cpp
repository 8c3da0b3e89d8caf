// The active profile with its transactional save, the source registry and the start-up repair.
#include "core/models/playlist_json.h"
#include "core/services/storage/local_store_impl.h"
#include "core/util/async.h"
#include "core/util/json.h"
#include "core/util/log.h"

#include <QSet>

namespace oxlen {
namespace {

const QString kProfileNotSaved = QStringLiteral("Profil kaydedilemedi.");
const QString kRegistryNotSaved = QStringLiteral("Kaynak listesi kaydedilemedi.");
const QString kRegistryUnreadable = QStringLiteral("Kaynak listesi okunamadı.");
const QString kWatchNotRestored = QStringLiteral("İzleme verisi geri yüklenemedi.");

// Gives nothing when the text is not a JSON object. `hadLegacyField` is written only after the
// text has parsed, so the caller must set it to false beforehand.
std::optional<PlaylistProfile> profileFromText(const QString& text, bool* hadLegacyField = nullptr) {
    simdjson::dom::parser parser;
    auto doc = json::parse(parser, text.toUtf8());
    json::Object object;
    if (doc.error() || doc.value().get(object) != simdjson::SUCCESS) return std::nullopt;
    if (hadLegacyField) *hadLegacyField = json::field(object, "epgUrl").has_value();
    return playlistProfileFromJson(doc.value());
}

// The state of one running profile save.
struct ProfileSave {
    QString profileJson;
    std::function<bool()> commitTest;
    QList<QPair<QString, QString>> secrets;  // key, new value
    // Kept as the raw preference value, so a rollback puts back even a value that is not text;
    // empty means the key was absent and has to be removed again.
    std::optional<PreferenceValue> previousProfile;
    // Filled one key at a time just before that key is written, so it names only keys the save may
    // have changed.
    QList<QPair<QString, std::optional<QString>>> recorded;  // key, previous value
    // Set before the profile write is tried; while it is false, the rollback leaves the preference
    // alone.
    bool touched = false;
};

}  // namespace

// ---- Active profile ---------------------------------------------------------------------

std::optional<PlaylistProfile> LocalStore::loadProfile() {
    const std::optional<QString> text = impl_->prefs().text(prefs::activeProfile.name);
    if (!text) return std::nullopt;
    bool legacy = false;
    std::optional<PlaylistProfile> profile = profileFromText(*text, &legacy);
    // A profile that still has "epgUrl" is stored again in the form toJson gives. When that is
    // refused, the failure is only reported and the profile is still returned; the next load finds
    // the field and tries again.
    if (profile && legacy && !impl_->prefs().setValue(prefs::activeProfile.name, QString::fromUtf8(profile->toJson())))
        reportFailure(StorageFailure::migration, StorageStateError(kProfileNotSaved));
    return profile;
}

std::optional<PlaylistProfile> LocalStore::fallbackForUnreadableProfile() {
    try {
        // Without a stored profile there is nothing to replace, so an absent key gives no fallback
        // even when the registry has sources.
        if (!impl_->prefs().contains(prefs::activeProfile.name)) return std::nullopt;
        const std::optional<QList<PlaylistProfile>> registry = loadSourceRegistry();
        if (!registry || registry->isEmpty()) return std::nullopt;
        std::optional<QString> owner = impl_->prefs().text(prefs::watchSlotOwner.name);
        if (!owner) return registry->first();
        // A leading ">" marks a hand-over that migrateSources had not finished: ">b" stands for
        // the source "b", which was about to get the slot.
        if (owner->startsWith(u'>')) owner->remove(0, 1);
        for (const PlaylistProfile& p : *registry)
            if (p.id == *owner) return p;
        // An owner that is not in the registry gives nothing; the first source is chosen only when
        // no owner is stored at all.
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

QFuture<void> LocalStore::saveProfile(const PlaylistProfile& profile, std::function<bool()> commitTest,
                                      const std::optional<QString>& username, const std::optional<QString>& password) {
    QList<QPair<QString, QString>> secrets;
    // A missing value leaves the stored secret untouched, while an empty string counts as a new
    // value and is written.
    if (username) secrets.append({secrets::key(profile.id, secrets::username), *username});
    if (password) secrets.append({secrets::key(profile.id, secrets::password), *password});
    return impl_->runProfileSave(profile, std::move(commitTest), std::move(secrets));
}

QFuture<void> LocalStore::saveStbProfile(const PlaylistProfile& profile, std::function<bool()> commitTest,
                                         const QString& mac, const QString& portal) {
    QList<QPair<QString, QString>> secrets{{secrets::key(profile.id, secrets::stbPortal), portal},
                                           {secrets::key(profile.id, secrets::stbMac), mac}};
    return impl_->runProfileSave(profile, std::move(commitTest), std::move(secrets));
}

QFuture<void> LocalStore::profileSaveChain() const {
    // The caller gets the chain as it is now. Saves queued later put a new future in its place, so
    // this one does not wait for them.
    return impl_->chain;
}

// A job must not wait for another job that it queues here itself: the second starts only after the
// first has finished, so neither would end.
QFuture<void> LocalStore::enqueueOnProfileSaveChain(std::function<QFuture<void>()> job) {
    // The job starts once everything queued before it has finished, whatever its outcome; the
    // chain itself ignores outcomes, so one failure never blocks later saves.
    QFuture<void> outcome =
        thenOn(impl_->chain, &impl_->context, [job = std::move(job)](QFuture<void>) { return job(); });
    impl_->chain = drop(outcome, &impl_->context, logStorage(), "a job on the profile save chain");
    return outcome;
}

// Queues a save that either stores the secrets and the profile or puts back what it changed. The
// secrets go first and the profile last, so a new profile is never stored before its secrets.
QFuture<void> LocalStore::Impl::runProfileSave(const PlaylistProfile& profile, std::function<bool()> commitTest,
                                               QList<QPair<QString, QString>> secretsToWrite) {
    // Shared by the steps below, which run after this call has returned. The profile is encoded
    // now, since the reference may be gone by the time the save gets its turn.
    auto save = std::make_shared<ProfileSave>();
    save->profileJson = QString::fromUtf8(profile.toJson());
    save->commitTest = std::move(commitTest);
    save->secrets = std::move(secretsToWrite);
    Impl* self = this;

    // Puts back what the save wrote, then fails with `error`.
    auto rollback = [self, save](std::exception_ptr error) -> QFuture<void> {
        if (save->touched) {
            try {
                PreferencesStore& prefs = self->prefs();
                const bool ok = save->previousProfile
                                    ? prefs.setValue(prefs::activeProfile.name, *save->previousProfile)
                                    : prefs.remove(prefs::activeProfile.name);
                if (!ok) reportFailure(StorageFailure::write, StorageStateError(kProfileNotSaved));
            } catch (...) {
                reportStorageFailure(StorageFailure::write, std::current_exception());
            }
        }
        // Each recorded key gets its previous value back, or is removed when it had none. A
        // failure is reported and the remaining keys are still restored.
        QFuture<void> restored = inSequence(
            &self->context, save->recorded.size(),
            [self, save](qsizetype i) {
                const auto& [key, previous] = save->recorded[i];
                return previous ? self->secure.write(key, *previous) : self->secure.remove(key);
            },
            SequencePolicy::runAllIgnoreFailures,
            [](std::exception_ptr e) { reportStorageFailure(StorageFailure::write, e); });
        // The result is the error that caused the rollback, whatever happened while restoring.
        return thenOn(restored, &self->context, [error](QFuture<void>) { std::rethrow_exception(error); });
    };

    // Writes the secrets in order, recording each previous value first.
    auto writeSecrets = [self, save]() {
        return inSequence(
            &self->context, save->secrets.size(),
            [self, save](qsizetype i) {
                const QString key = save->secrets[i].first;
                return thenOn(self->secure.read(key), &self->context,
                              [self, save, key, i](QFuture<std::optional<QString>> read) {
                                  // A failed read throws here, before the write, so a secret whose
                                  // old value is unknown is not overwritten. Recording before
                                  // writing also lets the rollback cover a write that fails.
                                  save->recorded.append({key, read.result()});
                                  return self->secure.write(key, save->secrets[i].second);
                              });
            },
            SequencePolicy::stopAtFirstFailure);
    };

    auto transaction = [self, save, writeSecrets, rollback]() -> QFuture<void> {
        // Asked when the save's turn comes, not when it is queued. Nothing has been written yet,
        // so this failure and the next need no rollback.
        if (!save->commitTest()) return failedFuture<void>(std::make_exception_ptr(ProfileSaveSupersededException()));
        try {
            save->previousProfile = self->prefs().value(prefs::activeProfile.name);
        } catch (...) {
            return failedFuture<void>(std::current_exception());
        }
        QFuture<void> secretsWritten = writeSecrets();
        return thenOn(secretsWritten, &self->context, [self, save, rollback](QFuture<void> written) {
            try {
                // The future has already finished; the call is here to rethrow a failed secret
                // write, so that it takes the same path to the rollback as the other failures.
                written.waitForFinished();
                // Asked again because the secret writes are asynchronous and a newer choice may
                // have been made meanwhile; the secrets just written are then put back.
                if (!save->commitTest()) throw ProfileSaveSupersededException();
                save->touched = true;
                if (!self->prefs().setValue(prefs::activeProfile.name, save->profileJson))
                    throw StorageStateError(kProfileNotSaved);
            } catch (...) {
                return rollback(std::current_exception());
            }
            return doneFuture();
        });
    };

    QFuture<void> outcome = thenOn(chain, &context, [transaction](QFuture<void>) { return transaction(); });
    // The next save waits for this future, which completes whether this save succeeded or not; the
    // caller gets the real outcome.
    chain = drop(outcome, &context, logStorage(), "a profile save");
    return outcome;
}

// ---- Source registry --------------------------------------------------------------------

std::optional<QList<PlaylistProfile>> LocalStore::loadSourceRegistry() {
    const std::optional<PreferenceValue> stored = impl_->prefs().value(prefs::sourceRegistry.name);
    if (!stored) return std::nullopt;
    if (!std::holds_alternative<QString>(*stored)) throw StorageFormatError(kRegistryUnreadable);
    simdjson::dom::parser parser;
    auto doc = json::parse(parser, std::get<QString>(*stored).toUtf8());
    json::Object root;
    if (doc.error() || doc.value().get(root) != simdjson::SUCCESS) throw StorageFormatError(kRegistryUnreadable);
    const auto items = json::field(root, "items");
    const auto order = json::field(root, "order");
    if (!items || !items->is_object() || !order || !order->is_array()) throw StorageFormatError(kRegistryUnreadable);

    // Member names in stored order; with repeated names the last value counts.
    QList<QString> names;
    // The elements point into the parser's memory, so `parser` has to live until the last profile
    // is read.
    QHash<QString, json::Element> byId;
    for (auto [key, value] : json::Object(*items)) {
        const QString id = json::toQString(key);
        // For the names a, b, a the list holds a, b, and "a" has the value of its second
        // appearance.
        if (!byId.contains(id)) names.append(id);
        byId.insert(id, value);
    }
    QList<PlaylistProfile> out;
    QSet<QString> met;
    // Adds a profile once at most. An id without an object, or whose profile carries a different
    // id, is skipped without failing the whole registry.
    auto take = [&](const QString& id) {
        if (met.contains(id)) return;
        met.insert(id);
        const auto it = byId.constFind(id);
        if (it == byId.constEnd() || !it->is_object()) return;
        PlaylistProfile profile = playlistProfileFromJson(*it);
        if (profile.id != id) return;
        out.append(std::move(profile));
    };
    for (json::Element entry : json::Array(*order)) {
        std::string_view id;
        if (entry.get(id) == simdjson::SUCCESS) take(json::toQString(id));
    }
    // Entries that "order" does not name follow at the end, so they are not lost. With order [b,
    // x, b] and items a and b the result is b, a.
    for (const QString& id : names) take(id);
    return out;
}

void LocalStore::saveSourceRegistry(const QList<PlaylistProfile>& profiles) {
    json::Buffer buffer;
    json::Writer w(buffer);
    w.StartObject();
    // The sequence is stored as a list of its own, and loadSourceRegistry follows it before the
    // sequence of the members in "items".
    json::writeKey(w, "order");
    w.StartArray();
    for (const PlaylistProfile& p : profiles) json::writeString(w, p.id);
    w.EndArray();
    json::writeKey(w, "items");
    w.StartObject();
    for (const PlaylistProfile& p : profiles) {
        json::writeString(w, p.id);
        writeJson(w, p);
    }
    w.EndObject();
    w.EndObject();
    impl_->writeState(prefs::sourceRegistry.name, QString::fromUtf8(json::toBytes(buffer)), kRegistryNotSaved);
}

// Brings the active profile into the registry and makes it the owner of the watch slot, the live
// keys for recent, resume and watched. A refused write throws, and the steps are ordered so that
// the next start can carry on.
QList<PlaylistProfile> LocalStore::migrateSources(const std::optional<PlaylistProfile>& active) {
    std::optional<QList<PlaylistProfile>> registry;
    bool unreadable = false;
    try {
        registry = loadSourceRegistry();
    } catch (const StorageFormatError&) {
        unreadable = true;
    }
    if (!active) return registry.value_or(QList<PlaylistProfile>());

    const std::optional<QString> owner = impl_->prefs().text(prefs::watchSlotOwner.name);
    bool activeRegistered = false;
    if (registry)
        for (const PlaylistProfile& p : *registry) activeRegistered = activeRegistered || p.id == active->id;

    QList<PlaylistProfile> list;
    if (unreadable) {
        // The unreadable text is not overwritten: the list with only the active profile is used
        // for this run and is not saved.
        list = {*active};
    } else if (!registry) {
        list = {*active};
        saveSourceRegistry(list);
    } else if (!activeRegistered) {
        list = *registry;
        qsizetype at = -1;
        // A profile that replaces the slot's owner takes its place: with [a, b, c], owner b and
        // active d the list becomes [a, d, c]. Without such an owner d goes to the end.
        if (owner && !owner->startsWith(u'>'))
            for (qsizetype i = 0; i < list.size(); ++i)
                if (list[i].id == *owner) at = i;
        if (at >= 0)
            list[at] = *active;
        else
            list.append(*active);
        saveSourceRegistry(list);
    } else {
        // An active profile that is already registered changes nothing here, even when its entry
        // differs from `active`.
        list = *registry;
    }

    // The watch slot.
    const QString activeId = active->id;
    QSet<QString> ids;
    for (const PlaylistProfile& p : list) ids.insert(p.id);
    if (owner && *owner == activeId) return list;
    // With no owner stored, the active source takes over the live watch data as it is.
    if (!owner) {
        saveWatchSlotOwner(activeId);
        return list;
    }
    const bool handOver = owner->startsWith(u'>');
    const bool ownerRegistered = ids.contains(*owner);
    // False when the owner is not in the list and the active profile was not registered before, as
    // after the replacement above: the live data then stays and passes to the active source.
    if (handOver || ownerRegistered || activeRegistered) {
        // Live data is parked only for a registered owner. After an unfinished hand-over it may
        // already be partly the new source's, so parking it again could overwrite the old owner's
        // good copy.
        if (!handOver && ownerRegistered) {
            ParkedWatchData live{impl_->readList(prefs::recent.name), loadResumePositions(),
                                 impl_->readList(prefs::watchedIds.name)};
            saveParkedWatchData(*owner, live);
            // Written after parking and before the live keys change. If the run stops from here
            // on, the next one sees ">" and only repeats the restore.
            saveWatchSlotOwner(u'>' + activeId);
        }
        const ParkedWatchData parked = loadParkedWatchData(activeId);
        PreferencesStore& store = impl_->prefs();
        bool ok = store.setValue(prefs::recent.name, parked.recent.mid(0, prefs::kRecentLimit));
        // `&& ok` stands last so that each write is tried even after an earlier one was refused.
        ok = store.setValue(prefs::resumePositions.name, resumePositionsText(parked.resume)) && ok;
        ok = store.setValue(prefs::watchedIds.name, parked.watched) && ok;
        // Thrown before the final owner is stored, so the next start goes through the restore
        // again.
        if (!ok) throw StorageStateError(kWatchNotRestored);
    }
    saveWatchSlotOwner(activeId);
    return list;
}

}  // namespace oxlen
