// The reset of everything the user stored, the downloads folders, the clean-up of what earlier
// versions left, and the test whether a user ever stored anything.
#include "core/services/downloads/download_folders.h"
#include "core/services/guide/tv_guide_cache_file.h"
#include "core/services/storage/best_effort_delete.h"
#include "core/services/storage/image_cache_service.h"
#include "core/services/storage/local_store_impl.h"
#include "core/util/async.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace oxlen {
namespace {

namespace fs = std::filesystem;

// Wipes what the user stored and cleans up what earlier versions left, as chains of futures.
// clear() lines up steps that share one ResetRun: the early ones fill in the profile and the
// preference store, the later ones read them, so their order matters. The small helpers do their
// file work synchronously and throw, and the steps turn that into failures of the sequence.
// purgeLegacyEpg serves both the reset and runLegacyMigrations; it does not fail its future but
// sets legacyMigrationFailed, which runLegacyMigrations reads before it records the clean-up as
// done.
const QString kDataNotDeleted = QStringLiteral("Kayıtlı veriler silinemedi.");
const QString kLegacyNotCleaned = QStringLiteral("Eski sürüm verileri temizlenemedi.");

// Every key that belongs to one source, or to the legacy favourites of one, starts with one of these.
const QStringList& perSourcePrefixes() {
    // The key builders get an empty id to yield the bare prefix, which works as long as they put
    // the id last. Being a local static, the list is built on the first call and does not depend
    // on when constants of other files are initialised.
    static const QStringList prefixes{prefs::legacyFavoritesPrefix, prefs::watchlistKey({}),
                                      prefs::m3uEnrichmentPrefix,   prefs::stbVodPendingPrefix,
                                      prefs::parkedRecentKey({}),   prefs::parkedResumeKey({}),
                                      prefs::parkedWatchedKey({}),  QStringLiteral("src_")};
    return prefixes;
}

fs::path toPath(const QString& path) {
    return fs::path(QFile::encodeName(path).toStdString());
}

QString fromPath(const fs::path& path) {
    // Compiles only where native() is a std::string, that is where paths are bytes and not wide
    // characters. It undoes toPath, so a name survives the round trip.
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

QString supportFolderOf(const StoreFolders& folders) {
    // An empty folder must not get through: QDir("") is the current directory, so files would be
    // looked up and deleted there.
    if (folders.support.isEmpty()) throw std::runtime_error("no application support folder");
    return folders.support;
}

// Whether something (a link included, never followed) is at `path`; throws FileSystemError when
// that cannot be told.
bool existsHere(const QString& path) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(toPath(path), ec);
    // A missing path can come back as an error as well, and that one simply means "no". Any other
    // error, such as a parent folder that may not be read, proves nothing about absence and is
    // thrown.
    if (ec && ec != std::errc::no_such_file_or_directory) throw FileSystemError(QStringLiteral("Checking"), path, ec);
    return !ec && fs::exists(status);
}

// The plain files of a folder (links are not plain files) whose whole names match, listed
// without following links. An absent folder has none; an error keeps what was listed before it.
struct Listing {
    QStringList files;
    // Null when the whole folder was read.
    std::exception_ptr error;
};

Listing plainFilesMatching(const QString& folder, const QRegularExpression& pattern) {
    Listing out;
    auto fail = [&](const fs::path& where, std::error_code ec) {
        out.error = std::make_exception_ptr(FileSystemError(QStringLiteral("Listing"), fromPath(where), ec));
    };
    const fs::path root = toPath(folder);
    std::error_code ec;
    fs::directory_iterator it(root, ec);
    if (ec) {
        if (ec != std::errc::no_such_file_or_directory) fail(root, ec);
        return out;
    }
    for (const fs::directory_iterator end; it != end;) {
        const QString name = fromPath(it->path().filename());
        std::error_code statusError;
        const fs::file_status status = it->symlink_status(statusError);
        // An entry whose type cannot be read is skipped without an error. hasMatch() also accepts
        // a match inside the name, so each pattern passed in has to anchor itself with ^ and $.
        if (!statusError && fs::is_regular_file(status) && pattern.match(name).hasMatch())
            out.files.append(fromPath(it->path()));
        // The error_code form is used because ++ would throw and lose the names gathered so far.
        it.increment(ec);
        if (ec) {
            fail(root, ec);
            break;
        }
    }
    // A directory is read in no particular order; sorting makes the deletions, and so the failure
    // that comes first, repeatable.
    out.files.sort();
    return out;
}

QFuture<void> settledReporting(QObject* context, QFuture<void> step,
                               std::function<void(std::exception_ptr)> onFailure) {
    // The future is already finished here, so waitForFinished() does not block; it is called to
    // rethrow the stored exception. The returned future then succeeds, unless onFailure itself
    // throws.
    return thenOn(step, context, [onFailure = std::move(onFailure)](QFuture<void> done) {
        try {
            done.waitForFinished();
        } catch (...) {
            onFailure(std::current_exception());
        }
    });
}

// The catalog files of the support folder, and those a save left half-written. Every failure is
// reported; the first is the result, so that a reset that leaves a catalog behind says so.
QFuture<void> deleteCatalogFiles(const QString& supportFolder) {
    // At least one character must stand between "catalog_" and ".json": "catalog_a-1.json" and
    // "catalog_a-1.json.tmp" match, "catalog_.json" and "catalog_a.b.json" do not.
    static const QRegularExpression catalogName(QStringLiteral("^catalog_[A-Za-z0-9_-]+\\.json(\\.tmp)?$"));
    const Listing listing = plainFilesMatching(supportFolder, catalogName);
    std::vector<std::exception_ptr> failures;
    if (listing.error) failures.push_back(listing.error);
    for (const QString& file : listing.files) {
        // Caught per file, so that one file that cannot be deleted does not keep the rest.
        try {
            deleteFileSystemEntityNow(file);
        } catch (...) {
            failures.push_back(std::current_exception());
        }
    }
    if (failures.empty()) return doneFuture();
    // Starts at 1 because the first failure travels in the returned future and is reported by the
    // sequence in clear(). With three failures, two are reported here and one there, none twice.
    for (std::size_t i = 1; i < failures.size(); ++i) reportStorageFailure(StorageFailure::cleanup, failures[i]);
    return failedFuture<void>(failures.front());
}

// The state of one reset.
struct ResetRun {
    // Stays empty when loading threw or gave nothing; the steps that need an id then do nothing
    // and succeed.
    std::optional<PlaylistProfile> profile;
    PreferencesStore* store = nullptr;  // null when opening failed: preference removals are skipped
};

using Step = std::function<QFuture<void>()>;

// A step that runs at once; its throw is the step's failure.
template <class F>
Step now(F fn) {
    // fn runs when the sequence calls the step, not when the step is built, so it sees what
    // earlier steps put into the ResetRun.
    return [fn = std::move(fn)]() -> QFuture<void> {
        fn();
        return doneFuture();
    };
}

}  // namespace

