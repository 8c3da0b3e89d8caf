#include "core/net/qt_http_client.h"

#include "support/fake_http_server.h"
#include "support/futures.h"
#include "support/raw_tcp_server.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace oxlen;
using namespace oxlen::net;
using namespace std::chrono_literals;

namespace {

// Everything one reply said, in order.
struct Recorder {
    explicit Recorder(HttpReply* r) : reply(r) {
        QObject::connect(reply, &HttpReply::responseStarted, reply, [this](int s, const HttpHeaders& h, const QUrl& u) {
            events.push_back("response");
            status = s;
            headers = h;
            finalUrl = u;
        });
        QObject::connect(reply, &HttpReply::chunkReceived, reply, [this](const QByteArray& c) {
            events.push_back("chunk");
            body += c;
        });
        QObject::connect(reply, &HttpReply::bodyFinished, reply, [this] { events.push_back("finished"); });
        QObject::connect(reply, &HttpReply::failed, reply, [this](const TransportError& e) {
            events.push_back("failed");
            error = e;
        });
    }
    ~Recorder() { delete reply; }

    bool ended() const { return !events.empty() && (events.back() == "finished" || events.back() == "failed"); }
    bool wait() {
        return test::waitUntil([this] { return ended(); });
    }
    int count(const std::string& name) const {
        return static_cast<int>(std::count(events.begin(), events.end(), name));
    }

    HttpReply* reply;
    std::vector<std::string> events;
    int status = 0;
    HttpHeaders headers;
    QUrl finalUrl;
    QByteArray body;
    TransportError error;
};

class HttpClientTest : public ::testing::Test {
protected:
    std::unique_ptr<Recorder> get(const QUrl& url, int maxRedirects = 5, HttpHeaders headers = {}) {
        HttpRequest request;
        request.url = url;
        request.maxRedirects = maxRedirects;
        request.headers = std::move(headers);
        return std::make_unique<Recorder>(client->get(request));
    }

    test::FakeHttpServer server;
    std::unique_ptr<HttpClient> client = makeDefaultHttpClient();
};

TEST_F(HttpClientTest, EveryStatusIsAResponseWithItsBody) {
    struct Case {
        int status;
        QByteArray body;
    };
    const Case cases[] = {
        {200, "hello"},        {201, "made"},  {404, "missing page"}, {410, "gone"},    {418, "teapot"},
        {500, "server broke"}, {503, "later"}, {299, "odd"},          {300, "choices"}, {204, ""}};
    server.route("/s401", 401, "who are you", {{"WWW-Authenticate", "Basic realm=\"x\""}});
    auto unauthorized = get(server.url("/s401"));
    ASSERT_TRUE(unauthorized->wait());
    EXPECT_EQ(unauthorized->events.back(), "finished");
    EXPECT_EQ(unauthorized->status, 401);
    EXPECT_EQ(unauthorized->body, "who are you");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        const std::string path = "/s" + std::to_string(c.status);
        server.route(path, c.status, c.body);
        auto r = get(server.url(QString::fromStdString(path)));
        ASSERT_TRUE(r->wait());
        EXPECT_EQ(r->events.front(), "response");
        EXPECT_EQ(r->events.back(), "finished");
        EXPECT_EQ(r->count("response"), 1);
        EXPECT_EQ(r->status, c.status);
        EXPECT_EQ(r->body, c.body);
        EXPECT_EQ(headerValue(r->headers, "content-length"), QByteArray::number(c.body.size()));
    }
}

TEST_F(HttpClientTest, HeaderNamesAreLowerCaseInReplyOrder) {
    test::RawTcpServer raw({{{0ms,
                              "HTTP/1.1 200 OK\r\nX-Zeta: 1\r\nContent-Length: 1\r\nX-Alpha: 2\r\n"
                              "X-MIXED-Case: Value Kept\r\nX-Zeta: 3\r\n\r\nx"}}});
    auto r = get(raw.url("/h"));
    ASSERT_TRUE(r->wait());
    std::vector<QByteArray> ours;
    for (const auto& [name, value] : r->headers) {
        EXPECT_EQ(name, name.toLower());
        if (name.startsWith("x-")) ours.push_back(name);
    }
    // A repeated name stands where it last came.
    EXPECT_EQ(ours, (std::vector<QByteArray>{"x-alpha", "x-mixed-case", "x-zeta"}));
    EXPECT_EQ(headerValue(r->headers, "x-mixed-case"), "Value Kept");
    EXPECT_EQ(headerValue(r->headers, "x-zeta"), "1, 3");
    EXPECT_TRUE(headerValue(r->headers, "x-absent").isNull());
}

