// The common controls' logic: the shared shimmer, the paced loop of the spinners, the artwork
// lookup and file view over the real artwork cache, and the pressable area.
#include "ui/design/artwork_image.h"
#include "ui/design/artwork_lookup.h"
#include "ui/design/cached_artwork.h"
#include "ui/design/cached_artwork_identity.h"
#include "ui/design/paced_loop.h"
#include "ui/design/pressable_area.h"
#include "ui/design/shared_shimmer.h"
#include "ui/design/ui_environment.h"
#include "ui/qml_module.h"

#include "core/services/storage/image_cache_fixture.h"
#include "core/services/storage/image_fixture.h"
#include "support/manual_frames.h"
#include "support/qstring_printer.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <memory>

namespace oxlen {
namespace {

using namespace std::chrono_literals;

TEST(CommonControls, OneShimmerRunsWhileAnySkeletonHoldsIt) {
    test::ManualFrameTickers frames;
    SharedShimmer shimmer(&frames);
    EXPECT_EQ(shimmer.position(), -1.0);
    EXPECT_FALSE(shimmer.isTicking());

    auto first = std::make_unique<ShimmerHold>(shimmer);
    auto second = std::make_unique<ShimmerHold>(shimmer);
    first->setActive(true);
    second->setActive(true);
    EXPECT_EQ(shimmer.holders(), 2);
    EXPECT_EQ(frames.startCount(), 1);  // one ticker for both
    frames.frame(600ms);
    EXPECT_DOUBLE_EQ(shimmer.position(), 0.5);  // half way through the cycle: ease-in-out gives 0.5

    // Taking twice or giving back twice counts once.
    second->setActive(true);
    EXPECT_EQ(shimmer.holders(), 2);
    first.reset();
    EXPECT_EQ(shimmer.holders(), 1);
    EXPECT_TRUE(shimmer.isTicking());
    second->setActive(false);
    second->setActive(false);
    EXPECT_EQ(shimmer.holders(), 0);
    EXPECT_FALSE(shimmer.isTicking());
    EXPECT_EQ(frames.activeCount(), 0);

    // A new skeleton starts it again from the rest position.
    second->setActive(true);
    EXPECT_EQ(shimmer.position(), -1.0);
    EXPECT_EQ(frames.startCount(), 2);
    frames.frame(300ms);
    EXPECT_GT(shimmer.position(), -1.0);
    EXPECT_LT(shimmer.position(), 0.5);
    second.reset();
    EXPECT_FALSE(shimmer.isTicking());

    // The sweep: -1 to 2 over 1.2 s, then over again.
    EXPECT_DOUBLE_EQ(SharedShimmer::positionAt(0ms), -1.0);
    EXPECT_DOUBLE_EQ(SharedShimmer::positionAt(600ms), 0.5);
    EXPECT_NEAR(SharedShimmer::positionAt(1199ms), 2.0, 1e-3);
    EXPECT_DOUBLE_EQ(SharedShimmer::positionAt(1200ms), -1.0);
    EXPECT_DOUBLE_EQ(SharedShimmer::positionAt(1800ms), 0.5);
    EXPECT_LT(SharedShimmer::positionAt(150ms) + 1.0, 3.0 * 0.125);  // slow at the start
}

// A spinner's turn in QML: it steps on the paced tickers, each step at the angle its time since
// the start gives (a late step catches up, a long one wraps), and it runs only while asked. The
// shimmer takes the same tickers.
TEST(CommonControls, SpinnersAndTheShimmerLoopOnThePacedTickersWhileRunning) {
    test::ManualFrameTickers paced;
    test::ManualFrameTickers frames;
    UiEnvironment::Override environment(nullptr, &frames, nullptr, nullptr, &paced);
    QQmlEngine engine;
    addQmlModuleImportPath(engine);
    QQmlComponent component(&engine);
    component.setData(
        "import QtQml\nimport Oxlen\n"
        "QtObject {\n"
        "    property real angle: -1\n"
        "    property bool spinning: false\n"
        "    PacedLoop on angle { duration: 900; from: 0; to: 360; running: spinning }\n"
        "}\n",
        QUrl());
    std::unique_ptr<QObject> spinner(component.create());
    ASSERT_TRUE(spinner) << component.errorString().toStdString();
    const auto angle = [&] { return spinner->property("angle").toDouble(); };

    EXPECT_EQ(angle(), -1.0);
    EXPECT_EQ(paced.activeCount(), 0);  // not asked: no ticker, no repaints

    spinner->setProperty("spinning", true);
    EXPECT_EQ(angle(), 0.0);
    EXPECT_EQ(paced.activeCount(), 1);
    EXPECT_EQ(frames.startCount(), 0);  // never on the every-frame tickers
    paced.frame(225ms);
    EXPECT_DOUBLE_EQ(angle(), 90.0);
    paced.frame(675ms);  // one whole turn
    EXPECT_DOUBLE_EQ(angle(), 0.0);
    paced.frame(1000ms);  // a late step: where the time says, 1.9 s in
    EXPECT_DOUBLE_EQ(angle(), 40.0);

    spinner->setProperty("spinning", false);
    EXPECT_EQ(paced.activeCount(), 0);
    paced.frame(100ms);
    EXPECT_DOUBLE_EQ(angle(), 40.0);  // stopped where it stood

    spinner->setProperty("spinning", true);
    EXPECT_EQ(angle(), 0.0);  // a new start turns from the start
    paced.frame(450ms);
    EXPECT_DOUBLE_EQ(angle(), 180.0);
    spinner.reset();
    EXPECT_EQ(paced.activeCount(), 0);

    // The skeletons' shimmer loops on the same pace.
    SharedShimmer shimmer(nullptr);
    ShimmerHold hold(shimmer);
    hold.setActive(true);
    EXPECT_EQ(paced.activeCount(), 1);
    EXPECT_EQ(frames.activeCount(), 0);
    paced.frame(600ms);
    EXPECT_DOUBLE_EQ(shimmer.position(), 0.5);
}

QImage gradientImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(255 * x / width, 255 * y / height, 128));
    return image;
}

