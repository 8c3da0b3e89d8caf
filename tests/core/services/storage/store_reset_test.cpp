/*
 * Tests what wiping a LocalStore removes, what it leaves and how it fails. Each test seeds
 * preferences, keyring values or files, runs clear() or a narrower clean-up, and then looks at
 * what remains. A step that fails does not stop the other steps; depending on the step, the
 * failure comes back through the returned future, shows up in the recorded failure codes, or both.
 * Promises that are finished by hand hold a queue still, which fixes the order of the reset
 * against profile saves and catalog writes. Tests that need an undeletable file skip themselves
 * where a file cannot be locked.
 */
#include "core/net/http_client.h"
#include "core/services/storage/best_effort_delete.h"
#include "core/services/storage/catalog_store.h"
#include "core/services/storage/image_cache_service.h"
#include "core/services/storage/sqlite_preferences_store.h"

#include "store_fixture.h"
#include "support/locked_file.h"
#include "support/manual_time.h"
#include "support/qstring_printer.h"
#include "support/source_profiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>

using namespace oxlen;
using namespace std::chrono_literals;

namespace {

using test::await;

PlaylistProfile profile(const QString& id) {
    return test::profileOf(id, PlaylistType::xtream, "http://panel.example/" + id);
}

// The JSON text of one source, used both as the value of active_profile and as an entry of the
// registry, so the two agree for the same id.
QString profileText(const QString& id) {
    return QString::fromUtf8(profile(id).toJson());
}

// Builds the registry by hand: {"A", "B"} gives {"order":["A","B"],"items":{"A":{...},"B":{...}}}.
// Ids are not escaped, and an empty list would give an order holding one empty id, so pass at
// least one plain id.
QString registryText(const QStringList& ids) {
    QString items;
    for (const QString& id : ids) items += (items.isEmpty() ? "" : ",") + ("\"" + id + "\":" + profileText(id));
    return "{\"order\":[\"" + ids.join("\",\"") + "\"],\"items\":{" + items + "}}";
}

// Creates missing parent folders first, since opening a file for writing does not. A failed ASSERT
// in here only leaves this helper; the calling test is marked as failed but runs on.
void touch(const QString& path, const QByteArray& bytes = "x") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// exists() follows links and is false for a link whose target is gone, so the link itself is asked
// for as well.
bool present(const QString& path) {
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

// Sorted so that a comparison with a literal list does not depend on the order in which the store
// returns its keys.
QStringList sortedKeys(const PreferencesStore& store) {
    QStringList keys = store.keys();
    keys.sort();
    return keys;
}

class StoreReset : public test::StoreFixture {
protected:
    // The body runs after all members are initialised, so imageCache exists here although it is
    // declared further down.
    StoreReset() { store.setImageCache(imageCache.get()); }

    QString support(const QString& name) const { return QDir(store.folders().support).filePath(name); }
    QString cache(const QString& name) const { return QDir(store.folders().cache).filePath(name); }

    // A secret as one written through the store leaves it: the value and its listed name.
    void writeSecret(PreferencesStore& names, const QString& key, const QString& value) {
        keyring.values.insert(key, value);
        // Read, extended and written back, so several calls build up one list; a list that does
        // not exist yet counts as empty.
        QStringList listed = names.textList("secure_key_names_v1").value_or(QStringList());
        listed.append(key);
        ASSERT_TRUE(names.setValue("secure_key_names_v1", listed));
    }
    void writeSecret(const QString& key, const QString& value) { writeSecret(prefs, key, value); }

    // The artwork cache over the store's cache folder; nothing is fetched here.
    test::ManualClock clock;
    // clock, timers and http are declared before imageCache, which is built from them: members are
    // made in this order and destroyed in reverse.
    test::ManualTimers timers{&clock};
    std::unique_ptr<net::HttpClient> http = net::makeDefaultHttpClient();
    std::unique_ptr<ImageCacheService> imageCache = std::make_unique<ImageCacheService>(
        ImageCacheFolders{[this] { return store.folders().cache; }, [] { return QString(); }}, *http, clock, timers);
};

// ---- The reset --------------------------------------------------------------------------

TEST_F(StoreReset, WithNothingStoredItFinishesAndKeepsSettingsUsageVersionParentalKeysAndSubtitleAccount) {
    // There is no source, catalog or download here, so the steps of the reset must take missing
    // data as success. The values cover text, bool, double and integer. The parental keys survive
    // a reset, although runLegacyMigrations deletes them.
    const QHash<QString, PreferenceValue> kept{
        {"theme_mode", QString("light")},
        {"language", QString("de")},
        {"wifi_only_download", true},
        {"subtitle_font_size", 30.0},
        {"crash_reporting_enabled", false},
        {"usage_counter_v1", QString("{\"opens\":3}")},
        {"legacy_migrations_version", qint64(1)},
        {"parental_failed_attempts", qint64(2)},
    };
    for (auto it = kept.begin(); it != kept.end(); ++it) prefs.values.insert(it.key(), it.value());
    writeSecret("opensubtitles_token", "tok");
    writeSecret("parental_pin", "1234");

    EXPECT_EQ(test::error(store.clear()), nullptr);
    for (auto it = kept.begin(); it != kept.end(); ++it) EXPECT_EQ(prefs.value(it.key()), it.value()) << it.key();
    EXPECT_EQ(keyring.values.value("opensubtitles_token"), "tok");
    EXPECT_EQ(keyring.values.value("parental_pin"), "1234");
    EXPECT_TRUE(failures.codes.isEmpty()) << failures.codes.join(", ");
}

// On SQLite on disk: the active source A and the registry A, B lose every trace.
TEST_F(StoreReset, ItRemovesEveryTraceOfBothSourcesAndNothingElse) {
    // The database lies beside the support and cache folders, not inside them, so the file
    // clean-up has no reason to come near it.
    const QString prefsFolder = dir.filePath("prefs");
    ASSERT_TRUE(QDir().mkpath(prefsFolder));
    std::unique_ptr<SqlitePreferencesStore> sqlite =
        SqlitePreferencesStore::open(QDir(prefsFolder).filePath(SqlitePreferencesStore::fileName()));
    SqlitePreferencesStore* disk = sqlite.get();
    // The store reaches the database through a raw pointer, so onDisk must not be used once sqlite
    // is reset below.
    LocalStore onDisk([disk]() -> PreferencesStore& { return *disk; }, keyring, store.folders());
    onDisk.setImageCache(imageCache.get());

    // Watch data comes in two forms. The owner of the slot, here A, has its recent,
    // resume_positions and watched_ids under the plain names, while B has them under names ending
    // in _B. The reset must clear both forms.
    const QHash<QString, PreferenceValue> userData{
        {"active_profile", profileText("A")},
        {"profiles_v1", registryText({"A", "B"})},
        {"watch_slot_owner", QString("A")},
        {"watchlist", QStringList{"old"}},
        {"watchlist_A", QStringList{"a1"}},
        {"watchlist_B", QStringList{"b1"}},
        {"recent", QStringList{"a2"}},
        {"resume_positions", QString("{\"a3\":1000}")},
        {"watched_ids", QStringList{"a4"}},
        {"recent_B", QStringList{"b2"}},
        {"resume_positions_B", QString("{\"b3\":2000}")},
        {"watched_ids_B", QStringList{"b4"}},
        {"src_A_lists", QString("{}")},
        {"src_A_categories", QString("{}")},
        {"src_B_lists", QString("{}")},
        {"m3u_enrichment_v1_A", true},
        {"stb_vod_pending_B", true},
        {"favorites", QStringList{"f"}},
        {"favorites_A", QStringList{"f"}},
        {"downloads", QString("[]")},
        {"pending_downloads", QString("[]")},
    };
    for (auto it = userData.begin(); it != userData.end(); ++it) ASSERT_TRUE(disk->setValue(it.key(), it.value()));
    ASSERT_TRUE(disk->setValue("theme_mode", QString("system")));
    ASSERT_TRUE(disk->setValue("usage_counter_v1", QString("{}")));
    // Different kinds of secrets are spread over A and B, so clearing only the active source or
    // only the login names would leave some behind.
    for (const char* key : {"A:username", "A:password", "B:m3u_endpoint", "B:stb_portal", "B:stb_mac"})
        writeSecret(*disk, key, QString("secret of ") + key);
    writeSecret(*disk, "opensubtitles_user", "me");

    touch(support("catalog_A.json"));
    touch(support("catalog_B.json"));
    touch(support("catalog_B.json.tmp"));  // a save that was interrupted
    touch(support("epg_A.json"));
    touch(support("tv_guide/guide_0123456789abcdef.json"));
    // The one file seeded here that must survive: it lies under the support folder but belongs to
    // the subtitles, not to a source, a guide or a download.
    touch(support("subtitles/opensubtitles/x.srt"));
    touch(support("downloads/old.mkv"));
    touch(cache("downloads/movie.mp4"));
    touch(cache("downloads/series/episode.mp4.part"));
    touch(cache("image_cache/poster.jpg"));

    EXPECT_EQ(test::error(onDisk.clear()), nullptr);
    EXPECT_TRUE(failures.codes.isEmpty()) << failures.codes.join(", ");

    // What a reopened database holds: the setting, the usage counter and the remaining secret's name.
    sqlite.reset();
    // The database was closed first, so these checks read what reached the disk and not a state
    // held in memory. The pointer in disk is dangling from here on.
    sqlite = SqlitePreferencesStore::open(QDir(prefsFolder).filePath(SqlitePreferencesStore::fileName()));
    EXPECT_EQ(sortedKeys(*sqlite), (QStringList{"secure_key_names_v1", "theme_mode", "usage_counter_v1"}));
    // The list of names must shrink together with the keyring; a name left behind would point to a
    // secret that no longer exists.
    EXPECT_EQ(sqlite->textList("secure_key_names_v1"), QStringList{"opensubtitles_user"});
    EXPECT_EQ(sqlite->text("theme_mode"), "system");
    EXPECT_EQ(keyring.values.keys(), QStringList{"opensubtitles_user"});

    for (const char* gone :
         {"catalog_A.json", "catalog_B.json", "catalog_B.json.tmp", "epg_A.json", "tv_guide", "downloads"})
        EXPECT_FALSE(present(support(gone))) << gone;
    EXPECT_FALSE(present(cache("downloads")));
    EXPECT_FALSE(present(cache("image_cache")));
    EXPECT_TRUE(present(support("subtitles/opensubtitles/x.srt")));
}

// A name must match as a whole: catalog_, at least one character of the id, .json and perhaps
// .tmp. Letters, digits, - and _ pass in an id; a dot or a space does not. catalog_link.json and
// catalog_dir.json have fitting names but stay because they are a link and a folder.
TEST_F(StoreReset, CatalogFilesGoOnlyByTheirWholeSafeNameAndLinksAreNeverFollowed) {
    touch(dir.filePath("outside/target.json"), "kept");
    const struct {
        const char* name;
        bool deleted;
    } cases[] = {
        {"catalog_a-b_C9.json", true}, {"catalog_x.json.tmp", true}, {"catalog_a.b.json", false},
        {"catalog_.json", false},      {"xcatalog_a.json", false},   {"catalog_a.json.bak", false},
        {"catalog_a b.json", false},   {"catalog_link.json", false}, {"catalog_dir.json", false},
    };
    for (const auto& c : cases) {
        if (QString(c.name) == "catalog_link.json") {
            // Making a link does not create its parent folder, so this keeps the case independent
            // of the rows before it.
            QDir().mkpath(store.folders().support);
            ASSERT_TRUE(QFile::link(dir.filePath("outside/target.json"), support(c.name)));
        } else if (QString(c.name) == "catalog_dir.json") {
            // The file inside turns catalog_dir.json itself into a folder.
            touch(support(c.name) + "/inner");
        } else {
            touch(support(c.name));
        }
    }
    EXPECT_EQ(test::error(store.clear()), nullptr);
    for (const auto& c : cases) EXPECT_EQ(present(support(c.name)), !c.deleted) << c.name;
    // Reading the content shows that the target was neither deleted nor emptied through the link.
    QFile target(dir.filePath("outside/target.json"));
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), "kept");
}

