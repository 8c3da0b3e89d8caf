/*
 * Checks DetailCache, which loads the episodes of a series and the details of a movie or series
 * for the active source, against fake Xtream and portal servers. An episode result that still
 * belongs to the source's current generation joins CatalogIndex, is remembered for its owner and
 * arms a 2000 ms timer, whose save runs as a job in CatalogStore's queue. Other calls carry the
 * remembered episodes through a catalog load or a refresh. Clock and save timer are moved by hand,
 * while a gate and a blocked queue job fix the exact moment at which a switch, reset or refresh
 * strikes.
 */
#include "source_state_fixture.h"

#include "core/net/http_client.h"
#include "core/services/library/catalog_index.h"
#include "core/services/library/detail_cache.h"
#include "core/services/stalker/stalker_service.h"
#include "core/services/storage/catalog_store.h"
#include "core/services/xtream/xtream_service.h"
#include "support/fake_stalker_portal.h"
#include "support/fake_xtream_server.h"
#include "support/items.h"
#include "support/source_error_testing.h"

#include <condition_variable>
#include <mutex>

namespace oxlen {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::FakeHttpServer;
using test::FakeStalkerPortal;
using test::FakeXtreamServer;
using test::item;
using test::series;
using test::waitFor;

// An episode that plays from the panel.
MediaItemPtr episode(const QString& id, const QString& parent) {
    // The address consists of a scheme, the id and an extension, without server or credentials,
    // which is the form loaded Xtream episodes are expected to have.
    return test::episode(id, parent, {.url = QStringLiteral("oxlen-xtream://series/") + id + QStringLiteral(".mp4")});
}

QStringList idsOf(const MediaList& items) {
    QStringList out;
    for (const MediaItemPtr& i : items) out << i->id();
    return out;
}
// Keeps "no list" apart from "an empty list", which tests of the cache's lookups depend on.
std::optional<QStringList> idsOf(const std::optional<MediaList>& items) {
    if (!items) return std::nullopt;
    return idsOf(*items);
}

// get_series_info for one series: one season of episodes with these ids and extensions.
QByteArray seriesInfo(const std::vector<std::pair<const char*, const char*>>& episodes) {
    QByteArray list;
    for (const auto& [id, extension] : episodes) {
        // A comma goes before each episode but the first. Id and extension are inserted unescaped,
        // so callers must pass plain text.
        if (!list.isEmpty()) list += ',';
        list += QByteArray(R"({"id":")") + id + R"(","title":"E )" + id + R"(","container_extension":")" + extension +
                R"("})";
    }
    return R"({"episodes":{"1":[)" + list + "]}}";
}

