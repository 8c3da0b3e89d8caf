#include "core/net/fetch.h"

#include "support/fake_http_server.h"
#include "support/futures.h"
#include "support/manual_time.h"
#include "support/raw_tcp_server.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace oxlen;
using namespace oxlen::net;
using namespace std::chrono_literals;
using Route = test::FakeHttpServer::Route;

namespace {

class FetchTest : public ::testing::Test {
protected:
    // The limits run on manual timers: they fire only when a test moves their time on.
    static FetchOptions options() {
        FetchOptions o;
        o.limits.responseTimeout = 5s;
        o.limits.idleTimeout = 5s;
        o.limits.maxBytes = 1000;
        return o;
    }

    QFuture<FetchResult> start(const QUrl& url, FetchOptions o = options()) {
        HttpRequest request;
        request.url = url;
        return fetch(*client, timers, request, std::move(o), context.get());
    }
    QFuture<FetchResult> start(const std::string& path, FetchOptions o = options()) {
        return start(server.url(QString::fromStdString(path)), std::move(o));
    }

    static FetchError errorOf(QFuture<FetchResult> future) {
        if (auto e = test::errorAs<FetchError>(future)) return *e;
        ADD_FAILURE() << "the fetch did not fail";
        return FetchError(FetchError::Kind::transport, {});
    }

    void TearDown() override {
        context.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    test::FakeHttpServer server;
    std::unique_ptr<HttpClient> client = makeDefaultHttpClient();
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    test::ManualTimers timers;
};

Route stalling(const QByteArray& body, std::size_t after) {
    Route r;
    r.body = body;
    r.stallAfter = after;
    return r;
}

TEST_F(FetchTest, StatusesAreResponsesOrErrorsAsAsked) {
    server.route("/ok", 200, "the body");
    server.route("/missing", 404, "not here");
    server.route("/broken", 500, "oops");
    // The body of an error reply is never awaited: this one would hold the fetch forever.
    Route held = stalling(QByteArray(500, 'x'), 10);
    held.status = 503;
    server.route("/held", held);
    struct Case {
        std::string path;
        bool failOnHttpStatus;
        int status;
        bool hasBody;
        QByteArray body;
        bool fails;
    };
    const Case cases[] = {
        {"/ok", false, 200, true, "the body", false}, {"/ok", true, 200, true, "the body", false},
        {"/missing", false, 404, false, "", false},   {"/missing", true, 404, false, "", true},
        {"/broken", true, 500, false, "", true},      {"/held", false, 503, false, "", false},
        {"/held", true, 503, false, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path << " failOnHttpStatus=" << c.failOnHttpStatus);
        FetchOptions o = options();
        o.failOnHttpStatus = c.failOnHttpStatus;
        auto future = start(c.path, o);
        if (c.fails) {
            const auto e = errorOf(future);
            EXPECT_EQ(e.kind(), FetchError::Kind::httpStatus);
            EXPECT_EQ(e.status(), c.status);
        } else {
            const auto r = test::await(future);
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.hasBody, c.hasBody);
            EXPECT_EQ(r.body, c.body);
            EXPECT_EQ(r.received, c.body.size());
            EXPECT_EQ(r.requestUrl, server.url(QString::fromStdString(c.path)));
            EXPECT_EQ(r.finalUrl, r.requestUrl);
        }
    }
}

TEST_F(FetchTest, RedirectsReportTheFinalAddressAndStopAtTheLimit) {
    server.route("/final", 200, "here");
    server.redirectChain("/five", 5, "/final");
    server.redirectChain("/six", 6, "/final");
    const auto r = test::await(start("/five"));
    EXPECT_EQ(r.body, "here");
    EXPECT_EQ(r.requestUrl, server.url("/five"));
    EXPECT_EQ(r.finalUrl, server.url("/final"));

    const auto e = errorOf(start("/six"));
    EXPECT_EQ(e.kind(), FetchError::Kind::transport);
    EXPECT_EQ(e.transport().kind, TransportError::Kind::redirectLimit);
    EXPECT_EQ(server.requestCount("/final"), 1);
}

TEST_F(FetchTest, EncodedBodiesAreDecodedAndTheirDeclaredLengthIsNotUsed) {
    QByteArray text;
    for (int i = 0; text.size() < 900; ++i) text += "row " + QByteArray::number(i) + ";";
    QByteArray noise;  // compresses badly, so its encoded form is above the limit
    quint32 state = 12345;
    for (int i = 0; i < 1500; ++i) {
        state = state * 1664525u + 1013904223u;
        noise += char(state >> 24);
    }
    Route gz;
    gz.body = text;
    gz.encoding = test::BodyEncoding::gzip;
    server.route("/gz", gz);
    Route big = gz;
    big.body = noise;
    server.route("/gz-big", big);
    Route wide = gz;
    wide.body = QByteArray(5000, 'a');  // small when encoded, above the limit when decoded
    server.route("/gz-wide", wide);

    FetchOptions o = options();
    o.checkDeclaredLength = true;
    std::vector<FetchProgress> progress;
    o.onProgress = [&](const FetchProgress& p) { progress.push_back(p); };
    const auto r = test::await(start("/gz", o));
    EXPECT_EQ(r.body, text);
    EXPECT_EQ(headerValue(r.headers, "content-encoding"), "gzip");
    EXPECT_EQ(headerValue(r.headers, "content-length"), QByteArray::number(test::gzipped(text).size()));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().received, text.size());
    for (const auto& p : progress) EXPECT_FALSE(p.declaredLength.has_value());

