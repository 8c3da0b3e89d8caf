/*
 * Keeps the hand-over's state in two one-way flags and a promise: adoption opens the stream claim
 * and turns cancel() into a no-op, and the first result closes adoption.
 */
#include "features/tv/live_player_handover.h"

namespace oxlen {

LivePlayerHandover::LivePlayerHandover(QString key, EnginePlayer* player, QObject* video)
    : key_(std::move(key)), player_(player), video_(video) {
    result_.start();
}

LivePlayerHandover::~LivePlayerHandover() {
    if (!finished()) {
        // Cancelling before finishing completes the future without a value, so a waiting
        // continuation sees isCanceled().
        result_.future().cancel();
        result_.finish();
    }
}

bool LivePlayerHandover::adopt(const QString& id) {
    if (adopted_ || finished() || id != key_) return false;
    adopted_ = true;
    return true;
}

bool LivePlayerHandover::claimOpenStream() {
    if (!adopted_ || streamClaimed_) return false;
    streamClaimed_ = true;
    return true;
}

void LivePlayerHandover::finish(bool stillPlaying) {
    if (finished()) return;
    result_.addResult(stillPlaying);
    result_.finish();
}

void LivePlayerHandover::cancel() {
    if (!adopted_) finish(true);
}

}  // namespace oxlen
