// "Try again" of the catalog's error views over the real controller: when it is offered, that it
// follows a running operation by itself, and that a retry which fails again ends without a failure
// of its own, the new error being the state's catalog error.
#include "features/catalog/catalog_retry.h"

#include "core/models/app_session.h"
#include "core/services/app/app_controller.h"
#include "core/services/app/app_state.h"
#include "core/services/app/catalog_load_error.h"
#include "core/services/app/source_operations.h"

#include "support/controller_environment.h"
#include "support/fake_xtream_server.h"
#include "support/futures.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace oxlen {
namespace {

using namespace std::chrono_literals;

class CatalogErrorViews : public ::testing::Test, protected test::ControllerEnvironment {
protected:
    void SetUp() override {
        test::await(controller->initialize());
        panel.useCatalogFixtures();
        retry = std::make_unique<CatalogRetry>(controller->state(), controller->sources());
    }
    ~CatalogErrorViews() override {
        retry.reset();
        controller.reset();
    }
    void addPanel() {
        test::await(controller->sources().addXtream(QStringLiteral("Panel"), panel.server(), "user", "pass"), 30s);
        ASSERT_TRUE(controller->sources().session().profile());
    }

    test::FakeXtreamServer panel;
    std::unique_ptr<AppController> controller = std::make_unique<AppController>(nullptr, crashReporting, environment());
    std::unique_ptr<CatalogRetry> retry;
};

TEST_F(CatalogErrorViews, TryAgainIsOfferedOnlyForASourceThatCanBeFetchedAgain) {
    EXPECT_FALSE(retry->canRetry()) << "no source";
    retry->retry();
    test::spin(50ms);
    EXPECT_EQ(panel.totalRequests(), 0);

    test::await(controller->sources().addM3uFile("#EXTM3U\n#EXTINF:-1,One\nhttp://127.0.0.1:9/live/1.ts\n",
                                                 QStringLiteral("Local")),
                30s);
    EXPECT_FALSE(retry->canRetry()) << "a local file has nothing to fetch again";

    addPanel();
    EXPECT_TRUE(retry->canRetry());

    // While the refresh runs the button is off, and it comes back by itself when it ends.
    panel.delay("get_live_streams", 1500ms);
    QSignalSpy told(retry.get(), &CatalogRetry::canRetryChanged);
    const int before = panel.requestCount("get_live_streams");
    retry->retry();
    ASSERT_TRUE(test::waitUntil([&] { return controller->sources().session().busy(); }, 5s));
    EXPECT_FALSE(retry->canRetry());
    EXPECT_FALSE(desktopCanRetryCatalog(controller->sources().session()));
    retry->retry();  // refused while busy: no second refresh
    ASSERT_TRUE(test::waitUntil([&] { return !controller->sources().session().busy(); }, 30s));
    EXPECT_TRUE(retry->canRetry());
    EXPECT_GE(told.count(), 2) << "off, then on again, without a call from the view";
    EXPECT_EQ(panel.requestCount("get_live_streams"), before + 1);
}

TEST_F(CatalogErrorViews, ARetryThatFailsAgainEndsQuietlyWithTheNewError) {
    addPanel();
    ASSERT_FALSE(controller->state().catalogError());
    panel.fail("get_live_streams", 503);
    panel.fail("get_vod_streams", 503);
    panel.fail("get_series", 503);
    QFuture<void> retried = desktopRetryCatalog(controller->sources());
    // The refresh's own retries wait on the manual timers; the retry itself never fails.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            timers.firePause();
            return retried.isFinished();
        },
        30s));
    EXPECT_NO_THROW(retried.waitForFinished());
    ASSERT_TRUE(controller->state().catalogError()) << "the failure is the state's catalog error";
    EXPECT_TRUE(retry->canRetry()) << "and it can be tried again";
}

}  // namespace
}  // namespace oxlen