    ASSERT_GT(test::gzipped(noise).size(), 1000);
    EXPECT_EQ(errorOf(start("/gz-big")).kind(), FetchError::Kind::tooLarge);
    EXPECT_EQ(errorOf(start("/gz-wide")).kind(), FetchError::Kind::tooLarge);
}

TEST_F(FetchTest, TimeLimits) {
    // Distinct, so that the armed delay tells which limit is waiting.
    const auto responseLimit = 300ms;
    const auto idleLimit = 400ms;
    Route late;
    late.body = "late";
    late.delay = 2000ms;
    server.route("/late", late);
    server.route("/stall", stalling(QByteArray(500, 's'), 100));
    server.route("/stall-at-once", stalling(QByteArray(500, 's'), 0));
    // Slower in total than either limit, but never quiet for as long as one.
    Route steady;
    steady.body = QByteArray(800, 'd');
    steady.chunkSize = 100;
    steady.chunkDelay = 20ms;
    steady.chunkedTransfer = true;
    server.route("/steady", steady);
    Route steadyLate = steady;
    steadyLate.delay = 30ms;
    server.route("/steady-late", steadyLate);

    struct Case {
        std::string path;
        std::optional<FetchError::Kind> error;
        qint64 bytesBeforeTheWait;  // the timed-out cases: what arrives before the limit runs
    };
    const Case cases[] = {{"/late", FetchError::Kind::responseTimeout, 0},
                          {"/stall", FetchError::Kind::idleTimeout, 100},
                          {"/stall-at-once", FetchError::Kind::idleTimeout, 0},
                          {"/steady", std::nullopt, 0},
                          {"/steady-late", std::nullopt, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        FetchOptions o = options();
        o.limits.responseTimeout = responseLimit;
        o.limits.idleTimeout = idleLimit;
        qint64 received = 0;
        const qint64 startMs = timers.clock().nowMs();
        if (c.error) {
            o.onProgress = [&](const FetchProgress& p) { received = p.received; };
            auto future = start(c.path, o);
            const auto limit = *c.error == FetchError::Kind::responseTimeout ? responseLimit : idleLimit;
            if (*c.error == FetchError::Kind::responseTimeout) {
                ASSERT_TRUE(test::waitUntil([&] { return server.requestCount(c.path) == 1; }));
            } else {
                ASSERT_TRUE(test::waitUntil([&] {
                    return received == c.bytesBeforeTheWait &&
                           timers.armedDelays() == std::vector<int>{int(idleLimit.count())};
                }));
            }
            ASSERT_EQ(timers.armedDelays(), std::vector<int>{int(limit.count())});
            // Not a moment early.
            timers.advance(limit - 1ms);
            EXPECT_FALSE(future.isFinished());
            timers.advance(1ms);
            EXPECT_TRUE(future.isFinished());
            const auto e = errorOf(future);
            EXPECT_EQ(e.kind(), *c.error);
            EXPECT_TRUE(e.isTimeout());
            EXPECT_EQ(timers.clock().nowMs() - startMs, limit.count());
        } else {
            // Every wait runs to a moment short of its limit: the response's before the response,
            // the idle one after every chunk.
            o.onProgress = [&](const FetchProgress& p) {
                received = p.received;
                timers.advance(idleLimit - 1ms);
            };
            auto future = start(c.path, o);
            timers.advance(responseLimit - 1ms);
            EXPECT_EQ(test::await(future).body.size(), 800);
            EXPECT_GT(timers.clock().nowMs() - startMs, std::max(responseLimit, idleLimit).count());
        }
    }
}

TEST_F(FetchTest, SizeLimitIsInclusive) {
    struct Case {
        std::size_t size;
        bool declared;
        bool ok;
    };
    const Case cases[] = {{1000, true, true},  {1001, true, false},  {999, true, true},
                          {1000, false, true}, {1001, false, false}, {0, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << (c.declared ? " declared" : " streamed"));
        Route r;
        r.body = QByteArray(static_cast<qsizetype>(c.size), 'z');
        r.chunkSize = 300;
        r.chunkedTransfer = !c.declared;
        const std::string path = "/size" + std::to_string(c.size) + (c.declared ? "d" : "s");
        server.route(path, r);
        std::vector<qint64> seen;
        FetchOptions o = options();
        o.onProgress = [&](const FetchProgress& p) { seen.push_back(p.received); };
        auto future = start(path, o);
        if (c.ok) {
            EXPECT_EQ(test::await(future).body, r.body);
        } else {
            EXPECT_EQ(errorOf(future).kind(), FetchError::Kind::tooLarge);
            // A declared length is refused before any of the body; a streamed one at the chunk
            // that crosses the limit.
            if (c.declared) {
                EXPECT_TRUE(seen.empty());
            }
            for (const qint64 n : seen) EXPECT_LE(n, 1000);
        }
    }
}

TEST_F(FetchTest, DeclaredLengthChecks) {
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: 50\r\nConnection: close\r\n\r\n";
    test::RawTcpServer raw({{{0ms, head + "twenty bytes of body"}}});
    struct Case {
        bool check;
        std::optional<FetchError::Kind> error;
    };
    for (const Case& c : {Case{true, FetchError::Kind::incomplete}, Case{false, std::nullopt}}) {
        SCOPED_TRACE(c.check);
        FetchOptions o = options();
        o.checkDeclaredLength = c.check;
        std::vector<FetchProgress> progress;
        o.onProgress = [&](const FetchProgress& p) { progress.push_back(p); };
        auto future = start(raw.url("/cut"), o);
        if (c.error) {
            EXPECT_EQ(errorOf(future).kind(), *c.error);
        } else {
            const auto r = test::await(future);
            EXPECT_EQ(r.body, "twenty bytes of body");
        }
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back().received, 20);
        EXPECT_EQ(progress.back().declaredLength, 50);
    }
}