TEST(CommonControls, ArtworkIsDecodedAtItsWidthAndGetsItsCornersInThePixels) {
    QTemporaryDir dir;
    const QString png = dir.filePath("poster.png");
    ASSERT_TRUE(gradientImage(400, 600).save(png));
    EXPECT_EQ(decodeArtwork(png, 112).size(), QSize(112, 168));
    EXPECT_EQ(decodeArtwork(png, 800).size(), QSize(400, 600));  // never larger than the file
    EXPECT_EQ(decodeArtwork(png, 0).size(), QSize(400, 600));
    const QString garbage = dir.filePath("broken.png");
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not an image at all");
    }
    EXPECT_TRUE(decodeArtwork(garbage, 100).isNull());
    EXPECT_TRUE(decodeArtwork(dir.filePath("missing.png"), 100).isNull());

    const QImage picture = gradientImage(200, 100);
    // Cover: the box filled, the corners cut round, the left edge of the picture shown when
    // aligned left.
    const QImage cover = composeArtwork(picture, QSize(100, 100), ArtworkFit::Cover, Qt::AlignLeft, 12);
    ASSERT_EQ(cover.size(), QSize(100, 100));
    EXPECT_EQ(qAlpha(cover.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(cover.pixel(99, 99)), 0);
    EXPECT_EQ(qAlpha(cover.pixel(50, 50)), 255);
    EXPECT_EQ(qAlpha(cover.pixel(12, 0)), 255);  // the straight edge after the corner
    EXPECT_LT(qRed(cover.pixel(2, 50)), 10);     // the picture's left end
    const QImage centred = composeArtwork(picture, QSize(100, 100), ArtworkFit::Cover, Qt::AlignCenter, 0);
    EXPECT_NEAR(qRed(centred.pixel(50, 50)), 127, 3);
    EXPECT_EQ(qAlpha(centred.pixel(0, 0)), 255);
    // Contain: bars above and below stay clear.
    const QImage contain = composeArtwork(picture, QSize(100, 100), ArtworkFit::Contain, Qt::AlignCenter, 8);
    EXPECT_EQ(qAlpha(contain.pixel(50, 10)), 0);
    EXPECT_EQ(qAlpha(contain.pixel(50, 50)), 255);
    // Fill stretches.
    const QImage fill = composeArtwork(picture, QSize(50, 80), ArtworkFit::Fill, Qt::AlignCenter, 0);
    EXPECT_EQ(qAlpha(fill.pixel(0, 79)), 255);
    EXPECT_TRUE(composeArtwork(picture, QSize(0, 10), ArtworkFit::Cover, Qt::AlignCenter, 0).isNull());
}

class CommonControlsArtwork : public test::ImageCacheFixture {
protected:
    void SetUp() override {
        png = test::encodedImage("PNG", 60, 90);
        server.route("/poster.png", 200, png, {{"Content-Type", "image/png"}});
        url = urlOf("/poster.png");
    }
    QByteArray png;
    QString url;
};

