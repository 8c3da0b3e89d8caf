// The focus ring's rules over real Qt Quick items in a window (offscreen: no frame is drawn, the
// frames of its follow are stepped by hand).
#include "ui/design/focus_ring_tracker.h"
#include "ui/design/own_focus_indicator.h"

#include "support/futures.h"
#include "support/manual_frames.h"
#include "support/qstring_printer.h"

#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

namespace oxlen {
namespace {

using namespace std::chrono_literals;

// A 1000x800 window with three 100x60 tiles, 120 px apart, in a row at (100, 200). In layer
// coordinates tile 1 therefore starts at x = 100 + 120 = 220 and tile 2 at 340, the numbers the
// tests expect from ringRect().
class FocusRing : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(1000, 800);
        layer = new QQuickItem(window.contentItem());
        layer->setSize(QSizeF(1000, 800));
        row = new QQuickItem(layer);
        row->setPosition(QPointF(100, 200));
        for (int i = 0; i < 3; ++i) {
            auto* tile = new QQuickItem(row);
            tile->setPosition(QPointF(i * 120, 0));
            tile->setSize(QSizeF(100, 60));
            // A plain QQuickItem is no tab stop by default; without this the Tab key would not
            // reach the tiles.
            tile->setActiveFocusOnTab(true);
            tiles.push_back(tile);
        }
        tracker.setLayer(layer);
        window.show();
        window.requestActivate();
        // Activation arrives through the event loop, so setup waits for it before a test moves the
        // focus.
        ASSERT_TRUE(test::waitUntil([&] { return window.isActive(); }));
    }
    // Sends the events straight to the window, so they are handled before press() returns and a
    // test can check the tracker on the next line.
    void press(int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &up);
    }
    void moveMouse() {
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &move);
    }
    QQuickItem* newItem(QQuickItem* parent, QRectF rect) {
        auto* item = new QQuickItem(parent);
        item->setPosition(rect.topLeft());
        item->setSize(rect.size());
        return item;
    }

    QQuickWindow window;
    test::ManualFrameTickers frames;
    // Takes a reference to `frames`, so it must be declared after it. Being destroyed before
    // `window`, it also goes before the items, which belong to the window's content item.
    FocusRingTracker tracker{frames};
    QQuickItem* layer = nullptr;
    QQuickItem* row = nullptr;
    std::vector<QQuickItem*> tiles;
};

TEST_F(FocusRing, TheKeyboardShowsItAndTheMouseHidesIt) {
    tiles[0]->forceActiveFocus();
    ASSERT_EQ(window.activeFocusItem(), tiles[0]);
    EXPECT_FALSE(tracker.ringVisible());  // focus alone shows nothing

    // Letters and Enter neither show nor hide it.
    press(Qt::Key_A);
    press(Qt::Key_Return);
    EXPECT_FALSE(tracker.ringVisible());
    press(Qt::Key_Right);
    EXPECT_TRUE(tracker.keyboardMode());
    ASSERT_TRUE(tracker.ringVisible());
    EXPECT_EQ(tracker.ringRect(), QRectF(100, 200, 100, 60));
    press(Qt::Key_A);
    EXPECT_TRUE(tracker.ringVisible());

    moveMouse();
    EXPECT_FALSE(tracker.keyboardMode());
    EXPECT_FALSE(tracker.ringVisible());

    // Tab moves the focus and shows it on the new control.
    press(Qt::Key_Tab);
    ASSERT_TRUE(tracker.ringVisible());
    EXPECT_EQ(window.activeFocusItem(), tiles[1]);
    EXPECT_EQ(tracker.ringRect(), QRectF(220, 200, 100, 60));
    // Focus moved by code keeps keyboard mode on, so the ring goes along at once, without a frame
    // being stepped.
    tiles[2]->forceActiveFocus();
    EXPECT_EQ(tracker.ringRect(), QRectF(340, 200, 100, 60));

    // The press at (5, 5) lies outside the tiles: the button press itself hides the ring, not a
    // hit on a control.
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &click);
    EXPECT_FALSE(tracker.ringVisible());
}

