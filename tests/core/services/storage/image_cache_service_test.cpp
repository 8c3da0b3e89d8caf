#include "core/services/storage/image_cache_service.h"

#include "core/services/catalog/stable_hash.h"
#include "core/util/iso_date.h"

#include "image_cache_fixture.h"
#include "image_fixture.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

using namespace oxlen;
using namespace std::chrono_literals;

namespace {

constexpr qint64 kDayMs = 24LL * 3600 * 1000;

QString iso(qint64 ms) {
    return toIsoText(QDateTime::fromMSecsSinceEpoch(ms));
}

class ImageCacheServiceTest : public test::ImageCacheFixture {
protected:
    QJsonObject indexJson() const { return QJsonDocument::fromJson(readFile(inCache("index.json"))).object(); }
    // An index entry as the cache writes it.
    static QJsonObject entry(const QString& file, qint64 bytes, qint64 cachedAtMs, qint64 lastUsedMs) {
        return QJsonObject{
            {"file", file}, {"bytes", bytes}, {"cachedAt", iso(cachedAtMs)}, {"lastUsed", iso(lastUsedMs)}};
    }
    void writeIndexFile(const QJsonObject& index) { writeFile(inCache("index.json"), QJsonDocument(index).toJson()); }
};

TEST_F(ImageCacheServiceTest, FingerprintsAreTheSignedHashOfTheTrimmedUrl) {
    // Sixteen characters, padded as a whole; seventeen when a "-" comes before sixteen digits.
    const QRegularExpression shape(QStringLiteral("^([0-9a-f-]{16}|-[0-9a-f]{16})$"));
    bool sawNegative = false;
    for (int i = 0; i < 40; ++i) {
        const QString url = QStringLiteral("http://img.example/p/%1.jpg").arg(i);
        const QString fingerprint = ImageCacheService::fingerprintOf(url);
        EXPECT_EQ(fingerprint, legacySignedStableHash64(url));
        EXPECT_TRUE(shape.match(fingerprint).hasMatch()) << fingerprint.toStdString();
        EXPECT_EQ(ImageCacheService::fingerprintOf(QStringLiteral(" \t") + url + QStringLiteral("  ")), fingerprint);
        sawNegative = sawNegative || fingerprint.startsWith(u'-');
    }
    EXPECT_TRUE(sawNegative);
    EXPECT_TRUE(ImageCacheService::fingerprintOf("   ").isNull());
    EXPECT_TRUE(ImageCacheService::fingerprintOf({}).isNull());
}

TEST_F(ImageCacheServiceTest, AUrlWithAFragmentOrBlanksSharesOneFileAndOneRequest) {
    const QByteArray png = test::encodedImage("PNG");
    server.route("/art/poster.png", 200, png, {{"Content-Type", "image/png"}});
    const QString url = urlOf("/art/poster.png");

    auto first = cache->load(url);
    auto second = cache->load(url + "#frag");
    auto third = cache->load("  " + url + "\n");
    const Lookup file = resultOf(first);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(resultOf(second), file);
    EXPECT_EQ(resultOf(third), file);
    EXPECT_EQ(server.requestCount("/art/poster.png"), 1);
    EXPECT_EQ(*file, inCache(fileNameFor(url, ".png")));
    EXPECT_EQ(readFile(*file), png);
    EXPECT_EQ(filesInCache(), QStringList{fileNameFor(url, ".png")});  // no ".part" left behind
    EXPECT_EQ(cache->revision(), 1);

    const auto request = server.lastRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->header("User-Agent"), "OXLEN/1.0 (IPTV client)");
    EXPECT_EQ(request->header("Accept"), "image/*,*/*");
    EXPECT_EQ(request->header("Referer"), "http://127.0.0.1:" + std::to_string(server.port()) + "/");
    EXPECT_FALSE(request->hasHeader("Cookie"));

