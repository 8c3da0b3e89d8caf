#include "core/services/playback/engine_player.h"
#include "core/services/playback/engine_names.h"
#include "core/services/playback/player_http_headers.h"

#include "support/fake_media_engine.h"
#include "support/futures.h"
#include "support/log_capture.h"
#include "support/qstring_printer.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace oxlen {
namespace {

namespace e = engine;
using test::FakeMediaEngine;
using Kind = FakeMediaEngine::Write::Kind;

class EnginePlayerTest : public ::testing::Test {
protected:
    EngineCreation creation() {
        EngineCreation c;
        c.cacheDir = cache_.filePath(QStringLiteral("engine"));
        return c;
    }
    std::unique_ptr<EnginePlayer> make(EngineProperties properties = {}, bool native = true) {
        auto engine = std::make_unique<FakeMediaEngine>(native);
        engine_ = engine.get();
        script_(*engine_);
        return std::make_unique<EnginePlayer>(std::move(engine), creation(), std::move(properties));
    }
    // Plays the engine's side of an open up to the loaded file.
    void load(EnginePlayer&) { engine_->loadLastEntry(); }
    std::function<void(FakeMediaEngine&)> script_ = [](FakeMediaEngine&) {};
    QTemporaryDir cache_;
    FakeMediaEngine* engine_ = nullptr;
};

TEST_F(EnginePlayerTest, CreatesTheEngineWithThePlayersOptionsBeforeItIsReady) {
    auto player = make();
    std::vector<std::pair<QString, QString>> options;
    for (const auto& w : engine_->writes()) {
        ASSERT_EQ(w.kind, Kind::option) << "nothing but options before any open";
        options.emplace_back(w.name, w.value.toString());
    }
    ASSERT_FALSE(options.empty());
    EXPECT_EQ(options.front(), std::make_pair(e::kVid, e::kNo)) << "created with video decoding off";
    const std::map<QString, QString> expected{
        {"idle", "yes"},
        {"pause", "yes"},
        {"keep-open", "yes"},
        {"audio-display", "no"},
        {"network-timeout", "5"},
        {"scale", "bilinear"},
        {"dscale", "bilinear"},
        {"dither", "no"},
        {"cache", "yes"},
        {"cache-on-disk", "yes"},
        {"hr-seek", "yes"},
        {"hr-seek-framedrop", "no"},
        {"correct-downscaling", "no"},
        {"linear-downscaling", "no"},
        {"sigmoid-upscaling", "no"},
        {"hdr-compute-peak", "no"},
        {"subs-fallback", "yes"},
        {"subs-with-matching-audio", "yes"},
        {"osc", "no"},
        {"osd-level", "0"},
        {"ytdl", "no"},  // no outside program is ever given a stream address
        {"demuxer-max-bytes", "33554432"},
        {"demuxer-max-back-bytes", "33554432"},
        {"vo", "gpu"},
        {"sub-ass", "no"},
        {"sub-visibility", "no"},
        {"secondary-sub-visibility", "no"},
        {"demuxer-lavf-o",
         "seg_max_retry=5,strict=experimental,allowed_extensions=ALL,"
         "protocol_whitelist=[udp,rtp,tcp,tls,data,file,http,https,crypto]"},
        {"cache-dir", cache_.filePath(QStringLiteral("engine"))},
    };
    std::map<QString, QString> got(options.begin(), options.end());
    for (const auto& [name, value] : expected) EXPECT_EQ(got[name], value) << name.toStdString();
    EXPECT_EQ(got.count(e::kVolume), 0u) << "the full player is not muted";
    EXPECT_EQ(engine_->logLevel(), "error");
    EXPECT_EQ(engine_->observed(), followedEngineProperties());
    EXPECT_EQ(followedEngineProperties().size(), 20);
    EXPECT_EQ(engine_->hooks(), (QStringList{e::kOnLoad, e::kOnUnload}));
    // The on-disk cache's folder is the user's alone.
    EXPECT_EQ(QFile::permissions(cache_.filePath(QStringLiteral("engine"))) & 0x0077, QFileDevice::Permissions());
    EXPECT_EQ(player->propertyApplier(), nullptr) << "no construction properties, no applier";
}

TEST_F(EnginePlayerTest, AMutedPlayerStartsAtVolumeZeroAndUnknownOptionsAreSkipped) {
    script_ = [](FakeMediaEngine& engine) { engine.refuse(e::kSubsFallback); };
    auto engine = std::make_unique<FakeMediaEngine>();
    engine_ = engine.get();
    script_(*engine_);
    EngineCreation muted = creation();
    muted.muted = true;
    EnginePlayer player(std::move(engine), muted);
    EXPECT_TRUE(engine_->isInitialized());
    const auto& writes = engine_->writes();
    const auto volume = std::find_if(writes.begin(), writes.end(), [](auto& w) { return w.name == e::kVolume; });
    ASSERT_NE(volume, writes.end());
    EXPECT_EQ(volume->value.toString(), "0");
    EXPECT_EQ(player.state().volume, 0);
}

TEST_F(EnginePlayerTest, AnEngineThatCannotStartFailsTheConstruction) {
    auto engine = std::make_unique<FakeMediaEngine>();
    engine->setFailInitialize(true);
    try {
        EnginePlayer player(std::move(engine), creation());
        FAIL() << "constructed";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.code(), "engineUnavailable");
    }
}

