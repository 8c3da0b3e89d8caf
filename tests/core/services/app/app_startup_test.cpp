/*
 * Runs the application's start sequence against stored preferences, a keyring and a fake panel,
 * and checks the state it leaves behind. A test first fills the store, then starts the core and
 * reads the session, registry, settings, favorites and scheduler. Stored values are read in two
 * batches, and a failed read ends the start with an error kept in the state, which a retry clears.
 * The catalog load and the removal of orphaned secrets can outlast the start, so tests wait for
 * them separately. Several tests store a cached catalog beforehand to keep a refresh from
 * interfering.
 */
#include "startup_test_fixture.h"

#include "core/services/app/settings_controller.h"
#include "core/services/app/source_registry.h"
#include "core/services/downloads/download_controller.h"
#include "core/services/library/favorites_controller.h"
#include "core/services/storage/storage_errors.h"

#include "support/fake_xtream_server.h"
#include "support/storage_failures.h"

#include <QFile>

using namespace oxlen;
using namespace oxlen::test;

namespace {

class AppStartupTest : public StartupTest {};

TEST_F(AppStartupTest, RestoresTheActiveSourceTheListTheSettingsAndTheWatchState) {
    const PlaylistProfile a = profileOf("a", PlaylistType::xtream, "http://panel.example");
    const PlaylistProfile b = profileOf("b", PlaylistType::xtream, "http://other.example");
    test::await(c().store().saveProfile(
        a, [] { return true; }, QString("u"), QString("p")));
    // The active source is deliberately second in the list: finding "a" in the session later shows
    // that it was not simply the first entry that got picked.
    c().store().saveSourceRegistry({b, a});
    storeCatalog("a", {test::item("x1", MediaKind::live,
                                  {.url = "oxlen-xtream://live/1.ts", .group = "G"})});  // nothing to refresh
    c().store().saveTheme("light");
    c().store().saveLanguage("de");
    c().store().saveWifiOnlyDownload(true);
    c().store().saveAutoRefreshInterval(12);
    c().store().saveRecent({"r1", "r2"});
    c().store().saveWatchedIds({"w1"});
    c().store().saveWatchlist({"l1"}, QString("a"));
    c().store().saveWatchSlotOwner("a");

    int heard = 0;
    QObject::connect(&c().state(), &ChangeNotifier::changed, [&] { ++heard; });
    start();

    EXPECT_TRUE(c().state().initialized());
    EXPECT_FALSE(c().state().initError());
    ASSERT_TRUE(c().session().profile());
    EXPECT_EQ(c().session().profile()->id, "a");
    EXPECT_EQ(c().registry().profiles().size(), 2);
    EXPECT_EQ(c().settings().themeMode(), ThemeMode::light);
    EXPECT_EQ(c().settings().languageCode(), "de");
    EXPECT_TRUE(c().downloadController().wifiOnly());
    EXPECT_TRUE(c().downloadController().isInitialized());
    EXPECT_EQ(c().favorites().recentIds(), (QStringList{"r1", "r2"}));
    EXPECT_EQ(c().favorites().watchedIds(), QStringList{"w1"});
    EXPECT_EQ(c().favorites().watchlistIds(), QStringList{"l1"});
    EXPECT_EQ(scheduler.intervalHours(), 12);
    // The scheduler is seeded from the profile's own update time, so the 12 hour interval counts
    // from the last real refresh and not from this start.
    EXPECT_EQ(scheduler.lastRefreshedAt(), std::optional<QDateTime>(a.updatedAt));
    EXPECT_GE(heard, 1);
}

TEST_F(AppStartupTest, TwoCallsInARowRunTheSequenceOnceAndBothSeeItEnd) {
    // The first run's catalog load refreshes the empty cache.
    FakeXtreamServer panel;
    panel.useCatalogFixtures();
    store(profileOf("a", PlaylistType::xtream, panel.server()), QString(FakeXtreamServer::kUser),
          QString(FakeXtreamServer::kPass));
    // Both calls are made before anything is awaited, so the second one meets a run in progress
    // and joins it. Two separate runs would show up below as a second panel request or a higher
    // busy generation.
    auto first = c().initialize();
    auto second = c().initialize();
    EXPECT_TRUE(c().startup().isRunning());
    test::await(first);
    test::await(second);
    EXPECT_TRUE(c().state().initialized());
    EXPECT_FALSE(c().startup().isRunning());
    // The futures can finish while the catalog is still loading, so the requests are counted only
    // after the loading flag has dropped.
    ASSERT_TRUE(waitUntil([&] { return !c().state().startupCatalogLoading(); }));
    EXPECT_EQ(panel.requestCount(""), 1);
    EXPECT_EQ(session().busyOperationGeneration(), 1);

    // A call after the run ended is a new run.
    test::await(c().initialize());
    ASSERT_TRUE(waitUntil([&] { return !c().state().startupCatalogLoading(); }));
    // The refreshed catalog is cached now: the second run shows it and asks the panel nothing.
    EXPECT_EQ(panel.requestCount(""), 1);
    EXPECT_EQ(session().busyOperationGeneration(), 1);
    EXPECT_FALSE(catalogIds().isEmpty());
    EXPECT_FALSE(c().state().initError());  // the downloads were not restored a second time
}

// Shows which error survives when several reads fail. The first batch reports a single error,
// chosen by its own read order: with "watched_ids" and "recent" both failing, "recent" is kept
// although it is listed second. The second batch collects its failures into one StartupReadsError,
// and that error is lost to the first batch's when both fail, as with "theme_mode" and
// "wifi_only_download".
TEST_F(AppStartupTest, AFailedReadEndsTheStartWithTheErrorOfItsBatchOrder) {
    const struct {
        const char* what;
        QStringList failing;
        QString expected;      // a part of the kept error's text
        std::size_t combined;  // failures the second batch's error carries (0: a single read's error)
    } cases[] = {
        {"the first failing read of the first batch", {"watched_ids", "recent"}, "recent", 0},
        {"a later read of the first batch", {"video_output"}, "video_output", 0},
        {"the second batch carries all its failures", {"auto_refresh_interval", "resume_preference"}, "", 2},
        {"both batches fail: the first one's error", {"wifi_only_download", "theme_mode"}, "theme_mode", 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        MemoryPreferencesStore prefs;
        make(&prefs);
        prefs.failReads = QSet<QString>(k.failing.begin(), k.failing.end());
        int heard = 0;
        QObject::connect(&c().state(), &ChangeNotifier::changed, [&] { ++heard; });

        test::await(c().initialize());

        EXPECT_FALSE(c().state().initialized());
        ASSERT_TRUE(c().state().initError());
        // A failed start tells listeners once, however many reads failed.
        EXPECT_EQ(heard, 1);
        if (k.combined) {
            try {
                // The state keeps the error as an exception pointer, so its type can be examined
                // only by throwing it again.
                std::rethrow_exception(c().state().initError());
            } catch (const StartupReadsError& e) {
                ASSERT_EQ(e.failures().size(), k.combined);
                // The failures come in the batch's read order, the reverse of how the case lists
                // them.
                EXPECT_TRUE(test::errorText(e.failures()[0]).contains("resume_preference"));
                EXPECT_TRUE(test::errorText(e.failures()[1]).contains("auto_refresh_interval"));
            } catch (...) {
                ADD_FAILURE() << "not the combined error";
            }
        } else {
            EXPECT_TRUE(test::errorText(c().state().initError()).contains(k.expected))
                << test::errorText(c().state().initError()).toStdString();
        }
        // In all four cases the start stops before the downloads are restored, which leaves that
        // restore to a later successful run.
        EXPECT_FALSE(c().downloadController().isInitialized());
    }
}

TEST_F(AppStartupTest, RetryRunsOnlyAfterAFailureAndClearsTheErrorAtOnce) {
    MemoryPreferencesStore prefs;
    make(&prefs);
    prefs.failReads = {"recent"};
    test::await(c().initialize());
    ASSERT_TRUE(c().state().initError());

    // While the retry runs, the error is gone already (the boot screen hides its panel).
    prefs.failReads.clear();
    // Counted after the failed start has settled, so the single step to before + 1 can come only
    // from the retry clearing the error.
    const qint64 before = c().state().changeCount();
    auto retry = c().retryInitialize();
    EXPECT_FALSE(c().state().initError());
    EXPECT_EQ(c().state().changeCount(), before + 1);
    // A retry while one runs does nothing.
    auto during = c().retryInitialize();
    // The refused retry returns a finished future at once and does not wait for the one in
    // progress, unlike a second initialize(), which ends together with the first.
    EXPECT_TRUE(during.isFinished());
    EXPECT_EQ(c().state().changeCount(), before + 1);
    test::await(retry);
    EXPECT_TRUE(c().state().initialized());
    EXPECT_FALSE(c().state().initError());

    // After a successful start it does nothing either.
    ASSERT_TRUE(waitUntil([&] { return !c().state().startupCatalogLoading(); }));
    const qint64 settled = c().state().changeCount();
    test::await(c().retryInitialize());
    // Gives a wrongly started run time to notify; comparing at once could miss a change that is
    // still queued.
    spin(std::chrono::milliseconds(20));
    EXPECT_EQ(c().state().changeCount(), settled);
}

TEST_F(AppStartupTest, ARunAfterTheDownloadsCameUpDoesNotRestoreThemAgain) {
    test::await(c().initialize());
    ASSERT_TRUE(c().state().downloadsInitialized());
    // The download controller refuses a second restore: a run that tried one would fail.
    test::await(c().initialize());
    EXPECT_FALSE(c().state().initError());
    EXPECT_TRUE(c().state().initialized());
}

TEST_F(AppStartupTest, WithoutAStoredSourceTheStartCompletesWithNothingToLoad) {
    start();
    EXPECT_TRUE(c().state().initialized());
    EXPECT_FALSE(c().state().isLoading());
    EXPECT_FALSE(c().session().profile());
    EXPECT_FALSE(c().state().catalogError());
    // The cleanup is scheduled even when there is no source. Its future exists only after a start
    // has set it up, hence the check before it is dereferenced.
    ASSERT_TRUE(c().startup().orphanSecretCleanup());
    test::await(*c().startup().orphanSecretCleanup());
    EXPECT_EQ(session().busyOperationGeneration(), 0);  // no refresh began
}

TEST_F(AppStartupTest, AnUnreadableSourceListIsReportedAndReplacedWithoutFailingTheStart) {
    RecordedStorageFailures failures;
    MemoryPreferencesStore prefs;
    make(&prefs);
    // An active source without a registry: the repair writes one, and that write is refused.
    test::await(
        c().store().saveProfile(profileOf("a", PlaylistType::xtream, "http://panel.example"), [] { return true; }));
    // Set after the profile is saved, so the refusal hits the repair during the start and not the
    // preparation of the test. The start goes on with an empty list and records the failure.
    prefs.refuseWrites = {"profiles_v1"};
    start();
    EXPECT_TRUE(c().state().initialized());
    EXPECT_FALSE(c().state().initError());
    EXPECT_TRUE(c().registry().profiles().isEmpty());
    EXPECT_TRUE(failures.codes.contains("storage_migration_failed")) << failures.codes.join(",").toStdString();
}

TEST_F(AppStartupTest, AnM3uAddressWithCredentialsMovesIntoTheKeyringBeforeTheWatchStateLoads) {
    const QString url = "http://iptv.example/get.php?username=ali&password=s3cret";
    store(profileOf("m", PlaylistType::m3u, url));
    storeCatalog("m", {test::item("m3u-v2-1", MediaKind::live,
                                  {.url = "http://iptv.example/1.ts", .group = "G"})});  // nothing to refresh
    start();
    // The keyring entry is named by the profile id and the kind of secret. It holds the complete
    // address, while the profile in the session must no longer contain the password.
    EXPECT_EQ(keyring.values.value("m:m3u_endpoint"), url);
    ASSERT_TRUE(c().session().profile());
    EXPECT_FALSE(c().session().profile()->endpoint.contains("s3cret"));
    EXPECT_EQ(c().favorites().sourceId(), std::optional<QString>("m"));
}

// ---- Orphaned secrets ----

TEST_F(AppStartupTest, OrphanedSecretsGoAfterTheFrameUnlessAnythingMayBeWritingThem) {
    const struct {
        const char* what;
        std::function<void(oxlen::AppCore&)> meanwhile;
        bool deleted;
    } cases[] = {
        {"nothing runs", [](oxlen::AppCore&) {}, true},
        {"a refresh or an add holds the busy flag", [](oxlen::AppCore& c) { c.session().setBusy(true); }, false},
        {"a source operation runs", [](oxlen::AppCore& c) { c.state().setSourceOperationCount(1); }, false},
        {"a reset runs", [](oxlen::AppCore& c) { c.session().enterReset(); }, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // The keyring and the frame belong to the fixture and outlive a case. Leftover entries
        // would blur the result, and a promise that has finished cannot be used to hold a second
        // frame.
        keyring.values.clear();
        frame = std::make_unique<QPromise<void>>();
        frame->start();
        holdFrame = true;
        make();
        store(profileOf("a", PlaylistType::xtream, "http://panel.example"), QString("u"), QString("p"));
        // A cached catalog: no start-up refresh holds the busy flag.
        storeCatalog("a", {test::item("x1", MediaKind::live, {.url = "oxlen-xtream://live/1.ts", .group = "G"})});
        test::await(c().store().saveM3uEndpoint("ghost", "http://old.example/list.m3u"));

        test::await(c().initialize());
        ASSERT_TRUE(c().startup().orphanSecretCleanup());
        EXPECT_TRUE(keyring.values.contains("ghost:m3u_endpoint"));  // not before the frame has ended
        k.meanwhile(c());
        frame->finish();
        test::await(*c().startup().orphanSecretCleanup());

        EXPECT_EQ(!keyring.values.contains("ghost:m3u_endpoint"), k.deleted);
        EXPECT_TRUE(keyring.values.contains("a:password"));
        // Once a process: a later start does not ask for the frame again.
        const int asked = frames;
        c().session().setBusy(false);
        test::await(c().initialize());
        EXPECT_EQ(frames, asked);
        // The operation count and the reset depth are put back so that the case leaves no activity
        // behind.
        c().state().setSourceOperationCount(0);
        if (c().session().resetDepth() > 0) c().session().exitReset();
    }
}

TEST_F(AppStartupTest, ACleanupFailureIsReportedAndNeverTouchesTheStart) {
    RecordedStorageFailures failures;
    store(profileOf("a", PlaylistType::xtream, "http://panel.example"), QString("u"), QString("p"));
    storeCatalog("a", {test::item("x1", MediaKind::live,
                                  {.url = "oxlen-xtream://live/1.ts", .group = "G"})});  // nothing to refresh
    test::await(c().store().saveM3uEndpoint("ghost", "http://old.example/list.m3u"));
    holdFrame = true;
    test::await(c().initialize());
    EXPECT_TRUE(c().state().initialized());
    // The delete is made to fail while the frame is held, when the start has already completed.
    // The cleanup's future still finishes normally: the failure reaches the storage failure record
    // and not the start's error.
    keyring.failDeletes = {"ghost:m3u_endpoint"};
    frame->finish();
    test::await(*c().startup().orphanSecretCleanup());
    EXPECT_FALSE(c().state().initError());
    EXPECT_TRUE(failures.codes.contains("storage_cleanup_failed")) << failures.codes.join(",").toStdString();
}

}  // namespace
