// The mini window's gate in a real window: what it hides is not drawn and has no focus, and comes
// back as it was.
#include "support/futures.h"
#include "support/screen/screen_window.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace oxlen {
namespace {

TEST(PipInteractionGate, KeepsItsChildOffstageWhileHidden) {
    test::ScreenWindow window(QSize(320, 240));
    QQuickItem* gate = window.loadText(
        "import QtQuick\nimport Oxlen\n"
        "PipInteractionGate {\n"
        "  TextInput { objectName: 'field'; width: 200; height: 40 }\n"
        "}\n");
    ASSERT_NE(gate, nullptr) << window.errors().toStdString();
    ASSERT_TRUE(window.show());
    ASSERT_TRUE(window.activate());
    QQuickItem* field = test::findItem(gate, QStringLiteral("field"));
    ASSERT_NE(field, nullptr);
    field->forceActiveFocus();
    ASSERT_TRUE(field->hasActiveFocus());
    window.key(Qt::Key_K);
    EXPECT_EQ(field->property("text").toString(), "k");

    gate->setProperty("hidden", true);
    EXPECT_FALSE(field->isVisible());
    EXPECT_FALSE(field->hasActiveFocus());
    window.key(Qt::Key_X);
    EXPECT_EQ(field->property("text").toString(), "k") << "no key reaches a hidden child";

    gate->setProperty("hidden", false);
    EXPECT_TRUE(field->isVisible());
    EXPECT_EQ(field->property("text").toString(), "k");
}

}  // namespace
}  // namespace oxlen
