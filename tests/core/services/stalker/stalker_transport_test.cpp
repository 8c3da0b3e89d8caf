/*
 * Checks what the client sends to a portal and how it reads the answers. A login is a handshake
 * that yields a token, followed by a profile request; data calls then carry the token. A refused
 * call makes the client log in again and repeat the call once, and calls made at the same time
 * share that login. Transport failures must each end in one fixed error, without a second request
 * from the client. The tests compare the errors with the number of handshakes, profiles and data
 * requests the fake portal counted.
 */
#include "stalker_fixture.h"

#include "support/qstring_printer.h"
#include "support/raw_tcp_server.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>

using namespace oxlen;
using namespace std::chrono_literals;
using test::FakeHttpServer;
using test::FakeStalkerPortal;
using Refusal = FakeStalkerPortal::Refusal;

namespace {

class StalkerTransportTest : public test::StalkerFixture {
protected:
    // A client that has logged in (one handshake, one profile).
    std::shared_ptr<StalkerClient> connected() {
        // The login stays in the portal's record. Tests that count from zero clear it themselves,
        // while others expect the one handshake.
        auto client = makeClient();
        EXPECT_TRUE(test::value(client->connect(StalkerCancelScope())));
        return client;
    }
    static StalkerQuery channels() { return test::typeAction("itv", "get_all_channels"); }
};

// Zone names of the Etc/GMT kind have the sign reversed, so three hours east of UTC is Etc/GMT-3.
// They exist for whole hours alone, which is why five and a half hours fall back to UTC.
TEST(StalkerTransportNames, TimezonesAndCookie) {
    EXPECT_EQ(stalkerTimezoneName(3 * 3600), "Etc/GMT-3");
    EXPECT_EQ(stalkerTimezoneName(-5 * 3600), "Etc/GMT+5");
    EXPECT_EQ(stalkerTimezoneName(5 * 3600 + 1800), "UTC");
    EXPECT_EQ(stalkerTimezoneName(0), "UTC");
    EXPECT_EQ(stalkerTimezoneName(14 * 3600), "Etc/GMT-14");
    EXPECT_EQ(stalkerCookie("00:1A:79:12:34:56", stalkerTimezoneName(3 * 3600)),
              "mac=00%3A1A%3A79%3A12%3A34%3A56; stb_lang=en; timezone=Etc%2FGMT-3");
}

TEST_F(StalkerTransportTest, RequestsCarryTheBoxHeadersAndTheExactQuery) {
    portal.setData("itv", "get_genres", R"([{"id":"1","title":"News"}])");
    auto client = connected();
    StalkerQuery q = test::typeAction("itv", "get_genres");
    // This parameter is the client's own: the given value is dropped, and 1-xml is put at the very
    // end of the query, after the title.
    q.append({QStringLiteral("JsHttpRequest"), QStringLiteral("given")});
    // A space, an ampersand and a letter outside ASCII show the encoding: the space becomes a
    // plus, the ampersand %26, and the letter its two UTF-8 bytes.
    q.append({QStringLiteral("title"), QStringLiteral("a b&ç")});
    EXPECT_EQ(callJson(client, q), QByteArray(R"([{"id":"1","title":"News"}])"));

    const auto seen = portal.requests();
    // A handshake, a profile request and the call itself, in this order.
    ASSERT_EQ(seen.size(), 3u);
    // The fake's server hands header values over percent-decoded (the wire form is checked below).
    const std::string cookie = "mac=" + std::string(FakeStalkerPortal::kMac) +
                               "; stb_lang=en; timezone=" + stalkerTimezoneName(utcOffset()).toStdString();
    for (const auto& request : seen) {
        EXPECT_EQ(request.userAgent, kStalkerUserAgent.toStdString());
        EXPECT_EQ(request.xUserAgent, "Model: MAG250; Link: WiFi");
        EXPECT_EQ(request.cookie, cookie);
    }
    // The handshake has no token to send yet, so its Authorization is empty. Both requests after
    // it carry the token it returned.
    EXPECT_EQ(seen[0].action, "handshake");
    EXPECT_EQ(seen[0].authorization, "");
    EXPECT_EQ(seen[0].referer, "");  // no endpoint known yet
    EXPECT_EQ(seen[0].target,
              portal.endpointPath() + "?type=stb&action=handshake&token=&prehash=0&JsHttpRequest=1-xml");
    EXPECT_EQ(seen[1].action, "get_profile");
    EXPECT_EQ(seen[1].authorization, "Bearer tok-1");
    // The Referer is the page folder that belongs to the endpoint found, not the address of the
    // endpoint.
    const std::string referer = portal.portal("/stalker_portal/c/").toStdString();
    EXPECT_EQ(seen[1].referer, referer);
    EXPECT_EQ(seen[2].authorization, "Bearer tok-1");
    EXPECT_EQ(seen[2].referer, referer);
    EXPECT_EQ(seen[2].target,
              portal.endpointPath() + "?type=itv&action=get_genres&title=a+b%26%C3%A7&JsHttpRequest=1-xml");
    EXPECT_EQ(client->endpointText(), portal.endpoint());
}

TEST_F(StalkerTransportTest, TheHeadersOnTheWire) {
    // A raw server keeps the bytes of the request as they arrive, so the encoding of the cookie
    // can be seen. The body {"js":1} is the eight bytes that the header declares.
    test::RawTcpServer raw({{{0ms, "HTTP/1.1 200 OK\r\nContent-Length: 8\r\nConnection: close\r\n\r\n{\"js\":1}"}}});
    auto client = makeClient();
    // send() works without a login: the token is passed by hand, and its space goes out unencoded,
    // unlike the values in the cookie.
    const auto reply =
        test::value(client->send(raw.url(QStringLiteral("/load.php?a=1")), QStringLiteral("t k"), std::nullopt));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body, "{\"js\":1}");
    const QByteArray head = raw.lastRequest();
    EXPECT_TRUE(head.startsWith("GET /load.php?a=1 HTTP/1.1\r\n")) << head.toStdString();
    const QByteArray cookie = "\r\nCookie: mac=00%3A1A%3A79%3A12%3A34%3A56; stb_lang=en; timezone=" +
                              QUrl::toPercentEncoding(stalkerTimezoneName(utcOffset())) + "\r\n";
    EXPECT_TRUE(head.contains(cookie)) << head.toStdString();
    EXPECT_TRUE(head.contains("\r\nAuthorization: Bearer t k\r\n")) << head.toStdString();
    EXPECT_TRUE(head.contains("\r\nAccept: */*\r\n")) << head.toStdString();
    EXPECT_FALSE(head.contains("Referer")) << head.toStdString();

