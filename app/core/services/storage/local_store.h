#pragma once

// The one persistence facade: preferences (settings, sources, watch state, lists, layouts,
// markers), the secure store (each source's secrets) and files in the application-support
// folder (catalogs). Everything runs on the UI thread; only catalog encoding and decoding go to
// workers. Preference reads answer from the store's memory and preference writes are stored
// before they return, so those operations complete at once; secrets and files are pending
// results.

#include "core/models/media.h"
#include "core/models/playlist.h"
#include "core/services/catalog/url_secrets.h"
#include "core/services/storage/preferences_store.h"
#include "core/services/storage/secure_store.h"
#include "core/services/storage/source_credentials.h"
#include "core/services/storage/storage_errors.h"
#include "core/services/storage/store_folders.h"
#include "core/util/linked_map.h"

#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace oxlen {

class ImageCacheService;

struct StbCredentials {
    QString portal;
    QString mac;
    bool operator==(const StbCredentials&) const = default;
};

// Item id -> position in milliseconds, in the order stored (oldest save first): the cap of the
// watch state drops from the front.
using ResumePositions = LinkedMap<QString, qint64>;

// The watch state of a source that does not own the watch slot.
struct ParkedWatchData {
    QStringList recent;
    ResumePositions resume;
    QStringList watched;
    bool operator==(const ParkedWatchData&) const = default;
};

// Runs a job in an order of its own and completes when the job has run (the catalog write queue).
using SerializeJob = std::function<QFuture<void>(std::function<QFuture<void>()> job)>;

class LocalStore {
public:
    // `secure` must outlive the store. The preferences come from `preferences` (opened on each
    // operation's first need; a failed open is tried again next time).
    LocalStore(PreferencesOpener preferences, SecureStore& secure, StoreFolders folders);
    ~LocalStore();
    LocalStore(const LocalStore&) = delete;
    LocalStore& operator=(const LocalStore&) = delete;

    const StoreFolders& folders() const;
    // The process's SQLite preferences in `folder`, opened on first use.
    static PreferencesOpener sqlitePreferencesIn(const QString& folder);

    // ---- Settings (throw PreferenceWriteError when a save is not stored) ----
    QString loadTheme();
    void saveTheme(const QString& mode);
    QString loadLanguage();
    void saveLanguage(const QString& code);
    QString loadResumePreference();
    void saveResumePreference(const QString& preference);
    bool loadAutoNextEpisode();
    void saveAutoNextEpisode(bool on);
    bool loadWifiOnlyDownload();
    void saveWifiOnlyDownload(bool on);
    int loadAutoRefreshInterval();
    void saveAutoRefreshInterval(int hours);
    double loadSubtitleFontSize();
    void saveSubtitleFontSize(double size);
    bool loadCrashReportingEnabled();
    void saveCrashReportingEnabled(bool on);
    int loadMaxConcurrentDownloads();
    double loadPlaybackRate();
    bool loadBackgroundAudio();
    QString loadVideoOutput();

    static double normalizeSubtitleFontSize(const std::optional<PreferenceValue>& stored);
    static double normalizePlaybackRate(const std::optional<PreferenceValue>& stored);
    static QString normalizeVideoOutput(const std::optional<PreferenceValue>& stored);
    // "tr", "en" or "de": the first code that is one of them after lower-casing and cutting at
    // "-" or "_", else "en".
    static QString resolveLanguage(const QStringList& codes);
    // resolveLanguage over the platform's preferred locales.
    static QString systemLanguageCode();

    // ---- Download lists and usage counter ----
    QList<QJsonObject> loadDownloads();
    void saveDownloads(const QList<QJsonObject>& records);
    QList<QJsonObject> loadPendingDownloads();
    void savePendingDownloads(const QList<QJsonObject>& records);
    std::optional<QJsonObject> loadUsageCounter();
    void saveUsageCounter(const QJsonObject& counter);
    // The same for a record already encoded as a JSON object, so that its keys keep their order.
    void saveEncodedUsageCounter(const QByteArray& counter);
    // Whether anything a user made is stored (settings, sources, watch state, downloads, any
    // "watchlist_" or "src_" key): tells a first installation from an existing one. The usage
    // counter and the clean-up version do not count. Throws when the preferences cannot be opened.
    bool hasStoredUserData();

