/*
 * Gives catalog tests a loaded library, a player that can be opened and closed, and openers wired
 * to both. SetUp imports the playlist and waits for it, so a test starts with an active source
 * whose id stays in playlistId; addPanel and switchTo then move between sources. The helpers wait
 * for the asynchronous calls, so a test can check the result on its next line. The members depend
 * on each other in the order controller, pages, lists, openers, and are taken down in reverse.
 */
#pragma once

// The catalog's openers and compact detail screens over the real controller (SQLite in a temporary
// folder, manual time) and the player's page with scripted engines: a playlist of a film, a channel
// and a series of three seasons from its episode names; an Xtream panel where a test needs one.

#include "core/models/app_session.h"
#include "core/services/app/app_controller.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/settings_controller.h"
#include "core/services/app/source_operations.h"
#include "core/services/playback/engine_player.h"
#include "features/catalog/catalog_episodes_screen_model.h"
#include "features/catalog/catalog_movie_screen_model.h"
#include "features/catalog/catalog_openers.h"
#include "features/desktop/desktop_dialogs.h"
#include "features/lists/list_flows.h"
#include "features/player/player_pages.h"
#include "features/player/player_session.h"
#include "l10n/app_texts.h"
#include "ui/design/toasts.h"
#include "ui/design/ui_settings.h"

#include "support/controller_environment.h"
#include "support/fake_media_engine.h"
#include "support/fake_xtream_server.h"
#include "support/futures.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace oxlen::test {

using namespace std::chrono_literals;

// The episodes are plain entries, two in each of seasons 1 to 3; the series "Show" that episode()
// looks up comes from their S01E01 style names alone.
inline const QByteArray kDetailPlaylist = R"(#EXTM3U
#EXTINF:-1 group-title="Films",Heat
http://127.0.0.1:9/m/heat.mp4
#EXTINF:-1 group-title="News",News One
http://127.0.0.1:9/live/one.ts
#EXTINF:-1 group-title="Shows",Show S01E01
http://127.0.0.1:9/s/show-s01e01.mp4
#EXTINF:-1 group-title="Shows",Show S01E02
http://127.0.0.1:9/s/show-s01e02.mp4
#EXTINF:-1 group-title="Shows",Show S02E01
http://127.0.0.1:9/s/show-s02e01.mp4
#EXTINF:-1 group-title="Shows",Show S02E02
http://127.0.0.1:9/s/show-s02e02.mp4
#EXTINF:-1 group-title="Shows",Show S03E01
http://127.0.0.1:9/s/show-s03e01.mp4
#EXTINF:-1 group-title="Shows",Show S03E02
http://127.0.0.1:9/s/show-s03e02.mp4
)";

class CatalogDetailFixture : public ::testing::Test, protected ControllerEnvironment {
protected:
    void SetUp() override {
        await(controller->initialize());
        await(controller->sources().addM3uFile(kDetailPlaylist, QStringLiteral("Local")), 30s);
        // A fatal failure here makes the framework skip the test body, so a test can rely on an
        // active source; TearDown still runs.
        ASSERT_TRUE(controller->sources().session().profile());
        playlistId = controller->sources().session().profileId();
        // The signal also comes when the last toast goes and none is current, hence the check
        // before the message is read.
        QObject::connect(&toasts, &ToastCenter::currentChanged, &toasts, [this] {
            if (toasts.current()) shown << toasts.current()->message();
        });
    }
    // Users go before what they use: the openers were given the pages and the lists, and both of
    // those were given parts of the controller. The spin leaves the event loop some time between
    // the end of the pages and that of the controller.
    void TearDown() override {
        openers.reset();
        lists.reset();
        pages.reset();
        spin(50ms);
        controller.reset();
    }