void LocalStore::setImageCache(ImageCacheService* cache) {
    // Null makes clear() fall back to ImageCacheService::instance(). The pointer is dereferenced
    // only when the reset reaches its last step, so the cache must still be alive then.
    impl_->imageCache = cache;
}

// ---- Reset ------------------------------------------------------------------------------

QFuture<void> LocalStore::clear(SerializeJob serialize) {
    // The steps are built when the chain calls this lambda, not when clear() is called. They hold
    // raw pointers to the store and its Impl, so both must outlive the run.
    return enqueueOnProfileSaveChain([this, serialize]() -> QFuture<void> {
        Impl* self = impl_.get();
        // Shared, because the steps run after this lambda has returned and each keeps its own copy
        // of the pointer to the same state.
        auto run = std::make_shared<ResetRun>();
        std::vector<Step> steps;

        // A removal the store refuses fails its step: a key left behind would bring the data back.
        auto removeKey = [run](const QString& key) {
            return now([run, key] {
                // Without a store the step succeeds: the step that failed to open it has already
                // given the reset its failure.
                if (run->store && !run->store->remove(key)) throw StorageStateError(kDataNotDeleted);
            });
        };

        // Has to come before the removals below: once the active profile's key is gone, its id can
        // no longer be learned, and the by-name steps near the end depend on it.
        steps.push_back(now([this, run] { run->profile = loadProfile(); }));
        steps.push_back(
            [this, run] { return purgeLegacyEpg(run->profile ? std::optional(run->profile->id) : std::nullopt); });
        // If opening throws, this step fails and store stays null, yet the secrets, files and
        // caches are still deleted by the other steps.
        steps.push_back(now([self, run] { run->store = &self->prefs(); }));
        for (const QString& key : {prefs::sourceRegistry.name, prefs::activeProfile.name, prefs::watchSlotOwner.name})
            steps.push_back(removeKey(key));
        // An empty keep set spares no source, and an empty callback means nobody can stop the
        // sweep.
        steps.push_back([self] { return self->purgeSourceSecrets({}, {}); });
        for (const QString& key :
             {prefs::legacyFavorites, prefs::legacyWatchlist.name, prefs::recent.name, prefs::resumePositions.name,
              prefs::watchedIds.name, prefs::downloads.name, prefs::pendingDownloads.name})
            steps.push_back(removeKey(key));
        steps.push_back([this] { return deleteDownloadFiles(); });
        // Not a step of its own: each failure is reported, none is the reset's result.
        steps.push_back(now([run] {
            if (!run->store) return;
            // The try surrounds the whole loop: a key the store refuses is reported and the sweep
            // goes on, but an exception ends it and leaves the remaining keys.
            try {
                for (const QString& key : run->store->keys()) {
                    const bool perSource = std::any_of(perSourcePrefixes().begin(), perSourcePrefixes().end(),
                                                       [&](const QString& prefix) { return key.startsWith(prefix); });
                    if (perSource && !run->store->remove(key))
                        reportFailure(StorageFailure::cleanup, StorageStateError(kDataNotDeleted));
                }
            } catch (...) {
                reportStorageFailure(StorageFailure::cleanup, std::current_exception());
            }
        }));
        // The active source's keys and secrets once more, by name and each a step of its own: the
        // sweeps before them report their failures but do not fail the reset.
        for (const QString& prefix : {prefs::legacyFavoritesPrefix, prefs::watchlistKey({}), prefs::m3uEnrichmentPrefix,
                                      prefs::stbVodPendingPrefix}) {
            // The full key is prefix plus id: for a profile "a1", each of the four prefixes
            // followed by "a1".
            steps.push_back(now([run, prefix] {
                if (run->profile && run->store && !run->store->remove(prefix + run->profile->id))
                    throw StorageStateError(kDataNotDeleted);
            }));
        }
        for (const QString& name :
             {secrets::username, secrets::password, secrets::m3uEndpoint, secrets::stbPortal, secrets::stbMac}) {
            steps.push_back([self, run, name]() -> QFuture<void> {
                if (!run->profile) return doneFuture();
                return self->secure.remove(secrets::key(run->profile->id, name));
            });
        }
        steps.push_back([self, serialize]() -> QFuture<void> {
            const QString support = supportFolderOf(self->folders);
            auto job = [support] { return deleteCatalogFiles(support); };
            // Without a serializer the job runs right here. With one, a catalog that stays behind
            // fails the reset only if the serializer's future passes on the job's failure.
            return serialize ? serialize(job) : job();
        });
        // Not a step of its own either.
        steps.push_back([self]() -> QFuture<void> {
            try {
                const QString guides = TvGuideCacheFile::directoryIn(supportFolderOf(self->folders));
                if (!existsHere(guides)) return doneFuture();
                // The deletion fails later, through its future, and is reported here; the catch
                // below covers only what throws before it starts, such as a missing support folder
                // or a failed existence check.
                return settledReporting(&self->context, deleteDirectoryBestEffort(guides),
                                        [](std::exception_ptr e) { reportStorageFailure(StorageFailure::cleanup, e); });
            } catch (...) {
                reportStorageFailure(StorageFailure::cleanup, std::current_exception());
                return doneFuture();
            }
        });
        steps.push_back(
            [self] { return (self->imageCache ? *self->imageCache : ImageCacheService::instance()).clear(); });

        // Every step runs; each failure is reported and the first is the reset's.
        return inSequence(&self->context, std::move(steps), SequencePolicy::runAllReportFirst,
                          [](std::exception_ptr error) { reportStorageFailure(StorageFailure::cleanup, error); });
    });
}