    // ---- Active profile and source registry ----
    std::optional<PlaylistProfile> loadProfile();
    std::optional<PlaylistProfile> fallbackForUnreadableProfile();
    // Queued on the profile save chain; the commit test is asked when the save starts and again
    // after its secrets are written. Fails with ProfileSaveSupersededException, the state error
    // "Profil kaydedilemedi." or the secure store's error, after restoring what it wrote.
    QFuture<void> saveProfile(const PlaylistProfile& profile, std::function<bool()> commitTest,
                              const std::optional<QString>& username = std::nullopt,
                              const std::optional<QString>& password = std::nullopt);
    QFuture<void> saveStbProfile(const PlaylistProfile& profile, std::function<bool()> commitTest, const QString& mac,
                                 const QString& portal);
    // Nothing when absent; throws StorageFormatError "Kaynak listesi okunamadı." when unreadable.
    std::optional<QList<PlaylistProfile>> loadSourceRegistry();
    // Throws StorageStateError "Kaynak listesi kaydedilemedi." when not stored.
    void saveSourceRegistry(const QList<PlaylistProfile>& profiles);
    // The registry after the start-up repair of the registry and the watch slot.
    QList<PlaylistProfile> migrateSources(const std::optional<PlaylistProfile>& active);
    // Completes when every profile save (and reset) queued so far has finished.
    QFuture<void> profileSaveChain() const;
    // Appends a job to the profile save chain (the reset runs there); its outcome is the result.
    QFuture<void> enqueueOnProfileSaveChain(std::function<QFuture<void>()> job);

    // ---- Watch state, lists and layout ----
    QStringList loadWatchlist(const std::optional<QString>& sourceId);
    void saveWatchlist(const QStringList& ids, const std::optional<QString>& sourceId);
    QStringList loadRecent();
    void saveRecent(const QStringList& ids);
    ResumePositions loadResumePositions();
    void saveResumePositions(const ResumePositions& positions);
    QStringList loadWatchedIds();
    void saveWatchedIds(const QStringList& ids);
    std::optional<QString> loadWatchSlotOwner();
    void saveWatchSlotOwner(const QString& owner);
    ParkedWatchData loadParkedWatchData(const QString& sourceId);
    void saveParkedWatchData(const QString& sourceId, const ParkedWatchData& data);
    std::optional<QString> loadExtraLists(const QString& sourceId);
    void saveExtraLists(const QString& sourceId, const std::optional<QString>& text);
    std::optional<QString> loadCategoryLayout(const QString& sourceId);
    void saveCategoryLayout(const QString& sourceId, const std::optional<QString>& text);
    // Never throw; failures are reported (migration for moving, clean-up for deleting).
    void moveProfileData(const QString& oldId, const QString& newId);
    void deleteProfileData(const QString& sourceId);

    // ---- Catalog file ----
    // "catalog_<id>.json" in the support folder, written whole through "<name>.tmp". With the
    // source's account, path segments equal to its user name or password are stored hidden;
    // loading with the same account fills them back. Ids outside [A-Za-z0-9_-]+ are refused:
    // saving fails with UnsafeSourceIdError, loading with CatalogReadException io.
    QFuture<void> saveCatalog(const QString& sourceId, const MediaList& items, const SourceCredentials& account = {});
    // The same for a large list that `produce` makes on the worker, which also lets it go.
    QFuture<void> saveCatalogMade(const QString& sourceId, std::function<MediaList()> produce,
                                  const SourceCredentials& account);
    QFuture<MediaList> loadCatalog(const QString& sourceId, const SourceCredentials& account = {});
    // The account whose path segments a source's catalog hides: the stored user name and
    // password, else those of the stored M3U address; empty when neither is stored.
    QFuture<SourceCredentials> catalogAccount(const QString& sourceId);
    static QString catalogFileName(const QString& sourceId);  // "catalog_<id>.json"
    // Where the source's catalog file lies; empty for an id that cannot name a file.
    QString catalogPath(const QString& sourceId) const;
    static QString tvGuideCacheName(const QString& sourceId);  // "guide_<stableHash64>.json"

