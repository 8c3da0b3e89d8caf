/*
 * Checks how paged lists are fetched from a portal: at most four tasks at once, one more try for
 * passing failures, and a walk over the pages that has to end by itself. The pool, page parser and
 * percent tests work on plain values. The others send real requests to a fake portal that can hold
 * replies back, fail the next few and record what was asked. Retry waits run on the fixture's
 * timers, which the tests move by hand with advance(), so two seconds cost no real time. Most
 * walks are judged twice, by the items returned and by the pages the portal saw.
 */
#include "stalker_fixture.h"

#include "support/qstring_printer.h"

#include <algorithm>
#include <limits>

using namespace oxlen;
using namespace std::chrono_literals;
using test::FakeHttpServer;
using test::FakeStalkerPortal;

namespace {

// Gives every test a client that has already logged in. Its record is emptied after the login, so
// request counts in the tests start at zero and hold no handshake or profile.
class StalkerPagingTest : public test::StalkerFixture {
protected:
    // The constructor uses EXPECT because the ASSERT macros return from the function and cannot be
    // used in a constructor. A failed login is therefore reported, and the test body still runs.
    StalkerPagingTest() {
        client = makeClient();
        EXPECT_TRUE(test::value(client->connect(StalkerCancelScope())));
        portal.clearRecord();
    }

    // The genre is an extra parameter the paging code has no use for itself, which lets a test see
    // that the caller's query is repeated on the later pages.
    static StalkerQuery list() {
        return {{QStringLiteral("type"), QStringLiteral("itv")},
                {QStringLiteral("action"), QStringLiteral("get_ordered_list")},
                {QStringLiteral("genre"), QStringLiteral("3")}};
    }
    // Takes the quotes off the JSON text, so the id "7" and the id 7 both read as 7 and can be
    // compared with numbered().
    static QStringList ids(const QList<StalkerJson>& items) {
        QStringList out;
        for (const auto& item : items) out.append(QString::fromUtf8(item.member("id").toJson()).remove(u'"'));
        return out;
    }
    static QStringList numbered(int from, int to, const QString& prefix = {}) {
        QStringList out;
        for (int i = from; i <= to; ++i) out.append(prefix + QString::number(i));
        return out;
    }
    // Requests of one batch run side by side and may reach the portal in any order, so tests
    // compare the held pages sorted.
    std::vector<int> sortedHeld() const {
        auto pages = portal.heldPages();
        std::sort(pages.begin(), pages.end());
        return pages;
    }

