/*
 * Checks how life-cycle states reach observers and how long quitting can be held up by the work
 * they start. An observer gets the state and returns a future; tell joins these into one future,
 * while onAboutToQuit reports detached and runs an event loop until that work ends or a time limit
 * passes. The quit tests act from inside that loop through queued calls, and time comes from
 * manual timers, so the three-second limit is reached without waiting for it.
 */
#include "core/services/app/app_lifecycle.h"

#include "core/util/async.h"

#include "support/futures.h"
#include "support/manual_time.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPromise>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace oxlen;
using S = AppLifecycleState;

namespace {

// The future is finished before it is returned, so an observer using it leaves nothing to wait
// for.
QFuture<void> done() {
    QPromise<void> p;
    p.start();
    p.finish();
    return p.future();
}

// Runs `fn` on a later turn of the event loop (inside whatever loop runs then).
void later(std::function<void()> fn) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

TEST(AppLifecycleSource, TellsEveryObserverInOrderAndWaitsForAllTheirWork) {
    AppLifecycleSource source;
    QStringList told;
    auto slow = std::make_shared<QPromise<void>>();
    slow->start();
    source.addObserver([&](S state) {
        told.append("first " + QString::number(int(state)));
        return slow->future();
    });
    const auto second = source.addObserver([&](S) -> QFuture<void> {
        told.append("second");
        throw std::runtime_error("observer failed");  // counts as done
    });
    QFuture<void> all = source.tell(S::paused);
    EXPECT_EQ(told, (QStringList{"first 2", "second"}));
    EXPECT_EQ(source.state(), S::paused);
    // Turning the event loop gives the joined future a chance to finish too early; it must stay
    // open as long as slow does.
    test::spin(std::chrono::milliseconds(20));
    EXPECT_FALSE(all.isFinished());
    slow->finish();
    EXPECT_TRUE(test::waitFor(all));

    source.removeObserver(second);
    EXPECT_EQ(source.observerCount(), 1);
    told.clear();
    EXPECT_TRUE(source.tell(S::resumed).isFinished());  // the remaining work had ended already
    EXPECT_EQ(told, QStringList{"first 0"});
}

TEST(QtAppLifecycleSource, MapsTheApplicationStates) {
    const struct {
        Qt::ApplicationState qt;
        S state;
    } cases[] = {
        {Qt::ApplicationActive, S::resumed},
        {Qt::ApplicationInactive, S::inactive},
        {Qt::ApplicationHidden, S::paused},
        {Qt::ApplicationSuspended, S::paused},
    };
    test::ManualTimers timers;
    QtAppLifecycleSource source(timers);
    for (const auto& c : cases) {
        EXPECT_EQ(QtAppLifecycleSource::stateOf(c.qt), c.state);
        // Empty again for each case, so the check below also fails when the observer is not called
        // at all.
        std::optional<S> told;
        const auto id = source.addObserver([&](S s) {
            told = s;
            return done();
        });
        source.onApplicationState(c.qt);
        EXPECT_EQ(told, c.state);
        source.removeObserver(id);
    }
}

TEST(QtAppLifecycleSource, QuitWaitsForTheObserversSavesToEnd) {
    test::ManualTimers timers;
    QtAppLifecycleSource source(timers);
    auto save = std::make_shared<QPromise<void>>();
    save->start();
    std::optional<S> told;
    source.addObserver([&](S s) {
        told = s;
        later([save] { save->finish(); });  // ends on a turn of the quit handler's own loop
        return save->future();
    });
    EXPECT_TRUE(source.onAboutToQuit());
    EXPECT_EQ(told, S::detached);
    EXPECT_TRUE(save->future().isFinished());
}

TEST(QtAppLifecycleSource, QuitGivesUpOnSavesAfterThreeSeconds) {
    test::ManualTimers timers;
    QtAppLifecycleSource source(timers);
    auto never = std::make_shared<QPromise<void>>();
    never->start();
    source.addObserver([&](S) { return never->future(); });
    bool waitingAt2999 = false;
    // Queued first, because onAboutToQuit blocks this thread. At 2999 ms the limit has not passed;
    // the inner call is queued anew so that the loop gets a turn in which it could wrongly end,
    // and one more millisecond then makes 3000.
    later([&] {
        timers.advance(std::chrono::milliseconds(2999));
        later([&] {
            waitingAt2999 = true;  // still inside the quit handler's loop
            timers.advance(std::chrono::milliseconds(1));
        });
    });
    EXPECT_FALSE(source.onAboutToQuit());
    EXPECT_TRUE(waitingAt2999);
    EXPECT_EQ(timers.armedCount(), 0);
    never->finish();
}

TEST(QtAppLifecycleSource, QuitWithNothingPendingEndsAtOnce) {
    test::ManualTimers timers;
    QtAppLifecycleSource source(timers);
    source.addObserver([](S) { return done(); });
    EXPECT_TRUE(source.onAboutToQuit());
    // With all work already finished, no timer is even created for the limit.
    EXPECT_EQ(timers.timersMade(), 0);
}

}  // namespace