QFuture<void> LocalStore::deleteDownloadFiles() {
    Impl* self = impl_.get();
    const StoreFolders folders = self->folders;
    // Functions rather than ready lists, so that a lookup that throws fails only its own part and
    // the other folders are still tried.
    const std::vector<std::function<QStringList()>> sources{
        [folders] { return QStringList{defaultDownloadsDirectory(folders)}; },
        [folders] { return legacyDownloadsDirectories(folders); },
    };
    // Every folder is tried; the first failure is the outcome.
    return inSequence(
        &self->context, qsizetype(sources.size()),
        [self, sources](qsizetype i) {
            // The outer sequence goes over the two lookups (0 the default folder, 1 the legacy
            // ones), the inner one over the folders each returns.
            const QStringList directories = sources[std::size_t(i)]();
            return inSequence(
                &self->context, directories.size(),
                [directories](qsizetype j) -> QFuture<void> {
                    // An absent folder counts as deleted, while one whose existence cannot be told
                    // throws and fails this step.
                    if (!existsHere(directories[j])) return doneFuture();
                    return deleteDirectoryBestEffort(directories[j]);
                },
                SequencePolicy::runAllReportFirst);
        },
        SequencePolicy::runAllReportFirst);
}

// ---- Legacy clean-up --------------------------------------------------------------------

