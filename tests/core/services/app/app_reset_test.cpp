// The reset of all data, on SQLite preferences, catalog, guide, artwork and download files in a
// temporary folder, and the in-memory keyring or a real Secret Service (gnome-keyring on the
// session bus, run under dbus-run-session).

#include "core/services/app/source_registry.h"
#include "core/services/downloads/download_controller.h"
#include "core/services/downloads/download_folders.h"
#include "core/services/downloads/download_record.h"
#include "core/services/guide/tv_guide_cache_file.h"
#include "core/services/library/catalog_index.h"
#include "core/services/library/extra_lists.h"
#include "core/services/library/favorites_controller.h"
#include "core/services/storage/catalog_store.h"
#include "core/services/storage/indexed_secure_store.h"
#include "core/services/storage/qt_keychain_secure_store.h"
#include "core/services/storage/sqlite_preferences_store.h"

#include "core/services/app/downloads_facade.h"
#include "core/services/downloads/download_file_names.h"

#include "support/fake_http_server.h"
#include "support/fake_xtream_server.h"
#include "support/memory_preferences_store.h"
#include "support/qstring_printer.h"
#include "support/real_keyring.h"
#include "support/storage_failures.h"

#include "source_onboarding_fixture.h"
#include "support/items.h"

#include <QDirIterator>
#include <QUuid>

using namespace oxlen;
using namespace std::chrono_literals;
using oxlen::test::waitFor;
using oxlen::test::waitUntil;

namespace {

// Creates the missing parent folders first and replaces a file that exists. A failed ASSERT leaves
// only this helper, so the calling test is marked as failed but runs on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// The group is the same "Dram" that seedSources hides in the category layout, so the stored layout
// refers to a group the catalog really has.
MediaItemPtr movie(const QString& id, const QString& url) {
    return test::movie(id, {.name = "Film " + id, .url = url, .group = "Dram"});
}

class AppReset : public test::OnboardingFixture {
protected:
    // Runs once before the first test of the suite, so the tests share one keyring session.
    static void SetUpTestSuite() { test::RealKeyringSession::ensure(); }

    // The tests read and write preferences through this, so it has to name the store the
    // application uses: a test that swaps in a memory store sets `memory` as well as the opener.
    PreferencesStore& prefs() { return memory ? *memory : SqlitePreferencesStore::shared(folders.support); }

