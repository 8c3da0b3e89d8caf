// The root of the window in a real Qt Quick window on the private display, over the real
// controller (SQLite and catalog files in a temporary folder): the boot screen with its splash and
// error panel, the cross-fade to the add-source screen, the desktop shell of a saved source with
// its keys, dialogs and guide, the upgrade banner, the language, the theme, the last source's
// removal and the download question. Screenshots under build/screenshots/.
#include "features/catalog/catalog_openers.h"
#include "features/desktop/desktop_dialogs.h"
#include "features/desktop/desktop_shell_state.h"
#include "features/desktop/tv_guide_scope.h"
#include "features/home/home_model.h"
#include "features/lists/list_flows.h"
#include "features/player/player_pages.h"
#include "features/shell/app_root_view.h"
#include "features/shell/cancel_download_confirmation.h"
#include "features/shell/desktop_shell_models.h"
#include "features/shell/root_view_model.h"
#include "features/shell/source_status_view_model.h"
#include "features/shell/source_upgrade_banner_view_model.h"

#include "core/models/app_session.h"
#include "core/services/app/app_controller.h"
#include "core/services/app/app_state.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/settings_controller.h"
#include "core/services/app/source_operations.h"
#include "core/services/guide/tv_guide_service.h"
#include "core/services/storage/local_store.h"
#include "l10n/app_texts.h"
#include "ui/design/theme_data.h"

#include "support/controller_environment.h"
#include "support/fake_http_server.h"
#include "support/fake_xtream_server.h"
#include "support/futures.h"
#include "support/memory_preferences_store.h"
#include "support/qstring_printer.h"
#include "support/screen/pixels.h"
#include "support/screen/screen_window.h"
#include "support/screen/tile_letters.h"
#include "support/scripted_messenger.h"

#include <QDir>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <tuple>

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
        env.messenger = &messenger;
        if (preferences) env.preferences = preferences->opener();
        root = std::make_unique<AppRootView>(crashReporting, env);
        screen.put(root.get());
        root->start();
        ASSERT_NE(root->content(), nullptr);
    }
    RootViewModel& model() { return *root->model(); }
    // The shell of a month-long account over the panel's catalog fixtures, added from the screen
    // the root starts on.
    ::testing::AssertionResult showShellOver(test::FakeXtreamServer& panel);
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

    // The host's channels: what the root asks of the window.
    int windowCommands(const char* method) const {
        int count = 0;
        for (const MethodCall& call : messenger.calls) count += call.method == QLatin1String(method) ? 1 : 0;
        return count;
    }

    test::ScriptedMessenger messenger;
    test::ScreenWindow screen{QSize(1280, 800)};
    std::unique_ptr<AppRootView> root;
};

TEST_F(RootView, TheFirstFrameWaitsForTheSplashThenTheBootScreenCrossFadesToTheAddSourceScreen) {
    make();
    // Held: the window shows only its background until the splash is in the image cache.
    EXPECT_FALSE(root->content()->isVisible());
    EXPECT_FALSE(model().splashDrawn());
    EXPECT_EQ(screen.window().title(), QStringLiteral("OXLEN IPTV PLAYER"));
    // The content is made only once a frame of the boot screen is on the screen, also when the
    // start-up ended before that frame.
    bool madeBeforeTheBootFrame = false;
    const auto contentMade = [&] {
        QQuickItem* loader = item("root-content");
        return loader && loader->property("item").value<QObject*>() != nullptr;
    };
    const auto until = [&](const std::function<bool()>& done) {
        return test::waitUntil([&] {
            if (contentMade() && !model().splashDrawn()) madeBeforeTheBootFrame = true;
            return done();
        });
    };
    ASSERT_TRUE(screen.show());
    // Released by the cached splash, long before the 500 ms (manual time stands still).
    ASSERT_TRUE(until([&] { return model().splashReleased(); }));
    EXPECT_TRUE(root->content()->isVisible());
    // The root learns when a frame that shows it is on the screen (frames held before do not count).
    EXPECT_TRUE(until([&] { return model().splashDrawn(); }));
    ASSERT_TRUE(until([&] { return model().page() == Page::AddSource && contentMade(); }));
    EXPECT_FALSE(madeBeforeTheBootFrame);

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
    QQuickItem* close = shown("source-upgrade-close");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(shown("source-upgrade-spinner"), nullptr);
    ASSERT_TRUE(screen.waitForFrames(2));
    const QImage frame = screen.grab();
    screen.screenshot(QStringLiteral("root-shell-banner"), frame);
    // At the foot of the content column, beside the sidebar.
    const QRectF box = banner->mapRectToScene(banner->boundingRect());
    EXPECT_EQ(box.left(), 180);
    EXPECT_EQ(box.right(), 1280);
    EXPECT_EQ(box.bottom(), 800);
    // The raised surface behind the text, the desktop page above the strip.
    EXPECT_TRUE(near(test::pixelAt(frame, banner, QPointF(banner->width() - 80, 4)),
                     ThemeData::dark().colors.surfaceContainerHigh.rgb()));
    EXPECT_TRUE(near(frame.pixel(1200, 600), 0xFF101114));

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

int itemsOfType(QQuickItem* root, const char* qmlType) {
    return int(test::findItems(root, [qmlType](QQuickItem* i) {
                   return QString::fromLatin1(i->metaObject()->className()).startsWith(QLatin1String(qmlType));
               }).size());
}

// An Xtream account whose expiry is one day after the test's now.
QByteArray accountExpiringIn(const test::ManualClock& clock, std::chrono::hours in) {
    const qint64 expiry = (clock.nowMs() + std::chrono::milliseconds(in).count()) / 1000;
    return R"({"user_info":{"username":"user","password":"pass","auth":1,"status":"Active","exp_date":")" +
           QByteArray::number(expiry) + R"(","max_connections":"1"},"server_info":{"url":"127.0.0.1"}})";
}

