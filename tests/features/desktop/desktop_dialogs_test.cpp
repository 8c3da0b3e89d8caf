// The answers of the desktop dialogs as their callers receive them: the first answer wins, the
// checklist is answered only with a flag set and with a copy of its flags, and a dialog that
// goes unanswered (its view gone, or the dialogs' owner) answers none.
#include "features/desktop/desktop_dialogs.h"

#include "support/futures.h"
#include "support/qstring_printer.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace oxlen {
namespace {

class DesktopDialogAnswers : public ::testing::Test {
protected:
    DesktopDialogRequest* lastOpened() {
        const QList<DesktopDialogRequest*> open = dialogs.requests();
        return open.isEmpty() ? nullptr : open.last();
    }

    DesktopDialogs dialogs;
};

TEST_F(DesktopDialogAnswers, TheFirstAnswerWinsAndTheViewLetsGoOfTheRequest) {
    QSignalSpy opened(&dialogs, &DesktopDialogs::opened);
    QFuture<bool> yes = dialogs.confirm({"Delete list?", "It goes for good.", "Delete", "Cancel", true});
    ASSERT_EQ(opened.count(), 1);
    DesktopDialogRequest* request = lastOpened();
    ASSERT_NE(request, nullptr);
    EXPECT_TRUE(dialogs.anyOpen());
    EXPECT_TRUE(request->destructive());

    request->confirm();
    request->dismiss();  // the view's close after the answer
    ASSERT_TRUE(yes.isFinished());
    EXPECT_TRUE(yes.result());
    EXPECT_FALSE(dialogs.anyOpen());
    // Answered, it stays listed until its view has gone.
    EXPECT_EQ(dialogs.requests().size(), 1);
    request->release();
    EXPECT_TRUE(dialogs.requests().isEmpty());

    QFuture<bool> no = dialogs.confirm({"Sign out?", "", "Sign out", "Cancel"});
    lastOpened()->release();
    ASSERT_TRUE(no.isFinished());
    EXPECT_FALSE(no.result());
}

TEST_F(DesktopDialogAnswers, TextIsAnsweredExactlyAsTypedAndOnlyByTheTextDialog) {
    QFuture<std::optional<QString>> text = dialogs.askText({"Rename", "Name", "My list", "Save", "Cancel"});
    DesktopDialogRequest* request = lastOpened();
    EXPECT_EQ(request->initialValue(), QStringLiteral("My list"));
    request->confirm();  // not a confirmation: nothing
    request->submitChecklist();
    EXPECT_FALSE(text.isFinished());
    request->submitText(QStringLiteral("  spaced  "));
    ASSERT_TRUE(text.isFinished());
    EXPECT_EQ(text.result(), std::optional<QString>(QStringLiteral("  spaced  ")));

    QFuture<std::optional<QString>> empty = dialogs.askText({"Rename", "Name", "x", "Save", "Cancel"});
    lastOpened()->submitText(QString());
    ASSERT_TRUE(empty.isFinished());
    ASSERT_TRUE(empty.result().has_value());
    EXPECT_TRUE(empty.result()->isEmpty());
}

TEST_F(DesktopDialogAnswers, ChecklistIsAnsweredOnlyWithAFlagSet) {
    QFuture<std::optional<QList<bool>>> flags =
        dialogs.askChecklist({"Clear", {"History", "Positions", "Lists"}, "Clear", "Cancel"});
    DesktopDialogRequest* request = lastOpened();
    QSignalSpy changed(request, &DesktopDialogRequest::checkedChanged);
    EXPECT_EQ(request->checked(), QList<bool>({false, false, false}));
    EXPECT_FALSE(request->canConfirm());
    request->submitChecklist();
    EXPECT_FALSE(flags.isFinished());

    request->toggle(1);
    EXPECT_TRUE(request->canConfirm());
    request->toggle(1);
    EXPECT_FALSE(request->canConfirm());
    request->setChecked(0, true);
    request->setChecked(0, true);  // no change, no news
    request->toggle(2);
    request->toggle(7);  // no such row
    EXPECT_EQ(changed.count(), 4);
    request->submitChecklist();
    ASSERT_TRUE(flags.isFinished());
    EXPECT_EQ(flags.result(), std::optional<QList<bool>>(QList<bool>({true, false, true})));
    // The answer is a copy: the closed dialog's flags change nothing the caller holds.
    request->toggle(0);
    EXPECT_EQ(flags.result(), std::optional<QList<bool>>(QList<bool>({true, false, true})));

    QFuture<std::optional<QList<bool>>> none = dialogs.askChecklist({"Pick", {}, "OK", "Cancel"});
    lastOpened()->submitChecklist();
    EXPECT_FALSE(none.isFinished());
    lastOpened()->dismiss();
    ASSERT_TRUE(none.isFinished());
    EXPECT_EQ(none.result(), std::nullopt);
}

TEST(DesktopDialogOwner, DialogsStillOpenAnswerNoneWhenTheirOwnerGoes) {
    QFuture<bool> confirm;
    QFuture<std::optional<QString>> text;
    {
        DesktopDialogs dialogs;
        confirm = dialogs.confirm({"Remove?", "", "Remove", "Cancel"});
        text = dialogs.askText({"Name", "", "", "OK", "Cancel"});
    }
    ASSERT_TRUE(confirm.isFinished());
    EXPECT_FALSE(confirm.result());
    ASSERT_TRUE(text.isFinished());
    EXPECT_EQ(text.result(), std::nullopt);
}

}  // namespace
}  // namespace oxlen
