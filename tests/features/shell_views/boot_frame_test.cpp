// What the program's first frames are made of: the splash picture drawn ahead of the boot screen,
// the few pixels that build the splash's shader in the frame before, the warm-up drawn a step a
// frame under the boot screen and the drawing state kept for the frames after, in a real Qt Quick
// window on the private display.
#include "features/shell/scene_gl_defaults.h"
#include "features/shell/scene_warmup_pacer.h"
#include "features/shell/splash_picture.h"
#include "features/shell/splash_warmup_item.h"

#include "support/futures.h"
#include "support/screen/pixels.h"
#include "support/screen/screen_window.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPointer>
#include <QQuickItem>
#include <QSGRendererInterface>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace oxlen {
namespace {

TEST(SplashPicture, TheOneDrawnAheadIsTheOpaqueSplashAndIsHandedOverOnce) {
    SplashPicture::drawAhead();
    const QImage ahead = SplashPicture::take(SplashPicture::kSize);
    ASSERT_EQ(ahead.size(), SplashPicture::kSize);
    // Opaque: drawn without blending, with the SVG's own pixels.
    EXPECT_EQ(ahead.format(), QImage::Format_RGB32);
    EXPECT_TRUE(test::near(ahead.pixel(4, 1076), 0xFF05070C, 12)) << "the background";
    int light = 0;
    for (int x = 560; x < 1360; ++x) light += qGray(ahead.pixel(x, 640)) > 200 ? 1 : 0;
    EXPECT_GT(light, 20) << "the wordmark's strokes";

    // Taken, it is not held any more: a later boot screen gets a drawing of its own, the same picture.
    const QImage again = SplashPicture::take(SplashPicture::kSize);
    EXPECT_NE(again.constBits(), ahead.constBits());
    EXPECT_EQ(again, ahead);
    // Another size is drawn at that size.
    EXPECT_EQ(SplashPicture::take(QSize(960, 540)).size(), QSize(960, 540));
}

TEST(SplashWarmup, ItsPixelsAreTheWindowsColourAndItGoesAfterItsFrame) {
    test::ScreenWindow screen{QSize(400, 300)};
    screen.window().setColor(QColor::fromRgb(0x33, 0x66, 0x99));
    QQuickItem root;
    screen.put(&root);
    ASSERT_TRUE(screen.show());

    QPointer<SplashWarmupItem> warmup = new SplashWarmupItem(&root);
    const QImage frame = screen.grab();
    ASSERT_FALSE(frame.isNull());
    for (const QPoint at : {QPoint(0, 0), QPoint(1, 1), QPoint(2, 2)})
        EXPECT_EQ(frame.pixel(at), 0xFF336699u) << at.x() << "," << at.y();
    ASSERT_TRUE(screen.waitForFrames(2));
    EXPECT_TRUE(test::waitUntil([&] { return warmup.isNull(); })) << "it stays after its frame";
}

TEST(SceneWarmup, EachStepIsDrawnInAFrameOfItsOwnFromTheFirstFrameOnUntilItIsDone) {
    test::ScreenWindow screen{QSize(400, 300)};
    ASSERT_TRUE(screen.show());
    QQuickItem root;
    screen.put(&root);
    auto* pacer = new SceneWarmupPacer(&root);
    pacer->setSteps(3);
    // The step each frame draws (read while the event loop waits for the synchronisation: 'S'),
    // then that frame on the screen ('W'), in the order the render thread sees them.
    std::mutex guard;
    std::vector<std::pair<char, int>> events;
    int synced = -1;
    QObject::connect(
        &screen.window(), &QQuickWindow::afterSynchronizing, &screen.window(),
        [&] {
            std::lock_guard lock(guard);
            synced = pacer->step();
            events.emplace_back('S', synced);
        },
        Qt::DirectConnection);
    QObject::connect(
        &screen.window(), &QQuickWindow::frameSwapped, &screen.window(),
        [&] {
            std::lock_guard lock(guard);
            events.emplace_back('W', synced);
        },
        Qt::DirectConnection);

    // Nothing else asks for frames: the pacer does, one per step.
    ASSERT_TRUE(test::waitUntil([&] { return pacer->done(); })) << "it stopped at step " << pacer->step();
    EXPECT_EQ(pacer->step(), 4);
    std::lock_guard lock(guard);
    const auto first = [&](char kind, int step) {
        return std::find(events.begin(), events.end(), std::pair{kind, step});
    };
    ASSERT_NE(first('S', 0), events.end()) << "its first frame draws no step";
    for (int step = 1; step <= 3; ++step) {
        ASSERT_NE(first('W', step), events.end()) << "step " << step << " never reached the screen";
        // The next step is drawn only after a frame of this one is on the screen.
        if (step < 3) {
            ASSERT_NE(first('S', step + 1), events.end()) << "step " << step + 1;
            EXPECT_LT(first('W', step), first('S', step + 1)) << "step " << step + 1 << " came too soon";
        }
    }
    // In order: no frame draws an earlier step than the frame before.
    int previous = 0;
    for (const auto& [kind, step] : events) {
        if (kind != 'S') continue;
        EXPECT_GE(step, previous);
        previous = step;
    }
}

TEST(SceneWarmup, TheLayerShowsNothingAndEnds) {
    test::ScreenWindow screen{QSize(320, 200)};
    screen.window().setColor(QColor::fromRgb(0x33, 0x66, 0x99));
    QQuickItem* layer = screen.load(QStringLiteral("SceneWarmupLayer"));
    ASSERT_NE(layer, nullptr) << qPrintable(screen.errors());
    ASSERT_TRUE(screen.show());
    int lastChecked = 0;
    while (!layer->property("done").toBool()) {
        const int step = layer->property("step").toInt();
        if (step != lastChecked) {
            lastChecked = step;
            const QImage frame = screen.grab();
            ASSERT_FALSE(frame.isNull());
            int others = 0;
            for (int y = 0; y < frame.height(); y += 3)
                for (int x = 0; x < frame.width(); x += 3) others += frame.pixel(x, y) == 0xFF336699u ? 0 : 1;
            EXPECT_EQ(others, 0) << "step " << step << " shows";
            EXPECT_EQ(frame.pixel(0, 0), 0xFF336699u) << "step " << step;
        }
        ASSERT_TRUE(screen.waitForFrames(1)) << "stopped at step " << step;
    }
    EXPECT_GE(lastChecked, 1);
}

TEST(SceneGlDefaults, EachFramesPassDrawsWithDitheringAndTheDefaultBlendFactorsWhateverWasLeft) {
    test::ScreenWindow screen{QSize(200, 150)};
    QQuickItem root;
    screen.put(&root);
    ASSERT_TRUE(screen.show());
    if (screen.window().rendererInterface()->graphicsApi() != QSGRendererInterface::OpenGL)
        GTEST_SKIP() << "the window does not draw with OpenGL";
    SceneGlDefaults::keep(screen.window());
    SceneGlDefaults::keep(screen.window());
    EXPECT_EQ(screen.window().findChildren<SceneGlDefaults*>().size(), 1) << "one keeper a window";

    // What a video engine leaves behind before the frame's own drawing.
    QObject::connect(
        &screen.window(), &QQuickWindow::beforeRendering, &screen.window(),
        [] {
            QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
            gl->glDisable(GL_DITHER);
            gl->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        },
        Qt::DirectConnection);
    std::atomic<int> passes = 0;
    std::atomic<bool> dithering = true;
    std::atomic<int> source = GL_ONE;
    std::atomic<int> destination = GL_ZERO;
    // Connected after the keeper: sees the state the pass's commands run with.
    QObject::connect(
        &screen.window(), &QQuickWindow::beforeRenderPassRecording, &screen.window(),
        [&] {
            QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
            GLint value = 0;
            gl->glGetIntegerv(GL_BLEND_SRC_RGB, &value);
            if (value != GL_ONE) source = value;
            gl->glGetIntegerv(GL_BLEND_DST_RGB, &value);
            if (value != GL_ZERO) destination = value;
            if (!gl->glIsEnabled(GL_DITHER)) dithering = false;
            ++passes;
        },
        Qt::DirectConnection);
    ASSERT_TRUE(screen.waitForFrames(3));
    EXPECT_GE(passes.load(), 2);
    EXPECT_TRUE(dithering.load());
    EXPECT_EQ(source.load(), GL_ONE);
    EXPECT_EQ(destination.load(), GL_ZERO);
}

}  // namespace
}  // namespace oxlen
