#include "core/services/m3u/m3u_service.h"
#include "core/net/http_client.h"

#include "support/fake_http_server.h"
#include "support/futures.h"
#include "support/log_capture.h"
#include "support/manual_time.h"
#include "support/qstring_printer.h"
#include "support/raw_tcp_server.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <stdexcept>

#include <zlib.h>

using namespace oxlen;
using namespace std::chrono_literals;
using Route = test::FakeHttpServer::Route;

namespace {

constexpr qint64 kCap = 1000;

QByteArray playlistOfSize(qsizetype size) {
    QByteArray text = "#EXTM3U\n#EXTINF:-1 tvg-id=\"a\",A\nhttp://h.example/a.ts\n#";
    if (text.size() < size) text += QByteArray(size - text.size(), 'x');
    return text;
}

// A gzip body that inflates to `inflated` zero bytes, made piece by piece.
QByteArray gzipBomb(qint64 inflated) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    char buffer[1 << 16];
    for (qint64 left = inflated; left >= 0; left -= zeros.size()) {
        const bool last = left <= zeros.size();
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        z.avail_in = uInt(last ? left : zeros.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
        if (last) break;
    }
    deflateEnd(&z);
    return out;
}

const QByteArray kPlaylist = "#EXTM3U\n#EXTINF:-1,One\nhttp://h.example/1.ts\n#EXTINF:-1,Two\nhttp://h.example/2.ts\n";

class M3uServiceTest : public ::testing::Test {
protected:
    M3uServiceTest() : client(net::makeDefaultHttpClient()), service(*client, timers, M3uServiceOptions{300ms, kCap}) {}

    QFuture<M3uPlaylist> load(const QUrl& url, CancelToken cancel = {}, M3uLoadCallbacks callbacks = {}) {
        return service.loadUrl(url.toString(QUrl::FullyEncoded), std::move(cancel), std::move(callbacks));
    }
    QFuture<M3uPlaylist> load(const std::string& path, CancelToken cancel = {}, M3uLoadCallbacks callbacks = {}) {
        return load(server.url(QString::fromStdString(path)), std::move(cancel), std::move(callbacks));
    }

    static M3uLoadException errorOf(QFuture<M3uPlaylist> future) {
        if (auto e = test::errorAs<M3uLoadException>(future)) return *e;
        ADD_FAILURE() << "the load did not fail";
        return M3uLoadException({}, {});
    }

    test::FakeHttpServer server;
    std::unique_ptr<net::HttpClient> client;
    // The time limits fire only when a test moves this time on.
    test::ManualTimers timers;
    M3uService service;
};

TEST_F(M3uServiceTest, LoadsWithItsRequestHeadersAndProgress) {
    server.route("/list.m3u", 200, kPlaylist, {{"Content-Type", "audio/x-mpegurl"}});
    std::vector<double> fractions;
    std::vector<qint64> totals;
    int downloaded = 0;
    const M3uPlaylist playlist = test::await(load(
        "/list.m3u", {},
        {[&](double f) { fractions.push_back(f); }, [&](qint64 n) { totals.push_back(n); }, [&] { ++downloaded; }}));
    ASSERT_EQ(playlist.items.size(), 2u);
    EXPECT_EQ(playlist.items[1]->name(), "Two");
    const auto request = server.lastRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->header("User-Agent"), "OXLEN/1.0 (Qt IPTV client)");
    EXPECT_EQ(request->header("Accept"), "application/x-mpegURL, audio/x-mpegurl, text/plain, */*");
    ASSERT_FALSE(fractions.empty());
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
    EXPECT_TRUE(totals.empty());
    EXPECT_EQ(downloaded, 1);
}

