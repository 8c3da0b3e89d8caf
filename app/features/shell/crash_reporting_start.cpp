#include "features/shell/crash_reporting_start.h"

#include "core/util/async.h"
#include "core/util/guarded.h"
#include "core/util/timers.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace oxlen {

namespace {

struct PendingRun {
    std::function<void()> run;
    std::unique_ptr<OneShotTimer> limit;
    QPointer<QObject> context;
    bool ran = false;

    void fire() {
        if (ran || !context) return;
        ran = true;
        limit->disarm();
        guarded(run);
    }
};

}  // namespace

void startCrashReportingThenRun(std::function<void()> run, const std::function<QFuture<void>()>& start, Timers& timers,
                                QObject* context) {
    auto pending = std::make_shared<PendingRun>();
    pending->run = std::move(run);
    pending->limit = timers.oneShot();
    pending->context = context;
    QFuture<void> started;
    try {
        started = start();
    } catch (...) {
        pending->fire();
        return;
    }
    if (started.isFinished()) {
        pending->fire();
        return;
    }
    // The continuation holds the pending run (and its timer) until the start ends or the context
    // goes; the timer only looks whether it is still there.
    std::weak_ptr<PendingRun> weak = pending;
    pending->limit->arm(int(kCrashReportingStartLimit.count()), [weak] {
        if (const auto held = weak.lock()) held->fire();
    });
    thenOn(started, context, [pending](const QFuture<void>&) { pending->fire(); });
}

}  // namespace oxlen
