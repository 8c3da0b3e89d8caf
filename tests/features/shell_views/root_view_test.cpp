// The root of the window in a real Qt Quick window on the private display, over the real
// controller (SQLite and catalog files in a temporary folder): the boot screen with its splash and
// error panel, the cross-fade to the add-source screen, the shell with the upgrade banner, the
// language, the theme, the last source's removal and the download question. Screenshots under
// build/screenshots/.
#include "features/shell/app_root_view.h"
#include "features/shell/cancel_download_confirmation.h"
#include "features/shell/root_view_model.h"
#include "features/shell/source_upgrade_banner_view_model.h"

#include "core/models/app_session.h"
#include "core/services/app/app_controller.h"
#include "core/services/app/app_state.h"
#include "core/services/app/settings_controller.h"
#include "core/services/app/source_operations.h"
#include "core/services/storage/local_store.h"
#include "l10n/app_texts.h"
#include "ui/design/theme_data.h"

#include "support/controller_environment.h"
#include "support/fake_xtream_server.h"
#include "support/futures.h"
#include "support/memory_preferences_store.h"
#include "support/qstring_printer.h"
#include "support/screen/pixels.h"
#include "support/screen/screen_window.h"

#include <QQmlEngine>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace oxlen {
namespace {

using test::near;
using test::opaque;
using test::over;

using namespace std::chrono_literals;
using Page = RootViewModel::Page;

void click(QQuickWindow& window, QQuickItem* item) {
    QTest::mouseClick(&window, Qt::LeftButton, {}, item->mapToScene(item->boundingRect().center()).toPoint());
}

// A real root in a real window: it makes its controller over the test's parts when started.
class RootView : public ::testing::Test, protected test::ControllerEnvironment {
protected:
    ~RootView() override { root.reset(); }

    void make(test::MemoryPreferencesStore* preferences = nullptr) {
        AppEnvironment env = environment();
        if (preferences) env.preferences = preferences->opener();
        root = std::make_unique<AppRootView>(crashReporting, env);
        screen.put(root.get());
        root->start();
        ASSERT_NE(root->content(), nullptr);
    }
    RootViewModel& model() { return *root->model(); }
    QQuickItem* item(const char* name) { return test::findItem(root.get(), QString::fromLatin1(name)); }
    QQuickItem* shown(const char* name) {
        QQuickItem* found = item(name);
        return found && found->isVisible() ? found : nullptr;
    }
    // The page the switcher shows once its fade has ended.
    ::testing::AssertionResult settledOn(const char* name) {
        if (!test::waitUntil([&] {
                QQuickItem* content = item("root-content");
                return shown(name) && content && content->opacity() == 1.0 && !item("boot-screen");
            }))
            return ::testing::AssertionFailure() << name << " is not shown alone";
        return ::testing::AssertionSuccess();
    }

