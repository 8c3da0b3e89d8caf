/*
 * Drives `sources().refresh()` on an assembled controller against loopback servers and checks
 * where its result lands: the shown index, the stored catalog, the profile in the session and in
 * the store, and the busy and error state. The refresh tests first put a source in place with
 * `activate`, and its old catalog tells whether a refresh committed, failed or was overtaken.
 * `outcome` then runs the loop until the refresh has ended. Tests with several cases call `make()`
 * for each, which renews the controller and its folder but not the clock, the scheduler or the
 * servers. Where preferences live in a test's own store, the controller is rebuilt without them
 * before that store is destroyed.
 */
#include "core/services/app/source_refresh.h"

#include "core/services/app/app_core.h"
#include "core/services/app/auto_refresh_scheduler.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/source_addresses.h"
#include "core/services/app/source_registry.h"
#include "core/services/catalog/stable_hash.h"
#include "core/services/library/catalog_index.h"
#include "core/services/library/favorites_controller.h"
#include "core/services/m3u/m3u_ids.h"
#include "core/services/stalker/stb_vod_browser.h"
#include "core/services/storage/catalog_store.h"
#include "core/services/storage/local_store.h"
#include "core/services/xtream/source_error.h"

#include "source_onboarding_fixture.h"
#include "support/fake_http_server.h"
#include "support/fake_stalker_portal.h"
#include "support/fake_xtream_server.h"
#include "support/items.h"
#include "support/memory_preferences_store.h"
#include "support/qstring_printer.h"
#include "support/source_error_testing.h"
#include "support/source_profiles.h"
#include "support/storage_failures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <algorithm>

namespace oxlen::test {
namespace {

using test::profileOf;

// The ids tell a kept catalog from a replaced one: both still shown or stored means that nothing
// was committed, `old-1` gone means that the refreshed list took over.
const MediaList kOldCatalog = {
    test::item("old-1", MediaKind::live, {.url = "http://old.example/1.ts", .group = "G"}),
    test::item("old-2", MediaKind::movie, {.url = "http://old.example/2.mp4", .group = "G"})};

// `formats` is spliced in as raw JSON, so it has to be a whole array with its brackets, such as
// `["ts"]`.
QByteArray accountReply(const QByteArray& formats) {
    // Numbers are sent as text here, and the refresh test expects them back as values: "2" as 2
    // connections, "4102444800" as the first second of 2100 in UTC.
    return R"({"user_info":{"username":"user","password":"pass","auth":1,"status":"Active","exp_date":"4102444800",)"
           R"("is_trial":"0","active_cons":"1","max_connections":"2","allowed_output_formats":)" +
           formats + "}}";
}

class SourceRefreshTest : public OnboardingFixture {
protected:
    // The profile saved, listed and active with its catalog shown and stored, as a start leaves it.
    void activate(const PlaylistProfile& p, const MediaList& items = kOldCatalog,
                  const std::optional<QString>& user = std::nullopt,
                  const std::optional<QString>& pass = std::nullopt) {
        // Waited for, so that the profile is stored before the session names it. A failed ASSERT
        // leaves only `activate`; the calling test goes on after it.
        ASSERT_TRUE(waitFor(c().store().saveProfile(
            p, [] { return true; }, user, pass)));
        // The stored list and the registry in memory are set separately; both get this one
        // profile, so activating a source replaces whatever list was there.
        c().store().saveSourceRegistry({p});
        c().registry().assign({p});
        session().setProfile(p);
        session().bumpProfile();
        // Starts with an empty watch state. A test that needs recents, resume positions or a
        // watchlist calls `initialize` again after `activate`.
        c().favorites().initialize(p.id, {}, std::nullopt, {}, {});
        // The same items go into the index and the file, so `shownIds` and `storedIds` start out
        // equal and a later difference comes from the refresh.
        c().catalogIndex().apply(items);
        ASSERT_TRUE(waitFor(c().store().saveCatalog(p.id, items)));
    }
    void activateXtream(const QString& id = "x") {
        // The account goes in through `saveProfile`. Playlist addresses and portal data are
        // instead written straight into the keyring under "<id>:...", after activation.
        activate(profileOf(id, PlaylistType::xtream, xtream.server()), kOldCatalog, QString(FakeXtreamServer::kUser),
                 QString(FakeXtreamServer::kPass));
    }
    // Keeps the order of the list, so comparing two results also compares the order of the items.
    static QStringList idsOf(const MediaList& items) {
        QStringList ids;
        for (const MediaItemPtr& item : items) ids.append(item->id());
        return ids;
    }
    QStringList shownIds() {
        // An index without a list gives the same empty result as an empty list, so the absence of
        // an old id does not by itself show that new items came.
        const SharedMediaList& items = c().catalogIndex().items();
        return items ? idsOf(*items) : QStringList();
    }
    QStringList storedIds(const QString& id) {
        // Reads back through the store and not from the index, so it shows what a later start
        // would load.
        QFuture<MediaList> read = c().store().loadCatalog(id);
        return idsOf(test::await(read));
    }
    // Runs the loop until `done` holds, letting the retry waits and, with `timeouts`, the request
    // limits pass.
    bool settleUntil(const std::function<bool()>& done, bool timeouts) {
        // Does for a condition what `settle` does for a future. It serves the refresh that the
        // scheduler starts, whose future the test does not hold.
        return waitUntil(
            [&] {
                // Asked before any timer is touched, so time does not move on once the condition
                // holds.
                if (done()) return true;
                // At most one timer is let run per round, because its callback may arm or drop
                // others and the delays have to be read anew. With 25000 and 1000 armed and
                // `timeouts` false, the 25 s limit is passed over and the 1 s wait is advanced.
                for (int delay : timers.armedDelays()) {
                    if (delay == 1000 || delay == 2000 || (timeouts && delay == 25000)) {
                        timers.advance(std::chrono::milliseconds(delay));
                        break;
                    }
                }
                // Asked again because the advanced timer's callback may just have made it true.
                return done();
            },
            std::chrono::seconds(30));
    }