    // `count` sources of the four kinds, stored as the application stores them, each with its
    // secrets, catalog, watch state, lists, layout and markers, some with guide files, artwork and
    // downloads; the first is active. The secret values are returned.
    QStringList seedSources(int count) {
        // Twelve hex digits, new on each call. They go into the passwords and, in part, the MAC
        // addresses, so a later search of the files for a password cannot hit text that was there
        // for another reason.
        const QString unique = QUuid::createUuid().toString(QUuid::Id128).left(12);
        QStringList secrets;
        QList<QJsonObject> records;
        for (int i = 0; i < count; ++i) {
            PlaylistProfile p;
            p.id = QStringLiteral("1700000000000000_%1").arg(i + 1);
            p.name = QStringLiteral("Kaynak %1").arg(i + 1);
            p.updatedAt = QDateTime::fromMSecsSinceEpoch(1700000000000 + i, Qt::UTC);
            const QString password = QStringLiteral("pw%1-%2").arg(i).arg(unique);
            MediaList items;
            // The kind follows from the index, and tests rely on it: index 2 is the Xtream
            // account. With ten sources, 0, 4 and 8 are playlists with an account, 1, 5 and 9
            // plain ones, 2 and 6 Xtream, 3 and 7 portals, which makes seven returned secrets.
            switch (i % 4) {
                case 0: {  // a playlist whose address and streams carry the account
                    const QString full = "http://127.0.0.1:1/get.php?username=viewer&password=" + password;
                    p.type = PlaylistType::m3u;
                    // The profile gets only the masked address; the full one is stored by the
                    // separate saveM3uEndpoint call below. The catalog save is likewise handed the
                    // user name and password that occur in its stream address.
                    p.endpoint = LocalStore::maskSensitiveUrl(full);
                    EXPECT_TRUE(waitFor(c().store().saveProfile(p, [] { return true; }), 30s));
                    EXPECT_TRUE(waitFor(c().store().saveM3uEndpoint(p.id, full), 30s));
                    items = {movie(p.id + "-1", "http://127.0.0.1:1/movie/viewer/" + password + "/1.mp4")};
                    EXPECT_TRUE(waitFor(c().store().saveCatalog(p.id, items, {"viewer", password}), 30s));
                    c().store().markM3uEnrichmentDone(p.id);
                    secrets.append(password);
                    break;
                }
                case 1:  // a plain playlist
                    p.type = PlaylistType::m3u;
                    p.endpoint = "http://127.0.0.1:1/list" + QString::number(i) + ".m3u";
                    EXPECT_TRUE(waitFor(c().store().saveProfile(p, [] { return true; }), 30s));
                    items = {movie(p.id + "-1", "http://127.0.0.1:1/film" + QString::number(i) + ".mp4")};
                    EXPECT_TRUE(waitFor(c().store().saveCatalog(p.id, items), 30s));
                    break;
                case 2:
                    p.type = PlaylistType::xtream;
                    p.endpoint = "http://127.0.0.1:1";
                    EXPECT_TRUE(waitFor(c().store().saveProfile(
                                            p, [] { return true; }, "user" + QString::number(i), password),
                                        30s));
                    items = {movie(p.id + "-1", "oxlen-xtream://movie/1.mp4")};
                    EXPECT_TRUE(waitFor(c().store().saveCatalog(p.id, items), 30s));
                    c().store().saveSchemeAssumed(p.id, true);
                    secrets.append(password);
                    break;
                case 3: {
                    // The index is padded to two digits and followed by two hex digits of
                    // `unique`, so index 3 gives 00:1A:79:03, then for example 7f, then 3B. The
                    // index keeps the addresses of one run apart.
                    const QString mac =
                        QStringLiteral("00:1A:79:%1:%2:3B").arg(i, 2, 10, QChar('0')).arg(unique.left(2));
                    p.type = PlaylistType::stb;
                    p.endpoint = "http://127.0.0.1:1/stalker_portal/c/";
                    EXPECT_TRUE(waitFor(c().store().saveStbProfile(
                                            p, [] { return true; }, mac, p.endpoint),
                                        30s));
                    items = {movie(p.id + "-1", "oxlen-stalker://vod/1")};
                    EXPECT_TRUE(waitFor(c().store().saveCatalog(p.id, items), 30s));
                    // Written straight to the preferences under a key made from the source id, so
                    // a reset has to find per-source keys like this one too.
                    prefs().setValue("stb_vod_pending_" + p.id, true);
                    secrets.append(mac);
                    break;
                }
            }
            EXPECT_TRUE(waitFor(c().registry().added(p), 30s));
            sources.append(p);
            c().store().saveWatchlist({p.id + "-1"}, p.id);
            // The three kinds of watch data are parked under the source id. The copy for the
            // active source is set up separately at the end, so the reset meets both the parked
            // form and the one in memory.
            ResumePositions resume;
            resume.set(p.id + "-1", 42000);
            c().store().saveParkedWatchData(p.id, {{p.id + "-1"}, resume, {p.id + "-1"}});
            c().store().saveExtraLists(p.id, ExtraLists::encode({{"l1", "Akşam", {p.id + "-1"}}}));
            c().store().saveCategoryLayout(p.id, QStringLiteral("{\"hidden\":[\"Dram\"]}"));
            // Only the playlist kinds get a guide file, placed under the name the cache itself
            // would compute for this source id.
            if (p.type == PlaylistType::m3u)
                writeFile(
                    QDir(TvGuideCacheFile::directoryIn(folders.support)).filePath(TvGuideCacheFile::cacheName(p.id)),
                    "{\"v\":1,\"savedAt\":1,\"channels\":{}}");
            // A completed download of the source's movie, stored masked as the download list keeps it.
            const QString file = QDir(defaultDownloadsDirectory(folders)).filePath(p.id + ".mp4");
            writeFile(file, "video");
            const MediaItemPtr stored =
                movie(items.front()->id(), LocalStore::maskSensitiveMediaUrl(items.front()->url()));
            records.append(toJsonObject(DownloadRecord({stored, file, QDateTime::currentDateTime(), p.id})));
        }
        // The list is stored once, after the loop, with one record for each source. The pending
        // download belongs to the first source, so finished and waiting downloads are both
        // present.
        c().store().saveDownloads(records);
        c().store().savePendingDownloads(
            {toJsonObject(PendingDownload{movie("p-1", "oxlen-xtream://movie/9.mp4"), sources.front().id})});
        // A finished file in an older download folder and a half-written one in the current
        // folder: neither is in the stored download list, so deleting only the listed files would
        // leave them behind.
        writeFile(QDir(legacyDownloadsDirectories(folders).front()).filePath("old.mp4"), "video");
        writeFile(QDir(defaultDownloadsDirectory(folders)).filePath("half.mp4.part"), "vid");
        // Artwork on disk, and a catalog save that was cut off.
        writeFile(QDir(folders.cache).filePath("image_cache/poster.jpg"), "jpeg");
        writeFile(QDir(folders.cache).filePath("image_cache/index.json"), "{}");
        // Uses the second source, so `count` must be at least 2. The name is the catalog's own
        // name plus ".tmp", and the content breaks off in the middle of the JSON.
        writeFile(QDir(folders.support).filePath(LocalStore::catalogFileName(sources.at(1).id) + ".tmp"),
                  "[{\"half\":");

        // The settings and what is kept of the application's own.
        c().store().saveTheme("light");
        c().store().saveLanguage("de");
        c().store().saveUsageCounter(QJsonObject{{"v", 1}, {"opens", 3}});
        // Not a setting the user sees, but it must outlive the reset as well; it is among the kept
        // keys of unexpectedKeys.
        prefs().setValue("legacy_migrations_version", qint64(1));

        // The first source is the active one, its watch state in memory.
        const PlaylistProfile& active = sources.front();
        // Saved a second time because the loop ended with the last source; this makes the first
        // one the latest profile saved, in line with the session and the watch slot set below.
        EXPECT_TRUE(waitFor(c().store().saveProfile(active, [] { return true; }), 30s));
        session().setProfile(active);
        c().store().saveWatchSlotOwner(active.id);
        ResumePositions resume;
        resume.set(active.id + "-1", 9000);
        c().favorites().initialize(active.id, {active.id + "-1"}, resume, {active.id + "-1"}, {active.id + "-1"});
        return secrets;
    }