QFuture<void> LocalStore::runLegacyMigrations(const std::optional<QString>& activeSourceId) {
    Impl* self = impl_.get();
    // Tells whether success may be written down at the end. It is separate from version, which
    // stays 0 both when nothing is stored and when reading failed.
    bool recordable = true;
    qint64 version = 0;
    try {
        const std::optional<PreferenceValue> stored = self->prefs().value(prefs::legacyMigrationsVersion.name);
        if (stored) {
            // A value of another type is treated like an unreadable one: the clean-up runs on this
            // call and on later ones, without overwriting that value.
            if (!std::holds_alternative<qint64>(*stored)) throw StorageFormatError(kLegacyNotCleaned);
            version = std::get<qint64>(*stored);
        }
    } catch (...) {
        recordable = false;  // the clean-up still runs; its success just cannot be recorded
    }
    if (version > 0) return doneFuture();
    // Cleared before any work, since the flag lives in the Impl and may still be set by an earlier
    // run or by a reset.
    self->legacyMigrationFailed = false;

    // Catches what got past the clean-ups' own handling. They normally set the flag themselves and
    // let their futures succeed.
    auto escaped = [self](QFuture<void> done) {
        try {
            done.waitForFinished();
        } catch (...) {
            self->legacyMigrationFailed = true;
        }
    };
    QFuture<void> epg = thenOn(purgeLegacyEpg(activeSourceId), &self->context, escaped);
    QFuture<void> parental = thenOn(epg, &self->context, [this](QFuture<void>) { return clearLegacyParentalLock(); });
    return thenOn(parental, &self->context, [self, escaped, recordable](QFuture<void> done) {
        // Must come before the flag is read, as it may be what sets it.
        escaped(done);
        // With nothing recorded, the next call finds version 0 and tries the whole clean-up again.
        if (self->legacyMigrationFailed || !recordable) return;
        try {
            // The number has to be stored as qint64, because the check at the top accepts no other
            // alternative of the variant.
            if (!self->prefs().setValue(prefs::legacyMigrationsVersion.name, qint64(1)))
                throw StorageStateError(kLegacyNotCleaned);
        } catch (...) {
            reportStorageFailure(StorageFailure::migration, std::current_exception());
        }
    });
}

QFuture<void> LocalStore::purgeLegacyEpg(const std::optional<QString>& activeSourceId) {
    Impl* self = impl_.get();
    // The one way a failure leaves this method: the returned future succeeds regardless, so
    // callers learn of it through the flag and the report.
    auto failed = [self](std::exception_ptr error) {
        self->legacyMigrationFailed = true;
        reportStorageFailure(StorageFailure::migration, std::move(error));
    };
    const std::optional<QString> id =
        activeSourceId && !activeSourceId->isEmpty() ? activeSourceId : std::optional<QString>();

    try {
        const QString support = supportFolderOf(self->folders);
        QStringList files;
        // Added by name so that the active source's file ("epg_a1.json" for "a1") is tried even
        // when the listing fails. The id becomes part of a path, hence the check on it first.
        if (id && isSafeSourceId(*id)) files.append(QDir(support).filePath(QStringLiteral("epg_") + *id + ".json"));
        static const QRegularExpression guideName(QStringLiteral("^epg_.*\\.json$"));
        const Listing listing = plainFilesMatching(support, guideName);
        for (const QString& file : listing.files)
            if (!files.contains(file)) files.append(file);
        // Only noted, not thrown: the files listed before the error are still deleted below.
        if (listing.error) failed(listing.error);
        for (const QString& file : files) {
            try {
                // The file added by name may not exist, which is no failure.
                if (existsHere(file)) deleteFileSystemEntityNow(file);
            } catch (...) {
                failed(std::current_exception());
            }
        }
    } catch (...) {
        failed(std::current_exception());
    }

    QStringList keys;
    // Like the file above, these keys are tried even if the secure store cannot list its names.
    if (id) keys << secrets::key(*id, secrets::legacyM3uEpg) << secrets::key(*id, secrets::legacyXtreamEpg);
    return thenOn(self->secure.keyNames(), &self->context, [self, keys, failed](QFuture<QSet<QString>> listed) mutable {
        try {
            const QSet<QString> listedNames = listed.result();
            QStringList names(listedNames.begin(), listedNames.end());
            names.sort();
            for (const QString& name : names)
                if ((name.endsWith(u':' + secrets::legacyM3uEpg) || name.endsWith(u':' + secrets::legacyXtreamEpg)) &&
                    !keys.contains(name))
                    keys.append(name);
        } catch (...) {
            failed(std::current_exception());
        }
        // The policy ignores failures for the result, but failed is still handed over to receive
        // them, so an undeleted key sets the flag.
        return inSequence(
            &self->context, keys.size(), [self, keys](qsizetype i) { return self->secure.remove(keys[i]); },
            SequencePolicy::runAllIgnoreFailures, failed);
    });
}