::testing::AssertionResult RootView::showShellOver(test::FakeXtreamServer& panel) {
    panel.useCatalogFixtures();
    panel.setBody("", accountExpiringIn(clock, std::chrono::hours(24 * 30)));
    make();
    if (!root || !root->content()) return ::testing::AssertionFailure() << "no root";
    if (!screen.show() || !screen.activate()) return ::testing::AssertionFailure() << "the window is not shown";
    if (auto r = settledOn("add-source-screen"); !r) return r;
    test::await(root->controller()->sources().addXtream(QStringLiteral("Panel"), panel.server(), QStringLiteral("user"),
                                                        QStringLiteral("pass")),
                30s);
    return settledOn("app-shell");
}

TEST_F(AppShell, ASavedSourceOpensTheShellWithItsSidebarSourceStatusAndToolbar) {
    test::FakeXtreamServer panel;
    panel.useCatalogFixtures();
    panel.setBody("", accountExpiringIn(clock, std::chrono::hours(24)));
    make();
    ASSERT_TRUE(screen.show());
    ASSERT_TRUE(settledOn("add-source-screen"));
    test::await(root->controller()->sources().addXtream(QStringLiteral("Panel"), panel.server(), QStringLiteral("user"),
                                                        QStringLiteral("pass")),
                30s);
    // The next run restores the saved source: the boot screen gives way to the shell.
    root.reset();
    make();
    ASSERT_TRUE(screen.show());
    ASSERT_TRUE(screen.activate());
    ASSERT_TRUE(settledOn("app-shell"));
    ASSERT_TRUE(test::waitUntil([&] { return !root->controller()->state().isLoading(); }, 30s));

    QQuickItem* sidebar = shown("desktop-sidebar");
    ASSERT_NE(sidebar, nullptr);
    EXPECT_EQ(sidebar->width(), 180);
    EXPECT_EQ(sidebar->height(), 800);
    for (int tab = 0; tab < DesktopShellState::kTabCount; ++tab)
        EXPECT_NE(shown(qPrintable(QStringLiteral("desktop-nav-%1").arg(tab))), nullptr) << tab;
    ASSERT_NE(shown("desktop-source-name"), nullptr);
    EXPECT_EQ(item("desktop-source-name")->property("text").toString(), QStringLiteral("Panel"));
    ASSERT_NE(shown("desktop-source-status"), nullptr);
    // An account that expires tomorrow is still connected.
    EXPECT_EQ(item("desktop-source-status")->property("text").toString(), QStringLiteral("Connected · Xtream"));
    ASSERT_NE(shown("desktop-location"), nullptr);
    EXPECT_EQ(item("desktop-location")->property("text").toString(), QStringLiteral("Home"));
    EXPECT_NE(shown("desktop-search-box"), nullptr);
    // Home is the only tab built, and it shows the home's screen.
    ASSERT_NE(shown("desktop-home"), nullptr);
    EXPECT_NE(test::findItem(item("desktop-home"), QStringLiteral("desktop-home-view")), nullptr);
    EXPECT_EQ(item("desktop-live")->property("item").value<QObject*>(), nullptr);
    // One layer of dialogs in the whole window.
    EXPECT_EQ(itemsOfType(root.get(), "DesktopDialogHost"), 1);
    EXPECT_EQ(screen.window().title(), QStringLiteral("OXLEN IPTV PLAYER"));

    ASSERT_TRUE(screen.waitForFrames(2));
    const QImage frame = screen.grab();
    screen.screenshot(QStringLiteral("root-shell"), frame);
    EXPECT_TRUE(near(frame.pixel(700, 600), 0xFF101114));

    // A click on a sidebar entry selects its tab.
    click(screen.window(), item("desktop-nav-2"));
    EXPECT_EQ(root->desktopShell()->shell()->tab(), DesktopShellState::Movies);
    EXPECT_EQ(item("desktop-location")->property("text").toString(), QStringLiteral("Movies"));

    // Two days on, the next notification shows the account expired, with the red dot.
    clock.advance(std::chrono::hours(48));
    test::await(root->controller()->sources().refresh(), 30s);
    ASSERT_TRUE(test::waitUntil([&] {
        return item("desktop-source-status")->property("text").toString() == QStringLiteral("Expired · Xtream");
    }));
    EXPECT_EQ(item("desktop-source-dot")->property("color").value<QColor>().rgb(), 0xFFFF8A8Au);
}