TEST_F(M3uServiceTest, GzipBodiesReportBytesNotFractions) {
    Route gz;
    gz.body = kPlaylist;
    gz.encoding = test::BodyEncoding::gzip;
    server.route("/gz", gz);
    std::vector<double> fractions;
    std::vector<qint64> totals;
    const M3uPlaylist playlist = test::await(
        load("/gz", {}, {[&](double f) { fractions.push_back(f); }, [&](qint64 n) { totals.push_back(n); }}));
    EXPECT_EQ(playlist.items.size(), 2u);
    EXPECT_TRUE(fractions.empty());
    ASSERT_FALSE(totals.empty());
    EXPECT_EQ(totals.back(), kPlaylist.size());

    // A declared length above the cap is refused before the encoding is looked at.
    Route big = gz;
    big.declaredLength = kCap + 1;
    server.route("/gz-big", big);
    EXPECT_EQ(errorOf(load("/gz-big")).code(), "playlistTooLarge");
}

TEST_F(M3uServiceTest, SizeBoundaries) {
    struct Case {
        qsizetype size;
        bool chunked;
        bool ok;
    };
    for (const Case& c :
         {Case{kCap, false, true}, Case{kCap + 1, false, false}, Case{kCap, true, true}, Case{kCap + 1, true, false}}) {
        SCOPED_TRACE(testing::Message() << c.size << (c.chunked ? " chunked" : " declared"));
        Route route;
        route.body = playlistOfSize(c.size);
        ASSERT_EQ(route.body.size(), c.size);
        route.chunkedTransfer = c.chunked;
        route.chunkSize = c.chunked ? 100 : 0;
        server.route("/sized", route);
        const auto future = load("/sized");
        if (c.ok) {
            EXPECT_EQ(test::await(future).items.size(), 1u);
        } else {
            const M3uLoadException e = errorOf(future);
            EXPECT_EQ(e.code(), "playlistTooLarge");
            EXPECT_EQ(e.message(), QString::fromUtf8("Playlist çok büyük."));
        }
    }
}

TEST_F(M3uServiceTest, HttpStatusWithMaskedTechnicalText) {
    server.route("/live/bob/s3cret/list.m3u", 404, "missing",
                 {{"Content-Type", "text/plain"},
                  {"Location", "http://u:p@other.example/x?password=zz#f"},
                  {"Server", "Panel bob/1"},
                  {"X-Other", "s3cret"}});
    const QUrl url = server.url("/live/bob/s3cret/list.m3u?token=abc&type=m3u");
    const M3uLoadException e = errorOf(load(url));
    EXPECT_EQ(e.code(), "playlistHttpStatus");
    EXPECT_EQ(e.statusCode(), 404);
    EXPECT_EQ(e.message(), QString::fromUtf8("Playlist sunucusu HTTP 404 döndürdü."));
    const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    const QStringList lines = e.debugText().split(u'\n');
    ASSERT_EQ(lines.size(), 4) << e.debugText();
    EXPECT_EQ(lines[0], "stage=http_status");
    EXPECT_EQ(lines[1], "url=" + origin + "/live/***/***/list.m3u?token=***&type=m3u");
    EXPECT_EQ(lines[2], "status=404");
    EXPECT_TRUE(lines[3].startsWith("headers=")) << lines[3];
    EXPECT_TRUE(lines[3].contains("content-type: text/plain")) << lines[3];
    EXPECT_TRUE(lines[3].contains("location: http://***:***@other.example/x?password=***")) << lines[3];
    EXPECT_TRUE(lines[3].contains("server: Panel ***/1")) << lines[3];
    EXPECT_FALSE(e.debugText().contains("s3cret"));
    EXPECT_FALSE(e.debugText().contains("x-other"));
}

TEST_F(M3uServiceTest, Redirects) {
    server.route("/list.m3u", 200, kPlaylist);
    server.redirectChain("/five", 5, "/list.m3u");
    server.redirectChain("/six", 6, "/list.m3u");
    EXPECT_EQ(test::await(load("/five")).items.size(), 2u);
    const M3uLoadException e = errorOf(load(server.url("/six?password=pw")));
    EXPECT_EQ(e.code(), "playlistDownloadFailed");
    EXPECT_EQ(e.message(), QString::fromUtf8("Playlist indirilemedi."));
    EXPECT_FALSE(e.isTimeout());
    // The address asked for, not one of the hops.
    EXPECT_TRUE(e.debugText().contains(QStringLiteral("url=http://127.0.0.1:%1/six?password=***").arg(server.port())))
        << e.debugText();
    EXPECT_TRUE(e.debugText().startsWith("stage=http_get\n"));
}

