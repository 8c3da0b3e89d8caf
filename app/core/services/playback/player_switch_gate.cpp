/*
 * Lets one player wait for another's engine to come to rest. stopForSwitch joins the pause and the
 * stop into one signal, hold stores it under a new serial number, and wait hands out a future that
 * the signal or a time limit finishes, whichever is first. allEnded turns failures into plain
 * completion on the way.
 */
#include "core/services/playback/player_switch_gate.h"

#include "core/services/playback/engine_player.h"
#include "core/util/async.h"
#include "core/util/timers.h"

#include <QPromise>

namespace oxlen {

namespace {

// Ends once every one of `work` has ended, whatever each ended with.
QFuture<void> allEnded(std::vector<QFuture<void>> work) {
    auto ended = std::make_shared<QPromise<void>>();
    ended->start();
    QFuture<void> done = ended->future();
    auto left = std::make_shared<std::size_t>(work.size());
    // An empty list has no continuation that could finish the promise.
    if (work.empty()) ended->finish();
    for (QFuture<void>& one : work)
        one.then(QtFuture::Launch::Sync, [ended, left](QFuture<void>) {
            if (--*left == 0) ended->finish();
        });
    return done;
}

}  // namespace

PlayerSwitchGate& PlayerSwitchGate::shared() {
    static PlayerSwitchGate gate;
    return gate;
}

void PlayerSwitchGate::stopForSwitch(EnginePlayer& engine) {
    // The braces evaluate left to right: pause is called first, and stop follows without waiting
    // for it to end.
    hold(allEnded({attempt([&] { return engine.pause(); }), attempt([&] { return engine.stop(); })}));
}

void PlayerSwitchGate::hold(QFuture<void> signal) {
    pending_ = allEnded({std::move(signal)});
    ++serial_;
}

bool PlayerSwitchGate::pending() const {
    return pending_ && !pending_->isFinished();
}

QFuture<void> PlayerSwitchGate::wait(Timers& timers, QObject* context) {
    if (!pending()) {
        pending_.reset();
        return doneFuture();
    }
    auto released = std::make_shared<QPromise<void>>();
    released->start();
    QFuture<void> done = released->future();
    std::shared_ptr<OneShotTimer> limit = timers.oneShot();
    auto finish = [released] {
        if (!released->future().isFinished()) released->finish();
    };
    // The limit releases this wait only; pending_ stays held, so another wait meanwhile waits as
    // well.
    limit->arm(kWaitLimitMs, finish);
    QFuture<void> held = *pending_;
    const quint64 serial = serial_;
    // The continuation keeps the limit's timer; it ends with the signal or with the context.
    thenOn(held, context, [this, serial, finish, limit](QFuture<void>) {
        limit->disarm();
        // A signal held during the wait must survive it: if this wait began at serial 4 and hold
        // has since made it 5, pending_ belongs to the newer signal and stays.
        if (serial_ == serial) pending_.reset();
        finish();
    });
    return done;
}

}  // namespace oxlen