TEST_F(StoreReset, ADownloadsFolderThatStaysStillLetsEverythingElseGoThenFailsTheReset) {
    touch(cache("downloads/locked.mp4"));
    touch(cache("downloads/other.mp4"));
    // The file must exist before it can be locked. The lock is a local object, so it goes out of
    // scope before the fixture removes its temporary folder.
    test::LockedFile locked(cache("downloads/locked.mp4"));
    if (!locked.locked()) GTEST_SKIP() << "this file system has no immutable flag";
    touch(support("downloads/old.mkv"));
    touch(support("catalog_A.json"));
    touch(cache("image_cache/poster.jpg"));
    prefs.values.insert("watchlist", QStringList{"x"});

    const std::exception_ptr error = test::error(store.clear());
    ASSERT_NE(error, nullptr);
    // The caller gets the file error even though the later steps succeeded, so a reset that left
    // downloads behind cannot pass for a complete one.
    EXPECT_THROW(std::rethrow_exception(error), FileSystemError);
    EXPECT_FALSE(present(cache("downloads/other.mp4")));
    EXPECT_FALSE(present(support("downloads")));  // the legacy folder is tried after the failure
    EXPECT_FALSE(present(support("catalog_A.json")));
    EXPECT_FALSE(present(cache("image_cache")));
    EXPECT_FALSE(prefs.contains("watchlist"));
    EXPECT_TRUE(failures.codes.contains("storage_cleanup_failed"));
}