TEST_F(EnginePlayerTest, TheFullPlayerIsTheSameWhateverTheCompatibleFlagOrTheNativeVideoVariable) {
    qputenv("OXLEN_NATIVE_VIDEO_SYNC", "1");
    const auto a = PlayerEngineConfig::forDevice(true);
    const auto b = PlayerEngineConfig::forDevice(false);
    qunsetenv("OXLEN_NATIVE_VIDEO_SYNC");
    for (const auto& config : {a, b}) {
        EXPECT_TRUE(config.properties.isEmpty());
        EXPECT_TRUE(config.previewProperties.isEmpty());
        EXPECT_EQ(config.videoConfiguration, VideoConfiguration{});
        EXPECT_TRUE(config.fullPreview);
        EXPECT_FALSE(config.surfaceVideo || config.surfaceVideoNoAspect || config.mobileVideoOutput ||
                     config.compatibleOutputWatch);
    }
    EXPECT_FALSE(DesktopNativeVideo::instance().enabled);
    EXPECT_FALSE(DesktopNativeVideo::instance().videoSync.has_value());

    FakeMediaEngine* engine = nullptr;
    auto player = EnginePlayer::forDevice(
        a,
        [&] {
            auto made = std::make_unique<FakeMediaEngine>();
            engine = made.get();
            return std::unique_ptr<MediaEngine>(std::move(made));
        },
        creation());
    EXPECT_EQ(player->propertyApplier(), nullptr);
    EXPECT_EQ(engine->propertyNames(), QStringList());
}

TEST_F(EnginePlayerTest, TheLoadHookSetsHeadersStartAndWhitelistAndContinuesOnceAnswered) {
    script_ = [](FakeMediaEngine& engine) { engine.hold(e::kHttpHeaderFields); };
    auto player = make();
    const MediaHeaders headers = playerHttpHeaders({{"Referer", "http://portal.example/"}});
    QFuture<void> opened = player->open({"http://cdn.example/live/1.m3u8", headers, 12.5});
    ASSERT_TRUE(test::waitUntil([&] { return engine_->commandNames().contains(e::kLoadfile); }));
    // Nothing of the item's own goes beside "loadfile": the engine may reorder such writes.
    EXPECT_EQ(engine_->propertyNames(), QStringList{e::kPause});
    EXPECT_EQ(engine_->propertyWrites(e::kPause).front().value, QVariant(false));

    engine_->runHook(e::kOnLoad);
    const quint64 hook = engine_->lastHookId();
    test::spin(std::chrono::milliseconds(20));
    EXPECT_FALSE(engine_->hookContinued(hook)) << "a write of the hook is still unanswered";
    engine_->release(e::kHttpHeaderFields);
    ASSERT_TRUE(test::waitUntil([&] { return engine_->hookContinued(hook); }));

    const auto fields = engine_->propertyWrites(e::kHttpHeaderFields);
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].value.toStringList(), (QStringList{"User-Agent: OXLEN/1.0 (IPTV client)", "Accept: */*",
                                                           "Icy-MetaData: 1", "Referer: http://portal.example/"}));
    EXPECT_EQ(engine_->propertyWrites(e::kStart).at(0).value.toString(), "12.500");
    EXPECT_EQ(engine_->propertyWrites(e::kDemuxerLavfO).at(0).value.toString(),
              "seg_max_retry=5,strict=experimental,allowed_extensions=ALL,"
              "protocol_whitelist=[udp,rtp,tcp,tls,data,http,https,crypto]")
        << "a network stream never gets to read files";

    EXPECT_FALSE(opened.isFinished());
    EngineEvent start;
    start.type = EngineEvent::Type::startFile;
    start.entryId = engine_->lastEntryId();
    engine_->emitEvent(start);
    EngineEvent loaded;
    loaded.type = EngineEvent::Type::fileLoaded;
    engine_->emitEvent(loaded);
    ASSERT_TRUE(test::waitFor(opened));

    engine_->runHook(e::kOnUnload);
    ASSERT_TRUE(test::waitUntil([&] { return engine_->hookContinued(engine_->lastHookId()); }));
    EXPECT_EQ(engine_->propertyWrites(e::kHttpHeaderFields).back().value.toStringList(), QStringList());
    EXPECT_EQ(engine_->propertyWrites(e::kStart).back().value.toString(), "none");
    EXPECT_EQ(engine_->propertyWrites(e::kEnd).back().value.toString(), "none");
}