    // The active catalog's item of that kind and name.
    MediaItemPtr find(MediaKind kind, const QString& name) const {
        LibraryFacade& library = controller->library();
        // Any kind other than live and movie is looked up among the series. The list may be null,
        // and then nothing is found.
        const SharedMediaList list = kind == MediaKind::live    ? library.live()
                                     : kind == MediaKind::movie ? library.movies()
                                                                : library.series();
        if (list)
            for (const MediaItemPtr& item : *list)
                if (item->name() == name) return item;
        return nullptr;
    }
    // Loads the episodes of "Show" through the library on each call, so it needs the playlist as
    // the active source; null when the show or the episode is not there.
    MediaItemPtr episode(const QString& name) {
        const MediaItemPtr show = find(MediaKind::series, QStringLiteral("Show"));
        if (!show) return nullptr;
        for (const MediaItemPtr& e : await(controller->library().loadSeriesEpisodes(show)))
            if (e->name() == name) return e;
        return nullptr;
    }
    // The panel made the active source.
    void addPanel() {
        // The replies have to be in place before addXtream, which talks to the panel at once.
        panel.useCatalogFixtures();
        panel.setFixture("get_vod_info", QStringLiteral("vod_info.json"));
        panel.setFixture("get_series_info", QStringLiteral("series_info.json"));
        await(controller->sources().addXtream(QStringLiteral("Panel"), panel.server(), "user", "pass"), 30s);
        ASSERT_EQ(controller->sources().session().profile()->type, PlaylistType::xtream);
    }
    void switchTo(const QString& id) {
        // ASSERT in a helper leaves just the helper: after a failed switch the calling test goes
        // on with the old state.
        ASSERT_EQ(await(controller->sources().switchSource(id), 30s), SourceSwitchResult::switched);
    }

    PlayerSession* player() const { return pages->current(); }
    void closePlayer() {
        pages->closeCurrent();
        // The page may still be current when closeCurrent returns, so this waits until it is gone.
        ASSERT_TRUE(waitUntil([&] { return player() == nullptr; }));
    }
    // Dereferences pages and lists, so both must exist by the time it is called; that is why
    // openers is declared after them.
    CatalogDetailServices services() {
        return {
            controller->state(), controller->sources().session(), controller->library(), *pages, *lists, toasts, texts};
    }

    AppTexts texts;
    UiSettings settings{nullptr};
    // Runs on the environment's manual timers, so a toast's time passes when the test moves the
    // clock.
    ToastCenter toasts{&timers, &settings};
    QStringList shown;  // every toast in order
    FakeXtreamServer panel;
    QString playlistId;
    // The next player's engine cannot be made.
    bool engineFails = false;
    std::unique_ptr<AppController> controller = std::make_unique<AppController>(nullptr, crashReporting, environment());
    std::unique_ptr<PlayerPages> pages = std::make_unique<PlayerPages>(
        controller->sources().session(),
        PlayerSessionServices{controller->library(), controller->playback(), controller->settings(), texts, timers,
                              clock, nullptr,
                              [this](const PlayerRoute&) -> std::unique_ptr<EnginePlayer> {
                                  // The exchange clears the flag as it reads it: one creation
                                  // throws, and the one after it works again without the test
                                  // resetting anything.
                                  if (std::exchange(engineFails, false)) throw std::runtime_error("no engine");
                                  EngineCreation creation;
                                  // Inside the temporary directory, so engine files do not outlive
                                  // the test.
                                  creation.cacheDir = dir.filePath(QStringLiteral("engine"));
                                  return std::make_unique<EnginePlayer>(std::make_unique<FakeMediaEngine>(), creation);
                              },
                              &lifecycle, &toasts});
    DesktopDialogs dialogs;
    std::unique_ptr<ListFlows> lists = std::make_unique<ListFlows>(
        ListFlows::Parts{controller->library(), controller->sources().session(), dialogs, toasts, texts});
    std::unique_ptr<CatalogOpeners> openers = std::make_unique<CatalogOpeners>(services());
};

}  // namespace oxlen::test