TEST_F(StoreReset, APreferencesStoreThatCannotOpenStillClearsTheFilesAndFailsWithItsFirstOpeningFailure) {
    prefs.values.insert("active_profile", profileText("A"));
    touch(support("catalog_A.json"));
    touch(support("tv_guide/guide_0123456789abcdef.json"));
    touch(cache("downloads/movie.mp4"));
    touch(cache("image_cache/poster.jpg"));
    // Set after the seeding. With no preferences to read, the ids of the sources are unknown, so
    // the catalog file has to be found by its name in the folder.
    prefs.failOpen = true;

    const std::exception_ptr error = test::error(store.clear());
    ASSERT_NE(error, nullptr);
    try {
        // An exception of a type not derived from std::runtime_error would leave this try block
        // and fail the test, so type and message are both checked.
        std::rethrow_exception(error);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "preferences unavailable");
    }
    EXPECT_FALSE(present(support("catalog_A.json")));
    EXPECT_FALSE(present(support("tv_guide")));
    EXPECT_FALSE(present(cache("downloads")));
    EXPECT_FALSE(present(cache("image_cache")));
    EXPECT_TRUE(failures.codes.contains("storage_cleanup_failed"));
    prefs.failOpen = false;
    EXPECT_TRUE(prefs.contains("active_profile"));  // nothing could be removed
}