// The engine waits for the player between the open's steps and in its hooks: each answer moves the
// open on at once, not on a later turn of the event loop. Answers that the dispose fails move
// nothing and are no refusals.
TEST_F(EnginePlayerTest, AnsweredStepsGoOnWithoutAnotherTurnOfTheEventLoop) {
    script_ = [](FakeMediaEngine& engine) {
        engine.hold(e::kPause);
        engine.hold(e::kStart);
    };
    auto player = make();
    (void)player->open({"http://cdn.example/live/1.ts", fixedPlayerHttpHeaders(), std::nullopt});
    ASSERT_TRUE(test::waitUntil([&] { return engine_->holding(e::kPause); }));
    engine_->release(e::kPause);
    EXPECT_TRUE(engine_->commandNames().contains(e::kLoadfile)) << "loadfile waited for another turn";

    engine_->runHook(e::kOnLoad);
    const quint64 load = engine_->lastHookId();
    EXPECT_FALSE(engine_->hookContinued(load));
    engine_->release(e::kStart);
    EXPECT_TRUE(engine_->hookContinued(load)) << "the hook waited for another turn";
    engine_->runHook(e::kOnUnload);
    EXPECT_TRUE(engine_->hookContinued(engine_->lastHookId()));

    engine_->hold(e::kStart);
    engine_->runHook(e::kOnLoad);
    const quint64 held = engine_->lastHookId();
    test::LogCapture log;
    ASSERT_TRUE(test::waitFor(player->dispose()));
    test::spin(std::chrono::milliseconds(20));
    EXPECT_FALSE(engine_->hookContinued(held));
    EXPECT_EQ(log.warnings("oxlen.playback"), QStringList());
}

TEST_F(EnginePlayerTest, LocalMediaKeepTheFileProtocolAndNoStartMeansNone) {
    struct Case {
        QString url;
        bool local;
    };
    for (const Case& c : {Case{"/home/u/Downloads/film.mkv", true}, Case{"file:///home/u/film.mkv", true},
                          Case{"https://cdn.example/film.mkv", false}, Case{"rtp://239.0.0.1:5000", false}}) {
        auto player = make();
        player->open({c.url, fixedPlayerHttpHeaders(), std::nullopt}, false);
        ASSERT_TRUE(test::waitUntil([&] { return engine_->commandNames().contains(e::kLoadfile); }));
        EXPECT_EQ(engine_->propertyWrites(e::kPause).front().value, QVariant(true)) << "opened paused";
        engine_->runHook(e::kOnLoad);
        ASSERT_TRUE(test::waitUntil([&] { return engine_->hookContinued(engine_->lastHookId()); }));
        EXPECT_EQ(engine_->propertyWrites(e::kDemuxerLavfO).at(0).value.toString().contains(",file,"), c.local)
            << c.url.toStdString();
        EXPECT_EQ(engine_->propertyWrites(e::kStart).at(0).value.toString(), "none");
    }
}

TEST_F(EnginePlayerTest, OpenWaitsForTheReconnectOptionsAndAppliesThemOnce) {
    script_ = [](FakeMediaEngine& engine) { engine.hold(e::kStreamLavfO); };
    auto player = make();
    player->enableLiveReconnect();
    player->enableLiveReconnect();
    QFuture<void> opened = player->open({"http://cdn.example/live/2.ts", fixedPlayerHttpHeaders(), {}});
    test::spin(std::chrono::milliseconds(30));
    EXPECT_TRUE(engine_->holding(e::kStreamLavfO));
    EXPECT_FALSE(engine_->commandNames().contains(e::kLoadfile)) << "opened before the reconnect options were set";
    engine_->release(e::kStreamLavfO);
    ASSERT_TRUE(test::waitUntil([&] { return engine_->commandNames().contains(e::kLoadfile); }));
    const auto writes = engine_->propertyWrites(e::kStreamLavfO);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].value.toString(), "reconnect=1,reconnect_streamed=1,reconnect_delay_max=5");
    const QStringList order = engine_->propertyNames();
    EXPECT_LT(order.indexOf(e::kStreamLavfO), order.indexOf(e::kPause));
    load(*player);
    EXPECT_TRUE(test::waitFor(opened));
}