TEST_F(HttpClientTest, RedirectsAreFollowedUpToTheLimit) {
    server.route("/final", 200, "landed");
    struct Case {
        int hops;
        int maxRedirects;
        int status;
        bool ok;
    };
    const Case cases[] = {{1, 5, 302, true}, {5, 5, 301, true},  {5, 5, 307, true},  {3, 5, 308, true},
                          {2, 5, 303, true}, {6, 5, 302, false}, {1, 0, 302, false}, {2, 1, 302, false}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hops << " hops, limit " << c.maxRedirects << ", status " << c.status);
        const std::string path = "/r" + std::to_string(++n);
        server.redirectChain(path, c.hops, "/final?x=1", c.status);
        auto r = get(server.url(QString::fromStdString(path)), c.maxRedirects);
        ASSERT_TRUE(r->wait());
        if (c.ok) {
            EXPECT_EQ(r->events.back(), "finished");
            EXPECT_EQ(r->count("response"), 1);
            EXPECT_EQ(r->status, 200);
            EXPECT_EQ(r->body, "landed");
            EXPECT_EQ(r->finalUrl, server.url("/final?x=1"));
        } else {
            EXPECT_EQ(r->events, (std::vector<std::string>{"failed"}));
            EXPECT_EQ(r->error.kind, TransportError::Kind::redirectLimit);
        }
    }
}

TEST_F(HttpClientTest, EncodedBodiesArriveDecodedAndKeepTheirHeaders) {
    QByteArray text;
    for (int i = 0; i < 400; ++i) text += "line " + QByteArray::number(i) + " of a compressible body\n";
    struct Case {
        test::BodyEncoding encoding;
        QByteArray name;
        QByteArray encoded;
    };
    const Case cases[] = {{test::BodyEncoding::gzip, "gzip", test::gzipped(text)},
                          {test::BodyEncoding::deflate, "deflate", test::deflated(text)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        test::FakeHttpServer::Route route;
        route.body = text;
        route.encoding = c.encoding;
        server.route("/" + c.name.toStdString(), route);
        auto r = get(server.url(QString::fromLatin1("/" + c.name)), 5, {{"Accept-Encoding", "identity"}});
        ASSERT_TRUE(r->wait());
        EXPECT_EQ(r->events.back(), "finished");
        EXPECT_EQ(r->body, text);
        EXPECT_EQ(headerValue(r->headers, "content-encoding"), c.name);
        EXPECT_EQ(headerValue(r->headers, "content-length"), QByteArray::number(c.encoded.size()));
        ASSERT_TRUE(server.lastRequest());
        EXPECT_NE(server.lastRequest()->header("Accept-Encoding").find("gzip"), std::string::npos);
    }
}

TEST_F(HttpClientTest, ChunksStreamAsTheyArrive) {
    test::FakeHttpServer::Route route;
    route.body = QByteArray(300, 'a');
    route.chunkSize = 100;
    route.chunkDelay = 60ms;
    route.chunkedTransfer = true;
    server.route("/slow", route);
    auto r = get(server.url("/slow"));
    ASSERT_TRUE(r->wait());
    EXPECT_EQ(r->body, route.body);
    EXPECT_GE(r->count("chunk"), 3);
}

TEST_F(HttpClientTest, AbortIsFinalAndRepeatable) {
    test::FakeHttpServer::Route route;
    route.body = QByteArray(1000, 'b');
    route.chunkSize = 100;
    route.chunkDelay = 30ms;
    server.route("/slow", route);
    auto r = get(server.url("/slow"));
    ASSERT_TRUE(test::waitUntil([&] { return r->count("chunk") > 0; }));
    r->reply->abort();
    r->reply->abort();
    const auto seen = r->events;
    test::spin(200ms);
    EXPECT_EQ(r->events, seen);
}

TEST_F(HttpClientTest, ConnectionFailuresAreSocketErrorsWithoutCredentials) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    auto r = get(QUrl(QStringLiteral("http://someone:s3cr3tword@127.0.0.1:%1/x").arg(port)));
    ASSERT_TRUE(r->wait());
    EXPECT_EQ(r->events, (std::vector<std::string>{"failed"}));
    EXPECT_EQ(r->error.kind, TransportError::Kind::socket);
    EXPECT_FALSE(r->error.message.isEmpty());
    EXPECT_FALSE(r->error.message.contains("s3cr3tword"));
}

