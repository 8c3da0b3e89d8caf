#include "core/services/xtream/xtream_service.h"
#include "support/fake_xtream_server.h"
#include "support/log_capture.h"
#include "support/manual_time.h"
#include "support/qstring_printer.h"
#include "support/source_error_testing.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using namespace oxlen;
using namespace std::chrono_literals;
using test::FakeXtreamServer;

namespace {

constexpr qint64 kCap = 4096;
constexpr qint64 kDecodeLimit = 1024;

// The real client, counting the body bytes its replies deliver.
class CountingClient : public net::HttpClient {
public:
    explicit CountingClient(net::HttpClient& inner) : inner_(inner) {}
    net::HttpReply* get(const net::HttpRequest& request) override {
        net::HttpReply* reply = inner_.get(request);
        QObject::connect(reply, &net::HttpReply::chunkReceived,
                         [this](const QByteArray& chunk) { received += chunk.size(); });
        return reply;
    }
    qint64 received = 0;

private:
    net::HttpClient& inner_;
};

class XtreamTransportTest : public ::testing::Test {
protected:
    XtreamTransportTest() {
        XtreamServiceOptions options;
        options.limits.timeout = 400ms;
        options.limits.maxBodyBytes = kCap;
        options.limits.eventLoopDecodeLimit = kDecodeLimit;
        service = std::make_unique<XtreamService>(counting, SystemClock::instance(), timers, options);
    }

    QFuture<QByteArray> bytes(const QString& serverText, XtreamRequest request = {}) {
        return service->transport().requestBytes(XtreamTransport::baseUri(serverText), QStringLiteral("user"),
                                                 QStringLiteral("pass"), request);
    }
    QFuture<QByteArray> bytes(XtreamRequest request = {}) { return bytes(server.server(), std::move(request)); }