    std::shared_ptr<StalkerClient> client;
};

// A slot stays taken until the future returned by a task finishes, not just until the task
// function returns. The test keeps the promises and so decides when each slot comes free.
TEST(StalkerPoolTest, FourAtOnceAndTheRestInArrivalOrder) {
    QObject context;
    auto pool = std::make_shared<StalkerPool>(4);
    std::vector<std::shared_ptr<QPromise<int>>> promises;
    std::vector<int> startedOrder;
    QList<QFuture<int>> results;
    for (int i = 0; i < 6; ++i) {
        results.append(pool->run<int>(
            [&, i] {
                startedOrder.push_back(i);
                auto promise = std::make_shared<QPromise<int>>();
                promise->start();
                promises.push_back(promise);
                return promise->future();
            },
            &context));
    }
    // Tasks 0 to 3 have started inside run() itself, with no event loop turn in between; 4 and 5
    // wait.
    EXPECT_EQ(startedOrder, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(pool->active(), 4);
    EXPECT_EQ(pool->waiting(), 2);

    // A failed task frees its slot too; the oldest waiter takes it.
    promises[2]->setException(std::make_exception_ptr(std::runtime_error("x")));
    promises[2]->finish();
    // The next start is waited for, as it need not happen inside finish().
    ASSERT_TRUE(test::waitUntil([&] { return startedOrder.size() == 5; }));
    EXPECT_EQ(startedOrder.back(), 4);
    EXPECT_EQ(pool->active(), 4);
    promises[0]->addResult(10);
    promises[0]->finish();
    ASSERT_TRUE(test::waitUntil([&] { return startedOrder.size() == 6; }));
    EXPECT_EQ(startedOrder.back(), 5);
    // Promises 0 and 2 are finished already. These four are what is left, and the pool must then
    // count down to no active task.
    for (std::size_t i : {1u, 3u, 4u, 5u}) {
        promises[i]->addResult(int(i));
        promises[i]->finish();
    }
    ASSERT_TRUE(test::waitUntil([&] { return pool->active() == 0; }));
    EXPECT_EQ(results[0].result(), 10);
    EXPECT_EQ(results[5].result(), 5);
    EXPECT_THROW(results[2].result(), std::runtime_error);
}

TEST(StalkerPageTest, RepliesAndPageCounts) {
    // An empty page count means the reply does not tell, and the walk must then go page by page.
    // Otherwise the total is divided by the page size and rounded up: 95 by 14 is 6.8, so 7. 27986
    // is exactly 1999 times 14 and stays 1999, while 28001 would need 2001 pages and is cut to
    // 2000. A total of 0 beside a real item contradicts itself and counts as unknown.
    const struct {
        const char* js;
        int items;
        std::optional<std::int64_t> pages;
    } cases[] = {
        {R"({"total_items":95,"max_page_items":14,"data":[{"id":1},{"id":2}]})", 2, 7},
        {R"({"total_items":"95","max_page_items":"14","data":[{"id":1}]})", 1, 7},
        {R"({"total_items":10,"max_page_items":10,"data":[{},{},{},{},{},{},{},{},{},{}]})", 10, 1},
        {R"({"total_items":0,"data":[]})", 0, 1},
        {R"({"total_items":0,"data":[{"id":1}]})", 1, std::nullopt},
        {R"({"data":[{"id":1},2,"x",[3]]})", 1, std::nullopt},
        {R"({"total_items":20,"data":[{"id":1}]})", 1, std::nullopt},
        {R"({"total_items":20,"max_page_items":0,"data":[{"id":1}]})", 1, std::nullopt},
        // No more pages than any walk goes to, and a declared total near the 64-bit limit does not
        // overflow on the way.
        {R"({"total_items":5000,"max_page_items":1,"data":[{"id":1}]})", 1, 2000},
        {R"({"total_items":27986,"max_page_items":14,"data":[{"id":1}]})", 1, 1999},
        {R"({"total_items":28001,"max_page_items":14,"data":[{"id":1}]})", 1, 2000},
        {R"({"total_items":"9223372036854775807","max_page_items":14,"data":[{"id":1}]})", 1, 2000},
        {R"({"total_items":9223372036854775807,"max_page_items":9223372036854775807,"data":[{"id":1}]})", 1, 1},
        {R"({"total_items":9223372036854775807,"max_page_items":"9223372036854775806","data":[{"id":1}]})", 1, 2},
        {R"({"data":{"id":1}})", 0, 1},
        {R"([{"id":1},{"id":2},3,{"id":4},{},{},{},{},{},{},{},{}])", 11, 1},
        {R"("text")", 0, 1},
        {R"(null)", 0, 1},
    };
    // The item count covers objects alone: numbers, strings and nested lists in the data are
    // dropped, while an empty object still counts. A js value that is neither an object nor a list
    // gives no items and one page.
    for (const auto& c : cases) {
        const auto js = StalkerJson::parse(QByteArray(c.js));
        ASSERT_TRUE(js) << c.js;
        const StalkerPage page = StalkerPage::parse(*js);
        EXPECT_EQ(page.items.size(), c.items) << c.js;
        EXPECT_EQ(page.pageCount(), c.pages) << c.js;
    }
    // A list without the wrapping object is its own total and page size, both counted before the
    // number 2 is dropped. That keeps the page count at one even when entries are thrown away.
    const auto bare = StalkerPage::parse(*StalkerJson::parse(QByteArray(R"([{"id":1},2])")));
    EXPECT_EQ(bare.totalItems, 2);
    EXPECT_EQ(bare.maxPageItems, 2);
}

// update() tells whether the shown value rose, so a caller can skip reports that change nothing. 1
// of 3 is cut down to 33, and 3 of 3 stops at 99.
TEST(StalkerPercentTest, NeverBackAndNeverAHundred) {
    StalkerPercent percent;
    EXPECT_TRUE(percent.update(1, 3));
    EXPECT_EQ(percent.value(), 33);
    EXPECT_TRUE(percent.update(3, 3));
    EXPECT_EQ(percent.value(), 99);
    // 1 of 2 would be 50, less than the 99 already shown, so the value stays. This matters when
    // the number of calls started grows during a walk.
    EXPECT_FALSE(percent.update(1, 2));
    EXPECT_EQ(percent.value(), 99);
    // A total of zero or below is refused before any division, and 0 of 5 is no rise over the
    // starting value.
    EXPECT_FALSE(percent.update(0, 0));
    StalkerPercent fresh;
    EXPECT_FALSE(fresh.update(0, 5));
    EXPECT_FALSE(fresh.update(5, -1));
}

TEST_F(StalkerPagingTest, TransientFailuresAreSentOnceMoreAfterTwoSeconds) {
    // The fixture's client was made before these limits were set, so the test makes its own, named
    // quick, further down.
    limits.timeLimit = 250ms;
    limits.maxBytes = 1000;
    portal.setData("itv", "get_genres", "[1]");
    FakeHttpServer::Route silent;
    // Ten seconds is far beyond the 250 ms limit, so the client gives up first and the failure is
    // a time-out.
    silent.delay = 10s;
    silent.body = "{\"js\":1}";
    const struct {
        const char* name;
        std::function<void()> once;  // the first request fails so
        bool retried;
        std::optional<SourceError> error;  // the first failure, when not retried
    } cases[] = {
        {"503", [&] { portal.failNext("get_genres", 1, 503); }, true, std::nullopt},
        {"429", [&] { portal.failNext("get_genres", 1, 429); }, true, std::nullopt},
        {"403", [&] { portal.failNext("get_genres", 1, 403); }, true, std::nullopt},
        {"time-out", [&] { portal.setRoute("itv", "get_genres", silent); }, true, std::nullopt},
        {"404", [&] { portal.failNext("get_genres", 1, 404); }, false, SourceError::httpStatus(404)},
        {"too large",
         [&] {
             FakeHttpServer::Route big;
             // One byte above the cap is enough to be refused. Sending it again would bring the
             // same size, so this failure is not retried.
             big.body = QByteArray(int(limits.maxBytes) + 1, ' ');
             big.declaredLength = std::size_t(limits.maxBytes) + 1;
             portal.setRoute("itv", "get_genres", big);
         },
         false, SourceError::replyTooLarge()},
        {"unexpected reply",
         [&] {
             portal.setRoute("itv", "get_genres", FakeHttpServer::Route{200, {}, "x"});
         },
         false, SourceError::unexpectedReply()},
    };
    auto quick = makeClient();
    ASSERT_TRUE(test::value(quick->connect(StalkerCancelScope())));
    for (const auto& c : cases) {
        portal.clearRecord();
        c.once();
        auto pager = makePager(quick);
        auto call = pager->call(test::typeAction("itv", "get_genres"));
        // A lasting failure reaches the caller straight away: no timer is armed and the portal has
        // seen a single request.
        if (!c.retried) {
            EXPECT_EQ(test::sourceErrorOf(call), *c.error) << c.name;
            EXPECT_EQ(timers.armedCount(), 0) << c.name;
            EXPECT_EQ(portal.count("get_genres"), 1) << c.name;
            continue;
        }
        // An armed timer is the sign that the first failure has arrived and the pager is waiting.
        // The call must still be open then.
        ASSERT_TRUE(test::waitUntil([&] { return timers.armedCount() == 1; })) << c.name;
        EXPECT_EQ(timers.armedDelays(), std::vector<int>{2000}) << c.name;
        EXPECT_EQ(portal.count("get_genres"), 1) << c.name;
        EXPECT_FALSE(call.isFinished()) << c.name;
        // The good answer is put in place before the clock moves, so the second request meets it.
        // The time-out case needs this, as its silent route would otherwise answer the retry as
        // well.
        portal.setRoute("itv", "get_genres", FakeHttpServer::Route{200, {}, "{\"js\":[2]}"});
        // 1999 ms must not release the retry; the one millisecond after it completes the 2000 and
        // does.
        timers.advance(1999ms);
        EXPECT_EQ(portal.count("get_genres"), 1) << c.name;
        timers.advance(1ms);
        const auto js = test::value(call);
        ASSERT_TRUE(js) << c.name;
        EXPECT_EQ(js->toJson(), "[2]") << c.name;
        EXPECT_EQ(portal.count("get_genres"), 2) << c.name;
        // Two requests were sent, yet the pager counts one call started and one done, so a retry
        // does not disturb the progress.
        EXPECT_EQ(pager->done(), 1);
        EXPECT_EQ(pager->started(), 1);
        // Puts another answer back, so the [2] checked in a later round comes from the route which
        // that round sets itself.
        portal.setRoute("itv", "get_genres", FakeHttpServer::Route{200, {}, "{\"js\":[1]}"});
    }
}

// There is one retry per call. The second 500 goes to the caller with its own status, and no
// further timer is armed.
TEST_F(StalkerPagingTest, ASecondTransientFailureIsRaisedAsItIs) {
    portal.failNext("get_genres", 2, 500);
    auto pager = makePager(client);
    auto call = pager->call(test::typeAction("itv", "get_genres"));
    ASSERT_TRUE(test::waitUntil([&] { return timers.armedCount() == 1; }));
    timers.advance(2s);
    EXPECT_EQ(test::sourceErrorOf(call), SourceError::httpStatus(500));
    EXPECT_EQ(portal.count("get_genres"), 2);
    EXPECT_EQ(timers.armedCount(), 0);
}

TEST_F(StalkerPagingTest, CancellingDuringTheRetryWaitSendsNothingMore) {
    portal.failNext("get_genres", 1, 503);
    CancelToken cancel;
    auto pager = makePager(client, cancel);
    auto call = pager->call(test::typeAction("itv", "get_genres"));
    ASSERT_TRUE(test::waitUntil([&] { return timers.armedCount() == 1; }));
    cancel.cancel();
    EXPECT_TRUE(test::errorAs<StalkerCancelled>(call));
    // Cancelling must take the timer away as well as end the call. Moving the clock five seconds,
    // well past the two, then shows that no late request is sent.
    EXPECT_EQ(timers.armedCount(), 0);
    timers.advance(5s);
    EXPECT_EQ(portal.count("get_genres"), 1);
    // A cancelled call still counts as done, so progress does not hang on it.
    EXPECT_EQ(pager->done(), 1);
    // The pager keeps the fired token: a new call on it fails at once and does not reach the
    // portal.
    EXPECT_TRUE(test::errorAs<StalkerCancelled>(pager->call(test::typeAction("itv", "get_genres"))));
    EXPECT_EQ(portal.count("get_genres"), 1);
}

TEST_F(StalkerPagingTest, ProgressCountsEveryCallOnceStartedAndOnceDone) {
    portal.setData("itv", "get_genres", "[1]");
    std::vector<std::pair<int, int>> reports;
    auto pager = makePager(client, std::nullopt, [&](int done, int started) { reports.emplace_back(done, started); });
    auto a = pager->call(test::typeAction("itv", "get_genres"));
    // The portal has no data set for this action, and its answer is still a value, so the call
    // ends normally and counts as done.
    auto b = pager->call(test::typeAction("itv", "nothing_here"));
    ASSERT_TRUE(test::value(a));
    ASSERT_TRUE(test::value(b));
    // Two calls give four reports, one at each start and one at each end. Both starts come before
    // either reply, hence 0 of 1 and then 0 of 2.
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0], std::make_pair(0, 1));
    EXPECT_EQ(reports[1], std::make_pair(0, 2));
    EXPECT_EQ(reports[3], std::make_pair(2, 2));
}

