// The video view under a real X display: real libmpv draws the generated clip's test pattern.
#include "features/player/engine_video_view.h"
#include "features/player/pip_interaction_gate.h"

#include "core/services/playback/engine_names.h"

#include "support/manual_time.h"
#include "support/qstring_printer.h"
#include "support/test_clip.h"
#include "support/wait.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace oxlen {
namespace {

namespace e = engine;
using namespace std::chrono_literals;

// Plays a generated clip through the real engine into the video view and checks the drawn picture,
// the closing of view and player in either order, and the wait for a surface. SetUp makes the
// player and each test makes its own view on it, which playShown brings to the point where frames
// are drawn. The views are locals, so they are gone before TearDown disposes the player. The last
// test needs no engine: it covers the gate that hides a widget by a flag.
class EngineVideoViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::testClip().ok) << test::testClip().error.toStdString();
        EngineCreation creation;
        creation.cacheDir = cache_.filePath(QStringLiteral("engine"));
        // Sound goes to the null output, so no audio device is needed.
        creation.extraOptions = {{e::kAo, e::kNull}};
        player_ =
            EnginePlayer::forDevice(PlayerEngineConfig::forDevice(false), EnginePlayer::mpvEngineFactory(), creation);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, and a missing clip stops
        // SetUp before the player is made.
        if (player_) {
            EXPECT_TRUE(test::waitFor(player_->dispose(), 20s));
        }
    }
    // Shows the view and plays the clip until frames have been drawn.
    void playShown(EngineVideoView& view) {
        view.resize(320, 240);
        view.show();
        // The clip is opened only once the view can draw, so its first frames have somewhere to
        // go.
        ASSERT_TRUE(test::waitUntil([&] { return view.rendererAttached(); }, 10s)) << "no render context";
        QFuture<void> opened = player_->open({test::testClip().tsFile, {}, std::nullopt});
        ASSERT_TRUE(test::waitFor(opened, 20s));
        // The wait above only tells that the future finished; this call rethrows an error stored
        // in it.
        ASSERT_NO_THROW(opened.waitForFinished());
        ASSERT_TRUE(test::waitUntil([&] { return view.framesDrawn() > 5 && player_->state().position > 0.5; }, 20s))
            << "frames " << view.framesDrawn() << " at " << player_->state().position;
    }

    // Declared before the player and so destroyed after it: the engine's cache folder outlasts the
    // engine.
    QTemporaryDir cache_;
    std::unique_ptr<EnginePlayer> player_;
};

// Share of pixels with strong colour: the test pattern is mostly saturated bars, a black or
// grey picture has none.
double colourfulShare(const QImage& image) {
    // Samples every fourth pixel both ways: a picture of 320 by 240 gives 80 times 60, or 4800
    // samples, and a share of 0.3 is 1440 of them. The division below needs sides of at least 4
    // pixels and is exact for multiples of 4.
    int colourful = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            if (QColor(image.pixel(x, y)).hsvSaturation() > 150 && QColor(image.pixel(x, y)).value() > 80) ++colourful;
    return double(colourful) / ((image.height() / 4) * (image.width() / 4));
}

TEST_F(EngineVideoViewTest, DrawsTheClipsTestPattern) {
    auto view = fullPlayerVideo(*player_);
    playShown(*view);
    EXPECT_EQ(player_->state().tracksOf(e::kTrackVideo).size(), 1);
    EXPECT_TRUE(player_->state().tracksOf(e::kTrackVideo)[0].selected) << "video decoding is on once attached";
    EXPECT_EQ(view->sizeHint(), QSize(320, 240)) << "the video's own size";
    // Paused first, so that playback does not move on while the picture is taken.
    ASSERT_TRUE(test::waitFor(player_->pause()));
    const QImage frame = view->grabFramebuffer();
    ASSERT_FALSE(frame.isNull());
    // Saving an image does not create missing folders.
    QDir().mkpath(QStringLiteral(OXLEN_SCREENSHOT_DIR));
    const QString path = QStringLiteral(OXLEN_SCREENSHOT_DIR "/video_view.png");
    EXPECT_TRUE(frame.save(path));
    std::printf("screenshot: %s\n", qPrintable(path));
    EXPECT_GT(colourfulShare(frame), 0.3) << "the frame does not show the test pattern";
}