    // Both servers live for the whole test, across `make()`, so their request counts add up over
    // the cases and are compared as differences.
    FakeXtreamServer xtream;
    FakeHttpServer files;
};

TEST_F(SourceRefreshTest, WithoutAnActiveSourceOrForALocalFileNothingHappens) {
    const struct {
        const char* what;
        std::optional<PlaylistProfile> active;
    } cases[] = {
        {"no active source", std::nullopt},
        {"a local file", profileOf("f", PlaylistType::m3u, kLocalFileEndpoint)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        make();
        if (k.active) activate(*k.active);
        // Taken after `activate`, so that only the refresh can account for a change.
        const int generation = session().busyOperationGeneration();
        EXPECT_EQ(outcome(c().sources().refresh()), nullptr);
        // The busy flag would also be down after a refresh that ran and ended; the unchanged
        // generation shows that none was begun.
        EXPECT_EQ(session().busyOperationGeneration(), generation);
        EXPECT_FALSE(session().busy());
        EXPECT_FALSE(c().state().catalogError());
        if (k.active) {
            EXPECT_EQ(shownIds(), idsOf(kOldCatalog));
        }
    }
}

TEST_F(SourceRefreshTest, AnXtreamRefreshReplacesTheCatalogAndTakesTheAccountsDataAndLiveOutput) {
    const struct {
        const char* what;
        QByteArray formats;
        bool learnedTs;  // the player found that TS plays, before the refresh
        // The value expected afterwards in the session and in the store. What the player learned
        // gives way only to a list of formats that leaves it out.
        std::optional<QString> liveOutput;
    } cases[] = {
        {"only TS allowed", R"(["ts"])", false, QString("ts")},
        {"neither form the player uses: cleared", R"(["m3u8"])", true, std::nullopt},
        {"both allowed: what the player learned stays", R"(["m3u8","ts"])", true, QString("ts")},
        {"both allowed, nothing learned", R"(["m3u8","ts"])", false, std::nullopt},
    };
    xtream.useCatalogFixtures();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        make();
        // Replaced for each case, since the server keeps its last reply across `make()`.
        xtream.setBody("", accountReply(k.formats));
        activateXtream();
        if (k.learnedTs) {
            // Goes through the player's own path and not through the profile given to `activate`,
            // so the learned value is in place the way playback leaves it. The next line makes
            // sure of that, or the cleared case would prove nothing.
            ASSERT_TRUE(waitFor(c().playback().rememberLiveOutputTs(c().playback().createOwnershipToken())));
            ASSERT_EQ(session().profile()->liveOutput, std::optional<QString>("ts"));
        }
        // Counted after activation, so that the difference below covers only the refresh.
        const int asked = xtream.requestCount("");
        // Moves the clock off the time of activation, so the stamps compared with `clock.now()`
        // below have to be the refresh's own.
        clock.advance(std::chrono::minutes(5));

        EXPECT_EQ(outcome(c().sources().refresh()), nullptr);

        const QStringList shown = shownIds();
        EXPECT_FALSE(shown.isEmpty());
        EXPECT_FALSE(shown.contains("old-1"));
        EXPECT_EQ(storedIds("x"), shown);
        ASSERT_TRUE(session().profile());
        // The session's copy and the stored one are checked alike, as a refresh that updated just
        // one of them would show its data until the next start or only after it.
        for (const PlaylistProfile& p : {*session().profile(), *c().store().loadProfile()}) {
            EXPECT_EQ(p.liveOutput, k.liveOutput);
            EXPECT_EQ(p.status, "Active");
            EXPECT_EQ(p.maxConnections, 2);
            EXPECT_EQ(p.activeConnections, 1);
            EXPECT_EQ(p.expDate, QDateTime::fromSecsSinceEpoch(4102444800, Qt::UTC));
            EXPECT_EQ(p.lastSyncedAt, std::optional(clock.now()));
            EXPECT_EQ(p.updatedAt, clock.now());
        }
        // The account came with the catalog: no sync after it.
        EXPECT_EQ(xtream.requestCount(""), asked + 1);
        EXPECT_FALSE(session().busy());
        EXPECT_FALSE(c().state().catalogError());
        // A refresh asked for by hand counts for the automatic schedule too.
        EXPECT_EQ(scheduler.lastRefreshedAt(), std::optional(clock.now()));
    }
}

TEST_F(SourceRefreshTest, AnM3uRefreshEnrichesTheListMarksItAndSyncsTheAccountAfterwards) {
    xtream.useCatalogFixtures();
    const QString full = xtream.server("/get.php?username=user&password=pass&type=m3u_plus");
    // The stream addresses carry the account in their path, and their numbers, 201 and 101, are
    // what ties the entries to the panel's catalog. The entries have no picture of their own,
    // which the check for enrichment below relies on.
    xtream.http().route(
        "/get.php", 200,
        "#EXTM3U\n#EXTINF:-1 group-title=\"Filmler\",Film One\n" + xtream.server("/movie/user/pass/201.mkv").toUtf8() +
            "\n#EXTINF:-1 group-title=\"Haber\",News 24\n" + xtream.server("/live/user/pass/101.ts").toUtf8() + "\n");
    PlaylistProfile m = profileOf("m", PlaylistType::m3u, LocalStore::maskSensitiveUrl(full));
    activate(m);
    // The profile holds only the masked address; the refresh has to take the full one from the
    // keyring to reach the account.
    keyring.values.insert("m:m3u_endpoint", full);

    EXPECT_EQ(outcome(c().sources().refresh()), nullptr);

    EXPECT_FALSE(shownIds().contains("old-1"));
    bool enriched = false;
    for (const MediaItemPtr& item : *c().catalogIndex().items())
        enriched = enriched || item->imageUrl() == "http://img.example/201.jpg";
    EXPECT_TRUE(enriched);
    EXPECT_TRUE(c().store().isM3uEnrichmentDone("m"));
    // Read as raw bytes and not through `loadCatalog`, because the check is about what the file
    // itself contains.
    QFile file(QDir(folders.support).filePath(LocalStore::catalogFileName("m")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    EXPECT_TRUE(stored.contains("201.mkv"));
    EXPECT_FALSE(stored.contains("user/pass"));  // the file keeps the account masked
    // Then the panel's account reaches the profile, in memory and stored.
    ASSERT_TRUE(waitUntil([&] { return session().profile()->lastSyncedAt.has_value(); }));
    EXPECT_EQ(session().profile()->status, "Active");
    // The session's profile changes ahead of the stored one; waiting for the save chain lets the
    // write land before it is read.
    ASSERT_TRUE(waitFor(c().store().profileSaveChain()));
    EXPECT_EQ(c().store().loadProfile()->maxConnections, 2);
    // The refresh ends with the upgrade probe: the panel lists the playlist's streams, so the
    // playlist becomes its account.
    ASSERT_TRUE(waitUntil([&] { return !c().library().hasUpgradeProbe("m"); }));
    EXPECT_EQ(session().profile()->type, PlaylistType::xtream);
    EXPECT_EQ(session().profile()->name, m.name);
    // The endpoint is now the bare server address, no longer the playlist's, while the name above
    // is the one the playlist had.
    EXPECT_EQ(session().profile()->endpoint, xtream.server());
}

TEST_F(SourceRefreshTest, OfTwoRefreshesInQuickSuccessionTheSecondCommitsAndClearsBusyOnce) {
    xtream.useCatalogFixtures();
    activateXtream();
    int cleared = 0;
    bool wasBusy = false;
    // Counts changes from busy to idle, not notifications: several notices in a row while idle add
    // nothing, and a flag cleared between the two refreshes would make it 2.
    QObject::connect(&c().state(), &ChangeNotifier::changed, [&] {
        if (wasBusy && !session().busy()) ++cleared;
        wasBusy = session().busy();
    });
    QFuture<void> first = c().sources().refresh();
    // Started before the loop runs again, so the second refresh takes over while the first has not
    // yet asked the panel for anything.
    QFuture<void> second = c().sources().refresh();
    EXPECT_EQ(outcome(second), nullptr);
    EXPECT_EQ(outcome(first), nullptr);  // quietly
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(xtream.requestCount(""), 1);  // the first one stopped before loading
    EXPECT_FALSE(shownIds().contains("old-1"));
    EXPECT_EQ(storedIds("x"), shownIds());
    EXPECT_FALSE(c().state().catalogError());
}

TEST_F(SourceRefreshTest, ASwitchDuringARefreshStopsItsNetworkWorkAndItCommitsNothing) {
    xtream.useCatalogFixtures();
    // Holds one request of the catalog load, so that the switch meets a refresh in the middle of
    // its network work.
    xtream.stall("get_series");
    activateXtream();
    const PlaylistProfile before = *c().store().loadProfile();
    QFuture<void> refresh = c().sources().refresh();
    // The switch must not come before the panel has the request; otherwise the refresh could stop
    // without any network work to end.
    ASSERT_TRUE(waitUntil([&] { return xtream.requestCount("get_series") == 1; }));
    // What a switch does to the session: a new busy operation, the busy flag, another profile.
    session().beginBusyOperation();
    session().setBusy(true);
    session().setProfile(profileOf("y", PlaylistType::xtream, "http://other.example"));
    session().bumpProfile();

    // Run without `timeouts`, so the 25 s request limit is not let pass and cannot be what ends
    // the refresh.
    EXPECT_EQ(outcome(refresh), nullptr);  // ended although the panel never answered
    EXPECT_TRUE(session().busy());         // the switch's
    EXPECT_FALSE(c().state().catalogError());
    EXPECT_EQ(shownIds(), idsOf(kOldCatalog));
    EXPECT_EQ(storedIds("x"), idsOf(kOldCatalog));
    // The whole profile is compared, so account data taken from the replies already received would
    // show up here.
    EXPECT_EQ(c().store().loadProfile()->toJson(), before.toJson());
}

TEST_F(SourceRefreshTest, AFailedCommitPutsThePreviousCatalogAndWatchStateBack) {
    struct Case {
        const char* what;
        bool memoryPreferences;
        // Works only with the memory preferences, which can refuse a write by its key; it stays
        // empty for the case on SQLite.
        QString refusedKey;       // a preference write that is refused
        bool catalogFileBlocked;  // the catalog file cannot be written
        QStringList watchlist;
    };
    QStringList longWatchlist;
    // Two entries over the limit and none of them in either catalog, so the refresh has ids to
    // drop and therefore a watchlist to save, which is the write this case refuses.
    for (int i = 0; i < FavoritesController::kPruneWatchlistLimit + 2; ++i)
        longWatchlist.append("gone-" + QString::number(i));
    const Case cases[] = {
        {"the catalog file cannot be written", false, {}, true, {"old-1"}},
        {"the watch state cannot be saved", true, "watchlist_m", false, longWatchlist},
        {"the profile cannot be saved", true, "active_profile", false, {"old-1"}},
    };
    files.route("/list.m3u", 200, "#EXTM3U\n#EXTINF:-1,Yeni\nhttp://new.example/1.ts\n");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        MemoryPreferencesStore prefs;
        // Has to be set before `make()`, which hands it to the controller; an empty opener means
        // SQLite.
        preferences = k.memoryPreferences ? prefs.opener() : PreferencesOpener();
        make();
        RecordedStorageFailures failures;
        activate(profileOf("m", PlaylistType::m3u, files.url("/list.m3u").toString()));
        // Replaces the empty watch state that `activate` set, so that the rollback has something
        // to restore.
        c().favorites().initialize(QString("m"), {}, std::nullopt, {}, k.watchlist);
        if (k.catalogFileBlocked) {
            // A folder under the name of the temporary file keeps that file from being opened for
            // writing, while the old catalog file next to it stays readable for the check below.
            ASSERT_TRUE(QDir(folders.support).mkpath(LocalStore::catalogFileName("m") + ".tmp"));
        }
        // Set only now, because the saves made by `activate` have to succeed.
        prefs.refuseWrites = {k.refusedKey};

        const std::exception_ptr error = outcome(c().sources().refresh());

        EXPECT_NE(error, nullptr);
        EXPECT_TRUE(c().state().catalogError());
        // The index, the file and the watchlist must all be back at the old state. With only some
        // of them restored, saved ids and the shown catalog would no longer belong together.
        EXPECT_EQ(shownIds(), idsOf(kOldCatalog));
        EXPECT_EQ(storedIds("m"), idsOf(kOldCatalog));
        EXPECT_EQ(c().favorites().watchlistIds(), k.watchlist);
        EXPECT_FALSE(session().busy());
        if (k.catalogFileBlocked) {
            EXPECT_TRUE(failures.codes.contains("storage_write_failed"));  // the rollback's own
        }
        // Cleared before `make()`, which would otherwise hand the same store to the new
        // controller.
        preferences = PreferencesOpener();
        make();  // off the memory preferences before they go
    }
}

TEST_F(SourceRefreshTest, ASwitchDuringTheProfileSaveEndsQuietlyWithTheCatalogKept) {
    MemoryPreferencesStore prefs;
    preferences = prefs.opener();
    make();
    files.route("/list.m3u", 200, "#EXTM3U\n#EXTINF:-1,Yeni\nhttp://new.example/1.ts\n");
    activate(profileOf("m", PlaylistType::m3u, files.url("/list.m3u").toString()));
    bool switched = false;
    // The switch comes while the refresh's profile is being written.
    prefs.refuseWrite = [&](const QString& key) {
        // The busy flag leaves out the save made by `activate`, and `switched` keeps a later write
        // of the same key from switching again.
        if (key == "active_profile" && session().busy() && !switched) {
            // The hook changes the session directly, which is only right on the application's main
            // thread.
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            switched = true;
            session().beginBusyOperation();
            session().setBusy(true);
            session().setProfile(profileOf("y", PlaylistType::xtream, "http://other.example"));
            session().bumpProfile();
        }
        return false;
    };

    EXPECT_EQ(outcome(c().sources().refresh()), nullptr);

    EXPECT_TRUE(switched);
    EXPECT_FALSE(c().state().catalogError());
    EXPECT_TRUE(session().busy());  // the switch's
    // No rollback: the new catalog stays in memory and on disk; the session keeps the switch's profile.
    EXPECT_EQ(storedIds("m"), shownIds());
    EXPECT_FALSE(shownIds().contains("old-1"));
    EXPECT_EQ(session().profile()->id, "y");
    // The hook refers to this test's session and locals, so it is taken off before the controller
    // is rebuilt.
    prefs.refuseWrite = {};
    preferences = PreferencesOpener();
    make();  // off the memory preferences before they go
}

TEST_F(SourceRefreshTest, SavedIdsOfAnOlderFormFollowTheRefreshedPlaylistAndAFailedResumeSaveIsOnlyReported) {
    const QString url = "http://new.example/1.ts";
    // The old and the new id are two forms for the same entry, the first of the list, hence index
    // 0 in both.
    const QString oldId = "m3u-0-" + QString::number(legacyStringHash(url));  // an entry's id of old
    const QString newId = m3uFallbackId(url, 0);
    files.route("/list.m3u", 200, "#EXTM3U\n#EXTINF:-1,Bir\n" + url.toUtf8() + "\n");
    const struct {
        const char* what;
        bool resumeRefused;
    } cases[] = {{"all saved", false}, {"the resume positions refused", true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        MemoryPreferencesStore prefs;
        preferences = prefs.opener();
        make();
        RecordedStorageFailures failures;
        activate(profileOf("m", PlaylistType::m3u, files.url("/list.m3u").toString()));
        // Recents and resume positions are read back without a source id, unlike the watchlist, so
        // the store has to be told that they belong to `m`.
        c().store().saveWatchSlotOwner("m");
        ResumePositions resume;
        resume.set(oldId, 60000);
        // The old id sits in all three places, so each of them has to be carried over on its own.
        c().favorites().initialize(QString("m"), {oldId}, resume, {}, {oldId});
        if (k.resumeRefused) prefs.refuseWrites = {"resume_positions"};

        EXPECT_EQ(outcome(c().sources().refresh()), nullptr);

        EXPECT_EQ(shownIds(), QStringList{newId});
        EXPECT_EQ(c().favorites().recentIds(), QStringList{newId});
        EXPECT_EQ(c().favorites().watchlistIds(), QStringList{newId});
        // Holds in both cases: a refused save does not undo the move in memory.
        EXPECT_EQ(c().favorites().resumePosition(newId), 60000);
        // The watch state's writes may outlast the refresh's future, so they are waited for before
        // the store is read.
        ASSERT_TRUE(waitFor(c().favorites().drainWrites()));
        EXPECT_EQ(c().store().loadRecent(), QStringList{newId});
        EXPECT_EQ(c().store().loadWatchlist(QString("m")), QStringList{newId});
        // With the write refused, the store lacks the new id and the failure is reported as a
        // storage one, yet the refresh succeeds and raises no catalog error.
        EXPECT_EQ(c().store().loadResumePositions().contains(newId), !k.resumeRefused);
        EXPECT_EQ(failures.codes.contains("storage_write_failed"), k.resumeRefused);
        EXPECT_FALSE(c().state().catalogError());
        prefs.refuseWrites.clear();
        preferences = PreferencesOpener();
        make();  // off the memory preferences before they go
    }
}

TEST_F(SourceRefreshTest, AFailedLoadIsTheCatalogErrorAndThePreviousCatalogStays) {
    files.route("/broken.m3u", 500, "down");
    const QString masked = "http://iptv.example/get.php?username=***&password=***";
    struct Case {
        const char* what;
        PlaylistProfile profile;
        QHash<QString, QString> secrets;
        QString code;
        CatalogLoadError kind;
        // How many requests for `/broken.m3u` the case adds. A failing server is asked once and
        // then again after the waits of 1 s and 2 s, which makes 3.
        int playlistRequests;
    };
    const Case cases[] = {
        {"a stored playlist address that lost its secrets",
         profileOf("s", PlaylistType::m3u, masked),
         {{"s:m3u_endpoint", masked}},
         "sourceUnavailable",
         CatalogLoadError::unavailable,
         0},
        {"an Xtream address that holds the account",
         profileOf("s", PlaylistType::xtream, "http://panel.example/get.php?username=u&password=p"),
         {{"s:username", "u"}, {"s:password", "p"}},
         "sourceUnavailable",
         CatalogLoadError::unavailable,
         0},
        {"an Xtream account without its password",
         profileOf("s", PlaylistType::xtream, "http://panel.example"),
         {{"s:username", "u"}},
         "sourceCredentialsMissing",
         CatalogLoadError::credentialsMissing,
         0},
        {"a portal without its MAC",
         profileOf("s", PlaylistType::stb, ""),
         {{"s:stb_portal", "http://portal.example/c/"}},
         "sourceCredentialsMissing",
         CatalogLoadError::stbCredentialsMissing,
         0},
        {"a playlist server failing three times",
         profileOf("s", PlaylistType::m3u, files.url("/broken.m3u").toString()),
         {},
         "playlistHttpStatus",
         CatalogLoadError::generic,
         3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        make();
        activate(k.profile);
        // Inserted after `make()`, which empties the keyring.
        for (auto it = k.secrets.begin(); it != k.secrets.end(); ++it) keyring.values.insert(it.key(), it.value());
        const int asked = files.requestCount("/broken.m3u");

        const std::exception_ptr error = outcome(c().sources().refresh());

        // Only the beginning is compared, so a code with details after its name matches too.
        EXPECT_TRUE(codeOf(error).startsWith(k.code)) << codeOf(error).toStdString();
        EXPECT_EQ(c().state().catalogError(), std::optional(k.kind));
        EXPECT_EQ(shownIds(), idsOf(kOldCatalog));
        EXPECT_EQ(storedIds("s"), idsOf(kOldCatalog));
        EXPECT_EQ(files.requestCount("/broken.m3u") - asked, k.playlistRequests);
        EXPECT_FALSE(session().busy());
    }
}

TEST_F(SourceRefreshTest, APortalKeepsTheAddressItWasReachedUnderOnlyOnTheSameServer) {
    FakeStalkerPortal portal;
    portal.setData("itv", "get_genres", R"([{"id":"1","title":"News"}])");
    portal.setData("itv", "get_all_channels",
                   R"({"total_items":1,"data":[{"id":"10","name":"N1","tv_genre_id":"1"}]})");
    FakeHttpServer other;
    // A handshake sent to these goes on, with its query, to the portal's endpoint.
    portal.redirectToEndpoint(portal.http(), "/old/server/load.php");
    portal.redirectToEndpoint(other, "/stalker_portal/server/load.php");
    const QString hostPort = "127.0.0.1:" + QString::number(portal.http().port());
    struct Case {
        const char* what;
        QString stored;
        QString expected;
        // Empty for the cases without a redirect. For the others it proves that the handshake
        // really took the detour and did not reach the portal some other way.
        std::function<int()> redirected;  // requests that met the redirect
    };
    const Case cases[] = {
        {"found from the typed address", portal.portal("/stalker_portal/c/"), portal.endpoint(), {}},
        {"typed without a scheme", hostPort + "/stalker_portal/c/", portal.endpoint(), {}},
        {"the handshake moved to another path", "http://" + hostPort + "/old/server/load.php", portal.endpoint(),
         [&] { return portal.http().requestCount("/old/server/load.php"); }},
        {"the handshake moved to another server: that session only",
         other.url("/stalker_portal/server/load.php").toString(),
         other.url("/stalker_portal/server/load.php").toString(),
         [&] { return other.requestCount("/stalker_portal/server/load.php"); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        make();
        // The servers outlive the cases, so the count so far is the baseline.
        const int before = k.redirected ? k.redirected() : 0;
        // Activated with an empty list, so the single item shown afterwards can only be the
        // portal's channel. The profile's endpoint is empty because the address lies in the
        // keyring.
        activate(profileOf("p", PlaylistType::stb, ""), {});
        keyring.values.insert("p:stb_portal", k.stored);
        keyring.values.insert("p:stb_mac", QString::fromLatin1(FakeStalkerPortal::kMac));

        EXPECT_EQ(outcome(c().sources().refresh()), nullptr);

        ASSERT_EQ(shownIds().size(), 1);  // the portal's channel
        // For `/old/server/load.php` on the portal's own host and port, the endpoint reached
        // replaces the stored address. The other server listens on its own port, so there the
        // stored address stays, although the channels were loaded through the redirect.
        EXPECT_EQ(keyring.values.value("p:stb_portal"), k.expected);
        EXPECT_EQ(keyring.values.value("p:stb_mac"), FakeStalkerPortal::kMac);
        if (k.redirected) {
            EXPECT_GT(k.redirected(), before);
        }
        EXPECT_FALSE(c().state().catalogError());
        c().stbVod().stop();
    }
}

TEST_F(SourceRefreshTest, ARenameDuringARefreshSurvivesTheRefreshsSave) {
    FakeStalkerPortal portal;
    portal.setData("itv", "get_genres", R"([{"id":"1","title":"News"}])");
    portal.setData("itv", "get_all_channels",
                   R"({"total_items":1,"data":[{"id":"10","name":"N1","tv_genre_id":"1"}]})");
    xtream.useCatalogFixtures();
    const struct {
        const char* what;
        bool portal;  // renamed while the portal holds the channel list; else right after the start
    } cases[] = {{"right after the refresh began", false}, {"while the refresh waits for the portal", true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        make();
        if (k.portal) {
            activate(profileOf("x", PlaylistType::stb, ""), {});
            keyring.values.insert("x:stb_portal", portal.endpoint());
            keyring.values.insert("x:stb_mac", QString::fromLatin1(FakeStalkerPortal::kMac));
            // Keeps the refresh waiting for its channels, which leaves room for the rename while
            // it is under way.
            portal.hold("get_all_channels");
        } else {
            activateXtream();
        }
        QFuture<void> refresh = c().sources().refresh();
        if (k.portal) {
            ASSERT_TRUE(waitUntil([&] { return portal.heldCount() > 0; }));
        }
        // The rename falls between the refresh's start and its save. A refresh that saved the
        // profile as it was at the start would put the old name back.
        QFuture<SourceRenameResult> renamed = c().sources().renameSource("x", "Yeni ad");
        // Settled and not passed to `outcome`, as the rename's value is needed next.
        ASSERT_TRUE(settle(renamed));
        EXPECT_EQ(renamed.result(), SourceRenameResult::renamed);
        portal.stopHolding();

        EXPECT_EQ(outcome(refresh), nullptr);
        EXPECT_FALSE(shownIds().contains("old-1"));
        EXPECT_EQ(session().profile()->name, "Yeni ad");
        // The rename and the refresh both save the profile; the chain is waited for so that the
        // last of these writes is the one read.
        ASSERT_TRUE(waitFor(c().store().profileSaveChain()));
        EXPECT_EQ(c().store().loadProfile()->name, "Yeni ad");
        EXPECT_EQ(c().store().loadProfile()->updatedAt, clock.now());  // the refresh's save came last
        EXPECT_EQ(c().registry().profiles().first().name, "Yeni ad");
        c().stbVod().stop();
    }
}

TEST_F(SourceRefreshTest, AnAutomaticRefreshThatFailsForGoodWaitsAFullIntervalElse900s) {
    const struct {
        const char* what;
        bool wrongPassword;  // else the panel never answers
        // With the interval of 6 hours set below, a full one is 6 * 3600 * 1000 = 21600000 ms.
        int next;            // the scheduler's next try, in ms
        // Whether the failed refresh still counts as one for the schedule: a wrong password does,
        // so the interval runs from it, while a time-out leaves the time of the last refresh
        // unset.
        bool marked;
    } cases[] = {
        {"a wrong password: a full interval", true, 6 * 3600 * 1000, true},
        {"a time-out: again in 900 s", false, AutoRefreshScheduler::kDefaultRetryDelayMs, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        make();
        // A panel for each case, so that the changed password or the stalled reply does not reach
        // the next one.
        FakeXtreamServer panel;
        panel.useCatalogFixtures();
        if (k.wrongPassword)
            panel.setCredentials("user", "other");
        else
            panel.stall("");
        activate(profileOf("x", PlaylistType::xtream, panel.server()), kOldCatalog, QString("user"), QString("pass"));
        scheduler.setInterval(6, false);
        // No earlier refresh is known, so one is due as soon as the app resumes.
        scheduler.seedLastRefreshedAt(std::nullopt);
        scheduler.start([] {});
        ASSERT_TRUE(waitFor(lifecycle.tell(AppLifecycleState::resumed)));  // due: the controller refreshes
        ASSERT_TRUE(session().busy());

        const auto next = [&] {
            // Looks for the exact delay among the armed timers, so a retry planned for another
            // time does not pass.
            const std::vector<int> delays = timers.armedDelays();
            return std::find(delays.begin(), delays.end(), k.next) != delays.end();
        };
        // Waits for both the end of the refresh and the newly armed timer. The request limit is
        // let pass only for the silent panel; with a wrong password the panel's answer has to be
        // what ends the refresh.
        ASSERT_TRUE(settleUntil([&] { return !session().busy() && next(); }, !k.wrongPassword));
        EXPECT_EQ(scheduler.lastRefreshedAt().has_value(), k.marked);
        EXPECT_TRUE(c().state().catalogError());
        EXPECT_EQ(shownIds(), idsOf(kOldCatalog));
        // The scheduler belongs to the fixture and survives `make()`, so its timer would otherwise
        // still be armed in the next case.
        scheduler.clearSchedule();
        make();  // before the panel goes
    }
}

TEST_F(SourceRefreshTest, OnlyTheSameSchemeHostAndPortCountAsThePortalsServer) {
    const struct {
        const char* used;
        const char* stored;
        bool same;
    } cases[] = {
        {"http://a.example/stalker_portal/server/load.php", "http://a.example:80/c/", true},
        {"http://A.example:8080/x", "a.example:8080/c/", true},  // no scheme is http
        {"http://a.example/x", "a.example/c/", true},
        {"https://a.example/x", "http://a.example/x", false},
        {"https://a.example/x", "a.example:443/x", false},
        {"http://a.example:8080/x", "http://a.example/x", false},
        {"http://b.example/x", "http://a.example/x", false},
        {"", "http://a.example/x", false},
        {"http://a.example/x", "not an address", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.used) + " / " + k.stored);
        EXPECT_EQ(samePortalOrigin(k.used, k.stored), k.same);
    }
}

}  // namespace
}  // namespace oxlen::test
