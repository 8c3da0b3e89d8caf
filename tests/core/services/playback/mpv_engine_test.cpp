// The player on real libmpv: a clip ffmpeg made, from disk, over HTTP and as HLS from a loopback
// server that keeps every request.
#include "core/services/playback/mpv_engine.h"
#include "core/services/playback/engine_names.h"
#include "core/services/playback/engine_player.h"
#include "core/services/playback/player_http_headers.h"

#include "support/fake_http_server.h"
#include "support/futures.h"
#include "support/log_capture.h"
#include "support/qstring_printer.h"
#include "support/test_clip.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include <dlfcn.h>
#include <mpv/client.h>

namespace oxlen {
namespace {

namespace e = engine;
using namespace std::chrono_literals;
using test::FakeHttpServer;

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class MpvPlayerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(test::testClip().ok) << test::testClip().error.toStdString(); }
    void TearDown() override {
        if (player_) {
            auto gone = player_->dispose();
            EXPECT_TRUE(test::waitFor(gone, 20s));
        }
    }
    EnginePlayer& make() {
        EngineCreation creation;
        creation.cacheDir = cache_.filePath(QStringLiteral("engine"));
        // No display and no sound device in a test.
        creation.extraOptions = {{e::kAo, e::kNull}, {e::kVo, e::kNull}};
        player_ = std::make_unique<EnginePlayer>(EnginePlayer::mpvEngineFactory()(), creation);
        return *player_;
    }
    // Opens and waits for the outcome; empty on success, else the error code.
    QString openAndWait(const PlayerMedia& media, bool play = true) {
        QFuture<void> opened = player_->open(media, play);
        if (!test::waitFor(opened, 20s)) return QStringLiteral("timeout");
        try {
            opened.waitForFinished();
            return {};
        } catch (const EngineError& error) {
            return error.code();
        }
    }
    void serveHls(FakeHttpServer& server, const QString& prefix = QStringLiteral("/hls/")) {
        const auto& clip = test::testClip();
        server.route((prefix + "index.m3u8").toStdString(), 200, readAll(clip.hlsPlaylist),
                     {{"Content-Type", "application/vnd.apple.mpegurl"}});
        for (const QString& segment : clip.segments)
            server.route((prefix + segment).toStdString(), 200,
                         readAll(QFileInfo(clip.hlsPlaylist).dir().filePath(segment)),
                         {{"Content-Type", "video/mp2t"}});
    }

    QTemporaryDir cache_;
    std::unique_ptr<EnginePlayer> player_;
};

TEST_F(MpvPlayerTest, PlaysTheClipFromDiskWithSeekPauseRateAndEnd) {
    auto& player = make();
    ASSERT_EQ(openAndWait({test::testClip().tsFile, {}, std::nullopt}), QString());
    ASSERT_TRUE(test::waitUntil([&] { return player.state().duration > 4.5 && player.state().position > 0.2; }, 15s));
    EXPECT_NEAR(player.state().duration, 5.0, 0.3);
    EXPECT_EQ(player.state().tracksOf(e::kTrackVideo).size(), 1);
    ASSERT_EQ(player.state().tracksOf(e::kTrackAudio).size(), 1);
    EXPECT_TRUE(player.state().tracksOf(e::kTrackAudio)[0].selected);
    EXPECT_FALSE(player.state().paused);

    ASSERT_TRUE(test::waitFor(player.pause()));
    ASSERT_TRUE(test::waitUntil([&] { return player.state().paused; }));
    ASSERT_TRUE(test::waitFor(player.seek(3.0)));
    ASSERT_TRUE(test::waitUntil([&] { return std::abs(player.state().position - 3.0) < 0.1; }, 10s))
        << player.state().position;
    ASSERT_TRUE(test::waitFor(player.setRate(2.0)));
    ASSERT_TRUE(test::waitUntil([&] { return player.state().rate == 2.0; }));
    ASSERT_TRUE(test::waitFor(player.setAudioTrack(std::nullopt)));
    ASSERT_TRUE(test::waitUntil([&] { return !player.state().tracksOf(e::kTrackAudio)[0].selected; }));
    const qint64 audio = player.state().tracksOf(e::kTrackAudio)[0].id;
    ASSERT_TRUE(test::waitFor(player.setAudioTrack(audio)));
    ASSERT_TRUE(test::waitUntil([&] { return player.state().tracksOf(e::kTrackAudio)[0].selected; }));
    ASSERT_TRUE(test::waitFor(player.playOrPause()));
    ASSERT_TRUE(test::waitUntil([&] { return player.state().completed; }, 15s))
        << "end of file; at " << player.state().position << (player.state().paused ? " paused" : " playing");
    // The position the engine stopped at is read once the end is reported.
    EXPECT_TRUE(test::waitUntil([&] { return player.state().position > 4.0; }, 5s)) << player.state().position;
}

