#pragma once

// Holds an engine error of an attempt for a window and forgets it when the stream proves itself
// with one second of real progress; an error that says the stream cannot be opened ends an attempt
// that has not played at once. At the window's end an error held while the engine is paused waits
// for the engine to play again, with a fresh window. UI thread only.

#include "core/util/timers.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace oxlen {

class PlaybackErrorGate {
public:
    static constexpr std::chrono::milliseconds kWindow{8000};
    // A position step counts only up to this.
    static constexpr std::chrono::microseconds kLargestStep{2000000};
    static constexpr std::chrono::microseconds kProof{1000000};

    struct Callbacks {
        // Ends the attempt with the error that passed.
        std::function<void(const QString& message, int attempt)> onFatal;
        // The engine neither plays nor has completed: asked when the window ends.
        std::function<bool()> shouldHold;
        // The current attempt has played for at least a second.
        std::function<bool()> hasProgressed;
    };

    PlaybackErrorGate(Timers& timers, Callbacks callbacks);
    ~PlaybackErrorGate();
    PlaybackErrorGate(const PlaybackErrorGate&) = delete;
    PlaybackErrorGate& operator=(const PlaybackErrorGate&) = delete;

    void report(const QString& message, int attempt);
    void playing(bool playing);
    void position(std::chrono::microseconds position);
    // Forgets the held error; the held attempt's id stays.
    void cancel();

    bool holding() const { return pendingMessage_.has_value(); }
    bool heldForPlay() const { return heldForPlay_; }
    int pendingAttempt() const { return pendingAttempt_; }

private:
    void startWindow();
    void deadline();

    Callbacks callbacks_;
    std::unique_ptr<OneShotTimer> timer_;
    std::optional<QString> pendingMessage_;
    int pendingAttempt_ = 0;
    bool heldForPlay_ = false;
    std::optional<std::chrono::microseconds> lastPosition_;
    std::chrono::microseconds progress_{0};
};

}  // namespace oxlen