TEST_F(EnginePlayerTest, ConstructionPropertiesGoFirstInOrderAndARefusedOneIsSkipped) {
    script_ = [](FakeMediaEngine& engine) {
        engine.refuse("keepaspect");
        engine.hold("profile");
    };
    auto player = make({{"profile", "fast"}, {"keepaspect", "no"}, {"interpolation", "no"}});
    ASSERT_NE(player->propertyApplier(), nullptr);
    player->enableLiveReconnect();
    player->open({"http://cdn.example/a.ts", fixedPlayerHttpHeaders(), {}});
    test::spin(std::chrono::milliseconds(30));
    EXPECT_FALSE(engine_->propertyNames().contains("keepaspect")) << "one property of a batch at a time";
    EXPECT_FALSE(engine_->commandNames().contains(e::kLoadfile));
    engine_->release("profile");
    ASSERT_TRUE(test::waitUntil([&] { return engine_->commandNames().contains(e::kLoadfile); }));
    // The reconnect batch runs beside the construction batch; the open follows both.
    QStringList names = engine_->propertyNames();
    EXPECT_EQ(names.takeLast(), e::kPause);
    EXPECT_EQ(names.removeAll(e::kStreamLavfO), 1);
    EXPECT_EQ(names, (QStringList{"profile", "keepaspect", "interpolation"}));
}

TEST_F(EnginePlayerTest, DisposingWhileTheApplierRunsSendsNothingMore) {
    script_ = [](FakeMediaEngine& engine) { engine.hold("a"); };
    auto player = make({{"a", "1"}, {"b", "2"}, {"c", "3"}});
    QFuture<void> opened = player->open({"http://cdn.example/a.ts", {}, {}});
    test::spin(std::chrono::milliseconds(20));
    ASSERT_EQ(engine_->propertyNames(), QStringList{"a"});
    QFuture<void> gone = player->dispose();
    EXPECT_TRUE(player->propertyApplier()->stopped());
    ASSERT_TRUE(test::waitFor(gone));
    ASSERT_TRUE(test::waitFor(opened));
    test::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(engine_->propertyNames(), QStringList{"a"});
    EXPECT_TRUE(engine_->commandNames().isEmpty());
    EXPECT_TRUE(engine_->isShutDown());
    try {
        opened.waitForFinished();
        FAIL() << "an open of a disposed player succeeded";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.code(), "engineDisposed");
    }
    EXPECT_FALSE(player->engineProperties().has_value());
}

TEST_F(EnginePlayerTest, AnEngineThatIsNotNativeGetsNoExtraPropertiesButOpens) {
    auto player = make({{"profile", "fast"}}, /*native=*/false);
    EXPECT_FALSE(player->engineProperties().has_value());
    EXPECT_EQ(player->propertyApplier(), nullptr);
    player->enableLiveReconnect();
    EXPECT_EQ(player->reconnectApplier(), nullptr);
    player->open({"http://cdn.example/a.ts", fixedPlayerHttpHeaders(), {}});
    ASSERT_TRUE(test::waitUntil([&] { return engine_->commandNames().contains(e::kLoadfile); }));
    EXPECT_EQ(engine_->propertyNames(), QStringList{e::kPause});
}

