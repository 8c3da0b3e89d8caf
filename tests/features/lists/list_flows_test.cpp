// The list picker and list flows over the real controller (SQLite in a temporary folder) and the
// real dialogs, answered as their views would answer them.
#include "features/lists/list_flows.h"

#include "core/services/app/app_controller.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/source_operations.h"
#include "features/desktop/desktop_dialogs.h"
#include "l10n/app_texts.h"
#include "support/controller_environment.h"
#include "support/futures.h"
#include "support/qstring_printer.h"
#include "ui/design/toasts.h"
#include "ui/design/ui_settings.h"

#include <gtest/gtest.h>

namespace oxlen {
namespace {

using namespace std::chrono_literals;

// Fixture that drives ListFlows without a view: a test starts a flow, settles, answers the open
// dialog request by hand, then reads the library and the toasts. The one playlist has two live
// channels, and the first of them is the item that goes in and out of lists.
class ListFlowsTest : public ::testing::Test, protected test::ControllerEnvironment {
protected:
    void SetUp() override {
        test::await(controller->initialize());
        test::await(
            controller->sources().addM3uFile("#EXTM3U\n#EXTINF:-1 group-title=\"News\",One\nhttp://127.0.0.1:9/one.ts\n"
                                             "#EXTINF:-1 group-title=\"News\",Two\nhttp://127.0.0.1:9/two.ts\n",
                                             QStringLiteral("Local")),
            30s);
        ASSERT_EQ(controller->library().live()->size(), 2u);
        one = controller->library().live()->at(0);
        // Records each toast as it becomes current, so a test can also prove that none was shown.
        // The change to no toast fires too, hence the null check.
        QObject::connect(&toasts, &ToastCenter::currentChanged, [this] {
            if (toasts.current()) shown << toasts.current()->message();
        });
    }
    // The flows use the controller's library and session, so they go first. Both go while the
    // toasts, dialogs and `shown` still exist, which keeps the handler above valid if teardown
    // changes the current toast.
    ~ListFlowsTest() override {
        flows.reset();
        controller.reset();
    }
    // The condition is never true, so this waits out the whole 30 ms and gives queued work time to
    // run.
    static void settle() {
        test::waitUntil([] { return false; }, 30ms);
    }
    DesktopDialogRequest* openDialog() { return dialogs.requests().isEmpty() ? nullptr : dialogs.requests().last(); }
    QString toast() const { return toasts.current() ? toasts.current()->message() : QString(); }
    QStringList pickerKeys() const {
        QStringList out;
        for (const auto& e : flows->pickerEntries()) out << e.toMap()[QStringLiteral("key")].toString();
        return out;
    }