    // Every file left in the two folders, relative to the temporary folder.
    QStringList filesLeft() const {
        // Hidden files are asked for by name since QDir leaves them out by default, and System
        // adds links whose target is gone. A forgotten dot file or dangling link would otherwise
        // go unseen.
        QStringList out;
        QDirIterator it(dir->path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) out.append(QDir(dir->path()).relativeFilePath(it.next()));
        out.sort();
        return out;
    }
    // The preference keys other than the settings and the kept ones.
    QStringList unexpectedKeys() {
        // The index key of the secure store may stay even after the secrets are gone, so its
        // presence proves nothing; what it lists is checked separately through indexedNames.
        static const QSet<QString> kept{"theme_mode", "language", "usage_counter_v1", "legacy_migrations_version",
                                        IndexedSecureStore::indexKey()};
        QStringList out;
        for (const QString& key : prefs().keys())
            if (!kept.contains(key)) out.append(key);
        out.sort();
        return out;
    }
    // A missing key reads as an empty list, so callers need not tell a removed index from an
    // emptied one.
    QStringList indexedNames() { return prefs().textList(IndexedSecureStore::indexKey()).value_or(QStringList()); }

    // Filled by seedSources in index order, so front() is the active source. `memory` is not
    // owned: it points to a store local to the test that sets it, and null means SQLite.
    QList<PlaylistProfile> sources;
    test::MemoryPreferencesStore* memory = nullptr;
};

// SQLite keeps the -wal and -shm files beside the database while it is open in write-ahead mode,
// and the store stays open here. The list is already in sorted order, as the bare name comes
// before its longer forms, so it can be compared with filesLeft directly.
QStringList onlyPreferenceFiles() {
    QStringList out;
    for (const char* suffix : {"", "-shm", "-wal"})
        out.append("support/" + SqlitePreferencesStore::fileName() + suffix);
    return out;
}

TEST_F(AppReset, EverythingStoredGoesExceptTheSettingsAndTheMemoryIsAsAtAFirstStart) {
    seedSources(4);
    // A catalog name that is a link: it is not followed, and what it points at stays.
    const QString outside = dir->filePath("outside.json");
    writeFile(outside, "[]");
    const QString link = QDir(folders.support).filePath(LocalStore::catalogFileName("linked"));
    ASSERT_TRUE(QFile::link(outside, link));
    // Guards the later comparison: if filesLeft looked in the wrong place, an almost empty result
    // would look like a successful reset.
    ASSERT_FALSE(filesLeft().isEmpty());
    // Taken before the reset so that it can be shown to be void afterwards. Work begun under the
    // old state carries such a token and asks whether it still holds before it commits.
    const OwnershipToken before = c().playback().createOwnershipToken();
    int notified = 0;
    QObject::connect(&c().state(), &ChangeNotifier::changed, [&] { ++notified; });

    QFuture<void> reset = c().sources().reset();
    ASSERT_TRUE(settle(reset));
    // The future has ended by now; this call is for its exception, which Qt rethrows here, so a
    // failed reset fails the test.
    reset.waitForFinished();

    EXPECT_GE(notified, 1);
    EXPECT_FALSE(session().profile());
    EXPECT_FALSE(session().busy());
    EXPECT_EQ(session().resetDepth(), 0);
    EXPECT_FALSE(c().playback().validateOwnershipToken(before));
    EXPECT_TRUE(c().registry().profiles().isEmpty());
    EXPECT_TRUE(c().profiles().isEmpty());
    EXPECT_TRUE(c().catalogIndex().items()->empty());
    EXPECT_FALSE(c().state().isLoading());
    EXPECT_FALSE(c().state().catalogError());
    EXPECT_FALSE(c().favorites().sourceId());
    EXPECT_TRUE(c().favorites().watchlistIds().isEmpty());
    EXPECT_TRUE(c().favorites().recentIds().isEmpty());
    EXPECT_TRUE(c().favorites().resumePositions().isEmpty());
    // The depth is a counter, so a begin without its matching end would leave it above zero and
    // the lists would stay in their reset state.
    EXPECT_EQ(c().favorites().resetDepth(), 0);
    EXPECT_TRUE(c().downloadController().downloads().empty());
    EXPECT_TRUE(c().downloadController().pendingItems().empty());
    EXPECT_TRUE(c().downloadController().isInitialized());
    EXPECT_FALSE(scheduler.isActive());
    EXPECT_FALSE(scheduler.lastRefreshedAt());

    // Both the link and its target are expected to remain. Sorting is needed because
    // "outside.json" is appended after the "support/" names but comes before them in filesLeft.
    QStringList expected = onlyPreferenceFiles() + QStringList{"outside.json", "support/catalog_linked.json"};
    expected.sort();
    EXPECT_EQ(filesLeft(), expected) << filesLeft().join(", ").toStdString();
    EXPECT_TRUE(unexpectedKeys().isEmpty()) << unexpectedKeys().join(", ").toStdString();
    EXPECT_TRUE(indexedNames().isEmpty()) << indexedNames().join(", ").toStdString();
    EXPECT_TRUE(keyring.values.isEmpty()) << keyring.values.keys().join(", ").toStdString();
    // Read back through the store, so these values come from the preferences and not from copies
    // the test still holds.
    EXPECT_EQ(c().store().loadTheme(), "light");
    EXPECT_EQ(c().store().loadLanguage(), "de");
    EXPECT_EQ(prefs().integer("legacy_migrations_version"), 1);
    EXPECT_TRUE(c().store().loadUsageCounter());
}

TEST_F(AppReset, AFailingStepDoesNotStopTheOthersAndItsFailureComesAfterTheNotification) {
    // Preferences that refuse to forget the source list.
    test::MemoryPreferencesStore refusing;
    // Set together with the opener and before make() and seedSources, so that the application, the
    // seeding and the checks all use this one store.
    memory = &refusing;
    preferences = refusing.opener();
    make();
    test::RecordedStorageFailures failures;
    seedSources(2);
    // Inserted after seeding, so that only the reset meets the refusal.
    refusing.refuseRemovals.insert("profiles_v1");
    writeFile(QDir(folders.cache).filePath("image_cache/poster.jpg"), "jpeg");
    bool toldBeforeTheFailure = false;
    // Declared before the connection so the handler can refer to it. A default-constructed QFuture
    // counts as finished, so a notification sent before reset() has returned does not set the
    // flag; it takes one sent with the depth back at 0 while the real future is still open.
    QFuture<void> reset;
    QObject::connect(&c().state(), &ChangeNotifier::changed, [&] {
        if (session().resetDepth() == 0 && !reset.isFinished()) toldBeforeTheFailure = true;
    });
    reset = c().sources().reset();
    ASSERT_TRUE(settle(reset));
    EXPECT_TRUE(toldBeforeTheFailure);
    // The handler names the exact type: any other exception passes through and fails the test, and
    // no exception at all reaches ADD_FAILURE.
    try {
        reset.waitForFinished();
        ADD_FAILURE() << "the reset did not fail";
    } catch (const StorageStateError& e) {
        EXPECT_EQ(e.message(), "Kayıtlı veriler silinemedi.");
    }
    EXPECT_TRUE(failures.codes.contains("storage_cleanup_failed"));
    // What came after the failing removal still ran.
    EXPECT_FALSE(session().profile());
    EXPECT_TRUE(c().registry().profiles().isEmpty());
    EXPECT_FALSE(QFile::exists(QDir(folders.cache).filePath("image_cache/poster.jpg")));
    for (const PlaylistProfile& p : sources) EXPECT_FALSE(catalogFileExists(p.id));
    EXPECT_FALSE(refusing.values.contains("active_profile"));
    EXPECT_TRUE(c().downloadController().isInitialized());
    EXPECT_FALSE(session().busy());
    EXPECT_EQ(session().resetDepth(), 0);
}

TEST_F(AppReset, ARunningSwitchAndQueuedWritesOfTheOldStateCommitNothing) {
    seedSources(2);
    // Watch-state and list writes queued before the reset, and a catalog save behind it.
    c().favorites().markPlayed(sources.front().id + "-2");
    // Both saves below check this one token, although the second is queued only after the reset
    // has begun. It stands for work that started under the old state and reaches the store late.
    const OwnershipToken before = c().playback().createOwnershipToken();
    const QString other = sources.at(1).id;
    // The condition is a callback, so it can be evaluated when the save gets its turn instead of
    // when it is queued. A plain bool taken here would still be true after the reset.
    QFuture<void> earlySave =
        c().catalogStore().saveSerialized(other, {movie("early", "oxlen-xtream://movie/3.mp4")},
                                          [this, before] { return c().playback().validateOwnershipToken(before); });
    QFuture<void> reset = c().sources().reset();
    QFuture<void> lateSave =
        c().catalogStore().saveSerialized(sources.front().id, {movie("late", "oxlen-xtream://movie/2.mp4")},
                                          [this, before] { return c().playback().validateOwnershipToken(before); });
    // Asked for while the reset is running, so it is turned down with busy; if it were merely
    // delayed, it would bring an old source back after the data is gone.
    QFuture<SourceSwitchResult> switched = c().sources().switchSource(sources.at(1).id);
    ASSERT_TRUE(settle(reset));
    reset.waitForFinished();
    EXPECT_EQ(test::await(switched), SourceSwitchResult::busy);
    // Both saves must have ended before the files are looked for, or one could still write its
    // catalog after the check had passed.
    ASSERT_TRUE(settle(lateSave));
    ASSERT_TRUE(settle(earlySave));
    EXPECT_FALSE(catalogFileExists(sources.front().id));
    EXPECT_FALSE(catalogFileExists(other));
    EXPECT_TRUE(c().store().loadRecent().isEmpty());
    EXPECT_FALSE(c().store().loadWatchSlotOwner());
    EXPECT_TRUE(unexpectedKeys().isEmpty()) << unexpectedKeys().join(", ").toStdString();
}

TEST_F(AppReset, AfterAResetTheNextSourceIsAddedAndASecondResetWorksToo) {
    test::FakeXtreamServer xtream;
    xtream.useCatalogFixtures();
    QFuture<void> started = c().initialize();
    ASSERT_TRUE(settle(started));
    // outcome yields null when the source was added without an error.
    ASSERT_EQ(outcome(c().sources().addXtream("Ev", xtream.server(), "user", "pass")), nullptr);
    ASSERT_TRUE(session().profile());
    // The source added at the end of round 1 is what round 2 resets, so the second reset has real
    // data to remove. A registry size of 1 after each addition shows that the earlier source did
    // not come back.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        QFuture<void> reset = c().sources().reset();
        ASSERT_TRUE(settle(reset));
        EXPECT_NO_THROW(reset.waitForFinished());
        EXPECT_FALSE(session().profile());
        EXPECT_TRUE(c().downloadController().isInitialized());
        EXPECT_TRUE(c().state().initialized());
        ASSERT_EQ(outcome(c().sources().addXtream("Ev", xtream.server(), "user", "pass")), nullptr);
        EXPECT_EQ(c().registry().profiles().size(), 1);
        EXPECT_FALSE(c().catalogIndex().items()->empty());
    }
}