TEST_F(StoreReset, ARefusedRemovalOfASourceKeyFailsTheResetAfterAllItsSteps) {
    prefs.values.insert("active_profile", profileText("A"));
    prefs.values.insert("profiles_v1", registryText({"A"}));
    prefs.values.insert("recent", QStringList{"r"});
    writeSecret("A:password", "p");
    touch(support("catalog_A.json"));
    // Only this one key refuses to go. The registry, the watch data, the secret and the catalog
    // file must still be removed, and the error must still reach the caller, because a stored
    // active source remains.
    prefs.refuseRemovals.insert("active_profile");

    const std::exception_ptr error = test::error(store.clear());
    ASSERT_NE(error, nullptr);
    EXPECT_THROW(std::rethrow_exception(error), StorageStateError);
    EXPECT_FALSE(prefs.contains("profiles_v1"));
    EXPECT_FALSE(prefs.contains("recent"));
    EXPECT_FALSE(keyring.values.contains("A:password"));
    EXPECT_FALSE(present(support("catalog_A.json")));
}

TEST_F(StoreReset, FailuresOfTheKeySweepAreReportedButDoNotFailTheReset) {
    prefs.values.insert("src_x_lists", QString("{}"));
    prefs.values.insert("recent", QStringList{"r"});
    // Makes listing the keys fail. recent is removed under its fixed name and needs no listing;
    // src_x_lists belongs to no stored source, so only a sweep over all keys could find it, and it
    // stays.
    prefs.failKeys = true;
    EXPECT_EQ(test::error(store.clear()), nullptr);
    EXPECT_FALSE(prefs.values.contains("recent"));
    EXPECT_TRUE(prefs.values.contains("src_x_lists"));
    EXPECT_EQ(failures.codes, QStringList{"storage_cleanup_failed"});
}

