/*
 * Checks what the app shows, stores and requests over the network when it starts with a source and
 * catalog file left by an earlier run. A typical test stores a profile, its keyring entries and a
 * catalog file, calls start(), then looks at the shown ids, the loading and error state, the bytes
 * on disk and the request counts of the fake servers. Whatever start() should find must be in
 * place before it runs, hooks on the keyring included. Tests that loop over cases share one
 * fixture, so server counts, keyring values and files carry over from case to case and are cleared
 * or measured as differences.
 */
#include "startup_test_fixture.h"

#include "core/services/app/app_core.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/startup_catalog.h"
#include "core/services/catalog/catalog_transforms.h"
#include "core/services/storage/catalog_prefetch.h"
#include "core/services/storage/storage_errors.h"

#include "core/services/library/favorites_controller.h"
#include "core/services/m3u/m3u_ids.h"

#include "support/fake_xtream_server.h"

#include <QFile>
#include <QFileInfo>

using namespace oxlen;
using namespace oxlen::test;

namespace {

// Adds to the base fixture the tools for looking at the catalog file, for acting in the middle of
// a load and for waiting out the upgrade probe. The test framework builds a new fixture per test,
// not per loop pass.
class StartupCatalogTest : public StartupTest {
protected:
    // A file that can't be opened reads as empty bytes. A check that some text is absent therefore
    // also holds when there is no file, so it says more beside a check that other text is present.
    QByteArray fileBytes(const QString& id) {
        QFile f(catalogPath(id));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return f.readAll();
    }
    // Dates the file back, so that any later write shows in its time.
    void ageFile(const QString& id) {
        // ReadWrite keeps the content, whereas WriteOnly alone would truncate the catalog that the
        // test is about to load.
        QFile f(catalogPath(id));
        // A failed ASSERT leaves this helper but not the test that called it, which runs on with a
        // file that was not aged.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The time is a whole number of seconds, so a file system that drops fractions still gives
        // back the same value. fileAged() compares for equality, so both places must use the same
        // number.
        ASSERT_TRUE(f.setFileTime(QDateTime::fromMSecsSinceEpoch(1000000000000), QFileDevice::FileModificationTime));
    }
    bool fileAged(const QString& id) {
        return QFileInfo(catalogPath(id)).lastModified().toMSecsSinceEpoch() == 1000000000000;
    }
    // Runs `action` once, at the first read of the catalog account (the load is then under way).
    void duringCatalogRead(const QString& key, std::function<void()> action) {
        // The hook is a copyable std::function that outlives this call, so the flag sits on the
        // heap and is shared by the copies of the lambda. The action is stored as well: locals it
        // captures by reference must still exist whenever it can run.
        auto done = std::make_shared<bool>(false);
        keyring.onRead = [this, key, action, done](const QString& read) {
            // The controller is tested before c() is used, because the keyring may be read while
            // there is none. Reads of the same key outside a load pass by without using up the
            // single run.
            if (*done || read != key || !controller || !c().state().isLoading()) return;
            *done = true;
            // The flag is already set at this point, so if the action itself makes the keyring
            // read the same key, it isn't entered a second time.
            action();
        };
    }
    // Waits until the upgrade probe of the source, if one was started, has ended.
    void settleProbe(const QString& id) {
        // This is true at once when no probe was started, so it fits before both kinds of check:
        // that the panel was asked, and that it was not. Without the wait, a count of zero could
        // just mean that the probe had not got that far.
        ASSERT_TRUE(waitUntil([&] { return !c().library().hasUpgradeProbe(id); }));
    }
    // The playlist address of an account on the fake panel.
    QString panelPlaylist(const QString& user = "user", const QString& pass = "pass") const {
        // The address carries the account in clear. Tests put it into the keyring as it is and
        // usually give the profile the form masked by LocalStore::maskSensitiveUrl().
        return panel.server("/get.php?username=" + user + "&password=" + pass + "&type=m3u_plus");
    }