TEST_F(FetchTest, CancelBeforeTheStartSendsNothing) {
    server.route("/x", 200, "x");
    FetchOptions o = options();
    o.cancel.cancel();
    auto future = start("/x", o);
    EXPECT_TRUE(future.isFinished());
    EXPECT_EQ(errorOf(future).kind(), FetchError::Kind::cancelled);
    test::spin(100ms);
    EXPECT_EQ(server.totalRequests(), 0);
}

TEST_F(FetchTest, CancelWhileWaitingOrReading) {
    Route late;
    late.body = "late";
    late.delay = 3000ms;
    server.route("/late", late);
    server.route("/stall", stalling(QByteArray(500, 's'), 100));
    Route slow;
    slow.body = QByteArray(900, 'q');
    slow.chunkSize = 100;
    slow.chunkDelay = 20ms;
    server.route("/slow", slow);
    enum class When { waiting, reading, inCallback };
    struct Case {
        std::string path;
        When when;
    };
    const Case cases[] = {{"/late", When::waiting}, {"/stall", When::reading}, {"/slow", When::inCallback}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        FetchOptions o = options();
        o.limits.responseTimeout = 5s;
        o.limits.idleTimeout = 5s;
        int calls = 0;
        const CancelToken token = o.cancel;
        o.onProgress = [&, token](const FetchProgress&) {
            ++calls;
            if (c.when == When::inCallback) token.cancel();
        };
        QElapsedTimer clock;
        clock.start();
        auto future = start(c.path, o);
        if (c.when == When::waiting) {
            test::spin(100ms);
            token.cancel();
        } else if (c.when == When::reading) {
            ASSERT_TRUE(test::waitUntil([&] { return calls > 0; }));
            token.cancel();
        }
        EXPECT_EQ(errorOf(future).kind(), FetchError::Kind::cancelled);
        EXPECT_LT(clock.elapsed(), 2000);
        const int seen = calls;
        test::spin(100ms);
        EXPECT_EQ(calls, seen);  // nothing after the failure
        if (c.when == When::inCallback) {
            EXPECT_EQ(calls, 1);
        }
    }
}

