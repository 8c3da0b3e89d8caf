#pragma once

// The one way a player leaves, by closing or by making way for another player: one-shot (a second
// close or replacement answers false), its save runs in the background and never holds it up, a
// clean-up that hangs is given up after a second, and a step that throws gives the player back.

#include <QFuture>
#include <QObject>

#include <functional>

namespace oxlen {

class Timers;

struct PlayerDepartureSteps {
    // Started in the background; its failure is ignored.
    std::function<QFuture<void>()> save;
    std::function<void()> stop;
    // The replacement's push, or the close's pop.
    std::function<void()> go;
    // Run when stop or go threw: the player plays on.
    std::function<void()> undo;
    // Close only: awaited at most a second, its failure ignored.
    std::function<QFuture<void>()> cleanup;
    // Close only: the player is still shown after the clean-up.
    std::function<bool()> mounted;
};

class PlayerDeparture {
public:
    static constexpr int kCleanupLimitMs = 1000;

    // `context` carries the close's continuations; `timers` its clean-up limit.
    PlayerDeparture(QObject* context, Timers& timers) : context_(context), timers_(timers) {}

    // Set before anything else runs; cleared only by a departure that failed.
    bool leaving() const { return leaving_; }
    bool replaced() const { return replaced_; }
    bool left() const { return left_; }

    // Marks the player as leaving without a departure of its own (it is being destroyed).
    void markLeaving() { leaving_ = true; }

    // Answers whether the replacement went ahead.
    bool replace(const PlayerDepartureSteps& steps);
    // Answers whether the close went ahead; false when the player went away meanwhile.
    QFuture<bool> close(PlayerDepartureSteps steps);

private:
    void startSave(const PlayerDepartureSteps& steps);
    void failed(const PlayerDepartureSteps& steps);

    QObject* context_;
    Timers& timers_;
    bool leaving_ = false;
    bool replaced_ = false;
    bool left_ = false;
};

}  // namespace oxlen
