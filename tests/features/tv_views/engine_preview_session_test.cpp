// The preview's engine session over a scripted engine: it starts muted, and an open whose video
// item is not on screen within 10 s fails without loading the stream.
#include "features/tv/engine_preview_session.h"

#include "core/services/playback/engine_names.h"
#include "support/fake_media_engine.h"
#include "support/futures.h"
#include "support/manual_time.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace oxlen {
namespace {

using namespace std::chrono_literals;

TEST(LivePreview, AnEngineSessionWhoseVideoIsNotShownWithinTenSecondsFailsItsOpen) {
    test::ManualTimers timers;
    QTemporaryDir cache;
    EngineCreation creation;
    creation.cacheDir = cache.path();
    // Borrowed: the session owns the engine, so this pointer is good only while the session lives.
    test::FakeMediaEngine* engine = nullptr;
    EnginePreviewSession session(
        timers,
        [&engine]() -> std::unique_ptr<MediaEngine> {
            auto made = std::make_unique<test::FakeMediaEngine>();
            engine = made.get();
            return made;
        },
        creation);
    // The engine is made in the session's constructor, so its writes can be read before open().
    // Exactly one volume write, 0, is expected by then.
    ASSERT_TRUE(engine);
    QStringList volumes;
    for (const auto& write : engine->writes())
        if (write.kind == test::FakeMediaEngine::Write::Kind::option && write.name == engine::kVolume)
            volumes << write.value.toString();
    EXPECT_EQ(volumes, QStringList{"0"}) << "made muted";

    QFuture<void> opened = session.open(QStringLiteral("http://127.0.0.1:9/live.ts"), {});
    timers.advance(9999ms);
    // Real time for pending events to run, so an open that failed too early would show up here, at
    // 9999 of the 10000 ms.
    test::spin(20ms);
    EXPECT_FALSE(opened.isFinished());
    timers.advance(1ms);
    ASSERT_TRUE(test::waitFor(opened));
    bool failed = false;
    try {
        // Waiting on a failed future rethrows its stored exception, which tells a failure from a
        // normal finish.
        opened.waitForFinished();
    } catch (...) {
        failed = true;
    }
    EXPECT_TRUE(failed);
    EXPECT_FALSE(engine->commandNames().contains(engine::kLoadfile)) << "nothing is loaded";
    // Manual time stays put from here on, so the disposal has to complete without a timer firing;
    // the 10 s are the test's own limit.
    EXPECT_TRUE(test::waitFor(session.dispose(), 10s));
}

}  // namespace
}  // namespace oxlen