TEST_F(FetchTest, CallbackAndSinkFailuresCarryTheirText) {
    Route slow;
    slow.body = QByteArray(600, 'k');
    slow.chunkSize = 200;
    slow.chunkDelay = 20ms;
    server.route("/slow", slow);
    struct Case {
        bool inSink;
        FetchError::Kind kind;
    };
    for (const Case& c : {Case{false, FetchError::Kind::callback}, Case{true, FetchError::Kind::sink}}) {
        SCOPED_TRACE(c.inSink);
        FetchOptions o = options();
        int calls = 0;
        auto thrower = [&calls] {
            if (++calls == 2) throw std::runtime_error("disk is full");
        };
        if (c.inSink) {
            o.sink = [thrower](QByteArrayView) { thrower(); };
        } else {
            o.onProgress = [thrower](const FetchProgress&) { thrower(); };
        }
        const auto e = errorOf(start("/slow", o));
        EXPECT_EQ(e.kind(), c.kind);
        EXPECT_EQ(e.message(), "disk is full");
        test::spin(100ms);
        EXPECT_EQ(calls, 2);
    }
}

TEST_F(FetchTest, TheResponseHookSeesTheHeadersFirstAndCanRefuseTheBody) {
    server.route("/image", 200, QByteArray(600, 'p'), {{"Content-Type", "image/png"}});
    server.route("/missing", 404, "not here");
    {
        FetchOptions o = options();
        std::vector<std::pair<int, QByteArray>> seen;
        int chunksBeforeHeaders = 0;
        o.onResponse = [&](int status, const HttpHeaders& headers) {
            seen.emplace_back(status, headerValue(headers, "content-type"));
        };
        o.onProgress = [&](const FetchProgress&) {
            if (seen.empty()) ++chunksBeforeHeaders;
        };
        EXPECT_EQ(test::await(start("/image", o)).body.size(), 600);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], std::make_pair(200, QByteArray("image/png")));
        EXPECT_EQ(chunksBeforeHeaders, 0);
        seen.clear();
        EXPECT_FALSE(test::await(start("/missing", o)).hasBody);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].first, 404);
    }
    // A refusal ends the fetch before a chunk is stored; the body of a stalled reply is not awaited.
    server.route("/held", stalling(QByteArray(500, 'x'), 10));
    FetchOptions o = options();
    int chunks = 0;
    o.onResponse = [](int, const HttpHeaders&) { throw std::runtime_error("not an image"); };
    o.onProgress = [&](const FetchProgress&) { ++chunks; };
    const auto e = errorOf(start("/held", o));
    EXPECT_EQ(e.kind(), FetchError::Kind::callback);
    EXPECT_EQ(e.message(), "not an image");
    EXPECT_EQ(chunks, 0);
}