TEST_F(CommonControlsArtwork, TheLookupAsksTheCacheOnlyForAUrl) {
    ArtworkLookup lookup;
    lookup.setCache(cache.get());
    EXPECT_EQ(lookup.status(), ArtworkLookup::Status::Missing);
    lookup.setUrl(QStringLiteral("   "));
    EXPECT_EQ(lookup.status(), ArtworkLookup::Status::Missing);
    EXPECT_EQ(lookup.asked(), 0);
    EXPECT_EQ(server.totalRequests(), 0);

    lookup.setUrl(url);
    EXPECT_EQ(lookup.status(), ArtworkLookup::Status::Waiting);
    ASSERT_TRUE(test::waitUntil([&] { return lookup.status() != ArtworkLookup::Status::Waiting; }));
    EXPECT_EQ(lookup.status(), ArtworkLookup::Status::Found);
    EXPECT_EQ(readFile(lookup.file()), png);

    lookup.setUrl(urlOf("/missing.png"));
    ASSERT_TRUE(test::waitUntil([&] { return lookup.status() != ArtworkLookup::Status::Waiting; }));
    EXPECT_EQ(lookup.status(), ArtworkLookup::Status::Missing);
    EXPECT_TRUE(lookup.file().isEmpty());

    // A URL changed while waiting: the earlier answer is dropped.
    server.route("/other.png", 200, test::encodedImage("PNG", 10, 10), {{"Content-Type", "image/png"}});
    lookup.setUrl(urlOf("/other.png"));
    lookup.setUrl(QString());
    EXPECT_EQ(lookup.status(), ArtworkLookup::Status::Missing);
    ASSERT_TRUE(test::waitUntil([&] { return server.requestCount("/other.png") == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(lookup.status(), ArtworkLookup::Status::Missing);
}

TEST_F(CommonControlsArtwork, AFileThatDoesNotDecodeShowsTheFallbackAndIsEvictedOnce) {
    const ImageCacheService::Lookup file = loadNow(url);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(server.requestCount("/poster.png"), 1);

    CachedArtwork good;
    good.setCache(cache.get());
    good.setSize(QSizeF(40, 60));
    good.setRadius(6);
    good.setFile(*file);
    good.setUrl(url);
    ASSERT_TRUE(test::waitUntil([&] { return good.status() != CachedArtwork::Status::Decoding; }));
    EXPECT_EQ(good.status(), CachedArtwork::Status::Ready);
    EXPECT_EQ(good.composed().size(), QSize(40, 60));
    EXPECT_EQ(qAlpha(good.composed().pixel(0, 0)), 0);

    // The file is damaged on disk: the view fails, and the cache forgets the entry once.
    writeFile(*file, "this is no longer an image");
    CachedArtwork broken;
    broken.setCache(cache.get());
    broken.setSize(QSizeF(40, 60));
    broken.setUrl(url);
    int evictedAtFailure = -1;
    QObject::connect(&broken, &CachedArtwork::statusChanged, [&] {
        if (broken.status() == CachedArtwork::Status::Failed) evictedAtFailure = broken.evictionsAsked();
    });
    broken.setFile(*file);
    ASSERT_TRUE(test::waitUntil([&] { return broken.status() != CachedArtwork::Status::Decoding; }));
    EXPECT_EQ(broken.status(), CachedArtwork::Status::Failed);
    EXPECT_EQ(evictedAtFailure, 0);  // after the next frame, not at once
    ASSERT_TRUE(test::waitUntil([&] { return broken.evictionsAsked() == 1; }));
    // The same identity failing again asks nothing more.
    broken.setDecodeWidth(20);
    ASSERT_TRUE(test::waitUntil([&] { return broken.status() == CachedArtwork::Status::Failed; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(broken.evictionsAsked(), 1);

    // The next load downloads the image again.
    const ImageCacheService::Lookup again = loadNow(url);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(server.requestCount("/poster.png"), 2);
    EXPECT_EQ(readFile(*again), png);
}

TEST_F(CommonControlsArtwork, AnEvictionFindsTheIdentityChangedAndDoesNothing) {
    const ImageCacheService::Lookup file = loadNow(url);
    ASSERT_TRUE(file.has_value());
    CachedArtworkIdentity identity;
    identity.capture(*file, url, cache.get());
    const auto scheduled = identity.scheduleEviction();
    ASSERT_TRUE(scheduled.has_value());
    EXPECT_FALSE(identity.scheduleEviction().has_value());  // once per identity

    // Another file meanwhile: nothing evicted.
    identity.capture(temp.filePath("other.png"), url, cache.get());
    EXPECT_FALSE(identity.evictIfUnchanged(*scheduled));
    // The same file again after the cache was cleared: a new generation, nothing evicted.
    clearNow();
    identity.capture(*file, url, cache.get());
    EXPECT_FALSE(identity.evictIfUnchanged(*scheduled));
    // Another cache, or no fingerprint (no URL): nothing.
    CachedArtworkIdentity other;
    other.capture(*file, QString(), cache.get());
    const auto blank = other.scheduleEviction();
    EXPECT_FALSE(other.evictIfUnchanged(*blank));
    EXPECT_TRUE(loadNow(url).has_value());
    EXPECT_EQ(server.requestCount("/poster.png"), 2);  // once before the clear, once after
}

class CommonControlsPressable : public ::testing::Test {
protected:
    void SetUp() override {
        area.setSize(QSizeF(100, 48));
        QObject::connect(&area, &PressableArea::tapped, [this] { ++taps; });
        QObject::connect(&area, &PressableArea::hover, [this](bool on) { hovers.push_back(on); });
        QObject::connect(&area, &PressableArea::rightClicked, [this](QPointF p) { rightClicks.push_back(p); });
    }
    bool key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), repeat);
        QCoreApplication::sendEvent(&area, &event);
        return event.isAccepted();
    }
    void mouse(QEvent::Type type, Qt::MouseButton button, QPointF at) {
        QMouseEvent event(type, at, at, button, type == QEvent::MouseButtonRelease ? Qt::NoButton : button,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&area, &event);
    }
    void hover(QEvent::Type type) {
        QHoverEvent event(type, QPointF(5, 5), QPointF(5, 5), QPointF(-1, -1));
        QCoreApplication::sendEvent(&area, &event);
    }

    PressableArea area;
    int taps = 0;
    std::vector<bool> hovers;
    std::vector<QPointF> rightClicks;
};

TEST_F(CommonControlsPressable, EnterSpaceAndClicksRunTheTapWhileEnabled) {
    EXPECT_EQ(area.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(key(Qt::Key_Return));
    EXPECT_TRUE(key(Qt::Key_Enter, Qt::KeypadModifier));
    EXPECT_TRUE(key(Qt::Key_Space));
    EXPECT_TRUE(key(Qt::Key_Space, Qt::NoModifier, true));  // held keys repeat
    EXPECT_FALSE(key(Qt::Key_A));
    EXPECT_FALSE(key(Qt::Key_Return, Qt::ControlModifier));
    EXPECT_EQ(taps, 4);

    mouse(QEvent::MouseButtonPress, Qt::LeftButton, QPointF(10, 10));
    EXPECT_TRUE(area.pressed());
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, QPointF(12, 10));
    EXPECT_EQ(taps, 5);
    // Released outside: no tap.
    mouse(QEvent::MouseButtonPress, Qt::LeftButton, QPointF(10, 10));
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, QPointF(300, 10));
    EXPECT_EQ(taps, 5);
    mouse(QEvent::MouseButtonPress, Qt::RightButton, QPointF(30, 20));
    ASSERT_EQ(rightClicks.size(), 1u);
    EXPECT_EQ(rightClicks[0], QPointF(30, 20));
    EXPECT_EQ(taps, 5);
}

TEST_F(CommonControlsPressable, DisabledItShowsTheArrowIgnoresKeysAndForgetsItsHover) {
    hover(QEvent::HoverEnter);
    EXPECT_TRUE(area.hovered());
    hover(QEvent::HoverEnter);
    EXPECT_EQ(hovers, std::vector<bool>{true});
    hover(QEvent::HoverLeave);
    EXPECT_EQ(hovers, (std::vector<bool>{true, false}));
    hover(QEvent::HoverEnter);

    int hoveredChanges = 0;
    QObject::connect(&area, &PressableArea::hoveredChanged, [&] { ++hoveredChanges; });
    area.setEnabled(false);
    EXPECT_FALSE(area.hovered());
    EXPECT_EQ(hoveredChanges, 1);
    EXPECT_EQ(hovers, (std::vector<bool>{true, false, true}));  // not told
    EXPECT_EQ(area.cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(key(Qt::Key_Return));
    EXPECT_FALSE(key(Qt::Key_Space));
    mouse(QEvent::MouseButtonPress, Qt::LeftButton, QPointF(10, 10));
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, QPointF(10, 10));
    EXPECT_EQ(taps, 0);

    area.setEnabled(true);
    EXPECT_EQ(area.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(key(Qt::Key_Space));
    EXPECT_EQ(taps, 1);
}

}  // namespace
}  // namespace oxlen