TEST_F(AppReset, ADownloadRunningAtTheResetStopsAndDownloadingWorksAfterIt) {
    QFuture<void> started = c().initialize();
    ASSERT_TRUE(settle(started));
    test::FakeHttpServer server;
    // The server sends 100 of the 8000 bytes and then holds the rest back, so this download cannot
    // finish by itself and is sure to be running when the reset comes.
    server.route("/running.mkv", test::FakeHttpServer::Route{.body = QByteArray(8000, 'r'), .stallAfter = 100});
    server.route("/after.mkv", test::FakeHttpServer::Route{.body = QByteArray(300, 'a')});
    // The id doubles as the route name: "running" asks for /running.mkv. An id without a matching
    // route would not get its file.
    const auto served = [&](const QString& id) {
        MediaItemData data;
        data.id = id;
        data.name = id;
        data.kind = MediaKind::movie;
        data.url = server.url("/" + id + ".mkv").toString();
        return makeItem(data);
    };
    const MediaItemPtr running = served("running");
    int completed = 0;
    QFuture<void> run = c().downloads().downloadItem(running, [&] { ++completed; });
    // Resetting before any byte arrived would test only a download that is being set up. The count
    // has no value until the transfer is known, hence the 0. The key has no source id, as no
    // source was added here.
    ASSERT_TRUE(waitUntil([&] {
        return c().downloadController().receivedBytes({std::nullopt, "running"}).value_or(0) >= 100;
    }));
    // Built with the same function the application uses for its file names, and again without a
    // source. Asserting that the file exists first gives its absence after the reset a meaning.
    const QString part = folders.cache + "/downloads/" + downloadFileName(*running, std::nullopt) + ".part";
    ASSERT_TRUE(QFile::exists(part));

    QFuture<void> reset = c().sources().reset();
    ASSERT_TRUE(settle(reset));
    EXPECT_NO_THROW(reset.waitForFinished());
    // The caller's future has to end although the download was cut off; the completion callback
    // must stay uncalled, since no file was finished.
    ASSERT_TRUE(waitFor(run));
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(c().downloadController().activeDownloadCount(), 0);
    EXPECT_TRUE(c().store().loadPendingDownloads().isEmpty());
    EXPECT_FALSE(QFile::exists(part));
    EXPECT_TRUE(c().downloadController().isInitialized());

    // A new item of 300 bytes with no stall: it shows that the controller accepts and completes
    // work again after being stopped by the reset.
    const MediaItemPtr after = served("after");
    QFuture<void> again = c().downloads().downloadItem(after);
    ASSERT_TRUE(waitFor(again));
    EXPECT_NO_THROW(again.waitForFinished());
    EXPECT_TRUE(c().downloads().isDownloaded(*after));
    server.stop();
}