TEST_F(FetchTest, ASinkTakesTheChunks) {
    Route slow;
    slow.body = QByteArray(900, '\0');
    for (int i = 0; i < slow.body.size(); ++i) slow.body[i] = char('a' + i % 26);
    slow.chunkSize = 150;
    slow.chunkDelay = 10ms;
    server.route("/slow", slow);
    QByteArray sunk;
    int sinkCalls = 0;
    std::vector<FetchProgress> progress;
    FetchOptions o = options();
    o.sink = [&](QByteArrayView chunk) {
        ++sinkCalls;
        sunk.append(chunk);
    };
    o.onProgress = [&](const FetchProgress& p) {
        progress.push_back(p);
        EXPECT_EQ(p.received, sunk.size());  // after the chunk is stored
    };
    const auto r = test::await(start("/slow", o));
    EXPECT_TRUE(r.hasBody);
    EXPECT_TRUE(r.body.isEmpty());
    EXPECT_EQ(r.received, 900);
    EXPECT_EQ(sunk, slow.body);
    EXPECT_GE(sinkCalls, 2);
    EXPECT_EQ(static_cast<int>(progress.size()), sinkCalls);
    for (const auto& p : progress) EXPECT_EQ(p.declaredLength, 900);
}

TEST_F(FetchTest, ConnectionRefusedIsATransportError) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl url(QStringLiteral("http://user:hunter2@127.0.0.1:%1/x").arg(closed.serverPort()));
    closed.close();
    const auto e = errorOf(start(url));
    EXPECT_EQ(e.kind(), FetchError::Kind::transport);
    EXPECT_EQ(e.transport().kind, TransportError::Kind::socket);
    EXPECT_FALSE(e.message().isEmpty());
    EXPECT_FALSE(QString::fromUtf8(e.what()).contains("hunter2"));
}

TEST_F(FetchTest, ABodyCutAfterTheResponseIsABodyError) {
    // A chunked body that breaks off before its last chunk.
    test::RawTcpServer raw(
        {{{0ms, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n"}, {20ms, "3\r\nab"}}});
    auto future = start(raw.url("/broken"));
    ASSERT_TRUE(test::waitFor(future));
    try {
        future.result();
        FAIL() << "a broken chunked body was accepted";
    } catch (const FetchError& e) {
        EXPECT_EQ(e.kind(), FetchError::Kind::body);
    }
}

TEST_F(FetchTest, ADestroyedContextAbandonsTheFetch) {
    server.route("/stall", stalling(QByteArray(500, 's'), 100));
    struct Case {
        bool fromCallback;
    };
    for (const Case& c : {Case{false}, Case{true}}) {
        SCOPED_TRACE(c.fromCallback);
        context = std::make_unique<QObject>();
        FetchOptions o = options();
        o.limits.idleTimeout = 5s;
        int calls = 0;
        o.onProgress = [&](const FetchProgress&) {
            ++calls;
            if (c.fromCallback) context.reset();
        };
        auto future = start("/stall", o);
        ASSERT_TRUE(test::waitUntil([&] { return calls > 0; }));
        context.reset();
        ASSERT_TRUE(test::waitFor(future));
        EXPECT_THROW(future.result(), Abandoned);
        test::spin(50ms);
    }
}

}  // namespace

namespace {

TEST_F(FetchTest, AnUnlimitedTimeArmsNoTimer) {
    server.route("/stall", stalling(QByteArray(500, 's'), 100));
    FetchOptions o = options();
    o.limits.responseTimeout = std::chrono::milliseconds::max();
    o.limits.idleTimeout = std::chrono::milliseconds::max();
    qint64 received = 0;
    o.onProgress = [&](const FetchProgress& p) { received = p.received; };
    auto future = start("/stall", o);
    EXPECT_EQ(timers.armedCount(), 0);
    ASSERT_TRUE(test::waitUntil([&] { return received == 100; }));
    EXPECT_EQ(timers.armedCount(), 0);
    EXPECT_FALSE(future.isFinished());
}

}  // namespace