// The shell is made a slice at a time while the boot screen goes on drawing whole; the switch
// fades it in once it is made.
TEST_F(AppShell, TheShellIsMadeAcrossTurnsBehindTheWholeBootScreenThenFadesIn) {
    test::FakeXtreamServer panel;
    ASSERT_TRUE(showShellOver(panel));
    root.reset();
    make();
    int turnsMaking = 0;
    QStringList faults;
    const auto settled = [&] {
        QQuickItem* content = item("root-content");
        const bool made = content && content->property("item").value<QObject*>() != nullptr;
        if (model().splashDrawn() && model().page() == Page::Shell && !made) {
            ++turnsMaking;
            QQuickItem* boot = item("root-boot");
            if (!shown("boot-screen") || !boot || boot->opacity() != 1.0)
                faults << QStringLiteral("the boot screen is not whole while the shell is made");
            if (content && content->opacity() > 0) faults << QStringLiteral("the content shows before it is made");
        }
        return shown("app-shell") && content && content->opacity() == 1.0 && !item("boot-screen");
    };
    ASSERT_TRUE(screen.show());
    ASSERT_TRUE(test::waitUntil(settled));
    EXPECT_GT(turnsMaking, 0);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("; "));
}

TEST_F(AppShell, TheShellsKeysAnswerOnlyWhileNothingCoversIt) {
    make();
    ASSERT_TRUE(screen.show());
    ASSERT_TRUE(screen.activate());
    ASSERT_TRUE(settledOn("add-source-screen"));
    // Before the shell, the root's own F11.
    screen.key(Qt::Key_F11);
    ASSERT_TRUE(test::waitUntil([&] { return windowCommands("toggleFullScreen") == 1; }));

    AppController& c = *root->controller();
    test::await(c.sources().addM3uFile("#EXTM3U\n#EXTINF:-1,One\nhttp://127.0.0.1:9/one.ts\n", QStringLiteral("Local")),
                30s);
    ASSERT_TRUE(settledOn("app-shell"));
    DesktopShellState& shell = *root->desktopShell()->shell();
    ASSERT_TRUE(screen.waitForFrames(2));
    // One toggle per press: the shell's key table has F11, the root's shortcut is off.
    screen.key(Qt::Key_F11);
    QTest::qWait(50);
    EXPECT_EQ(windowCommands("toggleFullScreen"), 2);

    // The download question covers the shell: its keys answer nothing.
    shell.openHelp();
    ASSERT_EQ(shell.pageStack().count(), 1);
    QFuture<bool> question = confirmCancelDownload(*root->cancelDownload());
    ASSERT_TRUE(test::waitUntil([&] { return !shell.routeCurrent(); }));
    screen.key(Qt::Key_F11);
    screen.key(Qt::Key_Left, Qt::AltModifier);
    QTest::qWait(50);
    EXPECT_EQ(windowCommands("toggleFullScreen"), 2);
    EXPECT_EQ(shell.pageStack().count(), 1);
    screen.key(Qt::Key_Escape);
    ASSERT_TRUE(test::waitFor(question));
    EXPECT_FALSE(question.result());
    EXPECT_EQ(shell.pageStack().count(), 1);

    // Uncovered again.
    ASSERT_TRUE(test::waitUntil([&] { return shell.routeCurrent(); }));
    ASSERT_TRUE(screen.waitForFrames(2));
    screen.key(Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(shell.pageStack().count(), 0);
    screen.key(Qt::Key_F11);
    ASSERT_TRUE(test::waitUntil([&] { return windowCommands("toggleFullScreen") == 3; }));
}

TEST_F(AppShell, ADialogAsksOverTheShellThroughTheWindowsOneLayer) {
    make();
    ASSERT_TRUE(screen.show());
    ASSERT_TRUE(screen.activate());
    ASSERT_TRUE(settledOn("add-source-screen"));
    test::await(root->controller()->sources().addM3uFile("#EXTM3U\n#EXTINF:-1,One\nhttp://127.0.0.1:9/one.ts\n",
                                                         QStringLiteral("Local")),
                30s);
    ASSERT_TRUE(settledOn("app-shell"));
    DesktopShellState& shell = *root->desktopShell()->shell();
    ASSERT_TRUE(screen.waitForFrames(2));
    const QImage before = screen.grab();

    QFuture<bool> answer = root->dialogs()->confirm({QStringLiteral("Remove source?"),
                                                     QStringLiteral("Its lists and progress go with it."),
                                                     QStringLiteral("Remove"), QStringLiteral("Cancel"), true});
    QQuickItem* overlay = screen.window().contentItem();
    // Shown once its fade has ended.
    const auto shownOpacity = [](QQuickItem* at) {
        qreal opacity = 1;
        for (; at; at = at->parentItem()) opacity *= at->opacity();
        return opacity;
    };
    QQuickItem* title = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        title = test::findItem(overlay, QStringLiteral("desktop-dialog-title"));
        return title && title->isVisible() && shownOpacity(title) == 1.0;
    }));
    EXPECT_FALSE(shell.routeCurrent());
    ASSERT_TRUE(screen.waitForFrames(2));
    const QImage frame = screen.grab();
    screen.screenshot(QStringLiteral("root-shell-dialog"), frame);
    EXPECT_TRUE(near(opaque(test::pixelAt(frame, title, QPointF(-12, -10))), 0xFF1B1C21));
    // The barrier over the sidebar and the page.
    for (const QPoint at : {QPoint(90, 400), QPoint(1200, 700)})
        EXPECT_TRUE(near(frame.pixel(at), over(0xCC08090C, opaque(before.pixel(at))))) << at.x() << "," << at.y();

    // The shell's keys are not the dialog's.
    screen.key(Qt::Key_F11);
    QTest::qWait(50);
    EXPECT_EQ(windowCommands("toggleFullScreen"), 0);
    screen.key(Qt::Key_Escape);
    ASSERT_TRUE(test::waitFor(answer));
    EXPECT_FALSE(answer.result());
    ASSERT_TRUE(test::waitUntil([&] { return shell.routeCurrent(); }));
}