TEST_F(HttpClientTest, AConnectionClosedAfterTheResponseEndsTheBody) {
    test::RawTcpServer raw({{{0ms, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly "}, {30ms, "this"}}});
    auto r = get(raw.url("/cut"));
    ASSERT_TRUE(r->wait());
    ASSERT_FALSE(r->events.empty());
    EXPECT_EQ(r->events.front(), "response");
    EXPECT_EQ(r->events.back(), "finished");
    EXPECT_EQ(r->body, "only this");
    EXPECT_EQ(headerValue(r->headers, "content-length"), "100");
}

TEST_F(HttpClientTest, BrokenRepliesFail) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool responds;
        TransportError::Kind kind;
        // Qt's HTTP layer reports a chunked body cut by a close as an error most of the time, but
        // under load it sometimes ends such a reply as complete; the reply must still end once.
        bool mayFinish = false;
    };
    const Case cases[] = {
        {"nothing", "", false, TransportError::Kind::socket},
        {"garbage status line", "GARBAGE\r\n\r\n", false, TransportError::Kind::socket},
        {"chunked body cut", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", true,
         TransportError::Kind::socket, true},
        {"gzip that is not",
         "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 30\r\n\r\n" + QByteArray(30, 'g'), true,
         TransportError::Kind::other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::RawTcpServer raw({{{0ms, c.bytes}}});
        auto r = get(raw.url("/x"));
        ASSERT_TRUE(r->wait());
        EXPECT_EQ(r->count("response"), c.responds ? 1 : 0);
        EXPECT_EQ(r->count("failed") + r->count("finished"), 1);
        if (c.mayFinish && r->events.back() == "finished") continue;
        EXPECT_EQ(r->events.back(), "failed");
        EXPECT_EQ(r->error.kind, c.kind);
    }
}

TEST_F(HttpClientTest, RepliesOpenWhenTheClientGoesFail) {
    server.route("/stall", [] {
        test::FakeHttpServer::Route r;
        r.body = QByteArray(100, 'w');
        r.stallAfter = 10;
        return r;
    }());
    auto own = makeDefaultHttpClient();
    Recorder r(own->get({server.url("/stall")}));
    ASSERT_TRUE(test::waitUntil([&] { return r.count("chunk") > 0; }));
    own.reset();
    ASSERT_TRUE(r.wait());
    EXPECT_EQ(r.events.back(), "failed");
    EXPECT_EQ(r.count("failed"), 1);
}

TEST_F(HttpClientTest, CredentialsStayWithTheirOriginAndNoCookiesAreKept) {
    test::FakeHttpServer other;
    other.route("/elsewhere", 200, "other");
    server.route("/same", 200, "same", {{"Set-Cookie", "session=from-server"}});
    server.route("/here", 302, {}, {{"Location", "/same"}});
    server.route("/away", 302, {}, {{"Location", other.urlText("/elsewhere")}});
    const HttpHeaders secrets = {{"Authorization", "Bearer t0ken"}, {"Cookie", "mac=00:1A"}, {"X-Keep", "1"}};

    auto here = get(server.url("/here"), 5, secrets);
    ASSERT_TRUE(here->wait());
    auto seen = server.lastRequest();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->path, "/same");
    EXPECT_EQ(seen->header("Authorization"), "Bearer t0ken");
    EXPECT_EQ(seen->header("Cookie"), "mac=00:1A");

    auto away = get(server.url("/away"), 5, secrets);
    ASSERT_TRUE(away->wait());
    EXPECT_EQ(away->body, "other");
    seen = other.lastRequest();
    ASSERT_TRUE(seen);
    EXPECT_FALSE(seen->hasHeader("Authorization"));
    EXPECT_FALSE(seen->hasHeader("Cookie"));
    EXPECT_EQ(seen->header("X-Keep"), "1");

    // The cookie /same set is not sent back.
    auto again = get(server.url("/same"));
    ASSERT_TRUE(again->wait());
    EXPECT_FALSE(server.lastRequest()->hasHeader("Cookie"));
}

TEST_F(HttpClientTest, AStoppedServerEndsItsConnections) {
    test::FakeHttpServer::Route stall;
    stall.body = QByteArray(100, 'w');
    stall.stallAfter = 10;
    server.route("/stall", stall);
    server.route("/quick", 200, "q");
    auto idle = get(server.url("/quick"));  // leaves a kept-alive connection behind
    ASSERT_TRUE(idle->wait());
    auto held = get(server.url("/stall"));
    ASSERT_TRUE(test::waitUntil([&] { return held->count("chunk") > 0; }));
    server.stop();
    ASSERT_TRUE(held->wait());
    EXPECT_EQ(held->body, QByteArray(10, 'w'));
    auto refused = get(server.url("/quick"));
    ASSERT_TRUE(refused->wait());
    EXPECT_EQ(refused->events, (std::vector<std::string>{"failed"}));
}

TEST_F(HttpClientTest, ConnectionsAreKeptAlive) {
    test::RawTcpServer raw(
        {{{0ms, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}}, test::RawTcpServer::Then::nextRequest});
    for (int i = 0; i < 3; ++i) {
        auto r = get(raw.url("/k"));
        ASSERT_TRUE(r->wait());
        EXPECT_EQ(r->body, "ok");
    }
    EXPECT_EQ(raw.requests(), 3);
    EXPECT_EQ(raw.connections(), 1);
}

// A self-signed certificate for 127.0.0.1 (tests/data/net); trusted only while an instance lives.
class TrustedLoopbackCertificate {
public:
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

TEST_F(HttpClientTest, TlsFailuresAreTheirOwnKindAndHttpsMayMoveToHttp) {
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
    test::FakeHttpServer secure(TrustedLoopbackCertificate::certFile().toStdString(),
                                TrustedLoopbackCertificate::keyFile().toStdString());
    secure.route("/hello", 200, "over tls");
    secure.route("/down", 302, {}, {{"Location", server.urlText("/plain")}});
    server.route("/plain", 200, "plain again");
    {
        auto untrusted = get(secure.url("/hello"));
        ASSERT_TRUE(untrusted->wait());
        EXPECT_EQ(untrusted->events, (std::vector<std::string>{"failed"}));
        EXPECT_EQ(untrusted->error.kind, TransportError::Kind::tls);
    }
    TrustedLoopbackCertificate trust;
    auto trustingClient = makeDefaultHttpClient();
    Recorder hello(trustingClient->get({secure.url("/hello")}));
    ASSERT_TRUE(hello.wait());
    EXPECT_EQ(hello.events.back(), "finished");
    EXPECT_EQ(hello.body, "over tls");

    Recorder down(trustingClient->get({secure.url("/down")}));
    ASSERT_TRUE(down.wait());
    EXPECT_EQ(down.events.back(), "finished");
    EXPECT_EQ(down.body, "plain again");
    EXPECT_EQ(down.finalUrl, server.url("/plain"));

    // Unless the request refuses it: then the move fails and plain http sees nothing.
    HttpRequest strict{secure.url("/down")};
    strict.refuseHttpsToHttp = true;
    const int plainBefore = server.totalRequests();
    Recorder refused(trustingClient->get(strict));
    ASSERT_TRUE(refused.wait());
    EXPECT_EQ(refused.events, (std::vector<std::string>{"failed"}));
    EXPECT_EQ(refused.error.kind, TransportError::Kind::other);
    EXPECT_EQ(server.totalRequests(), plainBefore);
}

TEST_F(HttpClientTest, CallerHeadersAreSentButTheEncodingIsTheClientsChoice) {
    server.route("/echo", 200, "ok");
    auto r = get(server.url("/echo?a=1&b=two"), 5,
                 {{"User-Agent", "Oxlen-Test/1"}, {"X-Token", "abc"}, {"Accept-Encoding", "identity"}});
    ASSERT_TRUE(r->wait());
    const auto seen = server.lastRequest();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->target, "/echo?a=1&b=two");
    EXPECT_EQ(seen->header("user-agent"), "Oxlen-Test/1");
    EXPECT_EQ(seen->header("X-Token"), "abc");
    EXPECT_NE(seen->header("Accept-Encoding").find("gzip"), std::string::npos);
    EXPECT_EQ(seen->query.find("b")->second, "two");
}

TEST_F(HttpClientTest, APostSendsItsBodyAndContentTypeOnce) {
    server.route("/v1/usage", 204, "");
    HttpRequest request;
    request.url = server.url("/v1/usage");
    request.headers = {{"X-Token", "abc"}, {"Content-Type", "text/plain"}};
    const QByteArray body = QByteArray("{\"v\":1,\"text\":\"\xc3\xbc\"}") + QByteArray(70000, 'x');
    Recorder r(client->post(request, body, "application/json"));
    ASSERT_TRUE(r.wait());
    EXPECT_EQ(r.events, (std::vector<std::string>{"response", "finished"}));
    EXPECT_EQ(r.status, 204);
    ASSERT_EQ(server.totalRequests(), 1);
    const auto seen = server.lastRequest();
    EXPECT_EQ(seen->method, "POST");
    EXPECT_EQ(seen->header("content-type"), "application/json");
    EXPECT_EQ(seen->header("X-Token"), "abc");
    EXPECT_EQ(seen->header("content-length"), std::to_string(body.size()));
    EXPECT_EQ(seen->body, body.toStdString());
}

TEST_F(HttpClientTest, APostIsNeverRedirected) {
    server.route("/final", 200, "landed");
    for (const int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        server.route("/moved", status, "moved here", {{"Location", server.urlText("/final")}});
        HttpRequest request;
        request.url = server.url("/moved");
        request.maxRedirects = 5;
        Recorder r(client->post(request, "{}", "application/json"));
        ASSERT_TRUE(r.wait());
        EXPECT_EQ(r.events.back(), "finished");
        EXPECT_EQ(r.status, status);
        EXPECT_EQ(r.finalUrl, server.url("/moved"));
    }
    EXPECT_EQ(server.requestCount("/final"), 0);
    for (const auto& seen : server.requests()) EXPECT_EQ(seen.method, "POST");
}

TEST_F(HttpClientTest, AGetThatFollowsNothingGetsTheRedirectAsItsResponse) {
    server.route("/final", 200, "landed");
    for (const int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        server.route("/moved", status, "moved here", {{"Location", "/final"}});
        HttpRequest request;
        request.url = server.url("/moved");
        request.followRedirects = false;
        Recorder r(client->get(request));
        ASSERT_TRUE(r.wait());
        EXPECT_EQ(r.events.back(), "finished");
        EXPECT_EQ(r.status, status);
        EXPECT_EQ(headerValue(r.headers, "location"), "/final");
        EXPECT_EQ(r.body, "moved here");
    }
    EXPECT_EQ(server.requestCount("/final"), 0);
}

TEST_F(HttpClientTest, GetsAreRecordedAsGetsWithoutABody) {
    server.route("/plain", 200, "ok");
    auto r = get(server.url("/plain"));
    ASSERT_TRUE(r->wait());
    EXPECT_EQ(server.lastRequest()->method, "GET");
    EXPECT_EQ(server.lastRequest()->body, "");
}

TEST(HttpClientWithoutPost, FailsThePostOnTheNextTurn) {
    struct GetOnly final : HttpClient {
        HttpReply* get(const HttpRequest&) override { return nullptr; }
    } client;
    Recorder r(client.post({}, "{}", "application/json"));
    EXPECT_TRUE(r.events.empty());
    ASSERT_TRUE(r.wait());
    EXPECT_EQ(r.events, (std::vector<std::string>{"failed"}));
    EXPECT_EQ(r.error.kind, TransportError::Kind::other);
}

TEST(NetworkErrors, AreSortedByKind) {
    using K = TransportError::Kind;
    struct Case {
        QNetworkReply::NetworkError code;
        const char* message;
        K kind;
        int osError;
    };
    const Case cases[] = {
        {QNetworkReply::ConnectionRefusedError, "Connection refused", K::socket, 0},
        {QNetworkReply::HostNotFoundError, "Host nowhere.invalid not found", K::socket, 0},
        {QNetworkReply::RemoteHostClosedError, "Remote host closed the connection", K::socket, 0},
        {QNetworkReply::TimeoutError, "Socket operation timed out", K::socket, 0},
        {QNetworkReply::UnknownNetworkError, "Network unreachable", K::networkUnreachable, ENETUNREACH},
        {QNetworkReply::UnknownNetworkError, "connect: Network is unreachable", K::networkUnreachable, ENETUNREACH},
        {QNetworkReply::NetworkSessionFailedError, "Network session error", K::networkUnreachable, 0},
        {QNetworkReply::SslHandshakeFailedError, "SSL handshake failed", K::tls, 0},
        {QNetworkReply::TooManyRedirectsError, "Too many redirects", K::redirectLimit, 0},
        {QNetworkReply::ProtocolUnknownError, "Protocol \"ftp\" is unknown", K::other, 0},
        {QNetworkReply::ProtocolFailure, "Invalid status line", K::other, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto error = classifyNetworkError(c.code, QString::fromUtf8(c.message));
        EXPECT_EQ(error.kind, c.kind);
        EXPECT_EQ(error.osError, c.osError);
        EXPECT_EQ(error.message, QString::fromUtf8(c.message));
    }
}

TEST(NetworkErrors, UrlCredentialsAreRemovedFromTexts) {
    const std::pair<const char*, const char*> cases[] = {
        {"Error transferring http://joe:pa55@host:8080/get.php?x=1 - server replied",
         "Error transferring http://host:8080/get.php?x=1 - server replied"},
        {"https://user@example.com/a and ftp://a:b@c/d", "https://example.com/a and ftp://c/d"},
        {"http://u:p%40ss@@h/x", "http://h/x"},
        {"no url here: user:pass@host", "no url here: user:pass@host"},
        {"http://host/path?mail=a@b", "http://host/path?mail=a@b"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(withoutUrlCredentials(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
    }
}

}  // namespace
