#include "stalker_fixture.h"

#include "core/services/catalog/stable_hash.h"
#include "support/qstring_printer.h"

using namespace oxlen;
using namespace std::chrono_literals;
using test::FakeHttpServer;
using test::FakeStalkerPortal;

namespace {

class StalkerAuthTest : public test::StalkerFixture {};

QStringList pathsOf(const QList<QUrl>& urls) {
    QStringList out;
    for (const QUrl& url : urls) out.append(url.toString(QUrl::FullyEncoded));
    return out;
}

TEST(StalkerMacTest, Normalisation) {
    for (const char* mac : {"001a79123456", "00:1A:79:12:34:56", "00-1a-79-12-34-56", " 00.1A.79.12.34.56 ",
                            "00 1a 79:12-34.56", "001A.7912.3456"}) {
        EXPECT_EQ(normalizeStalkerMac(QString::fromLatin1(mac)), QStringLiteral("00:1A:79:12:34:56")) << mac;
    }
    for (const char* bad :
         {"001a7912345", "001a791234567", "001a7912345G", "", "00:1A:79:12:34:5G", "00_1a_79_12_34_56"}) {
        EXPECT_EQ(normalizeStalkerMac(QString::fromLatin1(bad)), std::nullopt) << bad;
    }
    // Every white space separates, as it is trimmed at the ends: no-break, wide and ideographic
    // spaces, a line separator, a byte-order mark. U+0085 is trimmed but no white space inside.
    for (const char16_t* mac :
         {u"00\u00A01A\u00A079\u00A012\u00A034\u00A056", u"00\u20031a\u20037912\u20033456",
          u"\u00A000:1A:79:12:34:56\u2003", u"00\u3000\u20281A:79\uFEFF12-34.56", u"\u008500 1A 79 12 34 56\u0085"}) {
        EXPECT_EQ(normalizeStalkerMac(QString::fromUtf16(mac)), QStringLiteral("00:1A:79:12:34:56"))
            << QString::fromUtf16(mac).toStdString();
    }
    for (const char16_t* bad : {u"00\u00851A:79:12:34:56", u"00\u200B1A:79:12:34:56", u"\u00A0\u2003"}) {
        EXPECT_EQ(normalizeStalkerMac(QString::fromUtf16(bad)), std::nullopt) << QString::fromUtf16(bad).toStdString();
    }
    EXPECT_EQ(stalkerSerial(QStringLiteral("00:1A:79:12:34:56")).size(), 13);
    EXPECT_EQ(stalkerSerial(QStringLiteral("00:1A:79:12:34:56")), stalkerSerial(QStringLiteral("00:1A:79:12:34:56")));
    EXPECT_EQ(stalkerSerial(QStringLiteral("00:1A:79:12:34:56")),
              stableHash64(u"00:1A:79:12:34:56").toUpper().left(13));
}

TEST(StalkerCandidatesTest, CandidatesByPath) {
    const struct {
        const char* portal;
        QStringList expected;
    } cases[] = {
        {"http://h.example",
         {"http://h.example/portal.php", "http://h.example/stalker_portal/server/load.php",
          "http://h.example/server/load.php"}},
        {"h.example:8080/c/",
         {"http://h.example:8080/portal.php", "http://h.example:8080/stalker_portal/server/load.php",
          "http://h.example:8080/server/load.php"}},
        {"HTTPS://H.example:443/stalker_portal/c/index.html?x=1#top",
         {"https://h.example/stalker_portal/portal.php",
          "https://h.example/stalker_portal/stalker_portal/server/load.php",
          "https://h.example/stalker_portal/server/load.php"}},
        {"http://h.example/stalker_portal/server/load.php",
         {"http://h.example/stalker_portal/server/load.php", "http://h.example/stalker_portal/portal.php",
          "http://h.example/stalker_portal/stalker_portal/server/load.php"}},
        {"http://h.example/portal.PHP",
         {"http://h.example/portal.PHP", "http://h.example/portal.php",
          "http://h.example/stalker_portal/server/load.php", "http://h.example/server/load.php"}},
        {"  http://h.example/a/C//  ",
         {"http://h.example/a/portal.php", "http://h.example/a/stalker_portal/server/load.php",
          "http://h.example/a/server/load.php"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pathsOf(StalkerClient::endpointCandidates(QString::fromLatin1(c.portal))), c.expected) << c.portal;
    }
}

TEST(StalkerCandidatesTest, UnusableAddresses) {
    const struct {
        const char* portal;
        SourceError expected;
    } cases[] = {
        {"http://user:pass@h.example/c/", SourceError::portalHasCredentials()},
        {"user@h.example", SourceError::portalHasCredentials()},
        {"ftp://h.example/", SourceError::invalidPortal()},
        {"ftp://user:pass@h.example/", SourceError::invalidPortal()},
        {"", SourceError::invalidPortal()},
        {"   ", SourceError::invalidPortal()},
        {"http://", SourceError::invalidPortal()},
        {"http://h .example/", SourceError::invalidPortal()},
    };
    for (const auto& c : cases) {
        try {
            StalkerClient::endpointCandidates(QString::fromLatin1(c.portal));
            ADD_FAILURE() << c.portal << " was accepted";
        } catch (const SourceError& e) {
            EXPECT_EQ(e, c.expected) << c.portal;
        }
        EXPECT_FALSE(stalkerEndpointCandidates(QString::fromLatin1(c.portal))) << c.portal;
    }
}

TEST_F(StalkerAuthTest, AnUnusableAddressFailsBeforeAnyRequest) {
    auto client = makeClient(
        StalkerAccount{QStringLiteral("http://u:p@127.0.0.1:%1/").arg(portal.http().port()), FakeStalkerPortal::kMac});
    EXPECT_EQ(test::sourceErrorOf(client->connect(StalkerCancelScope())), SourceError::portalHasCredentials());
    EXPECT_EQ(portal.http().totalRequests(), 0);
}

TEST_F(StalkerAuthTest, DiscoveryFindsTheEndpointAndLogsIn) {
    auto client = makeClient(account(QStringLiteral("/stalker_portal/c/index.html")));
    ASSERT_TRUE(test::value(client->connect(StalkerCancelScope())));
    EXPECT_TRUE(client->hasToken());
    EXPECT_EQ(client->generation(), 1);
    EXPECT_EQ(client->endpointText(), portal.endpoint());
    // /stalker_portal/portal.php and /stalker_portal/stalker_portal/server/load.php answered 404 first.
    EXPECT_EQ(portal.http().totalRequests(), 4);
    EXPECT_EQ(portal.handshakes(), 1);
    EXPECT_EQ(portal.profiles(), 1);
    // A second connect has nothing to do.
    ASSERT_TRUE(test::value(client->connect(StalkerCancelScope())));
    EXPECT_EQ(portal.http().totalRequests(), 4);
}

TEST_F(StalkerAuthTest, DiscoveryOutcomes) {
    limits.timeLimit = 250ms;
    FakeHttpServer::Route silent;
    silent.delay = 10s;
    const struct {
        const char* name;
        std::vector<std::optional<FakeHttpServer::Route>> routes;  // for the three candidates of "/"
        SourceError expected;
    } cases[] = {
        {"all not found", {std::nullopt, std::nullopt, std::nullopt}, SourceError::stbPortalNotFound()},
        {"a 429 among time-outs", {silent, FakeHttpServer::Route{429}, silent}, SourceError::throttled(429)},
        {"all time out", {silent, silent, silent}, SourceError::timeout()},
        {"a 403 after a 404", {std::nullopt, FakeHttpServer::Route{403}, std::nullopt}, SourceError::throttled(403)},
        {"a time-out and not found", {silent, std::nullopt, std::nullopt}, SourceError::stbPortalNotFound()},
        {"an answer without token",
         {FakeHttpServer::Route{200, {}, "Authorization failed."}, silent, silent},
         SourceError::stbPortalNotFound()},
    };
    for (const auto& c : cases) {
        FakeHttpServer server;
        const char* paths[] = {"/portal.php", "/stalker_portal/server/load.php", "/server/load.php"};
        for (int i = 0; i < 3; ++i)
            if (c.routes[size_t(i)]) server.route(paths[i], *c.routes[size_t(i)]);
        auto client = makeClient(StalkerAccount{QString::fromStdString(server.urlText("")), FakeStalkerPortal::kMac});
        const auto error = test::sourceErrorOf(client->connect(StalkerCancelScope()));
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(*error, c.expected) << c.name;
        EXPECT_EQ(server.totalRequests(), 3) << c.name;
        EXPECT_FALSE(client->hasToken()) << c.name;
        server.stop();
    }
}

TEST_F(StalkerAuthTest, AHandshakeRefusedInTextMovesOnToTheNextCandidate) {
    FakeStalkerPortal other("/server/load.php");
    other.http().route("/portal.php", 200, "Authorization failed.");
    auto client = makeClient(StalkerAccount{other.portal(), FakeStalkerPortal::kMac});
    ASSERT_TRUE(test::value(client->connect(StalkerCancelScope())));
    EXPECT_EQ(client->endpointText(), other.endpoint());
}

TEST_F(StalkerAuthTest, ARedirectedHandshakeMovesTheEndpoint) {
    portal.http().route("/portal.php", 302, {}, {{"Location", portal.endpointPath() + "?from=redirect"}});
    portal.setData("itv", "get_genres", "[]");
    auto client = makeClient(StalkerAccount{portal.portal(), FakeStalkerPortal::kMac});
    ASSERT_TRUE(test::value(client->connect(StalkerCancelScope())));
    EXPECT_EQ(client->endpointText(), portal.endpoint());
    ASSERT_TRUE(callJson(client, test::typeAction("itv", "get_genres")));
    for (const auto& seen : portal.requests()) EXPECT_EQ(seen.path, portal.endpointPath());
    EXPECT_EQ(portal.requests().back().param("from"), "");
}

TEST(StalkerProfileTest, ProfileChecks) {
    const struct {
        const char* js;
        std::optional<SourceError> error;
    } cases[] = {
        {R"({"id":"1","status":0})", std::nullopt},
        {R"({"id":17})", std::nullopt},
        {R"({"id":"1","status":"0","blocked":"0","portal_disabled":false})", std::nullopt},
        {R"({"id":"0","status":0})", SourceError::stbMacRejected()},
        {R"({"id":"","status":0})", SourceError::stbMacRejected()},
        {R"({"id":"1","status":1,"msg":"Account expired"})", SourceError::stbAccountBlocked()},
        {R"({"id":"1","status":1})", SourceError::stbMacRejected()},
        {R"({"id":"1","status":1,"msg":" "})", SourceError::stbMacRejected()},
        {R"({"id":"1","status":0,"blocked":"1"})", SourceError::stbAccountBlocked()},
        {R"({"id":"1","status":0,"portal_disabled":" TRUE "})", SourceError::stbAccountBlocked()},
        {R"({"id":"1","status":2})", SourceError::stbMacRejected()},
        {R"([{"id":"1"}])", SourceError::stbMacRejected()},
        {R"("ok")", SourceError::stbMacRejected()},
    };
    for (const auto& c : cases) {
        const auto js = StalkerJson::parse(QByteArray(c.js));
        ASSERT_TRUE(js) << c.js;
        try {
            checkStalkerProfile(*js);
            EXPECT_FALSE(c.error) << c.js << " was accepted";
        } catch (const SourceError& e) {
            ASSERT_TRUE(c.error) << c.js << ": " << ::testing::PrintToString(e);
            EXPECT_EQ(e, *c.error) << c.js;
        }
    }
}

TEST_F(StalkerAuthTest, ProfileRefusals) {
    const struct {
        const char* name;
        std::function<void(FakeStalkerPortal&)> setup;
        SourceError expected;
    } cases[] = {
        {"another MAC", [](auto& p) { p.setMac("00:1A:79:00:00:01"); }, SourceError::stbMacRejected()},
        {"a 401", [](auto& p) { p.failNext("get_profile", 1, 401); }, SourceError::stbMacRejected()},
        {"a 429", [](auto& p) { p.failNext("get_profile", 1, 429); }, SourceError::throttled(429)},
        {"blocked", [](auto& p) { p.setProfile(R"({"id":"1","status":0,"blocked":"1"})"); },
         SourceError::stbAccountBlocked()},
        {"access denied text",
         [](auto& p) {
             p.setRoute("stb", "get_profile", FakeHttpServer::Route{200, {}, "Access denied."});
         },
         SourceError::stbAccountBlocked()},
        {"authorization failed text",
         [](auto& p) {
             p.setRoute("stb", "get_profile", FakeHttpServer::Route{200, {}, "Authorization failed."});
         },
         SourceError::stbMacRejected()},
        {"not a map", [](auto& p) { p.setProfile("[]"); }, SourceError::stbMacRejected()},
    };
    for (const auto& c : cases) {
        FakeStalkerPortal fresh;
        c.setup(fresh);
        auto client =
            makeClient(StalkerAccount{fresh.portal(QStringLiteral("/stalker_portal/c/")), FakeStalkerPortal::kMac});
        const auto error = test::sourceErrorOf(client->connect(StalkerCancelScope()));
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(*error, c.expected) << c.name;
        EXPECT_FALSE(client->hasToken()) << c.name;
        // The endpoint found stays for the next attempt, which starts with a handshake there.
        EXPECT_EQ(client->endpointText(), fresh.endpoint()) << c.name;
    }
}

TEST_F(StalkerAuthTest, TheProfileTokenWinsOverTheHandshakeToken) {
    portal.setData("itv", "get_genres", "[]");
    portal.setProfileIssuesToken(true);
    auto client = makeClient();
    ASSERT_TRUE(callJson(client, test::typeAction("itv", "get_genres")));
    EXPECT_EQ(portal.requests().back().authorization, "Bearer ptok-2");

    portal.setProfileIssuesToken(false);
    auto plain = makeClient();
    ASSERT_TRUE(callJson(plain, test::typeAction("itv", "get_genres")));
    EXPECT_EQ(portal.requests().back().authorization, "Bearer tok-3");
}

TEST_F(StalkerAuthTest, ThreeCallsOnANewClientShareOneLogin) {
    portal.setData("itv", "get_genres", "[]");
    auto client = makeClient();
    QList<QFuture<StalkerJson>> calls;
    for (int i = 0; i < 3; ++i) calls.append(client->call(test::typeAction("itv", "get_genres"), StalkerCancelScope()));
    for (auto& call : calls) ASSERT_TRUE(test::value(call));
    EXPECT_EQ(portal.handshakes(), 1);
    EXPECT_EQ(portal.profiles(), 1);
    EXPECT_EQ(client->generation(), 1);
}

TEST_F(StalkerAuthTest, ReauthenticationStartsAtTheKnownEndpoint) {
    auto client = makeClient();
    ASSERT_TRUE(test::value(client->connect(StalkerCancelScope())));
    const int before = portal.http().totalRequests();
    ASSERT_TRUE(test::value(client->reconnect(StalkerCancelScope())));
    EXPECT_EQ(portal.http().totalRequests(), before + 2);  // handshake and profile, no discovery
    EXPECT_EQ(client->generation(), 2);

    // A handshake there without a token: discovery again from the typed address.
    portal.failNext("handshake", 1, 404);
    ASSERT_TRUE(test::value(client->reconnect(StalkerCancelScope())));
    EXPECT_EQ(client->generation(), 3);
    EXPECT_EQ(portal.handshakes(), 4);

    // A throttled handshake there is raised without rediscovery.
    portal.failNext("handshake", 1, 429);
    const int handshakes = portal.handshakes();
    EXPECT_EQ(test::sourceErrorOf(client->reconnect(StalkerCancelScope())), SourceError::throttled(429));
    EXPECT_EQ(portal.handshakes(), handshakes + 1);
    EXPECT_FALSE(client->hasToken());
}

TEST_F(StalkerAuthTest, AReconnectWaitingForARunningLoginDoesNotLogInAgain) {
    auto client = makeClient();
    portal.hold("handshake");
    auto connecting = client->connect(StalkerCancelScope());
    ASSERT_TRUE(test::waitUntil([&] { return portal.heldCount() == 1; }));
    auto reconnecting = client->reconnect(StalkerCancelScope());
    portal.stopHolding();
    ASSERT_TRUE(test::value(connecting));
    ASSERT_TRUE(test::value(reconnecting));
    EXPECT_EQ(portal.handshakes(), 1);
    EXPECT_EQ(client->generation(), 1);
}

TEST_F(StalkerAuthTest, AccountMatching) {
    auto client = makeClient(account(QStringLiteral("/stalker_portal/c/")));
    const QString typed = account(QStringLiteral("/stalker_portal/c/")).portal;
    EXPECT_TRUE(client->matches({typed, QStringLiteral("00-1a-79-12-34-56")}));
    EXPECT_FALSE(client->matches({portal.endpoint(), FakeStalkerPortal::kMac}));
    ASSERT_TRUE(test::value(client->connect(StalkerCancelScope())));
    EXPECT_TRUE(client->matches({portal.endpoint(), FakeStalkerPortal::kMac}));
    EXPECT_TRUE(client->matches({typed, FakeStalkerPortal::kMac}));
    EXPECT_FALSE(client->matches({typed, QStringLiteral("00:1A:79:12:34:57")}));
    EXPECT_FALSE(client->matches({portal.portal(QStringLiteral("/other/")), FakeStalkerPortal::kMac}));
}

}  // namespace
