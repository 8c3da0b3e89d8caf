// The desktop dialogs in a real window: the layer over the barrier, where the focus opens and
// stays, every way out, the text field's selection and the checklist's confirm button, all with
// real keys and clicks, and the answers as the caller's future receives them.
#include "features/desktop/desktop_dialogs.h"

#include "desktop_views_support.h"
#include "support/futures.h"
#include "support/qstring_printer.h"
#include "support/screen/pixels.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

namespace oxlen::desktop_views {
namespace {

using test::near;
using test::opaque;
using test::over;

using test::click;
using test::shownItem;

// A page with some content under the dialogs' layer.
const char* const kPage = R"(
import QtQuick
import Oxlen

Rectangle {
    id: page
    required property DesktopDialogs dialogs
    color: DesktopTokens.pageBackground
    Column {
        x: 40; y: 40; spacing: 12
        StyledText { text: "Saved lists"; textStyle: DesktopTokens.style({ size: 22, weight: 600 }) }
        StyledText { text: "Favourites · Films for the weekend · Kids"; textStyle: DesktopTokens.style({}) }
        FilledButton { objectName: "pageButton"; theme: DesktopTheme.form(AppTheme.current); text: "New list" }
    }
    DesktopDialogHost { anchors.fill: parent; dialogs: page.dialogs }
}
)";

// Selects which of the three request calls a run makes. A confirm is answered with a bool, the
// other two with an optional that is empty when the user backs out.
enum class Kind { confirm, text, checklist };

// The item of the dialog (the popup's) that holds `item`, or null.
QQuickItem* dialogOf(QQuickItem* item) {
    // The walk starts at the item itself and climbs the visual parents. A null item skips the loop
    // and gives null, so callers can pass the result of a failed lookup or a missing focus item
    // straight in. The popup's item is matched by class name through the meta-object, which needs
    // no private Qt header.
    for (; item; item = item->parentItem())
        if (item->inherits("QQuickPopupItem")) return item;
    return nullptr;
}

// Every test gets a fresh request object and a fresh window showing the page. The fixture shares
// its name with the class under test, which is why that class is written with its full `::oxlen::`
// qualification inside it.
class DesktopDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // The page declares `dialogs` as a required property, so the object has to be handed over
        // while the page is created. A fatal failure here keeps the test body from running against
        // an empty window.
        ASSERT_NE(screen.loadText(kPage, {{QStringLiteral("dialogs"), QVariant::fromValue(&dialogs)}}), nullptr)
            << screen.errors().toStdString();
        ASSERT_TRUE(screen.show());
        ASSERT_TRUE(screen.activate());
    }

    QQuickWindow& window() { return screen.window(); }

    // Waits until the dialog's card is fully shown; its confirm button.
    QQuickItem* shown() {
        QQuickItem* confirm = nullptr;
        // The lookup is repeated on each poll, because the button does not exist until the popup
        // has been built. Waiting for an opacity of exactly 1.0 lets a fade finish, so that clicks
        // and pixel checks meet the final picture.
        const bool ok = test::waitUntil([&] {
            confirm = shownItem(window(), QStringLiteral("desktop-dialog-confirm"));
            QQuickItem* popup = dialogOf(confirm);
            return popup && popup->opacity() == 1.0;
        });
        EXPECT_TRUE(ok) << "no dialog came";
        // Null after a timeout, even if a half-shown button was found; callers assert on it before
        // going on. The check above is an EXPECT because a fatal assertion cannot be used in a
        // function that returns a value.
        return ok ? confirm : nullptr;
    }

    // Waits until no dialog is shown any more.
    bool gone() {
        // Both halves matter: the request has to be off the list and its button off the screen.
        // Successive dialogs use the same object names, so without this wait the next shown()
        // could pick up the one still closing.
        return test::waitUntil([&] {
            return dialogs.requests().isEmpty() && !shownItem(window(), QStringLiteral("desktop-dialog-confirm"));
        });
    }

    // Outlives the window, as the application's outlives its views.
    ::oxlen::DesktopDialogs dialogs;
    test::ScreenWindow screen{QSize(1000, 640)};
};

