/*
 * Drives the diagnoser with hand-made targets to check the stream probe, the inputs that cannot be
 * checked and the time limit. A builder yields a target as a future, the diagnoser runs the
 * matching check, and the test reads the issue from the future it gets back. The limit runs on
 * manual timers and passes only when a test advances them, while requests to the loopback server
 * take real time. Tests of the limit therefore wait until the check is under way before they move
 * the time.
 */
#include "core/services/playback/playback_diagnoser.h"

#include "core/net/http_client.h"
#include "core/services/xtream/xtream_service.h"

#include "support/fake_http_server.h"
#include "support/futures.h"
#include "support/manual_time.h"
#include "support/qstring_printer.h"
#include "support/scripted_connectivity.h"

#include <QPromise>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace oxlen;
using namespace std::chrono_literals;

namespace {

using Target = std::optional<PlaybackCheckTarget>;

PlaybackTargetBuilder targetOf(Target target) {
    return [target] { return readyFuture(target); };
}

// The diagnoser over the real HTTP client and a loopback server, with manual time.
class PlaybackDiagnoserTest : public ::testing::Test {
protected:
    // The body runs before any member is destroyed, so the server stops while the client and the
    // diagnoser still exist.
    ~PlaybackDiagnoserTest() override { server.stop(); }

    PlaybackDiagnosis run(PlaybackTargetBuilder target) {
        auto f = diagnoser.diagnose(PlaybackFailureHint::other, std::move(target));
        return test::await(f);
    }

    test::FakeHttpServer server;
    std::unique_ptr<net::HttpClient> http = net::makeDefaultHttpClient();
    test::ManualClock clock;
    // Declared after the clock it points to; the services below likewise follow everything they
    // are built from, so they are destroyed first.
    test::ManualTimers timers{&clock};
    test::ScriptedConnectivity connectivity;
    XtreamService xtream{*http, clock, timers};
    PlaybackDiagnoser diagnoser{xtream, connectivity, clock, timers, *http};
};

TEST_F(PlaybackDiagnoserTest, TheStreamProbeSendsThePlayersHeadersAndStopsAtTheResponseHead) {
    test::FakeHttpServer::Route endless;
    // The body has 65536 bytes and stalls after 16. No timer is advanced here, so a probe that
    // waited for the whole body would not finish.
    endless.body = QByteArray(1 << 16, 'x');
    endless.stallAfter = 16;  // a live stream: the body never ends
    server.route("/live.ts", endless);
    const PlaybackDiagnosis d = run(targetOf(StreamCheckTarget{
        server.url("/live.ts").toString(), {{"user-agent", "OxlenTest/1"}, {"referer", "http://r/"}}}));
    EXPECT_EQ(d.issue, PlaybackIssue::unknown);
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.front().method, "GET");
    // Header names are case-insensitive, so they are lowered before the lookup, and the multimap
    // keeps a name that was sent twice.
    std::multimap<std::string, std::string> lower;
    for (const auto& [name, value] : seen.front().headers)
        lower.emplace(QByteArray::fromStdString(name).toLower().toStdString(), value);
    const auto agent = lower.find("user-agent");
    ASSERT_NE(agent, lower.end());
    EXPECT_EQ(agent->second, "OxlenTest/1");
    ASSERT_NE(lower.find("referer"), lower.end());
    EXPECT_EQ(timers.armedCount(), 0);  // the limit's timer went with the answer
}

TEST_F(PlaybackDiagnoserTest, TargetsThatCannotBeCheckedAnswerAtOnceWithoutARequest) {
    // The first four rows never yield a target; the last three yield one whose check cannot be
    // carried out.
    const struct {
        const char* what;
        PlaybackTargetBuilder target;
    } cases[] = {
        {"no target", targetOf(std::nullopt)},
        {"no builder", PlaybackTargetBuilder()},
        {"the builder throws", []() -> QFuture<Target> { throw std::runtime_error("store"); }},
        {"the builder fails",
         [] { return failedFuture<Target>(std::make_exception_ptr(std::runtime_error("store"))); }},
        {"a stream that is no web address", targetOf(StreamCheckTarget{QStringLiteral("ftp://h/s.ts"), {}})},
        {"a stream without a host", targetOf(StreamCheckTarget{QStringLiteral("http:///s.ts"), {}})},
        {"a portal check that throws", targetOf(StbCheckTarget{[](CancelToken) -> QFuture<std::optional<QDateTime>> {
             throw std::runtime_error("portal");
         }})},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // The manual time stands still here, so the answer cannot come from the limit running out.
        EXPECT_EQ(run(k.target), (PlaybackDiagnosis{PlaybackIssue::unknown}));
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(PlaybackDiagnoserTest, ACheckThatOutlastsTheLimitIsServerDownAndIsCancelled) {
    auto portal = std::make_shared<QPromise<std::optional<QDateTime>>>();
    // Started but left unfinished, so the check stays pending until the limit decides.
    portal->start();
    // Filled when the check is called, so it both signals the start and lets the test watch for
    // the cancellation.
    std::optional<CancelToken> given;
    connectivity.failChecks = true;  // an unanswered connectivity check counts as online
    auto f = diagnoser.diagnose(PlaybackFailureHint::unavailable, targetOf(StbCheckTarget{[&](CancelToken cancel) {
                                    given = cancel;
                                    return portal->future();
                                }}));
    ASSERT_TRUE(test::waitUntil([&] { return given.has_value(); }));
    EXPECT_EQ(connectivity.checks, 1);
    timers.advance(7999ms);
    // Lets pending events run, so that an answer given too early would show. The limit is met
    // exactly at 7999 + 1 = 8000 ms.
    test::spin(10ms);
    EXPECT_FALSE(f.isFinished());
    EXPECT_FALSE(given->isCancelled());
    timers.advance(1ms);
    ASSERT_TRUE(test::waitFor(f));
    EXPECT_EQ(f.result().issue, PlaybackIssue::serverDown);
    EXPECT_TRUE(given->isCancelled());
    // The check's late answer changes nothing.
    portal->addResult(std::nullopt);
    portal->finish();
    test::spin(10ms);
    EXPECT_EQ(f.result().issue, PlaybackIssue::serverDown);
}

TEST_F(PlaybackDiagnoserTest, AStreamWhoseHeadNeverComesIsServerDownAndItsRequestEnds) {
    test::FakeHttpServer::Route silent;
    silent.stallHeaders = true;
    server.route("/stuck.ts", silent);
    auto f = diagnoser.diagnose(PlaybackFailureHint::other,
                                targetOf(StreamCheckTarget{server.url("/stuck.ts").toString(), {}}));
    // The request has to be seen first, so that the eight seconds pass during the probe.
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 1; }));
    timers.advance(8s);
    ASSERT_TRUE(test::waitFor(f));
    EXPECT_EQ(f.result().issue, PlaybackIssue::serverDown);
}

}  // namespace
