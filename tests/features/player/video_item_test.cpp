// The video item in a real Qt Quick window on the private display: real libmpv draws the generated
// clip's test pattern on the window's render thread.
#include "features/player/video_item.h"

#include "core/services/playback/engine_names.h"

#include "support/futures.h"
#include "support/manual_time.h"
#include "support/qstring_printer.h"
#include "support/screen/screen_window.h"
#include "support/test_clip.h"

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace oxlen::player_test {
namespace {

namespace e = engine;
using namespace std::chrono_literals;
using test::ScreenWindow;

// Each test gets a fresh engine player and attaches its own video items to it. Items are locals of
// the test body, so they are gone before TearDown disposes the player.
class VideoItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::testClip().ok) << test::testClip().error.toStdString();
        EngineCreation creation;
        creation.cacheDir = cache_.filePath(QStringLiteral("engine"));
        // Sound goes to mpv's null output, so the tests need no sound device while the playback
        // position still advances.
        creation.extraOptions = {{e::kAo, e::kNull}};
        player_ =
            EnginePlayer::forDevice(PlayerEngineConfig::forDevice(false), EnginePlayer::mpvEngineFactory(), creation);
    }
    void TearDown() override {
        // googletest runs TearDown even after a fatal failure in SetUp, so the player may never
        // have been made.
        if (player_) {
            // A test may already have released the player, so disposing it a second time must also
            // give a future that finishes.
            EXPECT_TRUE(test::waitFor(player_->dispose(), 20s));
        }
    }
    // Shows the item in the window and plays the clip until frames are on the screen.
    void playShown(ScreenWindow& window, oxlen::VideoItem& item) {
        // An item without a size has no area to draw in, so the size is set before waiting for its
        // renderer.
        item.setSize(QSizeF(320, 240));
        window.put(&item);
        ASSERT_TRUE(window.show());
        ASSERT_TRUE(test::waitUntil([&] { return item.rendererAttached(); }, 10s)) << "no render context";
        // The clip is opened only once the render context exists, so its first pictures have
        // somewhere to go.
        QFuture<void> opened = player_->open({test::testClip().tsFile, {}, std::nullopt});
        ASSERT_TRUE(test::waitFor(opened, 20s));
        // waitFor only tells that the future ended; waitForFinished rethrows the error of an open
        // that failed.
        ASSERT_NO_THROW(opened.waitForFinished());
        // Both conditions are needed: the frame count proves the window shows pictures, the
        // position proves that playback moves on.
        ASSERT_TRUE(test::waitUntil([&] { return item.framesPresented() > 5 && player_->state().position > 0.5; }, 20s))
            << "frames " << item.framesDrawn() << " drawn, " << item.framesPresented() << " shown at "
            << player_->state().position;
    }

    // Declared before the player, so it is destroyed after it and the engine's cache directory
    // outlives the engine.
    QTemporaryDir cache_;
    std::unique_ptr<EnginePlayer> player_;
};

// Share of pixels with strong colour: the test pattern is mostly saturated bars, a black or
// grey picture has none.
double colourfulShare(const QImage& image) {
    int colourful = 0;
    // Every fourth pixel in both directions is enough: a 320x240 picture gives 80 x 60 = 4800
    // samples. The brightness test drops near-black pixels, which can still be fully saturated:
    // RGB (10, 0, 0) has saturation 255 but value 10.
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            if (QColor(image.pixel(x, y)).hsvSaturation() > 150 && QColor(image.pixel(x, y)).value() > 80) ++colourful;
    return double(colourful) / ((image.height() / 4) * (image.width() / 4));
}

// The pattern's colour band runs across its lower part; above it, at the left edge, is a black
// bar. Upside down, the two swap places.
bool upright(const QImage& image) {
    // The two sample rows mirror each other. At 320x240 both points lie at x = 16, the band at y =
    // 194 and the bar at y = 45, and 239 - 194 = 45. A flipped picture therefore puts the coloured
    // band where black is expected.
    const QColor band(image.pixel(image.width() / 20, image.height() * 81 / 100));
    const QColor bar(image.pixel(image.width() / 20, image.height() * 19 / 100));
    return band.hsvSaturation() > 150 && band.value() > 80 && bar.value() < 40;
}

