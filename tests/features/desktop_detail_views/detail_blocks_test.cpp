// The detail pages' building blocks in a real window: the description's toggle and its collapse
// for a new text, the skeleton hiding description and credits, the rating, the dimmed inert
// button, and the poster's artwork (none, a PNG, a broken PNG, a 404) through the real cache.
#include "features/desktop/detail/blurred_artwork.h"
#include "features/desktop/detail/detail_fixture.h"
#include "features/desktop_views/desktop_views_support.h"
#include "support/fake_http_server.h"
#include "support/screen/screen_window.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QQuickItem>
#include <QTemporaryDir>

namespace oxlen {
namespace {

using namespace std::chrono_literals;
using test::click;
using test::shownItem;

// A page with one header, reached through the alias so tests can set its properties. Both buttons
// add to the same counter, which shows whether the inert one let a click through.
const char* const kHeader = R"(
import QtQuick
import Oxlen

Rectangle {
    id: root
    required property AppTexts texts
    property alias header: header
    property int taps: 0
    color: DesktopTokens.pageBackground
    DesktopDetailHeader {
        id: header
        x: 28; y: 28; width: root.width - 56
        name: "Night Train"; title: "Night Train"
        texts: root.texts
        DesktopCta { objectName: "inert"; actionable: false; text: "Watch"; onTapped: root.taps++ }
        DesktopCta { objectName: "live"; text: "Play"; onTapped: root.taps++ }
    }
}
)";

// Ten repeats are more than the collapsed description can show in this window.
const QString kLong =
    QString("The keeper of the lighthouse walks the long pier every morning and counts the boats. ").repeated(10);

// Loads the page for each test, so properties set in one do not reach the next. The tests change
// the header, wait for frames and look items up by object name in the window.
class DetailBlocksQml : public ::testing::Test {
protected:
    void SetUp() override {
        // texts is a required property, so it must be given at creation; without it the page does
        // not load.
        root = screen.loadText(kHeader, {{QStringLiteral("texts"), QVariant::fromValue(&texts)}});
        ASSERT_TRUE(root) << screen.errors().toStdString();
        header = root->property("header").value<QQuickItem*>();
        ASSERT_TRUE(screen.show());
    }
    // Null for an item that is not shown, which the tests use to check for absence.
    QQuickItem* item(const QString& name) { return shownItem(screen.window(), name); }
    void set(const char* property, const QVariant& value) {
        header->setProperty(property, value);
        // New text first has to pass through bindings and layout before heights and visibility are
        // right. A failed assertion leaves this helper, not the calling test.
        ASSERT_TRUE(screen.waitForFrames(2));
    }

