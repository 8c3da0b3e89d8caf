/*
 * Keeps at most one engine made in advance and hands it to the next player whose route fits.
 * prepare() arms a delay, makeSpare() builds the engine and reports it, and take() moves it out or
 * builds one for the route. Once prepare() has been called, wanted_ stays set, so renew() can
 * start the cycle again after a take or a change of maker.
 */
#include "features/player/player_engine_spare.h"

#include "core/services/playback/engine_player.h"
#include "core/util/async.h"
#include "core/util/log.h"
#include "core/util/timers.h"

#include <QCoreApplication>

namespace oxlen {

PlayerEngineSpare::PlayerEngineSpare(Make make, Timers& timers) : make_(std::move(make)), delay_(timers.oneShot()) {}

PlayerEngineSpare::~PlayerEngineSpare() {
    delay_->disarm();
    release();
}

void PlayerEngineSpare::setMake(Make make) {
    make_ = std::move(make);
    // The old spare must go before renew(), since prepare() does nothing while one exists. A delay
    // already running is left alone and will use the new maker.
    release();
    renew();
}

void PlayerEngineSpare::prepare() {
    wanted_ = true;
    if (spare_ || delay_->isArmed() || !make_) return;
    delay_->arm(kPrepareDelayMs, [this] { makeSpare(); });
}

void PlayerEngineSpare::renew() {
    if (wanted_) prepare();
}

std::unique_ptr<EnginePlayer> PlayerEngineSpare::take(const PlayerRoute& route) {
    // Stops a pending spare from being made while the new player starts; renew() can ask for it
    // again later.
    delay_->disarm();
    // A spare is built from a default PlayerRoute, so a compatibleVideo route cannot use it; the
    // spare is then kept.
    if (spare_ && !route.compatibleVideo) return std::move(spare_);
    return make_(route);
}

void PlayerEngineSpare::setPrepared(Prepared prepared, ViewReady ready) {
    prepared_ = std::move(prepared);
    viewReady_ = std::move(ready);
    tellPrepared();
}

bool PlayerEngineSpare::viewReady(EnginePlayer& engine) const {
    try {
        return viewReady_ && viewReady_(engine);
    } catch (...) {
        return false;
    }
}

void PlayerEngineSpare::makeSpare() {
    try {
        spare_ = make_(PlayerRoute{});
    } catch (...) {
        qCDebug(logPlayback) << "no engine made ahead:" << shortErrorTypeName(std::current_exception());
        spare_.reset();
    }
    tellPrepared();
}

void PlayerEngineSpare::tellPrepared() {
    if (!spare_ || !prepared_) return;
    try {
        prepared_(*spare_);
    } catch (...) {
        // The engine stays a spare without a view made ahead: its player makes the view then.
        qCDebug(logPlayback) << "no video view made ahead:" << shortErrorTypeName(std::current_exception());
    }
}

void PlayerEngineSpare::release() {
    if (!spare_) return;
    // As a player's engine ends: the object stays until its end has completed.
    std::shared_ptr<EnginePlayer> ending(spare_.release());
    QFuture<void> ended = ending->dispose();
    // The continuation holds the last reference, keeping the engine alive until dispose() has
    // finished. Without an application object there is no context to run it on, and the reference
    // ends with this function.
    if (QCoreApplication::instance()) thenOn(ended, QCoreApplication::instance(), [ending](QFuture<void>) {});
}

}  // namespace oxlen
