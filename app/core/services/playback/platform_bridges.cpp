/*
 * Gives the inactive bridges their few function bodies: the manual flag is made on demand and
 * freed on disposal, while the session count and opening orientations are fixed answers.
 */
#include "core/services/playback/platform_bridges.h"

namespace oxlen {

namespace {
const int sessionCounter = 0;
}

ObservableFlag* PipBridge::manualPip() {
    // After dispose() no new flag is made, so the result is null.
    if (!manualPip_ && !disposed_) manualPip_ = std::make_unique<ObservableFlag>(false);
    return manualPip_.get();
}

void PipBridge::dispose() {
    if (disposed_) return;
    disposed_ = true;
    inPip_.reset();
    manualPip_.reset();
}

// Sessions are numbered when activated, which never happens here.
PlayerMediaSession::PlayerMediaSession(EventCallback onEvent) : onEvent_(std::move(onEvent)) {}

int PlayerMediaSession::sessionsMade() {
    return sessionCounter;
}

std::optional<std::vector<ScreenOrientation>> playerOpeningOrientations(bool desktop, bool keepOrientation) {
    (void)keepOrientation;
    if (desktop) return std::vector<ScreenOrientation>{};
    return std::nullopt;
}

}  // namespace oxlen

#include "moc_platform_bridges.cpp"
