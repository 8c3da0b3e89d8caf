// The player's small actions in a real window over the real controller: My list through the
// player's own list picker, the download of the film played (from the loopback server, which
// sends the file slowly so that the download stays running) with the window's
// cancel question, and the subtitle size saved to the settings store and read by the next player.
#include "player_fixture.h"

#include "core/services/app/app_state.h"
#include "core/services/app/downloads_facade.h"
#include "features/desktop/desktop_dialogs.h"
#include "features/desktop/detail/download_button_model.h"
#include "features/lists/list_flows.h"
#include "features/player/player_actions.h"
#include "features/player/player_input.h"
#include "features/shell/cancel_download_confirmation.h"
#include "support/items.h"
#include "support/memory_preferences_store.h"
#include "support/qstring_printer.h"
#include "ui/design/theme.h"

#include <QQmlContext>
#include <QQmlExpression>
#include <QSignalSpy>
#include <QTest>

namespace oxlen::player_test {
namespace {

class PlayerActionsFixture : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        if (HasFatalFailure()) return;
        makePages();
    }
    void TearDown() override {
        window.reset();
        pages.reset();
        lists.reset();
        PlayerFixture::TearDown();
    }
    // The pages with the window's parts for the actions, as the root gives them.
    void makePages() {
        pages.reset();
        lists = std::make_unique<ListFlows>(
            ListFlows::Parts{controller->library(), controller->sources().session(), dialogs, toasts, texts});
        PlayerSessionServices services{controller->library(),
                                       controller->playback(),
                                       controller->settings(),
                                       texts,
                                       timers,
                                       clock,
                                       &reporting,
                                       [this](const PlayerRoute& route) { return makeEngine(route); },
                                       &lifecycle,
                                       &toasts};
        services.actions = {&controller->state(), &controller->downloads(), &dialogs, &cancelQuestion, lists.get()};
        pages = std::make_unique<PlayerPages>(controller->sources().session(), std::move(services));
    }
    void playFilm() {
        film = addFilm();
        ASSERT_TRUE(film);
        showLayer();
        played = pages->playItem(film);
        ASSERT_TRUE(test::waitUntil([&] { return playing(); }, 30s));
    }
    void close() {
        pages->closeCurrent();
        ASSERT_TRUE(test::waitFor(played, 10s));
    }
    PlayerActions* actions() const { return session()->actions(); }
    // A real click in the middle of the item.
    void click(const QString& name) {
        QQuickItem* target = test::findItem(window->window().contentItem(), name);
        ASSERT_TRUE(target && target->isVisible()) << name.toStdString();
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&window->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    DownloadButtonModel::State downloadState() const {
        return actions()->download() ? actions()->download()->state() : DownloadButtonModel::State::Hidden;
    }

    DesktopDialogs dialogs;
    CancelDownloadConfirmation cancelQuestion;
    std::unique_ptr<ListFlows> lists;
    MediaItemPtr film;
    QFuture<void> played;
};

using PlayerListPicker = PlayerActionsFixture;
using PlayerDownloadAction = PlayerActionsFixture;
using PlayerSubtitleSize = PlayerActionsFixture;

TEST_F(PlayerListPicker, WithSavedListsMyListOpensThePickerWhichHoldsTheControls) {
    playFilm();
    const SavedList weekend = test::await(controller->library().createExtraList(QStringLiteral("Weekend")));
    ASSERT_TRUE(window->waitForFrames(2));
    click(QStringLiteral("player-my-list"));

    // The picker opens instead of a toggle: nothing is added yet.
    ASSERT_TRUE(test::waitUntil([&] { return lists->pickerOpen(); }));
    EXPECT_FALSE(controller->library().isInWatchlist(*film));
    QStringList labels;
    for (const QVariant& entry : lists->pickerEntries())
        labels << entry.toMap().value(QStringLiteral("label")).toString();
    EXPECT_EQ(labels, (QStringList{english().tabMyList(), QStringLiteral("Weekend"), english().listNew()}));
    // The popup sits in the window's overlay, above the player.
    ASSERT_TRUE(test::waitUntil([&] {
        QQuickItem* row =
            test::findItem(window->window().contentItem(), QStringLiteral("list-picker-row-") + weekend.id);
        return row && row->isVisible();
    }));
    // While it shows, the controls stay.
    timers.advance(7s);
    EXPECT_TRUE(session()->input()->controlsVisible());
    ASSERT_TRUE(window->waitForFrames(3));
    window->screenshot(QStringLiteral("player-list-picker"));

    // The saved list's row adds the film to that list; the picker closes and the 6 s count runs.
    click(QStringLiteral("list-picker-row-") + weekend.id);
    ASSERT_TRUE(test::waitUntil([&] { return !lists->pickerOpen(); }));
    ASSERT_TRUE(
        test::waitUntil([&] { return controller->library().extraListIdsContaining(*film).contains(weekend.id); }));
    EXPECT_FALSE(controller->library().isInWatchlist(*film));
    timers.advance(6s);
    EXPECT_FALSE(session()->input()->controlsVisible());

    // A picker left open goes with the player: the next one does not open with it.
    session()->input()->controls().reveal();
    ASSERT_TRUE(window->waitForFrames(2));
    click(QStringLiteral("player-my-list"));
    ASSERT_TRUE(test::waitUntil([&] { return lists->pickerOpen(); }));
    close();
    EXPECT_FALSE(lists->pickerOpen());
}

TEST_F(PlayerListPicker, WithoutSavedListsMyListTogglesAtOnce) {
    playFilm();
    ASSERT_TRUE(window->waitForFrames(2));
    click(QStringLiteral("player-my-list"));
    ASSERT_TRUE(test::waitUntil([&] { return toasts.current() != nullptr; }));
    EXPECT_TRUE(controller->library().isInWatchlist(*film));
    EXPECT_FALSE(lists->pickerOpen());
    EXPECT_EQ(toasts.current()->message(), english().myListAdded());
    EXPECT_TRUE(actions()->inMyList());
    EXPECT_EQ(actions()->myListText(), english().myListRemove());
    close();
}

TEST_F(PlayerListPicker, MyListThatCannotApplyShowsTheErrorToastBothWays) {
    // An episode whose series the catalog does not hold: My list cannot take it.
    ASSERT_TRUE(addFilm());
    const MediaItemPtr orphan = test::episode(QStringLiteral("orphan-1"), QStringLiteral("series-gone"),
                                              {.url = server.url("/movie/film.mp4").toString()});
    showLayer();
    played = pages->playItem(orphan);
    ASSERT_TRUE(test::waitUntil([&] { return playing(); }, 30s));
    ASSERT_TRUE(window->waitForFrames(2));

    // Straight away, without saved lists.
    click(QStringLiteral("player-my-list"));
    ASSERT_TRUE(test::waitUntil([&] { return toasts.current() != nullptr; }));
    EXPECT_EQ(toasts.current()->message(), english().operationFailed());
    EXPECT_EQ(toasts.current()->type(), Toast::Type::Error);

    // Through the picker's My list row.
    (void)test::await(controller->library().createExtraList(QStringLiteral("Weekend")));
    click(QStringLiteral("player-my-list"));
    ASSERT_TRUE(test::waitUntil([&] { return lists->pickerOpen(); }));
    ASSERT_TRUE(test::waitUntil([&] {
        QQuickItem* row = test::findItem(window->window().contentItem(), QStringLiteral("list-picker-row-watchlist"));
        return row && row->isVisible();
    }));
    QSignalSpy toasted(&toasts, &ToastCenter::currentChanged);
    click(QStringLiteral("list-picker-row-watchlist"));
    ASSERT_TRUE(test::waitUntil([&] { return toasted.count() > 0 && toasts.current() != nullptr; }));
    EXPECT_EQ(toasts.current()->message(), english().operationFailed());
    EXPECT_FALSE(controller->library().isInWatchlist(*orphan));
    close();
}

TEST_F(PlayerDownloadAction, StartsTheFilmsDownloadAndCancelsItOnlyAfterTheQuestion) {
    // The server sends the file slowly (about 15 s in all): the download keeps running meanwhile.
    server.route("/movie/film.mp4", test::FakeHttpServer::Route{.headers = {{"Content-Type", "video/mp2t"}},
                                                                .body = clipBytes,
                                                                .chunkSize = std::size_t(clipBytes.size() / 25) + 1,
                                                                .chunkDelay = 600ms});
    playFilm();
    ASSERT_EQ(downloadState(), DownloadButtonModel::State::Idle);
    ASSERT_TRUE(window->waitForFrames(2));
    click(QStringLiteral("player-download"));
    ASSERT_TRUE(test::waitUntil([&] { return downloadState() == DownloadButtonModel::State::Downloading; }, 30s));
    ASSERT_TRUE(test::waitUntil([&] { return controller->downloads().downloadProgressFor(*film) > 0.2; }, 30s));
    // The button reads the progress at most every 250 ms (the manual timers).
    timers.advance(250ms);
    ASSERT_TRUE(test::waitUntil([&] { return actions()->download()->progress() > 0.2; }));
    EXPECT_TRUE(item(QStringLiteral("player-download-ring"))->isVisible());
    ASSERT_TRUE(window->waitForFrames(3));
    window->screenshot(QStringLiteral("player-download-running"));

    // A second press asks first, in the player's theme; keeping it changes nothing.
    click(QStringLiteral("player-download"));
    ASSERT_TRUE(test::waitUntil([&] { return cancelQuestion.open(); }));
    QQmlExpression playerTheme(qmlContext(window->content()), window->content(), QStringLiteral("AppTheme.player"));
    ASSERT_TRUE(cancelQuestion.theme());
    EXPECT_EQ(cancelQuestion.theme(), playerTheme.evaluate().value<Theme*>());
    cancelQuestion.keepDownloading();
    test::spin(200ms);
    EXPECT_TRUE(controller->downloads().isDownloading(*film));

    // Asked again and confirmed: the download ends and the button offers it anew.
    click(QStringLiteral("player-download"));
    ASSERT_TRUE(test::waitUntil([&] { return cancelQuestion.open(); }));
    cancelQuestion.cancelDownload();
    ASSERT_TRUE(test::waitUntil([&] { return !controller->downloads().isDownloading(*film); }, 10s));
    EXPECT_FALSE(controller->downloads().isDownloadPaused(*film));
    EXPECT_FALSE(controller->downloads().isDownloaded(*film));
    ASSERT_TRUE(test::waitUntil([&] { return downloadState() == DownloadButtonModel::State::Idle; }));
    close();
}

TEST_F(PlayerDownloadAction, ALiveChannelOffersNoDownload) {
    const QByteArray playlist =
        "#EXTM3U\n#EXTINF:-1 group-title=\"News\",News\n" + server.url("/live/news.ts").toString().toUtf8() + "\n";
    serveClip("/live/news.ts");
    test::await(controller->sources().addM3uFile(playlist, QStringLiteral("Loopback")), 30s);
    ASSERT_TRUE(controller->library().live() && !controller->library().live()->empty());
    showLayer();
    played = pages->playItem(controller->library().live()->front());
    ASSERT_TRUE(test::waitUntil([&] { return playing(); }, 30s));
    EXPECT_EQ(actions()->download(), nullptr);
    ASSERT_TRUE(window->waitForFrames(2));
    EXPECT_FALSE(item(QStringLiteral("player-download"))->isVisible());
    EXPECT_TRUE(item(QStringLiteral("player-my-list"))->isVisible());
    close();
}

TEST_F(PlayerSubtitleSize, TheSizeChosenIsStoredAndTheNextPlayerStartsWithIt) {
    playFilm();
    EXPECT_EQ(actions()->subtitleFontSize(), 40.0);
    test::await(actions()->persistSubtitleFontSizeNow(56));
    EXPECT_EQ(actions()->subtitleFontSize(), 56.0);
    close();

    // A new run over the same store: the next player reads the stored size.
    window.reset();
    pages.reset();
    lists.reset();
    test::spin(200ms);
    controller = std::make_unique<AppController>(nullptr, crashReporting, environment());
    test::await(controller->initialize());
    makePages();
    ASSERT_TRUE(test::waitUntil(
        [&] { return controller->library().movies() && !controller->library().movies()->empty(); }, 30s));
    film = controller->library().movies()->front();
    showLayer();
    played = pages->playItem(film);
    ASSERT_TRUE(session());
    EXPECT_EQ(actions()->subtitleFontSize(), 56.0);
    close();
}

TEST_F(PlayerSubtitleSize, ARefusedSaveKeepsTheStoredSizeAndShowsTheErrorToast) {
    // The settings over a store that refuses the size.
    test::MemoryPreferencesStore prefs;
    prefs.refuseWrites = {QStringLiteral("subtitle_font_size")};
    pages.reset();
    lists.reset();
    controller.reset();
    AppEnvironment env = environment();
    env.preferences = prefs.opener();
    controller = std::make_unique<AppController>(nullptr, crashReporting, env);
    test::await(controller->initialize());
    makePages();
    playFilm();

    QFuture<void> saved = actions()->persistSubtitleFontSizeNow(56);
    ASSERT_TRUE(test::waitFor(saved, 10s));
    EXPECT_EQ(actions()->subtitleFontSize(), 40.0);
    EXPECT_EQ(controller->settings().subtitleFontSize(), 40.0);
    ASSERT_TRUE(toasts.current());
    EXPECT_EQ(toasts.current()->message(), english().operationFailed());
    EXPECT_EQ(toasts.current()->type(), Toast::Type::Error);
    close();
    window.reset();
    pages.reset();
    lists.reset();
    test::spin(200ms);
    controller.reset();
}

}  // namespace
}  // namespace oxlen::player_test
