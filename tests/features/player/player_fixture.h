#pragma once

// The player's page over the real controller (SQLite in a temporary folder, manual time): real
// libmpv plays the generated clip served by a loopback server, in a real window on the private
// display. Saves, the surface limit and the duration wait run on the controller's manual timers.

#include "core/models/app_session.h"
#include "core/services/app/app_controller.h"
#include "core/services/app/crash_reporting.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/playback_urls.h"
#include "core/services/app/settings_controller.h"
#include "core/services/app/source_operations.h"
#include "core/services/playback/engine_names.h"
#include "core/services/playback/engine_player.h"
#include "features/player/player_pages.h"
#include "features/player/player_session.h"
#include "l10n/app_texts.h"
#include "support/controller_environment.h"
#include "support/fake_http_server.h"
#include "support/futures.h"
#include "support/screen/screen_window.h"
#include "support/silent_engine.h"
#include "support/test_clip.h"
#include "ui/design/toasts.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace oxlen::player_test {

using namespace std::chrono_literals;

inline const AppLocalizations& english() {
    static const AppTexts texts;
    return texts.localizations();
}

// Keeps every handled-error report the player sends.
class RecordingCrashBackend final : public CrashReportingBackend {
public:
    QFuture<void> captureEvent(const CrashEvent& event) override {
        events.push_back(event);
        return doneFuture();
    }
    std::vector<CrashEvent> events;
};

class PlayerFixture : public ::testing::Test, protected test::ControllerEnvironment {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::testClip().ok) << test::testClip().error.toStdString();
        QFile clip(test::testClip().tsFile);
        ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
        clipBytes = clip.readAll();
        serveClip("/movie/film.mp4");
        test::await(reporting.start([] { return true; }));
        controller = std::make_unique<AppController>(nullptr, crashReporting, environment());
        test::await(controller->initialize());
        pages = std::make_unique<PlayerPages>(
            controller->sources().session(),
            PlayerSessionServices{controller->library(), controller->playback(), controller->settings(), texts, timers,
                                  clock, &reporting, [this](const PlayerRoute& route) { return makeEngine(route); },
                                  &lifecycle, &toasts});
    }
    // Real libmpv without sound.
    virtual std::unique_ptr<EnginePlayer> makeEngine(const PlayerRoute& route) {
        return test::silentEngine(engineCache.path(), route.compatibleVideo);
    }
    void TearDown() override {
        window.reset();
        pages.reset();
        // The engines end on a worker: let them.
        test::spin(200ms);
        controller.reset();
    }

    void serveClip(const std::string& path) {
        server.route(path, test::FakeHttpServer::Route{.headers = {{"Content-Type", "video/mp2t"}}, .body = clipBytes});
    }
    // An M3U playlist of one film at `path` on the loopback server, made the active source.
    MediaItemPtr addFilm(const QString& path = QStringLiteral("/movie/film.mp4")) {
        const QByteArray playlist =
            "#EXTM3U\n#EXTINF:-1 group-title=\"Films\",Test Pattern\n" + server.url(path).toString().toUtf8() + "\n";
        test::await(controller->sources().addM3uFile(playlist, QStringLiteral("Loopback")), 30s);
        const SharedMediaList& movies = controller->library().movies();
        EXPECT_TRUE(movies && movies->size() == 1);
        return movies && !movies->empty() ? movies->front() : nullptr;
    }
    // The player's page in a window of its own.
    void showLayer() {
        window = std::make_unique<test::ScreenWindow>(QSize(640, 360));
        ASSERT_TRUE(window->load(QStringLiteral("PlayerLayer"), {{"pages", QVariant::fromValue(pages.get())}}))
            << window->errors().toStdString();
        ASSERT_TRUE(window->show());
        ASSERT_TRUE(window->activate());
    }
    PlayerSession* session() const { return pages->current(); }
    bool playing() const {
        return session() && session()->openCompleted() && session()->engine() && !session()->engine()->state().paused &&
               session()->engine()->state().position > 0.3;
    }
    // The failure card shows and its diagnosis is in.
    bool cardSettled() const {
        return session() && session()->cardShown() && !session()->retrying() &&
               session()->cardText() != texts.localizations().playerDiagnosing();
    }
    QQuickItem* item(const QString& name) const { return test::findItem(window->content(), name); }
    int presented() const {
        QQuickItem* video = item(QStringLiteral("player-video"));
        return video ? video->property("framesPresented").toInt() : 0;
    }

    QByteArray clipBytes;
    test::FakeHttpServer server;
    RecordingCrashBackend backend;
    CrashReporting reporting{clock, &backend};
    QTemporaryDir engineCache;
    AppTexts texts;
    ToastCenter toasts{&timers, nullptr};
    std::unique_ptr<AppController> controller;
    std::unique_ptr<PlayerPages> pages;
    std::unique_ptr<test::ScreenWindow> window;
};

}  // namespace oxlen::player_test