TEST_F(DesktopDialogs, EnterAnswersWhatTheFocusOpensOnAndTabStaysInside) {
    const int windows = QGuiApplication::topLevelWindows().size();
    struct Case {
        bool destructive;
        const char* focused;
        bool answer;
    };
    // An ordinary question opens on the confirm button, so Return answers true. A destructive one
    // opens on Cancel, so the same key answers false and a hasty Return removes nothing.
    for (const Case& c : {Case{false, "desktop-dialog-confirm", true}, Case{true, "desktop-dialog-cancel", false}}) {
        SCOPED_TRACE(c.destructive ? "destructive" : "ordinary");
        QFuture<bool> answer =
            dialogs.confirm({QStringLiteral("Delete “Films for the weekend”?"),
                             QStringLiteral("The list and its 12 titles are removed from this device."),
                             QStringLiteral("Delete"), QStringLiteral("Cancel"), c.destructive});
        QQuickItem* confirm = shown();
        ASSERT_NE(confirm, nullptr);
        // The focus is waited for separately, since the next line dereferences the focused item.
        ASSERT_TRUE(test::waitUntil([&] { return window().activeFocusItem() != nullptr; }));
        EXPECT_EQ(window().activeFocusItem()->objectName(), QString::fromLatin1(c.focused));
        // In the window, not a window of its own.
        EXPECT_EQ(QGuiApplication::topLevelWindows().size(), windows);

        if (c.destructive) {
            ASSERT_TRUE(screen.waitForFrames(2));
            // The expected barrier colour is a blend: alpha 0xCC is 204/255 = 0.8, so red, for
            // example, comes to 0.8 * 8 + 0.2 * 16 = 9.6. The comparison is therefore made with
            // near() and not for equality.
            const QImage frame = screen.grab();
            screen.screenshot(QStringLiteral("desktop-dialog-destructive"), frame);
            // The barrier over the page, the card, the danger red of the confirm button.
            EXPECT_TRUE(
                near(opaque(frame.pixel(window().width() - 10, window().height() - 10)), over(0xCC08090C, 0xFF101114)));
            QQuickItem* title = shownItem(window(), QStringLiteral("desktop-dialog-title"));
            // The negative offsets point left of and above the title, onto the card's own
            // background and clear of the text. The confirm button is likewise sampled 4 from its
            // left edge, to miss the label.
            EXPECT_TRUE(near(opaque(test::pixelAt(frame, title, QPointF(-12, -10))), 0xFF1B1C21));
            EXPECT_TRUE(near(opaque(test::pixelAt(frame, confirm, QPointF(4, confirm->height() / 2))), 0xFFD64550));
            EXPECT_EQ(dialogOf(title)->width(), 420);
            // Tab goes round the two buttons and never leaves the dialog.
            for (int i = 0; i < 5; ++i) {
                screen.key(Qt::Key_Tab);
                // Five presses over two buttons pass the wrap-around more than once. Losing the
                // focus altogether fails here too, because dialogOf(null) is null.
                ASSERT_TRUE(dialogOf(window().activeFocusItem())) << "after " << i + 1 << " tabs";
            }
            screen.key(Qt::Key_Backtab);
            ASSERT_TRUE(dialogOf(window().activeFocusItem()));
            // Back on Cancel before Enter.
            while (window().activeFocusItem()->objectName() != QLatin1String("desktop-dialog-cancel"))
                screen.key(Qt::Key_Tab);
        }
        screen.key(Qt::Key_Return);
        EXPECT_EQ(test::await(answer), c.answer);
        ASSERT_TRUE(gone());
    }
}

TEST_F(DesktopDialogs, EveryOtherWayOutAnswersNone) {
    enum class Exit { escape, heldEscape, barrier, cancel };
    for (Kind kind : {Kind::confirm, Kind::text, Kind::checklist}) {
        for (Exit exit : {Exit::escape, Exit::heldEscape, Exit::barrier, Exit::cancel}) {
            SCOPED_TRACE(::testing::Message() << "kind " << int(kind) << ", exit " << int(exit));
            // One future per answer type; a run fills the one that matches its kind, and the
            // second switch must await that same one.
            QFuture<bool> confirm;
            QFuture<std::optional<QString>> text;
            QFuture<std::optional<QList<bool>>> checklist;
            switch (kind) {
                case Kind::confirm: confirm = dialogs.confirm({"Sign out?", "", "Sign out", "Cancel"}); break;
                // The field starts out empty, and backing out must still give nullopt. A confirmed
                // empty field is a different answer, an empty string, which the text test covers.
                case Kind::text: text = dialogs.askText({"New list", "Name", "", "Create", "Cancel"}); break;
                case Kind::checklist:
                    checklist = dialogs.askChecklist({"Clear", {"History", "Positions"}, "Clear", "Cancel"});
                    break;
            }
            ASSERT_NE(shown(), nullptr);
            switch (exit) {
                case Exit::escape: screen.key(Qt::Key_Escape); break;
                case Exit::heldEscape: test::heldKey(window(), Qt::Key_Escape); break;
                // A point in the window's corner, outside the card, so the click lands on the
                // barrier.
                case Exit::barrier: QTest::mouseClick(&window(), Qt::LeftButton, Qt::NoModifier, QPoint(12, 12)); break;
                case Exit::cancel: click(window(), shownItem(window(), QStringLiteral("desktop-dialog-cancel"))); break;
            }
            switch (kind) {
                case Kind::confirm: EXPECT_FALSE(test::await(confirm)); break;
                case Kind::text: EXPECT_EQ(test::await(text), std::nullopt); break;
                case Kind::checklist: EXPECT_EQ(test::await(checklist), std::nullopt); break;
            }
            ASSERT_TRUE(gone());
        }
    }
}

