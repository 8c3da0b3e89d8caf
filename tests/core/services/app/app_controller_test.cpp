/*
 * Runs the whole controller the screens use over a test environment and checks that its facades
 * work on one shared AppState. A setting changed through one facade and a player opened through
 * another both show up in that state, and start-up then marks it initialized. The second case
 * starts through the path used after the first frame and then destroys the controller to see that
 * its observers are gone and its database file is there.
 */
#include "core/services/app/app_controller.h"

#include "core/services/app/app_state.h"
#include "core/services/app/downloads_facade.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/playback_urls.h"
#include "core/services/app/settings_controller.h"
#include "core/services/app/source_operations.h"

#include "support/controller_environment.h"
#include "support/futures.h"
#include "support/qstring_printer.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

using namespace oxlen;

namespace {

// The controller the screens get, over the test's parts: its services and its state are those of
// one core, which it makes, starts and takes down.
class AppControllerTest : public ::testing::Test, protected test::ControllerEnvironment {
protected:
    // The controller is built over the parts of the environment base, so it has to go while they
    // still exist.
    ~AppControllerTest() override { controller.reset(); }

    oxlen::AppController& c() { return *controller; }

    std::unique_ptr<oxlen::AppController> controller =
        std::make_unique<oxlen::AppController>(nullptr, crashReporting, environment());
};

TEST_F(AppControllerTest, ItsServicesShareOneStateThatTellsEveryChange) {
    const AppState& state = c().state();
    int heard = 0;
    // Counts signals separately from changeCount(), so the test sees both that a change was
    // recorded and that it was told.
    QObject::connect(&state, &ChangeNotifier::changed, [&] { ++heard; });
    EXPECT_FALSE(state.initialized());
    EXPECT_FALSE(c().library().hasProfile());
    EXPECT_TRUE(c().sources().profiles().isEmpty());
    EXPECT_FALSE(c().sources().busy());
    EXPECT_EQ(c().downloads().activeDownloadCount(), 0);

    test::await(c().settings().setTheme(ThemeMode::light));
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(state.changeCount(), 1);
    // The call goes through the playback facade and the count is read from the state, which shows
    // that both use the same object.
    c().playback().playerOpened();
    EXPECT_EQ(state.openPlayerCount(), 1);

    test::await(c().initialize());
    EXPECT_TRUE(state.initialized());
    EXPECT_FALSE(state.initError());
    EXPECT_FALSE(state.isLoading());     // no source to load
    test::await(c().retryInitialize());  // a start-up that succeeded is not run again
    EXPECT_TRUE(state.initialized());
}

TEST_F(AppControllerTest, TheStartAfterTheFirstFrameRunsTheStartUpAndMakesNoCounterWithoutAnAddress) {
    EXPECT_EQ(c().usageCounter(), nullptr);
    test::await(c().startAfterFirstFrame());
    EXPECT_TRUE(c().state().initialized());
    EXPECT_EQ(c().usageCounter(), nullptr);
    EXPECT_EQ(lifecycle.observerCount(), 1);  // the core's own

    // Destroyed inside the test so that what is left behind can be read; the reset in the
    // fixture's destructor then finds a null pointer and does nothing.
    controller.reset();
    EXPECT_EQ(lifecycle.observerCount(), 0);
    EXPECT_EQ(connectivity.listening(), 0);
    EXPECT_TRUE(QFile::exists(folders.support + QStringLiteral("/preferences.sqlite")));
}

}  // namespace
