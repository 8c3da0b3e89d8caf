// The duplicate question in the window: the source form as the shell shows it, over a
// controller with a saved Xtream account; the dialog's buttons by the entered password.
#include "features/onboarding/source_form_services.h"
#include "features/onboarding/welcome_screen_state.h"

#include "core/models/app_session.h"
#include "core/services/app/app_controller.h"
#include "core/services/app/source_operations.h"
#include "l10n/app_texts.h"
#include "ui/design/toasts.h"

#include "support/controller_environment.h"
#include "support/fake_xtream_server.h"
#include "support/futures.h"
#include "support/qstring_printer.h"
#include "support/screen/screen_window.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace oxlen::onboarding_views {
namespace {

// Both properties are required, so loading fails unless they are passed in. The form is shown at
// once, without the welcome content.
const char* const kForm = R"(
import QtQuick
import Oxlen

Rectangle {
    required property SourceFormServices services
    required property AppTexts texts
    color: DesktopTokens.pageBackground
    WelcomeScreen { anchors.fill: parent; services: parent.services; texts: parent.texts; startWithForm: true }
}
)";

class DuplicateSourceDialog : public ::testing::Test, protected test::ControllerEnvironment {
protected:
    // The account is saved before the form exists, so the first submit of the same server and user
    // already meets a duplicate. A failed assertion here makes gtest skip the test body.
    void SetUp() override {
        test::await(controller->initialize());
        xtream.useCatalogFixtures();
        xtream.setCredentials("viewer", "first");
        test::await(controller->sources().addXtream(QStringLiteral("Saved"), xtream.server(), QStringLiteral("viewer"),
                                                    QStringLiteral("first")),
                    std::chrono::seconds(30));
        services = std::make_unique<SourceFormServices>(SourceFormServices::Parts{
            controller->state(), controller->sources(), controller->settings(), texts, ToastCenter::instance(), {}});
        // The scene gets bare pointers and doesn't keep these objects alive; the member order
        // below does.
        root = screen.loadText(kForm, {{QStringLiteral("services"), QVariant::fromValue(services.get())},
                                       {QStringLiteral("texts"), QVariant::fromValue(&texts)}});
        ASSERT_NE(root, nullptr) << screen.errors().toStdString();
        ASSERT_TRUE(screen.show());
        ASSERT_TRUE(screen.activate());
    }
    void TearDown() override { screen.window().hide(); }