// 95 items at 14 a page make seven pages. Page 1 goes alone because its reply carries the count;
// then come 2 to 5, then 6 and 7. Holding the replies makes each batch visible.
TEST_F(StalkerPagingTest, AKnownPageCountIsFetchedInBatchesOfFour) {
    portal.setPagedList("itv", "get_ordered_list", {FakeStalkerPortal::numberedItems(95), 14});
    portal.hold("get_ordered_list");
    auto pager = makePager(client);
    auto walk = pager->pagedList(list());
    ASSERT_TRUE(test::waitUntil([&] { return portal.heldCount() == 1; }));
    EXPECT_EQ(portal.heldPages(), std::vector<int>{1});
    portal.releaseHeld();
    ASSERT_TRUE(test::waitUntil([&] { return portal.heldCount() == 4; }));
    // Waiting for four held requests would also pass just before a fifth came in. The extra 100 ms
    // gives such a request time to show up.
    test::spin(100ms);
    EXPECT_EQ(sortedHeld(), (std::vector<int>{2, 3, 4, 5}));
    portal.releaseHeld();
    ASSERT_TRUE(test::waitUntil([&] { return portal.heldCount() == 2; }));
    test::spin(100ms);
    EXPECT_EQ(sortedHeld(), (std::vector<int>{6, 7}));
    // Lets pages 6 and 7 go as well. The items must come out in page order, whatever order the
    // replies arrived in.
    portal.stopHolding();
    const auto items = test::value(walk);
    ASSERT_TRUE(items);
    EXPECT_EQ(ids(*items), numbered(1, 95));
    EXPECT_EQ(portal.count("get_ordered_list"), 7);
    for (const auto& seen : portal.requests()) {
        EXPECT_EQ(seen.param("genre"), "3");
        EXPECT_EQ(seen.param("JsHttpRequest"), "1-xml");
    }
}