TEST_F(AppShell, EachShellShownStartsOnHomeWithAGuideOfItsOwnThatGoesWithIt) {
    make();
    ASSERT_TRUE(screen.show());
    ASSERT_TRUE(screen.activate());
    ASSERT_TRUE(settledOn("add-source-screen"));
    AppController& c = *root->controller();
    const QByteArray playlist = "#EXTM3U\n#EXTINF:-1,One\nhttp://127.0.0.1:9/one.ts\n";
    test::await(c.sources().addM3uFile(playlist, QStringLiteral("Local")), 30s);
    ASSERT_TRUE(settledOn("app-shell"));
    QPointer<DesktopShellModels> first = root->desktopShell();
    ASSERT_NE(first, nullptr);
    QPointer<QObject> guide = first->guide();
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(TvGuideScope::maybeOf(item("desktop-home")), guide);
    click(screen.window(), item("desktop-nav-3"));
    EXPECT_EQ(first->shell()->visitedTabs(), (QList<int>{0, 3}));

    ASSERT_EQ(test::await(c.sources().removeSource(c.sources().session().profileId())), SourceRemoveResult::removed);
    ASSERT_TRUE(test::waitUntil([&] { return !first && !guide; }));

    test::await(c.sources().addM3uFile(playlist, QStringLiteral("Again")), 30s);
    ASSERT_TRUE(settledOn("app-shell"));
    DesktopShellModels* second = root->desktopShell();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->shell()->tab(), DesktopShellState::Home);
    EXPECT_EQ(second->shell()->visitedTabs(), (QList<int>{0}));
    EXPECT_NE(second->guide(), nullptr);
    EXPECT_EQ(item("desktop-location")->property("text").toString(), QStringLiteral("Home"));
}

