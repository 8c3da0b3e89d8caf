// The design system's controls in a real Qt Quick window on the private display: the gallery of
// every control in its states, toasts, the empty state and skeletons, and the focus ring, with
// the colours that matter read back from the picture.
#include "ui/design/shared_shimmer.h"
#include "ui/design/toasts.h"
#include "ui/design/ui_settings.h"

#include "support/futures.h"
#include "support/qstring_printer.h"
#include "support/screen/pixels.h"
#include "support/screen/screen_window.h"

#include <QTest>

#include <gtest/gtest.h>

namespace oxlen {
namespace {

using test::blended;
using test::opaque;
// Its colours are exact to one step.
::testing::AssertionResult near(QRgb actual, QRgb expected) {
    // Allows a difference of 1, because a translucent fill is rounded when it is blended, and the
    // drawn value may round the other way from the computed one.
    return test::near(actual, expected, 1);
}

using namespace std::chrono_literals;

// Every control of the design system: a column of enabled ones and a column of disabled ones on
// the application background, a desktop panel with the form theme's controls.
const char* const kGallery = R"(
import QtQuick
import Oxlen

FocusRingLayer {
  Rectangle {
    id: page
    anchors.fill: parent
    color: AppTheme.current.background

    Column {
        id: enabledColumn
        objectName: "enabled"
        x: 24; y: 16; spacing: 10
        Row {
            spacing: 12
            FilledButton { objectName: "filled"; text: "Play"; glyph: Icons.play }
            OutlinedButton { objectName: "outlined"; text: "Details" }
            TextButton { objectName: "text"; text: "Undo" }
            IconButton { objectName: "icon"; glyph: Icons.search; text: "Search" }
        }
        AppTextField { objectName: "field"; placeholderText: "Search channels"; width: 360 }
        AppTextField { text: "Wrong address"; error: true; width: 360 }
        Row {
            spacing: 8
            Chip { objectName: "chip"; text: "Sports" }
            Chip { text: "News"; checked: true }
        }
        SegmentedButton { objectName: "segmented"; options: ["System", "Dark", "Light"]; currentIndex: 1 }
        ListRow { objectName: "row"; width: 480; glyph: Icons.liveTv; text: "Live TV"; subtitle: "312 channels" }
        Card {
            width: 480
            StyledText { text: "A card holds related content."; textStyle: AppTheme.current.text.bodyMedium }
        }
        Row {
            spacing: 24
            AppSwitch { objectName: "switchOn"; checked: true }
            AppSwitch { objectName: "switchOff" }
            AppSlider { objectName: "slider"; value: 0.4 }
        }
        LinearProgress { width: 480; value: 0.6 }
        TopBar { width: 480; title: "Settings"; actions: [ IconButton { glyph: Icons.moreVert; text: "More" } ] }
        NavigationBar {
            width: 480
            destinations: [ { glyph: Icons.home, label: "Home" }, { glyph: Icons.liveTv, label: "Live TV" },
                            { glyph: Icons.movie, label: "Movies" }, { glyph: Icons.settings, label: "Settings" } ]
        }
    }
    Column {
        x: 640; y: 16; spacing: 10
        Row {
            spacing: 12
            FilledButton { objectName: "filledDisabled"; text: "Play"; enabled: false }
            OutlinedButton { text: "Details"; enabled: false }
            TextButton { text: "Undo"; enabled: false }
            IconButton { glyph: Icons.search; text: "Search"; enabled: false }
        }
        AppTextField { placeholderText: "Search channels"; width: 360; enabled: false }
        Row {
            spacing: 8
            Chip { text: "Sports"; enabled: false }
            Chip { text: "News"; checked: true; enabled: false }
        }
        SegmentedButton { options: ["System", "Dark", "Light"]; currentIndex: 1; enabled: false }
        ListRow { width: 480; glyph: Icons.liveTv; text: "Live TV"; subtitle: "312 channels"; enabled: false }
        Row {
            spacing: 24
            AppSwitch { checked: true; enabled: false }
            AppSwitch { enabled: false }
            AppSlider { value: 0.4; enabled: false }
        }
        Rectangle {
            objectName: "desktopPanel"
            width: 560; height: 180; radius: 12
            color: DesktopTokens.pageBackground
            Column {
                x: 16; y: 16; spacing: 10
                StyledText { text: "Add a source"; textStyle: DesktopTokens.serif(26) }
                AppTextField { theme: DesktopTheme.form(AppTheme.current); placeholderText: "Playlist address"; width: 400 }
                Row {
                    spacing: 8
                    FilledButton { objectName: "formFilled"; theme: DesktopTheme.form(AppTheme.current); text: "Add" }
                    OutlinedButton { theme: DesktopTheme.form(AppTheme.current); text: "Cancel" }
                    TextButton { theme: DesktopTheme.form(AppTheme.current); text: "Help" }
                }
            }
        }
        AsyncImage { width: 120; height: 180; radius: 12; url: ""; fallbackGlyph: Icons.movie }
    }
  }
}
)";

// googletest builds a new fixture, and so a new window, for each test. ToastCenter, SharedShimmer
// and UiSettings are reached through instance() and outlive it, so a test that changes them has to
// put them back before it ends.
class DesignViews : public ::testing::Test {
protected:
    // The sample points below depend on this size. The right column's widest item ends at 640 +
    // 560 = 1200, inside 1280, and the point (4, 790) lies left of the first column at x 24 and
    // near the bottom edge, where just the background shows.
    test::ScreenWindow screen{QSize(1280, 800)};
};

// One page is photographed three times: at rest, hovered, then focused. The stages build on each
// other: the mouse stays over the outlined button while the keyboard focus moves to it.
TEST_F(DesignViews, GalleryOfEveryControlInItsStates) {
    QQuickItem* root = screen.loadText(kGallery);
    ASSERT_NE(root, nullptr) << screen.errors().toStdString();
    ASSERT_TRUE(screen.show());
    // Qt Quick gives an item active focus only in a window that has the focus itself, so the Tab
    // step further down would time out without this.
    ASSERT_TRUE(screen.activate());
    ASSERT_TRUE(screen.waitForFrames(2));

    QImage frame = screen.grab();
    ASSERT_FALSE(frame.isNull());
    screen.screenshot(QStringLiteral("design-gallery"), frame);
    // The application background, a filled button's brand fill (its left edge, clear of the
    // label), the desktop panel and the form theme's filled button.
    EXPECT_EQ(opaque(frame.pixel(4, 790)), 0xFF05070Cu);
    // The sample is taken 6 px in at half height, (6, 28) for a height of 56. Even a fully rounded
    // end reaches the edge there, so the corner cannot let the background through.
    QQuickItem* filled = test::findItem(root, QStringLiteral("filled"));
    ASSERT_NE(filled, nullptr);
    EXPECT_EQ(filled->height(), 56);
    EXPECT_EQ(opaque(test::pixelAt(frame, filled, QPointF(6, filled->height() / 2))), 0xFFFF0A78u);
    // The point 8 px in from the bottom right corner is (552, 172). With radius 12 the corner's
    // circle is centred on (548, 168), under 6 px away, so the point is inside the fill. It is
    // also right of the content, whose widest item ends at 16 + 400 = 416.
    QQuickItem* panel = test::findItem(root, QStringLiteral("desktopPanel"));
    EXPECT_EQ(opaque(test::pixelAt(frame, panel, QPointF(panel->width() - 8, panel->height() - 8))), 0xFF101114u);
    // The same FilledButton type as above, with another theme passed in: the form theme makes it
    // 48 high instead of 56 and gives it a different fill.
    QQuickItem* formFilled = test::findItem(root, QStringLiteral("formFilled"));
    EXPECT_EQ(formFilled->height(), 48);
    EXPECT_GE(formFilled->width(), 88);
    EXPECT_EQ(opaque(test::pixelAt(frame, formFilled, QPointF(4, formFilled->height() / 2))), 0xFFDF1C69u);
    // 12 % of 255 is 30.6, hence the alpha of 31. For red that gives 5 + (245 - 5) * 31 / 255,
    // about 34.
    QQuickItem* disabled = test::findItem(root, QStringLiteral("filledDisabled"));
    // onSurface at 12 % over the background.
    EXPECT_TRUE(
        near(test::pixelAt(frame, disabled, QPointF(6, disabled->height() / 2)), blended(0xFFF5F7FA, 31, 0xFF05070C)));
    EXPECT_EQ(test::findItem(root, QStringLiteral("segmented"))->height(), 54);
    EXPECT_GE(test::findItem(root, QStringLiteral("row"))->height(), 56);

    // Hovered: the mouse over the outlined button.
    QQuickItem* outlined = test::findItem(root, QStringLiteral("outlined"));
    // The mouse event needs window coordinates, so the point (10, 10) inside the button is mapped
    // to the scene and rounded to whole pixels.
    QTest::mouseMove(&screen.window(), outlined->mapToScene(QPointF(10, 10)).toPoint());
    // Hover arrives through the event loop, so the property is polled. The frames waited for
    // afterwards let the new state reach the picture. The alpha of 20 below is 8 % of 255, 20.4,
    // rounded.
    ASSERT_TRUE(test::waitUntil([&] { return outlined->property("hovered").toBool(); }));
    ASSERT_TRUE(screen.waitForFrames(2));
    const QImage hovered = screen.grab();
    screen.screenshot(QStringLiteral("design-gallery-hovered"), hovered);
    // The text colour at 8 % over the background.
    EXPECT_TRUE(near(test::pixelAt(hovered, outlined, QPointF(6, outlined->height() / 2)),
                     blended(0xFFF5F7FA, 20, 0xFF05070C)));

    // Focused with the keyboard: the ring around the focused control.
    filled->forceActiveFocus();
    // Tab follows the order of declaration in the Row, so starting from the filled button a single
    // press lands on the outlined one.
    screen.key(Qt::Key_Tab);
    ASSERT_TRUE(test::waitUntil([&] { return outlined->hasActiveFocus(); }));
    QQuickItem* ring = test::findItem(root, QStringLiteral("focusRing"));
    ASSERT_NE(ring, nullptr);
    // It glides for 140 ms, then sits 3 px outside the control.
    const QRectF target = outlined->mapRectToItem(root, QRectF(0, 0, outlined->width(), outlined->height()));
    // The comparison is exact on purpose: while the ring is still gliding its x differs from the
    // final one, so equality marks the end of the movement and the width can be checked straight
    // after.
    ASSERT_TRUE(test::waitUntil([&] { return ring->isVisible() && ring->x() == target.x() - 3; }));
    // 3 px on both sides of the control make 6.
    EXPECT_EQ(ring->width(), target.width() + 6);
    ASSERT_TRUE(screen.waitForFrames(2));
    // The stroke covers the first three pixels from the ring's left edge, so x = 1 is its middle.
    // The glow is read at x = -4, which is 7 px outside the control. The Row's spacing is 12, so
    // that point is still 5 px clear of the filled button, whose fill has the same colour as the
    // ring.
    const QImage focused = screen.grab();
    screen.screenshot(QStringLiteral("design-gallery-focused"), focused);
    // The ring's 3 px stroke in the primary colour, on the left edge half way down.
    EXPECT_EQ(opaque(test::pixelAt(focused, ring, QPointF(1, ring->height() / 2))), 0xFFFF0A78u);
    // The glow outside it: a faint tint of the primary colour over the background.
    const QRgb glow = test::pixelAt(focused, ring, QPointF(-4, ring->height() / 2));
    // The lower bound asks for clearly more red than the background's 5. The upper one rules out
    // the solid primary colour, whose red is 0xFF.
    EXPECT_GT(qRed(glow), 0x05 + 8);
    EXPECT_LT(qRed(glow), 0xFF);
}

TEST_F(DesignViews, ToastsShowOneAtATimeInTheirColours) {
    QQuickItem* root = screen.loadText(R"(
import QtQuick
import Oxlen
Rectangle {
    color: AppTheme.current.background
    ListRow { y: 120; width: 600; glyph: Icons.movie; text: "Under the toast"; subtitle: "The page below" }
    ToastHost { anchors.fill: parent }
}
)");
    ASSERT_NE(root, nullptr) << screen.errors().toStdString();
    ASSERT_TRUE(screen.show());
    ToastCenter& toasts = ToastCenter::instance();
    // The undo action captures this local by reference, so it must not run after the test body has
    // returned.
    int undos = 0;
    toasts.present(QStringLiteral("Removed from My list."), Toast::Type::Success, Toast::kUndoDuration,
                   QStringLiteral("Undo"), [&] { ++undos; });
    QQuickItem* view = nullptr;
    // The lookup is repeated until the host has built the item for the presented toast.
    ASSERT_TRUE(test::waitUntil([&] { return (view = test::findItem(root, QStringLiteral("toast"))) != nullptr; }));
    QTest::qWait(400);  // the entry animation
    ASSERT_TRUE(screen.waitForFrames(2));
    // In a picture 1280 wide, a toast of 560 spans x 360 to 920. The first sample, (370, 22), is
    // 10 px inside its left edge and above the text. The second, (350, 44), is 10 px outside it
    // and still above the row at y 120. The expected red is 16 + 239 * 0.05, about 28 or 0x1C.
    const QImage success = screen.grab();
    screen.screenshot(QStringLiteral("design-toast-success"), success);
    // White at 5 % over FF101820 behind the text, 16 px below the top, at most 560 wide.
    const QRgb surface = success.pixel(success.width() / 2 - 270, 16 + 6);
    EXPECT_TRUE(near(surface, 0xFF1C242B)) << std::hex << surface;
    EXPECT_TRUE(near(success.pixel(success.width() / 2 - 290, 16 + 28), 0xFF05070C));

    // Presented while the undo toast is current. The error colour is then expected at the same
    // inside point, so the new toast takes the place of the old one instead of waiting behind it.
    toasts.present(QStringLiteral("The operation could not be completed. Check your details and try again."),
                   Toast::Type::Error);
    QTest::qWait(400);
    ASSERT_TRUE(screen.waitForFrames(2));
    const QImage error = screen.grab();
    screen.screenshot(QStringLiteral("design-toast-error"), error);
    EXPECT_TRUE(near(error.pixel(error.width() / 2 - 270, 16 + 6), 0xFFFF5555));
    // Being replaced must not count as pressing Undo.
    EXPECT_EQ(undos, 0);
    // After the swipe nothing is current: the replaced toast does not come back, and the shared
    // centre is left empty.
    toasts.current()->swiped();
    EXPECT_EQ(toasts.current(), nullptr);
}

TEST_F(DesignViews, EmptyStateAndSkeletonsWithOneShimmer) {
    QQuickItem* root = screen.loadText(R"(
import QtQuick
import Oxlen
Rectangle {
    color: AppTheme.current.background
    EmptyState {
        width: parent.width / 2; height: parent.height
        glyph: Icons.searchOff
        title: "Nothing found"
        message: "No channel, movie or series matches your search. Try another word."
        action: Component { FilledButton { text: "Try again" } }
    }
    Column {
        objectName: "skeletons"
        x: parent.width / 2; y: 40
        LiveChannelSkeleton {}
        LiveChannelSkeleton {}
        LiveChannelSkeleton {}
        SkeletonLoader { x: 24; width: 300; height: 160; cornerRadius: 16 }
    }
}
)");
    ASSERT_NE(root, nullptr) << screen.errors().toStdString();
    ASSERT_TRUE(screen.show());
    ASSERT_TRUE(screen.waitForFrames(3));
    SharedShimmer& shimmer = SharedShimmer::instance();
    // A LiveChannelSkeleton holds the shimmer three times and a lone SkeletonLoader once, 10 in
    // total. The exact count also requires that nothing else in the process holds it.
    EXPECT_EQ(shimmer.holders(), 3 * 3 + 1);
    EXPECT_TRUE(shimmer.isTicking());
    // Saved for viewing without reading a pixel, since the colour of a shimmering box depends on
    // the moment of the grab.
    const QImage frame = screen.grab();
    screen.screenshot(QStringLiteral("design-empty-state-and-skeletons"), frame);

    // Animations switched off: still boxes, and the shimmer stops.
    UiSettings::instance().setDisableAnimations(true);
    EXPECT_EQ(shimmer.holders(), 0);
    EXPECT_FALSE(shimmer.isTicking());
    ASSERT_TRUE(screen.waitForFrames(2));
    const QImage still = screen.grab();
    screen.screenshot(QStringLiteral("design-skeletons-still"), still);
    QQuickItem* skeletons = test::findItem(root, QStringLiteral("skeletons"));
    // The still box is surfaceContainerLow (FF101820).
    EXPECT_TRUE(near(test::pixelAt(still, skeletons, QPointF(24 + 28, 12 + 28)), 0xFF101820));
    // Restores the process-wide setting and shows that the existing boxes take their holds again
    // without being reloaded.
    UiSettings::instance().setDisableAnimations(false);
    EXPECT_EQ(shimmer.holders(), 10);
    // Deleted here and not left to the fixture, because the count has to be read once the items
    // are gone. Their destruction gives back all 10 holds, and with the last one the ticking
    // stops.
    delete root;
    EXPECT_EQ(shimmer.holders(), 0);
    EXPECT_FALSE(shimmer.isTicking());
}

}  // namespace
}  // namespace oxlen