TEST_F(StoreReset, ACatalogFileThatStaysFailsTheReset) {
    touch(support("catalog_A.json"));
    touch(support("catalog_B.json"));
    // Only A is locked. B must go all the same, so the deletion may not stop at the first file
    // that refuses.
    test::LockedFile locked(support("catalog_A.json"));
    if (!locked.locked()) GTEST_SKIP() << "this file system has no immutable flag";
    const std::exception_ptr error = test::error(store.clear());
    ASSERT_NE(error, nullptr);
    EXPECT_THROW(std::rethrow_exception(error), FileSystemError);
    EXPECT_FALSE(present(support("catalog_B.json")));
    EXPECT_EQ(failures.codes, QStringList{"storage_cleanup_failed"});  // reported once
}

TEST_F(StoreReset, ItRunsBehindTheProfileSavesQueuedBeforeItAndBeforeThoseQueuedAfter) {
    // A started promise that is not finished keeps its future open, and with it the first job of
    // the chain, so everything queued behind it has to wait.
    QPromise<void> held;
    held.start();
    QFuture<void> hold = store.enqueueOnProfileSaveChain([&] { return held.future(); });
    QFuture<void> before = store.saveProfile(
        profile("A"), [] { return true; }, QString("u"), QString("p"));
    QFuture<void> reset = store.clear();
    QFuture<void> after = store.saveProfile(profile("B"), [] { return true; });
    // Gives the event loop time to run whatever could run; a save that did not wait for the chain
    // would be finished by now.
    test::spin(10ms);
    EXPECT_FALSE(before.isFinished());
    held.finish();
    await(hold);
    await(before);
    EXPECT_EQ(test::error(reset), nullptr);
    await(after);
    // Both checks together prove the order. Had the reset run last, B would be gone; had it run
    // before the save of A, the user name written by that save would still be in the keyring.
    EXPECT_EQ(store.loadProfile()->id, "B");
    EXPECT_FALSE(keyring.values.contains("A:username"));
}

TEST_F(StoreReset, AsAJobOfTheCatalogQueueItDeletesWhatTheSavesBeforeItWroteAndRefusesTheRest) {
    bool resetting = false;
    // The queue asks this function whether a reset is running. It reads the local variable by
    // reference, so setting resetting below also affects jobs that are already queued.
    CatalogStore queue(store, [&] { return resetting; });
    MediaItemData d;
    d.id = "1";
    d.name = "Kanal";
    d.url = "http://cdn.example/a.ts";
    await(queue.saveSerialized("A", {makeItem(d)}, [] { return true; }));
    ASSERT_TRUE(present(support("catalog_A.json")));
    // Queued before the reset began; it runs while the reset is in progress.
    QFuture<void> pending = queue.saveSerialized("A", {makeItem(d)}, [] { return true; });
    resetting = true;
    // The whole reset is one job of the catalog queue, so it starts only after the pending save
    // has ended. No serializer is passed to clear() here.
    QFuture<void> reset = queue.enqueue([&] { return store.clear(); });
    QFuture<void> late = queue.saveSerialized("A", {makeItem(d)}, [] { return true; });
    QFuture<void> endpoint = queue.saveM3uEndpointOwned("A", "http://host/list.m3u", [] { return true; });
    await(pending);
    EXPECT_EQ(test::error(reset), nullptr);
    await(late);
    // The condition passed with this save returns true, so the refusal comes from the running
    // reset. The late catalog save ends without an error, while the endpoint save tells its caller
    // by throwing.
    EXPECT_THROW(await(endpoint), ProfileSaveSupersededException);
    EXPECT_FALSE(present(support("catalog_A.json")));
    EXPECT_FALSE(keyring.values.contains("A:m3u_endpoint"));
}