    // The header list in its order; the Referer once an endpoint is known.
    const auto names = [](const net::HttpHeaders& headers) {
        QList<QByteArray> out;
        for (const auto& [name, value] : headers) out.append(name);
        return out;
    };
    // Without a token the Authorization header is left out altogether, not sent empty.
    EXPECT_EQ(names(client->headers(std::nullopt)),
              (QList<QByteArray>{"User-Agent", "X-User-Agent", "Cookie", "Accept"}));
    ASSERT_TRUE(test::value(client->connect(StalkerCancelScope())));
    EXPECT_EQ(names(client->headers(QStringLiteral("x"))),
              (QList<QByteArray>{"User-Agent", "X-User-Agent", "Cookie", "Referer", "Accept", "Authorization"}));
}

TEST_F(StalkerTransportTest, StatusesLimitsAndRefusalsBecomeOneFixedError) {
    // The limits are set before the client is made. They are small so that the time-out cases end
    // quickly and a reply of 4097 bytes is already too large.
    limits.timeLimit = 300ms;
    limits.maxBytes = 4096;
    auto client = connected();
    auto route = [](int status, QByteArray body = "{\"js\":[]}") {
        FakeHttpServer::Route r;
        r.status = status;
        r.body = std::move(body);
        return r;
    };
    // The wrapping takes nine bytes, seven before the text and two after it, so the whole body is
    // exactly 4096, the largest size allowed.
    const QByteArray big = "{\"js\":\"" + QByteArray(4096 - 9, 'x') + "\"}";
    ASSERT_EQ(big.size(), 4096);
    // 403 and 429 have an error of their own, apart from the other statuses, because they ask the
    // caller to slow down. A refusal written as plain text is told apart by its words, although
    // its status is 200.
    const struct {
        const char* name;
        FakeHttpServer::Route route;
        SourceError expected;
    } cases[] = {
        {"not found", route(404), SourceError::httpStatus(404)},
        {"forbidden", route(403), SourceError::throttled(403)},
        {"too many", route(429), SourceError::throttled(429)},
        {"server error", route(500), SourceError::httpStatus(500)},
        {"redirect without location", route(302), SourceError::httpStatus(302)},
        {"declared above the cap",
         [&] {
             auto r = route(200, big + "x");
             return r;
         }(),
         SourceError::replyTooLarge()},
        {"undeclared above the cap",
         [&] {
             auto r = route(200, big + "x");
             // A chunked reply declares no length, so the excess shows up only while the body is
             // being read.
             r.chunkedTransfer = true;
             return r;
         }(),
         SourceError::replyTooLarge()},
        {"no response in time",
         [&] {
             auto r = route(200);
             r.delay = 10s;
             return r;
         }(),
         SourceError::timeout()},
        {"silence between chunks",
         [&] {
             auto r = route(200, big);
             // The time limit also covers a body that starts and then goes quiet, not just the
             // wait for the first byte.
             r.stallAfter = 10;
             return r;
         }(),
         SourceError::timeout()},
        {"body cut short",
         [&] {
             auto r = route(200, "{\"js\"");
             // The connection ends long before the 100 bytes declared, so the short body must not
             // be read as a complete reply.
             r.declaredLength = 100;
             return r;
         }(),
         SourceError::serverUnreachable()},
        {"not an envelope", route(200, "<html>"), SourceError::unexpectedReply()},
        {"text after the object", route(200, "{\"js\":1}<br>"), SourceError::unexpectedReply()},
        {"access denied", route(200, "Access denied 403"), SourceError::stbAccountBlocked()},
        {"unauthorized request", route(200, "Unauthorized request."), SourceError::stbMacRejected()},
    };
    for (const auto& c : cases) {
        portal.setRoute("itv", "get_all_channels", c.route);
        const int before = portal.dataRequests();
        const auto error = test::sourceErrorOf(client->call(channels(), StalkerCancelScope()));
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(*error, c.expected) << c.name << ": " << ::testing::PrintToString(*error);
        // One request per call, even for failures that pass by themselves: trying again is the
        // pager's work, not the client's.
        EXPECT_EQ(portal.dataRequests(), before + 1) << c.name;
    }
    // None of these errors is a reason to log in again, not even the texts that speak of access.
    EXPECT_EQ(portal.handshakes(), 1);

    // The cap is inclusive, declared or not.
    for (const bool chunked : {false, true}) {
        auto r = route(200, big);
        r.chunkedTransfer = chunked;
        portal.setRoute("itv", "get_all_channels", r);
        const auto js = test::value(client->call(channels(), StalkerCancelScope()));
        ASSERT_TRUE(js);
        // The js value is the text of 4096 - 9 letters, and its JSON form adds two quotes.
        EXPECT_EQ(js->toJson().size(), 4096 - 9 + 2);
    }
}