TEST_F(AppShell, AGuideProvidedAboveTheShellServesItAndTheShellMakesNone) {
    make();
    TvGuideService above(*http, clock, timers, {});
    TvGuideScope scope;
    scope.setService(&above);
    QQuickItem placed(&scope);
    DesktopShellModels* models = root->makeDesktopShell(&placed);
    ASSERT_NE(models, nullptr);
    EXPECT_EQ(models->guide(), nullptr);
    EXPECT_EQ(TvGuideScope::maybeOf(&placed), &above);

    QQuickItem alone;
    DesktopShellModels* own = root->makeDesktopShell(&alone);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own->guide(), nullptr);
}

// The Live TV tab's place in the shell: a view plugged into the tab map reads the shell's guide,
// which answers an Xtream channel's programmes from the account's short EPG.
TEST_F(AppShell, ATabViewReadsTheShellsGuideOfTheActiveAccount) {
    clock.set(1714590000000);  // 1 May 2024, 19:00 UTC
    test::FakeXtreamServer panel;
    panel.useCatalogFixtures();
    panel.setBody("", accountExpiringIn(clock, std::chrono::hours(24 * 30)));
    panel.setFixture("get_short_epg", QStringLiteral("short_epg.json"));
    make();
    ASSERT_TRUE(screen.show());
    ASSERT_TRUE(screen.activate());
    ASSERT_TRUE(settledOn("add-source-screen"));
    AppController& c = *root->controller();
    test::await(
        c.sources().addXtream(QStringLiteral("Panel"), panel.server(), QStringLiteral("user"), QStringLiteral("pass")),
        30s);
    ASSERT_TRUE(settledOn("app-shell"));

    QQmlComponent probe(root->engine());
    probe.setData(
        "import QtQuick\nimport Oxlen\n"
        "Item { objectName: \"guide-probe\"; readonly property QtObject guide: TvGuideScope.service }",
        QUrl());
    ASSERT_TRUE(probe.isReady()) << probe.errorString().toStdString();
    item("app-shell")->setProperty("tabViews", QVariantMap{{QStringLiteral("1"), QVariant::fromValue(&probe)}});
    click(screen.window(), item("desktop-nav-1"));
    ASSERT_TRUE(test::waitUntil([&] { return shown("guide-probe"); }));
    QQuickItem* view = item("guide-probe");
    EXPECT_EQ(view->property("guide").value<QObject*>(), root->desktopShell()->guide());

    const SharedMediaList live = c.library().live();
    ASSERT_TRUE(live && !live->empty());
    const auto channel = std::find_if(live->begin(), live->end(),
                                      [](const MediaItemPtr& i) { return i->id() == QLatin1String("live-101"); });
    ASSERT_NE(channel, live->end());
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(clock.nowMs());
    const TvAnswer programmes =
        test::await(TvGuideScope::of(view).programsFor(**channel, from, from.addSecs(4 * 3600)), 30s);
    ASSERT_TRUE(programmes);
    QStringList titles;
    for (const TvProgram& programme : *programmes) titles << programme.title;
    EXPECT_EQ(titles, (QStringList{"Match 1", "Match 2"}));
    EXPECT_EQ(panel.requestCount("get_short_epg"), 1);
}

