// The http form of an https Xtream server on real libmpv: one loopback port leads TLS connections
// to an https fake (certificate made at set-up) whose stream fails and plain ones to a server that
// plays the clip, so the http form is seen exactly when it is tried.
#include "player_fixture.h"

#include "support/fake_xtream_server.h"
#include "support/log_capture.h"
#include "support/loopback_tls.h"
#include "support/protocol_split_server.h"
#include "support/qstring_printer.h"

namespace oxlen::player_test {
namespace {

TEST_F(PlayerFixture, StreamFallbacksOnlyAServerTypedWithoutASchemeIsTriedOverHttpAndNeverLogged) {
    test::LoopbackTls tls;
    if (!tls.ok()) GTEST_SKIP() << "no TLS backend or no openssl tool";
    const struct {
        const char* what;
        bool typedScheme;
    } cases[] = {
        {"typed without a scheme", false},
        {"typed with https", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeXtreamServer secure(tls.certFile(), tls.keyFile());
        secure.useCatalogFixtures();
        test::FakeHttpServer plain;
        test::ProtocolSplitServer front(secure.port(), plain.port());
        const QString address = QStringLiteral("127.0.0.1:%1").arg(front.port());
        test::await(controller->sources().addXtream(QString::fromLatin1(c.what),
                                                    c.typedScheme ? QStringLiteral("https://") + address : address,
                                                    "user", "pass"),
                    30s);
        ASSERT_TRUE(controller->sources().session().profile());
        EXPECT_TRUE(controller->sources().session().profile()->endpoint.startsWith(QStringLiteral("https://")));
        const SharedMediaList& movies = controller->library().movies();
        ASSERT_TRUE(movies && !movies->empty());
        const MediaItemPtr film = movies->front();
        const QUrl stream(test::await(controller->playback().resolvePlaybackUrl(film, std::nullopt)));
        ASSERT_EQ(stream.scheme(), QStringLiteral("https"));
        const std::string path = stream.path().toStdString();
        // Over TLS the provider is busy; the same address over http plays.
        secure.http().route(path, 503, "busy");
        plain.route(path, test::FakeHttpServer::Route{.headers = {{"Content-Type", "video/mp2t"}}, .body = clipBytes});

        test::LogCapture log;
        showLayer();
        QFuture<void> played = pages->playItem(film);
        if (c.typedScheme) {
            ASSERT_TRUE(test::waitUntil([&] { return cardSettled(); }, 30s));
            EXPECT_FALSE(session()->playsOverHttp());
            EXPECT_EQ(plain.totalRequests(), 0) << "an https account never goes out in clear";
        } else {
            ASSERT_TRUE(test::waitUntil([&] { return playing(); }, 30s));
            EXPECT_TRUE(session()->playsOverHttp());
            EXPECT_GE(plain.requestCount(path), 1);
        }
        EXPECT_GE(secure.http().requestCount(path), 1) << "the https form came first";
        QString logged;
        for (const auto& message : log.messages()) logged += message.text + "\n";
        EXPECT_FALSE(logged.contains(QStringLiteral("http://127.0.0.1"))) << logged.toStdString();
        EXPECT_FALSE(logged.contains(QString::fromStdString(path))) << logged.toStdString();
        pages->closeCurrent();
        ASSERT_TRUE(test::waitFor(played, 10s));
        window.reset();
        secure.stop();
        plain.stop();
        front.stop();
    }
}

}  // namespace
}  // namespace oxlen::player_test