TEST_F(MpvPlayerTest, StartsAtTheGivenPositionPaused) {
    auto& player = make();
    ASSERT_EQ(openAndWait({test::testClip().tsFile, {}, 2.5}, /*play=*/false), QString());
    ASSERT_TRUE(test::waitUntil([&] { return player.state().position > 2.4; }, 10s)) << player.state().position;
    EXPECT_TRUE(player.state().paused);
    EXPECT_LT(player.state().position, 2.7);
}

TEST_F(MpvPlayerTest, PlaysOverHttpWithTheHeadersOnTheRequest) {
    FakeHttpServer server;
    server.route("/clip.ts", 200, readAll(test::testClip().tsFile), {{"Content-Type", "video/mp2t"}});
    auto& player = make();
    // A clean open logs nothing at the error level (an on-disk cache without its folder would).
    QStringList messages;
    QObject::connect(&player, &EnginePlayer::engineMessage,
                     [&](const QString& level, const QString& text) { messages << level + ": " + text; });
    const MediaHeaders headers = playerHttpHeaders({{"Referer", "http://portal.example/c/"}});
    ASSERT_EQ(openAndWait({QString::fromStdString(server.urlText("/clip.ts")), headers, {}}), QString());
    ASSERT_TRUE(test::waitUntil([&] { return player.state().position > 0.3; }, 15s));
    EXPECT_NEAR(player.state().duration, 5.0, 0.5);
    ASSERT_GE(server.requests().size(), 1u);
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.header("User-Agent"), "OXLEN/1.0 (IPTV client)");
        EXPECT_EQ(request.header("Referer"), "http://portal.example/c/");
    }
    EXPECT_EQ(messages, QStringList());
}

// How often a header arrived, names compared as HTTP does.
int countOf(const FakeHttpServer::Request& request, const std::string& name) {
    int n = 0;
    for (const auto& [key, value] : request.headers)
        if (QString::fromStdString(key).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0) ++n;
    return n;
}

struct HeaderCase {
    const char* what;
    MediaHeaders own;
};

// Named in the test's name, so that the name stays the same from run to run.
void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.what;
}

class MpvHlsHeadersTest : public MpvPlayerTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(MpvHlsHeadersTest, EveryRequestOfTheStreamCarriesExactlyTheHeadersGiven) {
    FakeHttpServer server;
    serveHls(server);
    auto& player = make();
    const MediaHeaders headers = playerHttpHeaders(GetParam().own);
    ASSERT_EQ(openAndWait({QString::fromStdString(server.urlText("/hls/index.m3u8")), headers, {}}), QString());
    const auto& segments = test::testClip().segments;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return std::all_of(segments.begin(), segments.end(),
                               [&](const QString& s) { return server.requestCount(("/hls/" + s).toStdString()) > 0; });
        },
        20s))
        << "not every segment was fetched";
    (void)player;
    const auto requests = server.requests();
    ASSERT_GE(requests.size(), std::size_t(segments.size()) + 1);
    for (const auto& request : requests) {
        for (const auto& [name, value] : headers) {
            const std::string n = name.toStdString();
            EXPECT_EQ(countOf(request, n), 1) << request.path << " " << n;
            EXPECT_EQ(request.header(n), value.toStdString()) << request.path << " " << n;
        }
    }
}

const QString kStbAgent = QStringLiteral(
    "Mozilla/5.0 (QtEmbedded; U; Linux; C) AppleWebKit/533.3 (KHTML, like Gecko) MAG200 stbapp ver: 2 rev: 250 "
    "Safari/533.3");

INSTANTIATE_TEST_SUITE_P(
    Headers, MpvHlsHeadersTest,
    ::testing::Values(HeaderCase{"fixed", {}}, HeaderCase{"stalker", {{"User-Agent", kStbAgent}}},
                      HeaderCase{"referer", {{"Referer", "http://portal.example/stalker_portal/c/"}}},
                      HeaderCase{"cookie",
                                 {{"Cookie", "mac=00:1A:79:00:00:01; stb_lang=en; timezone=Europe/Istanbul"}}},
                      HeaderCase{"custom", {{"X-Forwarded-Tags", "a, b, c"}, {"Origin", "http://portal.example"}}}),
    [](const auto& param) { return std::string(param.param.what); });

