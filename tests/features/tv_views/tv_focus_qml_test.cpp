// TV-style controls in a real window: the select keys as X11 delivers them, a held key's
// release-press pairs marked auto-repeat among them.
#include "support/qstring_printer.h"
#include "support/screen/screen_window.h"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

namespace oxlen {
namespace {

using test::ScreenWindow;

const char* const kControls = R"(
import QtQuick
import Oxlen

Item {
    property int selects: 0
    property int longPresses: 0
    property int buttonPresses: 0
    Column {
        TvFocusable {
            objectName: "focusable"; width: 100; height: 40; hasLongPress: true
            onSelectedAction: parent.parent.selects++
            onLongPressed: parent.parent.longPresses++
        }
        TvButton { objectName: "button"; label: "Try again"; onPressed: parent.parent.buttonPresses++ }
        TvButton { objectName: "disabled"; label: "Off"; hasSelect: false; onPressed: parent.parent.buttonPresses++ }
    }
}
)";

void send(QQuickWindow& window, QEvent::Type type, Qt::Key key, bool autoRepeat) {
    QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
    QCoreApplication::sendEvent(&window, &event);
}

// A key held through `repeats` auto-repeats, as X11 sends it.
void hold(QQuickWindow& window, Qt::Key key, int repeats) {
    send(window, QEvent::KeyPress, key, false);
    for (int i = 0; i < repeats; ++i) {
        send(window, QEvent::KeyRelease, key, true);
        send(window, QEvent::KeyPress, key, true);
    }
    send(window, QEvent::KeyRelease, key, false);
}

TEST(TvFocus, SelectKeysOnRealControls) {
    ScreenWindow window(QSize(300, 200));
    ASSERT_TRUE(window.loadText(kControls)) << window.errors().toStdString();
    ASSERT_TRUE(window.show());
    ASSERT_TRUE(window.activate());
    QQuickItem* root = window.content();
    QQuickItem* focusable = test::findItem(root, "focusable");
    QQuickItem* button = test::findItem(root, "button");
    QQuickItem* disabled = test::findItem(root, "disabled");
    ASSERT_TRUE(focusable && button && disabled);

    // A plain button: once per key-down, a held key does not repeat it; Space is no select key.
    button->forceActiveFocus();
    hold(window.window(), Qt::Key_Return, 3);
    hold(window.window(), Qt::Key_Enter, 0);
    hold(window.window(), Qt::Key_Space, 0);
    EXPECT_EQ(root->property("buttonPresses").toInt(), 2);

    // With a long press: short press on key-up, held to the first repeat the long press alone.
    focusable->forceActiveFocus();
    hold(window.window(), Qt::Key_Return, 0);
    EXPECT_EQ(root->property("selects").toInt(), 1);
    hold(window.window(), Qt::Key_Return, 4);
    EXPECT_EQ(root->property("selects").toInt(), 1);
    EXPECT_EQ(root->property("longPresses").toInt(), 1);
    hold(window.window(), Qt::Key_Menu, 2);
    EXPECT_EQ(root->property("longPresses").toInt(), 2);

    // A press whose key-up comes after the focus moved runs nothing.
    send(window.window(), QEvent::KeyPress, Qt::Key_Return, false);
    button->forceActiveFocus();
    focusable->forceActiveFocus();
    send(window.window(), QEvent::KeyRelease, Qt::Key_Return, false);
    EXPECT_EQ(root->property("selects").toInt(), 1);

    // Without an action: takes the focus, faded, does nothing.
    disabled->forceActiveFocus();
    EXPECT_TRUE(disabled->hasActiveFocus());
    hold(window.window(), Qt::Key_Return, 0);
    EXPECT_EQ(root->property("buttonPresses").toInt(), 2);
    ASSERT_TRUE(window.waitForFrames(2));
    window.screenshot(QStringLiteral("tv_buttons"));
}

}  // namespace
}  // namespace oxlen
