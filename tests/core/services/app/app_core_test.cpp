/*
 * Drives one AppCore and checks what it makes, which changes it tells, what it stores and what it
 * takes down. The fixture's cases change the session, the settings or the library, then read the
 * effect from the shared state, the timers, the scripted lifecycle and connectivity, the fake
 * servers or the files on disk. Manual time stands still until a case advances it, so a delayed
 * save or refresh shows as an armed timer. Futures and queued calls still need the Qt event loop
 * to run. A case that lends the controller a local object destroys the controller before that
 * object.
 */
#include "core/services/app/app_core.h"
#include "core/services/app/playback_urls.h"
#include "core/services/app/source_operations.h"

#include "core/net/connectivity.h"
#include "core/net/http_client.h"
#include "core/services/app/auto_refresh_scheduler.h"
#include "core/services/app/crash_reporting.h"
#include "core/services/app/downloads_facade.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/settings_controller.h"
#include "core/services/app/source_registry.h"
#include "core/services/downloads/download_controller.h"
#include "core/services/library/catalog_index.h"
#include "core/services/library/category_layout.h"
#include "core/services/library/detail_cache.h"
#include "core/services/library/extra_lists.h"
#include "core/services/library/favorites_controller.h"
#include "core/services/stalker/stb_vod_browser.h"
#include "core/services/storage/image_cache_service.h"
#include "core/services/storage/local_store.h"
#include "core/services/storage/sqlite_preferences_store.h"
#include "core/services/storage/startup_migrations.h"
#include "core/services/xtream/source_error.h"
#include "core/services/xtream/xtream_service.h"

#include "support/controller_environment.h"
#include "support/fake_http_server.h"
#include "support/fake_stalker_portal.h"
#include "support/fake_xtream_server.h"
#include "support/futures.h"
#include "support/heard_state_signals.h"
#include "support/manual_time.h"
#include "support/memory_preferences_store.h"
#include "support/memory_secure_store.h"
#include "support/qstring_printer.h"
#include "support/scripted_connectivity.h"
#include "support/source_profiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>

using namespace oxlen;
using K = ConnectionKind;

namespace {

PlaylistProfile source(const QString& id, const QString& name = {}, const QString& endpoint = {}) {
    return test::profileOf(id, PlaylistType::xtream, endpoint.isEmpty() ? "http://panel.example/" + id : endpoint,
                           name.isEmpty() ? std::nullopt : std::optional(name));
}

// A 1 by 1 GIF.
QByteArray tinyGif() {
    static const unsigned char gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                                        0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04,
                                        0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01,
                                        0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    // The data contains zero bytes, so the length is passed; without it the constructor would stop
    // at the first zero. The bytes are copied into the result.
    return QByteArray(reinterpret_cast<const char*>(gif), sizeof gif);
}

// One controller per case over SQLite preferences in a temporary folder, a keyring in memory, the
// fake HTTP server, manual time, scripted connectivity and a lifecycle the test tells.
class AppCoreTest : public ::testing::Test, protected test::ControllerEnvironment {
protected:
    AppCoreTest() { make(); }
    ~AppCoreTest() override { controller.reset(); }

    // Replaces the controller. The old one goes first, because a plain assignment would build the
    // new one while the old one still observes the same lifecycle and uses the same folder. A
    // store passed as prefs takes the place of the SQLite one and has to outlive the controller.
    void make(bool withScheduler = true, test::MemoryPreferencesStore* prefs = nullptr) {
        controller.reset();
        AppEnvironment env = environment();
        if (prefs) env.preferences = prefs->opener();
        controller = std::make_unique<oxlen::AppCore>(withScheduler ? &scheduler : nullptr, crashReporting, env);
    }
    oxlen::AppCore& c() { return *controller; }
    AppSession& session() { return c().session(); }
    // Switches the active source and starts a new profile generation, which makes ownership tokens
    // taken earlier invalid. Cases that need the services to catch up with the new source call
    // notify afterwards.
    void activate(const PlaylistProfile& profile) {
        session().setProfile(profile);
        session().bumpProfile();
    }