TEST_F(FocusRing, NoRingOnTextFieldsOwnIndicatorsTransparencyOrLargeRectangles) {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nTextInput { width: 200; height: 40 }\n", QUrl());
    std::unique_ptr<QObject> created(component.create());
    auto* field = qobject_cast<QQuickItem*>(created.get());
    ASSERT_NE(field, nullptr) << component.errorString();
    // Sets the visual parent only. `created` still owns the field and deletes it at the end of the
    // test, before the engine goes.
    field->setParentItem(layer);

    auto* own = new OwnFocusIndicator(layer);
    // The indicator is the tile's parent, so this case checks that the rule covers items inside
    // one.
    QQuickItem* tvTile = newItem(own, QRectF(0, 0, 100, 100));
    QQuickItem* faded = newItem(layer, QRectF(0, 400, 200, 100));
    QQuickItem* insideFaded = newItem(faded, QRectF(0, 0, 100, 50));
    // The opacity is set on the parent while the focus goes to the child, so the tracker has to
    // take ancestors into account.
    faded->setOpacity(0);
    QQuickItem* nearlyFaded = newItem(layer, QRectF(0, 600, 200, 100));
    QQuickItem* insideNearly = newItem(nearlyFaded, QRectF(0, 0, 100, 50));
    nearlyFaded->setOpacity(0.01);
    // 12 % of 1000 by 800 is 96,000 px²; 60 % of the height is 480 px.
    QQuickItem* atArea = newItem(layer, QRectF(0, 0, 400, 240));
    // One pixel wider: 401 * 240 = 96,240 px², just past the limit, while its height stays far
    // below 480.
    QQuickItem* overArea = newItem(layer, QRectF(0, 0, 401, 240));
    QQuickItem* atHeight = newItem(layer, QRectF(0, 0, 100, 480));
    // 100 * 481 = 48,100 px² is about half the area limit, so the height alone rules this one out.
    QQuickItem* overHeight = newItem(layer, QRectF(0, 0, 100, 481));
    QQuickItem* empty = newItem(layer, QRectF(10, 10, 0, 20));

    // Keyboard mode comes first, since without it no case would show a ring. The loop then moves
    // the focus by code, which leaves the mode on.
    press(Qt::Key_Down);
    ASSERT_TRUE(tracker.keyboardMode());
    const struct {
        const char* name;
        QQuickItem* item;
        bool ring;
    } cases[] = {
        {"text field", field, false},
        {"own indicator", tvTile, false},
        {"opacity 0", insideFaded, false},
        {"opacity 0.01", insideNearly, true},
        {"12 % of the area", atArea, true},
        {"over 12 %", overArea, false},
        {"60 % of the height", atHeight, true},
        {"over 60 %", overHeight, false},
        {"empty", empty, false},
        {"tile", tiles[0], true},
    };
    for (const auto& c : cases) {
        c.item->forceActiveFocus();
        ASSERT_EQ(window.activeFocusItem(), c.item) << c.name;
        EXPECT_EQ(tracker.ringVisible(), c.ring) << c.name;
        // The text field and the item with its own indicator get no follow at all. The
        // transparent, oversized and empty items are followed although they show no ring.
        EXPECT_EQ(tracker.isFollowing(), c.item != field && c.item != tvTile) << c.name;
    }
    // A focus scope holding the focus itself gets none either.
    QQuickItem* scope = newItem(layer, QRectF(0, 0, 50, 50));
    // No child holds the focus, so the scope itself becomes the active focus item. At 50x50 it is
    // well within the size limits, which leaves its being a scope as the reason for no ring.
    scope->setFlag(QQuickItem::ItemIsFocusScope);
    scope->forceActiveFocus();
    ASSERT_EQ(window.activeFocusItem(), scope);
    EXPECT_FALSE(tracker.ringVisible());
}

TEST_F(FocusRing, TheRingFollowsAMovingControlFor600Ms) {
    tiles[0]->forceActiveFocus();
    // The key press turns keyboard mode on and starts the follow; its time then advances only
    // through frames.frame().
    press(Qt::Key_Right);
    ASSERT_TRUE(tracker.isFollowing());
    // The row scrolls: the ring follows on the next frames.
    row->setX(50);
    frames.frame(16ms);
    EXPECT_EQ(tracker.ringRect(), QRectF(50, 200, 100, 60));
    frames.frame(500ms);
    row->setX(20);
    // 16 + 500 + 83 = 599 ms since the key: the last millisecond still follows, and the next frame
    // ends it.
    frames.frame(83ms);
    EXPECT_EQ(tracker.ringRect(), QRectF(20, 200, 100, 60));
    EXPECT_TRUE(tracker.isFollowing());
    frames.frame(1ms);  // 600 ms
    EXPECT_FALSE(tracker.isFollowing());
    row->setX(0);
    frames.frame(16ms);
    EXPECT_EQ(tracker.ringRect(), QRectF(20, 200, 100, 60));  // no longer followed
    // The next key starts another 600 ms.
    press(Qt::Key_Right);
    // Right moves no focus here, yet it restarts the follow and places the ring at the row's
    // current x of 0 before another frame runs.
    EXPECT_TRUE(tracker.isFollowing());
    EXPECT_EQ(window.activeFocusItem(), tiles[0]);
    EXPECT_EQ(tracker.ringRect(), QRectF(0, 200, 100, 60));
    // Without keyboard mode nothing runs.
    moveMouse();
    tiles[1]->forceActiveFocus();
    EXPECT_FALSE(tracker.isFollowing());
    // No ticker stays active, so an idle ring asks for no frames.
    EXPECT_EQ(frames.activeCount(), 0);
}

}  // namespace
}  // namespace oxlen
