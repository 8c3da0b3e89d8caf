// What the program's first frames are made of: the splash picture drawn ahead of the boot screen
// and the few pixels that build the splash's shader in the frame before, in a real Qt Quick window
// on the private display.
#include "features/shell/splash_picture.h"
#include "features/shell/splash_warmup_item.h"

#include "support/futures.h"
#include "support/screen/pixels.h"
#include "support/screen/screen_window.h"

#include <QPointer>
#include <QQuickItem>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace oxlen