    // Shown again: the memo answers, the network is not asked.
    EXPECT_EQ(loadNow(url), file);
    EXPECT_EQ(server.totalRequests(), 1);
}

TEST_F(ImageCacheServiceTest, TheIndexIsWrittenOnceFiveSecondsAfterTheFirstChange) {
    server.route("/a.png", 200, test::encodedImage("PNG"));
    const QString url = urlOf("/a.png");
    const qint64 storedAt = clock.nowMs();
    ASSERT_TRUE(loadNow(url));
    EXPECT_EQ(timers.armedDelays(), std::vector<int>{5000});
    // Ten uses within the five seconds: still the one timer, nothing written yet.
    for (int i = 0; i < 10; ++i) {
        timers.advance(400ms);
        ASSERT_TRUE(loadNow(url));
    }
    EXPECT_EQ(timers.armedCount(), 1);
    test::spin(20ms);
    EXPECT_FALSE(QFileInfo::exists(inCache("index.json")));
    const qint64 lastUse = clock.nowMs();

    writeIndex();
    EXPECT_EQ(timers.armedCount(), 0);
    const QString fingerprint = ImageCacheService::fingerprintOf(url);
    const QJsonObject index = indexJson();
    ASSERT_EQ(index.keys(), QStringList{fingerprint});
    const QJsonObject written = index.value(fingerprint).toObject();
    EXPECT_EQ(written, entry(fingerprint + ".png", QFileInfo(inCache(fingerprint + ".png")).size(), storedAt, lastUse));
    // The members in the order the cache gives them; local times with milliseconds, no zone.
    const QByteArray text = readFile(inCache("index.json"));
    EXPECT_LT(text.indexOf("\"file\""), text.indexOf("\"bytes\""));
    EXPECT_LT(text.indexOf("\"bytes\""), text.indexOf("\"cachedAt\""));
    EXPECT_LT(text.indexOf("\"cachedAt\""), text.indexOf("\"lastUsed\""));
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}$)")
                    .match(written.value("lastUsed").toString())
                    .hasMatch());
    EXPECT_FALSE(QFileInfo::exists(inCache("index.json.tmp")));

    // The next use starts the next five seconds.
    ASSERT_TRUE(loadNow(url));
    EXPECT_EQ(timers.armedDelays(), std::vector<int>{5000});
}

TEST_F(ImageCacheServiceTest, AnEntryWhoseFileWasDeletedIsDroppedAndFetchedAgain) {
    server.route("/a.png", 200, test::encodedImage("PNG"));
    const QString url = urlOf("/a.png");
    const Lookup file = loadNow(url);
    ASSERT_TRUE(file);
    writeIndex();

    ASSERT_TRUE(QFile::remove(*file));
    recreate();
    EXPECT_EQ(loadNow(url), file);
    EXPECT_EQ(server.requestCount("/a.png"), 2);
    EXPECT_TRUE(QFileInfo(*file).size() > 0);

    // An empty file counts as gone, too: in a new run it is fetched again.
    writeIndex();
    writeFile(*file, {});
    recreate();
    EXPECT_EQ(loadNow(url), file);
    EXPECT_EQ(server.requestCount("/a.png"), 3);
}

