/*
 * Collects exit answers while one position save runs, then gives them all at once from finish(),
 * which either the save's end or the time limit calls.
 */
#include "features/player/player_exit_save.h"

#include "core/util/async.h"
#include "core/util/log.h"
#include "core/util/timers.h"

namespace oxlen {

PlayerExitSave::PlayerExitSave(Timers& timers, std::function<QFuture<void>()> save, QObject* parent)
    : QObject(parent), save_(std::move(save)), limit_(timers.oneShot()) {}

PlayerExitSave::~PlayerExitSave() {
    limit_->disarm();
    // Going first lets the exit go on.
    for (auto& answer : std::exchange(answers_, {})) guarded([&] { answer(true); });
}

void PlayerExitSave::request(std::function<void(bool)> answer) {
    // Read before the push, because waiting() is true as soon as any answer is stored.
    const bool started = waiting();
    answers_.push_back(std::move(answer));
    if (started) return;
    const int round = ++round_;
    QFuture<void> saved = attempt([&] { return save_ ? save_() : doneFuture(); });
    limit_->arm(static_cast<int>(kLimit.count()), [this] { finish(); });
    thenOn(saved, this, [this, round](QFuture<void> done) {
        detail::logIfFailed(done, logPlayback(), "saving the position before the exit");
        // If the limit ends round 1, finish() moves round_ to 2; that save completing later no
        // longer matches and cannot answer a newer request early.
        if (round == round_) finish();
    });
}

void PlayerExitSave::finish() {
    limit_->disarm();
    ++round_;
    // The list is emptied before the answers run, so one that calls request() starts a new round.
    for (auto& answer : std::exchange(answers_, {})) guarded([&] { answer(true); });
}

}  // namespace oxlen