// The movies and series tabs are the catalog screens of the active source, made on first visit.
TEST_F(AppShell, TheMoviesAndSeriesTabsShowTheActiveSourcesPosters) {
    test::FakeXtreamServer panel;
    ASSERT_TRUE(showShellOver(panel));
    AppController& c = *root->controller();
    // Not built before its first visit.
    ASSERT_NE(item("movie-catalog"), nullptr);
    EXPECT_EQ(item("movie-catalog")->property("item").value<QObject*>(), nullptr);

    for (const auto& [nav, kind] :
         {std::pair{"desktop-nav-2", MediaKind::movie}, {"desktop-nav-3", MediaKind::series}}) {
        const SharedMediaList items = c.library().visibleOfKind(kind);
        ASSERT_TRUE(items && !items->empty());
        const QByteArray poster = "desktop-catalog-item-" + items->front()->id().toUtf8();
        click(screen.window(), item(nav));
        EXPECT_TRUE(test::waitUntil([&] { return shown(poster.constData()); })) << poster.constData();
        if (kind == MediaKind::movie) {
            ASSERT_TRUE(test::waitForTileLetters(screen.window().contentItem()));
            screen.screenshot(QStringLiteral("root-shell-movies"), screen.grab());
        }
    }
}

// A poster of the movies tab opens the movie's page and one of the series tab the series' page,
// each under the toolbar and over the backdrop; back closes them.
TEST_F(AppShell, APosterOpensTheMoviesOrTheSeriesPage) {
    test::FakeXtreamServer panel;
    ASSERT_TRUE(showShellOver(panel));
    AppController& c = *root->controller();
    for (const auto& [nav, kind, page, action] :
         {std::tuple{"desktop-nav-2", MediaKind::movie, "desktop-movie-page", "desktop-movie-watch"},
          std::tuple{"desktop-nav-3", MediaKind::series, "desktop-series-page", "desktop-series-list"}}) {
        const SharedMediaList items = c.library().visibleOfKind(kind);
        ASSERT_TRUE(items && !items->empty());
        const QByteArray poster = "desktop-catalog-item-" + items->front()->id().toUtf8();
        click(screen.window(), item(nav));
        ASSERT_TRUE(test::waitUntil([&] { return shown(poster.constData()); })) << poster.constData();
        click(screen.window(), shown(poster.constData()));
        ASSERT_TRUE(test::waitUntil([&] { return shown(action); })) << page;
        EXPECT_TRUE(shown(page));
        EXPECT_TRUE(shown("desktop-detail-title"));
        root->desktopShell()->shell()->closeDetail();
        ASSERT_TRUE(test::waitUntil([&] { return !shown(page); }));
    }
}

// The My list tab lists what is on My list; a poster there opens the movie's page.
TEST_F(AppShell, TheMyListTabShowsMyListAndAPosterOpensItsPage) {
    test::FakeXtreamServer panel;
    ASSERT_TRUE(showShellOver(panel));
    AppController& c = *root->controller();
    const SharedMediaList movies = c.library().visibleOfKind(MediaKind::movie);
    ASSERT_TRUE(movies && !movies->empty());
    ASSERT_EQ(test::await(c.library().toggleWatchlist(*movies->front())), WatchlistToggle::added);
    const QByteArray poster = "desktop-watchlist-item-" + movies->front()->id().toUtf8();
    click(screen.window(), item("desktop-nav-6"));
    ASSERT_TRUE(test::waitUntil([&] { return shown(poster.constData()); })) << poster.constData();
    click(screen.window(), shown(poster.constData()));
    EXPECT_TRUE(test::waitUntil([&] { return shown("desktop-movie-page"); }));
}

// With a saved list, the home's featured movie asks where it goes: the home's own picker opens (and
// only it), and nothing is written before a choice.
TEST_F(AppShell, TheHomesListButtonOpensThePickerWhenSavedListsExist) {
    test::FakeXtreamServer panel;
    ASSERT_TRUE(showShellOver(panel));
    AppController& c = *root->controller();
    test::await(c.library().createExtraList(QStringLiteral("Evening")));
    ASSERT_TRUE(test::waitUntil([&] { return shown("desktop-hero-list"); }));
    click(screen.window(), shown("desktop-hero-list"));
    // The home's picker, and every other one the window holds.
    QQuickItem* home = item("desktop-home-view");
    ASSERT_TRUE(home);
    const auto* homeModel = home->property("model").value<HomeModel*>();
    ASSERT_TRUE(homeModel && homeModel->lists());
    EXPECT_TRUE(test::waitUntil([&] { return homeModel->lists()->pickerOpen(); }));
    for (QObject* other : root->findChildren<QObject*>(QStringLiteral("desktop-list-picker")))
        EXPECT_FALSE(other->property("opened").toBool());
    EXPECT_TRUE(c.library().watchlist().empty());
}