    test::FakeHttpServer server;
    // The first argument is the interval in hours; the cases that leave it alone read 0 back.
    // Clock and timers are the environment's manual ones.
    AutoRefreshScheduler scheduler{0, AutoRefreshScheduler::kDefaultRetryDelayMs, clock, timers};
    // Declared after the server and the scheduler, so it is destroyed before them even without the
    // explicit reset; it holds a pointer to the scheduler.
    std::unique_ptr<oxlen::AppCore> controller;
};

// The baseline for the cases that watch services appear: firstUse() tells which of the services
// made on demand exist, without making them. The one thing construction does leave outside the
// controller is its lifecycle observer.
TEST_F(AppCoreTest, ConstructionLoadsAndMakesNothingOnFirstUseBeforeItIsNeeded) {
    const auto made = c().firstUse();
    EXPECT_FALSE(made.catalogStore || made.extraLists || made.categoryLayout || made.serverClock || made.stalker);
    EXPECT_FALSE(c().state().initialized());
    EXPECT_FALSE(c().state().isLoading());
    EXPECT_FALSE(c().state().catalogError());
    EXPECT_FALSE(c().state().initError());
    EXPECT_EQ(c().state().changeCount(), 0);
    EXPECT_FALSE(c().session().profile());
    EXPECT_TRUE(c().profiles().isEmpty());
    EXPECT_EQ(timers.armedCount(), 0);
    EXPECT_EQ(connectivity.listening(), 0);
    EXPECT_EQ(lifecycle.observerCount(), 1);
}

TEST_F(AppCoreTest, EveryNotificationCountsAndTheFirstMakesTheLayoutAndTheLists) {
    int heard = 0;
    QObject::connect(&c().state(), &ChangeNotifier::changed, [&] { ++heard; });
    // All domains in one call are still a single notification, so the count and the signal each
    // rise by one and not by one per domain.
    c().notify(AppState::kAllDomains);
    EXPECT_EQ(c().state().changeCount(), 1);
    EXPECT_EQ(heard, 1);
    EXPECT_TRUE(c().firstUse().categoryLayout);
    EXPECT_TRUE(c().firstUse().extraLists);
    // Only the address is kept, to compare with the object returned after the second notification.
    CategoryLayout* layout = &c().categoryLayout();
    c().notify(AppState::kAllDomains);
    EXPECT_EQ(c().state().changeCount(), 2);
    EXPECT_EQ(heard, 2);
    EXPECT_EQ(&c().categoryLayout(), layout);  // made once, never replaced
}

// The layout and the lists exist before the source changes, so the case shows that existing
// objects are reloaded and not just filled when they are made.
TEST_F(AppCoreTest, TheNextNotificationAfterASourceChangeLoadsThatSourcesLayoutAndLists) {
    // Stored under source a before it is active: movies are ordered B, A, and A is hidden.
    c().store().saveCategoryLayout("a",
                                   CategoryLayout::encode({{MediaKind::movie, KindCategoryLayout({"B", "A"}, {"A"})}}));
    c().store().saveExtraLists("a", R"({"v":1,"lists":[{"id":"l1","name":"Akşam","ids":["x"],"createdAt":1}]})");
    // With no active source this makes the layout and the lists but loads nothing for them, as the
    // next assertion requires.
    c().notify(AppDomain::layout | AppDomain::lists);
    ASSERT_TRUE(c().categoryLayout().layouts().empty());
    activate(source("a"));
    c().notify(AppDomain::source);  // whoever changed the source, the next notification catches it up
    // The load is not finished when notify returns, so the result is waited for; the lists are
    // waited for separately below.
    ASSERT_TRUE(test::waitUntil([&] { return !c().categoryLayout().layouts().empty(); }));
    EXPECT_TRUE(c().categoryLayout().isHidden(MediaKind::movie, "A"));
    ASSERT_TRUE(test::waitUntil([&] { return !c().extraLists().lists().isEmpty(); }));
    EXPECT_EQ(c().extraLists().lists().first().name, "Akşam");
}

// Each operation tells the domains it changed, and `changed` once per notification.
TEST_F(AppCoreTest, EachOperationTellsExactlyTheDomainsItChanged) {
    const PlaylistProfile active = source("a");
    // Source b is registered but not active, so that one of the cases can rename a source other
    // than the current one.
    c().registry().assign({active, source("b")});
    test::await(c().store().saveProfile(
        active, [] { return true; }, QStringLiteral("user"), QStringLiteral("pass")));
    activate(active);
    c().notify(AppDomain::source);
    // Waits until the lists of source a are loaded. A load still under way could tell its own
    // change later and be recorded against one of the cases.
    ASSERT_TRUE(test::waitUntil([&] { return c().extraLists().knownIdsOf("a", {}).has_value(); }));
    MediaItemData data;
    data.id = QStringLiteral("m1");
    data.name = QStringLiteral("Film");
    data.kind = MediaKind::movie;
    data.group = QStringLiteral("Aksiyon");
    data.url = QStringLiteral("oxlen-xtream://movie/1.mp4");
    const MediaItemPtr movie = makeItem(data);
    // The operations below work on this one movie and its group, so it has to be in the catalog
    // first.
    c().catalogIndex().apply(MediaList{movie});

    // Made only now, so the notifications of the set-up are not recorded.
    test::HeardStateSignals heard(c().state());

    // The cases run in this order on the same controller, and what one changes is there for the
    // next. The expected names are in the order heard: first the signal of the domain, then the
    // general one. The last case asks for the source that is already active, which is refused and
    // tells nothing.
    const struct {
        const char* what;
        std::function<void()> run;
        std::vector<std::string> expected;
    } cases[] = {
        {"a setting", [&] { test::await(c().settings().setTheme(ThemeMode::light)); }, {"settings", "changed"}},
        {"a watched mark",
         [&] { test::await(c().library().markWatched(*movie, std::nullopt)); },
         {"watchState", "changed"}},
        {"a new user list",
         [&] { (void)test::await(c().library().createExtraList(QStringLiteral("Akşam"))); },
         {"lists", "changed"}},
        {"a hidden group",
         [&] { test::await(c().library().setCategoryLayout(MediaKind::movie, {"Aksiyon"}, {"Aksiyon"})); },
         {"layout", "changed"}},
        {"an inactive source renamed",
         [&] {
             EXPECT_EQ(test::await(c().sources().renameSource("b", QStringLiteral("Yeni"))),
                       SourceRenameResult::renamed);
         },
         {"source", "changed"}},
        {"the artwork cache cleared",
         [&] { test::await(c().downloads().clearImageCache()); },
         {"downloads", "changed"}},
        {"the live output remembered",
         [&] {
             // The token is taken just before the call, so it belongs to the active source, and
             // the choice ends up in that source's profile.
             test::await(c().playback().rememberLiveOutputTs(c().playback().createOwnershipToken()));
             EXPECT_EQ(session().profile()->liveOutput, QStringLiteral("ts"));
         },
         {"source", "changed"}},
        {"a refused switch", [&] { (void)test::await(c().sources().switchSource("a")); }, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Cleared before each operation, so the names heard belong to this case alone.
        heard.names.clear();
        k.run();
        test::spin(std::chrono::milliseconds(10));  // nothing more follows
        EXPECT_EQ(heard.names, k.expected);
    }
}

// profiles() lays the active profile over the registry: an entry with the same id is replaced in
// its place, and one the registry lacks is added at the end. With a, b, c registered and b active
// as "Renamed", the order stays a, b, c and only the name of b changes.
TEST_F(AppCoreTest, ProfilesShowTheRegistryWithTheActiveProfilesCurrentVersion) {
    const struct {
        const char* what;
        QList<PlaylistProfile> registry;
        std::optional<PlaylistProfile> active;
        QStringList expected;
    } cases[] = {
        {"no active source", {source("a"), source("b")}, std::nullopt, {"a:Kaynak a", "b:Kaynak b"}},
        {"the active entry in its place, with its current name",
         {source("a"), source("b"), source("c")},
         source("b", "Renamed"),
         {"a:Kaynak a", "b:Renamed", "c:Kaynak c"}},
        {"an active source the registry lacks comes last",
         {source("a"), source("b")},
         source("x"),
         {"a:Kaynak a", "b:Kaynak b", "x:Kaynak x"}},
        {"only the active source", {}, source("x"), {"x:Kaynak x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The loop variable hides the accessor c(), so the accessor is reached through this.
        this->c().registry().assign(c.registry);
        session().setProfile(c.active);
        EXPECT_EQ(test::entries(this->c().profiles()), c.expected);
    }
}

// The migration has to change three places together: the keyring gets the full address, while the
// registry entry and the active profile keep one without the password.
TEST_F(AppCoreTest, TheCredentialMigrationMasksTheSourceInTheListTheScreensShow) {
    PlaylistProfile playlist = source("m", "Liste", "http://iptv.example/get.php?username=ali&password=s3cret");
    playlist.type = PlaylistType::m3u;
    const PlaylistProfile other = source("x");
    test::await(c().store().saveProfile(playlist, [] { return true; }));
    // The registry is set both in the store and in memory, and the profile is made active below,
    // so each place starts with the unmasked address.
    c().store().saveSourceRegistry({other, playlist});
    c().registry().assign({other, playlist});
    activate(playlist);
    // The migrations and the catalog store appear together: the two flags agree before the first
    // use, and both are set after it.
    EXPECT_TRUE(c().firstUse().catalogStore == c().firstUse().migrations);

    test::await(c().migrations().migrateM3uCredentials(playlist));

    EXPECT_TRUE(c().firstUse().migrations && c().firstUse().catalogStore);
    // Masking must not lose anything: the address read back through the sources facade is the
    // complete original one.
    EXPECT_EQ(test::await(c().sources().getM3uEndpoint("m")), std::optional<QString>(playlist.endpoint));
    // The registry's own entry is masked as well, not only the active copy laid over it.
    ASSERT_TRUE(c().registry().byId("m"));
    EXPECT_FALSE(c().registry().byId("m")->endpoint.contains("s3cret"));
    for (const PlaylistProfile& shown : c().profiles()) EXPECT_FALSE(shown.endpoint.contains("s3cret")) << shown.id;
    EXPECT_EQ(test::entries(c().profiles()), (QStringList{"x:Kaynak x", "m:Liste"}));
}

// What a missing secret looks like differs by kind: empty strings for credentials, no value for a
// playlist address and an empty string for a portal address. Callers cannot tell a missing portal
// from an empty one by the result.
TEST_F(AppCoreTest, StoredSecretsAreReadBackAndAbsentOnesAreEmpty) {
    test::await(c().store().saveProfile(
        source("x"), [] { return true; }, QString("user"), QString("pass")));
    test::await(c().store().saveM3uEndpoint("m", "http://m3u.example/get.php?username=u&password=p"));
    test::await(c().store().saveStbProfile(
        source("s"), [] { return true; }, "00:1A:79:00:00:01", "http://portal.example/c/"));

    const SourceCredentials x = test::await(c().sources().getCredentials("x"));
    EXPECT_EQ(x.username, "user");
    EXPECT_EQ(x.password, "pass");
    EXPECT_EQ(test::await(c().sources().getM3uEndpoint("m")), "http://m3u.example/get.php?username=u&password=p");
    EXPECT_EQ(test::await(c().sources().getStbPortal("s")), "http://portal.example/c/");

    const SourceCredentials none = test::await(c().sources().getCredentials("ghost"));
    EXPECT_TRUE(none.username.isEmpty() && none.password.isEmpty());
    EXPECT_EQ(test::await(c().sources().getM3uEndpoint("ghost")), std::nullopt);
    EXPECT_EQ(test::await(c().sources().getStbPortal("ghost")), "");

    keyring.unavailable = true;  // the store's failure reaches the caller
    // The call itself still returns a future; the error is kept in it and thrown by
    // waitForFinished(), so a broken keyring is not mistaken for a missing secret.
    auto failed = c().sources().getStbPortal("s");
    ASSERT_TRUE(test::waitFor(failed));
    EXPECT_THROW(failed.waitForFinished(), SecureStoreError);
}

// A download is foreign when it names an owner other than the active source, and also when it
// names one while no source is active. A download without an owner is not foreign.
TEST_F(AppCoreTest, ForeignDownloadOwnersAndPlaybackTokens) {
    const struct {
        std::optional<QString> active;
        std::optional<QString> owner;
        bool foreign;
    } cases[] = {
        {std::nullopt, std::nullopt, false}, {std::nullopt, QString("a"), true}, {QString("a"), std::nullopt, false},
        {QString("a"), QString("a"), false}, {QString("a"), QString("b"), true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE((k.active.value_or("-") + " / " + k.owner.value_or("-")).toStdString());
        // Only the profile is replaced and no generation is started, so the result depends on the
        // two ids alone.
        session().setProfile(k.active ? std::optional(source(*k.active)) : std::nullopt);
        EXPECT_EQ(c().playback().isForeignDownloadOwner(k.owner), k.foreign);
        // For a foreign owner the token carries generation -1 and the owner's id, for example -1
        // and "b" while a is active, and validation refuses it. For the other rows the token is
        // valid at once.
        const OwnershipToken token = c().playback().createPlaybackOwnershipToken(k.owner);
        EXPECT_EQ(c().playback().validateOwnershipToken(token), !k.foreign);
        if (k.foreign) {
            // The foreign rows of the table all have an owner, so the dereference is valid here.
            EXPECT_EQ(token, (OwnershipToken{-1, *k.owner}));
        }
    }
}

// A token is tied to the generation as well as to the id. onA is taken in the first generation of
// a; two more switches follow, so it stays invalid although a is active again.
TEST_F(AppCoreTest, TokensValidateUntilTheActiveSourceIsReplaced) {
    // Having no source is a state of its own that a token can stand for; it ends when the first
    // source becomes active.
    const OwnershipToken none = c().playback().createOwnershipToken();
    EXPECT_TRUE(c().playback().validateOwnershipToken(none));
    activate(source("a"));
    EXPECT_FALSE(c().playback().validateOwnershipToken(none));
    const OwnershipToken onA = c().playback().createOwnershipToken();
    activate(source("b"));
    activate(source("a"));  // the same id again is another generation
    EXPECT_FALSE(c().playback().validateOwnershipToken(onA));
    EXPECT_TRUE(c().playback().validateOwnershipToken(c().playback().createOwnershipToken()));
}

// Each row sets up a state in which the refresh is due and tells the controller of a resume. Of
// the five rows only the last starts a refresh; the start-up row leaves it pending, and the busy
// row arms a retry. Delays are in milliseconds, so 900'000 is the 900 s of the busy row.
TEST_F(AppCoreTest, AResumeRunsTheDueHandlerWhichFollowsTheControllersState) {
    const struct {
        const char* what;
        std::optional<PlaylistProfile> active;
        bool busy;
        bool startupLoading;
        int runs;
        bool pending;
        std::vector<int> armed;  // the scheduler's timers afterwards
    } cases[] = {
        {"no active source: nothing", std::nullopt, false, false, 0, false, {0}},
        {"a local file: nothing", source("f", {}, "local-file"), false, false, 0, false, {0}},
        {"the start-up catalog load runs: held", source("a"), false, true, 0, true, {0}},
        {"busy: tried again in 900 s", source("a"), true, false, 0, false, {900'000}},
        {"otherwise: the automatic refresh", source("a"), false, false, 1, false, {0}},
    };
    test::FakeXtreamServer panel;
    panel.useCatalogFixtures();
    // Copied, not referenced, because the endpoint of the row is replaced by the address of the
    // fake panel below.
    for (auto k : cases) {
        SCOPED_TRACE(k.what);
        // A new controller per row starts with its busy generation at 0, so the number of runs can
        // be compared directly.
        make();
        // A local file keeps its endpoint, since that value is what marks it as one; replacing it
        // would turn the row into an ordinary source.
        if (k.active && k.active->endpoint != kLocalFileEndpoint) {
            k.active->endpoint = panel.server();
            // The refresh reads the credentials from the keyring under the source's id, so they
            // are put there directly.
            keyring.values.insert(k.active->id + ":username", test::FakeXtreamServer::kUser);
            keyring.values.insert(k.active->id + ":password", test::FakeXtreamServer::kPass);
        }
        // The panel lives through all rows and its count keeps growing, so each row compares with
        // the count at its own start.
        const int asked = panel.requestCount("");
        scheduler.setInterval(6, false);
        // No earlier refresh is known, so with a 6 hour interval one is due at once.
        scheduler.seedLastRefreshedAt(std::nullopt);
        scheduler.start([this] { c().onAutoRefreshDue(); });  // as start-up will
        session().setProfile(k.active);
        // Sets the flag without beginning an operation: the generation stays 0, as the busy row
        // expects.
        session().setBusy(k.busy);
        c().state().setStartupCatalogLoading(k.startupLoading);
        test::await(lifecycle.tell(AppLifecycleState::resumed));
        // A refresh begins a busy operation at once.
        EXPECT_EQ(session().busyOperationGeneration(), k.runs);
        EXPECT_EQ(c().state().autoRefreshPending(), k.pending);
        EXPECT_EQ(timers.armedDelays(), k.armed);
        if (k.runs) {
            // The resume ends before the refresh it began, so the catalog and the time of the
            // refresh can be checked only once the session is idle.
            ASSERT_TRUE(test::waitUntil([&] { return !session().busy(); }));
            EXPECT_EQ(panel.requestCount(""), asked + 1);
            EXPECT_EQ(scheduler.lastRefreshedAt(), std::optional(clock.now()));  // a full interval from now
            EXPECT_FALSE(c().catalogIndex().items()->empty());
        } else {
            EXPECT_EQ(panel.requestCount(""), asked);
        }
        // The scheduler belongs to the fixture and is used by the next row too, so its timers must
        // not be carried over.
        scheduler.clearSchedule();
    }
}

// The counterpart of the table above: the last refresh is set to now, so a resume finds nothing
// due until 6 hours of manual time have passed.
TEST_F(AppCoreTest, AResumeWhenNothingIsDueRunsNothing) {
    scheduler.setInterval(6, false);
    scheduler.seedLastRefreshedAt(clock.now());
    scheduler.start([this] { c().onAutoRefreshDue(); });
    activate(source("a"));
    test::await(lifecycle.tell(AppLifecycleState::resumed));
    EXPECT_EQ(session().busyOperationGeneration(), 0);  // no refresh began
    timers.advance(std::chrono::hours(6));              // the scheduler's own timer reaches the same handler
    EXPECT_EQ(session().busyOperationGeneration(), 1);
    // Still busy right after the timer fired: the refresh has begun but needs the event loop to go
    // on.
    EXPECT_TRUE(session().busy());
}

TEST_F(AppCoreTest, OnlyPauseAndQuitFlushAndNeitherMakesThePortalService) {
    // Both states go to the same controller, which shows that neither of them makes the portal
    // browser.
    for (AppLifecycleState state : {AppLifecycleState::inactive, AppLifecycleState::hidden}) {
        test::await(lifecycle.tell(state));
        EXPECT_FALSE(c().firstUse().stbVod);
    }
    for (AppLifecycleState state : {AppLifecycleState::paused, AppLifecycleState::detached}) {
        // A new controller per state, because the services made by the first flush would hide
        // whether the second state makes them too.
        make();
        test::await(lifecycle.tell(state));
        EXPECT_TRUE(c().firstUse().stbVod);  // made to flush, with nothing to save
        EXPECT_TRUE(c().firstUse().detailCache);
        EXPECT_TRUE(c().firstUse().catalogStore);
        // The browser is made for the flush without the portal service, so pausing an app that
        // uses no portal does not set one up.
        EXPECT_FALSE(c().firstUse().stalker);
        EXPECT_EQ(session().busyOperationGeneration(), 0);  // no refresh began
    }
}

TEST_F(AppCoreTest, APauseSavesLoadedSeriesEpisodesAtOnceInsteadOf2sLater) {
    test::FakeXtreamServer panel;
    test::FakeXtreamServer::Reply info;
    info.body = R"({"episodes":{"1":[{"id":"77","title":"E 77","container_extension":"mkv"}]}})";
    // The reply is tied to series_id 7, the number in the id "series-7" of the item below; it
    // holds one season with one episode, 77.
    panel.setReplyFor("get_series_info", "series_id", "7", info);
    PlaylistProfile account = source("x", "Panel", panel.server());
    // The account's user name and password exist only in the keyring, where the request for the
    // episodes gets them from.
    keyring.values.insert("x:username", test::FakeXtreamServer::kUser);
    keyring.values.insert("x:password", test::FakeXtreamServer::kPass);
    activate(account);
    MediaItemData show;
    show.id = QStringLiteral("series-7");
    show.name = QStringLiteral("Show");
    show.kind = MediaKind::series;
    const MediaItemPtr series = makeItem(show);
    c().catalogIndex().apply(MediaList{series});

    // Nothing is cached before the load, so the cached result seen afterwards comes from it.
    EXPECT_FALSE(c().library().cachedSeriesEpisodes(*series));
    // The screens' path: the library facade over the controller's detail cache.
    const MediaList episodes = test::await(c().library().loadSeriesEpisodes(series));
    ASSERT_EQ(episodes.size(), 1);
    ASSERT_TRUE(c().library().cachedSeriesEpisodes(*series));
    EXPECT_EQ(c().library().cachedSeriesEpisodes(*series)->front(), episodes.front());
    const QString file = QDir(folders.support).filePath(LocalStore::catalogFileName("x"));
    // Time is manual, so this holds however slowly the test runs: the save cannot happen until the
    // timers are advanced or something flushes it.
    EXPECT_FALSE(QFile::exists(file));  // the save waits its 2 s

    // Waiting for the lifecycle call includes the flush, so the file can be read directly
    // afterwards.
    test::await(lifecycle.tell(AppLifecycleState::paused));
    ASSERT_TRUE(QFile::exists(file));
    QFile stored(file);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray text = stored.readAll();
    // The panel's episode id 77 is stored as "episode-77". The password must not reach the catalog
    // file, not even as part of an episode address.
    EXPECT_TRUE(text.contains("episode-77"));
    EXPECT_FALSE(text.contains(test::FakeXtreamServer::kPass));
}

// The same rule for the portal browser, which has its own delayed save: a pause writes the pages
// loaded so far and cancels the timer that would have written them.
TEST_F(AppCoreTest, APauseSavesThePortalPagesAtOnceInsteadOf2sLater) {
    test::FakeStalkerPortal portal;
    portal.setData("vod", "get_categories", R"([{"id":"5","title":"Action"}])");
    // One category with three numbered items is enough to give the browser something to save;
    // series have no categories.
    portal.setPagedList("vod", "get_ordered_list", {test::FakeStalkerPortal::numberedItems(3, "m"), 10});
    portal.setData("series", "get_categories", R"([])");
    PlaylistProfile p1 = source("p1");
    p1.type = PlaylistType::stb;
    // A portal source is identified by its portal address and MAC, and both are read from the
    // keyring under the source's id.
    keyring.values.insert("p1:stb_portal", portal.portal("/stalker_portal/c/"));
    keyring.values.insert("p1:stb_mac", QString::fromLatin1(test::FakeStalkerPortal::kMac));
    activate(p1);

    c().stbVod().start("p1");
    // Looks for the browser's own delay among the armed timers, since other services may have
    // armed theirs as well.
    const auto persistArmed = [&] {
        const auto delays = timers.armedDelays();
        return std::find(delays.begin(), delays.end(), StbVodBrowser::kPersistDelayMs) != delays.end();
    };
    ASSERT_TRUE(test::waitUntil(persistArmed));
    const QString file = folders.support + "/catalog_p1.json";
    EXPECT_FALSE(QFile::exists(file));

    test::await(lifecycle.tell(AppLifecycleState::paused));
    EXPECT_TRUE(QFile::exists(file));
    // The flush took the place of the waiting save, so nothing is left to write the same pages a
    // second time.
    EXPECT_FALSE(persistArmed());
    // Read back through the store, so the file is shown to be a catalog that loads, with the three
    // items of the portal.
    const MediaList stored = test::await(c().store().loadCatalog("p1"));
    EXPECT_EQ(stored.size(), 3u);
    c().stbVod().stop();
}

TEST_F(AppCoreTest, TheApplicationsQuitWaitsForTheControllersFlushes) {
    // The fixture's controller observes the scripted lifecycle and has to go before one is built
    // over the Qt source.
    controller.reset();
    QtAppLifecycleSource platform(timers);
    AppEnvironment env = environment();
    env.lifecycle = &platform;
    controller = std::make_unique<oxlen::AppCore>(&scheduler, crashReporting, env);
    // The call returns only when the observers are done or the limit is reached, and its result
    // tells which of the two ended the wait.
    EXPECT_TRUE(platform.onAboutToQuit());  // ended before the limit, not cut off by it
    EXPECT_EQ(platform.state(), AppLifecycleState::detached);
    // The timer of the limit is disarmed too, not only those of the controller.
    EXPECT_EQ(timers.armedCount(), 0);
    controller.reset();
    EXPECT_EQ(platform.observerCount(), 0);
}

// The main loop has ended at quit: only what the quit's own loop runs reaches the database, and
// the watch state, the user lists and the layout each store one write per turn of the loop.
TEST_F(AppCoreTest, TheQuitStoresEveryQueuedWatchStateListAndLayoutWrite) {
    // The number of queued writes rises from 1 to 6, so a quit loop that runs too few turns fails.
    // Resume positions are read without a source id from a database the rounds share, so the
    // rounds must go upwards: what is left from an earlier one is then among the expected names.
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        controller.reset();
        QtAppLifecycleSource platform(timers);
        AppEnvironment env = environment();
        env.lifecycle = &platform;
        controller = std::make_unique<oxlen::AppCore>(&scheduler, crashReporting, env);
        // Lists and layouts are stored per source, so a new id in each round keeps them apart from
        // those of earlier rounds.
        const QString id = "q" + QString::number(n);
        activate(source(id));

        QStringList positions, lists, hidden;
        // The futures are dropped on purpose, so the writes are still queued when the quit begins.
        // Each layout save carries all the groups so far: with n = 3 the last one hides Grup 1 to
        // Grup 3, and that one has to win.
        for (int i = 1; i <= n; ++i) {
            positions.append("movie-" + QString::number(i));
            lists.append("Liste " + QString::number(i));
            hidden.append("Grup " + QString::number(i));
            (void)c().favorites().saveResumePosition(positions.last(), 60000 * i, false);
            (void)c().extraLists().create(lists.last());
            (void)c().categoryLayout().save(MediaKind::live, hidden, hidden);
        }
        // A wait that never ends fails the case instead of holding the run: the limit's timer
        // is manual.
        QTimer giveUp;
        giveUp.setSingleShot(true);
        // Advancing the manual timers by the limit makes the quit stop waiting and return false,
        // which the expectation below reports.
        QObject::connect(&giveUp, &QTimer::timeout, [&] { timers.advance(QtAppLifecycleSource::kQuitLimit); });
        // Ten seconds of real time, measured by a QTimer that fires inside the loop the quit runs.
        giveUp.start(10000);
        EXPECT_TRUE(platform.onAboutToQuit());
        controller.reset();  // nothing runs after the quit's loop

        // Opened anew after the controller is gone, so the checks see what reached the disk and
        // nothing held in memory.
        const std::shared_ptr<PreferencesStore> disk =
            SqlitePreferencesStore::open(QDir(folders.support).filePath(SqlitePreferencesStore::fileName()));
        // The function keeps its own shared pointer, so the database stays open as long as the
        // store can ask for it.
        LocalStore stored([disk]() -> PreferencesStore& { return *disk; }, keyring, folders);
        QStringList resumed;
        for (const auto& [item, position] : stored.loadResumePositions()) resumed.append(item);
        // The comparison includes the order. The numbers have one digit, so sorting by name and
        // order of saving give the same list.
        EXPECT_EQ(resumed, positions);
        QStringList names;
        for (const SavedList& list : ExtraLists::decode(stored.loadExtraLists(id)).lists) names.append(list.name);
        EXPECT_EQ(names, lists);
        const CategoryLayouts layouts = CategoryLayout::decode(stored.loadCategoryLayout(id));
        // Checked first because at() throws when the kind is missing, which would hide the actual
        // reason for the failure.
        ASSERT_TRUE(layouts.contains(MediaKind::live));
        EXPECT_EQ(layouts.at(MediaKind::live).hiddenNames(), hidden);
    }
}

// The same quit with three settings changed over and over; for each of them the value stored must
// be the last one set.
TEST_F(AppCoreTest, TheQuitStoresEveryQueuedSettingsChange) {
    const QString languages[] = {"tr", "en", "de"};
    const QString preferences[] = {"always", "never", "ask"};
    // Each round queues three changes per step, from 3 in the first round to 72 in the last.
    for (int n : {1, 2, 3, 6, 12, 24}) {
        SCOPED_TRACE(n);
        controller.reset();
        QtAppLifecycleSource platform(timers);
        AppEnvironment env = environment();
        env.lifecycle = &platform;
        controller = std::make_unique<oxlen::AppCore>(&scheduler, crashReporting, env);
        for (int i = 0; i < n; ++i) {
            (void)c().settings().setLanguage(languages[i % 3]);
            (void)c().settings().setResumePreference(preferences[i % 3]);
            (void)c().settings().setAutoNextEpisode(i % 2 == 0);
        }
        // The same way out as in the case before: after ten real seconds the manual limit is made
        // to pass and the expectation on the quit fails.
        QTimer giveUp;
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, [&] { timers.advance(QtAppLifecycleSource::kQuitLimit); });
        giveUp.start(10000);
        EXPECT_TRUE(platform.onAboutToQuit());
        controller.reset();

        const std::shared_ptr<PreferencesStore> disk =
            SqlitePreferencesStore::open(QDir(folders.support).filePath(SqlitePreferencesStore::fileName()));
        LocalStore stored([disk]() -> PreferencesStore& { return *disk; }, keyring, folders);
        // The last step has i = n - 1. With n = 2 that is 1, which gives "en", "never" and false;
        // with n = 3 it is 2, which gives "de", "ask" and true.
        EXPECT_EQ(stored.loadLanguage(), languages[(n - 1) % 3]);
        EXPECT_EQ(stored.loadResumePreference(), preferences[(n - 1) % 3]);
        EXPECT_EQ(stored.loadAutoNextEpisode(), (n - 1) % 2 == 0);
    }
}

// The scheduler is optional. Without one a resume must not start a refresh, and a new interval is
// still saved for later.
TEST_F(AppCoreTest, WithoutASchedulerResumeWorksAndTheIntervalIsOnlyStored) {
    make(/*withScheduler=*/false);
    activate(source("a"));
    test::await(lifecycle.tell(AppLifecycleState::resumed));
    test::await(c().settings().setAutoRefreshInterval(12));
    EXPECT_EQ(c().store().loadAutoRefreshInterval(), 12);
    // The fixture's scheduler was not given to this controller, so the stored 12 must not show up
    // in it.
    EXPECT_EQ(scheduler.intervalHours(), 0);
    EXPECT_EQ(timers.armedCount(), 0);
    EXPECT_EQ(session().busyOperationGeneration(), 0);  // no refresh began
}

TEST_F(AppCoreTest, SettingsReachTheSchedulerTheDownloadsAndTheCrashHook) {
    // Accepts each event and reports it as sent at once, so crash reporting has a backend to be
    // enabled with.
    class Recording final : public CrashReportingBackend {
    public:
        QFuture<void> captureEvent(const CrashEvent&) override { return readyVoid(); }
        // A promise that is started and finished before its future is handed out, so waiting for
        // it returns immediately.
        static QFuture<void> readyVoid() {
            QPromise<void> p;
            p.start();
            p.finish();
            return p.future();
        }
    } backend;
    // Holds a pointer to the backend, which is declared before it and so outlives it.
    CrashReporting active(clock, &backend);
    controller.reset();
    controller = std::make_unique<oxlen::AppCore>(&scheduler, active, environment());
    // Reporting has to be running first, otherwise switching it off through the settings would
    // show nothing.
    test::await(active.start([] { return true; }));
    ASSERT_TRUE(active.isEnabled());

    // The handler does nothing, because only the interval and the armed timer matter here.
    scheduler.start([] {});
    test::await(c().settings().setAutoRefreshInterval(12));
    EXPECT_EQ(scheduler.intervalHours(), 12);
    EXPECT_TRUE(scheduler.isActive());  // re-armed for the new interval

    test::await(c().settings().setWifiOnlyDownload(true));
    EXPECT_TRUE(c().downloadController().wifiOnly());
    // Downloads limited to Wi-Fi need to know the kind of connection, so switching this on starts
    // the one listener.
    EXPECT_EQ(connectivity.listening(), 1);

    test::await(c().settings().setCrashReportingEnabled(false));
    EXPECT_FALSE(active.isEnabled());
    controller.reset();  // before the hook it was given
}

// A setting whose write fails goes back to its old value, and the scheduler does not hear of the
// new one.
TEST_F(AppCoreTest, TheSettingsSaveToThePreferencesAndARefusedSaveRollsBack) {
    test::MemoryPreferencesStore prefs;
    make(true, &prefs);
    // Refuses this one key, so the failure comes from the write itself while the rest of the store
    // works.
    prefs.refuseWrites.insert("auto_refresh_interval");
    auto refused = c().settings().setAutoRefreshInterval(6);
    // waitFor only tells that the future has ended, which a failure does as well; the error comes
    // out of waitForFinished().
    ASSERT_TRUE(test::waitFor(refused));
    EXPECT_ANY_THROW(refused.waitForFinished());
    EXPECT_EQ(c().settings().autoRefreshInterval(), 0);
    EXPECT_EQ(scheduler.intervalHours(), 0);  // the callback follows only a stored change
    // The controller uses the local store, which is gone when this function ends.
    controller.reset();
}

// No source is active, so the resolver behind the download controller has nothing to turn the
// internal address into. The failure arrives through the future as a SourceError with a code for
// the program and a message for the user.
TEST_F(AppCoreTest, DownloadAddressesComeFromTheControllersResolverWhichServesNoneYet) {
    MediaItemData data;
    data.id = "m1";
    data.name = "Film";
    data.kind = MediaKind::movie;
    data.url = "oxlen-xtream://movie/1";
    auto resolved = c().downloadController().resolveMediaUrl(std::make_shared<const MediaItem>(MediaItem(data)));
    ASSERT_TRUE(test::waitFor(resolved));
    try {
        resolved.waitForFinished();
        ADD_FAILURE() << "resolved";
    } catch (const SourceError& e) {
        EXPECT_EQ(e.code(), "sourceUnavailable");
        EXPECT_EQ(e.message(), "Yayın kaynağı artık kullanılamıyor.");
    }
}

// Offline means that a check succeeded and reported no connection. An empty answer and a failed
// check both count as online, so a faulty check does not stop requests from being tried.
TEST_F(AppCoreTest, TheXtreamClientAsksTheConnectivityWhetherTheDeviceIsOffline) {
    const struct {
        ConnectionKinds kinds;
        bool failChecks;
        bool offline;
    } cases[] = {
        {{K::none}, false, true},
        {{K::wifi}, false, false},
        {{}, false, false},
        {{K::none}, true, false},  // a check that fails tells nothing
    };
    // The loop calls this function, and calling an empty one would throw instead of failing the
    // check clearly.
    ASSERT_TRUE(c().xtream().offlineProbe());
    for (const auto& k : cases) {
        connectivity.current = k.kinds;
        connectivity.failChecks = k.failChecks;
        // The first pair of parentheses fetches the function, the second runs the check with the
        // kinds set for this row.
        EXPECT_EQ(test::await(c().xtream().offlineProbe()()), k.offline);
    }
}

// The full path of a failed picture: the cache reports the failure, the watcher starts listening,
// and the connection's return makes the cache forget the failure so that the next load asks the
// server again.
TEST_F(AppCoreTest, AnArtworkFailureArmsTheWatcherAndTheReturningConnectionFetchesItAgain) {
    std::atomic<bool> found = false;  // read on the server's thread
    server.route({"/poster.gif", {}}, [&](const test::FakeHttpServer::Request&) {
        test::FakeHttpServer::Route route;
        // The server answers 404 until the flag is set, so the same address first fails and later
        // succeeds.
        route.status = found ? 200 : 404;
        if (found) {
            route.body = tinyGif();
            route.headers = {{"Content-Type", "image/gif"}};
        }
        return route;
    });
    const QString url = QString::fromStdString(server.urlText("/poster.gif"));
    EXPECT_FALSE(test::await(imageCache.load(url)));
    ASSERT_TRUE(test::waitUntil([&] { return c().reconnectWatcher().isWatching(); }));
    found = true;
    // The server would deliver the picture by now, so a failure here can come only from the
    // cache's memory, as the unchanged request count confirms.
    EXPECT_FALSE(test::await(imageCache.load(url)));  // the failure is remembered: no new request
    EXPECT_EQ(server.requestCount("/poster.gif"), 1);

    // The connection has to be lost and then come back, because it is the return that the watcher
    // waits for.
    connectivity.change({K::none});
    connectivity.change({K::wifi});
    // Its work is done with the first return, so it stops listening until another failure arms it.
    EXPECT_FALSE(c().reconnectWatcher().isWatching());
    EXPECT_TRUE(test::await(imageCache.load(url)));
    EXPECT_EQ(server.requestCount("/poster.gif"), 2);
}

// Brings up as much as possible first, then destroys the controller and tries each way back into
// it: the lifecycle, the connectivity, the timers and the cache, which all outlive it.
TEST_F(AppCoreTest, TheDestructorLeavesNoHookListenerOrTimer) {
    make(/*withScheduler=*/false);
    activate(source("a"));
    c().notify(AppDomain::source);
    // These four calls are made only for their side effect: each makes a service that the
    // destructor then has to take down.
    c().serverClock();
    c().stalker();
    c().catalogStore();
    c().stbVod();
    test::await(c().settings().setWifiOnlyDownload(true));
    EXPECT_FALSE(test::await(imageCache.load(QString::fromStdString(server.urlText("/missing.jpg")))));
    ASSERT_TRUE(test::waitUntil([&] { return c().reconnectWatcher().isWatching(); }));
    // One listener belongs to the Wi-Fi rule of the downloads and one to the watcher armed by the
    // failed picture.
    ASSERT_EQ(connectivity.listening(), 2);

    controller.reset();
    EXPECT_EQ(connectivity.listening(), 0);
    EXPECT_EQ(lifecycle.observerCount(), 0);
    const int checks = connectivity.checks;
    // Without this the cache would answer from its remembered failure; now the load fails anew and
    // would call the hook if it were still set.
    imageCache.forgetFailures();
    EXPECT_FALSE(test::await(imageCache.load(QString::fromStdString(server.urlText("/missing.jpg")))));
    // Gives a call that might have been queued the chance to run before the count is compared.
    test::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(connectivity.checks, checks);  // the cache's failure hook is gone
    EXPECT_EQ(timers.armedCount(), 0);
    test::await(lifecycle.tell(AppLifecycleState::resumed));  // nobody listens any more
}

}  // namespace

namespace {

// Leaves the clock, the timers, the connectivity and the lifecycle of the environment unset, so
// the core has to make its own. The manual clock and timers below serve only the image cache and
// the crash reporting.
TEST(AppCoreReal, TheRealClockTimersNetworkViewAndLifecycleAreMadeAndGiveBackWhatTheyTook) {
    QTemporaryDir dir;
    test::MemorySecureStore keyring;
    std::unique_ptr<net::HttpClient> http = net::makeDefaultHttpClient();
    test::ManualClock clock;
    test::ManualTimers timers{&clock};
    // The cache borrows the HTTP client, the clock and the timers, so it is declared after them
    // and destroyed first.
    ImageCacheService cache{{[&] { return dir.filePath("cache"); }, [] { return QString(); }}, *http, clock, timers};
    CrashReporting crash{clock};
    AppEnvironment env;
    env.folders = StoreFolders{dir.filePath("support"), dir.filePath("cache")};
    env.secure = &keyring;
    env.http = http.get();
    env.imageCache = &cache;
    {
        // The inner scope ends the controller while the keyring, the client and the cache it
        // points to still exist.
        oxlen::AppCore controller(nullptr, crash, env);
        controller.notify(AppState::kAllDomains);
        EXPECT_EQ(controller.state().changeCount(), 1);
        test::await(controller.settings().setTheme(ThemeMode::light));
        EXPECT_EQ(controller.store().loadTheme(), "light");
        // Called directly, because the lifecycle source belongs to the core and the test has no
        // handle to send a pause through.
        test::await(controller.didChangeAppLifecycleState(AppLifecycleState::paused));
    }
    // Checked after the controller is gone: its preferences went to the support folder it was
    // given, since no other store was set.
    EXPECT_TRUE(QFile::exists(dir.filePath("support/preferences.sqlite")));
}

}  // namespace
