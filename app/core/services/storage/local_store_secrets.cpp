// Source secrets in the secure store, their deletion and purge, and the guide cache files.
#include "core/services/guide/tv_guide_cache_file.h"
#include "core/services/storage/local_store_impl.h"
#include "core/services/xtream/source_error.h"
#include "core/util/async.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>

namespace oxlen {
namespace {

// Reads, writes and deletes the secrets of sources in the secure store, and removes what a deleted
// or forgotten source leaves behind. Credentials are read as pairs, one secret after the other,
// and the require variants turn an empty half into a SourceError. Deletion is best effort:
// failures are reported as clean-up failures and the work goes on. The purges work the other way
// round, from the stored names: they take the source id out of each and delete those not in a keep
// set, which must therefore be complete before a purge starts.
const QString kCleanupFailed = QStringLiteral("Kaynak verisi silinemedi.");

// A future whose failure is reported as a clean-up failure and then dropped.
QFuture<void> reportedCleanup(QObject* context, QFuture<void> step) {
    return thenOn(step, context, [](QFuture<void> done) {
        try {
            done.waitForFinished();
        } catch (...) {
            reportStorageFailure(StorageFailure::cleanup, std::current_exception());
        }
    });
}

}  // namespace

// ---- Credentials ------------------------------------------------------------------------

QFuture<SourceCredentials> LocalStore::credentials(const QString& sourceId) {
    Impl* self = impl_.get();
    // The password is read only after the user name has arrived. An absent secret becomes an empty
    // string, whereas a failed read is rethrown by result() and fails the returned future, so
    // callers can tell the two apart.
    return thenOn(self->secure.read(secrets::key(sourceId, secrets::username)), &self->context,
                  [self, sourceId](QFuture<std::optional<QString>> user) {
                      const QString username = user.result().value_or(QString());
                      return thenOn(self->secure.read(secrets::key(sourceId, secrets::password)), &self->context,
                                    [username](QFuture<std::optional<QString>> pass) {
                                        return SourceCredentials{username, pass.result().value_or(QString())};
                                    });
                  });
}

QFuture<StbCredentials> LocalStore::stbCredentials(const QString& sourceId) {
    Impl* self = impl_.get();
    // Works like credentials(): portal first, then MAC, empty text for an absent one and a failed
    // future for a failed read.
    return thenOn(self->secure.read(secrets::key(sourceId, secrets::stbPortal)), &self->context,
                  [self, sourceId](QFuture<std::optional<QString>> portal) {
                      const QString portalText = portal.result().value_or(QString());
                      return thenOn(self->secure.read(secrets::key(sourceId, secrets::stbMac)), &self->context,
                                    [portalText](QFuture<std::optional<QString>> mac) {
                                        return StbCredentials{portalText, mac.result().value_or(QString())};
                                    });
                  });
}

QFuture<SourceCredentials> LocalStore::requireCredentials(const QString& sourceId) {
    return thenOn(credentials(sourceId), &impl_->context, [](QFuture<SourceCredentials> done) {
        SourceCredentials c = done.result();
        // One empty half is enough to refuse, so a caller that gets a value has both. A failed
        // read was already rethrown by result() and is not reported as missing credentials.
        if (c.username.isEmpty() || c.password.isEmpty()) throw SourceError::credentialsMissing();
        return c;
    });
}

QFuture<StbCredentials> LocalStore::requireStbCredentials(const QString& sourceId) {
    return thenOn(stbCredentials(sourceId), &impl_->context, [](QFuture<StbCredentials> done) {
        StbCredentials c = done.result();
        if (c.portal.isEmpty() || c.mac.isEmpty()) throw SourceError::stbSecretsMissing();
        return c;
    });
}

QFuture<std::optional<QString>> LocalStore::loadM3uEndpoint(const QString& sourceId) {
    // Passes the optional on as it is, unlike credentials(), which turns an absent value into an
    // empty string.
    return impl_->secure.read(secrets::key(sourceId, secrets::m3uEndpoint));
}

QFuture<void> LocalStore::saveM3uEndpoint(const QString& sourceId, const QString& url) {
    return impl_->secure.write(secrets::key(sourceId, secrets::m3uEndpoint), url);
}

QFuture<void> LocalStore::deleteM3uEndpoint(const QString& sourceId) {
    return impl_->secure.remove(secrets::key(sourceId, secrets::m3uEndpoint));
}

std::function<QFuture<QSet<QString>>()> LocalStore::secureKeyNameLister() const {
    Impl* self = impl_.get();
    // The returned function holds a raw pointer to the Impl and must not be called once the store
    // is gone.
    return [self] { return self->secure.keyNames(); };
}

// ---- Deleting a source's traces ---------------------------------------------------------

QFuture<void> LocalStore::deleteProfileSecrets(const QString& sourceId, SerializeJob serialize) {
    // An empty id names no source, so there is nothing to delete.
    if (sourceId.isEmpty()) return doneFuture();
    Impl* self = impl_.get();
    QFuture<void> secretsDeleted = inSequence(
        &self->context, secrets::sourceSecretNames.size(),
        [self, sourceId](qsizetype i) {
            // Each removal swallows and reports its own failure, so one secret that stays does not
            // keep the others or the steps after them from running.
            return reportedCleanup(&self->context,
                                   self->secure.remove(secrets::key(sourceId, secrets::sourceSecretNames[i])));
        },
        SequencePolicy::runAllIgnoreFailures);
    return thenOn(secretsDeleted, &self->context, [this, self, sourceId, serialize](QFuture<void>) -> QFuture<void> {
        try {
            PreferencesStore& store = self->prefs();
            if (!store.remove(prefs::m3uEnrichmentKey(sourceId)) || !store.remove(prefs::stbVodPendingKey(sourceId)))
                reportFailure(StorageFailure::cleanup, StorageStateError(kCleanupFailed));
        } catch (...) {
            reportStorageFailure(StorageFailure::cleanup, std::current_exception());
        }
        deleteTvGuideCache(sourceId);
        // The id becomes part of a file name below. One that fails the check gets no catalog
        // deletion, though its secrets, preferences and guide cache have been handled by now.
        if (!isSafeSourceId(sourceId)) return doneFuture();
        const QString path = QDir(self->folders.support).filePath(catalogFileName(sourceId));
        // The "<name>.tmp" of an interrupted save goes too: nothing else would ever delete it.
        auto removeCatalog = [path]() -> QFuture<void> {
            for (const QString& name : {path, path + QStringLiteral(".tmp")}) {
                std::error_code error;
                const std::filesystem::path file(name.toStdU16String());
                const auto status = std::filesystem::symlink_status(file, error);
                // A link is left alone: deleting never reaches outside the folder.
                if (!error && std::filesystem::is_regular_file(status) && !std::filesystem::remove(file, error) &&
                    error)
                    reportFailure(StorageFailure::cleanup, StorageStateError(kCleanupFailed));
                else if (error && error != std::errc::no_such_file_or_directory)
                    reportFailure(StorageFailure::cleanup, StorageStateError(kCleanupFailed));
            }
            return doneFuture();
        };
        return serialize ? serialize(removeCatalog) : removeCatalog();
    });
}

void LocalStore::deleteTvGuideCache(const QString& sourceId) {
    try {
        const QString directory = TvGuideCacheFile::directoryIn(impl_->folders.support);
        // The callback ignores its argument, so the report says that something stayed but not
        // which file.
        TvGuideCacheFile::removeAll(directory, sourceId, [](const QString&) {
            reportFailure(StorageFailure::cleanup, StorageStateError(kCleanupFailed));
        });
    } catch (...) {
        reportStorageFailure(StorageFailure::cleanup, std::current_exception());
    }
}

// ---- Orphan purge -----------------------------------------------------------------------

QFuture<void> LocalStore::purgeOrphanSecrets(const QString& currentSourceId, std::function<bool()> canDelete) {
    Impl* self = impl_.get();
    // The current source is kept even if the registry does not list it.
    QSet<QString> keep{currentSourceId};
    try {
        if (const auto registry = loadSourceRegistry())
            for (const PlaylistProfile& p : *registry) keep.insert(p.id);
    } catch (...) {
        return doneFuture();  // an unreadable registry: nothing is known to be orphaned
    }
    // Shared, because allowed is copied into several closures and all the copies must see the same
    // answer.
    auto stopped = std::make_shared<bool>(false);
    auto allowed = [canDelete, stopped] {
        // A refusal is final: after the first false, canDelete is not asked again, so deletion
        // cannot resume halfway. An empty canDelete permits everything.
        if (!*stopped && canDelete && !canDelete()) *stopped = true;
        return !*stopped;
    };
    // Asked once up front, so that a refused purge does not even list the key names.
    if (!allowed()) return doneFuture();
    return thenOn(self->purgeSourceSecrets(keep, allowed), &self->context,
                  [self, keep, allowed](QFuture<void>) { self->purgeStbMarkers(keep, allowed); });
}

QFuture<void> LocalStore::Impl::purgeSourceSecrets(QSet<QString> keep, std::function<bool()> allowed) {
    Impl* self = this;
    if (!allowed) allowed = [] { return true; };
    return thenOn(secure.keyNames(), &context, [self, keep, allowed](QFuture<QSet<QString>> listed) {
        QSet<QString> names;
        try {
            names = listed.result();
        } catch (...) {
            // Without the names there is nothing to compare, so no secret is deleted. The future
            // still succeeds, which is why clear() removes the active source's secrets again by
            // name.
            reportStorageFailure(StorageFailure::cleanup, std::current_exception());
            return doneFuture();
        }
        QStringList doomed;
        QStringList sorted(names.begin(), names.end());
        // A QSet has no fixed order; sorting makes the order of deletion repeatable.
        std::sort(sorted.begin(), sorted.end());
        for (const QString& name : sorted)
            for (const QString& secret : secrets::sourceSecretNames)
                if (name.endsWith(u':' + secret)) {
                    // Cuts off the secret's name and the colon: for a secret "pin", "a1:pin" loses
                    // 3 + 1 characters and leaves the id "a1".
                    const QString id = name.chopped(secret.size() + 1);
                    // A name with nothing before the colon belongs to no source and is left alone.
                    if (!id.isEmpty() && !keep.contains(id)) doomed.append(name);
                    break;
                }
        return inSequence(
            &self->context, doomed.size(),
            [self, doomed, allowed](qsizetype i) {
                // Asked again before each deletion, since permission may end while earlier ones
                // are under way. The sequence itself still runs to its end, but the remaining
                // steps do nothing.
                if (!allowed()) return doneFuture();
                return reportedCleanup(&self->context, self->secure.remove(doomed[i]));
            },
            SequencePolicy::runAllIgnoreFailures);
    });
}

void LocalStore::Impl::purgeStbMarkers(const QSet<QString>& keep, const std::function<bool()>& allowed) {
    try {
        PreferencesStore& store = prefs();
        for (const QString& key : store.keys()) {
            if (!key.startsWith(prefs::stbVodPendingPrefix)) continue;
            // What follows the prefix is the source id, compared with the same keep set as the
            // secrets.
            if (keep.contains(key.mid(prefs::stbVodPendingPrefix.size()))) continue;
            // Asked only for a key about to be deleted, and a refusal ends the whole sweep.
            if (allowed && !allowed()) return;
            if (!store.remove(key)) {
                reportFailure(StorageFailure::cleanup, StorageStateError(kCleanupFailed));
                // Unlike the sweep over the secrets, this one stops at the first key the store
                // refuses, so there is a single report and later markers stay.
                return;
            }
        }
    } catch (...) {
        reportStorageFailure(StorageFailure::cleanup, std::current_exception());
    }
}

}  // namespace oxlen