TEST_F(ImageCacheServiceTest, LoadingAdoptsImagesNamedByFingerprintAndDeletesTheRest) {
    const QByteArray png = test::encodedImage("PNG");
    const QString indexed = "http://img.example/indexed.png";
    const QString orphan = "http://img.example/orphan.png";
    const QString junk = "http://img.example/junk.png";
    const QString fpIndexed = ImageCacheService::fingerprintOf(indexed);
    const QString fpOrphan = ImageCacheService::fingerprintOf(orphan);
    const QString fpJunk = ImageCacheService::fingerprintOf(junk);
    const qint64 now = clock.nowMs();
    writeFile(inCache(fpIndexed + ".png"), png);
    writeFile(inCache(fpIndexed + ".webp"), test::encodedImage("WEBP"));  // a second file of an indexed stem
    writeFile(inCache(fpOrphan + ".png"), png);
    writeFile(inCache(fpJunk + ".png"), "<html>not an image</html>");
    writeFile(inCache(fpIndexed + ".jpg.part"), test::encodedImage("JPEG"));
    writeFile(inCache("notes.txt"), "hello");
    writeFile(inCache(".hidden.png"), png);
    writeIndexFile(QJsonObject{
        {fpIndexed, entry(fpIndexed + ".png", png.size(), now - kDayMs, now - 1000)},
        {"0000000000000001", entry("0000000000000001.jpg", 10, now, now)},  // its file is gone
        {"evil", entry("../../outside.png", 10, now, now)},
    });
    QFile adopted(inCache(fpOrphan + ".png"));
    ASSERT_TRUE(adopted.open(QIODevice::ReadWrite));
    const QDateTime modified = QDateTime::fromMSecsSinceEpoch(now - 2 * kDayMs);
    ASSERT_TRUE(adopted.setFileTime(modified, QFileDevice::FileModificationTime));
    adopted.close();
    writeFile(temp.filePath("outside.png"), png);
    // A link named like a cache file: neither adopted nor followed, and left where it is.
    const QString linked = "http://img.example/linked.png";
    const QString fpLinked = ImageCacheService::fingerprintOf(linked);
    ASSERT_TRUE(QFile::link(temp.filePath("outside.png"), inCache(fpLinked + ".png")));

    // Both are served from disk.
    EXPECT_EQ(loadNow(indexed), inCache(fpIndexed + ".png"));
    EXPECT_EQ(loadNow(orphan), inCache(fpOrphan + ".png"));
    EXPECT_EQ(server.totalRequests(), 0);
    // The reconciled index went to disk at once, the adopted file with its size and time.
    ASSERT_TRUE(test::waitUntil([&] { return indexJson().contains(fpOrphan); }));
    EXPECT_EQ(filesInCache(), sorted({fpIndexed + ".png", fpLinked + ".png", fpOrphan + ".png", "index.json"}));
    EXPECT_TRUE(QFileInfo(inCache(fpLinked + ".png")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(temp.filePath("outside.png")));
    const QJsonObject index = indexJson();
    EXPECT_EQ(index.keys().size(), 2);
    EXPECT_EQ(index.value(fpOrphan).toObject().value("file"), fpOrphan + ".png");
    EXPECT_EQ(index.value(fpOrphan).toObject().value("bytes").toInteger(), png.size());
    EXPECT_EQ(index.value(fpOrphan).toObject().value("cachedAt"), iso(modified.toMSecsSinceEpoch()));
    EXPECT_EQ(sizeNow(), 2 * png.size());  // links do not count

    // Clearing removes the link, not what it points to.
    clearNow();
    EXPECT_FALSE(QFileInfo::exists(cacheDir()));
    EXPECT_EQ(readFile(temp.filePath("outside.png")), png);
}

TEST_F(ImageCacheServiceTest, AtLoadEntriesUnusedForMoreThanThirtyDaysAreEvicted) {
    const QByteArray png = test::encodedImage("PNG");
    const qint64 now = clock.nowMs();
    const qint64 limit = 30 * kDayMs;
    writeFile(inCache("00000000000000aa.png"), png);
    writeFile(inCache("00000000000000bb.png"), png);
    writeIndexFile(QJsonObject{
        {"00000000000000aa", entry("00000000000000aa.png", png.size(), now - limit, now - limit)},
        {"00000000000000bb", entry("00000000000000bb.png", png.size(), now - limit, now - limit - 1000)},
    });
    ASSERT_FALSE(loadNow("http://img.example/***/x.png"));  // masked: no index needed
    ASSERT_FALSE(loadNow("not a url at all"));              // loads the index, fetches nothing
    ASSERT_TRUE(test::waitUntil([&] { return !indexJson().contains("00000000000000bb"); }));
    EXPECT_TRUE(indexJson().contains("00000000000000aa"));
    EXPECT_EQ(filesInCache(), QStringList({"00000000000000aa.png", "index.json"}));
    EXPECT_EQ(cache->revision(), 1);
}

TEST_F(ImageCacheServiceTest, ADownloadOverTheLimitEvictsTheLeastRecentlyUsedDownToFourFifths) {
    const QByteArray png = test::encodedImage("PNG");
    const qint64 now = clock.nowMs();
    // Sizes as the index claims them; the files are small. Used after now, so that the download
    // below is the oldest entry and stays all the same.
    const struct {
        const char* fingerprint;
        qint64 bytes;
        qint64 lastUsed;
    } entries[] = {
        {"00000000000000c2", 60'000'000, now + 2 * 3600'000},
        {"00000000000000c1", 100'000'000, now + 3600'000},
        {"00000000000000c3", 209'715'200 - 160'000'000 - png.size() + 1, now + 3 * 3600'000},
    };
    QJsonObject index;
    for (const auto& e : entries) {
        writeFile(inCache(QString(e.fingerprint) + ".png"), png);
        index.insert(e.fingerprint, entry(QString(e.fingerprint) + ".png", e.bytes, now, e.lastUsed));
    }
    writeIndexFile(index);
    // 1 byte short of the limit before the download, above it after.
    server.route("/new.png", 200, png);
    const QString url = urlOf("/new.png");
    ASSERT_TRUE(loadNow(url));
    const QString fresh = fileNameFor(url, ".png");
    // Written at once, not scheduled.
    ASSERT_TRUE(test::waitUntil([&] { return indexJson().contains(ImageCacheService::fingerprintOf(url)); }));
    // c1 (the oldest) is enough to get under four fifths; the new entry was never a candidate.
    EXPECT_EQ(filesInCache(), sorted({fresh, "00000000000000c2.png", "00000000000000c3.png", "index.json"}));
    EXPECT_EQ(sorted(indexJson().keys()),
              sorted({ImageCacheService::fingerprintOf(url), "00000000000000c2", "00000000000000c3"}));
    EXPECT_EQ(timers.armedCount(), 0);
    EXPECT_EQ(cache->revision(), 2);  // the eviction and the new file
}

TEST_F(ImageCacheServiceTest, ClearRemovesTheFolderAndEverythingTheCacheRemembers) {
    server.route("/a.png", 200, test::encodedImage("PNG"));
    server.route("/gone.png", 404, "no");
    const QString url = urlOf("/a.png");
    const Lookup file = loadNow(url);
    ASSERT_TRUE(file);
    ASSERT_FALSE(loadNow(urlOf("/gone.png")));
    writeFile(inCache("leftover.part"), "xx");
    const qint64 size = sizeNow();
    EXPECT_EQ(size, QFileInfo(*file).size() + 2);  // the index is not counted; other files are
    const int generation = cache->generation();
    const int revision = cache->revision();
    int notified = 0;
    QObject::connect(&cache->revisionNotifier(), &ChangeNotifier::changed, [&] { ++notified; });

    clearNow();
    EXPECT_FALSE(QFileInfo::exists(cacheDir()));
    EXPECT_EQ(sizeNow(), 0);
    EXPECT_EQ(cache->revision(), revision + 1);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(cache->generation(), generation + 1);
    EXPECT_EQ(timers.armedCount(), 0);

    // The next lookup makes the folder again and fetches; the failure memory is gone too.
    EXPECT_EQ(loadNow(url), file);
    EXPECT_TRUE(QFileInfo(*file).isFile());
    EXPECT_EQ(server.requestCount("/a.png"), 2);
    ASSERT_FALSE(loadNow(urlOf("/gone.png")));
    EXPECT_EQ(server.requestCount("/gone.png"), 2);

    // A view that got the path before the clear cannot drop the file of the new generation.
    const QString fingerprint = ImageCacheService::fingerprintOf(url);
    cache->evictEntryIfMatches(fingerprint, *file, generation);
    EXPECT_TRUE(QFileInfo::exists(*file));
    // One that got it now can.
    const int before = cache->revision();
    cache->evictEntryIfMatches(fingerprint, *file, cache->generation());
    EXPECT_FALSE(QFileInfo::exists(*file));
    EXPECT_EQ(cache->revision(), before + 1);
    EXPECT_EQ(loadNow(url), file);
    EXPECT_EQ(server.requestCount("/a.png"), 3);
}

TEST_F(ImageCacheServiceTest, AClearDuringADownloadAbandonsItWithoutRememberingAFailure) {
    test::FakeHttpServer::Route stalled;
    stalled.body = test::encodedImage("PNG");
    stalled.stallAfter = 10;
    server.route("/slow.png", stalled);
    const QString url = urlOf("/slow.png");
    auto pending = cache->load(url);
    ASSERT_TRUE(test::waitUntil([&] { return server.requestCount("/slow.png") == 1; }));

    // A lookup that starts while the clear runs waits for it, then works in the new generation.
    server.route("/after.png", 200, test::encodedImage("PNG"));
    auto cleared = cache->clear();
    auto during = cache->load(urlOf("/after.png"));
    ASSERT_TRUE(test::waitFor(cleared));
    ASSERT_TRUE(pending.isFinished());
    EXPECT_FALSE(pending.result());
    EXPECT_EQ(loadFailures, 0);
    const Lookup after = resultOf(during);
    ASSERT_TRUE(after);
    EXPECT_TRUE(QFileInfo(*after).isFile());
    EXPECT_EQ(filesInCache(), QStringList{QFileInfo(*after).fileName()});
    clearNow();
    EXPECT_FALSE(QFileInfo::exists(cacheDir()));

    server.route("/slow.png", 200, test::encodedImage("PNG"));
    EXPECT_TRUE(loadNow(url));
    EXPECT_EQ(server.requestCount("/slow.png"), 2);
}

TEST_F(ImageCacheServiceTest, MaskedAndUnusableUrlsNeverReachTheNetworkAndCountAsFailures) {
    for (const QString& url : {QStringLiteral("http://user:***@127.0.0.1/x.png"), urlOf("/x.png?password=***"),
                               QStringLiteral("/relative/x.png"), QStringLiteral("file:///etc/passwd")}) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_FALSE(loadNow(url));
    }
    EXPECT_FALSE(loadNow("   "));  // nothing to look up: no failure either
    EXPECT_EQ(server.totalRequests(), 0);
    EXPECT_EQ(loadFailures, 4);
}

TEST_F(ImageCacheServiceTest, TheOlderFolderGoesOnFirstUseAndAMissingCacheFolderFailsTheLookup) {
    writeFile(temp.filePath("support/image_cache/old.jpg"), "old");
    writeFile(temp.filePath("support/keep.json"), "{}");
    EXPECT_FALSE(loadNow("http://img.example/***/x.png"));
    EXPECT_TRUE(QFileInfo::exists(temp.filePath("support/image_cache")));  // masked: no folder needed
    EXPECT_FALSE(loadNow("not a url"));
    EXPECT_TRUE(test::waitUntil([&] { return !QFileInfo::exists(temp.filePath("support/image_cache")); }));
    EXPECT_TRUE(QFileInfo::exists(temp.filePath("support/keep.json")));

    cacheRootAvailable = false;
    recreate();
    auto failed = cache->load("http://img.example/a.png");
    ASSERT_TRUE(test::waitFor(failed));
    EXPECT_THROW(failed.result(), std::runtime_error);
    EXPECT_EQ(sizeNow(), 0);
    clearNow();
}

}  // namespace