    test::ScreenWindow screen{QSize(1280, 800)};
    std::unique_ptr<AppRootView> root;
};

TEST_F(RootView, TheFirstFrameWaitsForTheSplashThenTheBootScreenCrossFadesToTheAddSourceScreen) {
    make();
    // Held: the window shows only its background until the splash is in the image cache.
    EXPECT_FALSE(root->content()->isVisible());
    EXPECT_EQ(screen.window().title(), QStringLiteral("OXLEN IPTV PLAYER"));
    ASSERT_TRUE(screen.show());
    // Released by the cached splash, long before the 500 ms (manual time stands still).
    ASSERT_TRUE(test::waitUntil([&] { return model().splashReleased(); }));
    EXPECT_TRUE(root->content()->isVisible());
    ASSERT_TRUE(test::waitUntil([&] { return model().page() == Page::AddSource; }));

    // The switch: the boot screen stays fully visible for 90 ms, the content fades in from 180 ms.
    QQuickItem* content = item("root-content");
    ASSERT_NE(content, nullptr);
    EXPECT_LT(content->opacity(), 0.01);
    QQuickItem* boot = item("boot-screen");
    ASSERT_NE(boot, nullptr);
    ASSERT_TRUE(settledOn("add-source-screen"));

    const QImage frame = screen.grab();
    screen.screenshot(QStringLiteral("root-add-source"), frame);
    QQuickItem* header = item("add-source-header");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(opaque(test::pixelAt(frame, header, QPointF(8, 8))), 0xFF05070Cu);
    // The brand panel heads the welcome column, at most 480 wide.
    EXPECT_EQ(header->width(), 480);
}

TEST_F(RootView, TheBootScreenCoversTheWindowWithTheSplash) {
    test::MemoryPreferencesStore preferences;
    test::MemorySecureStore secure;
    LocalStore store(preferences.opener(), secure, folders);
    SettingsController settings(store, {}, nullptr);
    AppState state([] {});
    AppSession session;
    AppTexts texts;
    int retries = 0;
    RootViewModel model(RootViewModel::Parts{state, session, settings, texts, timers, [&] {
                                                 ++retries;
                                                 state.setInitError(nullptr);
                                                 state.notify(AppDomain::operation);
                                                 return doneFuture();
                                             }});
    // Its own window, declared after the view-model: it goes first.
    test::ScreenWindow screen{QSize(1280, 800)};
    QQuickItem* boot =
        screen.load(QStringLiteral("BootScreen"), {{QStringLiteral("model"), QVariant::fromValue(&model)}});
    ASSERT_NE(boot, nullptr) << screen.errors().toStdString();
    ASSERT_TRUE(screen.show());
    ASSERT_TRUE(test::waitUntil([&] { return model.splashReleased(); }));
    ASSERT_TRUE(screen.waitForFrames(2));
    const QImage frame = screen.grab();
    screen.screenshot(QStringLiteral("root-boot"), frame);

    QQuickItem* splash = test::findItem(boot, QStringLiteral("boot-splash"));
    ASSERT_NE(splash, nullptr);
    // Cover: the 16:9 picture fills the 16:10 window in height and overflows it in width.
    EXPECT_EQ(splash->property("paintedHeight").toReal(), 800);
    EXPECT_GT(splash->property("paintedWidth").toReal(), 1280);
    EXPECT_TRUE(near(frame.pixel(4, 796), 0xFF05070C, 12));
    // The wordmark's light strokes at the centre line.
    int light = 0;
    for (int x = 300; x < 980; ++x) light += qGray(frame.pixel(x, 474)) > 200 ? 1 : 0;
    EXPECT_GT(light, 20);
    EXPECT_EQ(test::findItem(boot, QStringLiteral("boot-error-panel")), nullptr);

    // A failed start: the panel over the splash, bottom centre, 480 wide, its card translucent.
    state.setInitError(std::make_exception_ptr(std::runtime_error("unreadable")));
    state.notify(AppDomain::operation);
    ASSERT_TRUE(test::waitUntil([&] { return test::findItem(boot, QStringLiteral("boot-error-panel")); }));
    ASSERT_TRUE(screen.waitForFrames(2));
    const QImage failed = screen.grab();
    screen.screenshot(QStringLiteral("root-boot-error"), failed);
    QQuickItem* panel = test::findItem(boot, QStringLiteral("boot-error-panel"));
    EXPECT_EQ(panel->width(), 480);
    const QRectF box = panel->mapRectToScene(panel->boundingRect());
    EXPECT_EQ(box.bottom(), 800 - 24);
    EXPECT_EQ(box.center().x(), 640);
    const QRgb behind = opaque(frame.pixel(int(box.left()) + 3, int(box.bottom()) - 40));
    EXPECT_TRUE(near(failed.pixel(int(box.left()) + 3, int(box.bottom()) - 40), over(0xE6141922, behind)));
    QStringList shownTexts;
    for (QQuickItem* text : test::findItems(panel, [](QQuickItem* i) { return i->inherits("QQuickText"); }))
        shownTexts << text->property("text").toString();
    EXPECT_TRUE(shownTexts.contains(QStringLiteral("OXLEN could not start")));
    EXPECT_TRUE(
        shownTexts.contains(QStringLiteral("Something went wrong while loading saved data. Try again, and restart "
                                           "the app if the problem continues.")));

    // "Try again" takes the panel away at once.
    QQuickItem* retry = test::findItem(panel, QStringLiteral("boot-retry"));
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->property("text").toString(), QStringLiteral("Try again"));
    ASSERT_TRUE(screen.activate());
    click(screen.window(), retry);
    EXPECT_EQ(retries, 1);
    EXPECT_FALSE(model.errorPanelShown());
    ASSERT_TRUE(test::waitUntil([&] { return !test::findItem(boot, QStringLiteral("boot-error-panel")); }));
}