QFuture<void> LocalStore::clearLegacyParentalLock() {
    Impl* self = impl_.get();
    auto failed = [self](std::exception_ptr error) {
        self->legacyMigrationFailed = true;
        reportStorageFailure(StorageFailure::migration, std::move(error));
    };
    try {
        PreferencesStore& store = self->prefs();
        for (const QString& key : prefs::legacyParentalKeys) {
            try {
                // An absent key is fine; only a key that is there and that the store refuses to
                // remove counts as a failure.
                if (store.contains(key) && !store.remove(key)) throw StorageStateError(kLegacyNotCleaned);
            } catch (...) {
                failed(std::current_exception());
            }
        }
    } catch (...) {
        failed(std::current_exception());
    }
    // Runs even when the preferences could not be opened, because the PIN is kept in the secure
    // store.
    return settledReporting(&self->context, self->secure.remove(secrets::legacyParentalPin), failed);
}

QFuture<void> LocalStore::purgeSecretsIfNoProfile() {
    Impl* self = impl_.get();
    QSet<QString> keep;
    try {
        // Even an unreadable active profile names a source whose secrets may still be wanted.
        if (self->prefs().contains(prefs::activeProfile.name)) return doneFuture();
        if (const auto registry = loadSourceRegistry())
            for (const PlaylistProfile& p : *registry) keep.insert(p.id);
    } catch (...) {
        // If the preferences or the registry cannot be read, no source is known to be unused, so
        // nothing is deleted.
        return doneFuture();
    }
    // With no registry or an empty one, keep is empty and the secrets of every source go. The
    // markers follow once the secrets have been dealt with, whether or not each deletion worked.
    return thenOn(self->purgeSourceSecrets(keep, {}), &self->context,
                  [self, keep](QFuture<void>) { self->purgeStbMarkers(keep, {}); });
}

bool LocalStore::hasStoredUserData() {
    // Settings count as well as content: a changed theme or language alone makes the answer true.
    static const QStringList userKeys{prefs::activeProfile.name,
                                      prefs::sourceRegistry.name,
                                      prefs::legacyWatchlist.name,
                                      prefs::recent.name,
                                      prefs::resumePositions.name,
                                      prefs::watchedIds.name,
                                      prefs::downloads.name,
                                      prefs::pendingDownloads.name,
                                      prefs::themeMode.name,
                                      prefs::language.name,
                                      prefs::resumePreference.name,
                                      prefs::autoNextEpisode.name,
                                      prefs::wifiOnlyDownload.name,
                                      prefs::playbackRate.name,
                                      prefs::subtitleFontSize.name,
                                      prefs::backgroundAudio.name,
                                      prefs::crashReportingEnabled.name,
                                      prefs::videoOutput.name,
                                      prefs::maxConcurrentDownloads.name,
                                      prefs::autoRefreshInterval.name};
    // Nothing is caught here, so a failure to open the preferences reaches the caller instead of
    // passing for "no data".
    PreferencesStore& store = impl_->prefs();
    for (const QString& key : userKeys)
        if (store.contains(key)) return true;
    const QString watchlistPrefix = prefs::watchlistKey({});
    // Kept in a variable because begin() and end() must come from the same list.
    const QStringList stored = store.keys();
    return std::any_of(stored.begin(), stored.end(),
                       [&](const QString& key) { return key.startsWith(watchlistPrefix) || key.startsWith(u"src_"); });
}

}  // namespace oxlen
