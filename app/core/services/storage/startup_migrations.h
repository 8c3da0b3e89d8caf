#pragma once

// Repairs of what earlier versions stored, run at every start before the downloads and the
// favourites come up: the legacy clean-up, the M3U address's secrets moved into the secure store,
// old M3U item ids in the download lists, and the secrets of the download lists' URLs. Nothing
// records that a repair ran: each one decides from the data, so running it again on repaired data
// changes nothing. Failures are reported as migration failures, never shown; the start goes on.
// Download entries that cannot be read are never changed and never dropped. UI thread only.

#include "core/models/app_session.h"
#include "core/models/media.h"
#include "core/models/playlist.h"
#include "core/services/catalog/legacy_id_migrations.h"
#include "core/services/storage/catalog_store.h"
#include "core/services/storage/local_store.h"
#include "core/util/clock.h"

#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace oxlen {

// The two stored download lists ("downloads", "pending_downloads") as the start hands them on.
struct DownloadLists {
    QList<QJsonObject> completed;
    QList<QJsonObject> pending;
    friend bool operator==(const DownloadLists&, const DownloadLists&) = default;
};

class StartupMigrations {
public:
    // Renames the partial file of `oldItem` (named for `fromProfileId`) to the name of `newItem`
    // (named for `profileId`) in every downloads folder; false when a file of the new name is in
    // the way or the rename fails. Reports its own failures.
    using PartialFileMover = std::function<QFuture<bool>(const MediaItem& oldItem, const MediaItem& newItem,
                                                         const std::optional<QString>& fromProfileId,
                                                         const std::optional<QString>& profileId)>;
    // Stores a new version of a registered source in the source registry.
    using RegistryUpdate = std::function<QFuture<void>(const PlaylistProfile& profile)>;

    // Every reference must outlive this object. Without `updateRegistry`, the registry is read and
    // written through `store` (storedRegistryUpdate).
    StartupMigrations(LocalStore& store, AppSession& session, CatalogStore& catalogStore,
                      PartialFileMover movePartialFile, const Clock& clock, RegistryUpdate updateRegistry = {});
    ~StartupMigrations();
    StartupMigrations(const StartupMigrations&) = delete;
    StartupMigrations& operator=(const StartupMigrations&) = delete;

    // The legacy clean-up, and without an active source the purge of orphaned secrets. Never fails.
    QFuture<void> cleanUpLegacyData(const std::optional<QString>& activeProfileId);

    // For the active M3U source: a playlist address with secrets goes whole into the secure store
    // (unless one is stored already) and masked into the stored profile, the registry and the
    // session. A source switched or reset meanwhile is left alone. Never fails.
    QFuture<void> migrateM3uCredentials(const PlaylistProfile& profile);

    // Old M3U item ids and old series parents in the download lists get today's ids; a pending
    // item whose partial file cannot follow keeps its old id. Answers the lists the start goes on
    // with (the given ones when nothing changed); stores them in their masked form. Never fails.
    QFuture<DownloadLists> migrateLegacyDownloads(const QList<QJsonObject>& completed,
                                                  const QList<QJsonObject>& pending);

    // Keeps the stored download lists free of secrets and answers the lists the download
    // controller gets: for an active M3U source with the secrets of its own entries restored from
    // its stored address. A list is written only when its stored form changed. Never fails: when
    // the address cannot be read, those entries stay masked and the failure is reported.
    QFuture<DownloadLists> sanitizeStoredMedia(const QList<QJsonObject>& completed, const QList<QJsonObject>& pending);

    // Replaces the source of the profile's id in the stored registry; an absent registry or one
    // without that source is left as it is, an unreadable one is never written (the read's error).
    static RegistryUpdate storedRegistryUpdate(LocalStore& store);

private:
    struct Entry;
    struct ReadLists;

    ReadLists read(const QList<QJsonObject>& completed, const QList<QJsonObject>& pending) const;
    // No owner, or the owner is the active source (with none active: only entries without owner).
    bool ownedByActive(const std::optional<QString>& owner) const;
    // Stores each list whose JSON text differs from the given one; a refused write is reported
    // and the other list is still written.
    void persistIfChanged(const DownloadLists& lists, const DownloadLists& given);

    QFuture<IdMap> legacyIdMap(const ReadLists& lists);
    QFuture<DownloadLists> finishLegacyDownloads(std::shared_ptr<ReadLists> lists, MigratedDownloads migrated);

    // Each readable entry's item through `change`; an entry whose item comes back as the same object
    // passes as it was unless `reencode`. `changed` (when given) is set when any item changed.
    static std::vector<Entry> mapEntries(const std::vector<Entry>& entries,
                                         const std::function<MediaItemPtr(const Entry&)>& change, bool reencode,
                                         bool* changed);
    static Entry withItem(const Entry& entry, MediaItemPtr item);
    static QList<QJsonObject> jsonOf(const std::vector<Entry>& entries);
    DownloadLists sanitizeForXtream(const DownloadLists& given, const ReadLists& lists);
    QFuture<DownloadLists> sanitizeForM3u(const DownloadLists& given, ReadLists lists);
    DownloadLists sanitizeWithoutSource(const DownloadLists& given, const ReadLists& lists);

    LocalStore& store_;
    AppSession& session_;
    CatalogStore& catalogStore_;
    PartialFileMover movePartialFile_;
    const Clock& clock_;
    RegistryUpdate updateRegistry_;
    QObject context_;
};

}  // namespace oxlen