TEST_F(StoreReset, WithSerializeTheCatalogFilesGoOnlyAfterTheCatalogWritesQueuedBeforeThem) {
    // This queue is told that no reset is running, so its saves are not refused and only the order
    // of the jobs can keep the catalog file away.
    CatalogStore queue(store, [] { return false; });
    QPromise<void> held;
    held.start();
    QFuture<void> hold = queue.enqueue([&] { return held.future(); });
    MediaItemData d;
    d.id = "1";
    d.name = "Kanal";
    QFuture<void> save = queue.saveSerialized("A", {makeItem(d)}, [] { return true; });
    // The reset runs outside the queue but hands its catalog file step to the queue's serializer,
    // which places it behind hold and save. Without that, the files could be deleted first and the
    // waiting save would write catalog_A.json again.
    QFuture<void> reset = store.clear(queue.serializer());
    test::spin(20ms);
    // The reset cannot finish while the first job is held, which shows that it waits for the
    // queue.
    EXPECT_FALSE(reset.isFinished());
    held.finish();
    await(hold);
    await(save);
    EXPECT_EQ(test::error(reset), nullptr);
    EXPECT_FALSE(present(support("catalog_A.json")));
}

TEST_F(StoreReset, AnActiveSourceSecretThatCannotBeDeletedFailsTheReset) {
    prefs.values.insert("active_profile", profileText("A"));
    writeSecret("A:username", "u");
    writeSecret("A:password", "p");
    // Only the user name refuses to go. The password and the stored profile must still be removed,
    // and the keyring's error must reach the caller, since a secret was left behind.
    keyring.failDeletes.insert("A:username");
    const std::exception_ptr error = test::error(store.clear());
    ASSERT_NE(error, nullptr);
    EXPECT_THROW(std::rethrow_exception(error), SecureStoreError);
    EXPECT_FALSE(keyring.values.contains("A:password"));
    EXPECT_FALSE(prefs.contains("active_profile"));
}

// ---- Downloads folders ------------------------------------------------------------------

TEST_F(StoreReset, DownloadFoldersThatDoNotExistAreNoFailureAndLinksGoAsLinks) {
    // Neither downloads folder has been created at this point, so this call covers the case with
    // nothing to delete.
    EXPECT_EQ(test::error(store.deleteDownloadFiles()), nullptr);

    touch(dir.filePath("elsewhere/film.mp4"), "kept");
    QDir().mkpath(store.folders().cache);
    // downloads in the cache folder is now a link to a folder outside the store. Deleting it must
    // remove the link alone; a recursive delete that followed it would take film.mp4 too.
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), cache("downloads")));
    touch(support("downloads/a/b.mp4"));
    EXPECT_EQ(test::error(store.deleteDownloadFiles()), nullptr);
    EXPECT_FALSE(present(cache("downloads")));
    EXPECT_FALSE(present(support("downloads")));
    EXPECT_TRUE(present(dir.filePath("elsewhere/film.mp4")));
}

TEST_F(StoreReset, WithoutACacheFolderTheLegacyFolderIsStillDeletedAndTheFailureGiven) {
    // Shares preferences and keyring with the fixture's store but has no path for the cache
    // folder. That half of the deletion fails, and the support folder must be handled regardless.
    LocalStore noCache(prefs.opener(), keyring, StoreFolders{store.folders().support, QString()});
    touch(support("downloads/old.mkv"));
    const std::exception_ptr error = test::error(noCache.deleteDownloadFiles());
    EXPECT_NE(error, nullptr);
    EXPECT_FALSE(present(support("downloads")));
}

// ---- Legacy clean-up --------------------------------------------------------------------

class LegacyCleanUp : public StoreReset {
protected:
    // Mixes what the clean-up has to remove with things that look similar and must stay: a folder
    // named like a guide file, a catalog file and a login secret. It can be called again to put
    // everything back after a run.
    void seedLegacyData() {
        touch(support("epg_A.json"));
        touch(support("epg_other.json"));
        touch(support("epg_dir.json/inner"));  // a folder: not a guide file
        touch(support("catalog_A.json"));
        writeSecret("A:m3u_epg", "http://guide.example/a.xml");
        writeSecret("B:xtream_epg", "http://guide.example/b.xml");
        writeSecret("parental_pin", "1234");
        writeSecret("A:username", "u");
        for (const char* key : {"parental_locked_categories", "parental_failed_attempts", "parental_lockout_until"})
            prefs.values.insert(key, QString("x"));
    }
};

