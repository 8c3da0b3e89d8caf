/*
 * Decides whether an engine error ends a playback attempt or is forgotten. report() either passes
 * a decisive error on at once or holds it and starts a window; position() gathers progress that
 * clears it, and deadline() passes it on or keeps it until playing(true) opens a new window.
 */
#include "core/services/playback/playback_error_gate.h"

#include "core/services/playback/playback_failure.h"

namespace oxlen {

PlaybackErrorGate::PlaybackErrorGate(Timers& timers, Callbacks callbacks)
    : callbacks_(std::move(callbacks)), timer_(timers.oneShot()) {}

PlaybackErrorGate::~PlaybackErrorGate() {
    timer_->disarm();
}

void PlaybackErrorGate::report(const QString& message, int attempt) {
    const bool sameAttempt = pendingMessage_.has_value() && pendingAttempt_ == attempt;
    const bool progressed = callbacks_.hasProgressed && callbacks_.hasProgressed();
    if (!progressed && isDecisivePlaybackError(message)) {
        // When an error of this attempt is already held, that earlier message is passed on instead
        // of the decisive one.
        const QString passed = sameAttempt ? *pendingMessage_ : message;
        cancel();
        if (callbacks_.onFatal) callbacks_.onFatal(passed, attempt);
        return;
    }
    // Further errors of the same attempt neither replace the held message nor extend its window.
    if (sameAttempt) return;
    cancel();
    pendingMessage_ = message;
    pendingAttempt_ = attempt;
    startWindow();
}

void PlaybackErrorGate::playing(bool playing) {
    if (!playing || !pendingMessage_ || !heldForPlay_) return;
    heldForPlay_ = false;
    startWindow();
}

void PlaybackErrorGate::position(std::chrono::microseconds position) {
    if (!pendingMessage_ || heldForPlay_) return;
    const std::optional<std::chrono::microseconds> previous = lastPosition_;
    lastPosition_ = position;
    // The first position of a window is only a baseline.
    if (!previous) return;
    const std::chrono::microseconds step = position - *previous;
    // Backward steps and large jumps add nothing but still move the baseline. Positions 0, 0.4,
    // 5.0 and 5.7 s count 0.4 + 0.7 = 1.1 s, which clears the error.
    if (step <= std::chrono::microseconds::zero() || step > kLargestStep) return;
    progress_ += step;
    if (progress_ >= kProof) cancel();
}

void PlaybackErrorGate::cancel() {
    timer_->disarm();
    pendingMessage_.reset();
    heldForPlay_ = false;
    lastPosition_.reset();
    progress_ = std::chrono::microseconds::zero();
}

void PlaybackErrorGate::startWindow() {
    lastPosition_.reset();
    progress_ = std::chrono::microseconds::zero();
    timer_->disarm();
    timer_->arm(static_cast<int>(kWindow.count()), [this] { deadline(); });
}

void PlaybackErrorGate::deadline() {
    if (!pendingMessage_) return;
    if (callbacks_.shouldHold && callbacks_.shouldHold()) {
        // The message stays held with no timer running, and position() ignores updates meanwhile.
        heldForPlay_ = true;
        return;
    }
    // Copied first, because cancel() clears the held message.
    const QString message = *pendingMessage_;
    const int attempt = pendingAttempt_;
    cancel();
    if (callbacks_.onFatal) callbacks_.onFatal(message, attempt);
}

}  // namespace oxlen