TEST_F(RootView, AFailedStartShowsThePanelAndTryAgainStartsOnceMore) {
    test::MemoryPreferencesStore preferences;
    preferences.failReads = {QStringLiteral("recent")};
    make(&preferences);
    ASSERT_TRUE(screen.show());
    ASSERT_TRUE(screen.activate());
    ASSERT_TRUE(test::waitUntil([&] { return shown("boot-error-panel"); }));
    EXPECT_TRUE(model().snapshot().initFailed);

    // Failing again: the panel goes while the start runs and comes back.
    ASSERT_TRUE(test::waitUntil([&] { return shown("boot-retry"); }));
    ASSERT_TRUE(screen.waitForFrames(2));
    click(screen.window(), item("boot-retry"));
    EXPECT_FALSE(model().errorPanelShown());
    ASSERT_TRUE(test::waitUntil([&] { return shown("boot-error-panel"); }));

    preferences.failReads.clear();
    ASSERT_TRUE(test::waitUntil([&] { return shown("boot-retry"); }));
    ASSERT_TRUE(screen.waitForFrames(2));
    click(screen.window(), item("boot-retry"));
    ASSERT_TRUE(settledOn("add-source-screen"));
}

TEST_F(RootView, LanguageThemeAndTheLastSourceRemovedWithoutAFade) {
    make();
    ASSERT_TRUE(screen.show());
    ASSERT_TRUE(settledOn("add-source-screen"));
    AppController& c = *root->controller();

    test::await(c.settings().setLanguage(QStringLiteral("de")));
    EXPECT_EQ(root->engine()->uiLanguage(), QStringLiteral("de"));
    QStringList texts;
    for (QQuickItem* text : test::findItems(item("welcome"), [](QQuickItem* i) { return i->inherits("QQuickText"); }))
        texts << text->property("text").toString();
    EXPECT_TRUE(texts.contains(appLocalizationsFor(AppLanguage::de).welcomeTagline()));

    // The light theme leaves the application dark.
    test::await(c.settings().setTheme(ThemeMode::light));
    ASSERT_TRUE(screen.waitForFrames(2));
    EXPECT_EQ(opaque(test::pixelAt(screen.grab(), item("add-source-header"), QPointF(8, 8))), 0xFF05070Cu);

    // A source: the shell takes the add-source screen's place at once, under the same key.
    QQuickItem* content = item("root-content");
    test::await(c.sources().addM3uFile("#EXTM3U\n#EXTINF:-1,One\nhttp://127.0.0.1:9/one.ts\n", QStringLiteral("Local")),
                30s);
    ASSERT_EQ(model().page(), Page::Shell);
    EXPECT_EQ(item("root-content"), content);
    EXPECT_EQ(content->opacity(), 1.0);
    EXPECT_NE(shown("app-shell"), nullptr);
    EXPECT_EQ(item("add-source-screen"), nullptr);

    ASSERT_EQ(test::await(c.sources().removeSource(c.sources().session().profileId())), SourceRemoveResult::removed);
    EXPECT_EQ(model().page(), Page::AddSource);
    EXPECT_EQ(content->opacity(), 1.0);
    EXPECT_NE(shown("add-source-screen"), nullptr);
    EXPECT_EQ(item("app-shell"), nullptr);
    EXPECT_EQ(item("boot-screen"), nullptr);
}

QByteArray liveStreams(int count) {
    QByteArray out = "[";
    for (int id = 1; id <= count; ++id) {
        if (out.size() > 1) out += ',';
        out += R"({"num":)" + QByteArray::number(id) + R"(,"name":"Channel )" + QByteArray::number(id) +
               R"(","stream_type":"live","stream_id":)" + QByteArray::number(id) + R"(,"category_id":"1"})";
    }
    return out + "]";
}

using AppShell = RootView;