TEST_F(LegacyCleanUp, ItRemovesGuideFilesGuideKeysAndTheParentalLockOnceAndRecordsThat) {
    seedLegacyData();
    // Only A is passed in, yet the guide key of B must go too. No profile of B is stored here, so
    // walking the registered sources would miss it.
    await(store.runLegacyMigrations(QString("A")));
    EXPECT_FALSE(present(support("epg_A.json")));
    EXPECT_FALSE(present(support("epg_other.json")));
    EXPECT_TRUE(present(support("epg_dir.json/inner")));
    EXPECT_TRUE(present(support("catalog_A.json")));
    EXPECT_EQ(keyring.values.keys(), QStringList{"A:username"});
    for (const char* key : {"parental_locked_categories", "parental_failed_attempts", "parental_lockout_until"})
        EXPECT_FALSE(prefs.contains(key)) << key;
    EXPECT_EQ(prefs.integer("legacy_migrations_version"), 1);
    EXPECT_FALSE(store.legacyMigrationFailed());
    EXPECT_TRUE(failures.codes.isEmpty());

    // Recorded: the next start touches nothing.
    seedLegacyData();
    // Emptied after the second seeding, so an entry found below could only come from the second
    // run.
    keyring.log.clear();
    await(store.runLegacyMigrations(QString("A")));
    EXPECT_TRUE(present(support("epg_A.json")));
    EXPECT_TRUE(prefs.contains("parental_lockout_until"));
    EXPECT_TRUE(keyring.log.isEmpty());
}

TEST_F(LegacyCleanUp, AGuideFileThatStaysLeavesTheVersionUnwrittenAndTheNextStartRepeats) {
    seedLegacyData();
    // Held by pointer so that the lock can be released in the middle of the test.
    auto locked = std::make_unique<test::LockedFile>(support("epg_other.json"));
    if (!locked->locked()) GTEST_SKIP() << "this file system has no immutable flag";
    await(store.runLegacyMigrations(QString("A")));
    EXPECT_FALSE(present(support("epg_A.json")));
    EXPECT_TRUE(present(support("epg_other.json")));
    EXPECT_FALSE(keyring.values.contains("parental_pin"));
    EXPECT_FALSE(prefs.contains("parental_failed_attempts"));
    EXPECT_EQ(failures.codes, QStringList{"storage_migration_failed"});
    // The missing version is what makes the next start try again, so it may be written only when
    // the steps have succeeded.
    EXPECT_FALSE(prefs.contains("legacy_migrations_version"));
    EXPECT_TRUE(store.legacyMigrationFailed());

    locked.reset();
    // Runs without an active source id this time; the remaining guide file is still found. A
    // successful run also takes back the failed state of the one before.
    await(store.runLegacyMigrations(std::nullopt));
    EXPECT_FALSE(present(support("epg_other.json")));
    EXPECT_EQ(prefs.integer("legacy_migrations_version"), 1);
    EXPECT_FALSE(store.legacyMigrationFailed());
}

TEST_F(LegacyCleanUp, AFailingStepOrAnUnreadableVersionRunsButRecordsNothing) {
    seedLegacyData();
    // The first of three runs on the same data: one secret cannot be deleted, the other steps
    // still do their work, and the version stays unwritten.
    keyring.failDeletes.insert("parental_pin");
    await(store.runLegacyMigrations(QString("A")));
    EXPECT_FALSE(present(support("epg_A.json")));
    EXPECT_FALSE(prefs.contains("parental_locked_categories"));
    EXPECT_FALSE(prefs.contains("legacy_migrations_version"));
    EXPECT_EQ(failures.codes, QStringList{"storage_migration_failed"});

    keyring.failDeletes.clear();
    // Cleared so that the check after the second run sees only that run's reports.
    failures.codes.clear();
    // With a version it cannot read, the store does the steps again, which removes the PIN left by
    // the first run. It leaves the stored text as it is and reports no failure.
    prefs.values.insert("legacy_migrations_version", QString("1"));  // not an integer: unreadable
    await(store.runLegacyMigrations(QString("A")));
    EXPECT_FALSE(keyring.values.contains("parental_pin"));
    EXPECT_EQ(prefs.text("legacy_migrations_version"), "1");
    EXPECT_TRUE(failures.codes.isEmpty());

    // A refused version write is a migration failure of its own.
    prefs.values.remove("legacy_migrations_version");
    // By the third run the earlier ones have removed the seeded data, so the refused write is the
    // only thing that can fail.
    prefs.refuseWrites.insert("legacy_migrations_version");
    await(store.runLegacyMigrations(QString("A")));
    EXPECT_EQ(failures.codes, QStringList{"storage_migration_failed"});
}

