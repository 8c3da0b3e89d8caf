// The diagnosis of a failed playback end to end: the real HTTP client against a fake Xtream
// server, a fake portal and a loopback stream server, the connectivity as scripted, manual time.
#include "core/services/playback/playback_diagnoser.h"
#include "core/services/playback/playback_evidence.h"

#include "core/net/http_client.h"
#include "core/services/stalker/stalker_service.h"
#include "core/services/xtream/xtream_service.h"
#include "core/util/timers.h"

#include "support/fake_http_server.h"
#include "support/fake_stalker_portal.h"
#include "support/fake_xtream_server.h"
#include "support/futures.h"
#include "support/loopback_tls.h"
#include "support/manual_time.h"
#include "support/qstring_printer.h"
#include "support/scripted_connectivity.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace oxlen;
using namespace std::chrono_literals;

namespace {

// 2026-06-06 12:00 UTC.
constexpr qint64 kNowSeconds = 1780747200;
constexpr qint64 kDay = 86400;

// Builds the panel's account answer. Each arg() call fills the lowest marker still left, so the
// calls must keep the order auth, status, expiry, active, maximum. The status goes in as given,
// which lets a row pass padding or capitals, and an expSeconds of 0 serves as an account without
// an end date. With active 4 and max 3 the text holds "active_cons":"4" and "max_connections":"3".
QByteArray accountJson(const char* status, qint64 expSeconds, int active, int max, int auth = 1) {
    return QStringLiteral(R"({"user_info":{"username":"user","password":"pass","auth":%1,"status":"%2",)"
                          R"("exp_date":"%3","active_cons":"%4","max_connections":"%5"},"server_info":{}})")
        .arg(auth)
        .arg(QString::fromLatin1(status))
        .arg(expSeconds)
        .arg(active)
        .arg(max)
        .toUtf8();
}

// Leaves the expiry and the screen limit unset, for outcomes that are expected to carry neither.
PlaybackDiagnosis issue(PlaybackIssue which) {
    return PlaybackDiagnosis{which};
}
// QDateTime compares points in time, so the expected date need not share the time zone form of the
// found one. The portal row derives its seconds from local midnight, because the portal's end_date
// text names no zone.
PlaybackDiagnosis expiredOn(qint64 seconds) {
    PlaybackDiagnosis d{PlaybackIssue::expired};
    d.expiry = QDateTime::fromSecsSinceEpoch(seconds);
    return d;
}
// n is the account's maximum and not the number of streams in use: 4 active of 3 allowed is
// expected as screenLimit(3).
PlaybackDiagnosis screenLimit(int n) {
    PlaybackDiagnosis d{PlaybackIssue::connectionLimit};
    d.screenLimit = n;
    return d;
}

// The servers of one case, made fresh for it.
struct Servers {
    test::FakeXtreamServer panel;
    test::FakeStalkerPortal portal;
    test::FakeHttpServer streams;
};

// Holds one client, clock, timer set and diagnoser for a whole test, while the servers are made by
// the tests themselves. The builder helpers turn such a server into a target, and run() waits for
// the diagnosis.
class PlaybackDiagnosisFixture : public ::testing::Test {
protected:
    PlaybackDiagnosisFixture() {
        // The clock takes milliseconds, hence 1780747200 * 1000. Expiry dates in the tests are
        // chosen relative to this moment, so one day before it counts as expired however late the
        // test really runs.
        clock.set(kNowSeconds * 1000);
        StalkerServiceOptions options;
        options.client = http.get();
        options.timers = &timers;
        // These timers are real and go by wall time, so advancing the manual ones does not move
        // them.
        options.requestTimers = &QtTimers::instance();
        options.clock = &clock;
        // Stays below the diagnoser's own limit of eight seconds.
        options.limits.timeLimit = 5s;
        stalker = std::make_unique<StalkerService>(options);
    }
    // Destroys the portal service ahead of all other members, while the client, clock and timers
    // it was given still exist.
    ~PlaybackDiagnosisFixture() override { stalker.reset(); }