TEST_F(MpvPlayerTest, HeadersWithLineBreaksOrBadNamesNeverArrive) {
    FakeHttpServer server;
    serveHls(server);
    auto& player = make();
    const MediaHeaders headers = playerHttpHeaders(
        {{"X-Evil", "v\r\nX-Injected: 1"}, {"X-Lf", "a\nX-Injected-Lf: 1"}, {"Bad Name", "x"}, {"X-Good", "ok"}});
    ASSERT_EQ(openAndWait({QString::fromStdString(server.urlText("/hls/index.m3u8")), headers, {}}), QString());
    ASSERT_TRUE(test::waitUntil([&] { return player.state().position > 0.3; }, 15s));
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    for (const auto& request : requests) {
        for (const char* name : {"X-Evil", "X-Lf", "X-Injected", "X-Injected-Lf", "Bad Name", "Bad"})
            EXPECT_EQ(countOf(request, name), 0) << request.path << " " << name;
        EXPECT_EQ(request.header("X-Good"), "ok");
    }
}

TEST_F(MpvPlayerTest, ARemotePlaylistCannotReadALocalFile) {
    FakeHttpServer server;
    const QByteArray playlist =
        "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:5\n#EXT-X-MEDIA-SEQUENCE:0\n"
        "#EXTINF:5.0,\nfile://" +
        test::testClip().tsFile.toUtf8() + "\n#EXT-X-ENDLIST\n";
    server.route("/evil/index.m3u8", 200, playlist, {{"Content-Type", "application/vnd.apple.mpegurl"}});
    auto& player = make();
    const QString outcome =
        openAndWait({QString::fromStdString(server.urlText("/evil/index.m3u8")), fixedPlayerHttpHeaders(), {}});
    EXPECT_EQ(outcome, "engineOpenFailed");
    EXPECT_FALSE(player.state().position > 0);

    // The same clip on disk, played as a local file, still opens.
    ASSERT_EQ(openAndWait({test::testClip().tsFile, {}, {}}), QString());
}

TEST_F(MpvPlayerTest, AMissingStreamFailsTheOpen) {
    FakeHttpServer server;
    make();
    EXPECT_EQ(openAndWait({QString::fromStdString(server.urlText("/gone.ts")), fixedPlayerHttpHeaders(), {}}),
              "engineOpenFailed");
}

// Every address form the application opens, failing on a server that knows none of them: what
// the engine says of it reaches the log, the player's signals and the open's error with neither
// the account nor the MAC.
TEST_F(MpvPlayerTest, AFailingOpenNamesNoAccountOrMac) {
    const QString user = QStringLiteral("kullanici7");
    const QString pass = QStringLiteral("sifre9x");
    const struct {
        const char* what;
        std::string pathAndQuery;
        QStringList secrets;  // what the playing source holds
    } cases[] = {
        {"catch-up", "/timeshift/kullanici7/sifre9x/90/2024-03-05:20-30/1234.ts", {}},
        {"panel playlist form", "/kullanici7/sifre9x/1234", {}},
        {"live stream", "/live/kullanici7/sifre9x/1234.ts", {}},
        {"portal link", "/play/live.php?mac=00:1A:79:12:34:56&stream=1234&extension=ts&play_token=bilet42", {}},
        {"portal link, escaped", "/play/live.php?mac=00%3A1A%3A79%3A12%3A34%3A56&stream=1234&extension=ts", {}},
        {"a redirect target of unknown shape", "/hlsr/x9/kullanici7/sifre9x/1234/5/6.ts", {user, pass}},
    };
    const QStringList hidden{user, pass, "bilet42", "12:34:56", "12%3A34%3A56"};
    FakeHttpServer server;  // 404 for every path
    auto& player = make();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        QStringList said;
        const auto messages = QObject::connect(&player, &EnginePlayer::engineMessage,
                                               [&](const QString&, const QString& text) { said << text; });
        const auto ends = QObject::connect(&player, &EnginePlayer::fileEnded,
                                           [&](EngineEndReason, const QString& text) { said << text; });
        test::LogCapture log;
        QFuture<void> opened = player.open(
            {QString::fromStdString(server.urlText(k.pathAndQuery)), fixedPlayerHttpHeaders(), {}, k.secrets});
        ASSERT_TRUE(test::waitFor(opened, 20s));
        try {
            opened.waitForFinished();
            ADD_FAILURE() << "the open succeeded";
        } catch (const EngineError& error) {
            EXPECT_EQ(error.code(), "engineOpenFailed");
            said << error.detail() << QString::fromUtf8(error.what());
        }
        // Late messages of the failed file.
        test::spin(200ms);
        QObject::disconnect(messages);
        QObject::disconnect(ends);
        const QString everything = log.text() + said.join(u'\n');
        EXPECT_TRUE(everything.contains(QStringLiteral("127.0.0.1"))) << "the engine named the address";
        for (const QString& secret : hidden) EXPECT_FALSE(everything.contains(secret)) << everything.toStdString();
    }
}

