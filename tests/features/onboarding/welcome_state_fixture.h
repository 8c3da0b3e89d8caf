#pragma once

// A WelcomeScreenState as its screen makes it, over the real application controller: SQLite
// catalog files and preferences in memory in a temporary folder, the keyring in memory, loopback
// servers, manual time for the controller's delays. The playlist file dialog answers what the test
// chose.

#include "features/onboarding/source_form_services.h"
#include "features/onboarding/welcome_screen_state.h"

#include "core/models/app_session.h"
#include "core/services/app/app_controller.h"
#include "core/services/app/app_state.h"
#include "core/services/app/settings_controller.h"
#include "core/services/app/source_operations.h"
#include "l10n/app_texts.h"
#include "ui/design/toasts.h"
#include "ui/design/ui_settings.h"

#include "support/controller_environment.h"
#include "support/futures.h"
#include "support/memory_preferences_store.h"

#include <QDir>
#include <QDirIterator>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace oxlen::onboarding {

class WelcomeStateFixture : public ::testing::Test, protected test::ControllerEnvironment {
protected:
    WelcomeStateFixture() {
        AppEnvironment env = environment();
        env.preferences = preferences.opener();
        controller = std::make_unique<AppController>(nullptr, crashReporting, env);
        test::await(controller->initialize());
        services = std::make_unique<SourceFormServices>(
            SourceFormServices::Parts{controller->state(), controller->sources(), controller->settings(), texts, toasts,
                                      [this] { return readyFuture(chosenFile); }});
    }
    ~WelcomeStateFixture() override {
        states.clear();
        services.reset();
        controller.reset();
    }

    // A state as the screen makes it: properties first, then complete.
    WelcomeScreenState& make(bool startWithForm = true, const QString& editProfileId = QString()) {
        auto state = std::make_unique<WelcomeScreenState>();
        state->setServices(services.get());
        state->setStartWithForm(startWithForm);
        state->setEditProfileId(editProfileId);
        state->componentComplete();
        WelcomeScreenState& made = *state;
        closes.emplace_back(std::make_unique<QSignalSpy>(&made, &WelcomeScreenState::closeRequested));
        states.push_back(std::move(state));
        return made;
    }
    int closed(std::size_t index = 0) const { return int(closes.at(index)->count()); }

    SourceOperations& sources() { return controller->sources(); }
    bool idle() { return !sources().busy() && !states.back()->busy(); }
    ::testing::AssertionResult settles(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        if (test::waitUntil([&] { return idle() && !states.back()->adding(); }, limit))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the add is still running";
    }
    QString toast() const { return toasts.current() ? toasts.current()->message() : QString(); }

    // The files under the support folder but the preferences (SQLite) and the secret-name index.
    QStringList supportFiles() const {
        QStringList files;
        QDirIterator it(folders.support, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) files << QDir(folders.support).relativeFilePath(it.next());
        return files;
    }

    test::MemoryPreferencesStore preferences;
    std::unique_ptr<AppController> controller;
    AppTexts texts;
    UiSettings uiSettings{nullptr};
    ToastCenter toasts{&timers, &uiSettings};
    std::unique_ptr<SourceFormServices> services;
    std::optional<QString> chosenFile;
    std::vector<std::unique_ptr<WelcomeScreenState>> states;
    std::vector<std::unique_ptr<QSignalSpy>> closes;
};

}  // namespace oxlen::onboarding