    // The panel's address is read when the builder is made and the account is put together when it
    // is called. The builder holds no reference to the Servers object, but the panel must still be
    // running if the check is to reach it.
    PlaybackTargetBuilder accountOf(Servers& s) {
        return [server = s.panel.server()] {
            return readyFuture<std::optional<PlaybackCheckTarget>>(
                AccountCheckTarget{server, QStringLiteral("user"), QStringLiteral("pass")});
        };
    }
    // The account uses the fake portal's own MAC. A row that gives the portal another MAC
    // therefore makes this same account a rejected one.
    PlaybackTargetBuilder portalOf(Servers& s) {
        const StalkerAccount account{s.portal.portal(QStringLiteral("/stalker_portal/c/")),
                                     QString::fromLatin1(test::FakeStalkerPortal::kMac)};
        return [this, account] {
            // Hands the diagnoser's token on to the portal service, so that cancelling the
            // diagnosis can reach the portal check. The captured this means the fixture has to
            // outlive the check.
            return readyFuture<std::optional<PlaybackCheckTarget>>(StbCheckTarget{[this, account](CancelToken cancel) {
                return stalker->checkConnection(account, QStringLiteral("p1"), cancel);
            }});
        };
    }
    static PlaybackTargetBuilder streamAt(QString url, net::HttpHeaders headers = {}) {
        return [url, headers] {
            return readyFuture<std::optional<PlaybackCheckTarget>>(StreamCheckTarget{url, headers});
        };
    }
    // Waits up to 20 s of real time but never advances the manual timers, so the outcome comes
    // from the check itself and not from the eight-second limit.
    PlaybackDiagnosis run(PlaybackFailureHint hint, PlaybackTargetBuilder target) {
        auto f = diagnoser.diagnose(hint, std::move(target));
        return test::await(f, 20s);
    }

