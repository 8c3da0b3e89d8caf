/*
 * Checks how TvGuideService queues, shares, caches and drops short-EPG requests. A test sets the
 * host's source, start() builds the service, ask() requests a window relative to the clock,
 * waitCalls() waits until the loader has heard of it, and epg.answer() or epg.fail() finishes that
 * call. Two results must be kept apart throughout: std::nullopt means that no answer was given, an
 * empty list that there are no programmes. The last test swaps the fake loader for an
 * XtreamService talking to a fake server.
 */
#include "core/services/guide/tv_guide_service.h"

#include "core/services/xtream/xtream_service.h"
#include "guide_fixture.h"
#include "support/fake_xtream_server.h"
#include "support/manual_time.h"

#include <gtest/gtest.h>

using namespace oxlen;
using namespace oxlen::test;
using namespace std::chrono_literals;

namespace {

class TvGuideServiceTest : public ::testing::Test {
protected:
    // Replaces a service from an earlier start(). The new one begins with no short-EPG entries,
    // which the tests that loop over cases rely on when they ask for the same channel again.
    void start(TvGuideLimits limits = {}) {
        TvGuideServiceOptions options;
        options.host = host.host();
        options.shortEpg = epg.loader();
        options.limits = limits;
        service = std::make_unique<TvGuideService>(*http, clock, timers, std::move(options));
    }
    QFuture<TvAnswer> ask(const QString& id, int fromMinute, int toMinute) {
        return service->programsFor(liveItem(id), minutes(clock, fromMinute), minutes(clock, toMinute));
    }
    // The loader hears of requests on a later turn of the event loop.
    // With `settle`, also that no more than n come.
    void waitCalls(size_t n, bool settle = true) {
        // The wait ends as soon as n calls are there, so the equality below could pass too early;
        // the 5 ms of settling give a surplus call time to show up.
        EXPECT_TRUE(waitUntil([&] { return epg.calls.size() >= n; }, 5s)) << epg.calls.size() << " of " << n;
        if (settle) spin(5ms);
        EXPECT_EQ(epg.calls.size(), n);
    }