TEST_F(StalkerPagingTest, AnUnknownPageCountIsWalkedOnePageAtATime) {
    // With the last value false the portal declares no total. 25 items at 10 a page fill pages 1
    // to 3, and the short third page does not end the walk; the empty fourth one does.
    portal.setPagedList("itv", "get_ordered_list", {FakeStalkerPortal::numberedItems(25), 10, false});
    auto pager = makePager(client);
    const auto items = test::value(pager->pagedList(list()));
    ASSERT_TRUE(items);
    EXPECT_EQ(ids(*items), numbered(1, 25));
    EXPECT_EQ(portal.pagesRequested("get_ordered_list"), (std::vector<int>{1, 2, 3, 4}));
    for (const auto& seen : portal.requests()) EXPECT_EQ(seen.inFlight, 1) << "page " << seen.param("p");

    // A portal that ignores "p" costs one more request.
    portal.clearRecord();
    FakeStalkerPortal::PagedList repeating{FakeStalkerPortal::numberedItems(10), 10, false};
    // Page 2 now repeats page 1. It brings no new id, which ends the walk and keeps the list at
    // ten items.
    repeating.ignorePage = true;
    portal.setPagedList("itv", "get_ordered_list", repeating);
    const auto once = test::value(makePager(client)->pagedList(list()));
    ASSERT_TRUE(once);
    EXPECT_EQ(once->size(), 10);
    EXPECT_EQ(portal.pagesRequested("get_ordered_list"), (std::vector<int>{1, 2}));
}