    std::unique_ptr<net::HttpClient> http = net::makeDefaultHttpClient();
    test::ManualClock clock;
    test::ManualTimers timers{&clock};
    test::ScriptedConnectivity connectivity;
    XtreamService xtream{*http, clock, timers};
    std::unique_ptr<StalkerService> stalker;
    // Declared last because it is built from references to the members above, and so it is the
    // first member to be destroyed after the destructor's body.
    PlaybackDiagnoser diagnoser{xtream, connectivity, clock, timers, *http};
};

// Runs one row per decision. The rows pin the order: a missing connection wins over everything,
// then what the check finds wrong, and only then the hint. An account above its limit stays a
// screen limit even with the hint unavailable. If the account or portal is fine, unavailable
// becomes notFound, unsupported stays unsupported and other becomes streamDown.
TEST_F(PlaybackDiagnosisFixture, PlaybackDiagnosisEveryDecisionOverTheRealChecks) {
    enum class Check { account, portal, stream };
    using H = PlaybackFailureHint;
    using I = PlaybackIssue;
    // 30 days ahead: 1780747200 + 30 * 86400 = 1783339200, so a row using it cannot be expired by
    // date.
    const qint64 future = kNowSeconds + 30 * kDay;
    const struct {
        const char* what;
        Check check;
        // Gets the connectivity as well as the servers, so a row can script the device's
        // connection and the remote side together.
        std::function<void(Servers&, test::ScriptedConnectivity&)> setup;
        H hint;
        PlaybackDiagnosis expected;
        // The default lets rows leave the path out; it is the address at which the stream rows
        // place their routes.
        const char* streamPath = "/s/1.ts";
    } cases[] = {
        // The connection.
        {"offline, whatever the source", Check::account,
         [](Servers& s, auto& c) {
             // The account is in order, so deviceOffline can only come from the connectivity.
             s.panel.setBody("", accountJson("Active", kNowSeconds + 30 * kDay, 0, 2));
             c.current = {ConnectionKind::none};
         },
         H::other, issue(I::deviceOffline)},
        {"offline, a portal", Check::portal,
         [](Servers&, auto& c) {
             // Several entries still mean offline as long as each of them is none.
             c.current = {ConnectionKind::none, ConnectionKind::none};
         },
         H::other, issue(I::deviceOffline)},
        {"an unknown connection is online", Check::account,
         [](Servers& s, auto& c) {
             s.panel.setBody("", accountJson("Active", kNowSeconds + 30 * kDay, 0, 2));
             // An empty list says nothing about the connection and must not count as offline. The
             // check then runs, finds a good account and leaves streamDown for the hint other.
             c.current = {};
         },
         H::other, issue(I::streamDown)},
        {"one medium among none is online", Check::account,
         [](Servers& s, auto& c) {
             s.panel.setBody("", accountJson("Active", kNowSeconds + 30 * kDay, 0, 2));
             // A single entry other than none is enough to be online, even when a none comes
             // before it.
             c.current = {ConnectionKind::none, ConnectionKind::ethernet};
         },
         H::other, issue(I::streamDown)},
        // The Xtream account.
        {"status expired in any case, a future date: no date", Check::account,
         [future](Servers& s, auto&) { s.panel.setBody("", accountJson("  EXPIRED ", future, 0, 2)); }, H::other,
         issue(I::expired)},
        {"active, expired a day ago: with its date", Check::account,
         [](Servers& s, auto&) { s.panel.setBody("", accountJson("Active", kNowSeconds - kDay, 0, 2)); }, H::other,
         expiredOn(kNowSeconds - kDay)},
        {"banned", Check::account,
         [future](Servers& s, auto&) { s.panel.setBody("", accountJson("Banned", future, 0, 2)); }, H::other,
         issue(I::accountDisabled)},
        {"disabled", Check::account,
         [future](Servers& s, auto&) { s.panel.setBody("", accountJson("disabled", future, 0, 2)); }, H::other,
         issue(I::accountDisabled)},
        {"credentials refused", Check::account,
         [future](Servers& s, auto&) { s.panel.setBody("", accountJson("Active", future, 0, 2, 0)); }, H::other,
         issue(I::accountRejected)},
        {"account check 403", Check::account, [](Servers& s, auto&) { s.panel.fail("", 403); }, H::other,
         issue(I::accountRejected)},
        {"account check 401", Check::account, [](Servers& s, auto&) { s.panel.fail("", 401); }, H::other,
         issue(I::accountRejected)},
        {"screen limit 1 of 1", Check::account,
         [future](Servers& s, auto&) { s.panel.setBody("", accountJson("Active", future, 1, 1)); }, H::other,
         screenLimit(1)},
        {"above the limit", Check::account,
         [future](Servers& s, auto&) { s.panel.setBody("", accountJson("Active", future, 4, 3)); }, H::unavailable,
         screenLimit(3)},
        {"an account without an end date", Check::account,
         [](Servers& s, auto&) { s.panel.setBody("", accountJson("Active", 0, 0, 2)); }, H::other,
         issue(I::streamDown)},
        {"a maximum of 0 is no limit", Check::account,
         [future](Servers& s, auto&) { s.panel.setBody("", accountJson("Active", future, 3, 0)); }, H::other,
         issue(I::streamDown)},
        {"provider answers 503", Check::account, [](Servers& s, auto&) { s.panel.fail("", 503); }, H::other,
         issue(I::serverDown)},
        {"provider unreachable", Check::account, [](Servers& s, auto&) { s.panel.stop(); }, H::other,
         issue(I::serverDown)},
        {"account fine, stream unavailable: gone", Check::account,
         [future](Servers& s, auto&) { s.panel.setBody("", accountJson("Active", future, 0, 2)); }, H::unavailable,
         issue(I::notFound)},
        {"account fine, format unsupported", Check::account,
         [future](Servers& s, auto&) { s.panel.setBody("", accountJson("Active", future, 0, 2)); }, H::unsupported,
         issue(I::unsupported)},
        {"account fine, any other failure: the stream is down", Check::account,
         [future](Servers& s, auto&) { s.panel.setBody("", accountJson("Active", future, 1, 2)); }, H::other,
         issue(I::streamDown)},
        // The portal.
        {"portal MAC rejected", Check::portal, [](Servers& s, auto&) { s.portal.setMac("00:1A:79:00:00:01"); },
         H::other, issue(I::accountRejected)},
        {"portal account blocked", Check::portal,
         [](Servers& s, auto&) { s.portal.setProfile(R"({"id":"1","status":0,"blocked":"1"})"); }, H::other,
         issue(I::accountDisabled)},
        {"portal throttled", Check::portal, [](Servers& s, auto&) { s.portal.failNext("get_profile", 10, 429); },
         H::other, issue(I::serverDown)},
        {"portal account ended", Check::portal,
         [](Servers& s, auto&) { s.portal.setAccountInfo(R"({"end_date":"2026-06-01 00:00:00"})"); }, H::other,
         expiredOn(QDateTime(QDate(2026, 6, 1), QTime(0, 0)).toSecsSinceEpoch())},
        {"portal fine", Check::portal, [](Servers&, auto&) {}, H::other, issue(I::streamDown)},
        {"portal fine, stream unavailable", Check::portal, [](Servers&, auto&) {}, H::unavailable, issue(I::notFound)},
        // The stream itself (an M3U source without an account).
        {"stream 404", Check::stream, [](Servers& s, auto&) { s.streams.route("/s/1.ts", 404, "no"); }, H::other,
         issue(I::notFound)},
        {"stream 410", Check::stream, [](Servers& s, auto&) { s.streams.route("/s/1.ts", 410, "gone"); }, H::other,
         issue(I::notFound)},
        {"stream 401", Check::stream, [](Servers& s, auto&) { s.streams.route("/s/1.ts", 401, "who"); }, H::other,
         issue(I::streamRejected)},
        {"stream 403", Check::stream, [](Servers& s, auto&) { s.streams.route("/s/1.ts", 403, "no"); }, H::unavailable,
         issue(I::streamRejected)},
        {"stream 500", Check::stream, [](Servers& s, auto&) { s.streams.route("/s/1.ts", 500, "oops"); }, H::other,
         issue(I::serverDown)},
        {"stream 503", Check::stream, [](Servers& s, auto&) { s.streams.route("/s/1.ts", 503, "busy"); }, H::other,
         issue(I::serverDown)},
        {"stream server gone", Check::stream, [](Servers& s, auto&) { s.streams.stop(); }, H::other,
         issue(I::serverDown)},
        {"stream answers 200: the category's message", Check::stream,
         [](Servers& s, auto&) { s.streams.route("/s/1.ts", 200, "ok"); }, H::unavailable, issue(I::unknown)},
        {"a redirect to a 404", Check::stream,
         [](Servers& s, auto&) {
             // Two hops lead to the moved address, and the status found there decides, not the
             // redirects on the way.
             s.streams.redirectChain("/s/1.ts", 2, "/s/moved.ts");
             s.streams.route("/s/moved.ts", 404, "no");
         },
         H::other, issue(I::notFound)},
        {"five redirects are followed", Check::stream,
         [](Servers& s, auto&) {
             // Five hops are the most that still reach the end, whose 410 then counts as gone.
             s.streams.redirectChain("/s/1.ts", 5, "/s/end.ts");
             s.streams.route("/s/end.ts", 410, "gone");
         },
         H::other, issue(I::notFound)},
        {"a sixth redirect is no answer", Check::stream,
         [](Servers& s, auto&) {
             // One hop more than the row above with the same 410 at the end. The expected issue is
             // serverDown and not notFound, so the final status must not count.
             s.streams.redirectChain("/s/1.ts", 6, "/s/end.ts");
             s.streams.route("/s/end.ts", 410, "gone");
         },
         H::other, issue(I::serverDown)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh servers keep routes and request counts from leaking between rows; the check for
        // zero requests below depends on that.
        Servers servers;
        // The connectivity is shared by all rows, so it is reset to an online state before the
        // setup, which may then override it. In the opposite order the offline rows would lose
        // their script.
        connectivity.current = {ConnectionKind::wifi};
        c.setup(servers, connectivity);
        PlaybackTargetBuilder target;
        // The builder is made after the setup, so it refers to the servers as the row left them,
        // including one that was already stopped.
        switch (c.check) {
            case Check::account: target = accountOf(servers); break;
            case Check::portal: target = portalOf(servers); break;
            // A bare stream has no account to vouch for, so the hint weighs less here: a 200 with
            // the hint unavailable gives unknown, whereas a good account with the same hint gives
            // notFound.
            case Check::stream: target = streamAt(servers.streams.url(QString::fromLatin1(c.streamPath)).toString());
        }
        const PlaybackDiagnosis found = run(c.hint, target);
        EXPECT_EQ(found, c.expected) << found.toString().toStdString() << " expected "
                                     << c.expected.toString().toStdString();
        // The offline rows use the account and portal checks, so the panel's requests and the
        // portal's handshakes are the counts that matter.
        if (c.expected.issue == PlaybackIssue::deviceOffline) {
            EXPECT_EQ(servers.panel.totalRequests() + servers.portal.handshakes(), 0) << "nothing is checked offline";
        }
        // The timers outlive the row, so a limit left armed here would also be counted in the rows
        // that follow.
        EXPECT_EQ(timers.armedCount(), 0) << "the limit's timer went with the answer";
        // A row may have stopped its server in the setup already, so stopping has to work a second
        // time.
        servers.panel.stop();
        servers.streams.stop();
    }
}

TEST_F(PlaybackDiagnosisFixture, PlaybackDiagnosisAStreamThatIsNoWebAddressIsNotProbed) {
    // A file address, a plain path and a streaming scheme other than http or https; the last one
    // shows that having a host is not enough.
    for (const char* url : {"file:///home/u/film.mkv", "/home/u/film.mkv", "rtmp://127.0.0.1/live/1"}) {
        SCOPED_TRACE(url);
        // The hint unavailable does not turn into notFound here, since without a probe nothing is
        // known about the stream.
        EXPECT_EQ(run(PlaybackFailureHint::unavailable, streamAt(QString::fromLatin1(url))),
                  PlaybackDiagnosis{PlaybackIssue::unknown});
    }
}

TEST_F(PlaybackDiagnosisFixture, PlaybackDiagnosisAnAccountCheckPastEightSecondsIsServerDown) {
    Servers servers;
    servers.panel.stall("");
    // Calls the diagnoser directly because run() would block, and the answer comes only once the
    // test advances the timers.
    auto f = diagnoser.diagnose(PlaybackFailureHint::other, accountOf(servers));
    // The check must have reached the panel before the time moves, so that the limit expires on a
    // request that is really waiting.
    ASSERT_TRUE(test::waitUntil([&] { return servers.panel.totalRequests() == 1; }));
    timers.advance(7999ms);
    // Gives a premature answer the chance to arrive at 7999 ms; the one millisecond after it
    // completes the 8000.
    test::spin(20ms);
    EXPECT_FALSE(f.isFinished());
    timers.advance(1ms);
    ASSERT_TRUE(test::waitFor(f));
    EXPECT_EQ(f.result(), PlaybackDiagnosis{PlaybackIssue::serverDown});
    servers.panel.stop();
}

// The probe's redirects: the item's own headers stay with the address's origin.
TEST_F(PlaybackDiagnosisFixture, PlaybackDiagnosisTheProbeSendsTheItemsHeadersOnlyToItsOwnOrigin) {
    // Two servers stand for two origins. The path is a relative hop on the first, a hop to the
    // second, a hop back, and a 404 that ends the chain as notFound.
    test::FakeHttpServer origin;
    test::FakeHttpServer other;
    const net::HttpHeaders headers = {{"User-Agent", "OxlenTest/2"},       {"Referer", "http://portal.example/"},
                                      {"Origin", "http://portal.example"}, {"Cookie", "mac=00:1A:79:12:34:56"},
                                      {"Authorization", "Bearer tok-1"},   {"Accept", "*/*"}};
    // Same origin first, then another origin, then back.
    origin.route("/live/1.ts", 302, {}, {{"Location", "/live/here.ts"}});
    origin.route("/live/here.ts", 302, {}, {{"Location", other.urlText("/cdn/1.ts")}});
    // The way back tests that the headers are chosen anew for each hop: having been dropped for
    // the other server, they must be present again here.
    other.route("/cdn/1.ts", 302, {}, {{"Location", origin.urlText("/live/back.ts")}});
    origin.route("/live/back.ts", 404, "no");
    EXPECT_EQ(run(PlaybackFailureHint::other, streamAt(origin.url(QStringLiteral("/live/1.ts")).toString(), headers)),
              PlaybackDiagnosis{PlaybackIssue::notFound});

    const auto atOrigin = origin.requests();
    // The start address, the relative hop and the return make three; the fourth request of the
    // chain goes to the other server.
    ASSERT_EQ(atOrigin.size(), 3u);
    for (const auto& seen : atOrigin) {
        SCOPED_TRACE(seen.path);
        EXPECT_EQ(seen.method, "GET");
        EXPECT_EQ(seen.header("User-Agent"), "OxlenTest/2");
        EXPECT_EQ(seen.header("Referer"), "http://portal.example/");
        EXPECT_EQ(seen.header("Origin"), "http://portal.example");
        EXPECT_EQ(seen.header("Cookie"), "mac=00:1A:79:12:34:56");
        EXPECT_EQ(seen.header("Authorization"), "Bearer tok-1");
    }
    const auto atOther = other.requests();
    ASSERT_EQ(atOther.size(), 1u);
    // The user agent is the one header of the item that is expected to travel to a foreign origin.
    EXPECT_EQ(atOther[0].header("User-Agent"), "OxlenTest/2");
    // Accept carries no credentials but is withheld too, so the rule is to pass on the user agent
    // and not merely to strip secrets.
    for (const char* name : {"Referer", "Origin", "Cookie", "Authorization", "Accept"})
        EXPECT_FALSE(atOther[0].hasHeader(name)) << name << " went to another origin";
}

TEST_F(PlaybackDiagnosisFixture, PlaybackDiagnosisTheProbeNeverFollowsHttpsToHttp) {
    test::LoopbackTls tls;
    // The https server needs a certificate and key made for the test, so without them the test is
    // skipped and not failed.
    if (!tls.ok()) GTEST_SKIP() << "no TLS backend or no openssl tool";
    test::FakeHttpServer secure(tls.certFile(), tls.keyFile());
    test::FakeHttpServer plain;
    // A 404 here would turn the result into notFound, so a followed downgrade would show in the
    // diagnosis as well as in the request count.
    plain.route("/clear/1.ts", 404, "no");
    secure.route("/live/1.ts", 302, {}, {{"Location", plain.urlText("/clear/1.ts")}});
    // The probe proves nothing then: the category's message stays.
    EXPECT_EQ(run(PlaybackFailureHint::other,
                  streamAt(secure.url(QStringLiteral("/live/1.ts")).toString(), {{"User-Agent", "OxlenTest/2"}})),
              PlaybackDiagnosis{PlaybackIssue::unknown});
    // The one request shows that the secure server was reached, so unknown comes from the refused
    // redirect and not from a failed connection.
    EXPECT_EQ(secure.requestCount("/live/1.ts"), 1);
    EXPECT_EQ(plain.totalRequests(), 0);
    // https to https is followed.
    secure.route("/live/2.ts", 302, {}, {{"Location", secure.urlText("/live/2b.ts")}});
    // The 404 can only be reported if the second address was requested, so it is the change of
    // scheme that stops the probe above and not redirects from https as such.
    secure.route("/live/2b.ts", 404, "no");
    EXPECT_EQ(run(PlaybackFailureHint::other, streamAt(secure.url(QStringLiteral("/live/2.ts")).toString())),
              PlaybackDiagnosis{PlaybackIssue::notFound});
}

}  // namespace