TEST_F(StalkerTransportTest, LargeEnvelopesReadTheSameOnAWorker) {
    // Envelopes above this size are read on a worker. The two sizes, 1024 and 1025, lie on either
    // side of the limit, and the results must not differ.
    limits.eventLoopEnvelopeLimit = 1024;
    auto client = connected();
    for (const qsizetype size : {1024, 1025}) {
        // Text before the object is skipped, unlike text after it, which makes the reply
        // unexpected.
        const QByteArray prefix = "Notice: x\n{\"js\":{\"v\":\"";
        // The three bytes taken off are the closing quote and the two braces, so that the body
        // comes out at exactly the wanted size.
        const QByteArray body = prefix + QByteArray(size - prefix.size() - 3, 'a') + "\"}}";
        ASSERT_EQ(body.size(), size);
        FakeHttpServer::Route r;
        r.body = body;
        portal.setRoute("itv", "get_all_channels", r);
        const auto js = test::value(client->call(channels(), StalkerCancelScope()));
        ASSERT_TRUE(js) << size;
        EXPECT_EQ(js->member("v").toJson().size(), size - prefix.size() - 3 + 2) << size;
        // The sentence has 21 characters and is filled up with spaces, so the refusal text too is
        // tried on both sides of the limit.
        r.body = "Unauthorized request." + QByteArray(size - 21, ' ');
        portal.setRoute("itv", "get_all_channels", r);
        EXPECT_EQ(test::sourceErrorOf(client->call(channels(), StalkerCancelScope())), SourceError::stbMacRejected())
            << size;
    }
}