    // Its request log grows for the whole test, so loops that expect a probe note the count first
    // and compare the difference.
    test::FakeXtreamServer panel;
};

// Only x1 varies. x2 already has the internal address form, so whether cleaning changes the list
// is decided by x1 alone. Tests that refresh also use x2 as a marker: once it is gone, the cached
// list has been replaced.
MediaList xtreamItems(const QString& url, const QString& group = "Haber") {
    return {test::item("x1", MediaKind::live, {.url = url, .group = group}),
            test::item("x2", MediaKind::movie, {.url = "oxlen-xtream://movie/7.mp4", .group = "G"})};
}

TEST_F(StartupCatalogTest, ALocalFileSourceWithoutAReadableFileShowsItsErrorAndIsNotRefreshed) {
    const struct {
        const char* what;
        QByteArray file;  // empty: none
    } cases[] = {{"missing", {}}, {"corrupt", "[{\"id\": broken"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        make();
        store(profileOf("f", PlaylistType::m3u, kLocalFileEndpoint));
        keyring.values.insert("f:m3u_endpoint", panelPlaylist());  // an account a probe could find
        // The cases share one id. Removing the file first keeps the "missing" case true wherever
        // it stands in the table.
        QFile::remove(catalogPath("f"));
        if (!k.file.isEmpty()) {
            QFile f(catalogPath("f"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(k.file);
        }
        start();
        EXPECT_EQ(c().state().catalogError(), std::optional(CatalogLoadError::localFileUnreadable));
        EXPECT_FALSE(c().state().isLoading());
        // busy() would only tell that nothing is running now and would miss a refresh that had
        // already ended.
        EXPECT_EQ(session().busyOperationGeneration(), 0);  // no refresh began
        settleProbe("f");
        EXPECT_EQ(panel.totalRequests(), 0);  // no upgrade probe
    }
}

TEST_F(StartupCatalogTest, AnEmptyOrUnreadableCacheOfAFetchableSourceIsRefreshed) {
    const struct {
        const char* what;
        PlaylistType type;
        QByteArray file;
    } cases[] = {
        {"Xtream, no file", PlaylistType::xtream, {}},
        {"Xtream, corrupt file", PlaylistType::xtream, "not json"},
        {"M3U, empty list", PlaylistType::m3u, "[]"},
    };
    // Unlike the fixture's panel, this server is given catalog fixtures, so a refresh from it can
    // succeed.
    FakeXtreamServer xs;
    xs.useCatalogFixtures();
    server.route("/list.m3u", 200, "#EXTM3U\n#EXTINF:-1 group-title=\"G\",Kanal 1\nhttp://cdn.example/1.ts\n");
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        make();
        const bool xtream = k.type == PlaylistType::xtream;
        // Counts run on over the cases. The first Xtream case goes from 0 to 1 and the second
        // starts at 1 and expects 2, so a fixed number would fail from the second on.
        const int asked = xtream ? xs.requestCount("") : server.requestCount("/list.m3u");
        if (xtream)
            store(profileOf("s", k.type, xs.server()), QString(FakeXtreamServer::kUser),
                  QString(FakeXtreamServer::kPass));
        else
            store(profileOf("s", k.type, server.url("/list.m3u").toString()));
        QFile::remove(catalogPath("s"));
        if (!k.file.isEmpty()) {
            QFile f(catalogPath("s"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(k.file);
        }
        start();
        // The start waited for the refresh: the network's catalog is shown and stored.
        EXPECT_EQ(xtream ? xs.requestCount("") : server.requestCount("/list.m3u"), asked + 1);
        EXPECT_FALSE(catalogIds().isEmpty());
        // Reading the list back through the store shows that the refresh also wrote it: the file
        // was absent, corrupt or an empty list before the start.
        EXPECT_EQ(test::await(c().store().loadCatalog("s")).size(), std::size_t(catalogIds().size()));
        EXPECT_FALSE(c().state().catalogError());
        EXPECT_FALSE(c().state().isLoading());
        EXPECT_FALSE(session().busy());
    }
}

// Whether the load wrote the file is read from its modification time, since equal content would
// not reveal a needless save. In the second case the host differs from the profile's server while
// the path holds the profile's user and password, and the address must still be cleaned.
TEST_F(StartupCatalogTest, AnXtreamCatalogIsShownAndItsCleanedFormSavedOnlyWhenCleaningChangedIt) {
    const struct {
        const char* what;
        MediaList stored;
        bool saved;
    } cases[] = {
        {"clean", xtreamItems("oxlen-xtream://live/101.ts"), false},
        {"a stream URL with the account", xtreamItems("http://panel.example/live/user/pass/101.ts"), true},
        {"a numeric group", xtreamItems("oxlen-xtream://live/101.ts", "12"), true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        make();
        store(profileOf("x", PlaylistType::xtream, panel.server()), QString("user"), QString("pass"));
        storeCatalog("x", k.stored);
        // This must come after storeCatalog(), which sets a new time, and before start(), whose
        // write is the one to detect.
        ageFile("x");
        start();

        EXPECT_EQ(catalogIds(), (QStringList{"x1", "x2"}));
        EXPECT_FALSE(c().state().isLoading());
        EXPECT_FALSE(c().state().catalogError());
        EXPECT_EQ(!fileAged("x"), k.saved);
        const MediaItemPtr shown = c().catalogIndex().byId("x1");
        ASSERT_TRUE(shown);
        EXPECT_FALSE(shown->url().contains("pass"));
        // For the third case: the stored group "12" must not reach the screen. In the other two
        // the group is "Haber", so this holds anyway.
        EXPECT_NE(shown->group(), "12");
        EXPECT_FALSE(fileBytes("x").contains("/user/pass/"));
        EXPECT_EQ(session().busyOperationGeneration(), 0);  // no refresh: the automatic refresh decides
        settleProbe("x");
        EXPECT_EQ(panel.totalRequests(), 0);  // nor does an upgrade probe ask the panel

        // The next start finds nothing to clean.
        ageFile("x");
        // Nothing is stored again here, so this start reads the file as the first one left it,
        // with its time set back once more.
        make();
        start();
        EXPECT_EQ(catalogIds(), (QStringList{"x1", "x2"}));
        // Holds only if cleaning an already cleaned list changes nothing. Otherwise the file would
        // be rewritten at every start.
        EXPECT_TRUE(fileAged("x"));
    }
}

TEST_F(StartupCatalogTest, ADueAutomaticRefreshWaitsForTheLoadAndThenRuns) {
    FakeXtreamServer xs;
    xs.useCatalogFixtures();
    store(profileOf("x", PlaylistType::xtream, xs.server()), QString(FakeXtreamServer::kUser),
          QString(FakeXtreamServer::kPass));
    storeCatalog("x", xtreamItems("oxlen-xtream://live/101.ts"));
    c().store().saveAutoRefreshInterval(6);  // the source was refreshed long ago: due at once
    bool heldDuringRead = false;
    duringCatalogRead("x:username", [&] {
        // Advancing by zero gives a timer that is already due the chance to fire in the middle of
        // the read, without moving time on.
        timers.advance(std::chrono::milliseconds(0));
        // Both halves are needed: the flag shows that the refresh was asked for, and generation 0
        // shows that it was held back and not begun.
        heldDuringRead = c().state().autoRefreshPending() && session().busyOperationGeneration() == 0;
    });
    start();
    EXPECT_TRUE(heldDuringRead);
    EXPECT_FALSE(c().state().autoRefreshPending());
    // The refresh may still be running when start() returns, so its end is awaited before the list
    // is examined.
    ASSERT_TRUE(waitUntil([&] { return xs.requestCount("") == 1 && !session().busy(); }));
    EXPECT_FALSE(catalogIds().contains("x2"));  // the panel's catalog replaced the cached one
    // The exact comparison relies on the test clock standing still between the refresh and this
    // line.
    EXPECT_EQ(scheduler.lastRefreshedAt(), std::optional(clock.now()));
}

TEST_F(StartupCatalogTest, ASwitchDuringTheReadAppliesNothingAndLeavesLoadingToTheSwitch) {
    store(profileOf("x", PlaylistType::xtream, "http://panel.example"), QString("user"), QString("pass"));
    storeCatalog("x", xtreamItems("oxlen-xtream://live/101.ts"));
    duringCatalogRead("x:username", [&] {
        // The switch is played on the session alone and nothing loads y afterwards. Loading that
        // is still true at the end therefore shows that the outdated load left the flag to its new
        // owner; had it cleared the flag, the new source would look finished too early.
        session().setProfile(profileOf("y", PlaylistType::xtream, "http://other.example"));
        session().bumpProfile();
    });
    start();
    EXPECT_TRUE(catalogIds().isEmpty());
    EXPECT_TRUE(c().state().isLoading());
    EXPECT_FALSE(c().state().catalogError());
    EXPECT_EQ(session().busyOperationGeneration(), 0);  // no refresh began
}

TEST_F(StartupCatalogTest, ARefreshAskedForDuringTheReadStartsOnlyOnceTheCatalogIsShown) {
    FakeXtreamServer xs;
    xs.useCatalogFixtures();
    store(profileOf("x", PlaylistType::xtream, xs.server()), QString(FakeXtreamServer::kUser),
          QString(FakeXtreamServer::kPass));
    storeCatalog("x", xtreamItems("oxlen-xtream://live/101.ts"));
    std::optional<QFuture<void>> asked;
    // Holds -1 until the first change notice that finds the session busy, then keeps the number of
    // ids shown at that moment. A refresh that began before the cached list was applied would
    // record 0, not the 2 stored items.
    qsizetype shownWhenItBegan = -1;
    QObject::connect(&c().state(), &ChangeNotifier::changed, [&] {
        if (shownWhenItBegan < 0 && session().busy()) shownWhenItBegan = catalogIds().size();
    });
    duringCatalogRead("x:username", [&] {
        // The call returns its future while the read is still going on. The session not being busy
        // right after it shows that the request was queued behind the load.
        asked = c().sources().refresh();
        EXPECT_FALSE(session().busy());
    });
    start();
    // An empty optional means that the hook never ran, and dereferencing it below would be
    // undefined behaviour.
    ASSERT_TRUE(asked);
    test::await(*asked);
    EXPECT_EQ(shownWhenItBegan, 2);
    EXPECT_EQ(xs.requestCount(""), 1);
    EXPECT_FALSE(catalogIds().contains("x2"));  // the panel's catalog replaced the cached one
}

TEST_F(StartupCatalogTest, ARefreshAskedForDuringTheReadDoesNothingAfterASwitch) {
    store(profileOf("x", PlaylistType::xtream, "http://panel.example"), QString("user"), QString("pass"));
    storeCatalog("x", xtreamItems("oxlen-xtream://live/101.ts"));
    std::optional<QFuture<void>> asked;
    duringCatalogRead("x:username", [&] {
        // The order matters: the refresh is asked for while x is current, and the switch follows.
        // The request thus belongs to a source that is gone by the time the load lets it go on.
        asked = c().sources().refresh();
        session().setProfile(profileOf("y", PlaylistType::xtream, "http://other.example"));
        session().bumpProfile();
    });
    start();
    ASSERT_TRUE(asked);
    // The future must finish even though no refresh ran, or whoever waits for it would hang.
    test::await(*asked);
    EXPECT_EQ(session().busyOperationGeneration(), 0);  // no refresh began
}

TEST_F(StartupCatalogTest, AnM3uCatalogOfEpisodesGetsItsSeriesAtStartWithoutTheNetwork) {
    // The profile holds the address masked and the keyring holds it in clear, so the account
    // needed by the probe can come from the keyring only.
    store(profileOf("m", PlaylistType::m3u, LocalStore::maskSensitiveUrl(panelPlaylist())));
    keyring.values.insert("m:m3u_endpoint", panelPlaylist());
    // Two episodes of one title and no series item: the single series expected below must have
    // been built from the names during the load.
    storeCatalog("m",
                 {test::item("m3u-v2-a", MediaKind::episode,
                             {.name = "Kayip Sehir S01E01", .url = "http://cdn.example/a.mp4", .group = "Diziler"}),
                  test::item("m3u-v2-b", MediaKind::episode,
                             {.name = "Kayip Sehir S01E02", .url = "http://cdn.example/b.mp4", .group = "Diziler"})});
    start();

    const SharedMediaList& series = c().catalogIndex().ofKind(MediaKind::series);
    ASSERT_TRUE(series);
    ASSERT_EQ(series->size(), 1u);
    EXPECT_TRUE(series->front()->id().startsWith(kM3uSeriesIdPrefix));
    EXPECT_EQ(c().catalogIndex().ofKind(MediaKind::episode)->size(), 2u);
    // This is the playlist server. The probe goes to the separate panel, so the one request
    // counted there below does not contradict it.
    EXPECT_EQ(server.totalRequests(), 0);
    EXPECT_TRUE(fileBytes("m").contains(series->front()->id().toUtf8()));  // the repaired form is saved
    EXPECT_EQ(session().busyOperationGeneration(), 0);                     // no refresh began
    // The upgrade probe asks the panel behind the playlist for its account (which it refuses).
    settleProbe("m");
    EXPECT_EQ(panel.requestCount(""), 1);
    // The refused probe must leave the source as it was, still the same M3U profile.
    EXPECT_EQ(session().profile()->id, "m");
}

TEST_F(StartupCatalogTest, MaskedStreamAddressesAreRestoredElseTheSourceIsRefreshedOrProbed) {
    const QString full = panelPlaylist("ali", "s3cret");
    const QString masked = LocalStore::maskSensitiveUrl(full);
    // Only an address with the account in clear lets the upgrade probe ask the panel.
    const struct {
        const char* what;
        // ownEndpoint goes into the profile and stored into the keyring, where nullopt means no
        // entry. The last three columns are the outcomes: a refresh ran, the first address was
        // filled in, the panel was asked.
        QString ownEndpoint;
        std::optional<QString> stored;
        bool refreshed;
        bool restored;
        bool probed;
    } cases[] = {
        {"the stored address fills them", masked, full, false, true, true},
        {"no stored address, a plain http playlist", server.url("/list.m3u").toString(), std::nullopt, true, false,
         false},
        {"no stored address, a masked own address", masked, std::nullopt, false, false, false},
        {"a stored address that is masked itself", masked, masked, false, false, false},
    };
    // The playlist has two entries, as many as the stored catalog, so the size check further down
    // holds whether or not the refresh replaced the list.
    server.route("/list.m3u", 200,
                 "#EXTM3U\n#EXTINF:-1,Bir\nhttp://cdn.example/1.ts\n#EXTINF:-1,Iki\nhttp://cdn.example/2.ts\n");
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const int probesBefore = panel.requestCount("");
        // An address left over from the case before would fill the masks in a case meant to have
        // none.
        keyring.values.clear();
        make();
        const int asked = server.requestCount("/list.m3u");
        store(profileOf("m", PlaylistType::m3u, k.ownEndpoint));
        if (k.stored) keyring.values.insert("m:m3u_endpoint", *k.stored);
        storeCatalog("m",
                     {test::item("m3u-v2-1", MediaKind::live, {.url = panel.server("/***/***/1.ts"), .group = "G"}),
                      test::item("m3u-v2-2", MediaKind::live, {.url = panel.server("/***/***/2.ts"), .group = "G"})});
        start();
        if (k.refreshed) {
            // Both conditions are needed: the request is counted while the answer is still being
            // worked on, and the shown list is replaced only later.
            ASSERT_TRUE(waitUntil([&] { return server.requestCount("/list.m3u") == asked + 1 && !session().busy(); }));
            EXPECT_EQ(c().catalogIndex().items()->front()->url(), "http://cdn.example/1.ts");
        } else {
            EXPECT_EQ(session().busyOperationGeneration(), 0);  // no refresh began
        }

        ASSERT_EQ(catalogIds().size(), 2);
        const MediaItemPtr first = c().catalogIndex().items()->front();
        EXPECT_EQ(first->url().contains("ali/s3cret"), k.restored) << first->url().toStdString();
        EXPECT_EQ(server.requestCount("/list.m3u"), asked + (k.refreshed ? 1 : 0));
        // Probed at the start, or after the refresh that replaced the unusable addresses; only an
        // address with the account in clear lets the probe ask the panel.
        settleProbe("m");
        // The list covers the whole test, so the count from before this case is subtracted. The
        // last entry is this case's probe, as the cases run one after another.
        const auto probes = panel.requests("");
        ASSERT_EQ(int(probes.size()) - probesBefore, k.probed ? 1 : 0);
        if (k.probed) {
            EXPECT_EQ(probes.back().param("password"), "s3cret");
        }
        EXPECT_FALSE(fileBytes("m").contains("s3cret"));  // the file keeps them masked
    }
}

// The list read and repaired ahead (before the controller exists) shows as the load's own would:
// its repair is taken only where the stored address changes nothing in it.
TEST_F(StartupCatalogTest, ACatalogReadAheadShowsWhatTheLoadItselfShows) {
    const QString full = panelPlaylist("ali", "s3cret");
    const struct {
        const char* what;
        QString url;  // of the first item
        std::optional<QString> stored;
        QString shown;
    } cases[] = {
        {"plain addresses, no stored address", "http://cdn.example/1.ts", std::nullopt, "http://cdn.example/1.ts"},
        {"plain addresses, a stored address", "http://cdn.example/1.ts", full, "http://cdn.example/1.ts"},
        {"masked addresses the stored address fills", panel.server("/***/***/1.ts"), full,
         panel.server("/ali/s3cret/1.ts")},
        {"masked addresses, no stored address", panel.server("/***/***/1.ts"), std::nullopt,
         panel.server("/***/***/1.ts")},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        keyring.values.clear();
        make();
        // The profile's address is masked in all cases, so no refresh can replace the list: what
        // is shown comes from the file, filled in or not.
        store(profileOf("m", PlaylistType::m3u, LocalStore::maskSensitiveUrl(full)));
        if (k.stored) keyring.values.insert("m:m3u_endpoint", *k.stored);
        storeCatalog("m", {test::item("m3u-v2-1", MediaKind::live, {.url = k.url, .group = "G"}),
                           test::item("m3u-v2-2", MediaKind::live, {.url = "http://cdn.example/2.ts", .group = "G"})});
        // Must run after storeCatalog(), whose file it reads, and before start(), which is to find
        // the result waiting.
        CatalogPrefetch::readNow(folders.support, 2, &StartupCatalog::prepareAhead);
        start();
        ASSERT_EQ(catalogIds(), (QStringList{"m3u-v2-1", "m3u-v2-2"}));
        EXPECT_EQ(c().catalogIndex().items()->front()->url(), k.shown);
        EXPECT_EQ(c().catalogIndex().byId("m3u-v2-2")->url(), "http://cdn.example/2.ts");
        EXPECT_EQ(c().catalogIndex().ofKind(MediaKind::live)->size(), 2u);
        settleProbe("m");
        // The prefetch is reached through static functions and so isn't tied to this fixture or
        // its controller. Dropping it keeps one case's list out of the next.
        CatalogPrefetch::drop();
    }
}

TEST_F(StartupCatalogTest, ALargeCatalogIsRestoredInChunksAndAnAddressLeftMaskedInAnyChunkCounts) {
    const QString full = panelPlaylist("ali", "s3cret");
    const QString masked = LocalStore::maskSensitiveUrl(full);
    // Were the limit 1000, this would be 3005 items: three full limits and a remainder, so the end
    // of the list doesn't fall on a multiple of the limit.
    const std::size_t size = 3 * oxlen::StartupCatalog::kInlineLimit + 5;  // several chunks on workers
    const struct {
        const char* what;
        // The value size is no valid index, so it never equals i in the loop below and each item
        // gets an address that can be filled.
        std::size_t leftAt;  // the item whose address cannot be filled; size: none
        bool refreshed;
    } cases[] = {
        {"every address filled", size, false},
        {"the last one left masked", size - 1, true},
        {"the first one left masked", 0, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const int probesBefore = panel.requestCount("");
        keyring.values.clear();
        make();
        store(profileOf("m", PlaylistType::m3u, masked));
        keyring.values.insert("m:m3u_endpoint", full);
        MediaList items;
        for (std::size_t i = 0; i < size; ++i) {
            const QString id = QString("m3u-v2-%1").arg(i);
            // The odd item out has a masked path that stays masked even with the stored address at
            // hand. Being a movie, it also lowers the number of live items by one.
            items.push_back(
                i == k.leftAt
                    ? test::item(id, MediaKind::movie, {.url = panel.server("/movie/***/***/trailer"), .group = "G"})
                    : test::item(id, MediaKind::live,
                                 {.url = panel.server(QString("/***/***/%1.ts").arg(i)), .group = "G"}));
        }
        storeCatalog("m", items);
        start();

        ASSERT_EQ(c().catalogIndex().items()->size(), size);
        // First, middle and last are sampled because they fall into different parts of the split
        // work. With the first one left masked, the other two must still be filled: one failure
        // doesn't stop the rest.
        for (const std::size_t i : {std::size_t(0), size / 2, size - 1}) {
            const MediaItemPtr item = c().catalogIndex().byId(QString("m3u-v2-%1").arg(i));
            ASSERT_TRUE(item);
            EXPECT_EQ(item->url(), i == k.leftAt ? panel.server("/movie/***/***/trailer")
                                                 : panel.server(QString("/ali/s3cret/%1.ts").arg(i)));
        }
        EXPECT_EQ(c().catalogIndex().ofKind(MediaKind::live)->size(), k.leftAt < size ? size - 1 : size);
        // An address left masked refreshes the source; else the upgrade probe asks the panel.
        EXPECT_EQ(session().busyOperationGeneration() != 0, k.refreshed);
        if (k.refreshed) {
            // The list was checked before this wait, since a refresh could replace it. Only the
            // end of the refresh matters here, not its result.
            ASSERT_TRUE(waitUntil([&] { return !session().busy(); }));
        } else {
            settleProbe("m");
            const auto probes = panel.requests("");
            ASSERT_EQ(int(probes.size()) - probesBefore, 1);
            EXPECT_EQ(probes.back().param("password"), "s3cret");
        }
        EXPECT_FALSE(fileBytes("m").contains("s3cret"));
    }
}

TEST_F(StartupCatalogTest, OnlyPlainHttpAddressesWithAHostAreRefreshable) {
    const struct {
        const char* endpoint;
        bool refreshable;
    } cases[] = {
        {"http://iptv.example/list.m3u", true},
        {"HTTPS://iptv.example/list.m3u", true},
        {"local-file", false},
        {"http://iptv.example/get.php?username=***&password=***", false},
        {"ftp://iptv.example/list.m3u", false},
        {"http:///list.m3u", false},
        {"not a url", false},
        {"", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.endpoint);
        EXPECT_EQ(oxlen::StartupCatalog::isRefreshablePlainM3uEndpoint(k.endpoint), k.refreshable);
    }
}

TEST_F(StartupCatalogTest, AFailedReadOtherThanTheFileIsTheCatalogErrorWhileTheSourceIsCurrent) {
    store(profileOf("x", PlaylistType::xtream, "http://panel.example"), QString("user"), QString("pass"));
    storeCatalog("x", xtreamItems("oxlen-xtream://live/101.ts"));
    // The keyring fails only once the load is under way, so the start has already got past its own
    // reads. The catalog file is intact, which leaves the account read as the cause of the error.
    duringCatalogRead("x:username", [&] { keyring.unavailable = true; });
    start();
    EXPECT_TRUE(c().state().catalogError());
    EXPECT_FALSE(c().state().isLoading());
    EXPECT_TRUE(catalogIds().isEmpty());
    EXPECT_FALSE(c().state().initError());  // the start itself succeeded
}

TEST_F(StartupCatalogTest, OldM3uIdsGetTodaysAndTheSavedWatchStateFollowsThem) {
    const QString url = "http://cdn.example/a.ts";
    // The expected id is computed with the app's own function from the item's address, so the test
    // doesn't pin the id's format.
    const QString today = m3uFallbackId(url, 0);
    store(profileOf("m", PlaylistType::m3u, "http://iptv.example/list.m3u"));
    c().store().saveWatchSlotOwner("m");
    // "other" belongs to no item of the catalog. It must survive in its place, which shows that
    // ids are swapped one by one and the list isn't rebuilt from the catalog.
    c().store().saveRecent({"m3u-0-5", "other"});
    c().store().saveWatchlist({"m3u-0-5"}, QString("m"));
    storeCatalog("m", {test::item("m3u-0-5", MediaKind::live, {.name = "Kanal", .url = url, .group = "G"})});
    start();

    EXPECT_EQ(catalogIds(), QStringList{today});
    EXPECT_EQ(c().favorites().recentIds(), (QStringList{today, "other"}));
    EXPECT_EQ(c().favorites().watchlistIds(), QStringList{today});
    // The lists in memory change first and are written afterwards, so the store may be compared
    // only once the pending writes are through.
    ASSERT_TRUE(waitFor(c().favorites().drainWrites()));
    EXPECT_EQ(c().store().loadRecent(), (QStringList{today, "other"}));
    EXPECT_EQ(c().store().loadWatchlist(QString("m")), QStringList{today});
    EXPECT_TRUE(fileBytes("m").contains(today.toUtf8()));
    EXPECT_FALSE(fileBytes("m").contains("m3u-0-5"));
}

TEST_F(StartupCatalogTest, OldIdsOfALargeMaskedCatalogComeFromTheStoredAddressesWhichAreThenRestored) {
    const QString full = panelPlaylist("ali", "s3cret");
    const std::size_t size = 3 * oxlen::StartupCatalog::kInlineLimit + 5;  // several chunks on workers
    const QString maskedLive = panel.server("/***/***/5.ts");
    const QString maskedEpisode = panel.server("/series/***/***/9.mp4");
    // The old ones sit in the last chunk: a pass that looked at fewer items would miss them.
    const struct {
        const char* what;
        bool old;
        bool seriesOfNoEpisode;  // the one series is an old one that no episode points to
    } cases[] = {{"today's ids", false, false}, {"old ids", true, false}, {"an old series left alone", true, true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const bool old = k.old;
        keyring.values.clear();
        make();
        store(profileOf("m", PlaylistType::m3u, LocalStore::maskSensitiveUrl(full)));
        keyring.values.insert("m:m3u_endpoint", full);
        MediaList items;
        // Fills all but three places; the live item, the series and the episode added below bring
        // the list to exactly size. Adding 3 to i avoids a subtraction on an unsigned value.
        for (std::size_t i = 0; i + 3 < size; ++i)
            items.push_back(
                test::item(QString("m3u-v2-%1").arg(i), MediaKind::movie,
                           {.url = panel.server(QString("/movie/***/***/%1.mkv").arg(i + 100)), .group = "G"}));
        const QString liveId = old ? "m3u-7-55" : "m3u-v2-live";
        const QString seriesId = old ? "m3u-series-123" : kM3uSeriesIdPrefix.toString() + "kayip";
        items.push_back(test::item(liveId, MediaKind::live, {.name = "Kanal", .url = maskedLive, .group = "G"}));
        // In the third case the series is 999 while the episode points to 123, which isn't in the
        // list. The load has to drop the one and build a series for the other, so the total stays
        // the same.
        items.push_back(test::item(k.seriesOfNoEpisode ? "m3u-series-999" : seriesId, MediaKind::series,
                                   {.name = "Kayip Sehir", .url = "", .group = "Diziler"}));
        items.push_back(
            test::item("m3u-v2-e1", MediaKind::episode,
                       {.name = "Kayip Sehir S01E01", .url = maskedEpisode, .group = "Diziler", .parentId = seriesId}));
        storeCatalog("m", items);
        start();

        ASSERT_EQ(c().catalogIndex().items()->size(), size);
        // The new id is derived from the address as stored, with its masks. If the masks were
        // filled first, the id would depend on the account, so renaming must come before
        // restoring.
        const QString live = old ? m3uFallbackId(maskedLive, 0) : liveId;
        ASSERT_TRUE(c().catalogIndex().byId(live));
        EXPECT_EQ(c().catalogIndex().byId(live)->url(), panel.server("/ali/s3cret/5.ts"));
        EXPECT_EQ(c().catalogIndex().byId("m3u-7-55"), nullptr);
        const MediaItemPtr episode = c().catalogIndex().byId("m3u-v2-e1");
        ASSERT_TRUE(episode);
        EXPECT_EQ(episode->url(), panel.server("/series/ali/s3cret/9.mp4"));
        ASSERT_TRUE(episode->parentId());
        EXPECT_TRUE(episode->parentId()->startsWith(kM3uSeriesIdPrefix)) << episode->parentId()->toStdString();
        // A new prefix alone would not do: the parent id must also lead to an item that is in the
        // list, or the episode would hang loose.
        EXPECT_TRUE(c().catalogIndex().byId(*episode->parentId()));
        EXPECT_EQ(c().catalogIndex().byId("m3u-series-123"), nullptr);
        EXPECT_EQ(c().catalogIndex().byId("m3u-series-999"), nullptr);
        EXPECT_EQ(c().catalogIndex().ofKind(MediaKind::series)->size(), 1u);
        // The repaired form is saved, masked again.
        EXPECT_TRUE(waitUntil([&] { return fileBytes("m").contains(live.toUtf8()); }));
        EXPECT_FALSE(fileBytes("m").contains("m3u-7-55"));
        EXPECT_FALSE(fileBytes("m").contains("s3cret"));
        settleProbe("m");
    }
}

TEST_F(StartupCatalogTest, AnM3uCatalogFromAnXtreamAccountIsEnrichedOnceAndSaved) {
    FakeXtreamServer xs;
    xs.setBody("get_series", R"([{"series_id":1,"name":"Mavi Kap\u0131","cover":"http://meta/1.jpg"}])");
    FakeXtreamServer::Reply info;
    info.body = R"({"info":{"name":"Mavi Kap\u0131","cover":"http://info/1.jpg","plot":"Bir dizi"}})";
    xs.setReplyFor("get_series_info", "series_id", "1", info);
    const QString playlist = xs.server("/get.php?username=user&password=pass&type=m3u_plus");
    store(profileOf("m", PlaylistType::m3u, playlist));
    // The list is normalized before it is stored, so it is already in the form a load aims for,
    // and the new image in the file can only come from the enrichment.
    const MediaList stored = normalizeM3u({test::item("m3u-v2-e1", MediaKind::episode,
                                                      {.name = QString::fromUtf8("Mavi Kap\u0131 S01E02"),
                                                       .url = xs.server("/series/user/pass/77.mp4"),
                                                       .group = "Diziler"})},
                                          {});
    storeCatalog("m", stored);
    start();

    bool enriched = false;
    for (const MediaItemPtr& item : *c().catalogIndex().items())
        enriched = enriched || item->imageUrl() == "http://info/1.jpg";
    EXPECT_TRUE(enriched);
    EXPECT_TRUE(c().store().isM3uEnrichmentDone("m"));
    EXPECT_TRUE(fileBytes("m").contains("http://info/1.jpg"));
    EXPECT_FALSE(fileBytes("m").contains("user/pass"));
    // Beside the metadata, each start's upgrade probe asks for the account (refused here).
    const auto metadataRequests = [&] { return xs.http().totalRequests() - xs.requestCount(""); };
    // The probe must have ended before counting, or its request could still come in between the
    // two measurements.
    settleProbe("m");
    const int asked = metadataRequests();
    // Without this, the later comparison would also hold if the metadata had never been asked for.
    EXPECT_GT(asked, 0);
    EXPECT_EQ(xs.requestCount(""), 1);

    // Done once per source: the next start asks the account nothing.
    make();
    start();
    settleProbe("m");
    EXPECT_EQ(metadataRequests(), asked);
    EXPECT_EQ(xs.requestCount(""), 2);
}

}  // namespace

TEST_F(StartupCatalogTest, APlaylistWithoutSecretsLoadsWhileTheKeyringIsUnreachable) {
    store(profileOf("m", PlaylistType::m3u, "http://iptv.example/list.m3u"));
    storeCatalog("m", {test::item("m3u-1", MediaKind::live, {.name = "Kanal", .url = "http://cdn.example/a.ts"})});
    // Set after storing and before the start, so the keyring is out of reach for the whole load.
    // Compared with the Xtream source above, whose failed account read is an error, this address
    // holds no account and the list can be shown without one.
    keyring.unavailable = true;
    start();
    EXPECT_FALSE(c().state().initError());
    EXPECT_FALSE(c().state().catalogError());
    EXPECT_EQ(catalogIds(), QStringList{"m3u-1"});
}