TEST_F(M3uServiceTest, TimeLimits) {
    Route stall;
    stall.body = kPlaylist;
    stall.stallAfter = 10;
    server.route("/stall", stall);
    bool reading = false;
    M3uLoadCallbacks callbacks;
    callbacks.onProgress = [&](double) { reading = true; };
    callbacks.onReceivedBytes = [&](qint64) { reading = true; };
    auto stalled = load("/stall", {}, callbacks);
    ASSERT_TRUE(test::waitUntil([&] { return reading; }));
    timers.advance(299ms);
    EXPECT_FALSE(stalled.isFinished());
    timers.advance(1ms);
    const M3uLoadException idle = errorOf(stalled);
    EXPECT_EQ(idle.code(), "playlistDownloadFailed");
    EXPECT_TRUE(idle.isTimeout());
    EXPECT_EQ(idle.debugText(), "");

    Route late;
    late.body = kPlaylist;
    late.delay = 2000ms;
    server.route("/late", late);
    auto waiting = load("/late");
    ASSERT_TRUE(test::waitUntil([&] { return server.requestCount("/late") == 1 && timers.armedCount() == 1; }));
    timers.advance(299ms);
    EXPECT_FALSE(waiting.isFinished());
    timers.advance(1ms);
    const M3uLoadException response = errorOf(waiting);
    EXPECT_EQ(response.code(), "playlistDownloadFailed");
    EXPECT_TRUE(response.isTimeout());
    EXPECT_FALSE(response.isNetworkError());
    EXPECT_TRUE(response.debugText().startsWith("stage=http_get\n")) << response.debugText();
    EXPECT_TRUE(response.debugText().contains("Playlist request timed out")) << response.debugText();
}

TEST_F(M3uServiceTest, CutBodyAgainstItsDeclaredLength) {
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: 900\r\nConnection: close\r\n\r\n";
    test::RawTcpServer raw({{{0ms, head + playlistOfSize(800)}}});
    const M3uLoadException e = errorOf(load(raw.url("/cut")));
    EXPECT_EQ(e.code(), "playlistDownloadFailed");
    EXPECT_EQ(e.message(), QString::fromUtf8("Playlist indirme tamamlanamadı (eksik veri)."));
    EXPECT_FALSE(e.isTimeout());

    // Without a declared length nothing is compared.
    test::RawTcpServer open({{{0ms, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + playlistOfSize(800)}}});
    EXPECT_EQ(test::await(load(open.url("/open"))).items.size(), 1u);
}

TEST_F(M3uServiceTest, TransportFailures) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    const M3uLoadException refused =
        errorOf(service.loadUrl(QStringLiteral("http://u:pw@127.0.0.1:%1/x.m3u").arg(port), {}));
    EXPECT_EQ(refused.code(), "playlistDownloadFailed");
    EXPECT_TRUE(refused.isNetworkError());
    EXPECT_FALSE(refused.isTimeout());
    EXPECT_TRUE(refused.debugText().startsWith(QStringLiteral("stage=http_get\nurl=http://***:***@127.0.0.1:%1/x.m3u\n"
                                                              "status=-\nheaders=-\nerror=")
                                                   .arg(port)))
        << refused.debugText();
    EXPECT_FALSE(refused.debugText().contains("pw"));

    server.route("/list.m3u", 200, kPlaylist);
    const M3uLoadException progress =
        errorOf(load("/list.m3u", {}, {[](double) { throw std::runtime_error("progress sink broke"); }}));
    EXPECT_EQ(progress.code(), "playlistDownloadFailed");
    EXPECT_TRUE(progress.debugText().startsWith("stage=progress\n")) << progress.debugText();
    EXPECT_TRUE(progress.debugText().contains("progress sink broke")) << progress.debugText();
}

