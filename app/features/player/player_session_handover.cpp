// The player's side of the live hand-over: a player opened from the live screen on the channel its
// preview plays takes the preview's running engine and video item instead of opening the stream
// again, and tells on close whether the engine still plays normally, so the preview can go on with it.
#include "core/services/playback/engine_player.h"
#include "core/util/log.h"
#include "features/player/player_session.h"
#include "features/player/player_volume_memory.h"

namespace oxlen {

void PlayerSession::EngineHold::operator()(EnginePlayer* engine) const {
    if (owned) delete engine;
}

std::shared_ptr<LivePlayerHandover> PlayerSession::joinLiveReturn() {
    const std::shared_ptr<LiveTvReturn>& liveReturn = route_.liveReturn;
    if (!liveReturn) return nullptr;
    // Every player of this open writes its item, so the live screen selects the channel shown last.
    liveReturn->item = route_.item;
    // An archive window plays another stream: the preview's engine is not taken.
    if (route_.catchup) return nullptr;
    if (liveReturn->handover && route_.item && liveReturn->handover->adopt(route_.item->id()))
        return liveReturn->handover;
    return nullptr;
}

QFuture<void> PlayerSession::continueHandover() {
    const int current = beginAttempt(false, false);
    update([&] { failureMessage_.reset(); });
    drop(attempt([&] { return engine_->setRate(1.0); }), this, logPlayback(), "setting the rate");
    // The preview ran muted.
    drop(attempt([&] { return engine_->setVolume(playerStartVolume()); }), this, logPlayback(), "setting the volume");
    attemptOpened_ = true;
    return completeOpen(current, true);
}

void PlayerSession::finishHandover() {
    if (!handover_) return;
    const bool enginePlays =
        engine_ && !engine_->state().paused && !engine_->state().idle && !engine_->state().completed;
    handover_->finish(enginePlays && attemptOpened_ && !failureMessage_ && !retrying_ && !loading_ && !replaced_);
}

void PlayerSession::popReturningHandover() {
    // The result is given while the engine still runs, before the page goes.
    finishHandover();
    Q_EMIT closeRequested();
}

void PlayerSession::releasePlayer() {
    if (!handover_) {
        releaseEngine();
        return;
    }
    finishHandover();
    // The engine is the preview's again: it reuses or disposes it.
    if (engine_) disconnect(engine_.get(), nullptr, this, nullptr);
    engine_.reset();
}

}  // namespace oxlen