    // Declared before the window, so it outlives the page that uses it.
    AppTexts texts;
    test::ScreenWindow screen{QSize(1280, 520)};
    QQuickItem* root = nullptr;
    QQuickItem* header = nullptr;
};

TEST_F(DetailBlocksQml, TheDescriptionTogglesOnlyWhenLongAndANewTextCollapsesIt) {
    set("description", "One short line.");
    ASSERT_TRUE(item("desktop-detail-description"));
    EXPECT_EQ(item("desktop-detail-more"), nullptr);

    set("description", kLong);
    ASSERT_TRUE(item("desktop-detail-more"));
    EXPECT_EQ(item("desktop-detail-more")->property("label").toString(), "more");
    // Kept to compare with both the expanded height and the height after the next text.
    const qreal collapsed = item("desktop-detail-description")->height();
    click(screen.window(), item("desktop-detail-more"));
    ASSERT_TRUE(screen.waitForFrames(2));
    EXPECT_GT(item("desktop-detail-description")->height(), collapsed);
    EXPECT_EQ(item("desktop-detail-more")->property("label").toString(), "Show less");

    // Another item's description starts collapsed.
    set("description", kLong + QStringLiteral(" Another one."));
    ASSERT_TRUE(item("desktop-detail-more"));
    EXPECT_EQ(item("desktop-detail-more")->property("label").toString(), "more");
    // Both texts are longer than the limit, so the collapsed heights are equal whatever the
    // length.
    EXPECT_DOUBLE_EQ(item("desktop-detail-description")->height(), collapsed);
}

TEST_F(DetailBlocksQml, WhileLoadingNoDescriptionOrCreditsShow) {
    set("description", "The item's own description.");
    set("credits", QVariantList{QVariantMap{{"label", "Director"}, {"value", "Cleo"}}});
    // Credits are named by their label. They are seen here first, so that their absence below is
    // due to loading.
    ASSERT_TRUE(item("desktop-detail-credit-Director"));
    set("loading", true);
    ASSERT_TRUE(item("desktop-detail-skeleton"));
    // The description and credits are still set; loading hides them without clearing them.
    EXPECT_EQ(item("desktop-detail-description"), nullptr);
    EXPECT_EQ(item("desktop-detail-credit-Director"), nullptr);
}

TEST_F(DetailBlocksQml, ARatingShowsOnlyAboveZeroAndADimmedButtonIgnoresClicks) {
    // The page sets no rating, and an unset one must take no place in the header.
    EXPECT_EQ(item("desktop-detail-rating"), nullptr);
    set("rating", "7.5");
    ASSERT_TRUE(item("desktop-detail-rating"));
    EXPECT_EQ(item("desktop-detail-rating-text")->property("text").toString(), "7.5");

    QQuickItem* inert = item("inert");
    ASSERT_TRUE(inert);
    EXPECT_DOUBLE_EQ(inert->opacity(), 0.4);
    click(screen.window(), inert);
    click(screen.window(), item("live"));
    // One tap from two clicks: the counter would be 2 if the dimmed button passed its click on.
    EXPECT_EQ(root->property("taps").toInt(), 1);
}

// A plain 60 by 90 picture encoded in memory, so the server has a valid image without a file on
// disk.
QByteArray png() {
    QImage image(60, 90, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The poster through the real artwork cache of a controller environment.
class DetailArtwork : public test::DetailFixture {};

TEST_F(DetailArtwork, ThePosterShowsTheImageOrTheMonogram) {
    test::FakeHttpServer art;
    art.route("/ok.png", test::FakeHttpServer::Route{.headers = {{"Content-Type", "image/png"}}, .body = png()});
    // The type says PNG but the body is not one, so the fetch succeeds and the decoding fails. The
    // missing path used below has no route at all.
    art.route("/broken.png", test::FakeHttpServer::Route{.headers = {{"Content-Type", "image/png"}}, .body = "nope"});
    // The delay of 600 ms keeps the fetch open long enough to see the placeholder.
    art.route("/slow.png",
              test::FakeHttpServer::Route{.headers = {{"Content-Type", "image/png"}}, .body = png(), .delay = 600ms});
    test::ScreenWindow screen{QSize(1280, 520)};
    QQuickItem* root = screen.loadText(kHeader, {{QStringLiteral("texts"), QVariant::fromValue(&texts)}});
    ASSERT_TRUE(root) << screen.errors().toStdString();
    QQuickItem* header = root->property("header").value<QQuickItem*>();
    ASSERT_TRUE(screen.show());
    QQuickItem* poster = shownItem(screen.window(), "desktop-detail-poster");
    ASSERT_TRUE(poster);
    // Looks below the poster and at visible items alone, as a hidden monogram may stay in the
    // tree.
    auto monogram = [&] {
        return !test::findItems(poster, [](QQuickItem* i) {
                    return i->objectName() == "desktop-monogram" && i->isVisible();
                }).isEmpty();
    };
    auto placeholder = [&] {
        return !test::findItems(poster, [](QQuickItem* i) {
                    // The engine adds a suffix to the class name of a type written in QML, so only
                    // its beginning is compared.
                    return i->inherits("QQuickRectangle") && i->isVisible() &&
                           QByteArray(i->metaObject()->className()).startsWith("SkeletonLoader");
                }).isEmpty();
    };

    // No artwork: the monogram at once, no placeholder.
    EXPECT_TRUE(monogram());
    EXPECT_FALSE(placeholder());

    struct Case {
        const char* path;
        bool image;
    };
    // All three run on one header. The slow image comes first, so the broken and missing ones must
    // also replace a picture that is already shown.
    for (const Case& c : {Case{"/slow.png", true}, Case{"/broken.png", false}, Case{"/missing.png", false}}) {
        header->setProperty("imageUrl", art.url(c.path).toString());
        if (QByteArray(c.path) == "/slow.png") {
            // Has to be seen before the image arrives; the end state alone would not show that
            // there was a placeholder.
            ASSERT_TRUE(test::waitUntil([&] { return placeholder(); })) << "the placeholder while it is fetched";
            EXPECT_FALSE(monogram());
        }
        ASSERT_TRUE(test::waitUntil([&] { return c.image ? !placeholder() && !monogram() : monogram(); }, 10s))
            << c.path;
    }
}

TEST(DetailBackdrop, TheBlurSpreadsAPointAndKeepsItsLight) {
    // One white pixel in the middle of black: the blurred result is the kernel itself, so its
    // shape can be read from single pixels.
    QImage dot(21, 21, QImage::Format_ARGB32_Premultiplied);
    dot.fill(Qt::black);
    dot.setPixel(10, 10, qRgb(255, 255, 255));
    const QImage blurred = BlurredArtwork::gaussianBlur(dot, BlurredArtwork::kSigma);
    ASSERT_EQ(blurred.size(), dot.size());
    const int centre = qRed(blurred.pixel(10, 10));
    EXPECT_GT(centre, 0);
    EXPECT_LT(centre, 255);
    EXPECT_GT(qRed(blurred.pixel(13, 10)), 0) << "three pixels away still lit";
    // The light must fall with the distance, one pixel away against three.
    EXPECT_LT(qRed(blurred.pixel(13, 10)), qRed(blurred.pixel(11, 10)));
    // Eight pixels below the centre.
    EXPECT_EQ(qRed(blurred.pixel(10, 18)), 0) << "beyond the kernel nothing";
    int total = 0;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x) total += qRed(blurred.pixel(x, y));
    // A kernel that sums to one keeps the total of 255. The margin of 40 is for rounding, which
    // happens in each of the 441 pixels.
    EXPECT_NEAR(total, 255, 40);
}

TEST(DetailBackdrop, AFileIsBlurredOncePerWidthAndABrokenOneFails) {
    QTemporaryDir dir;
    const QString good = dir.filePath("good.png");
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    ASSERT_TRUE(image.save(good));
    const QString broken = dir.filePath("broken.png");
    {
        // The block closes the file, so its content is written out before anything reads it.
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a png");
    }
    // Both items ask for a width of 120, less than half of the picture's 300, so scaling down is
    // visible in the result.
    test::ScreenWindow screen{QSize(400, 300)};
    QQuickItem* root = screen.loadText(R"(
import QtQuick
import Oxlen
Item {
    property alias first: first
    property alias second: second
    BlurredArtwork { id: first; width: 400; height: 150; decodeWidth: 120 }
    BlurredArtwork { id: second; y: 150; width: 400; height: 150; decodeWidth: 120 }
}
)");
    ASSERT_TRUE(root) << screen.errors().toStdString();
    ASSERT_TRUE(screen.show());
    auto* first = qobject_cast<BlurredArtwork*>(root->property("first").value<QObject*>());
    auto* second = qobject_cast<BlurredArtwork*>(root->property("second").value<QObject*>());
    // The cast gives null when the alias is not the expected type.
    ASSERT_TRUE(first && second);
    first->setFile(good);
    ASSERT_TRUE(test::waitUntil([&] { return first->ready(); }));
    EXPECT_EQ(first->image().width(), 120) << "decoded at the width asked";
    // Pictures are kept by file and width together.
    EXPECT_FALSE(BlurredArtwork::cached(good, 120).isNull());
    // The same file at the same width: the kept picture at once, no second blur.
    second->setFile(good);
    // No wait before this check: a kept picture must be there when setFile() returns.
    EXPECT_TRUE(second->ready());
    // Equal keys mean shared pixel data; a second blur with the same look would have another key.
    EXPECT_EQ(second->image().cacheKey(), first->image().cacheKey());
    second->setDecodeWidth(60);
    EXPECT_FALSE(second->ready()) << "another width is made anew";
    ASSERT_TRUE(test::waitUntil([&] { return second->ready(); }));

    second->setFile(broken);
    ASSERT_TRUE(test::waitUntil([&] { return second->failed(); }));
    // The item was ready with the good file just before, so a failure must also take that state
    // back.
    EXPECT_FALSE(second->ready());
}

}  // namespace
}  // namespace oxlen