TEST_F(M3uServiceTest, CancelBeforeTheStartSendsNoRequest) {
    server.route("/list.m3u", 200, kPlaylist);
    CancelToken cancel;
    cancel.cancel();
    const M3uLoadException e = errorOf(load("/list.m3u", cancel));
    EXPECT_EQ(e.code(), "playlistCancelled");
    EXPECT_EQ(e.message(), QString::fromUtf8("Playlist indirmesi bırakıldı."));
    test::spin(100ms);
    EXPECT_EQ(server.totalRequests(), 0);
}

TEST_F(M3uServiceTest, CancelWhileWaitingReadingOrAfterTheDownload) {
    Route late;
    late.body = kPlaylist;
    late.delay = 250ms;
    server.route("/late", late);
    Route slow;
    slow.body = playlistOfSize(900);
    slow.chunkSize = 100;
    slow.chunkDelay = 20ms;
    server.route("/slow", slow);
    server.route("/list.m3u", 200, kPlaylist);

    {
        CancelToken cancel;
        auto future = load("/late", cancel);
        test::spin(50ms);
        cancel.cancel();
        EXPECT_EQ(errorOf(future).code(), "playlistCancelled");
    }
    {
        CancelToken cancel;
        auto future = load("/slow", cancel, {[&](double) { cancel.cancel(); }});
        EXPECT_EQ(errorOf(future).code(), "playlistCancelled");
    }
    {
        CancelToken cancel;
        auto future = load("/list.m3u", cancel, {{}, {}, [&] { cancel.cancel(); }});
        EXPECT_EQ(errorOf(future).code(), "playlistCancelled");
    }
}

TEST_F(M3uServiceTest, EmptyBodies) {
    server.route("/blank", 200, " \r\n\t\n", {{"Content-Type", "text/plain"}});
    const M3uLoadException e = errorOf(load("/blank"));
    EXPECT_EQ(e.code(), "playlistEmpty");
    EXPECT_EQ(e.message(), QString::fromUtf8("Playlist boş döndü."));
    EXPECT_TRUE(e.debugText().startsWith("stage=empty_body\n")) << e.debugText();
    EXPECT_TRUE(e.debugText().contains("\nstatus=200\nheaders=")) << e.debugText();
    EXPECT_TRUE(e.debugText().contains("content-type: text/plain")) << e.debugText();

    server.route("/comments", 200, "#EXTM3U\n# nothing\n");
    EXPECT_EQ(errorOf(load("/comments")).code(), "noPlayableStream");
}

TEST_F(M3uServiceTest, AddressesThatAreNeverFetched) {
    struct {
        const char* url;
        const char* message;
    } cases[] = {
        {"http://***:***@h.example/x.m3u", "Geçersiz playlist adresi."},
        {"http://h.example/get.php?username=u&password=***", "Geçersiz playlist adresi."},
        {"http://h.example/live/%2A%2A%2A/p/1.m3u", "Geçersiz playlist adresi."},
        {"ftp://h.example/x.m3u", "Geçerli bir playlist adresi girin."},
        {"http:///x.m3u", "Geçerli bir playlist adresi girin."},
        {"h.example/x.m3u", "Geçerli bir playlist adresi girin."},
        {"http://h.example:port/x.m3u", "Geçerli bir playlist adresi girin."},
        {"", "Geçerli bir playlist adresi girin."},
    };
    for (const auto& c : cases) {
        const M3uLoadException e = errorOf(service.loadUrl(QString::fromUtf8(c.url), {}));
        EXPECT_EQ(e.code(), "playlistInvalidUrl") << c.url;
        EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.url;
    }
}

TEST_F(M3uServiceTest, LocalFiles) {
    EXPECT_EQ(test::await(service.loadBytes(playlistOfSize(kCap))).items.size(), 1u);
    const auto tooLarge = service.loadBytes(playlistOfSize(kCap + 1));
    // Refused at once: no worker runs for it.
    EXPECT_TRUE(tooLarge.isFinished());
    EXPECT_EQ(errorOf(tooLarge).code(), "playlistTooLarge");
    // White space goes to the parser, which finds nothing to play.
    EXPECT_EQ(errorOf(service.loadBytes(" \n\n ")).code(), "noPlayableStream");
}

