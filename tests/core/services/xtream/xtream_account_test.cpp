/*
 * Checks what the Xtream service makes of the account reply in three uses: the sync, the diagnosis
 * probe and the server clock offset. It then checks XtreamServerClock, which caches that offset
 * per OwnershipToken and lets callers with the same token share a pending fetch. Requests go
 * through a real HTTP client to a fake server, while the service's time limits run on manual
 * timers and need advance to fire. Tests therefore wait until a request has arrived before they
 * move time or cancel.
 */
#include "core/services/xtream/xtream_server_clock.h"
#include "core/services/xtream/xtream_service.h"
#include "support/fake_xtream_server.h"
#include "support/json_fixture.h"
#include "support/manual_time.h"
#include "support/source_error_testing.h"

#include <gtest/gtest.h>

using namespace oxlen;
using namespace std::chrono_literals;
using test::FakeXtreamServer;
using test::JsonDoc;

namespace {

class XtreamAccountTest : public ::testing::Test {
protected:
    XtreamAccountTest() {
        // Supplies the account reply the tests rely on: an active account with two connections, on
        // a server whose clock runs three hours ahead.
        server.useCatalogFixtures();
        XtreamServiceOptions options;
        options.limits.timeout = 2s;
        // Much shorter than the general limit of 2 s, so the clock test can tell which of the two
        // limits ended its request.
        options.clockOffsetTimeout = 300ms;
        service = std::make_unique<XtreamService>(*client, SystemClock::instance(), timers, options);
    }
    const QString user = QString::fromLatin1(FakeXtreamServer::kUser);
    const QString pass = QString::fromLatin1(FakeXtreamServer::kPass);