TEST_F(EnginePlayerTest, OpenOutcomes) {
    auto player = make();
    // A failed load fails the open with the engine's text, addresses masked.
    QFuture<void> first = player->open({"http://cdn.example/a.ts", {}, {}});
    ASSERT_TRUE(test::waitUntil([&] { return engine_->commandNames().contains(e::kLoadfile); }));
    EngineEvent end;
    end.type = EngineEvent::Type::endFile;
    end.entryId = engine_->lastEntryId();
    end.endReason = EngineEndReason::error;
    end.error = -13;
    end.text = "loading failed for http://user:secret@cdn.example/a.ts";
    engine_->emitEvent(end);
    ASSERT_TRUE(test::waitFor(first));
    try {
        first.waitForFinished();
        FAIL();
    } catch (const EngineError& error) {
        EXPECT_EQ(error.code(), "engineOpenFailed");
        EXPECT_EQ(error.engineCode(), -13);
        EXPECT_FALSE(error.detail().contains("secret"));
    }

    // A second open cancels the first; the end of the first file does not touch the second.
    QFuture<void> second = player->open({"http://cdn.example/b.ts", {}, {}});
    QFuture<void> third = player->open({"http://cdn.example/c.ts", {}, {}});
    ASSERT_TRUE(test::waitFor(second));
    EXPECT_THROW(second.waitForFinished(), EngineError);
    ASSERT_TRUE(test::waitUntil([&] { return engine_->commandNames().count(e::kLoadfile) == 2; }));
    end.entryId = engine_->lastEntryId() - 1;
    end.endReason = EngineEndReason::stop;
    engine_->emitEvent(end);
    load(*player);
    ASSERT_TRUE(test::waitFor(third));
    EXPECT_NO_THROW(third.waitForFinished());
    const auto& writes = engine_->writes();
    const auto lastLoad = std::find_if(writes.rbegin(), writes.rend(), [](auto& w) { return w.name == e::kLoadfile; });
    EXPECT_EQ(lastLoad->value.toList().value(1).toString(), "http://cdn.example/c.ts");
}

// The engine names the address it failed on; the player's signals and the open's error get it with
// the account of every form and the source's own secrets masked, and the log gets none of it.
TEST_F(EnginePlayerTest, EngineTextsLeaveThePlayerWithoutTheSourcesSecrets) {
    auto player = make();
    QStringList messages;
    QStringList ends;
    QObject::connect(player.get(), &EnginePlayer::engineMessage,
                     [&](const QString& level, const QString& text) { messages << level + ": " + text; });
    QObject::connect(player.get(), &EnginePlayer::fileEnded,
                     [&](EngineEndReason, const QString& text) { ends << text; });
    test::LogCapture log;
    const QString url = "http://panel.example:8080/timeshift/kullanici7/sifre9x/90/2024-03-05:20-30/1234.ts";
    QFuture<void> opened = player->open({url, {}, {}, {"kullanici7", "sifre9x", "00:1A:79:12:34:56", "bilet42"}});
    ASSERT_TRUE(test::waitUntil([&] { return engine_->commandNames().contains(e::kLoadfile); }));

    EngineEvent said;
    said.type = EngineEvent::Type::log;
    said.name = "stream";
    said.level = "error";
    said.text = "Failed to open " + url + ".";
    engine_->emitEvent(said);
    said.name = "ffmpeg";
    said.text =
        "http: redirect to http://cdn.example/hlsr/bilet42/kullanici7/sifre9x/index.m3u8 (mac "
        "00:1a:79:12:34:56) refused";
    engine_->emitEvent(said);
    EngineEvent end;
    end.type = EngineEvent::Type::endFile;
    end.entryId = engine_->lastEntryId();
    end.endReason = EngineEndReason::error;
    end.error = -13;
    end.text = "loading failed: http://panel.example:8080/kullanici7/sifre9x/1234";
    engine_->emitEvent(end);

    const QString failedOn = "Failed to open http://panel.example:8080/timeshift/***/***/90/2024-03-05:20-30/1234.ts.";
    const QString redirected = "http: redirect to http://cdn.example/hlsr/***/***/***/index.m3u8 (mac ***) refused";
    const QString endText = "loading failed: http://panel.example:8080/***/***/1234";
    EXPECT_EQ(messages, (QStringList{"error: " + failedOn, "error: " + redirected}));
    // The log holds no engine text at all, masked or not.
    EXPECT_EQ(log.warnings("oxlen.playback"), (QStringList{"engine error stream", "engine error ffmpeg"}));
    EXPECT_EQ(ends, QStringList{endText});
    ASSERT_TRUE(test::waitFor(opened));
    try {
        opened.waitForFinished();
        FAIL() << "the open succeeded";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.detail(), endText);
    }

    // A later file's messages still hide the earlier one's secrets.
    (void)player->open({"http://cdn.example/a.ts", {}, {}});
    said.text = "kullanici7 sifre9x";
    engine_->emitEvent(said);
    EXPECT_EQ(messages.last(), "error: *** ***");
}