    FakeXtreamServer server;
    std::unique_ptr<net::HttpClient> client = net::makeDefaultHttpClient();
    CountingClient counting{*client};
    // The time limits fire only when a test moves this time on.
    test::ManualTimers timers;
    std::unique_ptr<XtreamService> service;
};

TEST_F(XtreamTransportTest, EveryFailureIsOneFixedError) {
    using Setup = std::function<void(FakeXtreamServer&)>;
    const struct {
        const char* name;
        Setup setup;
        SourceError expected;
        std::optional<qint64> silentAfter;  // the body bytes after which the server goes quiet
    } cases[] = {
        {"no response headers in time", [](auto& s) { s.stall(""); }, SourceError::timeout(), 0},
        {"a silent gap in the body",
         [](auto& s) {
             s.setBody("", FakeXtreamServer::jsonListOfSize(3000));
             s.stallBody("", 100);
         },
         SourceError::timeout(), 100},
        {"not found", [](auto& s) { s.fail("", 404); }, SourceError::httpStatus(404)},
        {"server error", [](auto& s) { s.fail("", 503); }, SourceError::httpStatus(503)},
        {"a redirect status that reaches the client", [](auto& s) { s.fail("", 304); }, SourceError::httpStatus(304)},
        {"declared length above the cap", [](auto& s) { s.oversize("", kCap + 1, true); },
         SourceError::replyTooLarge()},
        {"undeclared body above the cap", [](auto& s) { s.oversize("", kCap + 1, false); },
         SourceError::replyTooLarge()},
        {"the body stream breaks",
         [](auto& s) {
             FakeXtreamServer::Reply r;
             r.body = "[1,2,3";
             r.declaredLength = 100;
             s.setReply("", r);
         },
         SourceError::serverUnreachable()},
    };
    for (const auto& c : cases) {
        server.setReply("", {});
        c.setup(server);
        const int before = server.totalRequests();
        counting.received = 0;
        auto pending = bytes();
        if (c.silentAfter) {
            ASSERT_TRUE(test::waitUntil([&] {
                return server.totalRequests() == before + 1 && counting.received >= *c.silentAfter;
            })) << c.name;
            timers.advance(399ms);
            EXPECT_FALSE(pending.isFinished()) << c.name;
            timers.advance(1ms);
        }
        const auto error = test::sourceErrorOf(pending);
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(*error, c.expected) << c.name << ": " << ::testing::PrintToString(*error);
        EXPECT_EQ(server.totalRequests(), before + 1) << c.name;
    }
}

TEST_F(XtreamTransportTest, AFailedRequestLogsOneWarningWithoutTheAccount) {
    // A device's MAC as the user name, as some panels take it.
    const QString user = QStringLiteral("00:1A:79:12:34:56");
    const QString pass = QStringLiteral("Pw5ecretX");
    server.setCredentials(user.toStdString(), pass.toStdString());
    auto read = [](const std::optional<json::Element>& v) { return v.has_value(); };
    const struct {
        const char* name;
        std::function<void(FakeXtreamServer&)> setup;
        SourceError expected;
    } cases[] = {
        {"not found", [](auto& s) { s.fail("", 404); }, SourceError::httpStatus(404)},
        {"not JSON", [](auto& s) { s.garble(""); }, SourceError::undecodableReply()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setReply("", {});
        c.setup(server);
        test::LogCapture log;
        EXPECT_EQ(test::sourceErrorOf(service->transport().request<bool>(XtreamTransport::baseUri(server.server()),
                                                                         user, pass, {}, read)),
                  c.expected);
        const QStringList warnings = log.warnings("oxlen.xtream");
        ASSERT_EQ(warnings.size(), 1) << log.text();
        EXPECT_TRUE(warnings[0].contains(c.expected.code())) << warnings[0];
        EXPECT_TRUE(warnings[0].contains(server.server() + QStringLiteral("/player_api.php?username=***&password=***")))
            << warnings[0];
        for (const char* secret : {"Pw5ecretX", "00:1A:79", "00%3A1A%3A79", "12:34:56", "12%3A34%3A56"})
            EXPECT_FALSE(log.text().contains(QString::fromLatin1(secret))) << secret << "\n" << log.text();
        EXPECT_EQ(log.messages().size(), 1u) << log.text();
    }
}

TEST_F(XtreamTransportTest, TheCapIsInclusive) {
    server.oversize("", kCap, true);
    EXPECT_EQ(test::value(bytes())->size(), kCap);
    server.oversize("", kCap, false);
    EXPECT_EQ(test::value(bytes())->size(), kCap);
}

TEST_F(XtreamTransportTest, DecodingFailures) {
    auto read = [](const std::optional<json::Element>& v) { return v.has_value(); };
    XtreamRequest blank;
    server.setBody("", " \r\n\t ");
    EXPECT_EQ(test::sourceErrorOf(service->transport().request<bool>(XtreamTransport::baseUri(server.server()), "user",
                                                                     "pass", blank, read)),
              SourceError::undecodableReply());
    blank.blankIsNull = true;
    EXPECT_EQ(test::value(service->transport().request<bool>(XtreamTransport::baseUri(server.server()), "user", "pass",
                                                             blank, read)),
              false);
    server.garble("");
    const auto garbled = test::sourceErrorOf(
        service->transport().request<bool>(XtreamTransport::baseUri(server.server()), "user", "pass", {}, read));
    ASSERT_TRUE(garbled);
    EXPECT_EQ(*garbled, SourceError::undecodableReply());
    EXPECT_FALSE(garbled->retryable());
}

TEST_F(XtreamTransportTest, LongBodiesAreDecodedOnAWorkerWithTheSameResult) {
    QThread* const loop = QThread::currentThread();
    for (const qint64 size : {kDecodeLimit, kDecodeLimit + 1}) {
        server.setBody("", FakeXtreamServer::jsonListOfSize(static_cast<std::size_t>(size)));
        auto read = [loop](const std::optional<json::Element>& v) {
            return std::make_pair(QThread::currentThread() != loop, json::textForm(*v).size());
        };
        const auto result = test::value(service->transport().request<std::pair<bool, qsizetype>>(
            XtreamTransport::baseUri(server.server()), "user", "pass", {}, read));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->first, size > kDecodeLimit) << size;
        EXPECT_EQ(result->second, size) << size;
    }
}

TEST_F(XtreamTransportTest, ConnectFailuresAskTheOfflineProbe) {
    const QString refused = QStringLiteral("http://127.0.0.1:%1").arg(test::closedLoopbackPort());
    // Without a probe (the guide service's instance): connect-failed.
    EXPECT_EQ(test::sourceErrorOf(bytes(refused)), SourceError::connectFailed());

    QPromise<bool> hanging;
    const struct {
        const char* name;
        std::function<QFuture<bool>()> probe;
        SourceError expected;
    } cases[] = {
        {"offline", [] { return readyFuture(true); }, SourceError::offline()},
        {"online", [] { return readyFuture(false); }, SourceError::connectFailed()},
        {"probe fails", [] { return failedFuture<bool>(std::make_exception_ptr(std::runtime_error("x"))); },
         SourceError::connectFailed()},
        {"probe throws", []() -> QFuture<bool> { throw std::runtime_error("x"); }, SourceError::connectFailed()},
        {"probe gives no answer", [] { return QPromise<bool>().future(); }, SourceError::connectFailed()},
        // A probe that never answers is bounded by the request's own time limit.
        {"probe hangs", [&hanging] { return hanging.future(); }, SourceError::timeout()},
    };
    for (const auto& c : cases) {
        int asked = 0;
        service->setOfflineProbe([&asked, probe = c.probe] {
            ++asked;
            return probe();
        });
        auto pending = bytes(refused);
        if (c.expected == SourceError::timeout()) {
            // What is left of the request's limit, at most all of it.
            ASSERT_TRUE(test::waitUntil([&] { return asked == 1; })) << c.name;
            ASSERT_EQ(timers.armedCount(), 1) << c.name;
            EXPECT_LE(timers.armedDelays().front(), 400) << c.name;
            timers.advance(400ms);
        }
        EXPECT_EQ(test::sourceErrorOf(pending), c.expected) << c.name;
        EXPECT_EQ(asked, 1) << c.name;
    }

    // A failure that is not a connect failure never asks.
    int asked = 0;
    service->setOfflineProbe([&asked] {
        ++asked;
        return readyFuture(true);
    });
    server.fail("", 500);
    EXPECT_EQ(test::sourceErrorOf(bytes()), SourceError::httpStatus(500));
    EXPECT_EQ(asked, 0);
}

TEST_F(XtreamTransportTest, ClassifiesTransportFailures) {
    using T = net::TransportError;
    const struct {
        T transport;
        SourceError expected;
    } cases[] = {
        {{T::Kind::socket, QStringLiteral("Connection refused"), 111}, SourceError::connectFailed()},
        {{T::Kind::socket, QString(), 10051}, SourceError::offline()},
        {{T::Kind::socket, QString(), 101}, SourceError::offline()},
        {{T::Kind::socket, QStringLiteral("Network is unreachable"), 0}, SourceError::offline()},
        {{T::Kind::networkUnreachable, QString(), 0}, SourceError::offline()},
        {{T::Kind::tls, QStringLiteral("handshake"), 0}, SourceError::connectFailed()},
        {{T::Kind::redirectLimit, QString(), 0}, SourceError::serverUnreachable()},
        {{T::Kind::other, QString(), 0}, SourceError::serverUnreachable()},
    };
    for (const auto& c : cases) {
        const auto error = std::make_exception_ptr(
            net::FetchError(net::FetchError::Kind::transport, c.transport.message, 0, c.transport));
        EXPECT_EQ(XtreamTransport::classify(error), c.expected)
            << c.transport.message.toStdString() << " " << c.transport.osError;
    }
    EXPECT_EQ(XtreamTransport::classify(std::make_exception_ptr(std::runtime_error("x"))),
              SourceError::serverUnreachable());
}

TEST_F(XtreamTransportTest, CancellationEndsWithThePlainUnreachableError) {
    CancelToken before;
    before.cancel();
    XtreamRequest request;
    request.cancel = before;
    EXPECT_EQ(test::sourceErrorOf(bytes(request)), SourceError::serverUnreachable());
    EXPECT_EQ(server.totalRequests(), 0);

    server.stall("");
    CancelToken during;
    request.cancel = during;
    auto pending = bytes(request);
    ASSERT_TRUE(test::waitUntil([&] { return server.totalRequests() == 1; }));
    during.cancel();
    EXPECT_EQ(test::sourceErrorOf(pending, 200ms), SourceError::serverUnreachable());

    // A cancel while the offline probe is asked wins as well.
    CancelToken probing;
    request.cancel = probing;
    service->setOfflineProbe([probing] {
        probing.cancel();
        return QPromise<bool>().future();
    });
    const QString refused = QStringLiteral("http://127.0.0.1:%1").arg(test::closedLoopbackPort());
    EXPECT_EQ(test::sourceErrorOf(bytes(refused, request)), SourceError::serverUnreachable());
}

}  // namespace