TEST_F(AppReset, TenSourcesInTheRealKeyringLeaveOnlyThePreferencesAndTheSettings) {
    // A skip reason means that the test does not apply on this machine, while a start failure
    // means that the keyring should have run and did not, which counts as a failure.
    if (!test::RealKeyringSession::skipReason().isEmpty())
        GTEST_SKIP() << test::RealKeyringSession::skipReason().constData();
    ASSERT_TRUE(test::RealKeyringSession::startFailure().isEmpty())
        << test::RealKeyringSession::startFailure().constData();
    // A name of its own for each run, so that entries of other programs or earlier runs in the
    // same keyring are not counted as this test's.
    const QString service = "OxlenReset-" + QUuid::createUuid().toString(QUuid::Id128);
    QtKeychainSecureStore realKeyring{service};
    secure_ = &realKeyring;
    make();
    // No value means that the service could not be asked, which is kept apart from an empty list.
    // Otherwise a query that failed after the reset would pass for a keyring with nothing left in
    // it.
    const auto ours = [&]() -> std::optional<QStringList> {
        const std::optional<QStringList> all = test::RealKeyringSession::itemAttributes();
        if (!all) return std::nullopt;
        QStringList out;
        for (const QString& attributes : *all)
            if (attributes.contains(service)) out.append(attributes);
        return out;
    };

    const QStringList secrets = seedSources(10);
    // The active playlist is left for the Xtream account and back: watch state parked for real.
    ASSERT_EQ(sources.at(2).type, PlaylistType::xtream);
    QFuture<SourceSwitchResult> away = c().sources().switchSource(sources.at(2).id);
    ASSERT_TRUE(settle(away));
    ASSERT_EQ(away.result(), SourceSwitchResult::switched);
    QFuture<SourceSwitchResult> back = c().sources().switchSource(sources.at(0).id);
    ASSERT_TRUE(settle(back));
    ASSERT_EQ(back.result(), SourceSwitchResult::switched);
    // The switches leave loading and catalog work behind; it is allowed to end here so that the
    // secrets are counted, and the reset begun, in a settled state.
    ASSERT_TRUE(waitUntil([&] { return !c().state().isLoading(); }, std::chrono::seconds(20)));
    drainCatalogJobs();
    // The Secret Service holds the sources' secrets: the question below can see them.
    const std::optional<QStringList> before = ours();
    ASSERT_TRUE(before) << "the Secret Service cannot be asked";
    EXPECT_GE(before->size(), 10);

    QFuture<void> reset = c().sources().reset();
    ASSERT_TRUE(settle(reset));
    EXPECT_NO_THROW(reset.waitForFinished());

    EXPECT_EQ(filesLeft(), onlyPreferenceFiles()) << filesLeft().join(", ").toStdString();
    const std::optional<QStringList> after = ours();
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->isEmpty()) << after->join("\n").toStdString();
    EXPECT_TRUE(unexpectedKeys().isEmpty()) << unexpectedKeys().join(", ").toStdString();
    // Names without a source id may remain in the index here; only those that still mention one of
    // the removed sources count as leftovers.
    for (const QString& name : indexedNames())
        for (const PlaylistProfile& p : sources) EXPECT_FALSE(name.contains(p.id)) << name.toStdString();
    // No secret value is left in what stays on disk.
    for (const QString& file : filesLeft()) {
        // The raw bytes are searched, not the stored values, because SQLite can keep deleted text
        // in unused pages or in the -wal file. A password removed from its row but still readable
        // there is found this way.
        QFile f(dir->filePath(file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray content = f.readAll();
        for (const QString& secret : secrets)
            EXPECT_FALSE(content.contains(secret.toUtf8())) << file.toStdString() << " holds " << secret.toStdString();
    }
    EXPECT_FALSE(session().profile());
    EXPECT_TRUE(c().registry().profiles().isEmpty());
    EXPECT_EQ(c().store().loadTheme(), "light");
}

}  // namespace