TEST_F(VideoItemTest, DrawsTheClipsTestPatternUpright) {
    ScreenWindow window(QSize(320, 240));
    auto item = fullPlayerVideo(*player_);
    playShown(window, *item);
    EXPECT_EQ(player_->state().tracksOf(e::kTrackVideo).size(), 1);
    EXPECT_TRUE(player_->state().tracksOf(e::kTrackVideo)[0].selected) << "video decoding is on once attached";
    EXPECT_EQ(QSizeF(item->implicitWidth(), item->implicitHeight()), QSizeF(320, 240)) << "the video's own size";
    // Paused first, so the grab and the checks work on a picture that stands still.
    ASSERT_TRUE(test::waitFor(player_->pause()));
    const QImage frame = test::itemImage(window.grab(), item.get());
    ScreenWindow::screenshot(QStringLiteral("video_item"), frame);
    EXPECT_GT(colourfulShare(frame), 0.3) << "the frame does not show the test pattern";
    EXPECT_TRUE(upright(frame)) << "the picture is upside down";
}

TEST_F(VideoItemTest, ShowsThroughATranslucentOverlayAbove) {
    ScreenWindow window(QSize(320, 240));
    // Later siblings are painted over earlier ones, so the rectangle covers whatever is put into
    // the slot. Its alpha 0x80 lets 127/255 of the light through.
    ASSERT_TRUE(
        window.loadText("import QtQuick\n"
                        "Item {\n"
                        "  Item { objectName: 'slot'; anchors.fill: parent }\n"
                        "  Rectangle { anchors.fill: parent; color: '#80000000' }\n"
                        "}\n"))
        << window.errors().toStdString();
    ASSERT_TRUE(window.show());
    auto item = fullPlayerVideo(*player_);
    item->setParentItem(test::findItem(window.content(), QStringLiteral("slot")));
    item->setSize(QSizeF(320, 240));
    ASSERT_TRUE(test::waitUntil([&] { return item->rendererAttached(); }, 10s));
    ASSERT_TRUE(test::waitFor(player_->open({test::testClip().tsFile, {}, std::nullopt}), 20s));
    ASSERT_TRUE(test::waitUntil([&] { return item->framesPresented() > 5; }, 20s));
    ASSERT_TRUE(test::waitFor(player_->pause()));
    const QImage frame = test::itemImage(window.grab(), item.get());
    // Darkening scales red, green and blue alike, so saturation stays as it was; only the value
    // limit of 80 now needs about 160 in the source.
    ScreenWindow::screenshot(QStringLiteral("video_item_overlay"), frame);
    // Half the light of the pattern comes through: its colours at half their brightness.
    EXPECT_GT(colourfulShare(frame), 0.3);
    int brightest = 0;
    for (int y = 0; y < frame.height(); y += 4)
        for (int x = 0; x < frame.width(); x += 4) brightest = std::max(brightest, QColor(frame.pixel(x, y)).value());
    // A full channel of 255 comes out near 127. Above 140 the overlay would not be darkening the
    // video; below 100 too little of it would come through.
    EXPECT_GT(brightest, 100);
    EXPECT_LT(brightest, 140);
    EXPECT_TRUE(upright(frame));
}

TEST_F(VideoItemTest, DisposingThePlayerUnderAShownItemFreesTheRenderStateFirst) {
    ScreenWindow window(QSize(320, 240));
    auto item = fullPlayerVideo(*player_);
    playShown(window, *item);
    // The item reports its renderer detached as soon as the call returns, while the engine's end
    // is waited for separately through the future.
    QFuture<void> gone = releasePlayer(*player_, item.get());
    EXPECT_FALSE(item->rendererAttached());
    ASSERT_TRUE(test::waitFor(gone, 20s)) << "the engine ends once the render thread has let go";
    // The item still draws (black) without an engine.
    ASSERT_TRUE(window.waitForFrames(2));
    const QImage frame = test::itemImage(window.grab(), item.get());
    EXPECT_EQ(colourfulShare(frame), 0.0);
    // A zero colour share would also fit a grey or white picture, so the centre pixel must be
    // exactly black.
    EXPECT_EQ(QColor(frame.pixel(frame.width() / 2, frame.height() / 2)), QColor(Qt::black));
}

