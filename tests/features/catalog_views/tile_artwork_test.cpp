// A poster tile's artwork in a real window over the real artwork cache and a fake image server:
// the picture, the monogram painted only once a frame is out, the placeholder only for an answer
// slower than a frame, and a tile given another URL as a grid reuses it.
#include "features/catalog/tile_artwork.h"

#include "l10n/display_format.h"
#include "ui/design/ui_environment.h"

#include "core/services/storage/image_cache_fixture.h"
#include "core/services/storage/image_fixture.h"
#include "support/screen/screen_window.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace oxlen {
namespace {

using namespace std::chrono_literals;

class TileArtworkView : public test::ImageCacheFixture {
protected:
    void SetUp() override {
        server.route("/poster.png", 200, test::encodedImage("PNG", 60, 90), {{"Content-Type", "image/png"}});
        server.route("/broken.png", 200, "not an image", {{"Content-Type", "image/png"}});
        server.route("/slow.png", test::FakeHttpServer::Route{.headers = {{"Content-Type", "image/png"}},
                                                              .body = test::encodedImage("PNG", 60, 90),
                                                              .delay = 600ms});
        ASSERT_TRUE(screen.show());
    }
    std::unique_ptr<TileArtwork> tile(const QString& url) {
        auto art = std::make_unique<TileArtwork>();
        art->setSize(QSizeF(80, 108));
        art->setTitle(QStringLiteral("Dark Night"));
        art->setImageUrl(url);
        art->setParentItem(screen.window().contentItem());
        return art;
    }
    // The picture child, when one is shown.
    static bool pictureShown(TileArtwork& art) {
        for (QQuickItem* child : art.childItems())
            if (child->inherits("oxlen::CachedArtwork") && child->isVisible()) return true;
        return false;
    }

    UiEnvironment::Override environment{nullptr, nullptr, nullptr, cache.get()};
    test::ScreenWindow screen{QSize(400, 300)};
};

TEST_F(TileArtworkView, ThePictureOrTheMonogramByTheCachesAnswer) {
    struct Case {
        const char* path;  // "" for no URL
        TileArtwork::Status shown;
    };
    for (const Case& c :
         {Case{"", TileArtwork::Status::Monogram}, Case{"/poster.png", TileArtwork::Status::Picture},
          Case{"/broken.png", TileArtwork::Status::Monogram}, Case{"/missing.png", TileArtwork::Status::Monogram}}) {
        SCOPED_TRACE(c.path);
        const auto art = tile(*c.path ? urlOf(c.path) : QString());
        ASSERT_TRUE(test::waitUntil([&] { return art->status() == c.shown; }, 10s));
        const bool monogram = c.shown == TileArtwork::Status::Monogram;
        EXPECT_EQ(pictureShown(*art), !monogram);
        EXPECT_FALSE(art->waiting());
        if (!monogram) {
            EXPECT_TRUE(art->monogram().isNull());
            continue;
        }
        // The title's two tones from the top left to the bottom right, its letter lighter in the
        // middle; at the window's pixel ratio.
        ASSERT_TRUE(test::waitUntil([&] { return !art->monogram().isNull(); }));
        const QImage m = art->monogram();
        const double dpr = screen.window().effectiveDevicePixelRatio();
        EXPECT_EQ(m.size(), QSize(qRound(80 * dpr), qRound(108 * dpr)));
        const DesktopTone tone = desktopToneFor(QStringLiteral("Dark Night"));
        const auto near = [](QRgb a, QColor b) {
            return std::abs(qRed(a) - b.red()) <= 8 && std::abs(qGreen(a) - b.green()) <= 8 &&
                   std::abs(qBlue(a) - b.blue()) <= 8;
        };
        EXPECT_TRUE(near(m.pixel(0, 0), tone.light));
        EXPECT_TRUE(near(m.pixel(m.width() - 1, m.height() - 1), tone.dark));
        int lit = 0;
        for (int y = m.height() / 3; y < m.height() * 2 / 3; ++y)
            for (int x = m.width() / 3; x < m.width() * 2 / 3; ++x) lit += qGray(m.pixel(x, y)) > 150;
        EXPECT_GT(lit, 10) << "the letter";
    }
}

TEST_F(TileArtworkView, TheMonogramIsPaintedAfterTheNextFrame) {
    const int before = screen.framesSwapped();
    const auto art = tile(QString());
    EXPECT_EQ(art->status(), TileArtwork::Status::Monogram);
    EXPECT_TRUE(art->monogram().isNull());
    ASSERT_TRUE(test::waitUntil([&] { return !art->monogram().isNull(); }));
    EXPECT_GT(screen.framesSwapped(), before);
}

TEST_F(TileArtworkView, APlaceholderOnlyForAnAnswerSlowerThanAFrame) {
    // A miss the cache remembers is answered before the next frame: never waiting.
    EXPECT_FALSE(loadNow(urlOf("/missing.png")).has_value());
    const auto quick = tile(urlOf("/missing.png"));
    bool everWaiting = false;
    QObject::connect(quick.get(), &TileArtwork::waitingChanged, [&] { everWaiting |= quick->waiting(); });
    ASSERT_TRUE(test::waitUntil([&] { return quick->status() == TileArtwork::Status::Monogram; }));
    ASSERT_TRUE(screen.waitForFrames(2));
    EXPECT_FALSE(everWaiting);

    const auto slow = tile(urlOf("/slow.png"));
    ASSERT_TRUE(test::waitUntil([&] { return slow->waiting(); }));
    EXPECT_EQ(slow->status(), TileArtwork::Status::Waiting);
    ASSERT_TRUE(test::waitUntil([&] { return slow->status() == TileArtwork::Status::Picture; }, 10s));
    EXPECT_FALSE(slow->waiting());
    EXPECT_TRUE(pictureShown(*slow));
}

TEST_F(TileArtworkView, AReusedTileFollowsItsNewUrlAndTitle) {
    const auto art = tile(QString());
    ASSERT_TRUE(test::waitUntil([&] { return !art->monogram().isNull(); }));
    const QImage dark = art->monogram();

    // Another title without artwork: its own letter and tones.
    art->setTitle(QStringLiteral("Light Years"));
    ASSERT_TRUE(test::waitUntil([&] { return !art->monogram().isNull() && art->monogram() != dark; }));

    // Then a picture: the monogram goes.
    art->setImageUrl(urlOf("/poster.png"));
    ASSERT_TRUE(test::waitUntil([&] { return art->status() == TileArtwork::Status::Picture; }, 10s));
    EXPECT_TRUE(art->monogram().isNull());
    EXPECT_TRUE(pictureShown(*art));

    // And no artwork again: the picture hides, the monogram returns.
    art->setImageUrl(QString());
    EXPECT_EQ(art->status(), TileArtwork::Status::Monogram);
    EXPECT_FALSE(pictureShown(*art));
    ASSERT_TRUE(test::waitUntil([&] { return !art->monogram().isNull(); }));
}

}  // namespace
}  // namespace oxlen
