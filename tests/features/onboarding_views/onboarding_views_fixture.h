#pragma once

// The welcome screen and the source form in the real root of the window, over the real
// application controller (SQLite, catalog files and the keyring in memory, in a temporary folder):
// typing goes through key events into the fields, buttons are clicked, the playlist file dialog is
// the one part given by the test (its answer is a path the test chooses).

#include "features/onboarding/source_form_services.h"
#include "features/onboarding/welcome_screen_state.h"
#include "features/shell/app_root_view.h"
#include "features/shell/root_view_model.h"

#include "core/models/app_session.h"
#include "core/services/app/app_controller.h"
#include "core/services/app/app_state.h"
#include "core/services/app/source_operations.h"
#include "ui/design/toasts.h"

#include "support/controller_environment.h"
#include "support/futures.h"
#include "support/screen/screen_window.h"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace oxlen::onboarding_views {

class RootFixture : public ::testing::Test, protected test::ControllerEnvironment {
protected:
    ~RootFixture() override { root.reset(); }

    void SetUp() override {
        root = std::make_unique<AppRootView>(crashReporting, environment());
        screen.put(root.get());
        root->start();
        ASSERT_NE(root->content(), nullptr);
        root->sourceForm()->setFilePicker([this] { return readyFuture(chosenFile); });
        ASSERT_TRUE(screen.show());
        ASSERT_TRUE(screen.activate());
        ASSERT_TRUE(test::waitUntil([&] { return root->model()->page() == RootViewModel::Page::AddSource; }));
        ASSERT_TRUE(test::waitUntil([&] { return item("welcome") != nullptr; }));
    }

    void TearDown() override { screen.window().hide(); }

    QQuickWindow& window() { return screen.window(); }
    // The first visible item with that name anywhere in the window (the overlay included).
    QQuickItem* item(const QString& name) {
        const QList<QQuickItem*> found = test::findItems(
            window().contentItem(), [&](QQuickItem* i) { return i->objectName() == name && i->isVisible(); });
        return found.isEmpty() ? nullptr : found.first();
    }
    WelcomeScreenState* state() {
        QQuickItem* welcome = test::findItem(window().contentItem(), QStringLiteral("welcome-screen"));
        return welcome ? welcome->property("model").value<WelcomeScreenState*>() : nullptr;
    }
    AppController& controller() { return *root->controller(); }
    SourceOperations& sources() { return controller().sources(); }

    ::testing::AssertionResult click(const QString& name) {
        if (!test::waitUntil([&] { return item(name) && item(name)->isEnabled(); }))
            return ::testing::AssertionFailure() << name.toStdString() << " is not shown and enabled";
        // Laid out as drawn: positioners place their children when the next frame is made.
        if (!screen.waitForFrames(2)) return ::testing::AssertionFailure() << "no frame";
        QQuickItem* target = item(name);
        if (!target) return ::testing::AssertionFailure() << name.toStdString() << " is gone";
        QTest::mouseClick(&window(), Qt::LeftButton, Qt::NoModifier,
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
        return ::testing::AssertionSuccess();
    }
    // Clicks into the field, then types through key events.
    ::testing::AssertionResult type(const QString& field, const QString& text) {
        const QString input = field + QStringLiteral("-input");
        if (::testing::AssertionResult clicked = click(input); !clicked) return clicked;
        if (!test::waitUntil([&] { return item(input)->hasActiveFocus(); }))
            return ::testing::AssertionFailure()
                   << field.toStdString() << " takes no focus; the focus is on "
                   << (window().activeFocusItem() ? window().activeFocusItem()->objectName().toStdString() +
                                                        window().activeFocusItem()->metaObject()->className()
                                                  : std::string("nothing"));
        // One key event per character (ASCII: what the tests type).
        for (const QChar c : text) QTest::keyClick(&window(), char(c.toLatin1()));
        return ::testing::AssertionSuccess();
    }
    QString textOf(const QString& name) {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QString();
    }
    bool shellShown() { return root->model()->page() == RootViewModel::Page::Shell; }

    test::ScreenWindow screen{QSize(1280, 800)};
    std::unique_ptr<AppRootView> root;
    std::optional<QString> chosenFile;
};

}  // namespace oxlen::onboarding_views