// ---- Orphaned secrets without a profile -------------------------------------------------

TEST_F(StoreReset, SecretsOfUnregisteredIdsGoWhenNoActiveProfileIsStored) {
    // Secrets are purged only when it is certain which ids are registered. A missing profile or
    // registry is a clear answer; one that cannot be read is not, and then nothing may go. The
    // text [] is valid JSON but not the object a registry has to be.
    const struct {
        const char* name;
        std::optional<QString> activeProfile;
        std::optional<QString> registry;
        bool purged;
    } cases[] = {
        {"no profile, registry P", std::nullopt, registryText({"P"}), true},
        {"no profile, no registry", std::nullopt, std::nullopt, true},
        {"unreadable profile", QString("{not json"), registryText({"P"}), false},
        {"unreadable registry", std::nullopt, QString("[]"), false},
    };
    for (const auto& c : cases) {
        // The rows share one fixture, so leftovers of the row before are dropped, including the
        // list of secret names.
        prefs.values.clear();
        keyring.values.clear();
        if (c.activeProfile) prefs.values.insert("active_profile", *c.activeProfile);
        if (c.registry) prefs.values.insert("profiles_v1", *c.registry);
        writeSecret("P:password", "p");
        writeSecret("Q:username", "q");
        writeSecret("opensubtitles_token", "t");
        prefs.values.insert("stb_vod_pending_P", true);
        prefs.values.insert("stb_vod_pending_Q", true);

        await(store.purgeSecretsIfNoProfile());
        // True when P survives a purge because it is registered. In the first row Q goes and P
        // stays; in the second both go; in the last two this is false, and !c.purged alone expects
        // both to stay.
        const bool registeredP = c.registry && c.registry->contains("\"P\"") && c.purged;
        EXPECT_EQ(keyring.values.contains("Q:username"), !c.purged) << c.name;
        EXPECT_EQ(prefs.contains("stb_vod_pending_Q"), !c.purged) << c.name;
        EXPECT_EQ(keyring.values.contains("P:password"), !c.purged || registeredP) << c.name;
        EXPECT_EQ(prefs.contains("stb_vod_pending_P"), !c.purged || registeredP) << c.name;
        // This key carries no source id, so it must stay in all rows.
        EXPECT_TRUE(keyring.values.contains("opensubtitles_token")) << c.name;
    }
}

// ---- Stored user data -------------------------------------------------------------------

TEST_F(StoreReset, StoredUserDataIsAnyUserKeyOrASourcesWatchlistOrSettings) {
    // The null key stands for an empty store. Counters, versions and the list of secret names do
    // not count as user data, and neither does recent_x, although watchlist_x does. theme_mode
    // counts and is also kept by a reset, so the answer can still be true after clear().
    const struct {
        const char* key;
        bool userData;
    } cases[] = {
        {nullptr, false},
        {"usage_counter_v1", false},
        {"legacy_migrations_version", false},
        {"secure_key_names_v1", false},
        {"recent_x", false},
        {"src_x_categories", true},
        {"watchlist_x", true},
        {"theme_mode", true},
        {"auto_refresh_interval", true},
        {"pending_downloads", true},
        {"active_profile", true},
    };
    for (const auto& c : cases) {
        prefs.values.clear();
        // The same value is used for all keys, so the name alone decides: active_profile counts
        // even though "1" is not a profile.
        if (c.key) prefs.values.insert(c.key, QString("1"));
        EXPECT_EQ(store.hasStoredUserData(), c.userData) << (c.key ? c.key : "nothing");
    }
}

}  // namespace
