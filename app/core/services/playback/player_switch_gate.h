#pragma once

// Keeps two players' engines from running at once across a switch: the player being replaced
// pauses and stops its engine and holds the end of both here; the next player's first open waits
// for it, at most a second. One per process. UI thread only.

#include <QFuture>
#include <QObject>

#include <memory>
#include <optional>

namespace oxlen {

class EnginePlayer;
class Timers;

class PlayerSwitchGate {
public:
    static constexpr int kWaitLimitMs = 1000;

    static PlayerSwitchGate& shared();

    // Starts the engine's pause and stop at once (their failures ignored) and holds their end.
    void stopForSwitch(EnginePlayer& engine);
    // Holds `signal` (its failure ignored) until it ends or another is held.
    void hold(QFuture<void> signal);
    // Completes when the held signal has ended, or after a second; never fails. `context` carries
    // the wait's continuations.
    QFuture<void> wait(Timers& timers, QObject* context);
    // A held signal has not ended yet.
    bool pending() const;

private:
    std::optional<QFuture<void>> pending_;
    // Which hold the pending signal is.
    quint64 serial_ = 0;
};

}  // namespace oxlen