TEST_F(VideoItemTest, AnItemGoneBeforeItsPlayerLeavesThePlayerPlaying) {
    ScreenWindow window(QSize(320, 240));
    auto item = fullPlayerVideo(*player_);
    playShown(window, *item);
    // Only the item goes; the window stays open and the player is not told to stop.
    item.reset();
    ASSERT_TRUE(window.waitForFrames(1));
    const double at = player_->state().position;
    ASSERT_TRUE(test::waitUntil([&] { return player_->state().position > at + 0.3; }, 10s));
    // A new item for the same player draws again once the old render context is gone.
    auto next = fullPlayerVideo(*player_);
    next->setSize(QSizeF(320, 240));
    window.put(next.get());
    // On failure the message tells a missing render context from a video track that was not
    // selected again; -1 means there is no video track at all.
    ASSERT_TRUE(test::waitUntil([&] { return next->framesPresented() > 2; }, 20s))
        << next->framesPresented() << " attached " << next->rendererAttached() << " video selected "
        << (player_->state().tracksOf(e::kTrackVideo).isEmpty()
                ? -1
                : int(player_->state().tracksOf(e::kTrackVideo)[0].selected));
}

TEST_F(VideoItemTest, GoesOnDrawingAfterItsWindowWasHidden) {
    ScreenWindow window(QSize(320, 240));
    auto item = fullPlayerVideo(*player_);
    playShown(window, *item);
    // The render thread takes no news while the window is off the screen: they wait for the next
    // synchronisation.
    window.window().hide();
    // The position must advance while the window is hidden, so playback itself does not depend on
    // drawing.
    const double at = player_->state().position;
    ASSERT_TRUE(test::waitUntil([&] { return player_->state().position > at + 0.3; }, 10s));
    ASSERT_TRUE(window.show());
    // Counted after the window is back, so frames shown earlier cannot satisfy the wait: from 40,
    // the count must pass 45.
    const int presented = item->framesPresented();
    ASSERT_TRUE(test::waitUntil([&] { return item->framesPresented() > presented + 5; }, 20s))
        << "no frames after the window came back";
    ASSERT_TRUE(test::waitFor(player_->pause()));
    const QImage frame = test::itemImage(window.grab(), item.get());
    EXPECT_GT(colourfulShare(frame), 0.3);
    EXPECT_TRUE(upright(frame));
}

TEST_F(VideoItemTest, ThePlayerEndsAfterItsItemsWindowIsGone) {
    // Held by pointer so that the window can be destroyed while the item and player still live,
    // the reverse of the other tests' order.
    auto window = std::make_unique<ScreenWindow>(QSize(320, 240));
    auto item = fullPlayerVideo(*player_);
    playShown(*window, *item);
    // The window's scene graph goes with it, and the renderer with its render context.
    window.reset();
    // Releasing must finish although no window is left to run a render thread for the item.
    ASSERT_TRUE(test::waitFor(releasePlayer(*player_, item.get()), 20s));
    item.reset();
}

TEST_F(VideoItemTest, TheSurfaceWaitEndsWhenTheItemIsReadyOrAtItsLimit) {
    // Time moves only through advance, so the limit is checked to the millisecond without a real
    // wait: pending at 19999, ended at 20000.
    test::ManualTimers timers;
    auto hidden = fullPlayerVideo(*player_);
    QFuture<void> never = waitForVideoSurface(*hidden, timers);
    EXPECT_EQ(timers.armedDelays(), std::vector<int>{20000});
    timers.advance(std::chrono::milliseconds(19999));
    EXPECT_FALSE(never.isFinished());
    timers.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(never.isFinished());
    try {
        // The future finishes with an exception, which is rethrown here; reaching the next line
        // means the wait wrongly succeeded.
        never.waitForFinished();
        FAIL() << "an item never shown became ready";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.code(), "videoSurfaceTimeout");
        EXPECT_EQ(error.detail(), "Platform readiness timeout");
    }

    QFuture<void> gone = waitForVideoSurface(*hidden, timers);
    hidden.reset();
    // Destroying the item ends the wait within the reset itself, with no turn of the event loop,
    // and the limit's timer is disarmed too.
    ASSERT_TRUE(gone.isFinished());
    EXPECT_THROW(gone.waitForFinished(), EngineError);
    EXPECT_EQ(timers.armedCount(), 0);

    ScreenWindow window(QSize(160, 120));
    auto shown = fullPlayerVideo(*player_);
    // The wait begins before the item has a window, so it must notice the item becoming ready
    // later.
    QFuture<void> ready = waitForVideoSurface(*shown, timers);
    window.put(shown.get());
    ASSERT_TRUE(window.show());
    ASSERT_TRUE(test::waitFor(ready, 10s)) << "no timer moves here: only the item can end the wait";
    EXPECT_NO_THROW(ready.waitForFinished());
    EXPECT_EQ(timers.armedCount(), 0);
    EXPECT_TRUE(waitForVideoSurface(*shown, timers).isFinished()) << "a ready item answers at once";
}

}  // namespace
}  // namespace oxlen::player_test
