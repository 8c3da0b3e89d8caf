// The XMLTV path of the guide against a real loopback server, real files and a set clock.
#include "core/net/http_client.h"
#include "core/services/guide/tv_guide_cache_file.h"
#include "core/services/guide/tv_guide_service.h"

#include "guide_fixture.h"
#include "support/fake_http_server.h"
#include "support/log_capture.h"
#include "support/qstring_printer.h"
#include "xmltv_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace oxlen;
using namespace oxlen::test;
using namespace std::chrono_literals;

namespace {

constexpr std::int64_t kHourMs = 3600 * 1000;

// "Spor" in the fixture's list has to match the channel named "UK: Spor HD". Channel "other"
// belongs to no listed item and must be left out, and "Late" lies outside the window of ask() but
// must still be stored.
QByteArray sampleGuide() {
    return document(channel("ch1.tr", "Kanal Bir") + channel("x9", "UK: Spor HD") +
                    programme("ch1.tr", 0, 60, "Haber", "<desc>Gündem</desc>") + programme("ch1.tr", 60, 120, "Film") +
                    programme("x9", 0, 90, "Maç") + programme("other", 0, 30, "Unwanted") +
                    programme("ch1.tr", 600, 660, "Late"));
}

// Runs the service on an M3U source, with playlist and guide coming from a loopback server and
// files going to a temporary directory. Tests set up routes and source first, then call start()
// and ask(). The clock decides how old a cache or a loaded guide is, while the separate timers
// drive the download limits, so moving one does not disturb the other.
class TvGuideXmltvTest : public ::testing::Test {
protected:
    TvGuideXmltvTest() {
        host.supportDirectory = dir.path();
        // Found by its id, whose part from '#' on is not in the guide. The next item's id matches
        // no guide channel, so it can be found by name alone.
        MediaItem one = liveItem(u"ch1.tr#a1b2"_qs, u"Kanal Bir"_qs);
        MediaItem spor = liveItem(u"m3u-spor"_qs, u"Spor"_qs);
        MediaItemData movie = liveItem(u"ch2.tr"_qs, u"Film Kanalı"_qs).data();
        movie.kind = MediaKind::movie;
        host.live = {makeItem(one), makeItem(spor), makeItem(movie)};
    }

    void start(TvGuideLimits limits = {}) {
        TvGuideServiceOptions options;
        options.host = host.host();
        options.limits = limits;
        // The short EPG always fails here, so programmes in an answer can only stem from the XMLTV
        // guide.
        options.shortEpg = [](const TvGuideSource&, const QString&, int, CancelToken) {
            return failedFuture<QList<XtreamEpgListing>>(std::make_exception_ptr(std::runtime_error("not here")));
        };
        // A hook has to be set before start(); without one the options keep their own parser.
        if (parseHook) options.parse = parseHook;
        service = std::make_unique<TvGuideService>(*http, clock, timers, std::move(options));
        // The counter belongs to the fixture and is not reset, so it adds up over all services a
        // test starts.
        QObject::connect(&service->changes(), &ChangeNotifier::changed, [this] { ++changes; });
    }

    void servePlaylist(const std::string& path, const QByteArray& firstLine) {
        server.route(path, 200, firstLine + "\n#EXTINF:-1,Kanal Bir\nhttp://panel.example/live/1.ts\n");
    }
    // Changes the host only. A start() or host.announce() has to follow before the service takes
    // the new source into account.
    void useSource(const std::string& playlistPathAndQuery, qint64 generation = 1) {
        host.use(u"p1"_qs, generation, TvGuideSourceKind::m3u,
                 QString::fromStdString(server.urlText(playlistPathAndQuery)));
    }

