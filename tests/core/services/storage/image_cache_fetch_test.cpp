#include "core/services/storage/artwork_image_check.h"
#include "core/services/storage/image_cache_service.h"

#include "image_cache_fixture.h"
#include "image_fixture.h"

#include <QLoggingCategory>

using namespace oxlen;
using namespace std::chrono_literals;
using Route = test::FakeHttpServer::Route;

namespace {

Route held(std::chrono::milliseconds delay = std::chrono::hours(1)) {
    Route r;
    r.body = test::encodedImage("PNG");
    r.delay = delay;
    return r;
}

class ImageFetchTest : public test::ImageCacheFixture {};

TEST_F(ImageFetchTest, SixDownloadsRunAtOnceAndTheLastToWaitStartsFirst) {
    std::vector<QFuture<Lookup>> running;
    for (int i = 1; i <= 6; ++i) {
        const std::string path = "/s" + std::to_string(i);
        server.route(path, held());
        running.push_back(cache->load(urlOf(path)));
    }
    ASSERT_TRUE(test::waitUntil([&] { return server.totalRequests() == 6; }));
    server.route("/w7", held());
    server.route("/w8", held());
    auto seventh = cache->load(urlOf("/w7"));
    auto eighth = cache->load(urlOf("/w8"));
    test::spin(50ms);
    EXPECT_EQ(server.totalRequests(), 6);

    // The first download runs out of time; its slot goes to the one that asked last.
    ASSERT_TRUE(timers.fireNext());
    ASSERT_TRUE(test::waitFor(running[0]));
    EXPECT_FALSE(running[0].result());
    ASSERT_TRUE(test::waitUntil([&] { return server.requestCount("/w8") == 1; }));
    test::spin(50ms);
    EXPECT_EQ(server.requestCount("/w7"), 0);

    ASSERT_TRUE(timers.fireNext());
    ASSERT_TRUE(test::waitUntil([&] { return server.requestCount("/w7") == 1; }));
    EXPECT_EQ(server.totalRequests(), 8);
}

TEST_F(ImageFetchTest, AFailedUrlCostsNoRequestForTenMinutes) {
    server.route("/missing.png", 404, "not here");
    const QString url = urlOf("/missing.png");
    EXPECT_FALSE(loadNow(url));
    EXPECT_EQ(loadFailures, 1);
    EXPECT_EQ(server.requestCount("/missing.png"), 1);

    timers.advance(599s);
    EXPECT_FALSE(loadNow(url));
    EXPECT_FALSE(loadNow(url + "#again"));
    EXPECT_EQ(server.requestCount("/missing.png"), 1);

    // The connection is back: asked again at once.
    cache->forgetFailures();
    EXPECT_FALSE(loadNow(url));
    EXPECT_EQ(server.requestCount("/missing.png"), 2);
    EXPECT_EQ(loadFailures, 2);

    // Ten minutes on, it is tried again by itself; by then it is there.
    timers.advance(600s);
    server.route("/missing.png", 200, test::encodedImage("PNG"));
    EXPECT_TRUE(loadNow(url));
    EXPECT_EQ(server.requestCount("/missing.png"), 3);
}

TEST_F(ImageFetchTest, BeyondTheLimitTheOldestFailureIsForgotten) {
    recreate([] {
        ImageCacheLimits limits;
        limits.maxFailures = 3;
        return limits;
    }());
    for (int i = 1; i <= 4; ++i) EXPECT_FALSE(loadNow(urlOf("/f" + std::to_string(i))));
    EXPECT_EQ(loadFailures, 4);
    EXPECT_FALSE(loadNow(urlOf("/f1")));
    EXPECT_EQ(server.requestCount("/f1"), 2);
    EXPECT_FALSE(loadNow(urlOf("/f3")));
    EXPECT_EQ(server.requestCount("/f3"), 1);
}

TEST_F(ImageFetchTest, TheSizeCapHoldsOnTheDeclaredLengthAndOnTheBytesThatCome) {
    const qint64 cap = 10'485'760;
    QByteArray exact = test::encodedImage("PNG");
    exact.append(QByteArray(cap - exact.size(), '\0'));  // the decoder stops at the image's end
    ASSERT_EQ(exact.size(), cap);
    server.route("/exact.png", 200, exact);
    Route endless;
    endless.body = exact + QByteArray(1, '\0');
    endless.chunkedTransfer = true;  // no length declared: the running count decides
    endless.chunkSize = 1 << 20;
    server.route("/over.png", endless);
    Route lying;
    lying.body = test::encodedImage("PNG");
    lying.declaredLength = std::size_t(cap + 1);
    lying.stallAfter = 0;  // the body would never come: refused on the header alone
    server.route("/declared.png", lying);

    const Lookup stored = loadNow(urlOf("/exact.png"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(QFileInfo(*stored).size(), cap);
    EXPECT_FALSE(loadNow(urlOf("/over.png")));
    EXPECT_FALSE(loadNow(urlOf("/declared.png")));
    EXPECT_EQ(filesInCache(), QStringList{QFileInfo(*stored).fileName()});
}

TEST_F(ImageFetchTest, NoHeadersWithinTwentySecondsAbortsTheRequest) {
    server.route("/late.png", held());
    auto pending = cache->load(urlOf("/late.png"));
    ASSERT_TRUE(test::waitUntil([&] { return server.requestCount("/late.png") == 1; }));
    EXPECT_EQ(timers.armedDelays(), std::vector<int>{20000});
    timers.advance(19'999ms);
    test::spin(30ms);
    EXPECT_FALSE(pending.isFinished());
    timers.advance(1ms);
    EXPECT_FALSE(resultOf(pending));
    EXPECT_EQ(loadFailures, 1);
}

TEST_F(ImageFetchTest, ABodyStillIncompleteWhenItsTimeIsUpAbortsTheRequest) {
    // Its own limit, so that the test sees when the headers have come.
    recreate([] {
        ImageCacheLimits limits;
        limits.bodyTimeout = 15s;
        return limits;
    }());
    Route stalled;
    stalled.body = test::encodedImage("PNG");
    stalled.stallAfter = 30;
    server.route("/stalled.png", stalled);
    auto pending = cache->load(urlOf("/stalled.png"));
    ASSERT_TRUE(test::waitUntil([&] { return timers.armedDelays() == std::vector<int>{15000}; }));
    timers.advance(14'999ms);
    test::spin(30ms);
    EXPECT_FALSE(pending.isFinished());
    timers.advance(1ms);
    EXPECT_FALSE(resultOf(pending));
    EXPECT_TRUE(filesInCache().isEmpty());
}

TEST_F(ImageFetchTest, OnlyWholeImagesThatDecodeAreStored) {
    const QByteArray jpeg = test::encodedImage("JPEG", 64, 48);
    const struct {
        const char* path;
        int status;
        QByteArray body;
        const char* type;
    } refused[] = {
        {"/page.png", 200, "<html><body>Sign in</body></html>", "text/html"},
        {"/cut.jpg", 200, jpeg.left(jpeg.size() - 40), "image/jpeg"},
        {"/huge.png", 200, test::bitmapPng(60000, 60000, false), "image/png"},
        {"/empty.png", 200, {}, "image/png"},
        {"/partial.png", 206, test::encodedImage("PNG"), "image/png"},
        {"/gone.png", 500, test::encodedImage("PNG"), "image/png"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.path);
        server.route(c.path, c.status, c.body, {{"Content-Type", c.type}});
        EXPECT_FALSE(loadNow(urlOf(c.path)));
    }
    EXPECT_TRUE(filesInCache().isEmpty());

    const struct {
        const char* path;
        QByteArray body;
        const char* type;  // nullptr: the server's default octet-stream
        const char* extension;
    } stored[] = {
        {"/photo.JPEG?size=.png", jpeg, "image/png", ".jpg"},  // the path counts, not the query
        {"/art/poster", test::encodedImage("WEBP"), "image/webp", ".webp"},
        {"/art/anim", test::tinyGif(), "image/gif", ".gif"},
        {"/art/still", test::encodedImage("PNG"), "IMAGE/PNG", ".png"},
        {"/art/plain", jpeg, nullptr, ".jpg"},
        {"/wide.png", test::bitmapPng(16384, 1024), "image/png", ".png"},
    };
    for (const auto& c : stored) {
        SCOPED_TRACE(c.path);
        std::vector<std::pair<std::string, std::string>> headers;
        if (c.type) headers.emplace_back("Content-Type", c.type);
        const std::string path = QUrl(QString::fromLatin1(c.path)).path().toStdString();
        server.route(path, 200, c.body, headers);
        const QString url = urlOf(c.path);
        EXPECT_EQ(loadNow(url), inCache(fileNameFor(url, c.extension)));
    }
}

QStringList capturedLog;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& message) {
    capturedLog << message;
}

TEST_F(ImageFetchTest, FailuresAreLoggedWithTheAddressMasked) {
    server.route("/missing.png", 404, "no");
    QLoggingCategory::setFilterRules(QStringLiteral("oxlen.*.debug=true"));
    capturedLog.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);
    EXPECT_FALSE(loadNow(urlOf("/missing.png?password=hunter2&user=me")));
    EXPECT_FALSE(loadNow(
        QString::fromStdString("http://me:hunter2@127.0.0.1:" + std::to_string(server.port()) + "/missing.png")));
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    EXPECT_EQ(server.requestCount("/missing.png"), 2);
    const QString all = capturedLog.join(u'\n');
    EXPECT_FALSE(all.contains("hunter2")) << all.toStdString();
    EXPECT_TRUE(all.contains("***")) << all.toStdString();
    // The file names are hashes, never the address.
    EXPECT_TRUE(filesInCache().isEmpty());
}

TEST(ArtworkImageCheck, SizesAreCheckedOnTheHeaderAndTheFirstFrameMustDecode) {
    const QByteArray jpeg = test::encodedImage("JPEG", 64, 48);
    const QByteArray png = test::encodedImage("PNG", 64, 48);
    const struct {
        const char* name;
        QByteArray bytes;
        bool decoded;
        bool headerOnly;
    } cases[] = {
        {"16384 x 1024", test::bitmapPng(16384, 1024), true, true},
        {"4096 x 4096", test::bitmapPng(4096, 4096), true, true},
        {"16385 x 1", test::bitmapPng(16385, 1), false, false},
        {"1 x 16385", test::bitmapPng(1, 16385), false, false},
        {"4097 x 4096", test::bitmapPng(4097, 4096), false, false},
        {"60000 x 60000 header", test::bitmapPng(60000, 60000, false), false, false},
        {"pixels missing", test::bitmapPng(64, 64, false), false, true},
        {"jpeg", jpeg, true, true},
        {"jpeg cut short", jpeg.left(jpeg.size() / 2), false, true},
        {"jpeg without its end marker", jpeg.left(jpeg.size() - 2), false, true},
        {"png cut short", png.left(png.size() - 20), false, true},
        {"webp", test::encodedImage("WEBP"), true, true},
        {"gif", test::tinyGif(), true, true},
        {"html", "<!doctype html><html></html>", false, false},
        {"empty", {}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::usableOffMainThread(c.bytes), c.decoded);
        EXPECT_EQ(test::usableOffMainThread(c.bytes, false), c.headerOnly);
    }
    ImageCheckLimits small;
    small.maxBytes = png.size() - 1;
    EXPECT_FALSE(test::usableOffMainThread(png, true, small));
}

TEST(ArtworkNames, TheExtensionComesFromThePathThenTheContentType) {
    const struct {
        const char* url;
        const char* type;
        const char* extension;
    } cases[] = {
        {"http://h/a/poster.JPEG", "image/png", ".jpg"},
        {"http://h/a/poster.jpeg?x=.png", nullptr, ".jpg"},
        {"http://h/a/logo.PNG", nullptr, ".png"},
        {"http://h/a/still.webp", "image/jpeg", ".webp"},
        {"http://h/a/x.tiff", nullptr, ".tiff"},
        {"http://h/a/x.jfif1", "image/gif", ".gif"},  // five characters after the dot: too long
        {"http://h/a/x.p_g", "image/webp", ".webp"},
        {"http://h/v1.2/poster", "image/PNG; charset=binary", ".png"},
        {"http://h/a/poster.", "image/gif", ".gif"},
        {"http://h/.png", nullptr, ".png"},
        {"http://h/a/poster", nullptr, ".jpg"},
        {"http://h/a/poster", "application/octet-stream", ".jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        net::HttpHeaders headers;
        if (c.type) headers.append(qMakePair(QByteArray("content-type"), QByteArray(c.type)));
        EXPECT_EQ(ImageCacheService::extensionOf(QUrl(c.url), headers), c.extension);
    }
}

TEST(ArtworkNames, TheRefererIsTheOriginOnly) {
    const struct {
        const char* url;
        const char* referer;
    } cases[] = {
        {"http://user:secret@Img.Example.COM/p/a.jpg?token=abc", "http://img.example.com/"},
        {"HTTPS://img.example:443/a.jpg", "https://img.example/"},
        {"https://img.example:8443/a.jpg", "https://img.example:8443/"},
        {"http://img.example:80/a.jpg", "http://img.example/"},
        {"http://[2001:DB8::1]:8080/a.jpg", "http://[2001:db8::1]:8080/"},
        {"http://[::1]:80/a.jpg", "http://[::1]/"},
        {"http://10.0.0.1:443/a.jpg", "http://10.0.0.1:443/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(ImageCacheService::refererFor(QUrl(c.url)), c.referer);
    }
}

}  // namespace