    // Finds an item the user can see, or null. The tests rely on null to mean "this button is not
    // offered", so a hidden item must not count.
    QQuickItem* item(const QString& name) {
        const QList<QQuickItem*> found = test::findItems(screen.window().contentItem(), [&](QQuickItem* i) {
            return i->objectName() == name && i->isVisible() && i->opacity() > 0;
        });
        return found.isEmpty() ? nullptr : found.first();
    }
    ::testing::AssertionResult click(const QString& name) {
        // Looks the item up anew on each poll, since a dialog's buttons may not exist yet when the
        // wait begins.
        if (!test::waitUntil([&] { return item(name) && item(name)->isEnabled(); }))
            return ::testing::AssertionFailure() << name.toStdString() << " is not shown";
        // Gives the layout time to settle, because the click goes to a position and not to the
        // item. The item is then looked up again in case it was replaced meanwhile.
        if (!screen.waitForFrames(2)) return ::testing::AssertionFailure() << "no frame";
        QQuickItem* target = item(name);
        // The item's centre in scene coordinates, which are the window's own.
        QTest::mouseClick(&screen.window(), Qt::LeftButton, Qt::NoModifier,
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
        return ::testing::AssertionSuccess();
    }
    // Read from the screen's model property, so the tests drive the very state that the window
    // shows. The screen item must exist, as its result isn't checked for null.
    WelcomeScreenState* state() {
        return test::findItem(root, QStringLiteral("welcome-screen"))->property("model").value<WelcomeScreenState*>();
    }
    // Writes to the state instead of typing. Server and user match the saved account, so the
    // password alone decides which buttons the dialog offers.
    void fill(const QString& password) {
        state()->setServer(xtream.server());
        state()->setUsername(QStringLiteral("viewer"));
        state()->setPassword(password);
    }
    SourceOperations& sources() { return controller->sources(); }

    // Members are destroyed in reverse order: the window goes before the services and texts it was
    // given, and the services before the controller. Keep this order when adding members.
    std::unique_ptr<AppController> controller = std::make_unique<AppController>(nullptr, crashReporting, environment());
    test::FakeXtreamServer xtream;
    AppTexts texts;
    std::unique_ptr<SourceFormServices> services;
    test::ScreenWindow screen{QSize(1100, 760)};
    QQuickItem* root = nullptr;
};

// The question comes up although the server still accepts only the first password, so it doesn't
// depend on the new one being accepted.
TEST_F(DuplicateSourceDialog, AnotherPasswordOffersAddAsANewSourceWhichAddsASecondOne) {
    fill(QStringLiteral("second"));
    ASSERT_TRUE(click(QStringLiteral("source-submit")));
    // Waits for the visible button as well as the flag, since the state can be ahead of the
    // window.
    ASSERT_TRUE(
        test::waitUntil([&] { return state()->duplicateOpen() && item(QStringLiteral("source-duplicate-switch")); }));
    ASSERT_NE(item(QStringLiteral("source-duplicate-add-anyway")), nullptr);
    ASSERT_NE(item(QStringLiteral("source-duplicate-cancel")), nullptr);
    // The keyboard starts on the choice that adds nothing.
    EXPECT_TRUE(item(QStringLiteral("source-duplicate-switch"))->hasActiveFocus());
    EXPECT_EQ(
        item(QStringLiteral("source-duplicate-body"))->property("text").toString(),
        QStringLiteral("The password you entered differs from the saved one; the saved password was not changed."));
    // Lets the dialog be drawn before the picture is taken.
    ASSERT_TRUE(screen.waitForFrames(3));
    screen.screenshot(QStringLiteral("source-duplicate-dialog"));

    // The add that follows signs in with the entered password, so the server has to accept it from
    // here on.
    xtream.setCredentials("viewer", "second");
    ASSERT_TRUE(click(QStringLiteral("source-duplicate-add-anyway")));
    ASSERT_TRUE(test::waitUntil([&] { return sources().profiles().size() == 2; }, std::chrono::seconds(30)));
}

// With the same password a second source would be a plain copy, so the dialog offers just two
// buttons. The test answers the question twice, first with Escape and then with the switch.
TEST_F(DuplicateSourceDialog, TheSamePasswordOffersCancelAndSwitchAndEscapeAnswersCancel) {
    fill(QStringLiteral("first"));
    ASSERT_TRUE(click(QStringLiteral("source-submit")));
    ASSERT_TRUE(
        test::waitUntil([&] { return state()->duplicateOpen() && item(QStringLiteral("source-duplicate-switch")); }));
    // Checked after the switch button is visible, so null means "not offered" and not "not shown
    // yet".
    EXPECT_EQ(item(QStringLiteral("source-duplicate-add-anyway")), nullptr);
    EXPECT_EQ(item(QStringLiteral("source-duplicate-body"))->property("text").toString(), QString());
    screen.key(Qt::Key_Escape);
    // The closed dialog is not enough: the operation behind it must have ended too, or the next
    // submit would be refused.
    ASSERT_TRUE(test::waitUntil([&] { return !state()->duplicateOpen() && !sources().busy(); }));
    EXPECT_EQ(sources().profiles().size(), 1);
    // Cancel is an answer and not an error, so the card stays empty.
    EXPECT_EQ(state()->errorText(), QString());

    // Asked again, "Switch to it" for the active source closes the form's add quietly.
    ASSERT_TRUE(click(QStringLiteral("source-submit")));
    // The fields kept their values after the cancel, so the submit raises the question again
    // without another fill().
    ASSERT_TRUE(test::waitUntil([&] { return item(QStringLiteral("source-duplicate-switch")) != nullptr; }));
    // Made before the click, or a close request sent at once would be missed.
    QSignalSpy closed(state(), &WelcomeScreenState::closeRequested);
    ASSERT_TRUE(click(QStringLiteral("source-duplicate-switch")));
    ASSERT_TRUE(test::waitUntil([&] { return closed.count() == 1; }));
    // Switching used the saved source and added none.
    EXPECT_EQ(sources().profiles().size(), 1);
}

}  // namespace
}  // namespace oxlen::onboarding_views
