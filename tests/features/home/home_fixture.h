/*
 * Builds an AppController in the test environment, imports a playlist into it, hides two groups
 * and puts a HomeModel on top. Tests change the library through the controller and read the result
 * from the home's shelves. Notifications are queued, so a test that writes to the library itself
 * calls settle() before it looks at the home; watch() already does so. Requests to play end up in
 * `played` instead of a player. Calling start() again replaces both controller and home, so
 * pointers taken from the old home no longer hold.
 */
#pragma once

// The home over the real controller and a playlist on disk: three "Vizyon Filmleri" movies after
// an older one, a "vizyon" movie and a channel in hidden groups, a series of three episodes from
// their names and two channels.

#include "core/models/app_session.h"
#include "core/services/app/app_controller.h"
#include "core/services/app/app_state.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/source_operations.h"
#include "features/home/home_model.h"
#include "l10n/app_texts.h"
#include "l10n/display_format.h"
#include "ui/design/toasts.h"
#include "ui/design/ui_settings.h"

#include "support/controller_environment.h"
#include "support/futures.h"
#include "support/memory_preferences_store.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

#include <memory>

namespace oxlen::test {

using namespace std::chrono_literals;

// The order of entries matters: Dark Night stands before the Vizyon movies, which shows that the
// hero is chosen by group and not by position alone. The group names must match those hidden in
// start(), and the episode titles the pattern in episode().
inline const QByteArray kHomePlaylist = R"(#EXTM3U
#EXTINF:-1 group-title="Action",Dark Night
http://127.0.0.1:9/m/dark-night.mp4
#EXTINF:-1 group-title="Vizyon Filmleri",Vizyon One
http://127.0.0.1:9/m/vizyon-one.mp4
#EXTINF:-1 group-title="Vizyon Filmleri",Vizyon Two
http://127.0.0.1:9/m/vizyon-two.mp4
#EXTINF:-1 group-title="Vizyon Filmleri",Vizyon Three
http://127.0.0.1:9/m/vizyon-three.mp4
#EXTINF:-1 group-title="Vizyon Gizli",Hidden Premiere
http://127.0.0.1:9/m/hidden-premiere.mp4
#EXTINF:-1 group-title="Shows",Show S01E01
http://127.0.0.1:9/s/show-s01e01.mp4
#EXTINF:-1 group-title="Shows",Show S01E02
http://127.0.0.1:9/s/show-s01e02.mp4
#EXTINF:-1 group-title="Shows",Show S01E03
http://127.0.0.1:9/s/show-s01e03.mp4
#EXTINF:-1 group-title="News",News One
http://127.0.0.1:9/live/one.ts
#EXTINF:-1 group-title="Secret",Secret TV
http://127.0.0.1:9/live/secret.ts
)";

// The environment is a base class, so its timers exist before the members that take their address
// and outlive them.
class HomeFixture : public ::testing::Test, protected ControllerEnvironment {
protected:
    // One request to play. The callback is kept, not run, so the test decides when the player
    // closes by calling it.
    struct Played {
        MediaItemPtr item;
        PlayerStartMode mode;
        std::function<void()> onReturned;
    };

    void SetUp() override { start(nullptr); }
    ~HomeFixture() override {
        home.reset();
        controller.reset();
    }

    // With a null store the environment's own preferences are used. The home goes before the
    // controller because it was built on references to the controller's parts.
    void start(MemoryPreferencesStore* store, const QByteArray& playlist = kHomePlaylist) {
        home.reset();
        controller.reset();
        AppEnvironment env = environment();
        if (store) env.preferences = store->opener();
        controller = std::make_unique<AppController>(nullptr, crashReporting, env);
        await(controller->initialize());
        await(controller->sources().addM3uFile(playlist, QStringLiteral("Local")), 30s);
        // A failed import returns from here with `home` still null.
        ASSERT_TRUE(controller->sources().session().profile());
        await(library().setCategoryLayout(MediaKind::movie, {QStringLiteral("Vizyon Gizli")}, {}));
        await(library().setCategoryLayout(MediaKind::live, {QStringLiteral("Secret")}, {}));
        // Made last, so the home's first shelves already come from the catalog with its groups
        // hidden.
        home = make();
    }

    // Makes a further model over the same controller. The null argument is the place of the list
    // flows, so the hero's list button toggles the list directly instead of opening a picker.
    std::unique_ptr<HomeModel> make() {
        return std::make_unique<HomeModel>(
            HomeModel::Parts{controller->state(), controller->sources().session(), library(), texts, toasts,
                             [this](const MediaItemPtr& item, PlayerStartMode mode, std::function<void()> onReturned) {
                                 played.push_back({item, mode, std::move(onReturned)});
                                 return doneFuture();
                             },
                             nullptr, &controller->sources()});
    }

    LibraryFacade& library() { return controller->library(); }

    // Looks in the visible catalog first and then in the lists by kind; the first match wins. An
    // unknown name records a failure and returns null but does not end the test.
    MediaItemPtr named(const QString& name) {
        for (const MediaItemPtr& item : *library().visibleCatalog())
            if (item->name() == name) return item;
        for (MediaKind kind : {MediaKind::live, MediaKind::movie, MediaKind::series})
            for (const MediaItemPtr& item : *(kind == MediaKind::live    ? library().live()
                                              : kind == MediaKind::movie ? library().movies()
                                                                         : library().series()))
                if (item->name() == name) return item;
        ADD_FAILURE() << "no item " << name.toStdString();
        return nullptr;
    }
    // The number must be a single digit: 3 gives "Show S01E03", while 10 would give "Show
    // S01E010".
    MediaItemPtr episode(int number) {
        const QString name = QStringLiteral("Show S01E0%1").arg(number);
        for (const MediaItemPtr& item : *library().visibleOfKind(MediaKind::episode))
            if (item->name() == name) return item;
        ADD_FAILURE() << "no episode " << number;
        return nullptr;
    }
    // Played (so it is recent) with a position.
    void watch(const MediaItemPtr& item, std::chrono::milliseconds position) {
        // Each write is awaited, so entries become recent in the order of the calls. A position of
        // 65s converts to 65000 ms, the unit in which resumePosition() reports it.
        await(library().markPlayed(*item, std::nullopt));
        await(library().saveResumePosition(*item, position, std::nullopt));
        settle();
    }
    // Lets the queued notifications go out.
    void settle() { QCoreApplication::processEvents(); }

    // The titles of a shelf's cards.
    static QStringList names(const QAbstractListModel& shelf) { return column(shelf, "title"); }
    // Finds the role's number from its name, then reads one string per row from top to bottom, so
    // comparing the result checks count and order as well as text.
    static QStringList column(const QAbstractListModel& shelf, const QByteArray& role) {
        const int key = shelf.roleNames().key(role, -1);
        QStringList out;
        for (int row = 0; row < shelf.rowCount(); ++row) out << shelf.data(shelf.index(row), key).toString();
        return out;
    }
    static QStringList names(const MediaList& items) {
        QStringList out;
        for (const MediaItemPtr& item : items) out << item->name();
        return out;
    }
    // An empty result stands for no current toast as well as for one without text.
    QString toastText() const { return toasts.current() ? toasts.current()->message() : QString(); }

    // The toasts take the address of the settings, and the home refers to the texts, toasts and
    // controller, so each is declared after what it uses.
    AppTexts texts;
    UiSettings settings{nullptr};
    ToastCenter toasts{&timers, &settings};
    std::unique_ptr<AppController> controller;
    std::unique_ptr<HomeModel> home;
    std::vector<Played> played;
};

}  // namespace oxlen::test