    // The window runs from 30 minutes ago to 150 minutes ahead. It holds "Haber" (0 to 60) and
    // "Film" (60 to 120) of the sample guide but not "Late" at minute 600.
    QFuture<TvAnswer> ask(const QString& id, const QString& name) {
        return service->programsFor(liveItem(id, name), minutes(clock, -30), minutes(clock, 150));
    }
    QString guideDirectory() const { return TvGuideCacheFile::directoryIn(dir.path()); }
    QString cachePath() const { return QDir(guideDirectory()).filePath(TvGuideCacheFile::cacheName(u"p1"_qs)); }
    // Lists temporary files as well as the cache, sorted by name, and is empty if the directory
    // does not exist.
    QStringList filesLeft() const { return QDir(guideDirectory()).entryList(QDir::Files, QDir::Name); }

    void writeCache(std::int64_t savedAtMs, const std::vector<XmltvProgram>& programmes, int version = 1) {
        QDir().mkpath(guideDirectory());
        XmltvGuide guide;
        guide.add(u"i:ch1.tr"_qs, programmes);
        TvGuideCacheFile::write(cachePath(), guide, savedAtMs);
        if (version != 1) {
            QFile file(cachePath());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            QByteArray bytes = file.readAll();
            file.close();
            // The real writer made the file, and only the version number is swapped in its text.
            // The replacement depends on the writer putting no space between key and number.
            bytes.replace("\"v\":1", "\"v\":" + QByteArray::number(version));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
        }
    }

    QTemporaryDir dir;
    FakeHttpServer server;
    std::unique_ptr<net::HttpClient> http = net::makeDefaultHttpClient();
    ManualClock clock{kT0};
    // The download limits fire only when a test moves this time on (apart from the clock above).
    ManualTimers timers;
    FakeHost host;
    XmltvParseFunction parseHook;
    std::unique_ptr<TvGuideService> service;
    int changes = 0;
};

TEST_F(TvGuideXmltvTest, DownloadsParsesCachesAndServesTheGuide) {
    servePlaylist("/list.m3u", "#EXTM3U url-tvg=\"" + QByteArray::fromStdString(server.urlText("/epg.xml.gz")) + "\"");
    server.route("/epg.xml.gz", 200, gzip(sampleGuide()));
    useSource("/list.m3u");
    start();

    // The clash suffix of the item id and the name keys find the channels.
    EXPECT_EQ(titles(answerOf(ask(u"ch1.tr#a1b2"_qs, u"Kanal Bir"_qs))), (QStringList{u"Haber"_qs, u"Film"_qs}));
    EXPECT_EQ(titles(answerOf(ask(u"m3u-spor"_qs, u"Spor"_qs))), QStringList{u"Maç"_qs});
    // A channel the guide does not know gets an empty list, not nullopt: the guide is loaded and
    // has nothing for it.
    EXPECT_EQ(titles(answerOf(ask(u"m3u-none"_qs, u"Nothing"_qs))), QStringList{});
    // Three requests shared one load, so playlist and guide were each fetched once.
    EXPECT_EQ(server.requestCount("/list.m3u"), 1);
    EXPECT_EQ(server.requestCount("/epg.xml.gz"), 1);
    spin(20ms);
    EXPECT_EQ(changes, 1);

    // Only the cache is left, in its JSON form.
    EXPECT_EQ(filesLeft(), QStringList{TvGuideCacheFile::cacheName(u"p1"_qs)});
    const auto cached = TvGuideCacheFile::read(cachePath());
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->savedAtMs, kT0);
    // The latest end of all stored programmes, here that of "Late" at minute 660, though no
    // request so far has reached that far.
    EXPECT_EQ(cached->lastEnd, kT0 + 660 * kMinute);
    // ch1.tr and x9 are stored; "other" was in the guide but matches no live item.
    ASSERT_EQ(cached->programmes->channels().size(), 2u);
    EXPECT_EQ(cached->programmes->channels()[0].key, u"i:ch1.tr"_qs);
    EXPECT_EQ(cached->programmes->channels()[0].programmes[0].description, u"Gündem"_qs);
    EXPECT_EQ(cached->programmes->channels()[1].key, u"n:spor"_qs);
    QFile file(cachePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Pins the exact start of the file, since caches already on disk must stay readable.
    EXPECT_TRUE(
        file.readAll().startsWith("{\"v\":1,\"savedAt\":1710504000000,\"channels\":{\"i:ch1.tr\":[[\"Haber\","));

    // A new service (the next start) serves the fresh cache without a download.
    service.reset();
    start();
    EXPECT_EQ(titles(answerOf(ask(u"ch1.tr"_qs, u"Kanal Bir"_qs))), (QStringList{u"Haber"_qs, u"Film"_qs}));
    EXPECT_EQ(server.requestCount("/epg.xml.gz"), 1);
}

TEST_F(TvGuideXmltvTest, LinksPlantedAtTheDownloadAndCacheFilesAreReplacedNotWrittenThrough) {
    QTemporaryDir outside;
    const QString downloadTarget = outside.filePath(u"download"_qs);
    const QString cacheTarget = outside.filePath(u"absent"_qs);
    {
        // The inner block closes the file, so its content is on disk before the service runs.
        QFile file(downloadTarget);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("outside");
    }
    QDir().mkpath(guideDirectory());
    ASSERT_TRUE(QFile::link(downloadTarget, QDir(guideDirectory()).filePath(TvGuideCacheFile::downloadName(u"p1"_qs))));
    // This link points to a file that does not exist. Writing through it would create the target,
    // which the last check would notice.
    ASSERT_TRUE(QFile::link(cacheTarget, cachePath() + u".tmp"_qs));
    servePlaylist("/list.m3u", "#EXTM3U url-tvg=\"" + QByteArray::fromStdString(server.urlText("/epg.xml")) + "\"");
    server.route("/epg.xml", 200, sampleGuide());
    useSource("/list.m3u");
    start();
    EXPECT_EQ(titles(answerOf(ask(u"ch1.tr"_qs, u"Kanal Bir"_qs))), (QStringList{u"Haber"_qs, u"Film"_qs}));
    // The answer may be there before the files have settled, so wait until the cache is the only
    // one left.
    ASSERT_TRUE(waitUntil([&] { return filesLeft() == QStringList{TvGuideCacheFile::cacheName(u"p1"_qs)}; }));
    // The cache must be a regular file. Had the link at the temporary name been kept and renamed,
    // the cache itself would now be a link.
    EXPECT_FALSE(QFileInfo(cachePath()).isSymLink());
    const auto cached = TvGuideCacheFile::read(cachePath());
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->programmes->channels().size(), 2u);
    QFile file(downloadTarget);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), "outside");
    EXPECT_FALSE(QFileInfo::exists(cacheTarget));
}