TEST_F(DesktopDialogs, TextDialogOpensSelectedAndAnswersTheFieldAsTyped) {
    struct Case {
        const char* typed;  // after the selected initial value; "\b" deletes it
        bool byButton;      // the confirm button instead of Enter
        const char* answer;
    };
    // The initial text is selected, so "a" replaces "My list" whole and Backspace leaves "", which
    // still arrives as a value and not as nullopt. The third case shows that spaces at both ends
    // are not trimmed.
    for (const Case& c : {Case{"a", false, "a"}, Case{"\b", false, ""}, Case{"  Kids  ", true, "  Kids  "}}) {
        SCOPED_TRACE(c.typed);
        QFuture<std::optional<QString>> answer =
            dialogs.askText({QStringLiteral("Rename list"), QStringLiteral("Name"), QStringLiteral("My list"),
                             QStringLiteral("Save"), QStringLiteral("Cancel")});
        ASSERT_NE(shown(), nullptr);
        QQuickItem* field = shownItem(window(), QStringLiteral("source-rename-field"));
        ASSERT_NE(field, nullptr);
        // The typed keys go to the focused item, so typing before the field has the focus would
        // lose them.
        ASSERT_TRUE(test::waitUntil([&] { return field->hasActiveFocus(); }));
        EXPECT_EQ(field->property("selectedText").toString(), QStringLiteral("My list"));
        if (QByteArray(c.typed) == "\b") {
            screen.key(Qt::Key_Backspace);
        } else {
            for (const char ch : QByteArray(c.typed)) QTest::keyClick(&window(), ch);
        }
        // Checked before confirming, so a typing problem is told apart from a wrong answer.
        EXPECT_EQ(field->property("text").toString(), QString::fromUtf8(c.answer));
        if (c.byButton) {
            click(window(), shownItem(window(), QStringLiteral("desktop-dialog-confirm")));
        } else {
            screen.key(Qt::Key_Return);
        }
        const std::optional<QString> got = test::await(answer);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, QString::fromUtf8(c.answer));
        ASSERT_TRUE(gone());
    }
}

TEST_F(DesktopDialogs, ChecklistConfirmsOnlyWithATickAndAnswersEveryFlag) {
    QFuture<std::optional<QList<bool>>> answer = dialogs.askChecklist(
        {QStringLiteral("Clear watch data"),
         {QStringLiteral("Watch history"), QStringLiteral("Resume positions"), QStringLiteral("Saved lists")},
         QStringLiteral("Clear"),
         QStringLiteral("Cancel")});
    QQuickItem* confirm = shown();
    ASSERT_NE(confirm, nullptr);
    QQuickItem* rows[3];
    for (int i = 0; i < 3; ++i) {
        rows[i] = shownItem(window(), QStringLiteral("desktop-dialog-check-%1").arg(i));
        ASSERT_NE(rows[i], nullptr);
        EXPECT_GE(rows[i]->height(), 48);
    }
    EXPECT_FALSE(confirm->isEnabled());
    // Ticking a row enables the button and unticking the same row disables it again, so row 1 goes
    // into the keyboard part unticked.
    click(window(), rows[1]);
    EXPECT_TRUE(test::waitUntil([&] { return confirm->isEnabled(); }));
    click(window(), rows[1]);
    EXPECT_TRUE(test::waitUntil([&] { return !confirm->isEnabled(); }));

    // The frame holds the focus at opening; Tab reaches the rows (not their boxes) and Space ticks.
    screen.key(Qt::Key_Tab);
    ASSERT_TRUE(test::waitUntil([&] { return rows[0]->hasActiveFocus(); }));
    screen.key(Qt::Key_Space);
    screen.key(Qt::Key_Tab);
    // One Tab from row 0 must already be on row 1; a focusable box inside the row would take an
    // extra stop.
    EXPECT_TRUE(rows[1]->hasActiveFocus());
    screen.key(Qt::Key_Tab);
    EXPECT_TRUE(rows[2]->hasActiveFocus());
    // On a focused row Return ticks it and leaves the dialog open.
    screen.key(Qt::Key_Return);
    ASSERT_TRUE(screen.waitForFrames(2));
    screen.screenshot(QStringLiteral("desktop-dialog-checklist"));
    click(window(), confirm);
    // One flag per item in the order asked: row 0 ticked by Space, row 1 clicked on and off, row 2
    // ticked by Return, hence true, false, true.
    EXPECT_EQ(test::await(answer), std::optional<QList<bool>>(QList<bool>({true, false, true})));
    ASSERT_TRUE(gone());

    // Without items it can only be cancelled.
    QFuture<std::optional<QList<bool>>> none =
        dialogs.askChecklist({QStringLiteral("Add to lists"), {}, QStringLiteral("Add"), QStringLiteral("Cancel")});
    confirm = shown();
    ASSERT_NE(confirm, nullptr);
    EXPECT_FALSE(confirm->isEnabled());
    click(window(), confirm);
    screen.key(Qt::Key_Return);
    // That nothing happens cannot be waited for as a condition, so a wrong answer is given 100 ms
    // to arrive before the future is checked.
    test::spin(std::chrono::milliseconds(100));
    EXPECT_FALSE(none.isFinished());
    screen.key(Qt::Key_Escape);
    EXPECT_EQ(test::await(none), std::nullopt);
}