// The live tab lists the source's channels; its open button puts the channel on the player's page,
// which covers the tab until it closes.
TEST_F(AppShell, TheLiveTabListsTheChannelsAndOpensOneOnThePlayersPage) {
    test::FakeXtreamServer panel;
    ASSERT_TRUE(showShellOver(panel));

    click(screen.window(), item("desktop-nav-1"));
    ASSERT_TRUE(test::waitUntil([&] { return shown("desktop-channel-live-101"); }));
    screen.screenshot(QStringLiteral("root-shell-live"), screen.grab());

    click(screen.window(), item("desktop-live-open"));
    ASSERT_TRUE(test::waitUntil([&] { return root->player()->current() != nullptr; }));
    root->player()->closeCurrent();
    EXPECT_TRUE(test::waitUntil([&] { return root->player()->current() == nullptr; }, 10s));
    EXPECT_TRUE(shown("desktop-channel-live-101"));
}

// A click on a channel card leaves the keys with the grid: the next arrow moves the selection.
TEST_F(AppShell, AnArrowAfterAClickOnAChannelMovesTheSelection) {
    test::FakeXtreamServer panel;
    ASSERT_TRUE(showShellOver(panel));
    click(screen.window(), item("desktop-nav-1"));
    ASSERT_TRUE(
        test::waitUntil([&] { return shown("desktop-channel-live-101") && shown("desktop-channel-live-102"); }));
    click(screen.window(), item("desktop-channel-live-102"));
    ASSERT_TRUE(test::waitUntil([&] { return item("desktop-channel-live-102")->property("selected").toBool(); }));
    screen.key(Qt::Key_Left);
    EXPECT_TRUE(test::waitUntil([&] { return item("desktop-channel-live-101")->property("selected").toBool(); }, 5s))
        << "the arrow reached the grid";
}

