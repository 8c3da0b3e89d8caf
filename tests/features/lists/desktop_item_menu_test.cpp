// The item context menu's entries and default list toggle over the real controller on an Xtream
// account of the fake server (movies and channels).
#include "features/lists/desktop_item_menu_actions.h"
#include "features/lists/list_flows.h"

#include "core/services/app/app_controller.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/source_operations.h"
#include "features/desktop/desktop_dialogs.h"
#include "l10n/app_texts.h"
#include "support/controller_environment.h"
#include "support/fake_xtream_server.h"
#include "support/futures.h"
#include "support/items.h"
#include "support/qstring_printer.h"
#include "ui/design/toasts.h"
#include "ui/design/ui_settings.h"

#include <gtest/gtest.h>

namespace oxlen {
namespace {

using namespace std::chrono_literals;

// Checks the menu's actions without any window: entries are read as plain data and the toggle is
// called directly. The account is loaded through the fake server, and the first movie and first
// channel serve as samples.
class ItemMenu : public ::testing::Test, protected test::ControllerEnvironment {
protected:
    void SetUp() override {
        panel.useCatalogFixtures();
        test::await(controller->initialize());
        test::await(controller->sources().addXtream(QStringLiteral("Panel"), panel.server(), QStringLiteral("user"),
                                                    QStringLiteral("pass")),
                    30s);
        // Both lists must exist and hold something before front() is taken from them.
        ASSERT_TRUE(controller->library().movies() && !controller->library().movies()->empty());
        ASSERT_TRUE(controller->library().live() && !controller->library().live()->empty());
        movie = controller->library().movies()->front();
        channel = controller->library().live()->front();
    }
    // Taken down against the order of building: the actions refer to the flows, and the flows to
    // the controller's library and session.
    ~ItemMenu() override {
        actions.reset();
        flows.reset();
        controller.reset();
    }
    // Reduces the entries to their labels in menu order. An empty list label leaves the wording to
    // the item's own state, and details asks for the extra last entry.
    QStringList labels(const MediaItemPtr& item, const QString& listLabel = {}, bool details = false) const {
        QStringList out;
        for (const auto& e : actions->entries(QVariant::fromValue(item), listLabel, details))
            out << e.toMap()[QStringLiteral("label")].toString();
        return out;
    }

    test::FakeXtreamServer panel;
    AppTexts texts;
    UiSettings uiSettings{nullptr};
    ToastCenter toasts{&timers, &uiSettings};
    DesktopDialogs dialogs;
    // Member initializers run in the order of declaration. The controller has to stay above the
    // flows, and the flows above the actions, since each initializer uses the members before it.
    std::unique_ptr<AppController> controller = std::make_unique<AppController>(nullptr, crashReporting, environment());
    std::unique_ptr<ListFlows> flows = std::make_unique<ListFlows>(
        ListFlows::Parts{controller->library(), controller->sources().session(), dialogs, toasts, texts});
    std::unique_ptr<DesktopItemMenuActions> actions = std::make_unique<DesktopItemMenuActions>(
        DesktopItemMenuActions::Parts{controller->library(), *flows, toasts, texts});
    MediaItemPtr movie;
    MediaItemPtr channel;
};

TEST_F(ItemMenu, EntriesFollowTheResumeTargetAndTheList) {
    EXPECT_EQ(labels(movie), (QStringList{"Play", "Add to my list"})) << "no position";
    EXPECT_EQ(labels(channel, {}, true), (QStringList{"Play", "Add to my list", "Details"}));
    // A stored position of 10 s is enough to turn Play into Resume; the list entry is not
    // affected.
    test::await(controller->library().saveResumePosition(*movie, 10s, std::nullopt));
    EXPECT_EQ(labels(movie), (QStringList{"Resume", "Add to my list"}));
    EXPECT_TRUE(actions->resumeTargetOf(*movie));
    EXPECT_FALSE(actions->resumeTargetOf(*channel)) << "a channel never resumes";
    test::await(controller->library().toggleWatchlist(*movie));
    EXPECT_EQ(labels(movie), (QStringList{"Resume", "Remove from my list"}));
    // The movie is on my list at this point, yet the given label replaces "Remove from my list".
    EXPECT_EQ(labels(movie, QStringLiteral("Remove from 'Evening'")), (QStringList{"Resume", "Remove from 'Evening'"}))
        << "the caller's label whatever the state";
}

TEST_F(ItemMenu, TheDefaultToggleOrThePicker) {
    actions->toggleList(QVariant::fromValue(channel));
    // The toggle returns before the change is stored, so the result is waited for.
    ASSERT_TRUE(test::waitUntil([&] { return controller->library().isInWatchlist(*channel); }));
    EXPECT_FALSE(flows->pickerOpen());
    // With a second list there is a choice to make, so the same call now opens the picker instead
    // of toggling.
    test::await(controller->library().createExtraList(QStringLiteral("Evening")));
    actions->toggleList(QVariant::fromValue(channel));
    EXPECT_TRUE(flows->pickerOpen());
    // The channel was already on my list, so a plain toggle would have taken it off.
    EXPECT_TRUE(controller->library().isInWatchlist(*channel)) << "the picker took over";
}

// My list that does not take the item (an episode whose series the catalog does not hold) is no
// quiet success.
TEST_F(ItemMenu, TheDefaultToggleThatIsNotAppliedSaysTheOperationFailed) {
    const MediaItemPtr orphan = test::episode(QStringLiteral("orphan-1"), QStringLiteral("series-gone"));
    actions->toggleList(QVariant::fromValue(orphan));
    // The failure is known only after the call has returned, so the toast is waited for before its
    // text and type are read.
    ASSERT_TRUE(test::waitUntil([&] { return toasts.current() != nullptr; }));
    EXPECT_EQ(toasts.current()->message(), texts.operationFailed());
    EXPECT_EQ(toasts.current()->type(), Toast::Type::Error);
    EXPECT_FALSE(controller->library().isInWatchlist(*orphan));
}

}  // namespace
}  // namespace oxlen
