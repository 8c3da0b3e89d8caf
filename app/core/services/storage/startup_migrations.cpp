/*
 * Brings stored sources and download lists into their present form, each step judging from the
 * data itself whether it has work to do. Download lists are decoded into entries that keep the
 * given JSON beside the parsed item, so an unreadable entry can pass through exactly as it came.
 * Changed items are encoded again, and where the start needs clear addresses, a masked copy goes
 * to the store while the clear one is answered. The active source in the session decides which
 * entries are converted, restored or only masked. Later steps are chained on context_, holding
 * their lists by value or shared pointer because the calling function has returned by then.
 * Failures are reported at the end of each chain, and the download steps then fall back to the
 * lists they were given.
 */
#include "core/services/storage/startup_migrations.h"

#include "core/services/downloads/download_record.h"
#include "core/services/m3u/m3u_ids.h"
#include "core/services/storage/storage_errors.h"
#include "core/services/storage/storage_failure.h"
#include "core/services/xtream/xtream_stream_urls.h"
#include "core/util/async.h"
#include "core/util/log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>

#include <algorithm>
#include <utility>
#include <vector>

namespace oxlen {

// One stored download entry: as given (or as re-encoded), and what could be read of it.
struct StartupMigrations::Entry {
    // Kept even when the item cannot be read: it is then the only thing left to write back.
    QJsonObject json;
    MediaItemPtr item;                     // null when the entry cannot be read
    std::optional<QString> owner;          // the owner source, for readable entries
    std::optional<DownloadRecord> record;  // completed entries only
};

// Both vectors keep the order and the length of the given lists, unreadable entries included.
struct StartupMigrations::ReadLists {
    std::vector<Entry> completed;
    std::vector<Entry> pending;
};

namespace {

// Waiting on a QFuture rethrows the exception stored in it, which is how a failure is noticed. The
// caller asks about a step that the finished chain has already passed, so the wait does not block
// there.
bool hasFailed(QFuture<void> future) {
    try {
        future.waitForFinished();
        return false;
    } catch (...) {
        return true;
    }
}

// A comparable form of a list. QJsonObject keeps its keys sorted, so two objects with equal
// contents give the same text however they were built, while a different order of entries counts
// as a difference.
QByteArray listText(const QList<QJsonObject>& list) {
    QJsonArray array;
    for (const QJsonObject& entry : list) array.append(entry);
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

bool activeIs(const AppSession& session, PlaylistType type) {
    return session.profile() && session.profile()->type == type;
}

// The item with the given addresses, the same object when both are unchanged.
MediaItemPtr withUrls(const MediaItemPtr& item, const QString& url, const QString& imageUrl) {
    // The unchanged case must hand back the same pointer: mapEntries compares pointers, not
    // contents, to tell whether an entry was touched.
    MediaItemChanges changes;
    if (url != item->url()) changes.url = url;
    if (imageUrl != item->imageUrl()) changes.imageUrl = imageUrl;
    if (!changes.url && !changes.imageUrl) return item;
    return makeItem(item->copyWith(changes));
}

QString maskedIfSensitive(const QString& url) {
    return LocalStore::hasSensitiveUrl(url) ? LocalStore::maskSensitiveUrl(url) : url;
}

}  // namespace

StartupMigrations::StartupMigrations(LocalStore& store, AppSession& session, CatalogStore& catalogStore,
                                     PartialFileMover movePartialFile, const Clock& clock,
                                     RegistryUpdate updateRegistry)
    : store_(store),
      session_(session),
      catalogStore_(catalogStore),
      movePartialFile_(std::move(movePartialFile)),
      clock_(clock),
      updateRegistry_(updateRegistry ? std::move(updateRegistry) : storedRegistryUpdate(store)) {}

StartupMigrations::~StartupMigrations() = default;

// The returned function holds `store` by reference, so the store must outlive each copy of it. The
// registry is read, changed and written back as a whole; if the read throws, the save is never
// reached and the stored registry stays as it was.
StartupMigrations::RegistryUpdate StartupMigrations::storedRegistryUpdate(LocalStore& store) {
    return [&store](const PlaylistProfile& profile) {
        return attempt([&] {
            auto registry = store.loadSourceRegistry();
            if (!registry) return;
            bool found = false;
            for (PlaylistProfile& entry : *registry) {
                if (entry.id != profile.id) continue;
                entry = profile;
                found = true;
            }
            // A profile that is not registered is not added. Were the id listed twice, both
            // entries would have been replaced, since the loop does not stop at the first match.
            if (found) store.saveSourceRegistry(*registry);
        });
    };
}

// ---- Legacy clean-up ---------------------------------------------------------------------

QFuture<void> StartupMigrations::cleanUpLegacyData(const std::optional<QString>& activeProfileId) {
    // A throw while the first step is being started is turned into a finished future, so the purge
    // below still gets its turn.
    QFuture<void> legacy;
    try {
        legacy = store_.runLegacyMigrations(activeProfileId);
    } catch (...) {
        legacy = doneFuture();
    }
    // The finished future is taken without reading it, so a failed migration does not keep the
    // purge from running. With an active source its secrets are still in use and the purge is
    // skipped.
    QFuture<void> purged = thenOn(legacy, &context_, [this, activeProfileId](QFuture<void>) -> QFuture<void> {
        if (activeProfileId) return doneFuture();
        return store_.purgeSecretsIfNoProfile();
    });
    // Both steps report their own failures; whatever escapes them must not stop the start.
    return drop(purged, &context_, logStorage(), "the clean-up of legacy data");
}

// ---- M3U credentials ---------------------------------------------------------------------

QFuture<void> StartupMigrations::migrateM3uCredentials(const PlaylistProfile& profile) {
    // Three addresses need no work: a local file, one that already carries markers in place of its
    // secrets, and one without secrets. The second case is what makes a repeated run end here.
    const QString endpoint = profile.endpoint;
    if (endpoint == kLocalFileEndpoint || LocalStore::hasSensitiveMarkers(endpoint) ||
        !LocalStore::hasSensitiveUrl(endpoint))
        return doneFuture();

    const QString id = profile.id;
    AppSession& session = session_;
    // The stamp is taken now, before the first asynchronous step, and compared later. Each write
    // below can thus tell whether the session still holds the source this migration began with.
    const CatalogStore::OwnershipTest owns = [&session, source = session_.sourceStamp(id)] {
        return session.matches(source);
    };
    const PlaylistProfile masked = profile.copyWith({.endpoint = LocalStore::maskSensitiveUrl(endpoint)});

    // The order protects the address: the full one is stored first, and only then is the profile
    // overwritten with the masked one. The other way round, a stop between the two writes would
    // lose the secrets for good.
    const QFuture<void> work = attempt([&] {
        QFuture<void> endpointStored =
            thenOn(store_.loadM3uEndpoint(id), &context_,
                   [this, id, endpoint, owns](QFuture<std::optional<QString>> stored) -> QFuture<void> {
                       const std::optional<QString> address = stored.result();
                       // An address already stored stays: it may be newer than the profile's.
                       if (address && !address->isEmpty()) return doneFuture();
                       return catalogStore_.saveM3uEndpointOwned(id, endpoint, owns);
                   });
        QFuture<void> profileStored =
            thenOn(endpointStored, &context_, [this, masked, owns](QFuture<void> done) -> QFuture<void> {
                // Rethrows a failure of the previous step, so the profile is not masked unless the
                // full address is known to be stored.
                done.waitForFinished();
                return catalogStore_.saveProfileOwned(masked, owns);
            });
        QFuture<void> registryStored =
            thenOn(profileStored, &context_, [this, masked, owns](QFuture<void> done) -> QFuture<void> {
                done.waitForFinished();
                // The source may have changed while the profile was being saved. The chain then
                // ends without an error, leaving the session and the registry alone.
                if (!owns()) return doneFuture();
                session_.setProfile(masked);
                // The registry keeps the same source with its address; it gets the masked copy too.
                return updateRegistry_(masked);
            });
        // The clear address written over must not stay behind in the preference files.
        return thenOn(registryStored, &context_, [this, profileStored](QFuture<void> done) {
            // The failure is held back rather than thrown at once, because the clean-up below is
            // also needed when only the registry update failed.
            std::exception_ptr failure;
            try {
                done.waitForFinished();
            } catch (...) {
                failure = std::current_exception();
            }
            // The profile save is what replaces the clear address, so its success alone decides
            // whether there is something to discard. If storing the address failed, this step
            // failed with it and nothing was replaced.
            if (!hasFailed(profileStored)) {
                try {
                    store_.discardReplacedPreferences();
                } catch (...) {
                    reportStorageFailure(StorageFailure::migration, std::current_exception());
                }
            }
            // An error of the discard was reported on its own above; the chain's first error is
            // passed on here to the handler at the end.
            if (failure) std::rethrow_exception(failure);
        });
    });
    // The last link takes up whatever the chain threw, which is why the returned future does not
    // carry a failure to the caller.
    return thenOn(work, &context_, [](QFuture<void> done) {
        try {
            done.waitForFinished();
        } catch (const ProfileSaveSupersededException&) {
            // The source was switched or reset meanwhile: the migration is no longer wanted.
        } catch (...) {
            reportStorageFailure(StorageFailure::migration, std::current_exception());
        }
    });
}

// ---- Reading the lists -------------------------------------------------------------------

StartupMigrations::ReadLists StartupMigrations::read(const QList<QJsonObject>& completed,
                                                     const QList<QJsonObject>& pending) const {
    // Each given object yields exactly one entry at the same position. One that cannot be parsed
    // keeps a null item, and later steps test for that before they use the item.
    ReadLists lists;
    lists.completed.reserve(size_t(completed.size()));
    for (const QJsonObject& json : completed) {
        Entry entry{json, nullptr, std::nullopt, std::nullopt};
        if (auto record = tryReadDownloadRecord(json, clock_)) {
            entry.item = record->item();
            entry.owner = record->profileId();
            // Moved last: the item and the owner are read from the record first, as a moved-from
            // record may no longer hold them.
            entry.record = std::move(*record);
        }
        lists.completed.push_back(std::move(entry));
    }
    lists.pending.reserve(size_t(pending.size()));
    for (const QJsonObject& json : pending) {
        // A pending entry never gets a record. withItem relies on this to choose between the two
        // encodings.
        Entry entry{json, nullptr, std::nullopt, std::nullopt};
        if (auto parsed = tryReadPendingDownload(json)) {
            entry.item = parsed->item;
            entry.owner = parsed->profileId;
        }
        lists.pending.push_back(std::move(entry));
    }
    return lists;
}

bool StartupMigrations::ownedByActive(const std::optional<QString>& owner) const {
    if (!owner) return true;
    return session_.profile() && *owner == session_.profile()->id;
}

// ---- Legacy download ids -----------------------------------------------------------------

QFuture<DownloadLists> StartupMigrations::migrateLegacyDownloads(const QList<QJsonObject>& completed,
                                                                 const QList<QJsonObject>& pending) {
    // A copy of the input, used as the answer when nothing changed and after any failure.
    const DownloadLists given{completed, pending};
    try {
        // Shared, because the continuations below still need the entries after this function has
        // returned.
        auto lists = std::make_shared<ReadLists>(read(completed, pending));
        // Either sign is enough: an old id on the item itself, or an old series id as its parent.
        // An unreadable entry shows neither and does not start a migration.
        const auto hasLegacyId = [](const Entry& entry) {
            if (!entry.item) return false;
            if (isLegacyM3uFallbackId(entry.item->id())) return true;
            const auto parent = entry.item->parentId();
            return parent && isLegacyM3uSeriesId(*parent);
        };
        const bool anyLegacy = std::any_of(lists->completed.begin(), lists->completed.end(), hasLegacyId) ||
                               std::any_of(lists->pending.begin(), lists->pending.end(), hasLegacyId);
        if (!anyLegacy) return readyFuture(given);

        QFuture<DownloadLists> migrated =
            thenOn(legacyIdMap(*lists), &context_, [this, given, lists](QFuture<IdMap> map) -> QFuture<DownloadLists> {
                // Unreadable entries are left out here and put back in finishLegacyDownloads. The
                // pending items keep their order, because their position is what later links each
                // one to its owner.
                std::vector<DownloadRecord> records;
                MediaList pendingItems;
                for (const Entry& entry : lists->completed)
                    if (entry.record) records.push_back(*entry.record);
                for (const Entry& entry : lists->pending)
                    if (entry.item) pendingItems.push_back(entry.item);
                MigratedDownloads result = migrateLegacyDownloadIds(records, pendingItems, map.result());
                if (!result.changed) return readyFuture(given);
                return finishLegacyDownloads(lists, std::move(result));
            });
        return thenOn(migrated, &context_, [given](QFuture<DownloadLists> done) {
            try {
                return done.result();
            } catch (...) {
                reportStorageFailure(StorageFailure::migration, std::current_exception());
                return given;
            }
        });
    } catch (...) {
        reportStorageFailure(StorageFailure::migration, std::current_exception());
        return readyFuture(given);
    }
}

// Maps old ids to new ones by way of the active M3U catalog. An empty map is a valid answer, and
// the migration goes on with it.
QFuture<IdMap> StartupMigrations::legacyIdMap(const ReadLists& lists) {
    const auto& active = session_.profile();
    if (!active || active->type != PlaylistType::m3u) return readyFuture(IdMap());
    const auto hasOldId = [](const Entry& entry) { return entry.item && isLegacyM3uFallbackId(entry.item->id()); };
    // The catalog is loaded only for old item ids. Lists in which just a series parent is old pass
    // the caller's test, yet get an empty map here without a catalog read.
    if (std::none_of(lists.completed.begin(), lists.completed.end(), hasOldId) &&
        std::none_of(lists.pending.begin(), lists.pending.end(), hasOldId))
        return readyFuture(IdMap());
    const QString id = active->id;
    QFuture<MediaList> catalog;
    try {
        catalog = thenOn(store_.catalogAccount(id), &context_, [this, id](QFuture<SourceCredentials> account) {
            return store_.loadCatalog(id, account.result());
        });
    } catch (...) {
        // A throw while the load is being started counts the same as a load that fails later: both
        // end in an empty map.
        return readyFuture(IdMap());
    }
    // Without a readable catalog the downloads still get the ids of their own addresses.
    return thenOn(catalog, &context_, [](QFuture<MediaList> loaded) {
        try {
            // Only the id map is used; the migrated catalog that comes with it is dropped and not
            // stored here.
            return migrateLegacyM3uItemIds(std::make_shared<const MediaList>(loaded.result())).idMap;
        } catch (...) {
            return IdMap();
        }
    });
}

QFuture<DownloadLists> StartupMigrations::finishLegacyDownloads(std::shared_ptr<ReadLists> lists,
                                                                MigratedDownloads migrated) {
    // The three lists run in parallel: index i means the same pending entry in each. `taken` is
    // filled one step at a time and ends as long as `after`.
    struct Moves {
        std::vector<PendingDownload> before;  // the readable pending entries, in order
        MediaList after;                      // their migrated items
        MediaList taken;                      // what each keeps, once its partial file was asked
    };
    auto moves = std::make_shared<Moves>();
    // The same filter as the one that built the items for the migration, so the unreadable entries
    // are skipped here too and the indexes agree.
    for (const Entry& entry : lists->pending)
        if (entry.item) moves->before.push_back({entry.item, entry.owner});
    moves->after = std::move(migrated.pending);
    auto records = std::make_shared<std::vector<DownloadRecord>>(std::move(migrated.records));

    // One partial file after the other; a pending item whose file cannot follow keeps its old id so
    // that it still finds the file.
    QFuture<void> moved = inSequence(
        &context_, qsizetype(moves->after.size()),
        [this, moves](qsizetype i) -> QFuture<void> {
            const MediaItemPtr before = moves->before[std::size_t(i)].item;
            const MediaItemPtr after = moves->after[std::size_t(i)];
            // With an unchanged id there is no rename to ask for. The migrated item is still the
            // one taken, as its parent may have changed.
            if (after->id() == before->id()) {
                moves->taken.push_back(after);
                return doneFuture();
            }
            const QFuture<bool> answered = attempt([&] {
                // The old file is looked for under a name without an owner, while the new name is
                // formed with the entry's owner.
                return movePartialFile_(*before, *after, std::nullopt, moves->before[std::size_t(i)].profileId);
            });
            return thenOn(answered, &context_, [moves, before, after](QFuture<bool> answer) {
                bool ok = false;
                try {
                    ok = answer.result();
                } catch (...) {
                    // The file stays where it was; so does the id that names it.
                    reportStorageFailure(StorageFailure::migration, std::current_exception());
                }
                // Only the id goes back; the other migrated fields stay. If id "a" became "b" and
                // the rename was refused, the entry is stored as "a" with its new parent.
                moves->taken.push_back(ok ? after : makeItem(after->copyWith({.id = before->id()})));
            });
        },
        SequencePolicy::stopAtFirstFailure);
    // If the sequence failed, the wait throws before anything is saved, and migrateLegacyDownloads
    // answers with the given lists.
    return thenOn(moved, &context_, [this, lists, moves, records](QFuture<void> done) {
        done.waitForFinished();
        // Two versions are built side by side: `answer` with the migrated items as they are, for
        // the running start, and `stored` with the sanitized ones, for the disk.
        DownloadLists answer;
        DownloadLists stored;
        const bool xtream = activeIs(session_, PlaylistType::xtream);
        for (const DownloadRecord& record : *records) {
            answer.completed.append(toJsonObject(record));
            // Conversion needs an active Xtream source that owns the entry. Entries of other
            // sources are sanitized without it.
            const bool convert = xtream && ownedByActive(record.profileId());
            stored.completed.append(toJsonObject(DownloadRecord({
                .item = sanitizeMigratedDownloadItem(record.item(), convert),
                .filePath = record.filePath(),
                .createdAt = record.createdAt(),
                .profileId = record.profileId(),
            })));
        }
        for (size_t i = 0; i < moves->taken.size(); ++i) {
            const std::optional<QString>& owner = moves->before[i].profileId;
            const MediaItemPtr& item = moves->taken[i];
            answer.pending.append(toJsonObject(PendingDownload{item, owner}));
            const bool convert = xtream && ownedByActive(owner);
            stored.pending.append(toJsonObject(PendingDownload{sanitizeMigratedDownloadItem(item, convert), owner}));
        }
        // Unreadable entries return with their original JSON, but behind the readable ones: [A,
        // unreadable, B] becomes [A, B, unreadable].
        for (const Entry& entry : lists->completed) {
            if (entry.item) continue;
            answer.completed.append(entry.json);
            stored.completed.append(entry.json);
        }
        for (const Entry& entry : lists->pending) {
            if (entry.item) continue;
            answer.pending.append(entry.json);
            stored.pending.append(entry.json);
        }
        // A refused write is reported and no more: the start still goes on with the new ids, which
        // match the partial files already renamed.
        try {
            store_.saveDownloads(stored.completed);
            store_.savePendingDownloads(stored.pending);
        } catch (...) {
            reportStorageFailure(StorageFailure::migration, std::current_exception());
        }
        return answer;
    });
}

// ---- Secrets of the stored lists ---------------------------------------------------------

// The entry with another item, encoded as the store keeps it; file, time and owner unchanged.
StartupMigrations::Entry StartupMigrations::withItem(const Entry& entry, MediaItemPtr item) {
    // Starts from a copy so that the owner carries over. The presence of a record tells a
    // completed entry from a pending one and so picks the encoding; the item must not be null.
    Entry out = entry;
    out.item = std::move(item);
    if (entry.record) {
        out.record = DownloadRecord({.item = out.item,
                                     .filePath = entry.record->filePath(),
                                     .createdAt = entry.record->createdAt(),
                                     .profileId = entry.record->profileId()});
        out.json = toJsonObject(*out.record);
    } else {
        out.json = toJsonObject(PendingDownload{out.item, entry.owner});
    }
    return out;
}

QList<QJsonObject> StartupMigrations::jsonOf(const std::vector<Entry>& entries) {
    QList<QJsonObject> out;
    out.reserve(qsizetype(entries.size()));
    for (const auto& entry : entries) out.append(entry.json);
    return out;
}

std::vector<StartupMigrations::Entry> StartupMigrations::mapEntries(
    const std::vector<Entry>& entries, const std::function<MediaItemPtr(const Entry&)>& change, bool reencode,
    bool* changed) {
    std::vector<Entry> out;
    out.reserve(entries.size());
    for (const Entry& entry : entries) {
        // Passing unreadable entries by here is what lets each `change` function use the item
        // without testing it for null.
        if (!entry.item) {
            out.push_back(entry);
            continue;
        }
        MediaItemPtr item = change(entry);
        // Compares the objects, not their contents: an equal copy would count as a change. A
        // `change` function must return the item it was given to say that nothing happened.
        if (item != entry.item) {
            // Set but never cleared, so one flag can be carried through several lists.
            if (changed) *changed = true;
            out.push_back(withItem(entry, std::move(item)));
        } else {
            // Encoding again can alter the JSON although the item is the same, and this does not
            // set `changed`. Callers that ask for it compare the texts instead.
            out.push_back(reencode ? withItem(entry, entry.item) : entry);
        }
    }
    return out;
}

void StartupMigrations::persistIfChanged(const DownloadLists& lists, const DownloadLists& given) {
    // The final text is compared rather than whether an item changed on the way. An M3U address
    // that is restored and then masked again ends as the text it had, and needs no write.
    if (listText(lists.completed) != listText(given.completed)) {
        try {
            store_.saveDownloads(lists.completed);
        } catch (...) {
            reportStorageFailure(StorageFailure::migration, std::current_exception());
        }
    }
    if (listText(lists.pending) != listText(given.pending)) {
        try {
            store_.savePendingDownloads(lists.pending);
        } catch (...) {
            reportStorageFailure(StorageFailure::migration, std::current_exception());
        }
    }
}

QFuture<DownloadLists> StartupMigrations::sanitizeStoredMedia(const QList<QJsonObject>& completed,
                                                              const QList<QJsonObject>& pending) {
    const DownloadLists given{completed, pending};
    try {
        ReadLists lists = read(completed, pending);
        // The Xtream and no-source cases finish at once. Only M3U may have to wait for a stored
        // address, so its later failures are caught in a continuation, while the outer handler
        // covers what is thrown directly.
        if (activeIs(session_, PlaylistType::xtream)) return readyFuture(sanitizeForXtream(given, lists));
        if (activeIs(session_, PlaylistType::m3u)) {
            return thenOn(sanitizeForM3u(given, std::move(lists)), &context_, [given](QFuture<DownloadLists> done) {
                try {
                    return done.result();
                } catch (...) {
                    reportStorageFailure(StorageFailure::migration, std::current_exception());
                    return given;
                }
            });
        }
        return readyFuture(sanitizeWithoutSource(given, lists));
    } catch (...) {
        reportStorageFailure(StorageFailure::migration, std::current_exception());
        return readyFuture(given);
    }
}

DownloadLists StartupMigrations::sanitizeForXtream(const DownloadLists& given, const ReadLists& lists) {
    const auto change = [this](const Entry& entry) {
        // Only an entry of the active source may be turned into a reference. Without ownership, or
        // when the address is not a legacy one, the address is masked if it holds secrets. The
        // image address is masked in any case where it needs it.
        std::optional<QString> reference;
        if (ownedByActive(entry.owner)) reference = legacyXtreamUrl(entry.item->url());
        return withUrls(entry.item, reference ? *reference : maskedIfSensitive(entry.item->url()),
                        maskedIfSensitive(entry.item->imageUrl()));
    };
    // Re-encoding is on, so persistIfChanged may also write a list whose items stayed the same but
    // whose JSON was in another form. The stored lists and the answered ones are identical here.
    const DownloadLists out{jsonOf(mapEntries(lists.completed, change, true, nullptr)),
                            jsonOf(mapEntries(lists.pending, change, true, nullptr))};
    persistIfChanged(out, given);
    return out;
}

QFuture<DownloadLists> StartupMigrations::sanitizeForM3u(const DownloadLists& given, ReadLists lists) {
    // The profile is not null: the caller gets here only after finding an active M3U source.
    const QString id = session_.profile()->id;
    // The address is needed only to fill in markers, and only for entries of the active source.
    // Without such an entry the store is not asked, and the ready empty value takes its place.
    const auto ownedWithMarkers = [this](const Entry& entry) {
        return entry.item && ownedByActive(entry.owner) &&
               (LocalStore::hasSensitiveMarkers(entry.item->url()) ||
                LocalStore::hasSensitiveMarkers(entry.item->imageUrl()));
    };
    const bool needsAddress = std::any_of(lists.completed.begin(), lists.completed.end(), ownedWithMarkers) ||
                              std::any_of(lists.pending.begin(), lists.pending.end(), ownedWithMarkers);
    QFuture<std::optional<QString>> address = readyFuture(std::optional<QString>());
    if (needsAddress) address = store_.loadM3uEndpoint(id);

    auto shared = std::make_shared<ReadLists>(std::move(lists));
    return thenOn(address, &context_, [this, given, shared](QFuture<std::optional<QString>> read) {
        std::optional<QString> full;
        try {
            full = read.result();
        } catch (...) {
            // Without the keyring the entries stay masked until a later start reads it; the start
            // itself goes on.
            reportStorageFailure(StorageFailure::migration, std::current_exception());
        }
        // A missing address, an empty one and a failed read all become an empty string, for which
        // `restore` returns each item unchanged.
        const QString source = full.value_or(QString());
        const auto restore = [this, &source](const Entry& entry) {
            if (source.isEmpty() || !ownedByActive(entry.owner)) return entry.item;
            return withUrls(entry.item, LocalStore::restoreSensitiveUrlMarkers(entry.item->url(), source, true),
                            LocalStore::restoreSensitiveUrlMarkers(entry.item->imageUrl(), source));
        };
        const auto mask = [](const Entry& entry) {
            return withUrls(entry.item, LocalStore::maskSensitiveUrl(entry.item->url()),
                            LocalStore::maskSensitiveUrl(entry.item->imageUrl()));
        };
        // Restoring comes first and the masked lists are made from the result, so clear addresses
        // go to the start and masked ones to the disk. An entry found in clear has no markers to
        // restore, is masked and written; at the next start its markers are filled in, masking
        // gives back the stored text, and nothing is written.
        const std::vector<Entry> restoredCompleted = mapEntries(shared->completed, restore, false, nullptr);
        const std::vector<Entry> restoredPending = mapEntries(shared->pending, restore, false, nullptr);
        const DownloadLists masked{jsonOf(mapEntries(restoredCompleted, mask, false, nullptr)),
                                   jsonOf(mapEntries(restoredPending, mask, false, nullptr))};
        persistIfChanged(masked, given);
        return DownloadLists{jsonOf(restoredCompleted), jsonOf(restoredPending)};
    });
}

// Serves the case where neither an Xtream nor an M3U source is active. There is no address to
// restore from, so the start gets the same masked lists that are stored.
DownloadLists StartupMigrations::sanitizeWithoutSource(const DownloadLists& given, const ReadLists& lists) {
    const auto mask = [](const Entry& entry) {
        return withUrls(entry.item, maskedIfSensitive(entry.item->url()), maskedIfSensitive(entry.item->imageUrl()));
    };
    bool changed = false;
    const DownloadLists out{jsonOf(mapEntries(lists.completed, mask, false, &changed)),
                            jsonOf(mapEntries(lists.pending, mask, false, &changed))};
    // One flag covers both lists: if no item changed, the given lists go back and nothing is
    // written; a masked address in either one leads to both being saved.
    if (!changed) return given;
    try {
        store_.saveDownloads(out.completed);
        store_.savePendingDownloads(out.pending);
    } catch (...) {
        reportStorageFailure(StorageFailure::migration, std::current_exception());
    }
    // The masked lists are answered even when the write was refused, so the running start does not
    // fall back to the clear addresses.
    return out;
}

}  // namespace oxlen