TEST_F(StalkerTransportTest, ARefusalReauthenticatesOnceAndTwoAreTheMacRejection) {
    // A refusal can be a status 401, a text, or a js value of null or false with status 200. The
    // client must treat the four alike.
    for (const auto how : {Refusal::http401, Refusal::authorizationFailed, Refusal::nullJs, Refusal::falseJs}) {
        const int kind = int(how);
        portal.setData("itv", "get_genres", "[1]");
        auto client = connected();
        portal.clearRecord();
        portal.refuseNext(1, how);
        EXPECT_EQ(callJson(client, test::typeAction("itv", "get_genres")), QByteArray("[1]")) << kind;
        // The refused request and its repeat, with one new handshake and profile between them. The
        // repeat has to carry the new token, so the first and last Authorization differ.
        EXPECT_EQ(portal.dataRequests(), 2) << kind;
        EXPECT_EQ(portal.handshakes(), 1) << kind;
        EXPECT_EQ(portal.profiles(), 1) << kind;
        EXPECT_EQ(client->generation(), 2) << kind;
        const auto seen = portal.requests();
        EXPECT_NE(seen.front().authorization, seen.back().authorization) << kind;

        portal.clearRecord();
        // Now the repeat is refused as well. Two data requests and one handshake show that the
        // client stops there instead of logging in again and again.
        portal.refuseAlways(how);
        EXPECT_EQ(test::sourceErrorOf(client->call(test::typeAction("itv", "get_genres"), StalkerCancelScope())),
                  SourceError::stbMacRejected())
            << kind;
        EXPECT_EQ(portal.dataRequests(), 2) << kind;
        EXPECT_EQ(portal.handshakes(), 1) << kind;
        // Refusals would otherwise go on into the next round of the loop.
        portal.stopRefusing();
    }
}

TEST_F(StalkerTransportTest, EmptyRepliesAreNoRefusalWhenTheCallerSaysSo) {
    auto client = connected();
    // With false as the last argument an empty js is an answer, not a sign of a lost login. A null
    // comes out of the test helper as the word none.
    for (const auto& [js, expected] : {std::pair{"null", "none"}, {"false", "false"}, {"\"\"", "\"\""}, {"0", "0"}}) {
        portal.setData("account_info", "get_main_info", js);
        EXPECT_EQ(callJson(client, test::typeAction("account_info", "get_main_info"), false), QByteArray(expected))
            << js;
    }
    EXPECT_EQ(portal.handshakes(), 1);
    // With the flag set, the empty forms re-authenticate; 0 does not.
    portal.setData("account_info", "get_main_info", "0");
    EXPECT_EQ(callJson(client, test::typeAction("account_info", "get_main_info")), QByteArray("0"));
    EXPECT_EQ(portal.handshakes(), 1);
}

TEST_F(StalkerTransportTest, TwoConcurrentRefusalsReauthenticateOnce) {
    portal.setData("itv", "get_genres", "[1]");
    auto client = connected();
    // Both calls go out with the old token and are both refused. The later refusal must join the
    // login already under way, or be repeated with the token that login brought.
    portal.expireTokens();
    portal.clearRecord();
    auto first = client->call(test::typeAction("itv", "get_genres"), StalkerCancelScope());
    auto second = client->call(test::typeAction("itv", "get_genres"), StalkerCancelScope());
    ASSERT_TRUE(test::value(first));
    ASSERT_TRUE(test::value(second));
    EXPECT_EQ(portal.handshakes(), 1);
    EXPECT_EQ(portal.profiles(), 1);
    // Two refused requests and two repeats.
    EXPECT_EQ(portal.dataRequests(), 4);
    EXPECT_EQ(client->generation(), 2);
}

TEST_F(StalkerTransportTest, ACallerThatCancelsLeavesTheSharedLoginToTheOthers) {
    portal.setData("itv", "get_genres", "[1]");
    auto client = makeClient();
    // With the handshake held, both calls wait for the same login. One held request, not two,
    // shows that they share it.
    portal.hold("handshake");
    CancelToken cancel;
    auto leaving = client->call(test::typeAction("itv", "get_genres"), StalkerCancelScope(cancel));
    auto staying = client->call(test::typeAction("itv", "get_genres"), StalkerCancelScope());
    ASSERT_TRUE(test::waitUntil([&] { return portal.heldCount() == 1; }));
    cancel.cancel();
    // The caller that cancels is released while the handshake is still held, so its cancel does
    // not wait for the portal.
    ASSERT_TRUE(test::waitFor(leaving, 1s));
    EXPECT_TRUE(test::errorAs<StalkerCancelled>(leaving));
    EXPECT_FALSE(staying.isFinished());
    portal.stopHolding();
    EXPECT_EQ(callJson(client, test::typeAction("itv", "get_genres")), QByteArray("[1]"));
    ASSERT_TRUE(test::value(staying));
    EXPECT_EQ(portal.handshakes(), 1);
    // One request is from the call that stayed and one from the call just made. The cancelled call
    // never sent its own.
    EXPECT_EQ(portal.dataRequests(), 2);

    // A fired scope sends nothing.
    EXPECT_TRUE(test::errorAs<StalkerCancelled>(
        client->call(test::typeAction("itv", "get_genres"), StalkerCancelScope(cancel))));
    EXPECT_EQ(portal.dataRequests(), 2);
}