    ManualClock clock{kT0};
    ManualTimers timers{&clock};
    // Not reached: the short EPG comes from the fake loader.
    std::unique_ptr<net::HttpClient> http = net::makeDefaultHttpClient();
    FakeHost host;
    FakeShortEpg epg;
    // Declared last and so destroyed first, while the clock, timers, client and fakes it refers to
    // still exist.
    std::unique_ptr<TvGuideService> service;
};

TEST_F(TvGuideServiceTest, SourcesWithoutAGuideAndItemsThatAreNoChannels) {
    start();
    EXPECT_EQ(answerOf(ask(u"live-1"_qs, 0, 60)), std::nullopt);  // no source at all

    host.use(u"p"_qs, 1, TvGuideSourceKind::none);
    host.announce();
    // With a source of kind none the answer is known to be empty, unlike the nullopt given while
    // there was no source.
    EXPECT_EQ(answerOf(ask(u"live-1"_qs, 0, 60)), TvAnswer(TvPrograms{}));

    host.use(u"p"_qs, 2, TvGuideSourceKind::xtream);
    // A channel id needs the exact lower-case prefix "live-" and something after it. "live-" alone
    // and "Live-1" therefore get the same empty list as a movie.
    for (const QString& id : {u"movie-1"_qs, u"episode-3"_qs, u"live-"_qs, u"Live-1"_qs})
        EXPECT_EQ(answerOf(ask(id, 0, 60)), TvAnswer(TvPrograms{})) << id.toStdString();
    // Requests reach the loader on a later turn, so checking at once would prove nothing.
    spin(10ms);
    EXPECT_TRUE(epg.calls.empty());

    service->dispose();
    // The xtream source is still set here; it is the disposal that takes the answer away.
    EXPECT_EQ(answerOf(ask(u"live-1"_qs, 0, 60)), std::nullopt);
}

TEST_F(TvGuideServiceTest, RequestsForOneChannelShareOneJob) {
    host.use(u"p"_qs, 1, TvGuideSourceKind::xtream);
    TvGuideLimits limits;
    // One slot makes the second channel wait, so that joining a waiting job and joining a running
    // one can both be tested.
    limits.maxRunning = 1;
    start(limits);
    const auto first = ask(u"live-1"_qs, 0, 60);    // runs
    const auto waiting = ask(u"live-2"_qs, 0, 60);  // waits
    const auto joining = ask(u"live-2"_qs, 0, 30);  // joins the waiting job
    waitCalls(1);
    const auto running = ask(u"live-1"_qs, 10, 60);  // joins the running job
    epg.answer(0, clock, {{0, 30}, {30, 60}});
    EXPECT_EQ(titles(answerOf(first)), (QStringList{u"P0"_qs, u"P30"_qs}));
    EXPECT_EQ(titles(answerOf(running)), (QStringList{u"P0"_qs, u"P30"_qs}));  // clipped later by the caller
    waitCalls(2);
    // These spans tell the two windows apart. Window 0 to 60 overlaps all three programmes; window
    // 0 to 30 overlaps {0, 20} and {20, 40}, while {40, 90} starts after it ends.
    epg.answer(1, clock, {{0, 20}, {20, 40}, {40, 90}});
    EXPECT_EQ(titles(answerOf(waiting)), (QStringList{u"P0"_qs, u"P20"_qs, u"P40"_qs}));
    EXPECT_EQ(titles(answerOf(joining)), (QStringList{u"P0"_qs, u"P20"_qs}));  // clipped to its window
    EXPECT_EQ(epg.streamIds(), (QStringList{u"1"_qs, u"2"_qs}));
    EXPECT_EQ(epg.calls[0]->limit, 10);
    EXPECT_EQ(epg.calls[0]->sourceKey, u"p:1"_qs);
    // Served from the cache now.
    EXPECT_EQ(titles(answerOf(ask(u"live-2"_qs, 0, 60))), (QStringList{u"P0"_qs, u"P20"_qs, u"P40"_qs}));
    spin(10ms);
    // Five requests in all, yet two calls: two started jobs, two joined them and one was answered
    // from the cache.
    EXPECT_EQ(epg.calls.size(), 2u);
}

TEST_F(TvGuideServiceTest, FourRunSixteenWaitNewestFirst) {
    host.use(u"p"_qs, 1, TvGuideSourceKind::xtream);
    start();
    std::vector<QFuture<TvAnswer>> running, asked;
    for (int i = 1; i <= 4; ++i) running.push_back(ask(u"live-r%1"_qs.arg(i), 0, 60));
    waitCalls(4);
    // Four jobs hold the slots and sixteen may wait, so 20 more requests push out 20 - 16 = 4, the
    // oldest ones c1 to c4. They end with nullopt instead of hanging.
    for (int i = 1; i <= 20; ++i) asked.push_back(ask(u"live-c%1"_qs.arg(i), 0, 60));
    // The first four asked fall off the queue at once.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(answerOf(asked[size_t(i)]), std::nullopt) << i;
    for (int i = 4; i < 20; ++i) EXPECT_FALSE(asked[size_t(i)].isFinished()) << i;
    // The sixteen waiting jobs must not reach the loader while the four slots are taken.
    spin(10ms);
    EXPECT_EQ(epg.calls.size(), 4u);
    // Each slot that frees goes to the newest waiting job.
    epg.answer(0, clock, {{0, 60}});
    waitCalls(5);
    epg.answer(1, clock, {{0, 60}});
    waitCalls(6);
    // mid(4) skips the calls r1 to r4. Two freed slots went to c20 and then c19, the reverse of
    // the order of asking.
    EXPECT_EQ(epg.streamIds().mid(4), (QStringList{u"c20"_qs, u"c19"_qs}));
    // Call 4 is the first one started from the queue, c20, which belongs to asked[19].
    epg.answer(4, clock, {{0, 60}});
    EXPECT_EQ(titles(answerOf(asked[19])), QStringList{u"P0"_qs});
}

TEST_F(TvGuideServiceTest, CacheFreshness) {
    struct Case {
        const char* what;
        int firstTo;                              // window end of the first request, minutes from now
        std::vector<std::pair<int, int>> answer;  // empty with `fails`
        bool fails;
        int laterMinutes;  // clock advance before the second request
        int secondTo;
        int expectedLimit;  // of a second request; 0: answered from the cache
    };
    // An entry covers a window if its programmes reach the window's end, and both windows move
    // with the clock. Row 1: five minutes later the wide window ends at minute 185, the entry at
    // 60, so 48 listings are asked for. Row 2 reaches minute 240 and serves it. Row 3 ends at 30,
    // short of minute 71, and is 11 minutes old, so it is fetched again; row 4 reaches 300 and is
    // kept. Row 5 still covers minute 181 but is 121 minutes old.
    const Case cases[] = {
        {"narrow entry, wide window not covered", 60, {{0, 60}}, false, 5, 180, 48},
        {"narrow entry covering a wide window", 60, {{0, 60}, {60, 240}}, false, 5, 180, 0},
        {"narrow entry older than ten minutes, not covering", 60, {{0, 30}}, false, 11, 60, 10},
        {"narrow entry older than ten minutes, covering", 60, {{0, 300}}, false, 11, 60, 0},
        {"covering entry older than two hours", 60, {{0, 300}}, false, 121, 60, 10},
        {"wide entry, wide window", 180, {{0, 60}}, false, 5, 180, 0},
        {"wide entry, narrow window", 180, {{0, 30}}, false, 9, 60, 0},
        {"failed request, narrow window", 60, {}, true, 5, 60, 0},
        {"failed request, wide window", 60, {}, true, 5, 180, 48},
        {"failed request after ten minutes", 60, {}, true, 10, 60, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before left the clock advanced. Its calls go too, since the checks below index
        // them from 0.
        clock.set(kT0);
        epg.calls.clear();
        host.use(u"p"_qs, 1, TvGuideSourceKind::xtream);
        start();
        const auto first = ask(u"live-9"_qs, 0, c.firstTo);
        waitCalls(1);
        // The cases use first windows of 60 and 180 minutes, which ask for 10 and 48 listings.
        EXPECT_EQ(epg.calls[0]->limit, c.firstTo > 120 ? 48 : 10);
        if (c.fails) {
            epg.fail(0);
            // The caller sees a failure as an empty list, not as nullopt. The failure rows then
            // check how long that empty list is remembered.
            EXPECT_EQ(answerOf(first), TvAnswer(TvPrograms{}));
        } else {
            epg.answer(0, clock, c.answer);
            EXPECT_TRUE(answerOf(first));
        }
        // Ages the entry and also shifts the second window, because ask() counts its minutes from
        // the clock.
        clock.advance(std::chrono::minutes(c.laterMinutes));
        const auto second = ask(u"live-9"_qs, 0, c.secondTo);
        if (c.expectedLimit == 0) {
            EXPECT_TRUE(answerOf(second));
            // A request that should not happen can only be ruled out after the loop has had time
            // to deliver it.
            spin(10ms);
            EXPECT_EQ(epg.calls.size(), 1u);
        } else {
            waitCalls(2);
            EXPECT_EQ(epg.calls[1]->limit, c.expectedLimit);
        }
    }
}

TEST_F(TvGuideServiceTest, AWideRequestWaitsForARunningNarrowOne) {
    for (const bool covers : {true, false}) {
        SCOPED_TRACE(covers ? "its answer covers the window" : "its answer does not cover the window");
        epg.calls.clear();
        host.use(u"p"_qs, 1, TvGuideSourceKind::xtream);
        start();
        const auto narrow = ask(u"live-5"_qs, 0, 60);
        waitCalls(1);
        const auto wide = ask(u"live-5"_qs, 0, 180);
        // The wide request is held back rather than sent beside the running one, since the narrow
        // answer may turn out to be enough.
        spin(10ms);
        EXPECT_EQ(epg.calls.size(), 1u);
        EXPECT_FALSE(wide.isFinished());
        // The wide window ends at minute 180. Programmes up to 200 cover it and settle both
        // requests with one call; programmes up to 100 do not, so a second call with limit 48
        // follows.
        epg.answer(0, clock,
                   covers ? std::vector<std::pair<int, int>>{{0, 100}, {100, 200}}
                          : std::vector<std::pair<int, int>>{{0, 100}});
        EXPECT_TRUE(answerOf(narrow));
        if (covers) {
            EXPECT_EQ(titles(answerOf(wide)), (QStringList{u"P0"_qs, u"P100"_qs}));
            spin(10ms);
            EXPECT_EQ(epg.calls.size(), 1u);
        } else {
            waitCalls(2);
            EXPECT_EQ(epg.calls[1]->limit, 48);
            epg.answer(1, clock, {{0, 100}, {100, 150}, {150, 200}});
            EXPECT_EQ(titles(answerOf(wide)), (QStringList{u"P0"_qs, u"P100"_qs, u"P150"_qs}));
        }
    }
}

TEST_F(TvGuideServiceTest, SixHundredChannelsLeastRecentlyUsedOutFirst) {
    host.use(u"p"_qs, 1, TvGuideSourceKind::xtream);
    start();
    const auto fetch = [&](int channel) {
        const size_t before = epg.calls.size();
        const auto answer = ask(u"live-%1"_qs.arg(channel), 0, 60);
        // Skips settling: 5 ms for each of 601 fetches would add about 3 seconds.
        waitCalls(before + 1, false);
        epg.answer(before, clock, {{0, 60}});
        EXPECT_TRUE(answerOf(answer));
    };
    for (int channel = 0; channel < 600; ++channel) fetch(channel);
    // Channel 0 would be the next to go; this look-up moves it behind channel 1.
    EXPECT_TRUE(answerOf(ask(u"live-0"_qs, 0, 60)));  // a look-up counts as use
    fetch(600);                                       // evicts channel 1
    const size_t calls = epg.calls.size();
    // These must still be cached: 0 thanks to the look-up, 2 as the oldest remaining entry, 599
    // and 600 as the newest.
    for (int channel : {0, 2, 599, 600}) EXPECT_TRUE(answerOf(ask(u"live-%1"_qs.arg(channel), 0, 60)));
    spin(10ms);
    EXPECT_EQ(epg.calls.size(), calls);
    const auto evicted = ask(u"live-1"_qs, 0, 60);
    waitCalls(calls + 1);
    EXPECT_EQ(epg.calls.back()->streamId, u"1"_qs);
}

TEST_F(TvGuideServiceTest, ProgrammeCapEvictsOlderEntries) {
    host.use(u"p"_qs, 1, TvGuideSourceKind::xtream);
    TvGuideLimits limits;
    limits.maxCachedPrograms = 10;
    start(limits);
    const auto fetch = [&](const QString& channel, int programmes) {
        const size_t before = epg.calls.size();
        const auto answer = ask(channel, 0, 30);
        waitCalls(before + 1);
        std::vector<std::pair<int, int>> spans;
        // Back-to-back programmes of ten minutes; their number is what counts against the cap, not
        // their length.
        for (int i = 0; i < programmes; ++i) spans.emplace_back(i * 10, i * 10 + 10);
        epg.answer(before, clock, spans);
        EXPECT_TRUE(answerOf(answer));
    };
    // Tells whether a request was served without a new call. The probe changes the cache as well:
    // a hit counts as use, and a miss is answered with one programme, which leaves a new entry
    // behind and lets the request finish.
    const auto cached = [&](const QString& channel) {
        const size_t before = epg.calls.size();
        const auto answer = ask(channel, 0, 30);
        spin(10ms);
        const bool fromCache = epg.calls.size() == before;
        if (!fromCache) epg.answer(before, clock, {{0, 10}});
        EXPECT_TRUE(answerOf(answer));
        return fromCache;
    };
    fetch(u"live-a"_qs, 4);
    fetch(u"live-b"_qs, 4);
    fetch(u"live-c"_qs, 5);  // 13 > 10: a goes
    EXPECT_TRUE(cached(u"live-b"_qs));
    EXPECT_TRUE(cached(u"live-c"_qs));
    EXPECT_FALSE(cached(u"live-a"_qs));  // fetched anew (1 programme): 4 + 5 + 1
    fetch(u"live-d"_qs, 12);             // above the cap alone: every other entry goes, it stays
    EXPECT_TRUE(cached(u"live-d"_qs));
    EXPECT_FALSE(cached(u"live-b"_qs));
}

TEST_F(TvGuideServiceTest, ASourceChangeDropsEverything) {
    host.use(u"p"_qs, 1, TvGuideSourceKind::xtream);
    TvGuideLimits limits;
    // With one slot, live-2 is running and live-3 waiting when the source changes, so both kinds
    // of job are dropped in one go.
    limits.maxRunning = 1;
    start(limits);
    int fired = 0;
    QObject::connect(&service->changes(), &ChangeNotifier::changed, [&] { ++fired; });
    const auto cachedFirst = ask(u"live-1"_qs, 0, 60);
    waitCalls(1);
    epg.answer(0, clock, {{0, 60}});
    EXPECT_TRUE(answerOf(cachedFirst));
    const auto running = ask(u"live-2"_qs, 0, 60);
    const auto waiting = ask(u"live-3"_qs, 0, 60);
    waitCalls(2);

    host.use(u"p"_qs, 2, TvGuideSourceKind::xtream);
    host.announce();
    host.announce();  // the same source again: nothing more
    EXPECT_EQ(answerOf(waiting), std::nullopt);
    // The running request is cancelled at the loader, not merely ignored.
    EXPECT_TRUE(epg.calls[1]->aborted);
    EXPECT_EQ(answerOf(running), std::nullopt);
    // Gives a second notification time to arrive before the count is checked.
    spin(20ms);
    EXPECT_EQ(fired, 1);
    // Nothing of the old source is cached, and the new one is asked.
    const auto again = ask(u"live-1"_qs, 0, 60);
    waitCalls(3);
    EXPECT_EQ(epg.calls[2]->sourceKey, u"p:2"_qs);
    epg.answer(2, clock, {{0, 30}});
    EXPECT_EQ(titles(answerOf(again)), QStringList{u"P0"_qs});

    // A kind change of the same key is a change too.
    host.ref->kind = TvGuideSourceKind::none;
    host.announce();
    spin(20ms);
    EXPECT_EQ(fired, 2);
}

TEST_F(TvGuideServiceTest, AccessDataOfTheSource) {
    host.use(u"p"_qs, 1, TvGuideSourceKind::xtream);
    start();
    // No access data: an empty list, remembered like a failure.
    const auto missing = host.source;
    // Only the access data goes; ref still names an xtream source, so the service tries to load
    // it.
    host.source.reset();
    EXPECT_EQ(answerOf(ask(u"live-1"_qs, 0, 60)), TvAnswer(TvPrograms{}));
    EXPECT_EQ(answerOf(ask(u"live-1"_qs, 0, 60)), TvAnswer(TvPrograms{}));
    // The second request was answered from the remembered empty list, without another load.
    EXPECT_EQ(host.sourceLoads, 1);
    // Access data of another generation: no answer, nothing remembered.
    host.source = missing;
    // The ref says generation 1, the loaded data 7. Such data belongs to another source state and
    // must not be used.
    host.source->generation = 7;
    EXPECT_EQ(answerOf(ask(u"live-2"_qs, 0, 60)), std::nullopt);
    EXPECT_EQ(answerOf(ask(u"live-2"_qs, 0, 60)), std::nullopt);
    // One load from the part above plus one for each of the two requests here, as a mismatch is
    // not remembered.
    EXPECT_EQ(host.sourceLoads, 3);
    spin(10ms);
    EXPECT_TRUE(epg.calls.empty());
}

TEST(TvGuideServiceXtream, AsksTheAccountsShortEpg) {
    FakeXtreamServer server;
    // Timestamps come as strings in the first listing and as numbers in the second, both in
    // seconds. The second ends at 1710509400, which is 5400 seconds or 90 minutes after kT0, as
    // checked below.
    server.setBody(
        "get_short_epg",
        R"({"epg_listings":[{"title":"SGFiZXI=","start_timestamp":"1710504000","stop_timestamp":"1710505800",)"
        R"("description":"Q29r"},{"title":"Film","start":"","start_timestamp":1710505800,)"
        R"("stop_timestamp":1710509400}]})");
    FakeHost host;
    host.ref = TvGuideSourceRef{u"p"_qs, 1, TvGuideSourceKind::xtream};
    host.source = TvGuideSource{u"p"_qs, 1, TvGuideSourceKind::xtream, server.server(), u"user"_qs, u"pass"_qs, {}};
    // The clock stands still at kT0 so that the window matches the listings, while the timers are
    // real ones because real network traffic has to run.
    ManualClock clock(kT0);
    const auto http = net::makeDefaultHttpClient();
    XtreamService xtream(*http, clock, QtTimers::instance());
    TvGuideServiceOptions options;
    options.host = host.host();
    options.shortEpg = TvGuideService::xtreamShortEpg(xtream);
    TvGuideService service(*http, clock, QtTimers::instance(), std::move(options));
    const TvAnswer answer =
        answerOf(service.programsFor(liveItem(u"live-77"_qs), minutes(clock, 0), minutes(clock, 90)));
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->size(), 2u);
    EXPECT_EQ((*answer)[0].title, u"Haber"_qs);
    EXPECT_EQ((*answer)[0].description, u"Cok"_qs);
    EXPECT_EQ((*answer)[0].start.toMSecsSinceEpoch(), kT0);
    EXPECT_EQ((*answer)[1].end.toMSecsSinceEpoch(), kT0 + 90 * kMinute);
    ASSERT_EQ(server.requests("get_short_epg").size(), 1u);
    const auto request = server.requests("get_short_epg").front();
    // The item id "live-77" reaches the server without its prefix, and a window of 90 minutes
    // still asks for the narrow limit of 10.
    EXPECT_EQ(request.param("stream_id"), "77");
    EXPECT_EQ(request.param("limit"), "10");
}

}  // namespace