TEST_F(EngineVideoViewTest, DisposingThePlayerUnderAShownViewFreesTheRenderStateFirst) {
    auto view = fullPlayerVideo(*player_);
    playShown(*view);
    QFuture<void> gone = releasePlayer(*player_, view.get());
    // Checked before the future is awaited: the renderer has to be detached by the time the call
    // returns, because libmpv wants its render context freed before the player is destroyed.
    EXPECT_FALSE(view->rendererAttached());
    ASSERT_TRUE(test::waitFor(gone, 20s));
    // The view still paints (black) without an engine.
    view->update();
    // An update only schedules a repaint; the event loop has to run for it to happen.
    test::spin(50ms);
    EXPECT_FALSE(view->grabFramebuffer().isNull());
    view.reset();
}

TEST_F(EngineVideoViewTest, AViewClosedBeforeItsPlayerLeavesThePlayerPlaying) {
    auto view = fullPlayerVideo(*player_);
    playShown(*view);
    view.reset();
    // Read after the view is gone, so the further 0.3 seconds must be played without it.
    const double at = player_->state().position;
    ASSERT_TRUE(test::waitUntil([&] { return player_->state().position > at + 0.3; }, 10s));
}

TEST_F(EngineVideoViewTest, TheSurfaceWaitEndsWhenTheViewIsReadyOrAtItsLimit) {
    test::ManualTimers timers;
    auto hidden = fullPlayerVideo(*player_);
    QFuture<void> never = waitForVideoSurface(*hidden, timers);
    EXPECT_EQ(timers.armedDelays(), std::vector<int>{20000});
    // One millisecond short of the limit the wait is still open, and at exactly 20000 it ends.
    timers.advance(std::chrono::milliseconds(19999));
    EXPECT_FALSE(never.isFinished());
    timers.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(never.isFinished());
    try {
        never.waitForFinished();
        FAIL() << "a view never shown became ready";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.code(), "videoSurfaceTimeout");
        EXPECT_EQ(error.detail(), "Platform readiness timeout");
    }

    // The same view can be waited for again after a timeout. Destroying it ends this wait at once
    // with an error, and the timer is disarmed with it.
    QFuture<void> gone = waitForVideoSurface(*hidden, timers);
    hidden.reset();
    ASSERT_TRUE(gone.isFinished());
    EXPECT_THROW(gone.waitForFinished(), EngineError);
    EXPECT_EQ(timers.armedCount(), 0);

    auto shown = fullPlayerVideo(*player_);
    // Begun before the view is shown, so this takes the waiting path; the last check in this test
    // takes the immediate one.
    QFuture<void> ready = waitForVideoSurface(*shown, timers);
    shown->resize(160, 120);
    shown->show();
    ASSERT_TRUE(test::waitFor(ready, 10s)) << "no timer moves here: only the view can end the wait";
    EXPECT_NO_THROW(ready.waitForFinished());
    EXPECT_EQ(timers.armedCount(), 0);
    EXPECT_TRUE(waitForVideoSurface(*shown, timers).isFinished()) << "a ready view answers at once";
}

TEST(PipInteractionGate, KeepsTheChildOffstageWhileTheFlagIsSet) {
    ObservableFlag hidden(false);
    auto* field = new QLineEdit;
    PipInteractionGate gate(hidden, field);
    gate.show();
    field->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return field->isVisible(); }));
    hidden.setValue(true);
    EXPECT_FALSE(field->isVisible());
    EXPECT_FALSE(field->hasFocus());
    // Changed while hidden and read after the return, which shows that the same field comes back
    // with its content.
    field->setText("kept");
    hidden.setValue(false);
    EXPECT_TRUE(field->isVisible());
    EXPECT_EQ(field->text(), "kept");
}

}  // namespace
}  // namespace oxlen
