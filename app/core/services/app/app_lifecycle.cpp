/*
 * Passes each lifecycle state to the registered observers and joins the futures they return into
 * one, which finishes when the last of them has ended. The Qt source turns the application
 * object's signals into such calls; at quit it tells `detached` and then runs a nested event loop
 * until the joined work ends or the limit fires. The new state is stored before the first observer
 * runs, so an observer that asks for it sees the value it is being told.
 */
#include "core/services/app/app_lifecycle.h"

#include "core/util/async.h"
#include "core/util/log.h"
#include "core/util/timers.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPromise>

namespace oxlen {

AppLifecycleSource::AppLifecycleSource() : context_(std::make_unique<QObject>()) {}

AppLifecycleSource::~AppLifecycleSource() = default;

AppLifecycleSource::ObserverId AppLifecycleSource::addObserver(Observer observer) {
    observers_.emplace_back(nextId_, std::move(observer));
    return nextId_++;
}

void AppLifecycleSource::removeObserver(ObserverId id) {
    std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

QFuture<void> AppLifecycleSource::tell(AppLifecycleState state) {
    state_ = state;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> all = promise->future();
    // With two observers still working the count goes 1, 2, 3; the closing `oneDone` takes it to
    // 2, and the two endings take it to 0, which finishes the promise.
    auto left = std::make_shared<int>(1);  // held until every observer was told
    auto oneDone = [promise, left] {
        if (--*left == 0) promise->finish();
    };
    // An observer removed by an earlier one in this round is still called, and one added during
    // the round waits for the next state.
    const auto snapshot = observers_;  // an observer may remove itself
    for (const auto& [id, observer] : snapshot) {
        QFuture<void> work;
        try {
            work = observer(state);
        } catch (...) {
            detail::logSwallowed(std::current_exception());
            continue;
        }
        // Finished work is not counted, so with nothing pending the returned future is already
        // finished on return; `onAboutToQuit` relies on that to skip its loop.
        if (work.isFinished()) continue;
        ++*left;
        thenOn(work, context_.get(), [oneDone](QFuture<void>) { oneDone(); });
    }
    if (*left > 1) {
        // The work is not ours: the result finishes even when the source goes first.
        QObject::connect(context_.get(), &QObject::destroyed, [promise] {
            if (!promise->future().isFinished()) promise->finish();
        });
    }
    oneDone();
    return all;
}

QtAppLifecycleSource::QtAppLifecycleSource(Timers& timers, std::chrono::milliseconds quitLimit)
    : timers_(timers), quitLimit_(quitLimit) {
    // The application object must exist before the source is made, otherwise nothing is connected.
    // Without a GUI application only the quit signal is.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QObject::connect(gui, &QGuiApplication::applicationStateChanged, &connections_,
                         [this](Qt::ApplicationState state) { guarded([&] { onApplicationState(state); }); });
    if (auto* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, &connections_,
                         [this] { guarded([&] { onAboutToQuit(); }); });
}

QtAppLifecycleSource::~QtAppLifecycleSource() = default;

AppLifecycleState QtAppLifecycleSource::stateOf(Qt::ApplicationState state) {
    switch (state) {
        case Qt::ApplicationActive: return AppLifecycleState::resumed;
        case Qt::ApplicationInactive: return AppLifecycleState::inactive;
        case Qt::ApplicationHidden:
        case Qt::ApplicationSuspended: return AppLifecycleState::paused;
    }
    return AppLifecycleState::inactive;
}

void QtAppLifecycleSource::onApplicationState(Qt::ApplicationState state) {
    tell(stateOf(state));
}

bool QtAppLifecycleSource::onAboutToQuit() {
    QFuture<void> work = tell(AppLifecycleState::detached);
    if (work.isFinished()) return true;
    QEventLoop loop;
    bool ended = false;
    // The loop is the context because the lambda refers to locals of this call.
    thenOn(work, &loop, [&](QFuture<void>) {
        ended = true;
        loop.quit();
    });
    const std::unique_ptr<OneShotTimer> limit = timers_.oneShot();
    limit->arm(int(quitLimit_.count()), [&loop] { loop.quit(); });
    loop.exec();
    if (!ended) qCWarning(logApp) << "quit went on before the pending saves ended";
    return ended;
}

}  // namespace oxlen