TEST_F(MpvPlayerTest, LiveReconnectAndConstructionPropertiesReachTheEngine) {
    EngineCreation creation;
    creation.cacheDir = cache_.filePath(QStringLiteral("engine"));
    creation.extraOptions = {{e::kAo, e::kNull}, {e::kVo, e::kNull}};
    player_ = std::make_unique<EnginePlayer>(EnginePlayer::mpvEngineFactory()(), creation,
                                             EngineProperties{{"no-such-property", "1"}, {e::kKeepaspect, "no"}});
    player_->enableLiveReconnect();
    ASSERT_EQ(openAndWait({test::testClip().tsFile, {}, {}}), QString()) << "a refused property is skipped";
    auto access = player_->engineProperties();
    ASSERT_TRUE(access.has_value());
    QFuture<QVariant> reconnect = access->get(e::kStreamLavfO);
    QFuture<QVariant> aspect = access->get(e::kKeepaspect);
    ASSERT_TRUE(test::waitFor(reconnect));
    ASSERT_TRUE(test::waitFor(aspect));
    EXPECT_EQ(reconnect.result().toMap(),
              (QVariantMap{{"reconnect", "1"}, {"reconnect_streamed", "1"}, {"reconnect_delay_max", "5"}}));
    EXPECT_EQ(aspect.result(), QVariant(false));
}

TEST_F(MpvPlayerTest, DisposeWhilePlayingEndsTheEngine) {
    FakeHttpServer server;
    serveHls(server);
    auto& player = make();
    ASSERT_EQ(openAndWait({QString::fromStdString(server.urlText("/hls/index.m3u8")), fixedPlayerHttpHeaders(), {}}),
              QString());
    ASSERT_TRUE(test::waitUntil([&] { return player.state().position > 0.2; }, 15s));
    QFuture<void> gone = releasePlayer(player);
    EXPECT_TRUE(player.isDisposed());
    EXPECT_FALSE(player.engineProperties().has_value());
    ASSERT_TRUE(test::waitFor(gone, 20s));
    QFuture<void> late = player.play();
    ASSERT_TRUE(late.isFinished());
    EXPECT_THROW(late.waitForFinished(), EngineError);
}

// libmpv refuses to start under a locale whose numbers use a decimal comma, unless the engine
// puts LC_NUMERIC back to "C".
TEST_F(MpvPlayerTest, StartsUnderAGermanLocale) {
    QTemporaryDir locales;
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"),
                    {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
                     locales.filePath(QStringLiteral("de_DE.UTF-8"))});
    ASSERT_TRUE(localedef.waitForFinished(60000));
    ASSERT_TRUE(QFile::exists(locales.filePath(QStringLiteral("de_DE.UTF-8"))))
        << localedef.readAllStandardError().toStdString();
    const QByteArray oldPath = qgetenv("LOCPATH");
    qputenv("LOCPATH", locales.path().toUtf8());
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    std::unique_ptr<MpvEngine> engine;
    EXPECT_NO_THROW(engine = std::make_unique<MpvEngine>());
    std::setlocale(LC_ALL, saved.c_str());
    if (oldPath.isNull()) {
        qunsetenv("LOCPATH");
    } else {
        qputenv("LOCPATH", oldPath);
    }
    ASSERT_TRUE(engine);
    EXPECT_TRUE(engine->initialize());
    EXPECT_TRUE(test::waitFor(engine->shutdown(), 20s));
}

// libmpv comes with the first engine, not with the program: a start that plays nothing does not
// load it and the libraries it needs.
TEST(MpvLibraryDeathTest, OpenedByTheFirstEngine) {
    // A fresh run of this program, in which no engine was made yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto loaded = [] {
        const QByteArray name = "libmpv.so." + QByteArray::number(MPV_CLIENT_API_VERSION >> 16);
        void* library = dlopen(name.constData(), RTLD_LAZY | RTLD_NOLOAD);
        if (library) dlclose(library);
        return library != nullptr;
    };
    EXPECT_EXIT(
        {
            const bool before = loaded();
            bool after = false;
            {
                MpvEngine engine;
                after = loaded();
            }
            std::_Exit(before ? 2 : after ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace oxlen