// Ctrl+K opens the palette over the catalog; Enter on a movie closes it and opens its page.
TEST_F(AppShell, TheSearchPaletteFindsAMovieAndOpensItsDetailPage) {
    test::FakeXtreamServer panel;
    ASSERT_TRUE(showShellOver(panel));
    AppController& c = *root->controller();
    const SharedMediaList movies = c.library().visibleOfKind(MediaKind::movie);
    const auto film = std::find_if(movies->begin(), movies->end(),
                                   [](const MediaItemPtr& i) { return i->name() == QLatin1String("Film Two"); });
    ASSERT_NE(film, movies->end());

    QTest::keyClick(&screen.window(), Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(test::waitUntil([&] { return shown("desktop-search-field"); }));
    for (const char key : {'t', 'w', 'o'}) QTest::keyClick(&screen.window(), key);
    timers.advance(1000ms);
    const QByteArray row = "desktop-search-row-" + (*film)->id().toUtf8();
    ASSERT_TRUE(test::waitUntil([&] { return shown(row.constData()); })) << row.constData();
    // Once faded in.
    ASSERT_TRUE(test::waitUntil([&] { return item("desktop-search-palette")->parentItem()->opacity() == 1.0; }));
    screen.screenshot(QStringLiteral("root-shell-search"), screen.grab());

    QTest::keyClick(&screen.window(), Qt::Key_Return);
    EXPECT_TRUE(test::waitUntil([&] { return !item("desktop-search-field"); }));
    EXPECT_TRUE(test::waitUntil([&] { return !root->desktopShell()->shell()->stackEmpty(); }));
}

// A palette whose shell goes while it is open (its source removed) does not hold the search shut
// for the next shell.
TEST_F(AppShell, APaletteGoneWithItsShellLetsTheNextShellSearch) {
    test::FakeXtreamServer panel;
    ASSERT_TRUE(showShellOver(panel));
    AppController& c = *root->controller();
    QTest::keyClick(&screen.window(), Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(test::waitUntil([&] { return shown("desktop-search-field"); }));
    ASSERT_EQ(test::await(c.sources().removeSource(c.sources().session().profileId())), SourceRemoveResult::removed);
    ASSERT_TRUE(settledOn("add-source-screen"));
    EXPECT_FALSE(item("desktop-search-field"));

    test::await(
        c.sources().addXtream(QStringLiteral("Panel"), panel.server(), QStringLiteral("user"), QStringLiteral("pass")),
        30s);
    ASSERT_TRUE(settledOn("app-shell"));
    QTest::keyClick(&screen.window(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(test::waitUntil([&] { return shown("desktop-search-field"); }));
}

// Outside the shell's pages an item opens a compact screen over the root: the shell is covered
// while it shows, and Escape takes it away again.
TEST_F(AppShell, ACompactScreenShowsOverTheShellUntilEscape) {
    test::FakeXtreamServer panel;
    ASSERT_TRUE(showShellOver(panel));
    AppController& c = *root->controller();
    const SharedMediaList movies = c.library().visibleOfKind(MediaKind::movie);
    ASSERT_TRUE(movies && !movies->empty());
    // A movie from a place outside the shell's stack.
    root->catalog()->showCatalogDetails(movies->front());
    ASSERT_TRUE(test::waitUntil([&] { return shown("catalog-movie-screen"); }));
    EXPECT_TRUE(item("desktop-shell")->property("covered").toBool());
    EXPECT_TRUE(root->desktopShell()->shell()->stackEmpty());
    screen.screenshot(QStringLiteral("root-compact-movie"), screen.grab());

    QTest::keyClick(&screen.window(), Qt::Key_Escape);
    EXPECT_TRUE(test::waitUntil([&] { return !item("catalog-movie-screen"); }));
    EXPECT_EQ(root->catalog()->routes()->depth(), 0);
    EXPECT_FALSE(item("desktop-shell")->property("covered").toBool());
}

// A playlist's guide named in its header reaches the same place and is kept in the support folder.
TEST_F(AppShell, APlaylistsGuideServesTheTabViewAndIsKeptInTheSupportFolder) {
    test::FakeHttpServer server;
    const QByteArray guide =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n"
        "<channel id=\"ch1.tr\"><display-name>Kanal Bir</display-name></channel>\n"
        "<programme start=\"20240315120000 +0000\" stop=\"20240315130000 +0000\" channel=\"ch1.tr\">"
        "<title>Haber</title></programme>\n"
        "<programme start=\"20240315130000 +0000\" stop=\"20240315140000 +0000\" channel=\"ch1.tr\">"
        "<title>Film</title></programme>\n</tv>\n";
    server.route("/epg.xml", 200, guide);
    server.route("/list.m3u", 200,
                 "#EXTM3U url-tvg=\"" + server.url(QStringLiteral("/epg.xml")).toString().toUtf8() +
                     "\"\n#EXTINF:-1 tvg-id=\"ch1.tr\",Kanal Bir\nhttp://127.0.0.1:9/live/1.ts\n");
    make();
    ASSERT_TRUE(screen.show());
    ASSERT_TRUE(settledOn("add-source-screen"));
    AppController& c = *root->controller();
    test::await(c.sources().addM3uUrl(QStringLiteral("Home"), server.url(QStringLiteral("/list.m3u")).toString()), 30s);
    ASSERT_TRUE(settledOn("app-shell"));
    const SharedMediaList live = c.library().live();
    ASSERT_TRUE(live && live->size() == 1);

    QQmlComponent probe(root->engine());
    probe.setData("import QtQuick\nimport Oxlen\nItem { objectName: \"guide-probe\" }", QUrl());
    item("app-shell")->setProperty("tabViews", QVariantMap{{QStringLiteral("1"), QVariant::fromValue(&probe)}});
    click(screen.window(), item("desktop-nav-1"));
    ASSERT_TRUE(test::waitUntil([&] { return shown("guide-probe"); }));

    const QDateTime from = QDateTime::fromMSecsSinceEpoch(clock.nowMs());
    const TvAnswer programmes =
        test::await(TvGuideScope::of(item("guide-probe")).programsFor(*live->front(), from, from.addSecs(7200)), 30s);
    ASSERT_TRUE(programmes);
    QStringList titles;
    for (const TvProgram& programme : *programmes) titles << programme.title;
    EXPECT_EQ(titles, (QStringList{"Haber", "Film"}));
    ASSERT_TRUE(test::waitUntil(
        [&] { return !QDir(folders.support + QStringLiteral("/tv_guide")).entryList(QDir::Files).isEmpty(); }));
}

}  // namespace
}  // namespace oxlen
