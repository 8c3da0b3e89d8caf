// Toasts: one at a time, their timing, dismissal and action.
#include "ui/design/toasts.h"
#include "ui/design/ui_settings.h"

#include "support/manual_time.h"
#include "support/qstring_printer.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QPointer>

#include <gtest/gtest.h>

namespace oxlen {
namespace {

using namespace std::chrono_literals;
using Type = Toast::Type;
using Phase = Toast::Phase;

class Toasts : public ::testing::Test {
protected:
    // Deletions of removed toasts happen on the event loop.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    test::ManualTimers timers;
    UiSettings settings{nullptr};
    // Holds pointers to the two members above. Members are destroyed in reverse order, so the
    // centre has to stay declared after them.
    ToastCenter center{&timers, &settings};
};

TEST_F(Toasts, ANewToastReplacesTheShowingOneAtOnceAndKeepsItsFullTime) {
    // QPointer turns null when its object is deleted, which lets the test tell a toast that is
    // disposed of from one that is really gone.
    QPointer<Toast> first = center.present(QStringLiteral("Source updated"), Type::Success);
    first->attached();
    timers.advance(2000ms);
    QPointer<Toast> second =
        center.present(QStringLiteral("Removed from My list."), Type::Info, 5s, QStringLiteral("Undo"), [] {});
    EXPECT_EQ(center.current(), second.data());
    EXPECT_TRUE(first->disposed());
    // The replaced toast goes straight to Removed, without the Leaving phase and its exit
    // animation.
    EXPECT_EQ(first->phase(), Phase::Removed);
    settle();
    EXPECT_TRUE(first.isNull());

    second->attached();
    // The first one's time (1 s left) passes without touching the second.
    timers.advance(4999ms);
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(second->phase(), Phase::Shown);
    EXPECT_EQ(center.current(), second.data());
    timers.advance(1ms);
    EXPECT_EQ(second->phase(), Phase::Leaving);
    // The exit animation takes 250 ms, and the toast stays the current one until it ends: still
    // there at 249 ms, gone at 250.
    timers.advance(249ms);
    EXPECT_EQ(center.current(), second.data());
    timers.advance(1ms);
    EXPECT_EQ(second->phase(), Phase::Removed);
    EXPECT_EQ(center.current(), nullptr);
    settle();
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(timers.armedCount(), 0);
}

TEST_F(Toasts, TheButtonNeedsBothALabelAndAnAction) {
    int runs = 0;
    struct Case {
        const char* label;
        bool action;
        bool button;
    } cases[] = {{"Undo", true, true}, {"Undo", false, false}, {"", true, false}, {"", false, false}};
    for (const Case& c : cases) {
        std::function<void()> action;
        // Left unset, the std::function is empty, and an empty function counts as no action.
        if (c.action) action = [&] { ++runs; };
        Toast* toast = center.present(QStringLiteral("Removed"), Type::Info, 5s, QString::fromLatin1(c.label), action);
        EXPECT_EQ(toast->hasAction(), c.button) << c.label << c.action;
        EXPECT_EQ(toast->actionLabel().isEmpty(), !c.button) << c.label << c.action;
        // Called for all four cases: without a button it must neither run anything nor remove the
        // toast. Only the first case has both parts, hence one run in total.
        toast->runAction();
        EXPECT_EQ(toast->phase() == Phase::Removed, c.button) << c.label << c.action;
    }
    EXPECT_EQ(runs, 1);
}

TEST_F(Toasts, TheActionRunsOnceAndRemovesTheToastAtOnceEvenWhileItFades) {
    int runs = 0;
    Toast* toast = center.present(QStringLiteral("Removed from My list."), Type::Success, 5s, QStringLiteral("Undo"),
                                  [&] { ++runs; });
    toast->attached();
    toast->runAction();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(toast->actionRun());
    EXPECT_EQ(toast->phase(), Phase::Removed);
    EXPECT_EQ(center.current(), nullptr);
    toast->runAction();
    EXPECT_EQ(runs, 1);
    // Removal also cancels the timer for the visible time, so it cannot fire later on a toast that
    // is gone.
    EXPECT_EQ(timers.armedCount(), 0);

    Toast* fading =
        center.present(QStringLiteral("Removed"), Type::Success, 5s, QStringLiteral("Undo"), [&] { ++runs; });
    fading->attached();
    timers.advance(5000ms);
    ASSERT_EQ(fading->phase(), Phase::Leaving);
    fading->runAction();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(fading->phase(), Phase::Removed);
    EXPECT_EQ(center.current(), nullptr);
    // The exit animation's end finds it gone and does nothing.
    timers.advance(1s);

    // An action that shows the next toast: that one stays.
    Toast* undo = center.present(QStringLiteral("Removed"), Type::Success, 5s, QStringLiteral("Undo"),
                                 [&] { center.present(QStringLiteral("Restored"), Type::Info); });
    // The action presents a new toast while the old one is still being handled. Finishing the old
    // one must not clear the current toast, or "Restored" would vanish as soon as it appeared.
    undo->runAction();
    ASSERT_NE(center.current(), nullptr);
    EXPECT_EQ(center.current()->message(), QStringLiteral("Restored"));
}

// The time is doubled first and then raised to ten seconds if there is an action: 3 s becomes 6 s
// and then 10 s, while 6 s becomes 12 s and stays. Without accessible navigation the duration is
// used as given.
TEST_F(Toasts, AccessibleNavigationDoublesTheTimeAndGivesAnActionTenSeconds) {
    struct Case {
        std::chrono::milliseconds duration;
        bool action;
        bool accessible;
        std::chrono::milliseconds visible;
    } cases[] = {
        {3s, false, true, 6s}, {5s, true, true, 10s}, {6s, true, true, 12s},
        {3s, true, true, 10s}, {5s, true, false, 5s}, {3s, false, false, 3s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Toast::visibleTime(c.duration, c.action, c.accessible), c.visible);
        settings.setAccessibleNavigation(c.accessible);
        std::function<void()> action;
        if (c.action) action = [] {};
        // The label is passed in each case, so the rows without an action also show that a label
        // alone does not earn the ten seconds.
        Toast* toast = center.present(QStringLiteral("Text"), Type::Info, c.duration, QStringLiteral("Undo"), action);
        toast->attached();
        timers.advance(c.visible - 1ms);
        EXPECT_EQ(toast->phase(), Phase::Shown) << c.duration.count() << c.action << c.accessible;
        timers.advance(1ms);
        EXPECT_EQ(toast->phase(), Phase::Leaving) << c.duration.count() << c.action << c.accessible;
    }
}

TEST_F(Toasts, TapsSwipesAndAGoneViewEndTheToastTheirWay) {
    // A tap: the exit animation, then removal; a second tap while leaving changes nothing.
    Toast* tapped = center.present(QStringLiteral("Text"), Type::Error);
    tapped->attached();
    tapped->dismiss();
    EXPECT_EQ(tapped->phase(), Phase::Leaving);
    // Just the exit timer is left, so dismissing has cancelled the one for the visible time.
    EXPECT_EQ(timers.armedDelays(), std::vector<int>{250});
    tapped->dismiss();
    // Still one full delay: the second tap neither adds a timer nor starts the animation again.
    EXPECT_EQ(timers.armedDelays(), std::vector<int>{250});
    timers.advance(250ms);
    EXPECT_EQ(tapped->phase(), Phase::Removed);

    // A swipe removes at once.
    Toast* swiped = center.present(QStringLiteral("Text"));
    swiped->attached();
    swiped->swiped();
    EXPECT_EQ(swiped->phase(), Phase::Removed);
    EXPECT_EQ(center.current(), nullptr);
    EXPECT_EQ(timers.armedCount(), 0);

    // The visible time starts once, when the view is first attached.
    Toast* late = center.present(QStringLiteral("Text"));
    timers.advance(10s);
    EXPECT_EQ(late->phase(), Phase::Shown);
    late->attached();
    timers.advance(2s);
    // Attaching again after 2 s does not restart the clock: 2 s + 1 s reaches the default 3 s and
    // the toast leaves. With a restart it would still have 2 s to go.
    late->attached();
    timers.advance(1s);
    EXPECT_EQ(late->phase(), Phase::Leaving);

    // A toast whose view went is left alone by its timers.
    Toast* orphan = center.present(QStringLiteral("Text"));
    orphan->attached();
    orphan->detached();
    timers.advance(10s);
    // Ten seconds is well past the default 3 s, yet the toast neither leaves nor gives up its
    // place as the current one.
    EXPECT_EQ(orphan->phase(), Phase::Shown);
    EXPECT_EQ(center.current(), orphan);
}

TEST_F(Toasts, WithAnimationsOffItHidesWithoutTheExitAnimation) {
    // Either setting is enough by itself. Each round has its own settings and centre, so the flag
    // from the first does not carry over into the second.
    for (auto flag : {&UiSettings::setDisableAnimations, &UiSettings::setReduceMotion}) {
        UiSettings off{nullptr};
        (off.*flag)(true);
        ToastCenter still(&timers, &off);
        Toast* toast = still.present(QStringLiteral("Text"));
        EXPECT_FALSE(toast->animated());
        toast->attached();
        timers.advance(3s);
        // Removed at 3 s sharp, with no 250 ms in the Leaving phase.
        EXPECT_EQ(toast->phase(), Phase::Removed);
        EXPECT_EQ(still.current(), nullptr);
    }
    EXPECT_TRUE(center.present(QStringLiteral("Text"))->animated());
}

TEST_F(Toasts, QmlShowsWithAFunctionAsTheAction) {
    QJSEngine engine;
    // The centre has no parent, so newQObject would hand it to the engine, whose garbage collector
    // could then delete a member of this fixture. Ownership must be set before the object is
    // wrapped.
    QJSEngine::setObjectOwnership(&center, QJSEngine::CppOwnership);
    engine.globalObject().setProperty(QStringLiteral("toasts"), engine.newQObject(&center));
    const QJSValue result = engine.evaluate(
        QStringLiteral("var runs = 0;"
                       "var t = toasts.show('Removed from My list.', 0, 5000, 'Undo', function() { runs += 1; });"
                       "t.runAction(); t.runAction(); [runs, t.hasAction, toasts.current === null]"));
    ASSERT_FALSE(result.isError()) << result.toString();
    // The script calls runAction twice but counts one run. hasAction still answers true after the
    // removal.
    EXPECT_EQ(result.property(0).toInt(), 1);
    EXPECT_TRUE(result.property(1).toBool());
    EXPECT_TRUE(result.property(2).toBool());

    // A failing action is caught and logged; the toast is gone all the same.
    const QJSValue failing = engine.evaluate(QStringLiteral(
        "var f = toasts.show('x', 1, 0, 'Retry', function() { throw new Error('boom'); }); f.runAction(); f.phase"));
    // An exception from the action must not reach the script that called runAction, so the
    // evaluation itself ends without an error.
    ASSERT_FALSE(failing.isError()) << failing.toString();
    EXPECT_EQ(failing.toInt(), int(Phase::Removed));
    // Without an action or a duration: an information toast of 3 s.
    const QJSValue plain =
        engine.evaluate(QStringLiteral("var p = toasts.show('Source updated'); [p.type, p.hasAction]"));
    EXPECT_EQ(plain.property(0).toInt(), int(Type::Info));
    EXPECT_FALSE(plain.property(1).toBool());
    // The timer starts only when a view attaches, so without this call there would be no delay to
    // read.
    center.current()->attached();
    EXPECT_EQ(timers.armedDelays(), std::vector<int>{3000});
}

}  // namespace
}  // namespace oxlen