    // ---- Secrets and markers ----
    QFuture<SourceCredentials> credentials(const QString& sourceId);
    QFuture<StbCredentials> stbCredentials(const QString& sourceId);
    // Fail with the SourceError "sourceCredentialsMissing" when a member is empty.
    QFuture<SourceCredentials> requireCredentials(const QString& sourceId);
    QFuture<StbCredentials> requireStbCredentials(const QString& sourceId);
    QFuture<std::optional<QString>> loadM3uEndpoint(const QString& sourceId);
    QFuture<void> saveM3uEndpoint(const QString& sourceId, const QString& url);
    QFuture<void> deleteM3uEndpoint(const QString& sourceId);
    // Every trace of a source outside its preference keys; failures are reported, not thrown
    // (a failure of `serialize` itself is).
    QFuture<void> deleteProfileSecrets(const QString& sourceId, SerializeJob serialize = {});
    void deleteTvGuideCache(const QString& sourceId);
    // Stops as soon as `canDelete` answers false.
    QFuture<void> purgeOrphanSecrets(const QString& currentSourceId, std::function<bool()> canDelete);
    // The names of all keys in the secure store.
    std::function<QFuture<QSet<QString>>()> secureKeyNameLister() const;
    bool isM3uEnrichmentDone(const QString& sourceId);
    // isM3uEnrichmentDone as the pending flag reader the background enrichment check takes.
    std::function<QFuture<bool>(const QString& sourceId)> m3uEnrichmentFlagReader();
    void markM3uEnrichmentDone(const QString& sourceId);
    // Whether the source's server was typed without a scheme (https assumed, http allowed as a
    // fallback); false when unknown. Saving throws StorageStateError when not stored.
    bool isSchemeAssumed(const QString& sourceId);
    void saveSchemeAssumed(const QString& sourceId, bool assumed);
    bool isStbVodPending(const QString& sourceId);
    // Throws StorageStateError when the marker could not be removed.
    void clearStbVodPending(const QString& sourceId);

    // After secrets stored in clear were replaced: the preference files keep no trace of them.
    // Throws when that cannot be done now (or the preferences cannot be opened).
    void discardReplacedPreferences();

    bool legacyMigrationFailed() const;
    void setLegacyMigrationFailed(bool failed);

    // ---- Reset and legacy clean-up ----
    // The reset of everything the user stored, queued on the profile save chain behind every
    // pending profile save. Every step runs whatever failed before; each failure is reported as a
    // clean-up failure and the first one is the result, after the artwork cache was cleared.
    // Settings, the usage counter, the legacy clean-up version and the subtitle account stay.
    // With `serialize`, the catalog files are deleted as a job handed to it.
    QFuture<void> clear(SerializeJob serialize = {});
    // Deletes the downloads folders (the current one, then those of earlier versions); tries all
    // and fails with the first failure.
    QFuture<void> deleteDownloadFiles();
    // The clean-up of data that earlier versions left, until one run has fully succeeded
    // ("legacy_migrations_version" 1). Reports its failures and never fails, like its two steps.
    QFuture<void> runLegacyMigrations(const std::optional<QString>& activeSourceId);
    QFuture<void> purgeLegacyEpg(const std::optional<QString>& activeSourceId);
    QFuture<void> clearLegacyParentalLock();
    // At start-up without an active profile: the secrets and STB markers of unregistered ids.
    // Does nothing when "active_profile" exists or the registry cannot be read.
    QFuture<void> purgeSecretsIfNoProfile();
    // The artwork cache the reset clears: `cache` (which must outlive the store), or the process's
    // one when none is set.
    void setImageCache(ImageCacheService* cache);

    // ---- URL secrets (the functions of url_secrets.h) ----
    static QString maskSensitiveUrl(const QString& url) { return oxlen::maskSensitiveUrl(url); }
    static QString maskSensitiveMediaUrl(const QString& url) { return oxlen::maskSensitiveMediaUrl(url); }
    static bool hasSensitiveUrl(const QString& url) { return oxlen::hasSensitiveUrl(url); }
    static bool hasSensitiveMediaUrl(const QString& url) { return oxlen::hasSensitiveMediaUrl(url); }
    static bool isSensitiveQueryKey(QStringView key) { return oxlen::isSensitiveQueryKey(key); }
    static bool hasSensitiveMarkers(const QString& url) { return oxlen::hasSensitiveMarkers(url); }
    static QString restoreSensitiveUrlMarkers(const QString& url, const QString& fullUrl,
                                              bool allowStreamHostChange = false) {
        return oxlen::restoreSensitiveUrlMarkers(url, fullUrl, allowStreamHostChange);
    }
    static std::optional<M3uCredentials> extractM3uCredentials(const QString& url) {
        return oxlen::extractM3uCredentials(url);
    }

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace oxlen
