/*
 * Builds a fresh controller, imports the playlist and puts a My list page model on top, once per
 * test and again when a test calls start() with its own preferences store. Tests name items by
 * title; the helpers look them up in the visible catalog, change lists through the library or the
 * page, and wait for the result. Changes reach the page and the toasts through queued
 * notifications, so the helpers that change something end with settle(). Toasts are also collected
 * in order, which lets a test prove that nothing was said.
 */
#pragma once

// The My list page over the real controller and a playlist on disk: three channels (one in a
// decorated group with a quality tag), four movies (two whose names differ only in case, one
// with an accent), and a series of two episodes from their names. A second playlist to switch to.

#include "core/models/app_session.h"
#include "core/services/app/app_controller.h"
#include "core/services/app/app_state.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/source_operations.h"
#include "features/desktop/desktop_dialogs.h"
#include "features/desktop/desktop_page_stack.h"
#include "features/lists/watchlist_page_model.h"
#include "l10n/app_texts.h"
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

// Titles serve as lookup keys and are compared exactly, so "alpha" and "Alpha" are two items. A
// repeated title would hide the later entry from named().
inline const QByteArray kWatchlistPlaylist = R"(#EXTM3U
#EXTINF:-1 group-title="News",News One
http://127.0.0.1:9/live/news-one.ts
#EXTINF:-1 group-title="★ Sports ★",Sport HD
http://127.0.0.1:9/live/sport-hd.ts
#EXTINF:-1 group-title="News",Zeta TV
http://127.0.0.1:9/live/zeta.ts
#EXTINF:-1 group-title="Action",Dark Night
http://127.0.0.1:9/m/dark-night.mp4
#EXTINF:-1 group-title="Action",alpha
http://127.0.0.1:9/m/alpha-lower.mp4
#EXTINF:-1 group-title="Action",Alpha
http://127.0.0.1:9/m/alpha-upper.mp4
#EXTINF:-1 group-title="Action",Écran
http://127.0.0.1:9/m/ecran.mp4
#EXTINF:-1 group-title="Shows",Show S01E01
http://127.0.0.1:9/s/show-s01e01.mp4
#EXTINF:-1 group-title="Shows",Show S01E02
http://127.0.0.1:9/s/show-s01e02.mp4
)";

// Its only title is absent from the first playlist, so the two sources cannot be confused after a
// switch.
inline const QByteArray kOtherPlaylist = R"(#EXTM3U
#EXTINF:-1 group-title="Other",Elsewhere
http://127.0.0.1:9/live/elsewhere.ts
)";

class WatchlistFixture : public ::testing::Test, protected ControllerEnvironment {
protected:
    void SetUp() override { start(nullptr); }
    ~WatchlistFixture() override {
        page.reset();
        controller.reset();
    }

    // Replaces whatever ran before. The page holds parts of the controller, so it is dropped first
    // here and in the destructor. A null store keeps the environment's own preferences.
    void start(MemoryPreferencesStore* store) {
        page.reset();
        controller.reset();
        AppEnvironment env = environment();
        if (store) env.preferences = store->opener();
        controller = std::make_unique<AppController>(nullptr, crashReporting, env);
        await(controller->initialize());
        await(controller->sources().addM3uFile(kWatchlistPlaylist, QStringLiteral("Local")), 30s);
        ASSERT_TRUE(controller->sources().session().profile());
        page = std::make_unique<WatchlistPageModel>(WatchlistPageModel::Parts{
            controller->state(), controller->sources().session(), library(), texts, toasts, dialogs});
        // The page is the connection's context, so the connection ends with it. After a second
        // start() a toast is therefore still recorded once, not twice.
        QObject::connect(&toasts, &ToastCenter::currentChanged, page.get(), [this] {
            if (toasts.current()) shown << toasts.current()->message();
        });
    }

    LibraryFacade& library() { return controller->library(); }

    // The first exact match wins. A missing title records a failure but does not stop the test, so
    // callers that dereference the result need a title from the active source.
    MediaItemPtr named(const QString& name) {
        for (const MediaItemPtr& item : *library().visibleCatalog())
            if (item->name() == name) return item;
        ADD_FAILURE() << "no item " << name.toStdString();
        return nullptr;
    }
    // Onto My list, in this order.
    void addToMyList(const QStringList& names) {
        for (const QString& name : names) {
            const MediaItemPtr item = named(name);
            ASSERT_TRUE(item);
            // The call is a toggle: a title already on My list would be taken off. Requiring
            // `added` catches that mistake in a test's setup.
            ASSERT_EQ(await(library().toggleWatchlist(*item)), WatchlistToggle::added) << name.toStdString();
        }
        settle();
    }
    // The returned value dates from before the items were added. Its id is what matters, and
    // listed() uses it to read the current contents.
    SavedList makeList(const QString& name, const QStringList& names) {
        SavedList list = await(library().createExtraList(name));
        for (const QString& item : names) await(library().addToExtraList(list.id, *named(item)));
        settle();
        return list;
    }
    // Lets the queued notifications go out.
    static void settle() {
        // The condition is never true, so the full 30 ms pass.
        waitUntil([] { return false; }, 30ms);
    }

    static QStringList titles(const WatchlistCardsModel& cards) {
        QStringList out;
        for (int row = 0; row < cards.rowCount(); ++row)
            out << cards.data(cards.index(row), WatchlistCardsModel::TitleRole).toString();
        return out;
    }
    // Whether the card's remove control is live; none when no card shows the title.
    static std::optional<bool> removable(const WatchlistCardsModel& cards, const QString& title) {
        for (int row = 0; row < cards.rowCount(); ++row)
            if (cards.data(cards.index(row), WatchlistCardsModel::TitleRole).toString() == title)
                return cards.data(cards.index(row), WatchlistCardsModel::RemovableRole).toBool();
        return std::nullopt;
    }
    QStringList myList() {
        QStringList out;
        for (const MediaItemPtr& item : library().watchlist()) out << item->name();
        return out;
    }
    QStringList listed(const SavedList& list) {
        QStringList out;
        // The library may return no list at all, for instance for an id it does not know. That
        // reads as empty here, just like a list without items.
        if (const SharedMediaList items = library().extraListItems(list.id))
            for (const MediaItemPtr& item : *items) out << item->name();
        return out;
    }
    QString toast() const { return toasts.current() ? toasts.current()->message() : QString(); }
    // Works on the toast that is current now. A test that needs the Undo of an earlier toast has
    // to keep a pointer to it. A failed assertion leaves only this helper, not the test.
    void undo() {
        ASSERT_TRUE(toasts.current() && toasts.current()->hasAction()) << toast().toStdString();
        EXPECT_EQ(toasts.current()->actionLabel(), "Undo");
        toasts.current()->runAction();
        settle();
    }
    // Takes the card's route through the page, not the library's, and waits for the write before
    // settling. A test that looks at a removal in flight calls page->remove() itself.
    void remove(const QString& name) {
        page->remove(QVariant::fromValue(named(name)));
        await(page->lastRemoval());
        settle();
    }
    DesktopDialogRequest* openDialog() { return dialogs.requests().isEmpty() ? nullptr : dialogs.requests().last(); }

    AppTexts texts;
    UiSettings settings{nullptr};
    ToastCenter toasts{&timers, &settings};
    DesktopDialogs dialogs;
    // Left empty until start(), because a test may need to rebuild both with other preferences.
    std::unique_ptr<AppController> controller;
    std::unique_ptr<WatchlistPageModel> page;
    QStringList shown;  // every toast, in order
};

}  // namespace oxlen::test