    AppTexts texts;
    UiSettings uiSettings{nullptr};
    ToastCenter toasts{&timers, &uiSettings};
    DesktopDialogs dialogs;
    // Initializers run in declaration order: the flows below take references out of this
    // controller, so it has to be declared before them. SetUp() initializes it only afterwards.
    std::unique_ptr<AppController> controller = std::make_unique<AppController>(nullptr, crashReporting, environment());
    std::unique_ptr<ListFlows> flows = std::make_unique<ListFlows>(
        ListFlows::Parts{controller->library(), controller->sources().session(), dialogs, toasts, texts});
    MediaItemPtr one;
    QStringList shown;  // every toast, in order
};

// With no saved list there is nothing to choose between, so the toggle acts on My list at once and
// the picker stays closed.
TEST_F(ListFlowsTest, WithoutSavedListsMyListTogglesWithToastsAndUndo) {
    flows->toggleListFlow(one);
    settle();
    EXPECT_FALSE(flows->pickerOpen());
    EXPECT_TRUE(controller->library().isInWatchlist(*one));
    EXPECT_EQ(toast(), texts.myListAdded());

    flows->toggleListFlow(one);
    settle();
    EXPECT_FALSE(controller->library().isInWatchlist(*one));
    ASSERT_TRUE(toasts.current());
    EXPECT_EQ(toast(), texts.myListRemoved());
    EXPECT_TRUE(toasts.current()->hasAction());
    toasts.current()->runAction();
    settle();
    EXPECT_TRUE(controller->library().isInWatchlist(*one)) << "Undo puts it back";
}

TEST_F(ListFlowsTest, ThePickerChecksAndChangesMembership) {
    // The list is created with the item already in it, which is why its row is expected to be
    // checked below.
    const SavedList evening = test::await(controller->library().createExtraList(QStringLiteral("Evening"), one));
    flows->toggleListFlow(one);
    ASSERT_TRUE(flows->pickerOpen());
    // The order is part of the check: My list first, then the saved list by its id, then the row
    // for a new list.
    EXPECT_EQ(pickerKeys(),
              (QStringList{"list-picker-row-watchlist", "list-picker-row-" + evening.id, "list-picker-new"}));
    EXPECT_TRUE(flows->pickerEntries()[1].toMap()[QStringLiteral("checked")].toBool());

    // Choosing a marked list takes the item out; My list unmarked puts it in; no success toast.
    flows->choosePicked(evening.id);
    settle();
    EXPECT_FALSE(flows->pickerOpen());
    EXPECT_TRUE(controller->library().extraListIdsContaining(*one).isEmpty());
    // Evening is empty by now but still exists, and that alone is enough for the picker to be
    // needed.
    ASSERT_TRUE(flows->openListPickerIfNeeded(one));
    shown.clear();
    flows->choosePicked(ListFlows::watchlistValue());
    settle();
    EXPECT_TRUE(controller->library().isInWatchlist(*one));
    EXPECT_TRUE(shown.isEmpty()) << "no success toast from the picker";

    // A dismissed picker does nothing.
    ASSERT_TRUE(flows->openListPickerIfNeeded(one));
    flows->dismissPicker();
    settle();
    EXPECT_TRUE(controller->library().isInWatchlist(*one));
}

// The cases share one controller and depend on their order. The first creates "Sport", the second
// collides with it, and the count stays at 1 because each later name is refused.
TEST_F(ListFlowsTest, CreateRenameAndDeleteThroughTheDialogs) {
    struct Case {
        const char* name;
        QString typed;
        QString toastAfter;
        int listsAfter;
    } cases[] = {
        {"a name", QStringLiteral("Sport"), QString(), 1},
        {"the same name in other letters", QStringLiteral("SPORT"), texts.listDuplicateName(), 1},
        {"blank", QStringLiteral("   "), texts.operationFailed(), 1},
        {"too long", QString(41, QChar('x')), texts.operationFailed(), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        // The future finishes only once the dialog is answered, so it is kept here and awaited
        // after submitText(). Awaiting it first would block on a dialog that nobody answers.
        const auto made = flows->createListFlow(one);
        settle();
        ASSERT_TRUE(openDialog());
        openDialog()->submitText(c.typed);
        test::await(made);
        settle();
        // Comparing the whole list checks the number of toasts as well as the text: none after a
        // success, exactly one after a refusal.
        EXPECT_EQ(shown, c.toastAfter.isEmpty() ? QStringList() : QStringList{c.toastAfter});
        EXPECT_EQ(controller->library().extraLists().size(), c.listsAfter);
    }
    const SavedList sport = controller->library().extraLists().first();

    // Renaming to itself with spaces around changes and says nothing.
    shown.clear();
    auto renamed = flows->renameListFlow(sport);
    settle();
    // Trimmed, "  Sport " is the list's present name. It must count neither as a duplicate of
    // itself nor as a change worth a toast.
    openDialog()->submitText(QStringLiteral("  Sport "));
    test::await(renamed);
    settle();
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(controller->library().extraLists().first().name, QStringLiteral("Sport"));

    // Delete: only a confirmation deletes.
    auto kept = flows->deleteListFlow(sport);
    settle();
    openDialog()->dismiss();
    // The flow's result tells the caller whether the list was deleted: false after a dismissal,
    // true after a confirmation.
    EXPECT_FALSE(test::await(kept));
    auto deleted = flows->deleteListFlow(sport);
    settle();
    EXPECT_TRUE(openDialog()->destructive());
    openDialog()->confirm();
    EXPECT_TRUE(test::await(deleted));
    EXPECT_TRUE(controller->library().extraLists().isEmpty());
}

TEST_F(ListFlowsTest, AtTheLimitNewListStaysOfferedAndSaysSo) {
    // Twenty lists, L0 to L19, fill the source up to the limit.
    for (int i = 0; i < 20; ++i) test::await(controller->library().createExtraList(QStringLiteral("L%1").arg(i)));
    ASSERT_TRUE(flows->openListPickerIfNeeded(one));
    EXPECT_TRUE(pickerKeys().contains("list-picker-new"));
    // The row is still there to be chosen, and the refusal comes before a dialog opens, so nobody
    // types a name in vain.
    flows->choosePicked(ListFlows::newListValue());
    settle();
    EXPECT_FALSE(openDialog()) << "no dialog at the limit";
    EXPECT_EQ(toast(), texts.listLimit());
}

}  // namespace
}  // namespace oxlen