TEST_F(StalkerPagingTest, NoListIsWalkedPastPage2000) {
    FakeStalkerPortal::PagedList known{FakeStalkerPortal::numberedItems(2100), 1};
    // The portal really has 2100 items at one per page and declares 5000, so neither the data nor
    // the total would stop the walk at 2000. The cap has to.
    known.totalItems = 5000;
    portal.setPagedList("itv", "get_ordered_list", known);
    const auto items = test::runUntilFinished(makePager(client)->pagedList(list()));
    ASSERT_TRUE(items);
    EXPECT_EQ(items->size(), 2000);
    auto pages = portal.pagesRequested("get_ordered_list");
    EXPECT_EQ(pages.size(), 2000u);
    EXPECT_EQ(*std::max_element(pages.begin(), pages.end()), 2000);
}

TEST_F(StalkerPagingTest, AHugeDeclaredTotalIsWalkedUntilThePagesRunOut) {
    FakeStalkerPortal::PagedList huge{FakeStalkerPortal::numberedItems(30), 14};
    // The declared total gives the capped count of 2000 pages, so batches are used. The 30 items
    // fill pages 1 and 2 and leave two for page 3. Page 4 is empty and stops the walk, and page 5
    // was asked for in the same batch.
    huge.totalItems = std::numeric_limits<long long>::max();
    portal.setPagedList("itv", "get_ordered_list", huge);
    const auto items = test::value(makePager(client)->pagedList(list()));
    ASSERT_TRUE(items);
    EXPECT_EQ(ids(*items), numbered(1, 30));
    auto pages = portal.pagesRequested("get_ordered_list");
    std::sort(pages.begin(), pages.end());
    EXPECT_EQ(pages, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(StalkerPagingTest, StopRulesAndRepeatedIds) {
    // An empty page 3 in the batch of pages 2 to 5 ends the walk: pages 4 and 5 are fetched, and dropped.
    FakeStalkerPortal::PagedList gap{FakeStalkerPortal::numberedItems(95), 14};
    // Two full pages of 14 come before the gap, which gives the 28 items expected. Later pages do
    // hold items, but the list must not continue behind a hole.
    gap.emptyPages = {3};
    portal.setPagedList("itv", "get_ordered_list", gap);
    auto items = test::value(makePager(client)->pagedList(list()));
    ASSERT_TRUE(items);
    EXPECT_EQ(ids(*items), numbered(1, 28));
    auto pages = portal.pagesRequested("get_ordered_list");
    std::sort(pages.begin(), pages.end());
    EXPECT_EQ(pages, (std::vector<int>{1, 2, 3, 4, 5}));

    // Repeated ids appear once, at their first place; entries without id never.
    portal.clearRecord();
    // Eight entries at four a page make two pages, so b and a return on the second page and the
    // check for repeats has to span pages. An empty id counts as none, while the number 7 is a
    // proper id.
    FakeStalkerPortal::PagedList repeats;
    repeats.items = {R"({"id":"a"})", R"({"name":"no id"})", R"({"id":"b"})", R"({"id":""})",
                     R"({"id":"b"})", R"({"id":"c"})",       R"({"id":"a"})", R"({"id":7})"};
    repeats.pageSize = 4;
    portal.setPagedList("itv", "get_ordered_list", repeats);
    items = test::value(makePager(client)->pagedList(list()));
    ASSERT_TRUE(items);
    EXPECT_EQ(ids(*items), (QStringList{"a", "b", "c", "7"}));

    // One page when the first holds everything, or nothing.
    const std::vector<std::pair<FakeStalkerPortal::PagedList, int>> single = {
        {{FakeStalkerPortal::numberedItems(10), 10}, 10}, {{{}, 10}, 0}};
    for (const auto& [whole, count] : single) {
        portal.clearRecord();
        portal.setPagedList("itv", "get_ordered_list", whole);
        items = test::value(makePager(client)->pagedList(list()));
        ASSERT_TRUE(items);
        EXPECT_EQ(items->size(), count);
        EXPECT_EQ(portal.count("get_ordered_list"), 1);
    }
    portal.clearRecord();
    // The 12 entries of a bare list stand for the whole list, so no second page is asked for.
    FakeStalkerPortal::PagedList bare{FakeStalkerPortal::numberedItems(12), 12};
    bare.bareList = true;
    portal.setPagedList("itv", "get_ordered_list", bare);
    items = test::value(makePager(client)->pagedList(list()));
    ASSERT_TRUE(items);
    EXPECT_EQ(items->size(), 12);
    EXPECT_EQ(portal.count("get_ordered_list"), 1);
}

TEST_F(StalkerPagingTest, AFailingPageFailsTheWholeList) {
    portal.setPagedList("itv", "get_ordered_list", {FakeStalkerPortal::numberedItems(95), 14});
    auto pager = makePager(client);
    portal.hold("get_ordered_list");
    auto walk = pager->pagedList(list());
    ASSERT_TRUE(test::waitUntil([&] { return portal.heldCount() == 1; }));
    // The failure is set while page 1 is still held, so no later batch can have begun.
    portal.failNext("get_ordered_list", 1, 404);
    portal.stopHolding();
    EXPECT_EQ(test::sourceErrorOf(walk), SourceError::httpStatus(404));
    // Page 1 and the batch of 2 to 5 make five. After the failure no new batch may start, and the
    // items already read are not returned as a shorter list.
    EXPECT_LE(portal.count("get_ordered_list"), 5);

    CancelToken cancel;
    auto cancelled = makePager(client, cancel);
    portal.hold("get_ordered_list");
    auto stopped = cancelled->pagedList(list());
    ASSERT_TRUE(test::waitUntil([&] { return portal.heldCount() == 1; }));
    cancel.cancel();
    EXPECT_TRUE(test::errorAs<StalkerCancelled>(stopped));
    // The held reply is let go after the check, so the walk ended through the cancel and not
    // through an answer.
    portal.stopHolding();
}

}  // namespace
