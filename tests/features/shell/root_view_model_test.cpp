// The root's choice of boot screen, error panel, add-source screen and app shell over the real
// controller (SQLite and catalog files in a temporary folder, manual time): the splash release,
// the start-up's success and failure, "Try again", the settings in the snapshot and the last
// source's removal.
#include "features/shell/root_view_model.h"

#include "core/models/app_session.h"
#include "core/services/app/app_controller.h"
#include "core/services/app/app_state.h"
#include "core/services/app/source_operations.h"
#include "l10n/app_texts.h"

#include "support/controller_environment.h"
#include "support/memory_preferences_store.h"
#include "support/qstring_printer.h"
#include "support/wait.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace oxlen {
namespace {

using namespace std::chrono_literals;
using Page = RootViewModel::Page;

class RootViewModelTest : public ::testing::Test, protected test::ControllerEnvironment {
protected:
    ~RootViewModelTest() override {
        model.reset();
        controller.reset();
    }

    // A controller over `preferences` (the SQLite file when none) and the root over it.
    void make(test::MemoryPreferencesStore* preferences = nullptr) {
        model.reset();
        controller.reset();
        AppEnvironment env = environment();
        if (preferences) env.preferences = preferences->opener();
        controller = std::make_unique<AppController>(nullptr, crashReporting, env);
        AppController* c = controller.get();
        model = std::make_unique<RootViewModel>(RootViewModel::Parts{
            c->state(), c->sources().session(), c->settings(), texts, timers, [c] { return c->retryInitialize(); }});
    }
    void initialize() { test::await(controller->initialize()); }

    AppTexts texts;
    std::unique_ptr<AppController> controller;
    std::unique_ptr<RootViewModel> model;
};

TEST_F(RootViewModelTest, AStartThatEndsBeforeTheReleaseKeepsTheBootScreenUntilTheSplashIsReleased) {
    make();
    QSignalSpy released(model.get(), &RootViewModel::firstFrameReleased);
    initialize();
    ASSERT_TRUE(model->snapshot().initialized);
    EXPECT_EQ(model->page(), Page::Boot);
    EXPECT_EQ(model->contentKey(), QStringLiteral("boot"));

    timers.advance(499ms);
    EXPECT_FALSE(model->splashReleased());
    EXPECT_EQ(released.count(), 0);
    timers.advance(1ms);
    EXPECT_TRUE(model->splashReleased());
    EXPECT_EQ(released.count(), 1);
    EXPECT_EQ(model->page(), Page::AddSource);
    EXPECT_EQ(model->contentKey(), QStringLiteral("content"));

    // Released once.
    model->splashCached();
    EXPECT_EQ(released.count(), 1);
}

TEST_F(RootViewModelTest, TheSplashIsReleasedWhenCachedOrAtTheLatestAfter500MsWhateverTheStartDoes) {
    make();
    QSignalSpy released(model.get(), &RootViewModel::firstFrameReleased);
    // The start never ends: the boot screen shows after 500 ms all the same.
    timers.advance(500ms);
    EXPECT_EQ(released.count(), 1);
    EXPECT_EQ(model->page(), Page::Boot);
    EXPECT_FALSE(model->errorPanelShown());

    // A cached splash goes at once; the limit then changes nothing.
    make();
    QSignalSpy early(model.get(), &RootViewModel::firstFrameReleased);
    timers.advance(100ms);
    model->splashCached();
    EXPECT_EQ(early.count(), 1);
    EXPECT_TRUE(model->splashReleased());
    timers.advance(500ms);
    EXPECT_EQ(early.count(), 1);
}

TEST_F(RootViewModelTest, AFailedStartShowsThePanelOnlyOnceReleasedAndTryAgainHidesItAtOnce) {
    test::MemoryPreferencesStore preferences;
    preferences.failReads = {QStringLiteral("recent")};
    make(&preferences);
    initialize();
    ASSERT_TRUE(model->snapshot().initFailed);
    EXPECT_FALSE(model->errorPanelShown());
    model->splashCached();
    EXPECT_TRUE(model->errorPanelShown());
    EXPECT_EQ(model->page(), Page::Boot);

    // The second attempt fails too: the panel goes at once and comes back with the failure.
    QSignalSpy content(model.get(), &RootViewModel::contentChanged);
    model->retry();
    EXPECT_FALSE(model->errorPanelShown());
    EXPECT_EQ(content.count(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return model->errorPanelShown(); }));

    // The third succeeds: the add-source screen.
    preferences.failReads.clear();
    model->retry();
    EXPECT_FALSE(model->errorPanelShown());
    ASSERT_TRUE(test::waitUntil([&] { return model->page() == Page::AddSource; }));
}

TEST_F(RootViewModelTest, OnlyAChangeOfTheSnapshotRebuildsTheLanguageAndThemeIncluded) {
    make();
    initialize();
    model->splashCached();
    QSignalSpy rebuilt(model.get(), &RootViewModel::snapshotChanged);

    // Settings outside the snapshot change nothing of the root.
    test::await(controller->settings().setResumePreference(QStringLiteral("always")));
    test::await(controller->settings().setAutoNextEpisode(true));
    EXPECT_EQ(rebuilt.count(), 0);

    test::await(controller->settings().setLanguage(QStringLiteral("de")));
    EXPECT_EQ(rebuilt.count(), 1);
    EXPECT_EQ(model->languageCode(), QStringLiteral("de"));
    EXPECT_EQ(texts.localizations().bootErrorTitle(), QStringLiteral("OXLEN konnte nicht starten"));

    // The light theme is the setting; what shows stays dark.
    test::await(controller->settings().setTheme(ThemeMode::light));
    EXPECT_EQ(rebuilt.count(), 2);
    EXPECT_EQ(model->themeMode(), AppTheme::Mode::Light);
    EXPECT_EQ(AppTheme::effectiveMode(model->themeMode()), AppTheme::Mode::Dark);
    EXPECT_EQ(model->title(), QStringLiteral("OXLEN IPTV PLAYER"));
}

TEST_F(RootViewModelTest, TheLastSourceRemovedSwapsTheShellForTheAddSourceScreenUnderOneKey) {
    make();
    initialize();
    model->splashCached();
    ASSERT_EQ(model->page(), Page::AddSource);
    QSignalSpy content(model.get(), &RootViewModel::contentChanged);

    test::await(
        controller->sources().addM3uFile("#EXTM3U\n#EXTINF:-1 group-title=\"News\",One\nhttp://127.0.0.1:9/one.ts\n",
                                         QStringLiteral("Local")),
        std::chrono::seconds(30));
    ASSERT_EQ(model->page(), Page::Shell);
    EXPECT_EQ(model->contentKey(), QStringLiteral("content"));
    EXPECT_EQ(content.count(), 1);

    const QString id = controller->sources().session().profileId();
    ASSERT_EQ(test::await(controller->sources().removeSource(id)), SourceRemoveResult::removed);
    EXPECT_EQ(model->page(), Page::AddSource);
    EXPECT_EQ(model->contentKey(), QStringLiteral("content"));
    EXPECT_EQ(content.count(), 2);
}

}  // namespace
}  // namespace oxlen