TEST_F(EnginePlayerTest, TheEndOfAFileReadsThePositionTheEngineStoppedAt) {
    auto player = make();
    engine_->emitProperty(e::kTimePos, 3.0);
    // The end is reported before the last position (a fast rate on a busy machine).
    engine_->setValue(e::kTimePos, 4.96);
    engine_->emitProperty(e::kEofReached, true);
    ASSERT_TRUE(test::waitUntil([&] { return player->state().position == 4.96; })) << player->state().position;
    EXPECT_TRUE(player->state().completed);
    // A read that answers once the player is gone changes nothing.
    engine_->emitProperty(e::kEofReached, false);
    engine_->setValue(e::kTimePos, 1.0);
    engine_->hold(e::kTimePos);
    engine_->emitProperty(e::kEofReached, true);
    ASSERT_TRUE(engine_->holding(e::kTimePos));
    player->dispose();
    engine_->release(e::kTimePos);
    QCoreApplication::processEvents();
    EXPECT_EQ(player->state().position, 4.96);
}

TEST_F(EnginePlayerTest, TheStateFollowsTheEnginesPropertiesAndControlsWriteThem) {
    auto player = make();
    engine_->emitProperty(e::kTimePos, 3.25);
    engine_->emitProperty(e::kDuration, 5.0);
    engine_->emitProperty(e::kPause, false);
    engine_->emitProperty(e::kEofReached, true);
    engine_->emitProperty(e::kSpeed, QVariant());
    engine_->emitProperty(
        e::kTrackList,
        QVariantList{QVariantMap{{"id", 1}, {"type", "video"}, {"codec", "mpeg2video"}, {"selected", true}},
                     QVariantMap{{"id", 1}, {"type", "audio"}, {"lang", "tur"}, {"title", "Türkçe"}},
                     QVariantMap{{"id", 2}, {"type", "audio"}, {"lang", "eng"}, {"selected", true}}});
    const auto& s = player->state();
    EXPECT_DOUBLE_EQ(s.position, 3.25);
    EXPECT_DOUBLE_EQ(s.duration, 5.0);
    EXPECT_FALSE(s.paused);
    EXPECT_TRUE(s.completed);
    EXPECT_DOUBLE_EQ(s.rate, 1.0) << "an unavailable speed reads as normal";
    ASSERT_EQ(s.tracksOf("audio").size(), 2);
    EXPECT_EQ(s.tracksOf("audio")[0].title, "Türkçe");
    EXPECT_TRUE(s.tracksOf("audio")[1].selected);

    player->playOrPause();
    player->seek(-4);
    player->setRate(1.5);
    player->setVolume(80);
    player->setAudioTrack(2);
    player->setSubtitleTrack(std::nullopt);
    EXPECT_EQ(engine_->propertyWrites(e::kPause).back().value, QVariant(true));
    EXPECT_EQ(engine_->writes()[engine_->writes().size() - 5].value.toList(),
              (QVariantList{e::kSeek, 0.0, e::kAbsoluteExact}))
        << "a seek before the start goes to the start";
    EXPECT_EQ(engine_->propertyWrites(e::kSpeed).back().value, QVariant(1.5));
    EXPECT_EQ(engine_->propertyWrites(e::kAid).back().value, QVariant(qlonglong(2)));
    EXPECT_EQ(engine_->propertyWrites(e::kSid).back().value, QVariant(e::kNo));
}

TEST_F(EnginePlayerTest, TheVideoViewSwitchesTheOutputToTheRenderInterface) {
    auto player = make();
    player->attachVideoOutput();
    player->enableVideo();
    EXPECT_EQ(engine_->propertyNames(), (QStringList{e::kVo, e::kHwdec, e::kVid}));
    EXPECT_EQ(engine_->propertyWrites(e::kVo)[0].value, QVariant(e::kLibmpv));
    EXPECT_EQ(engine_->propertyWrites(e::kHwdec)[0].value, QVariant(e::kAuto));
    EXPECT_EQ(engine_->propertyWrites(e::kVid)[0].value, QVariant(e::kAuto));
    EXPECT_EQ(player->renderer(), nullptr) << "the fake has no render interface";
    // A later view: the track is given up and selected anew, since the same value alone would not.
    player->enableVideo();
    ASSERT_EQ(engine_->propertyWrites(e::kVid).size(), 3u);
    EXPECT_EQ(engine_->propertyWrites(e::kVid)[1].value, QVariant(e::kNo));
    EXPECT_EQ(engine_->propertyWrites(e::kVid)[2].value, QVariant(e::kAuto));
}

}  // namespace
}  // namespace oxlen