// Holds requests on the server's thread until opened.
struct Gate {
    // Guards both the flag and the counter, which the server's thread and the test's thread share.
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int waiting = 0;
    void pass() {
        std::unique_lock lock(mutex);
        // Counted before the wait, so a test that sees the number knows the request has arrived.
        // It is not lowered afterwards: it counts arrivals, not current waiters.
        ++waiting;
        // Bounded: a test that fails before it opens the gate must not hang the server's stop.
        changed.wait_for(lock, test::scaled(test::kWaitLimit), [&] { return open; });
    }
    void release() {
        {
            // The flag changes under the lock, so a thread that has just checked it and is about
            // to sleep cannot miss the wake-up.
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
    // Tests poll this from their own thread to learn that a request is in flight before they
    // change anything.
    int held() {
        std::lock_guard lock(mutex);
        return waiting;
    }
};

// The suite is named after the class it tests, which it hides here.
class DetailCacheTest : public test::SourceStateFixture {
protected:
    using Cache = oxlen::DetailCache;

    // Makes the first store and cache, since the base constructor cannot call this class's
    // rebuild.
    DetailCacheTest() { rebuild(); }
    ~DetailCacheTest() override {
        // Requests that a failed test left waiting are let go first, so that no server thread is
        // blocked when the servers are torn down.
        gate->release();
        portal.stopHolding();
        cache.reset();
    }
    void rebuild() override {
        // The cache goes first because it was built on the catalog store replaced on the next
        // line.
        cache.reset();
        // The store asks the session at the time it needs to know whether a reset is running, so
        // tests can start one between queueing and running a job.
        catalogStore = std::make_unique<CatalogStore>(*store, [this] { return session.resetDepth() > 0; });
        makeCache();
    }
    // A new cache over the same index and store, as the next start makes it.
    void makeCache() {
        // The old cache is gone before the new one exists. Index and stores stay, which is what a
        // restart over the same data needs.
        cache.reset();
        cache = std::make_unique<Cache>(
            session, *store, xtream, index, *catalogStore, [this] { ++notifies; },
            [this]() -> StalkerService& { return portalService(); }, clock, timers);
    }
    StalkerService& portalService() {
        // Counts each request for the service, so that 0 proves a path did not even ask for it.
        ++portalServiceAsked;
        // Built on first use and kept, with its own delays on timers that are not moved and its
        // request timers on the real ones.
        if (!stalker) {
            StalkerServiceOptions options;
            options.client = http.get();
            options.timers = &serviceTimers;
            options.requestTimers = &QtTimers::instance();
            options.clock = &clock;
            stalker = std::make_unique<StalkerService>(options);
        }
        return *stalker;
    }

    // `id` active as a new generation, with its secrets stored.
    void activateSource(const QString& id, PlaylistType type) {
        PlaylistProfile profile;
        profile.id = id;
        profile.name = id;
        profile.type = type;
        // An Xtream profile names its server openly, while user and password are kept in the
        // keyring under the profile's id.
        if (type == PlaylistType::xtream) {
            profile.endpoint = server.server();
            keyring.values.insert(id + ":username", FakeXtreamServer::kUser);
            keyring.values.insert(id + ":password", FakeXtreamServer::kPass);
        }
        if (type == PlaylistType::stb) {
            keyring.values.insert(id + ":stb_portal", portal.portal(QStringLiteral("/stalker_portal/c/")));
            keyring.values.insert(id + ":stb_mac", FakeStalkerPortal::kMac);
        }
        // Setting the profile does not start a generation by itself; the bump does. Activating the
        // same id again therefore makes earlier results foreign.
        session.setProfile(profile);
        session.bumpProfile();
    }
    void serveSeries(const char* serverId, QByteArray body) {
        // The reply is tied to one series id, so several series can be served side by side, and a
        // later call replaces the answer.
        FakeXtreamServer::Reply reply;
        reply.body = std::move(body);
        server.setReplyFor("get_series_info", "series_id", serverId, reply);
    }
    void failSeries(const char* serverId, int status = 500) {
        FakeXtreamServer::Reply reply;
        reply.status = status;
        reply.body = "no";
        server.setReplyFor("get_series_info", "series_id", serverId, reply);
    }
    // Requests for the series wait at the gate, then get `body`.
    void holdSeries(const char* serverId, QByteArray body) {
        // The handler blocks the server's thread at the gate. It holds its own reference to the
        // gate that is current now, so a test must set a new gate before it calls this.
        server.http().route(
            FakeHttpServer::Where{"*/player_api.php", {{"action", "get_series_info"}, {"series_id", serverId}}},
            [gate = gate, body](const FakeHttpServer::Request&) {
                gate->pass();
                FakeHttpServer::Route route;
                route.body = body;
                return route;
            });
    }
    int seriesRequests() const { return server.requestCount("get_series_info"); }

    std::optional<MediaList> load(const MediaItemPtr& s) { return test::value(cache->loadSeriesEpisodes(s)); }
    // A finished result without details.
    static std::optional<Cache::Details> nothing() { return std::optional<Cache::Details>(std::in_place); }
    std::optional<Cache::Details> details(const MediaItemPtr& i) {
        // Two levels of absence: no future at all means the item has no details to ask for, while
        // a finished future without details means that asking gave nothing.
        auto pending = cache->loadXtreamDetails(i);
        EXPECT_TRUE(pending.has_value()) << i->id().toStdString();
        if (!pending) return std::nullopt;
        return test::value(*pending);
    }
    // Every catalog job queued so far has run.
    void drainCatalogQueue() {
        // The queue runs one job after another, so when this empty job has finished, those queued
        // before it have finished too.
        await(catalogStore->enqueue([] { return readyFuture(0); }));
    }
    std::optional<QStringList> storedCatalog(const QString& id) {
        // A missing file gives no value, which keeps "not saved" apart from a saved empty catalog.
        if (!QFile::exists(dir.filePath(LocalStore::catalogFileName(id)))) return std::nullopt;
        return idsOf(await(store->loadCatalog(id)));
    }

    FakeXtreamServer server;
    FakeStalkerPortal portal;
    // Shared with the route handlers, which may still use a gate after a test has replaced it.
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::unique_ptr<net::HttpClient> http = net::makeDefaultHttpClient();
    test::ManualTimers timers{&clock};
    // Never moved on: the index's background warm-up and the services' own delays stay out.
    test::ManualTimers indexTimers;
    test::ManualTimers serviceTimers;
    XtreamService xtream{*http, clock, QtTimers::instance()};
    std::unique_ptr<StalkerService> stalker;
    int portalServiceAsked = 0;
    CatalogIndex index{indexTimers};
    std::unique_ptr<CatalogStore> catalogStore;
    // Declared last and so destroyed first, ahead of the index, stores and services it was built
    // from.
    std::unique_ptr<Cache> cache;
};

// ---- Episodes ----------------------------------------------------------------------------

TEST_F(DetailCacheTest, OutsideXtreamAndPortalsEpisodesComeFromTheIndexWithoutARequest) {
    // The last row has no source at all: it gets an empty list although the index holds episodes
    // for that series.
    const struct {
        std::optional<PlaylistType> source;
        QString series;
        QStringList expected;
    } cases[] = {
        {PlaylistType::m3u, "m3u-series-v2-a", {"e2", "e1"}},
        {PlaylistType::m3u, "m3u-series-v2-b", {}},
        {std::nullopt, "m3u-series-v2-a", {}},
    };
    // "e2" stands before "e1" and the episode of another series lies between them, so the expected
    // order is that of the catalog and not of the ids.
    index.apply(MediaList{series("m3u-series-v2-a"), episode("e2", "m3u-series-v2-a"), series("m3u-series-v2-b"),
                          episode("x", "other"), episode("e1", "m3u-series-v2-a")});
    for (const auto& c : cases) {
        if (c.source) {
            activateSource("M", *c.source);
        } else {
            session.setProfile(std::nullopt);
        }
        const auto episodes = load(series(c.series));
        ASSERT_TRUE(episodes) << c.series.toStdString();
        EXPECT_EQ(idsOf(*episodes), c.expected) << c.series.toStdString();
    }
    // No request, no portal service and no pending save: reading from the index has no side
    // effects.
    EXPECT_EQ(server.totalRequests(), 0);
    EXPECT_EQ(portalServiceAsked, 0);
    EXPECT_EQ(timers.armedCount(), 0);
}

TEST_F(DetailCacheTest, AnXtreamSeriesIsFetchedOnceAndItsEpisodesJoinTheIndexWithoutCredentials) {
    activateSource("X", PlaylistType::xtream);
    index.apply(MediaList{series("series-301"), item("movie-1", MediaKind::movie)});
    // Two awkward extensions: upper case is lowered to "mkv", and "php" is not taken over but
    // becomes "mp4".
    serveSeries("301", seriesInfo({{"1001", "MKV"}, {"1002", "php"}}));

    const int revision = cache->episodeRevision();
    const auto first = load(series("series-301"));
    ASSERT_TRUE(first);
    EXPECT_EQ(idsOf(*first), (QStringList{"episode-1001", "episode-1002"}));
    EXPECT_EQ((*first)[0]->url(), "oxlen-xtream://series/1001.mkv");
    EXPECT_EQ((*first)[1]->url(), "oxlen-xtream://series/1002.mp4");
    for (const MediaItemPtr& e : *first) {
        EXPECT_EQ(e->parentId(), QStringLiteral("series-301"));
        EXPECT_FALSE(e->url().contains(FakeXtreamServer::kPass));
    }
    // The server is asked for the bare number, without the "series-" prefix of the catalog id.
    EXPECT_EQ(server.requests("get_series_info").back().param("series_id"), "301");
    // The episodes are in the index as well, without a separate apply by the test.
    EXPECT_EQ(idsOf(index.episodesOf("series-301")), (QStringList{"episode-1001", "episode-1002"}));
    EXPECT_GT(cache->episodeRevision(), revision);
    EXPECT_EQ(notifies, 1);
    EXPECT_EQ(idsOf(cache->cachedEpisodesOf("X", "series-301")), idsOf(*first));

    // Opened again: from memory, the very items.
    const auto second = load(series("series-301"));
    ASSERT_TRUE(second);
    // Compares pointers: the second opening hands out the same objects, and the request count
    // stays at 1.
    EXPECT_EQ((*second)[0], (*first)[0]);
    EXPECT_EQ(seriesRequests(), 1);
    EXPECT_EQ(portalServiceAsked, 0);
}

TEST_F(DetailCacheTest, AfterARefreshTheSeriesIsFetchedAgainAndAFailureShowsTheListFromBefore) {
    activateSource("X", PlaylistType::xtream);
    const MediaList catalog{series("series-301"), series("series-302")};
    index.apply(catalog);
    serveSeries("301", seriesInfo({{"1001", "mp4"}}));
    ASSERT_TRUE(load(series("series-301")));
    ASSERT_EQ(notifies, 1);

    // A refresh keeps the remembered list but marks it as due, so the next opening asks the server
    // again.
    cache->invalidateAfterRefresh(catalog);
    serveSeries("301", seriesInfo({{"1001", "mp4"}, {"1003", "mp4"}}));
    const auto refreshed = load(series("series-301"));
    ASSERT_TRUE(refreshed);
    EXPECT_EQ(idsOf(*refreshed), (QStringList{"episode-1001", "episode-1003"}));
    EXPECT_EQ(seriesRequests(), 2);
    EXPECT_EQ(notifies, 2);  // one new episode in the map

    cache->invalidateAfterRefresh(catalog);
    // The list is due again but the server fails, so the two episodes from the last success are
    // shown. The request count rises to 3, which proves that the server was tried first.
    failSeries("301");
    const auto stale = load(series("series-301"));
    ASSERT_TRUE(stale);
    EXPECT_EQ(idsOf(*stale), (QStringList{"episode-1001", "episode-1003"}));
    EXPECT_EQ(seriesRequests(), 3);

    // Without a list of the same generation the failure reaches the caller.
    failSeries("302", 404);
    EXPECT_EQ(test::sourceErrorOf(cache->loadSeriesEpisodes(series("series-302"))), SourceError::httpStatus(404));
    // The same id in a new generation. The list fetched before no longer belongs to the owner, so
    // the failure is not covered up and the 500 is reported.
    activateSource("X", PlaylistType::xtream);
    EXPECT_EQ(test::sourceErrorOf(cache->loadSeriesEpisodes(series("series-301"))), SourceError::httpStatus(500));
}

TEST_F(DetailCacheTest, MissingSecretsEndTheLoadWithTheCredentialError) {
    const struct {
        PlaylistType type;
        QString secret;
        SourceError expected;
    } cases[] = {
        {PlaylistType::xtream, "password", SourceError::credentialsMissing()},
        {PlaylistType::xtream, "username", SourceError::credentialsMissing()},
        {PlaylistType::stb, "stb_mac", SourceError::stbSecretsMissing()},
        {PlaylistType::stb, "stb_portal", SourceError::stbSecretsMissing()},
    };
    for (const auto& c : cases) {
        activateSource("S", c.type);
        // Done after the activation, which stores both secrets. Each row then lacks exactly one of
        // them.
        keyring.values.remove("S:" + c.secret);
        // Both series are in the index, so an unknown series cannot be the cause of the error.
        index.apply(MediaList{series("series-1"), series("stb-series-1")});
        const auto error = test::sourceErrorOf(
            cache->loadSeriesEpisodes(series(c.type == PlaylistType::stb ? "stb-series-1" : "series-1")));
        EXPECT_EQ(error, c.expected) << c.secret.toStdString();
        EXPECT_EQ(error ? error->code() : QString(), "sourceCredentialsMissing");
    }
    // The missing secret is noticed before anything is sent to either server.
    EXPECT_EQ(seriesRequests(), 0);
    EXPECT_EQ(portal.dataRequests(), 0);
}

TEST_F(DetailCacheTest, AResultThatArrivesAfterTheWorldChangedIsDropped) {
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"switch", [this] { activateSource("Y", PlaylistType::xtream); }},
        {"new generation", [this] { session.bumpProfile(); }},
        {"refresh", [this] { cache->invalidateAfterRefresh(*index.items()); }},
        {"series gone", [this] { index.apply(MediaList{item("series-301", MediaKind::movie)}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new gate and cache for each case. The gate comes before holdSeries, whose handler
        // captures it.
        gate = std::make_shared<Gate>();
        makeCache();
        activateSource("X", PlaylistType::xtream);
        index.apply(MediaList{series("series-301")});
        holdSeries("301", seriesInfo({{"1001", "mp4"}}));
        const int requestsBefore = seriesRequests();
        auto pending = cache->loadSeriesEpisodes(series("series-301"));
        // Waits until the request stands at the gate, so the change below surely falls between
        // request and answer.
        ASSERT_TRUE(test::waitUntil([&] { return gate->held() == 1; }));
        c.change();
        // Taken after the change, because one of the cases applies a new list itself; from here on
        // the late answer must not alter the index.
        const SharedMediaList indexBefore = index.items();
        gate->release();
        const auto episodes = test::value(pending);
        ASSERT_TRUE(episodes);
        // A dropped result ends as an empty list and not as an error.
        EXPECT_TRUE(episodes->empty());
        EXPECT_EQ(index.items(), indexBefore);
        EXPECT_FALSE(cache->cachedEpisodesOf("X", "series-301"));
        EXPECT_FALSE(cache->cachedEpisodesOf("Y", "series-301"));
        EXPECT_EQ(timers.armedCount(), 0);
        // Even a forced flush finds nothing to save, so the late episodes were not kept pending
        // somewhere.
        await(cache->flushEpisodePersist());
        drainCatalogQueue();
        EXPECT_FALSE(storedCatalog("X"));
        // The dropped answer is not asked for again by itself.
        EXPECT_EQ(seriesRequests(), requestsBefore + 1);
    }
}

TEST_F(DetailCacheTest, APortalSeriesLoadsThroughThePortalServiceAndASwitchDuringItDropsTheResult) {
    activateSource("P", PlaylistType::stb);
    index.apply(MediaList{series("stb-series-77")});
    // One row with the numbers 1 and 2 in its "series" array becomes two episodes, "77:1:1" and
    // "77:1:2". The portal is asked with the number taken from the series id.
    portal.setPagedList("series", "get_ordered_list",
                        {{R"({"id":"77:1","name":"One","cmd":"/m/1.mpg","series":[1,2]})"}, 10}, "movie_id", "77");
    const auto episodes = load(series("stb-series-77"));
    ASSERT_TRUE(episodes);
    EXPECT_EQ(idsOf(*episodes), (QStringList{"stb-episode-77:1:1", "stb-episode-77:1:2"}));
    for (const MediaItemPtr& e : *episodes) EXPECT_EQ(e->parentId(), QStringLiteral("stb-series-77"));
    EXPECT_EQ(idsOf(index.episodesOf("stb-series-77")), idsOf(*episodes));
    EXPECT_EQ(portalServiceAsked, 1);
    EXPECT_EQ(timers.armedDelays(), std::vector<int>{2000});

    // A second portal source, switched away from while its episodes load.
    activateSource("Q", PlaylistType::stb);
    // Forgets what was loaded for the first source, including its pending save. Without this the
    // armed timer would spoil the count at the end.
    cache->reset();
    index.apply(MediaList{series("stb-series-77")});
    portal.hold("get_ordered_list");
    auto pending = cache->loadSeriesEpisodes(series("stb-series-77"));
    // The request has to be held at the portal before the switch, or the switch would not fall
    // within the load.
    ASSERT_TRUE(test::waitUntil([&] { return portal.heldCount() == 1; }));
    activateSource("P", PlaylistType::stb);
    portal.stopHolding();
    const auto dropped = test::value(pending);
    ASSERT_TRUE(dropped);
    // As with Xtream, the late result becomes an empty list, and neither cache entry nor timer
    // remains.
    EXPECT_TRUE(dropped->empty());
    EXPECT_FALSE(cache->cachedEpisodesOf("Q", "stb-series-77"));
    EXPECT_EQ(timers.armedCount(), 0);
}

TEST_F(DetailCacheTest, TenSeriesLoadedLessThanTwoSecondsApartSaveTheCatalogOnce) {
    activateSource("X", PlaylistType::xtream);
    MediaList catalog;
    for (int i = 1; i <= 10; ++i) {
        catalog.push_back(series(QStringLiteral("series-%1").arg(i)));
        // Each series gets one episode whose number is a hundred times its own, up to 1000 for the
        // tenth.
        serveSeries(QByteArray::number(i).constData(), seriesInfo({{QByteArray::number(100 * i).constData(), "mkv"}}));
    }
    index.apply(catalog);
    for (int i = 1; i <= 10; ++i) {
        ASSERT_TRUE(load(series(QStringLiteral("series-%1").arg(i))));
        // Still one timer, with the full 2000 ms again: each load restarts the delay instead of
        // adding a save.
        EXPECT_EQ(timers.armedDelays(), std::vector<int>{2000});
        // One millisecond short of the delay. Ten loads spread over almost 20 seconds therefore
        // cause no save.
        timers.advance(1999ms);
        // Runs the queue before looking, so a save that was merely still queued would be noticed.
        drainCatalogQueue();
        ASSERT_FALSE(storedCatalog("X")) << "saved after series " << i;
    }
    // Completes 1999 + 1 = 2000 ms since the last load.
    timers.advance(1ms);
    drainCatalogQueue();
    const auto stored = storedCatalog("X");
    ASSERT_TRUE(stored);
    // Ten series and ten episodes.
    EXPECT_EQ(stored->size(), 20);
    EXPECT_TRUE(stored->contains("episode-1000"));
    EXPECT_EQ(timers.armedCount(), 0);

    // Nothing was left to save.
    QFile::remove(dir.filePath(LocalStore::catalogFileName("X")));
    await(cache->flushEpisodePersist());
    drainCatalogQueue();
    EXPECT_FALSE(storedCatalog("X"));
}

TEST_F(DetailCacheTest, TheSaveIsJudgedWhenItsJobRuns) {
    // The two moments at which the world can change: while the delay still runs, and after it has
    // ended but before the queued save has its turn.
    enum class When { beforeTheTimer, whileQueued };
    const struct {
        const char* what;
        When when;
        std::function<void()> change;
        bool saved;
    } cases[] = {
        {"nothing", When::beforeTheTimer, [] {}, true},
        {"nothing", When::whileQueued, [] {}, true},
        {"reset", When::beforeTheTimer, [this] { session.enterReset(); }, false},
        {"reset", When::whileQueued, [this] { session.enterReset(); }, false},
        {"switch", When::whileQueued, [this] { activateSource("Y", PlaylistType::xtream); }, false},
        {"switch to M3U of the same id", When::whileQueued,
         [this] {
             // Same id and same generation with another type, so the save has to look at the type
             // as well.
             PlaylistProfile m3u = *session.profile();
             m3u.type = PlaylistType::m3u;
             session.setProfile(m3u);
         },
         false},
        {"new generation", When::beforeTheTimer, [this] { session.bumpProfile(); }, false},
        {"refresh", When::beforeTheTimer, [this] { cache->invalidateAfterRefresh(*index.items()); }, false},
        {"refresh", When::whileQueued, [this] { cache->invalidateAfterRefresh(*index.items()); }, false},
        {"cancel", When::beforeTheTimer, [this] { cache->cancelEpisodePersist(); }, false},
        {"source reset", When::beforeTheTimer, [this] { cache->reset(); }, false},
        {"empty index", When::whileQueued, [this] { index.apply(MediaList{}); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (c.when == When::whileQueued ? " while queued" : " before the timer"));
        // Removes what the case before left behind: its file, any open reset, its cache and its
        // source.
        QFile::remove(dir.filePath(LocalStore::catalogFileName("X")));
        while (session.resetDepth() > 0) session.exitReset();
        makeCache();
        activateSource("X", PlaylistType::xtream);
        index.apply(MediaList{series("series-1")});
        serveSeries("1", seriesInfo({{"10", "mp4"}}));
        ASSERT_TRUE(load(series("series-1")));
        ASSERT_EQ(timers.armedCount(), 1);

        // A job ahead of the save holds the queue.
        QPromise<void> ahead;
        // An unfinished promise keeps this job running, so the save can be queued behind it for as
        // long as the case needs.
        ahead.start();
        // Captured by reference, so the promise must outlive the job; draining the queue before
        // the end of the loop body sees to that.
        catalogStore->enqueue([&ahead] { return ahead.future(); });
        if (c.when == When::beforeTheTimer) c.change();
        // Ends the delay. A save that is still wanted now enters the queue behind the blocked job.
        timers.advance(2000ms);
        if (c.when == When::whileQueued) c.change();
        // Frees the queue, so the save, if there is one, runs after the change.
        ahead.finish();
        drainCatalogQueue();
        EXPECT_EQ(storedCatalog("X").has_value(), c.saved);
    }
}

TEST_F(DetailCacheTest, APauseSavesAtOnceAndAFailedSaveIsIgnored) {
    for (const QString id : {"X", "not a safe id"}) {
        makeCache();
        activateSource(id, PlaylistType::xtream);
        index.apply(MediaList{series("series-1"), item("movie-1", MediaKind::movie)});
        serveSeries("1", seriesInfo({{"10", "mp4"}}));
        ASSERT_TRUE(load(series("series-1")));
        // Saves without waiting for the delay and takes the timer with it, hence no armed timer
        // right after the call.
        auto flushed = cache->flushEpisodePersist();
        EXPECT_EQ(timers.armedCount(), 0);
        ASSERT_TRUE(waitFor(flushed));
        // The future must end without an exception for either id, so a caller that is pausing has
        // nothing to handle.
        EXPECT_NO_THROW(flushed.waitForFinished()) << id.toStdString();
    }
    // The episode was added behind the items the catalog already had.
    EXPECT_EQ(storedCatalog("X"), (QStringList{"series-1", "movie-1", "episode-10"}));
}

TEST_F(DetailCacheTest, AListEqualToTheIndexsNeitherChangesTheIndexNorSaves) {
    activateSource("X", PlaylistType::xtream);
    index.apply(MediaList{series("series-1")});
    serveSeries("1", seriesInfo({{"10", "mp4"}, {"11", "mkv"}}));
    ASSERT_TRUE(load(series("series-1")));
    // Clears the timer of the first load, so the count at the end speaks about the second load
    // alone.
    cache->cancelEpisodePersist();

    // The next start: the catalog read back as new objects, the cache rebuilt from it.
    MediaList reread;
    // New objects with equal contents, so equality has to be found by comparing values and not
    // pointers.
    for (const MediaItemPtr& i : *index.items()) reread.push_back(makeItem(MediaItem(*i)));
    index.apply(reread);
    makeCache();
    // Fills the cache as a catalog load would. Such a list still has to be fetched once, which
    // explains the second request.
    cache->rebuildFromCatalog(reread, "X", session.profileGeneration());
    const int version = index.version();
    const auto again = load(series("series-1"));
    ASSERT_TRUE(again);
    EXPECT_EQ(idsOf(*again), (QStringList{"episode-10", "episode-11"}));
    EXPECT_EQ(seriesRequests(), 2);
    // The server's answer equals what the index holds, so no new version appears and no save is
    // armed.
    EXPECT_EQ(index.version(), version);
    EXPECT_EQ(timers.armedCount(), 0);
}

// ---- Catalog loads and refreshes -----------------------------------------------------------

TEST_F(DetailCacheTest, ACatalogFromTheFileBecomesAStaleCacheShownWhenItsFetchFails) {
    activateSource("X", PlaylistType::xtream);
    // Episodes stand before and after their series, mixed with those of others, and one has no
    // parent. They are grouped by parent id alone.
    const MediaList catalog{series("series-1"),         episode("c", "series-2"), series("series-2"),
                            episode("a", "series-1"),   episode("b", "series-2"), item("orphan", MediaKind::episode),
                            item("m", MediaKind::movie)};
    index.apply(catalog);
    const int revision = cache->episodeRevision();
    cache->rebuildFromCatalog(catalog, "X", session.profileGeneration());
    EXPECT_GT(cache->episodeRevision(), revision);
    // Catalog order within the series: "c" stands ahead of "b".
    EXPECT_EQ(idsOf(cache->cachedEpisodesOf("X", "series-2")), (QStringList{"c", "b"}));
    // The two lookups differ for a series without episodes: cachedEpisodesIfCurrent gives an empty
    // list as long as the owner matches, cachedEpisodesOf gives no value. For another profile the
    // former gives no value either.
    EXPECT_EQ(idsOf(cache->cachedEpisodesIfCurrent("X", "series-3")), QStringList());
    EXPECT_FALSE(cache->cachedEpisodesOf("X", "series-3"));
    EXPECT_FALSE(cache->cachedEpisodesIfCurrent("Y", "series-2"));

    // The list from the file does not replace a fetch. The server is asked once, fails, and the
    // stored episode is shown.
    failSeries("1");
    const auto shown = load(series("series-1"));
    ASSERT_TRUE(shown);
    EXPECT_EQ(idsOf(*shown), QStringList{"a"});
    EXPECT_EQ(seriesRequests(), 1);

    // A new generation owns nothing of it.
    session.bumpProfile();
    EXPECT_FALSE(cache->cachedEpisodesOf("X", "series-2"));
    EXPECT_FALSE(cache->cachedEpisodesIfCurrent("X", "series-2"));
}

TEST_F(DetailCacheTest, ARefreshedListGetsTheCachedEpisodesOfItsSeriesOnlyFromTheSameOwner) {
    activateSource("X", PlaylistType::xtream);
    const int generation = session.profileGeneration();
    cache->rebuildFromCatalog(MediaList{episode("c", "series-2"), episode("a", "series-1"), episode("b", "series-2"),
                                        episode("z", "series-9")},
                              "X", generation);
    // "series-9" comes back as a movie here, so the cached episode "z" has no series to follow and
    // is left out.
    const MediaList fresh{series("series-1"), item("series-9", MediaKind::movie), series("series-2")};
    const struct {
        QString profileId;
        int generation;
        QStringList expected;
    } cases[] = {
        {"X", generation, {"series-1", "series-9", "series-2", "c", "b", "a"}},
        {"Y", generation, {"series-1", "series-9", "series-2"}},
        {"X", generation + 1, {"series-1", "series-9", "series-2"}},
    };
    // With the right owner the episodes of "series-2" come first, since the loaded catalog showed
    // that series first, although the refreshed list has "series-1" ahead. Another profile or
    // generation gets the list without additions.
    for (const auto& c : cases)
        EXPECT_EQ(idsOf(cache->mergeWithEpisodes(fresh, c.profileId, c.generation)), c.expected)
            << c.profileId.toStdString() << " " << c.generation;

    // The refreshed catalog drops the series it no longer has.
    const int revision = cache->episodeRevision();
    // "series-1" and "series-9" are not in this catalog and are forgotten; "series-2" keeps its
    // episodes, still in their order.
    cache->invalidateAfterRefresh(MediaList{series("series-2"), series("series-7")});
    EXPECT_GT(cache->episodeRevision(), revision);
    EXPECT_FALSE(cache->cachedEpisodesOf("X", "series-1"));
    EXPECT_FALSE(cache->cachedEpisodesOf("X", "series-9"));
    EXPECT_EQ(idsOf(cache->cachedEpisodesOf("X", "series-2")), (QStringList{"c", "b"}));
    // The same refreshed list now gets just the episodes of "series-2".
    EXPECT_EQ(idsOf(cache->mergeWithEpisodes(fresh, "X", generation)),
              (QStringList{"series-1", "series-9", "series-2", "c", "b"}));
}

TEST_F(DetailCacheTest, ALargeCatalogKeepsTheCatalogOrderOfSeriesAndEpisodes) {
    // Large enough to be grouped in many pieces: series interleaved over the whole list.
    activateSource("X", PlaylistType::xtream);
    MediaList catalog;
    MediaList fresh;
    QHash<QString, QStringList> expected;
    QStringList firstSeen;
    for (int i = 0; i < 60'000; ++i) {
        // Jumps through 997 series so that neighbours differ. The largest product is 59,999 * 7919
        // = 475,132,081, which fits a 32-bit int.
        const QString parent = QStringLiteral("series-%1").arg((i * 7919) % 997);
        // One item in three is an episode, 20,000 in all, which is the number added to the merged
        // size below.
        if (i % 3 == 0) {
            const QString id = QStringLiteral("e%1").arg(i);
            catalog.push_back(episode(id, parent));
            // Must come before the next line, whose access by key inserts the parent and would
            // make it look already seen.
            if (!expected.contains(parent)) firstSeen << parent;
            expected[parent] << id;
        } else {
            catalog.push_back(item(QStringLiteral("m%1").arg(i), MediaKind::movie));
        }
    }
    for (const QString& id : firstSeen) fresh.push_back(series(id));
    cache->rebuildFromCatalog(catalog, "X", session.profileGeneration());
    for (const QString& id : firstSeen)
        ASSERT_EQ(idsOf(cache->cachedEpisodesOf("X", id)), expected[id]) << id.toStdString();

    // Appended series by series in the order the catalog first showed them.
    QStringList all;
    for (const QString& id : firstSeen) all << id;
    for (const QString& id : firstSeen) all << expected[id];
    // Reversed, so the order of the refreshed list cannot be what produces the expected order of
    // the episodes.
    std::reverse(fresh.begin(), fresh.end());
    const MediaList merged = cache->mergeWithEpisodes(fresh, "X", session.profileGeneration());
    ASSERT_EQ(merged.size(), firstSeen.size() + 20'000);
    // Skips the refreshed items at the front and compares just the appended episodes.
    EXPECT_EQ(idsOf(MediaList(merged.begin() + qsizetype(fresh.size()), merged.end())),
              QStringList(all.begin() + firstSeen.size(), all.end()));
}

TEST_F(DetailCacheTest, RunsOfASeriesAndALongRefreshedListKeepEveryOrder) {
    // Episodes mostly follow the other episodes of their series, with movies between them; each
    // series comes back after many others, and runs cross the pieces the work is cut into.
    activateSource("X", PlaylistType::xtream);
    MediaList catalog;
    QHash<QString, QStringList> expected;
    QStringList firstSeen;
    for (int i = 0; i < 30'000; ++i) {
        // Each fifth item is a movie, so runs of one series are interrupted without ending.
        if (i % 5 == 4) {
            catalog.push_back(item(QStringLiteral("m%1").arg(i), MediaKind::movie));
            continue;
        }
        // Seven neighbouring positions share a series, and 7 * 1500 = 10,500 positions pass before
        // it returns, so a series has two or three separate runs.
        const QString parent = QStringLiteral("series-%1").arg((i / 7) % 1500);
        const QString id = QStringLiteral("e%1").arg(i);
        catalog.push_back(episode(id, parent));
        if (!expected.contains(parent)) firstSeen << parent;
        expected[parent] << id;
    }
    cache->rebuildFromCatalog(catalog, "X", session.profileGeneration());
    for (const QString& id : firstSeen)
        ASSERT_EQ(idsOf(cache->cachedEpisodesOf("X", id)), expected[id]) << id.toStdString();

    // A long refreshed list, in its own order, without a hundred of the series and with one twice:
    // it stays as it is and the episodes of each cached series in it follow once, in the order
    // the catalog first showed the series.
    MediaList fresh;
    QSet<QString> kept;
    for (int i = 0; i < 20'000; ++i) {
        fresh.push_back(item(QStringLiteral("n%1").arg(i), MediaKind::movie));
        // With 1500 series this takes 1400 of them, one at each thirteenth step, and leaves out
        // the hundred that were seen first. The last one is taken at i = 18,187.
        if (i % 13 == 0 && i / 13 < firstSeen.size() - 100) {
            // Counts from the back: i = 0 gives the series seen last and i = 18,187 the one at
            // position 100.
            const QString id = firstSeen[firstSeen.size() - 1 - i / 13];
            fresh.push_back(series(id));
            kept.insert(id);
        }
    }
    // This series was already added at i = 0. It stays in the list twice, but its episodes may
    // follow just once.
    fresh.push_back(series(firstSeen.back()));
    QStringList all = idsOf(fresh);
    // Builds the expectation by first appearance in the catalog, not by place in the refreshed
    // list.
    for (const QString& id : firstSeen)
        if (kept.contains(id)) all << expected[id];
    EXPECT_EQ(idsOf(cache->mergeWithEpisodes(fresh, "X", session.profileGeneration())), all);

    // Without any cached series, the list comes back as it was.
    EXPECT_EQ(idsOf(cache->mergeWithEpisodes(MediaList{item("n0", MediaKind::movie), series("series-x")}, "X",
                                             session.profileGeneration())),
              (QStringList{"n0", "series-x"}));
}

TEST_F(DetailCacheTest, WatchedEpisodesBringTheirSeriesOnlyForTheProfileThatFetchedThem) {
    const QSet<QString> watched{"episode-10", "movie-1"};
    activateSource("X", PlaylistType::xtream);
    // Nothing has been fetched yet, so the set comes back unchanged.
    EXPECT_EQ(cache->withDynamicEpisodeParents(watched, "X"), watched);

    index.apply(MediaList{series("series-1")});
    serveSeries("1", seriesInfo({{"10", "mp4"}, {"11", "mp4"}}));
    // The load fills the map from episode to series that the answers below come from.
    ASSERT_TRUE(load(series("series-1")));
    const struct {
        QString profileId;
        QSet<QString> expected;
    } cases[] = {
        {"X", {"episode-10", "movie-1", "series-1"}},
        {"Y", watched},
    };
    for (const auto& c : cases) EXPECT_EQ(cache->withDynamicEpisodeParents(watched, c.profileId), c.expected);

    // Episodes read from the catalog file are not in the map; a reset forgets it.
    cache->rebuildFromCatalog(MediaList{episode("episode-50", "series-5")}, "X", session.profileGeneration());
    EXPECT_EQ(cache->withDynamicEpisodeParents({"episode-50"}, "X"), QSet<QString>{"episode-50"});
    const int revision = cache->episodeRevision();
    cache->reset();
    // The reset counts as a change of the episodes, so the revision rises even though no new list
    // arrives.
    EXPECT_GT(cache->episodeRevision(), revision);
    EXPECT_EQ(cache->withDynamicEpisodeParents(watched, "X"), watched);
    EXPECT_FALSE(cache->cachedEpisodesOf("X", "series-5"));
}

// ---- Details -------------------------------------------------------------------------------

TEST_F(DetailCacheTest, OnlyMoviesAndSeriesOfXtreamAndPortalSourcesHaveDetails) {
    const struct {
        std::optional<PlaylistType> source;
        MediaKind kind;
        QString id;
        bool qualifies;
    } cases[] = {
        {PlaylistType::xtream, MediaKind::movie, "movie-201", true},
        {PlaylistType::xtream, MediaKind::series, "series-5", true},
        {PlaylistType::xtream, MediaKind::movie, "movie-", false},
        {PlaylistType::xtream, MediaKind::movie, "series-5", false},
        {PlaylistType::xtream, MediaKind::live, "live-1", false},
        {PlaylistType::xtream, MediaKind::episode, "episode-1", false},
        {PlaylistType::xtream, MediaKind::movie, "stb-movie-1", false},
        {PlaylistType::stb, MediaKind::movie, "stb-movie-1", true},
        {PlaylistType::stb, MediaKind::series, "stb-series-vod-1", true},
        {PlaylistType::stb, MediaKind::series, "stb-movie-1", false},
        {PlaylistType::stb, MediaKind::episode, "stb-episode-1", false},
        {PlaylistType::stb, MediaKind::movie, "movie-1", false},
        {PlaylistType::m3u, MediaKind::movie, "movie-201", false},
        {std::nullopt, MediaKind::movie, "movie-201", false},
    };
    for (const auto& c : cases) {
        if (c.source) {
            activateSource("S", *c.source);
        } else {
            session.setProfile(std::nullopt);
        }
        // Whether an item qualifies is known at once from the presence of a future, so the results
        // are not waited for.
        EXPECT_EQ(cache->loadXtreamDetails(item(c.id, c.kind)).has_value(), c.qualifies) << c.id.toStdString();
    }
}

TEST_F(DetailCacheTest, OneFetchPerItemAndAFailureHoldsBackFetchesFor300Seconds) {
    activateSource("X", PlaylistType::xtream);
    server.fail("get_vod_info", 500);
    const MediaItemPtr movie = item("movie-201", MediaKind::movie);
    // The second call comes before the first has an answer and joins it, so the server sees a
    // single request.
    auto first = cache->loadXtreamDetails(movie);
    auto second = cache->loadXtreamDetails(movie);
    ASSERT_TRUE(first && second);
    // A failed fetch ends as a result without details and not as an error.
    EXPECT_EQ(test::value(*first), nothing());
    EXPECT_EQ(test::value(*second), nothing());
    EXPECT_EQ(server.requestCount("get_vod_info"), 1);
    EXPECT_EQ(server.requests("get_vod_info").back().param("vod_id"), "201");

    server.setBody("get_vod_info", R"({"info":{"plot":"Story","genre":"Drama","duration_secs":5400}})");
    // One millisecond short of 300 seconds: the failure still counts, and the good answer now on
    // the server is not asked for.
    clock.advance(299'999ms);
    EXPECT_EQ(details(movie), nothing());
    EXPECT_EQ(server.requestCount("get_vod_info"), 1);

    // At exactly 300,000 ms the item is fetched again.
    clock.advance(1ms);
    const auto fetched = details(movie);
    ASSERT_TRUE(fetched && *fetched);
    EXPECT_EQ((*fetched)->plot, "Story");
    // 5400 seconds divided by 60.
    EXPECT_EQ((*fetched)->runtimeMinutes, 90);
    EXPECT_EQ(server.requestCount("get_vod_info"), 2);

    // A success is kept however long ago it was.
    clock.advance(3600s);
    EXPECT_EQ(details(movie), fetched);
    EXPECT_EQ(server.requestCount("get_vod_info"), 2);

    // Series ask for the series information; an empty sheet is no details.
    server.setBody("get_series_info", R"({"info":{"name":"Only a name"}})");
    // A name alone gives no details. The request uses the series action and the bare number 9.
    EXPECT_EQ(details(series("series-9")), nothing());
    EXPECT_EQ(server.requests("get_series_info").back().param("series_id"), "9");
}

TEST_F(DetailCacheTest, DetailsThatArriveAfterASwitchGiveNothingAndTheNextOwnerStartsAfresh) {
    activateSource("X", PlaylistType::xtream);
    server.setBody("get_vod_info", R"({"info":{"plot":"Story"}})");
    const MediaItemPtr movie = item("movie-201", MediaKind::movie);
    auto pending = cache->loadXtreamDetails(movie);
    ASSERT_TRUE(pending);
    // Comes after the request has been started, so the answer belongs to an owner that no longer
    // exists.
    activateSource("X", PlaylistType::xtream);  // a new generation of the same source
    EXPECT_EQ(test::value(*pending), nothing());

    // Not remembered as a failure, and the new generation fetches its own.
    const auto own = details(movie);
    ASSERT_TRUE(own && *own);
    EXPECT_EQ((*own)->plot, "Story");

    // A source reset keeps the details of the owner.
    const int requests = server.totalRequests();
    // Drops episodes but not details: the next call is answered without a request.
    cache->reset();
    EXPECT_EQ(details(movie), own);
    EXPECT_EQ(server.totalRequests(), requests);

    // Missing secrets give nothing, and count as a failure.
    activateSource("Z", PlaylistType::xtream);
    keyring.values.remove("Z:password");
    EXPECT_EQ(details(movie), nothing());
    keyring.values.insert("Z:password", FakeXtreamServer::kPass);
    // The password is back, but the failure recorded a moment ago still holds off a new attempt.
    EXPECT_EQ(details(movie), nothing());
    clock.advance(300s);
    // The server still serves the same sheet, so the new owner's own fetch equals the earlier one.
    EXPECT_EQ(details(movie), own);
}

TEST_F(DetailCacheTest, PortalDetailsAreBuiltFromTheCatalogItem) {
    // Two parts are hours and minutes, three add seconds: 01:02:03 is 3600 + 120 + 3 = 3723.
    // Minutes are rounded: 3723 s gives 62, while 7230 s (120.5) gives 121 and 90 s (1.5) gives 2.
    // Surrounding spaces are ignored. Parts after the first need two digits, four-digit hours are
    // refused, and a zero length counts as none.
    const struct {
        const char* duration;
        std::optional<std::int64_t> seconds, minutes;
    } durations[] = {
        {"1:30", 5400, 90},
        {"01:02:03", 3723, 62},
        {" 2:00:30 ", 7230, 121},
        {"0:01:30", 90, 2},
        {"100:00", 360000, 6000},
        {"0:00", std::nullopt, std::nullopt},
        {"90 min", std::nullopt, std::nullopt},
        {"1:5", std::nullopt, std::nullopt},
        {"1000:00", std::nullopt, std::nullopt},
        {"1:30:5", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    activateSource("P", PlaylistType::stb);
    int n = 0;
    for (const auto& c : durations) {
        MediaItemData d;
        // A separate id for each row, so no row can be answered with the result of another.
        d.id = QStringLiteral("stb-movie-%1").arg(++n);
        d.kind = MediaKind::movie;
        d.duration = QString::fromUtf8(c.duration);
        // Keeps the details from being empty when the duration cannot be read; otherwise those
        // rows would give no details to look at.
        d.genre = QStringLiteral("Drama");
        const auto got = details(makeItem(d));
        ASSERT_TRUE(got && *got) << c.duration;
        EXPECT_EQ((*got)->durationSeconds, c.seconds) << c.duration;
        EXPECT_EQ((*got)->runtimeMinutes, c.minutes) << c.duration;
    }

    MediaItemData full;
    full.id = QStringLiteral("stb-series-8");
    full.kind = MediaKind::series;
    full.description = QStringLiteral("Plot");
    full.cast = QStringLiteral("A, B");
    full.director = QStringLiteral("D");
    // The year of the item becomes the release date.
    full.year = QStringLiteral("2001");
    const auto got = details(makeItem(full));
    ASSERT_TRUE(got && *got);
    EXPECT_EQ((*got)->plot, "Plot");
    EXPECT_EQ((*got)->cast, "A, B");
    EXPECT_EQ((*got)->director, "D");
    EXPECT_EQ((*got)->releaseDate, "2001");
    EXPECT_TRUE((*got)->backdropUrl.isEmpty());

    MediaItemData bare;
    bare.id = QStringLiteral("stb-movie-bare");
    bare.name = QStringLiteral("Only a name");
    bare.kind = MediaKind::movie;
    // An item with just a name yields no details, like the empty sheet of an Xtream series.
    EXPECT_EQ(details(makeItem(bare)), nothing());

    // The index's item of that id and kind stands in for the one given, until it is replaced.
    MediaItemData held = bare;
    // Same id and kind as the bare item, with a genre added, so the answer shows which of the two
    // was used.
    held.genre = QStringLiteral("Comedy");
    index.apply(MediaList{makeItem(held)});
    const auto fromIndex = details(makeItem(bare));
    ASSERT_TRUE(fromIndex && *fromIndex);
    EXPECT_EQ((*fromIndex)->genre, "Comedy");
    held.genre = QStringLiteral("Horror");
    // Replaced under the same id. The next answer must follow, so the first one may not be
    // remembered in its place.
    index.apply(MediaList{makeItem(held)});
    const auto replaced = details(makeItem(bare));
    ASSERT_TRUE(replaced && *replaced);
    EXPECT_EQ((*replaced)->genre, "Horror");
    // Portal details are worked out from catalog data alone: no request is sent and the portal
    // service is not even created.
    EXPECT_EQ(portal.http().totalRequests(), 0);
    EXPECT_EQ(portalServiceAsked, 0);
}

}  // namespace
}  // namespace oxlen