TEST_F(StalkerTransportTest, CancellingARequestInFlight) {
    auto client = connected();
    FakeHttpServer::Route slow;
    slow.body = "{\"js\":1}";
    slow.delay = 10s;
    portal.setRoute("itv", "get_all_channels", slow);
    CancelToken cancel;
    auto call = client->call(channels(), StalkerCancelScope(cancel));
    // Waits until the portal has the request, so the cancel meets one that is really under way and
    // not one still to be sent.
    ASSERT_TRUE(test::waitUntil([&] { return portal.dataRequests() == 1; }));
    cancel.cancel();
    // Two seconds is well short of the ten the portal would take, so the call ended by the cancel.
    // The login is not lost with it.
    ASSERT_TRUE(test::waitFor(call, 2s));
    EXPECT_TRUE(test::errorAs<StalkerCancelled>(call));
    EXPECT_TRUE(client->hasToken());
}

// A self-signed certificate for 127.0.0.1 (tests/data/net); trusted only while an instance lives.
class TrustedLoopbackCertificate {
public:
    // The default TLS configuration belongs to the whole process. The old one is saved before the
    // certificate is added to a copy, and the destructor puts it back so that later tests do not
    // trust the certificate.
    TrustedLoopbackCertificate() : saved_(QSslConfiguration::defaultConfiguration()) {
        QSslConfiguration trusting = saved_;
        trusting.addCaCertificates(QSslCertificate::fromPath(certFile()));
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ~TrustedLoopbackCertificate() { QSslConfiguration::setDefaultConfiguration(saved_); }
    static QString certFile() { return QStringLiteral(OXLEN_TEST_DATA_DIR "/net/loopback_cert.pem"); }
    static QString keyFile() { return QStringLiteral(OXLEN_TEST_DATA_DIR "/net/loopback_key.pem"); }

private:
    QSslConfiguration saved_;
};

TEST_F(StalkerTransportTest, AnHttpsPortalNeverMovesToPlainHttp) {
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
    TrustedLoopbackCertificate trust;
    // The HTTP client is made anew while the certificate is trusted, and before makeClient() is
    // called.
    http = net::makeDefaultHttpClient();
    FakeHttpServer secure(TrustedLoopbackCertificate::certFile().toStdString(),
                          TrustedLoopbackCertificate::keyFile().toStdString());
    const std::string target = portal.endpoint().toStdString();
    // Each of these endpoint paths answers with a redirect to the working portal over plain HTTP.
    // Following one would make the login succeed and send the MAC unencrypted.
    for (const char* path : {"/portal.php", "/stalker_portal/server/load.php", "/server/load.php"})
        secure.route(path, 302, {}, {{"Location", target}});
    auto client = makeClient(StalkerAccount{QString::fromStdString(secure.urlText("/")), FakeStalkerPortal::kMac});
    const auto error = test::sourceErrorOf(client->connect(StalkerCancelScope()));
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, SourceError::serverUnreachable());
    // The three paths were each asked once, and the plain portal got nothing at all: the redirect
    // was refused before any request left.
    EXPECT_EQ(secure.totalRequests(), 3);
    EXPECT_EQ(portal.http().totalRequests(), 0);
}

TEST_F(StalkerTransportTest, ErrorsAndTextFormsShowNoSecret) {
    // No endpoint lies under this path, so the error is made from an account whose address and MAC
    // could end up in its text.
    auto client = makeClient(StalkerAccount{portal.portal("/nothing/"), FakeStalkerPortal::kMac});
    const auto error = test::sourceErrorOf(client->connect(StalkerCancelScope()));
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, SourceError::stbPortalNotFound());
    const StalkerAccount account{portal.portal(), FakeStalkerPortal::kMac};
    QString debugText;
    // The QDebug object is a temporary, so its text is complete in debugText at the end of this
    // statement.
    QDebug(&debugText) << account;
    // Both texts of the error and both printed forms of the account are searched for the host, a
    // part of the MAC and the start of a token.
    for (const QString& text : {error->message(), QString::fromUtf8(error->what()), account.toString(), debugText}) {
        EXPECT_FALSE(text.contains(QStringLiteral("127.0.0.1"))) << text;
        EXPECT_FALSE(text.contains(QStringLiteral("1A:79"))) << text;
        EXPECT_FALSE(text.contains(QStringLiteral("tok-"))) << text;
    }
}

}  // namespace