TEST_F(TvGuideXmltvTest, PanelListsUseXmltvPhp) {
    // The header names no guide, so the address has to be derived from the playlist's own.
    servePlaylist("/get.php", "#EXTM3U");
    server.route("/xmltv.php", 200, sampleGuide());
    useSource("/get.php?username=u%201&password=p&type=m3u_plus");
    start();
    EXPECT_EQ(titles(answerOf(ask(u"ch1.tr"_qs, u"Kanal Bir"_qs))), (QStringList{u"Haber"_qs, u"Film"_qs}));
    const auto request = server.lastRequest();
    ASSERT_TRUE(request);
    // From the get.php address the service keeps host, username and password and drops the type.
    // The user name "u 1" is decoded and encoded again, so %20 turns into a plus sign.
    EXPECT_EQ(request->target, "/xmltv.php?username=u+1&password=p");
}

TEST_F(TvGuideXmltvTest, CacheFreshness) {
    // A cache is used as it is if it is recent enough and its programmes reach far enough ahead:
    // the rows put the limits between 11 and 13 hours of age, and between 5 and 7 hours of
    // remaining programmes. A stale cache triggers a download but still serves if that fails. A
    // cache of another version does not count even then, so the last row ends with an empty list.
    const struct {
        const char* what;
        int savedHoursAgo;
        int lastEndInHours;
        int version;
        bool downloadWorks;
        bool downloads;
        const char* firstTitle;  // of ch1.tr, nullptr: an empty list
    } cases[] = {
        {"eleven hours old, ends in seven: used", 11, 7, 1, true, false, "Cached"},
        {"eleven hours old, ends in five: replaced", 11, 5, 1, true, true, "Haber"},
        {"eleven hours old, ends in five, download fails: still used", 11, 5, 1, false, true, "Cached"},
        {"thirteen hours old: replaced", 13, 7, 1, true, true, "Haber"},
        {"thirteen hours old, download fails: still used", 13, 7, 1, false, true, "Cached"},
        {"another version: ignored", 1, 20, 2, true, true, "Haber"},
        {"another version, download fails: nothing", 1, 20, 2, false, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the cache the previous case may have downloaded, which would otherwise be
        // mistaken for this one's.
        QDir(guideDirectory()).removeRecursively();
        // The cached programme began ten minutes before now in every case, so it lies in the
        // window of ask(), and its title tells the cache from the download.
        writeCache(kT0 - c.savedHoursAgo * kHourMs,
                   {{u"Cached"_qs, kT0 - 10 * kMinute, kT0 + c.lastEndInHours * kHourMs, {}}}, c.version);
        servePlaylist("/list.m3u", "#EXTM3U url-tvg=\"" + QByteArray::fromStdString(server.urlText("/epg.xml")) + "\"");
        server.route("/epg.xml", c.downloadWorks ? 200 : 500, c.downloadWorks ? sampleGuide() : QByteArray("no"));
        // The server counts over the whole test, so each case compares with the count at its
        // start.
        const int before = server.requestCount("/epg.xml");
        useSource("/list.m3u");
        start();
        const TvAnswer answer = answerOf(ask(u"ch1.tr"_qs, u"Kanal Bir"_qs));
        ASSERT_TRUE(answer);
        if (c.firstTitle) {
            ASSERT_FALSE(answer->empty());
            EXPECT_EQ(answer->front().title, QString::fromUtf8(c.firstTitle));
        } else {
            EXPECT_TRUE(answer->empty());
        }
        EXPECT_EQ(server.requestCount("/epg.xml") - before, c.downloads ? 1 : 0);
        spin(10ms);
        // Neither a finished nor a failed download may leave a temporary file behind.
        EXPECT_EQ(filesLeft().filter(u".tmp"_qs), QStringList{});
        service.reset();
    }
}

TEST_F(TvGuideXmltvTest, LoadsLiveTwelveHoursOrHalfAnHourWithoutAGuide) {
    servePlaylist("/list.m3u", "#EXTM3U url-tvg=\"" + QByteArray::fromStdString(server.urlText("/epg.xml")) + "\"");
    server.route("/epg.xml", 404, "gone");
    useSource("/list.m3u");
    start();
    EXPECT_EQ(answerOf(ask(u"ch1.tr"_qs, u"Kanal Bir"_qs)), TvAnswer(TvPrograms{}));
    EXPECT_EQ(server.requestCount("/epg.xml"), 1);
    // The failed load is remembered as an empty guide. After 29 minutes it still answers without a
    // request; two more minutes make 31, past the half hour, and the next request loads again.
    clock.advance(29min);
    EXPECT_EQ(answerOf(ask(u"ch1.tr"_qs, u"Kanal Bir"_qs)), TvAnswer(TvPrograms{}));
    EXPECT_EQ(server.requestCount("/epg.xml"), 1);
    clock.advance(2min);
    server.route("/epg.xml", 200, sampleGuide());
    EXPECT_EQ(titles(answerOf(ask(u"ch1.tr"_qs, u"Kanal Bir"_qs))).size(), 2);
    EXPECT_EQ(server.requestCount("/epg.xml"), 2);
    // A guide serves twelve hours; the next load after that finds its cache too old.
    clock.advance(11h + 59min);
    answerOf(ask(u"ch1.tr"_qs, u"Kanal Bir"_qs));
    EXPECT_EQ(server.requestCount("/epg.xml"), 2);
    clock.advance(2min);
    answerOf(ask(u"ch1.tr"_qs, u"Kanal Bir"_qs));
    EXPECT_EQ(server.requestCount("/epg.xml"), 3);
}

TEST_F(TvGuideXmltvTest, GuideAddressRulesOfTheHeaderProbe) {
    const QByteArray guideUrl = QByteArray::fromStdString(server.urlText("/epg.xml"));
    server.route("/epg.xml", 200, sampleGuide());
    // A first line of `length` bytes that its attribute ends.
    const auto padded = [&](qsizetype length) {
        const QByteArray attribute = " url-tvg=\"" + guideUrl + "\"";
        // The 7 is the length of "#EXTM3U". Header, spaces and attribute add up to exactly
        // `length`, which makes the closing quote the last byte. The length has to exceed header
        // and attribute together.
        return "#EXTM3U" + QByteArray(length - 7 - attribute.size(), ' ') + attribute;
    };
    // A guide is found if the first line starts with #EXTM3U, after a byte-order mark or not, and
    // holds an absolute address under either attribute name, in either kind of quotes. For the far
    // row, a chunk of at most 1,048,576 bytes that crosses 65,536 ends by byte 1,114,112, well
    // short of the attribute behind 3,000,000 spaces.
    const struct {
        const char* what;
        QByteArray firstLine;
        bool found;
    } cases[] = {
        {"attribute in the first line", "#EXTM3U x-tvg-url='" + guideUrl + "'", true},
        {"after a byte-order mark", "\xEF\xBB\xBF#EXTM3U url-tvg=\"" + guideUrl + "\"", true},
        {"only relative pieces", "#EXTM3U url-tvg=\"/epg.xml\"", false},
        // The client hands over at most 1 MiB at a time, so the chunk that crosses 65,536 bytes
        // ends long before this attribute.
        {"beyond the chunk that crosses 65,536 bytes",
         "#EXTM3U " + QByteArray(3'000'000, ' ') + "url-tvg=\"" + guideUrl + "\"", false},
        {"ending at byte 65,536", padded(65'536), true},
        // The chunk that crosses the limit counts whole, so it holds at least this byte.
        {"ending at byte 65,537", padded(65'537), true},
        {"no playlist header", "#EXTINF:-1 url-tvg=\"" + guideUrl + "\"", false},
    };
    qint64 generation = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(guideDirectory()).removeRecursively();
        const int before = server.requestCount("/epg.xml");
        servePlaylist("/list.m3u", c.firstLine);
        // A new generation makes each case a source of its own, with a key such as "p1:3".
        useSource("/list.m3u", ++generation);
        start();
        const TvAnswer answer = answerOf(ask(u"ch1.tr"_qs, u"Kanal Bir"_qs));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->size(), c.found ? 2u : 0u);
        // Without a guide address the answer is an empty list and the guide route is not touched.
        EXPECT_EQ(server.requestCount("/epg.xml") - before, c.found ? 1 : 0);
        service.reset();
    }
}

TEST_F(TvGuideXmltvTest, DownloadLimits) {
    const struct {
        const char* what;
        FakeHttpServer::Route route;
        bool read;
    } cases[] = {
        {"a declared length above the cap",
         [] {
             FakeHttpServer::Route r;
             r.body = sampleGuide();
             // The body itself is small; the declared length alone must be enough to refuse it.
             r.declaredLength = 536'870'913;
             return r;
         }(),
         false},
        {"a body above the cap without a declared length",
         [] {
             FakeHttpServer::Route r;
             // No length is announced, so the cap can only strike while reading. Seven chunks of
             // 65,536 bytes make 458,752; the eighth reaches 524,288 and passes the 500,000
             // allowed.
             r.body = sampleGuide() + QByteArray(600'000, ' ');
             r.chunkedTransfer = true;
             r.chunkSize = 64 * 1024;
             return r;
         }(),
         false},
        {"headers, then silence",
         [] {
             FakeHttpServer::Route r;
             r.body = sampleGuide();
             // The server sends 100 bytes and then goes quiet without closing, so nothing but the
             // idle limit can end this download.
             r.stallAfter = 100;
             return r;
         }(),
         false},
        {"a body of exactly the cap",
         [] {
             FakeHttpServer::Route r;
             r.body = sampleGuide();
             // Trailing spaces fill the body up to exactly 500,000 bytes; the cap is inclusive, so
             // this guide is read.
             r.body += QByteArray(500'000 - r.body.size(), ' ');
             return r;
         }(),
         true},
    };
    TvGuideLimits limits;
    limits.maxDownloadBytes = 500'000;
    // Measured by the manual timers, so the test moves the 300 ms on by itself instead of waiting
    // for them.
    limits.idleTimeout = 300ms;
    qint64 generation = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(guideDirectory()).removeRecursively();
        servePlaylist("/list.m3u", "#EXTM3U url-tvg=\"" + QByteArray::fromStdString(server.urlText("/epg.xml")) + "\"");
        server.route("/epg.xml", c.route);
        useSource("/list.m3u", ++generation);
        start(limits);
        const int before = server.requestCount("/epg.xml");
        auto asked = ask(u"ch1.tr"_qs, u"Kanal Bir"_qs);
        if (c.route.stallAfter) {
            // The guide's response is in: its idle limit waits.
            ASSERT_TRUE(waitUntil([&] {
                return server.requestCount("/epg.xml") == before + 1 && timers.armedDelays() == std::vector<int>{300};
            }));
            // At 299 ms the download must still be alive; the one millisecond after that ends it.
            timers.advance(299ms);
            EXPECT_FALSE(asked.isFinished());
            timers.advance(1ms);
        }
        const TvAnswer answer = answerOf(asked);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->size(), c.read ? 2u : 0u);
        // A refused or abandoned download leaves neither a cache nor a partial file.
        EXPECT_EQ(filesLeft(), c.read ? QStringList{TvGuideCacheFile::cacheName(u"p1"_qs)} : QStringList{});
        service.reset();
    }
    // The header probe does not look at the declared length.
    FakeHttpServer::Route playlist;
    playlist.body = "#EXTM3U url-tvg=\"" + QByteArray::fromStdString(server.urlText("/epg.xml")) + "\"\n";
    // The same length that got the guide refused above. Only the beginning of a playlist is read,
    // so its full size does not matter.
    playlist.declaredLength = 536'870'913;
    server.route("/huge.m3u", playlist);
    server.route("/epg.xml", 200, sampleGuide());
    useSource("/huge.m3u", ++generation);
    start(limits);
    EXPECT_EQ(answerOf(ask(u"ch1.tr"_qs, u"Kanal Bir"_qs))->size(), 2u);
}

TEST_F(TvGuideXmltvTest, AFailedGuideLoadLogsOneWarningWithoutItsSecrets) {
    const std::string guide = "/epg.xml?token=Tok3nValue&mac=00:1A:79:12:34:56&password=Pw5ecretX";
    servePlaylist("/list.m3u", "#EXTM3U url-tvg=\"" + QByteArray::fromStdString(server.urlText(guide)) + "\"");
    server.route("/epg.xml", 404, "not here");
    useSource("/list.m3u");
    start();
    // Capturing begins after start(), so the log holds just what the load writes.
    test::LogCapture log;
    EXPECT_EQ(answerOf(ask(u"ch1.tr"_qs, u"Kanal Bir"_qs)), TvAnswer(TvPrograms{}));
    const QStringList warnings = log.warnings("oxlen.guide");
    ASSERT_EQ(warnings.size(), 1) << log.text();
    EXPECT_TRUE(warnings[0].contains(u"HTTP 404"_qs)) << warnings[0];
    // Host, path and parameter names remain, which keeps the warning useful, while each of the
    // three values is replaced by ***.
    EXPECT_TRUE(warnings[0].contains(QString::fromStdString(server.urlText("/epg.xml?token=***&mac=***&password=***"))))
        << warnings[0];
    // Pieces of the values are searched as well, in plain and percent-encoded form, so a value
    // masked in part or in one spelling only would be caught.
    for (const char* secret : {"Pw5ecretX", "Tok3nValue", "00:1A:79", "12:34:56", "00%3A1A", "34%3A56"})
        EXPECT_FALSE(log.text().contains(QString::fromLatin1(secret))) << secret << "\n" << log.text();
    // Counts messages of all levels: the address must not appear in a debug line either.
    EXPECT_EQ(log.messages().size(), 1u) << log.text();
}

TEST_F(TvGuideXmltvTest, ASourceSwitchAbandonsTheDownload) {
    FakeHttpServer::Route stalled;
    stalled.body = sampleGuide();
    // The download stops after 200 bytes and stays open, which leaves time to switch the source in
    // the middle of it.
    stalled.stallAfter = 200;
    servePlaylist("/list.m3u", "#EXTM3U url-tvg=\"" + QByteArray::fromStdString(server.urlText("/epg.xml")) + "\"");
    server.route("/epg.xml", stalled);
    useSource("/list.m3u");
    start();
    const auto pending = ask(u"ch1.tr"_qs, u"Kanal Bir"_qs);
    // The download file shows that the transfer is under way; switching earlier would not test
    // giving it up.
    ASSERT_TRUE(waitUntil([&] { return filesLeft() == QStringList{TvGuideCacheFile::downloadName(u"p1"_qs)}; }));
    host.use(u"p2"_qs, 2, TvGuideSourceKind::none);
    host.announce();
    EXPECT_EQ(answerOf(pending), std::nullopt);
    // The request ends before the file is necessarily gone, so the removal is waited for.
    EXPECT_TRUE(waitUntil([&] { return filesLeft().isEmpty(); })) << filesLeft().join(u", ").toStdString();
    // A late write could bring a file back after the directory was empty once, so look again after
    // a pause.
    spin(50ms);
    EXPECT_EQ(filesLeft(), QStringList{});
}

TEST_F(TvGuideXmltvTest, ASourceSwitchDuringTheParseWritesNoCache) {
    // A parse that waits for the test before it runs.
    auto release = std::make_shared<QSemaphore>();
    // Shared with the hook by value, because the worker may still use both after the test body has
    // returned early.
    auto started = std::make_shared<std::atomic<bool>>(false);
    parseHook = [release, started](const XmltvJob& job) {
        return runOnWorker([job, release, started] {
            started->store(true);
            // The bounded wait keeps the worker from hanging for good if an assertion ends the
            // test before release().
            release->tryAcquire(1, static_cast<int>(scaled(kWaitLimit).count()));
            return XmltvGuidePtr(std::make_shared<const XmltvGuide>(parseXmltvFile(job)));
        });
    };
    servePlaylist("/list.m3u", "#EXTM3U url-tvg=\"" + QByteArray::fromStdString(server.urlText("/epg.xml")) + "\"");
    server.route("/epg.xml", 200, sampleGuide());
    useSource("/list.m3u");
    start();
    const auto pending = ask(u"ch1.tr"_qs, u"Kanal Bir"_qs);
    ASSERT_TRUE(waitUntil([&] { return started->load(); }));
    // File names depend on the profile id alone, so a late write for generation 1 would land in
    // the cache that generation 2 reads.
    host.use(u"p1"_qs, 2, TvGuideSourceKind::m3u, host.source->m3uUrl);  // same profile, new generation
    host.announce();
    // More permits than one parse needs, so a further parse, should one start, does not block.
    release->release(100);
    EXPECT_EQ(answerOf(pending), std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return filesLeft().isEmpty(); })) << filesLeft().join(u", ").toStdString();
    spin(50ms);
    EXPECT_EQ(filesLeft(), QStringList{});
    EXPECT_EQ(changes, 1);  // the switch, not the guide
}

TEST(TvGuideCacheFile, ReadsLenientlyAndRemovesASourcesFiles) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"c.json"_qs);
    const auto write = [&](const QByteArray& bytes) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    // Shows what is dropped without refusing the file. Keys are lowered, so "i:CH1" becomes
    // "i:ch1" and the second "i:ch1" is ignored as a duplicate. A row needs whole-number times and
    // at least four elements: "bad" and "short" go, while the extra fifth element of "C" does no
    // harm. A description that is no string becomes empty. Channels with no rows or with something
    // other than a list vanish.
    write(R"({"v":1,"savedAt":5,"channels":{"i:CH1":[["A",1,2,"d"],["B",2,9,7],["bad",1.5,2,""],["short",1,2]],)"
          R"("i:ch1":[["dup",1,2,""]],"n:x":[["C",3,4,null,"extra"]],"n:empty":[],"n:notalist":{}}})");
    auto read = TvGuideCacheFile::read(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->savedAtMs, 5);
    // The largest end among the rows that were kept, here that of "B".
    EXPECT_EQ(read->lastEnd, 9);
    ASSERT_EQ(read->programmes->channels().size(), 2u);
    const XmltvChannel& first = read->programmes->channels()[0];
    EXPECT_EQ(first.key, u"i:ch1"_qs);
    ASSERT_EQ(first.programmes.size(), 2u);
    EXPECT_EQ(first.programmes[1], (XmltvProgram{u"B"_qs, 2, 9, QString()}));
    EXPECT_EQ(read->programmes->channels()[1].key, u"n:x"_qs);

    // These are refused as a whole: another version, a save time that is no whole number, channels
    // that are no object, a top level that is no object, bytes that are not valid UTF-8, and text
    // that breaks off.
    for (const QByteArray& bad :
         {QByteArray(R"({"v":2,"savedAt":5,"channels":{}})"), QByteArray(R"({"v":1,"savedAt":"5","channels":{}})"),
          QByteArray(R"({"v":1,"savedAt":5.5,"channels":{}})"), QByteArray(R"({"v":1,"savedAt":5,"channels":[]})"),
          QByteArray(R"([1])"), QByteArray("{\"v\":1,\"savedAt\":5,\"channels\":{\"i:\xFF\":[]}}"),
          QByteArray("{\"v\":1,")}) {
        write(bad);
        EXPECT_FALSE(TvGuideCacheFile::read(path)) << bad.toStdString();
    }
    EXPECT_FALSE(TvGuideCacheFile::read(dir.filePath(u"missing.json"_qs)));

    // Every file of the source goes, those of other sources stay.
    const QString mine = TvGuideCacheFile::cacheName(u"p1"_qs).chopped(5);
    for (const QString& name : {mine + u".json"_qs, mine + u".json.tmp"_qs, mine + u".download.tmp"_qs,
                                TvGuideCacheFile::cacheName(u"p2"_qs)}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QStringList failures;
    TvGuideCacheFile::removeAll(dir.path(), u"p1"_qs, [&](const QString& name) { failures << name; });
    EXPECT_TRUE(failures.isEmpty());
    QStringList left = QDir(dir.path()).entryList(QDir::Files);
    // Left over from the reading part above; it belongs to no source and says nothing about the
    // removal.
    left.removeAll(u"c.json"_qs);
    EXPECT_EQ(left, QStringList{TvGuideCacheFile::cacheName(u"p2"_qs)});
    // A directory that does not exist holds nothing to remove, so it is not reported as a failure.
    TvGuideCacheFile::removeAll(dir.filePath(u"absent"_qs), u"p1"_qs, [&](const QString& name) { failures << name; });
    EXPECT_TRUE(failures.isEmpty());
}

}  // namespace
