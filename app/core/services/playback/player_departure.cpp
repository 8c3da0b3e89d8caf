/*
 * Takes a player off the screen through the steps its caller supplies. replace and close share the
 * start: leaving_ turns away a second call, then the save is started and stop runs. replace calls
 * go at once, while close first waits for the clean-up or its limit. An exception from stop or go
 * ends in failed, which makes a new attempt possible.
 */
#include "core/services/playback/player_departure.h"

#include "core/util/async.h"
#include "core/util/log.h"
#include "core/util/timers.h"

#include <QPromise>

namespace oxlen {

void PlayerDeparture::startSave(const PlayerDepartureSteps& steps) {
    if (!steps.save) return;
    QFuture<void> saving = attempt([&] { return steps.save(); });
    drop(saving, context_, logPlayback(), "saving the position");
}

// Must be called from inside a catch block, because std::current_exception() is empty elsewhere.
// leaving_ is cleared before undo runs.
void PlayerDeparture::failed(const PlayerDepartureSteps& steps) {
    detail::logSwallowed(std::current_exception());
    leaving_ = false;
    if (steps.undo) guarded([&] { steps.undo(); });
}

bool PlayerDeparture::replace(const PlayerDepartureSteps& steps) {
    if (leaving_) return false;
    leaving_ = true;
    startSave(steps);
    try {
        if (steps.stop) steps.stop();
        if (steps.go) steps.go();
    } catch (...) {
        failed(steps);
        return false;
    }
    replaced_ = true;
    left_ = true;
    return true;
}

QFuture<bool> PlayerDeparture::close(PlayerDepartureSteps steps) {
    if (leaving_) return readyFuture(false);
    leaving_ = true;
    startSave(steps);
    try {
        if (steps.stop) steps.stop();
    } catch (...) {
        failed(steps);
        return readyFuture(false);
    }
    // The clean-up, given up after a second.
    auto cleaned = std::make_shared<QPromise<void>>();
    cleaned->start();
    QFuture<void> cleanedUp = cleaned->future();
    // Shared by the timer and the clean-up: whichever comes second finds the future finished and
    // does nothing.
    auto finish = [cleaned] {
        if (!cleaned->future().isFinished()) cleaned->finish();
    };
    std::shared_ptr<OneShotTimer> limit = timers_.oneShot();
    limit->arm(kCleanupLimitMs, finish);
    QFuture<void> cleanup = steps.cleanup ? attempt([&] { return steps.cleanup(); }) : doneFuture();
    // Capturing limit keeps the timer alive after close has returned.
    thenOn(cleanup, context_, [finish, limit](QFuture<void>) {
        limit->disarm();
        finish();
    });
    return thenOn(cleanedUp, context_, [this, steps](QFuture<void>) {
        // A player gone by now gets neither go nor undo, and leaving_ stays set.
        if (steps.mounted && !steps.mounted()) return false;
        try {
            if (steps.go) steps.go();
        } catch (...) {
            failed(steps);
            return false;
        }
        left_ = true;
        return true;
    });
}

}  // namespace oxlen