    FakeXtreamServer server;
    std::unique_ptr<net::HttpClient> client = net::makeDefaultHttpClient();
    // The time limits fire only when a test moves this time on.
    test::ManualTimers timers;
    // Built from client and timers, so it stands after them and is destroyed before them.
    std::unique_ptr<XtreamService> service;
};

TEST_F(XtreamAccountTest, AccountSyncAndDiagnosisProbe) {
    const auto account = test::value(service->account(server.server(), user, pass));
    ASSERT_TRUE(account);
    EXPECT_EQ(account->status, QStringLiteral("Active"));
    EXPECT_EQ(server.requests().back().action, "");
    const auto checked = test::value(service->checkAccount({}, server.server(), user, pass));
    // Two layers: the outer one says whether the probe produced a value, the inner one whether the
    // login was accepted. A refused login is a value with nothing inside, not an error.
    ASSERT_TRUE(checked && *checked);
    EXPECT_EQ((*checked)->maxConnections, 2);

    // An auth of 0, as number or as text, is a refusal whatever the status says. A missing or null
    // auth, or a list where an object belongs, is an unexpected reply. The probe keeps these
    // apart, while the sync reports all six as serverUnreachable.
    const struct {
        const char* reply;
        SourceError account;               // what the sync sees
        std::optional<SourceError> check;  // nothing: the probe answers "refused"
    } cases[] = {
        {R"({"user_info":{"auth":0,"status":"Active"}})", SourceError::serverUnreachable(), std::nullopt},
        {R"({"user_info":{"auth":"0","status":"Expired"}})", SourceError::serverUnreachable(), std::nullopt},
        {R"({"user_info":{"status":"Active"}})", SourceError::serverUnreachable(), SourceError::unexpectedReply()},
        {R"({"user_info":{"auth":null}})", SourceError::serverUnreachable(), SourceError::unexpectedReply()},
        {R"({"user_info":[]})", SourceError::serverUnreachable(), SourceError::unexpectedReply()},
        {R"([1])", SourceError::serverUnreachable(), SourceError::unexpectedReply()},
    };
    for (const auto& c : cases) {
        server.setBody("", c.reply);
        EXPECT_EQ(test::sourceErrorOf(service->account(server.server(), user, pass)), c.account) << c.reply;
        auto probe = service->checkAccount({}, server.server(), user, pass);
        if (c.check) {
            EXPECT_EQ(test::sourceErrorOf(probe), *c.check) << c.reply;
        } else {
            const auto refused = test::value(probe);
            ASSERT_TRUE(refused) << c.reply;
            EXPECT_FALSE(refused->has_value()) << c.reply;
        }
    }

    // The diagnosis cancels the probe when its own limit runs out.
    server.stall("");
    CancelToken cancel;
    auto pending = service->checkAccount(cancel, server.server(), user, pass);
    // Two requests before the loop, two for each of the six cases and the stalled one make 2 + 12
    // + 1 = 15. Waiting for it ensures that the cancellation hits a request in flight.
    ASSERT_TRUE(test::waitUntil([&] { return server.requestCount("") == 2 + 2 * int(std::size(cases)) + 1; }));
    cancel.cancel();
    // A cancelled probe ends as serverUnreachable; there is no separate error for cancellation.
    EXPECT_EQ(test::sourceErrorOf(pending, 500ms), SourceError::serverUnreachable());
}

TEST_F(XtreamAccountTest, ServerClockOffsetFromServerInfo) {
    const qint64 noonUtc = 1704110400;  // 2024-01-01 12:00:00 UTC
    // The offset is time_now, read as if it were UTC, minus timestamp_now, rounded to the nearest
    // quarter hour. 15:00:00 against 12:00:00 gives 180 minutes. 12:07:29 is one second short of
    // half a quarter and gives 0, while 12:07:30 gives 15. Halves round away from zero on the
    // negative side too: 11:52:30 gives -15.
    const struct {
        // A space or a T may separate date and time, seconds may be missing and outer blanks are
        // ignored. A zone suffix, a one-digit month, 24:00 or 30 February gives no offset.
        const char* timeNow;
        // Pasted into the JSON without added quotes, which lets a row supply a number, a quoted
        // number, a fraction or null.
        QByteArray stamp;
        // Offsets up to 14 hours, or 56 quarter hours, are accepted in both directions. At 14:08
        // the difference is 848 minutes, which rounds to 57 quarters and is rejected.
        std::optional<int> minutes;
    } cases[] = {
        {"2024-01-01 15:00:00", QByteArray::number(noonUtc), 180},
        {"2024-01-01T15:00", QByteArray::number(noonUtc), 180},
        {"2024-01-01 12:07:29", QByteArray::number(noonUtc), 0},
        {"2024-01-01 12:07:30", QByteArray::number(noonUtc), 15},
        {"2024-01-01 11:52:30", QByteArray::number(noonUtc), -15},
        {"2024-01-01 11:52:31", QByteArray::number(noonUtc), 0},
        {"2024-01-02 02:00:00", QByteArray::number(noonUtc), 14 * 60},
        {"2023-12-31 22:00:00", QByteArray::number(noonUtc), -14 * 60},
        {"2024-01-02 02:08:00", QByteArray::number(noonUtc), std::nullopt},  // 57 quarter hours
        {"2024-01-01 15:00:00", "\"" + QByteArray::number(noonUtc) + "\"", 180},
        {"2024-01-01 15:00:00", QByteArray::number(noonUtc) + ".7", 180},
        {"2024-02-30 10:00", QByteArray::number(noonUtc), std::nullopt},
        {"2024-01-01 24:00", QByteArray::number(noonUtc), std::nullopt},
        {"2024-01-01 15:00:00+03:00", QByteArray::number(noonUtc), std::nullopt},
        {" 2024-01-01 15:00:00 ", QByteArray::number(noonUtc), 180},
        {"2024-1-01 15:00:00", QByteArray::number(noonUtc), std::nullopt},
        {"2024-01-01 15:00:00", "0", std::nullopt},
        {"2024-01-01 15:00:00", "null", std::nullopt},
        {"2024-01-01 15:00:00", "\"soon\"", std::nullopt},
        {"2024-01-01 15:00:00", "99999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        JsonDoc doc(QByteArray(R"({"time_now":")") + c.timeNow + R"(","timestamp_now":)" + c.stamp + "}");
        ASSERT_TRUE(doc.ok()) << c.timeNow;
        const auto offset = XtreamService::serverClockOffsetFrom(doc.root());
        // Presence is compared on its own, because the guarded check below is skipped when either
        // side is empty and would let such a mismatch pass.
        EXPECT_EQ(offset.has_value(), c.minutes.has_value()) << c.timeNow << " " << c.stamp.data();
        if (offset && c.minutes) {
            EXPECT_EQ(offset->count(), *c.minutes) << c.timeNow;
        }
    }
    JsonDoc notObject("[]");
    EXPECT_EQ(XtreamService::serverClockOffsetFrom(notObject.root()), std::nullopt);

    // Through the account request (the fixture's server clock is 3 hours ahead).
    const auto fetched = test::value(service->serverClockOffset(server.server(), user, pass));
    ASSERT_TRUE(fetched);
    EXPECT_EQ(*fetched, std::chrono::minutes(180));
    // A slow server is given up on after the short limit of this request.
    server.delay("", 2s);
    const int before = server.requestCount("");
    auto slow = service->serverClockOffset(server.server(), user, pass);
    // Manual time must not move before the request is under way; otherwise the advance could pass
    // before its limit is counting.
    ASSERT_TRUE(test::waitUntil([&] { return server.requestCount("") == before + 1; }));
    // One millisecond short of clockOffsetTimeout the future must still be open. The next step
    // reaches 300 ms and ends it, long before the general limit.
    timers.advance(299ms);
    EXPECT_FALSE(slow.isFinished());
    timers.advance(1ms);
    EXPECT_EQ(test::sourceErrorOf(slow, 1500ms), SourceError::timeout());
}

TEST(XtreamServerClock, JoinsCachesAndForgets) {
    bool valid = true;
    // The callback reads valid by reference, so the test can later act as if the source had
    // changed.
    XtreamServerClock clock([&valid](const OwnershipToken&) { return valid; });
    const OwnershipToken a{1, QStringLiteral("a")};
    // Same source name as a but another number, so the two tokens must not share a cache entry.
    const OwnershipToken b{2, QStringLiteral("a")};

    int fetches = 0;
    QPromise<XtreamServerClock::Offset> answer;
    auto fetch = [&] {
        ++fetches;
        return answer.future();
    };
    // The promise stays unfinished until both callers have asked, so the second call meets a
    // pending fetch and joins it.
    answer.start();
    auto first = clock.offset(a, fetch);
    auto second = clock.offset(a, fetch);
    EXPECT_EQ(fetches, 1);
    answer.addResult(std::chrono::minutes(60));
    answer.finish();
    EXPECT_EQ(*test::value(first), std::chrono::minutes(60));
    EXPECT_EQ(*test::value(second), std::chrono::minutes(60));
    EXPECT_EQ(*test::value(clock.offset(a, fetch)), std::chrono::minutes(60));
    EXPECT_EQ(fetches, 1);

    // Another generation fetches; when the source changed meanwhile the value is returned but
    // not cached.
    valid = false;
    auto again = [&] {
        ++fetches;
        return readyFuture<XtreamServerClock::Offset>(std::chrono::minutes(-30));
    };
    EXPECT_EQ(*test::value(clock.offset(b, again)), std::chrono::minutes(-30));
    EXPECT_EQ(*test::value(clock.offset(b, again)), std::chrono::minutes(-30));
    // One fetch for a and two for b: with valid false, the second call for b found nothing stored.
    EXPECT_EQ(fetches, 3);
    // The earlier cache entry is still there for its own token.
    EXPECT_EQ(*test::value(clock.offset(a, again)), std::chrono::minutes(60));
    EXPECT_EQ(fetches, 3);

    // A failed fetch is no offset, caches nothing, and the next call asks again; a server without
    // usable time fields gives no offset, and that is cached.
    valid = true;
    const OwnershipToken c{3, QStringLiteral("c")};
    auto failing = [&] {
        ++fetches;
        return failedFuture<XtreamServerClock::Offset>(std::make_exception_ptr(SourceError::timeout()));
    };
    EXPECT_EQ(*test::value(clock.offset(c, failing)), std::nullopt);
    EXPECT_EQ(*test::value(clock.offset(c, failing)), std::nullopt);
    // Both failing calls ran their fetch, 3 + 2 = 5. A cached failure would have stopped at 4.
    EXPECT_EQ(fetches, 5);
    auto none = [&] {
        ++fetches;
        return readyFuture<XtreamServerClock::Offset>(std::nullopt);
    };
    EXPECT_EQ(*test::value(clock.offset(c, none)), std::nullopt);
    EXPECT_EQ(*test::value(clock.offset(c, none)), std::nullopt);
    // Only the first of these two calls fetched. An empty answer counts as a result, unlike a
    // failure.
    EXPECT_EQ(fetches, 6);

    // A request for another token replaces the pending one; the earlier one, finishing later,
    // leaves the newer pending request alone.
    const OwnershipToken d{4, QStringLiteral("d")};
    const OwnershipToken e{5, QStringLiteral("e")};
    QPromise<XtreamServerClock::Offset> slowD, slowE;
    slowD.start();
    slowE.start();
    auto forD = clock.offset(d, [&] {
        ++fetches;
        return slowD.future();
    });
    auto forE = clock.offset(e, [&] {
        ++fetches;
        return slowE.future();
    });
    // Finishes d after e has become the pending request. If this completion cleared the pending
    // slot, the next call for e would fetch again.
    slowD.addResult(std::chrono::minutes(15));
    slowD.finish();
    EXPECT_EQ(*test::value(forD), std::chrono::minutes(15));
    auto joinedE = clock.offset(e, [&] {
        ++fetches;
        return slowE.future();
    });
    // Six earlier fetches plus one each for d and e make 8; a lost pending request for e would
    // make it 9.
    EXPECT_EQ(fetches, 8);
    slowE.addResult(std::chrono::minutes(45));
    slowE.finish();
    EXPECT_EQ(*test::value(joinedE), std::chrono::minutes(45));
    EXPECT_EQ(*test::value(forE), std::chrono::minutes(45));
}

TEST_F(XtreamAccountTest, ServerClockJoinsOneRealRequest) {
    // Keeps the first request open long enough for the second call to find it pending.
    server.delay("", 150ms);
    XtreamServerClock clock([](const OwnershipToken&) { return true; });
    const OwnershipToken token{1, QStringLiteral("p")};
    auto fetch = [&] { return service->serverClockOffset(server.server(), user, pass); };
    auto a = clock.offset(token, fetch);
    auto b = clock.offset(token, fetch);
    EXPECT_EQ(*test::value(a), std::chrono::minutes(180));
    EXPECT_EQ(*test::value(b), std::chrono::minutes(180));
    EXPECT_EQ(*test::value(clock.offset(token, fetch)), std::chrono::minutes(180));
    // Three calls, one request: the second joined the first, and the third was answered from the
    // cache.
    EXPECT_EQ(server.requestCount(""), 1);
}

}  // namespace
