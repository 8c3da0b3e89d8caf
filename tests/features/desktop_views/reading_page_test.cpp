// The reading page in a real window: its column at most 720 wide at the top left, a block with
// and without a title, a long body shown whole, and a selection dragged with the mouse from one
// block into the next and copied with the keyboard.
#include "desktop_views_support.h"
#include "support/futures.h"
#include "support/qstring_printer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

namespace oxlen::desktop_views {
namespace {

const char* const kPage = R"(
import QtQuick
import Oxlen

DesktopReadingPage {
    DesktopReadingBlock {
        objectName: "first"
        title: "Getting started"
        body: "Add a playlist address or an account. The catalog loads once and is kept on this device."
    }
    DesktopReadingBlock {
        objectName: "untitled"
        body: "Channels, movies and series each have their own tab."
    }
    DesktopSettingsGroup {
        title: "Playback"
        Column {
            padding: 16
            DesktopReadingBlock {
            objectName: "long"
            width: parent.width - 32
            title: "When a stream stops"
            body: "The player reconnects on its own.\nIf it cannot, it explains why and what you can try. A check of the address and of the account follows, and its result replaces the message. Streams that need a different form are tried once in that form before the player gives up."
            }
        }
    }
}
)";

class ReadingPage : public ::testing::Test {
protected:
    void SetUp() override {
        root = screen.loadText(kPage);
        ASSERT_NE(root, nullptr) << screen.errors().toStdString();
        ASSERT_TRUE(screen.show());
        ASSERT_TRUE(screen.activate());
    }

    QQuickItem* item(const char* name) { return test::findItem(root, QString::fromLatin1(name)); }
    QQuickItem* body(const char* block) { return test::findItem(item(block), QStringLiteral("desktop-reading-text")); }

    test::ScreenWindow screen{QSize(1200, 700)};
    QQuickItem* root = nullptr;
};

TEST_F(ReadingPage, ColumnStaysAtTheLeftAndEveryBodyShowsWhole) {
    QQuickItem* column = item("desktop-reading-column");
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->width(), 720);
    EXPECT_EQ(column->mapToScene({0, 0}).x(), 28);
    EXPECT_EQ(item("first")->width(), 720);

    // A block without a title starts with its body, without the gap.
    EXPECT_FALSE(test::findItem(item("untitled"), QStringLiteral("desktop-reading-title"))->isVisible());
    EXPECT_FALSE(test::findItem(item("untitled"), QStringLiteral("desktop-reading-gap"))->isVisible());
    EXPECT_EQ(body("untitled")->y(), 0);
    EXPECT_GT(body("first")->y(), 0);

    // The long body wraps onto several lines, all of them shown.
    QQuickItem* longBody = body("long");
    const double contentHeight = longBody->property("contentHeight").toDouble();
    EXPECT_GE(longBody->height(), contentHeight);
    EXPECT_GT(contentHeight, 3 * 12.5 * 1.5 - 1);
    EXPECT_EQ(longBody->property("lineCount").toInt() >= 3, true);
    ASSERT_TRUE(screen.waitForFrames(2));
    const QImage frame = screen.grab();
    screen.screenshot(QStringLiteral("desktop-reading-page"), frame);
    EXPECT_EQ(frame.pixel(1190, 690) | 0xFF000000u, 0xFF101114u);
}

TEST_F(ReadingPage, ADragSelectsFromOneBlockIntoTheNextAndCopies) {
    QQuickItem* first = body("first");
    QQuickItem* second = body("untitled");
    QQuickWindow& window = screen.window();
    // From the word "catalog" in the first block to the middle of the second.
    const QString firstText = first->property("plainText").toString();
    const int start = firstText.indexOf(QStringLiteral("The catalog"));
    QRectF at;
    QMetaObject::invokeMethod(first, "positionToRectangle", Q_RETURN_ARG(QRectF, at), Q_ARG(int, start));
    const QPoint from = first->mapToScene(at.center() + QPointF(1, 0)).toPoint();
    const QPoint to = second->mapToScene(QPointF(second->width() / 3, second->height() / 2)).toPoint();
    QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= 8; ++i) QTest::mouseMove(&window, from + (to - from) * i / 8);
    QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, to);

    EXPECT_EQ(first->property("selectedText").toString(), firstText.mid(start));
    const QString secondSelected = second->property("selectedText").toString();
    EXPECT_FALSE(secondSelected.isEmpty());
    EXPECT_TRUE(QStringLiteral("Channels, movies and series each have their own tab.").startsWith(secondSelected));
    EXPECT_TRUE(body("long")->property("selectedText").toString().isEmpty());
    ASSERT_TRUE(screen.waitForFrames(2));
    screen.screenshot(QStringLiteral("desktop-reading-page-selected"));

    screen.key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), firstText.mid(start) + QStringLiteral("\n\n") + secondSelected);

    // Select all takes in every block, the one inside the card too.
    screen.key(Qt::Key_A, Qt::ControlModifier);
    screen.key(Qt::Key_C, Qt::ControlModifier);
    const QString all = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(all.startsWith(QStringLiteral("Add a playlist address")));
    EXPECT_TRUE(all.endsWith(QStringLiteral("before the player gives up.")));
    EXPECT_TRUE(all.contains(QStringLiteral("on its own.\nIf it cannot")));
}

}  // namespace
}  // namespace oxlen::desktop_views