TEST_F(M3uServiceTest, ServiceGoneAbandonsItsLoads) {
    Route late;
    late.body = kPlaylist;
    late.delay = 2000ms;
    server.route("/late", late);
    auto other = std::make_unique<M3uService>(*client, timers, M3uServiceOptions{5000ms, kCap});
    auto future = other->loadUrl(server.url("/late").toString(), {});
    test::spin(50ms);
    other.reset();
    ASSERT_TRUE(test::waitFor(future, 2s));
    EXPECT_THROW(future.result(), Abandoned);
}

TEST_F(M3uServiceTest, AFailedLoadLogsOneWarningWithoutItsSecrets) {
    server.route("/gone.m3u", 404, "not here");
    server.route("/empty.m3u", 200, " \n");
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    const QString secrets = QStringLiteral("?token=Tok3nValue&mac=00:1A:79:12:34:56");
    const struct {
        quint16 port;
        const char* path;
        const char* code;
    } cases[] = {
        {server.port(), "/gone.m3u", "playlistHttpStatus"},
        {server.port(), "/empty.m3u", "playlistEmpty"},
        {closedPort, "/refused.m3u", "playlistDownloadFailed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const QString host = QStringLiteral("127.0.0.1:%1").arg(c.port);
        const QString url = QStringLiteral("http://viewer:Pw5ecretX@") + host + QString::fromLatin1(c.path) + secrets;
        test::LogCapture log;
        EXPECT_EQ(errorOf(service.loadUrl(url, {})).code(), QString::fromLatin1(c.code));
        const QStringList warnings = log.warnings("oxlen.m3u");
        ASSERT_EQ(warnings.size(), 1) << log.text();
        EXPECT_TRUE(warnings[0].contains(QString::fromLatin1(c.code))) << warnings[0];
        EXPECT_TRUE(warnings[0].contains(QStringLiteral("http://***:***@") + host + QString::fromLatin1(c.path) +
                                         QStringLiteral("?token=***&mac=***")))
            << warnings[0];
        for (const char* secret : {"Pw5ecretX", "Tok3nValue", "00:1A:79:12:34:56", "12:34:56", "viewer"})
            EXPECT_FALSE(log.text().contains(QString::fromLatin1(secret))) << secret << "\n" << log.text();
        // Nothing else: Qt's warning about a second error of one reply among it.
        EXPECT_EQ(log.messages().size(), 1u) << log.text();
    }
}

TEST_F(M3uServiceTest, ACompressionBombIsTooLargeAtOnce) {
    constexpr qint64 kWideCap = 32 << 20;  // above the 10 MiB from which Qt's own bomb check would act
    const struct {
        const char* path;
        QByteArray body;
        const char* code;
    } cases[] = {
        {"/bomb.m3u", gzipBomb(3 * kWideCap), "playlistTooLarge"},
        // A broken stream is no bomb.
        {"/broken.m3u", QByteArray("\x1f\x8b not gzip at all, but long enough to be read as such"),
         "playlistDownloadFailed"},
    };
    M3uService wide(*client, timers, M3uServiceOptions{300ms, kWideCap});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Route route;
        route.body = c.body;
        route.headers = {{"Content-Encoding", "gzip"}};
        server.route(c.path, route);
        test::LogCapture log;
        // No time limit runs here (nothing moves the manual timers): it must end by itself.
        const M3uLoadException e = errorOf(wide.loadUrl(server.url(QString::fromLatin1(c.path)).toString(), {}));
        EXPECT_EQ(e.code(), QString::fromLatin1(c.code));
        EXPECT_FALSE(e.isTimeout());
        EXPECT_EQ(log.warnings("oxlen.m3u").size(), 1) << log.text();
        EXPECT_EQ(log.messages().size(), 1u) << log.text();
    }
}

}  // namespace