TEST_F(AppShell, TheBannerReportsTheUpgradeAndItsCloseButtonRemovesIt) {
    test::FakeXtreamServer panel;
    panel.setFixture("", QStringLiteral("account.json"));
    QByteArray playlist = "#EXTM3U\n";
    for (int n = 1; n <= 3; ++n)
        playlist += "#EXTINF:-1 group-title=\"News\",Channel " + QByteArray::number(n) + "\n" +
                    panel.server("/live/user/pass/" + QString::number(n) + ".ts").toUtf8() + "\n";
    panel.http().route("/get.php", 200, playlist);
    make();
    ASSERT_TRUE(screen.show());
    ASSERT_TRUE(screen.activate());
    ASSERT_TRUE(settledOn("add-source-screen"));
    AppController& c = *root->controller();
    test::await(c.sources().addM3uUrl(QStringLiteral("Panel"),
                                      panel.server("/get.php?username=user&password=pass&type=m3u_plus")),
                30s);
    ASSERT_NE(shown("app-shell"), nullptr);
    EXPECT_EQ(shown("source-upgrade-banner"), nullptr);

    panel.setBody("get_live_streams", liveStreams(3));
    test::await(c.sources().refresh(), 30s);
    ASSERT_TRUE(test::waitUntil([&] { return shown("source-upgrade-banner"); }, 30s));
    QQuickItem* banner = item("source-upgrade-banner");
    EXPECT_EQ(banner->width(), 1280);
    EXPECT_EQ(banner->y(), 0);
    QQuickItem* close = shown("source-upgrade-close");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(shown("source-upgrade-spinner"), nullptr);
    ASSERT_TRUE(screen.waitForFrames(2));
    const QImage frame = screen.grab();
    screen.screenshot(QStringLiteral("root-shell-banner"), frame);
    // The raised surface behind the text, the desktop page below the strip.
    EXPECT_TRUE(near(test::pixelAt(frame, banner, QPointF(banner->width() - 80, 4)),
                     ThemeData::dark().colors.surfaceContainerHigh.rgb()));
    EXPECT_TRUE(near(frame.pixel(1200, 700), 0xFF101114));

    click(screen.window(), close);
    EXPECT_EQ(root->upgradeBanner()->status(), SourceUpgradeBannerViewModel::Status::None);
    ASSERT_TRUE(test::waitUntil([&] { return !shown("source-upgrade-banner"); }));
    EXPECT_EQ(banner->height(), 0);
}

TEST_F(AppShell, TheCancelQuestionAnswersYesOnlyToItsCancelButton) {
    make();
    ASSERT_TRUE(screen.show());
    ASSERT_TRUE(screen.activate());
    ASSERT_TRUE(settledOn("add-source-screen"));
    CancelDownloadConfirmation& confirmation = *root->cancelDownload();
    // The dialog lies on the window's overlay, beside the root.
    QQuickItem* overlay = screen.window().contentItem();
    const auto button = [&](const char* name) { return test::findItem(overlay, QString::fromLatin1(name)); };
    const auto waitForDialog = [&] {
        return test::waitUntil(
                   [&] { return button("cancel-download-keep") && button("cancel-download-keep")->isVisible(); }) &&
               screen.waitForFrames(2);
    };

    // Escape.
    QFuture<bool> escaped = confirmCancelDownload(confirmation);
    ASSERT_TRUE(waitForDialog());
    screen.key(Qt::Key_Escape);
    ASSERT_TRUE(test::waitFor(escaped));
    EXPECT_FALSE(escaped.result());

    // A click outside.
    QFuture<bool> outside = confirmCancelDownload(confirmation);
    ASSERT_TRUE(waitForDialog());
    screen.screenshot(QStringLiteral("root-cancel-download"));
    QQuickItem* confirm = button("cancel-download-confirm");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->property("text").toString(), QStringLiteral("Cancel download"));
    EXPECT_EQ(confirm->property("contentColor").value<QColor>().rgb(), ThemeData::dark().colors.error.rgb());
    QTest::mouseClick(&screen.window(), Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(test::waitFor(outside));
    EXPECT_FALSE(outside.result());

    // The two buttons.
    for (const bool confirmed : {false, true}) {
        QFuture<bool> answered = confirmCancelDownload(confirmation);
        ASSERT_TRUE(waitForDialog());
        click(screen.window(), button(confirmed ? "cancel-download-confirm" : "cancel-download-keep"));
        ASSERT_TRUE(test::waitFor(answered));
        EXPECT_EQ(answered.result(), confirmed);
    }
}

}  // namespace
}  // namespace oxlen