TEST_F(DesktopDialogs, ContentTallerThanTheWindowScrollsInsideTheCard) {
    window().resize(700, 320);
    ASSERT_TRUE(test::waitUntil([&] { return window().contentItem()->height() == 320; }));
    QString message;
    // Thirty lines cannot fit: with 24 kept free above and below, a window 320 high leaves the
    // card at most 272.
    for (int i = 1; i <= 30; ++i) message += QStringLiteral("Line %1 of a long explanation.\n").arg(i);
    QFuture<bool> answer = dialogs.confirm(
        {QStringLiteral("Replace the source?"), message, QStringLiteral("Replace"), QStringLiteral("Cancel")});
    QQuickItem* confirm = shown();
    ASSERT_NE(confirm, nullptr);
    QQuickItem* title = shownItem(window(), QStringLiteral("desktop-dialog-title"));
    // The card keeps 24 from the window's edges; the buttons lie below its bottom at first.
    QQuickItem* card = dialogOf(title);
    ASSERT_NE(card, nullptr);
    // Taken in scene coordinates, to compare with the button's mapped position. The second dialog
    // below is measured against the same box, which relies on the unchanged window size and
    // message.
    const QRectF cardBox = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
    EXPECT_GE(cardBox.top(), 24);
    EXPECT_LE(cardBox.bottom(), 320 - 24);
    EXPECT_GT(confirm->mapToScene({0, 0}).y(), cardBox.bottom());

    // Scrolled with the wheel to its end, the buttons are inside the card and take a click.
    for (int i = 0; i < 30 && confirm->mapToScene({0, confirm->height()}).y() > cardBox.bottom(); ++i) {
        QWheelEvent wheel(cardBox.center(), window().mapToGlobal(cardBox.center()), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // A hand-built event has no time of its own, so the notches are stamped 200 ms apart:
        // 1000, 1200, 1400 and so on.
        wheel.setTimestamp(ulong(1000 + 200 * i));
        QGuiApplication::sendEvent(&window(), &wheel);
        test::spin(std::chrono::milliseconds(30));
    }
    // Scrolling may still be settling after the last notch, and this also fails the test if the
    // notches ran out.
    ASSERT_TRUE(test::waitUntil([&] { return confirm->mapToScene({0, confirm->height()}).y() <= cardBox.bottom(); }));
    click(window(), confirm);
    EXPECT_TRUE(test::await(answer));
    ASSERT_TRUE(gone());

    // Reached with the keyboard, a button out of view scrolls into it.
    answer = dialogs.confirm(
        {QStringLiteral("Remove the source?"), message, QStringLiteral("Remove"), QStringLiteral("Cancel"), true});
    confirm = shown();
    ASSERT_NE(confirm, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return confirm->mapToScene({0, 0}).y() > cardBox.bottom(); }));
    // The last argument made this dialog destructive, so the focus opens on Cancel and a single
    // Tab reaches the confirm button. Return then answers true.
    screen.key(Qt::Key_Tab);
    ASSERT_TRUE(confirm->hasActiveFocus());
    EXPECT_TRUE(test::waitUntil([&] { return confirm->mapToScene({0, confirm->height()}).y() <= cardBox.bottom(); }));
    screen.key(Qt::Key_Return);
    EXPECT_TRUE(test::await(answer));
}

}  // namespace
}  // namespace oxlen::desktop_views
