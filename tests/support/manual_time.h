#pragma once

// Time that the test moves by hand: a clock that stands still until told, and a timer source whose
// timers fire when the test advances that clock past their deadlines.

#include "core/util/clock.h"
#include "core/util/timers.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace oxlen::test {

class ManualClock final : public Clock {
public:
    explicit ManualClock(std::int64_t ms = 1710504000000) : ms_(ms) {}
    QDateTime now() const override { return QDateTime::fromMSecsSinceEpoch(ms_); }
    std::int64_t nowMs() const override { return ms_; }
    void set(std::int64_t ms) { ms_ = ms; }
    void advance(std::chrono::milliseconds by) { ms_ += by.count(); }

private:
    std::int64_t ms_;
};

// Timers made by this source are due at (clock time when armed + delay). advance() moves the clock
// and fires every timer that falls due, earliest first (in arming order on ties), including timers
// armed by the callbacks themselves while still within the advanced span.
class ManualTimers final : public Timers {
public:
    explicit ManualTimers(ManualClock* clock = nullptr) : state_(std::make_shared<State>()) {
        state_->clock = clock ? clock : &state_->ownClock;
    }

    std::unique_ptr<OneShotTimer> oneShot() override { return std::make_unique<Timer>(state_); }

    ManualClock& clock() { return *state_->clock; }

    // Moves time on by `by`, firing what falls due on the way. Returns how many fired.
    int advance(std::chrono::milliseconds by) {
        const std::int64_t end = state_->clock->nowMs() + by.count();
        int fired = 0;
        while (auto* entry = state_->earliestDueBy(end)) {
            state_->clock->set(std::max(state_->clock->nowMs(), entry->dueMs));
            fired += fire(*entry);
        }
        state_->clock->set(std::max(state_->clock->nowMs(), end));
        return fired;
    }
    // Fires the earliest armed timer at once, moving the clock to its deadline. False when none.
    bool fireNext() {
        auto* entry = state_->earliestDueBy(INT64_MAX);
        if (!entry) return false;
        state_->clock->set(std::max(state_->clock->nowMs(), entry->dueMs));
        return fire(*entry) > 0;
    }
    // Plays out the earliest armed pause of at most `longest`: moves the clock to its deadline,
    // firing what falls due on the way. False when none is armed. A test waiting on retries over
    // real sockets uses this instead of a fixed step, which would also run out the time limit of a
    // request still on the wire whenever the machine is slow to answer it (the requests' limits
    // are 20 s and more, the pauses between attempts 15 s at most).
    bool firePause(std::chrono::milliseconds longest = std::chrono::seconds(15)) {
        const Entry* pause = nullptr;
        for (const Entry* e : state_->entries) {
            if (!e->armed || e->delayMs > longest.count()) continue;
            if (!pause || e->dueMs < pause->dueMs || (e->dueMs == pause->dueMs && e->order < pause->order)) pause = e;
        }
        if (!pause) return false;
        advance(std::chrono::milliseconds(std::max<std::int64_t>(0, pause->dueMs - state_->clock->nowMs())));
        return true;
    }
    int armedCount() const {
        return int(
            std::count_if(state_->entries.begin(), state_->entries.end(), [](const Entry* e) { return e->armed; }));
    }
    // The delays the armed timers were armed with, earliest deadline first.
    std::vector<int> armedDelays() const {
        std::vector<const Entry*> armed;
        for (const Entry* e : state_->entries)
            if (e->armed) armed.push_back(e);
        std::stable_sort(armed.begin(), armed.end(), [](auto* a, auto* b) { return a->dueMs < b->dueMs; });
        std::vector<int> out;
        for (const Entry* e : armed) out.push_back(e->delayMs);
        return out;
    }
    int timersMade() const { return state_->made; }

private:
    struct Entry {
        bool armed = false;
        std::int64_t dueMs = 0;
        std::uint64_t order = 0;
        int delayMs = 0;
        std::function<void()> fire;
    };
    struct State {
        ManualClock ownClock;
        ManualClock* clock = nullptr;
        std::vector<Entry*> entries;
        std::uint64_t nextOrder = 0;
        int made = 0;
        Entry* earliestDueBy(std::int64_t end) {
            Entry* best = nullptr;
            for (Entry* e : entries) {
                if (!e->armed || e->dueMs > end) continue;
                if (!best || e->dueMs < best->dueMs || (e->dueMs == best->dueMs && e->order < best->order)) best = e;
            }
            return best;
        }
    };
    class Timer final : public OneShotTimer {
    public:
        explicit Timer(std::shared_ptr<State> state) : state_(std::move(state)) {
            state_->entries.push_back(&entry_);
            ++state_->made;
        }
        ~Timer() override { std::erase(state_->entries, &entry_); }
        void arm(int delayMs, std::function<void()> fire) override {
            entry_.armed = true;
            entry_.delayMs = delayMs < 0 ? 0 : delayMs;
            entry_.dueMs = state_->clock->nowMs() + entry_.delayMs;
            entry_.order = state_->nextOrder++;
            entry_.fire = std::move(fire);
        }
        void disarm() override {
            entry_.armed = false;
            entry_.fire = nullptr;
        }
        bool isArmed() const override { return entry_.armed; }

    private:
        std::shared_ptr<State> state_;
        Entry entry_;
    };

    static int fire(Entry& entry) {
        auto fn = std::move(entry.fire);
        entry.armed = false;
        entry.fire = nullptr;
        if (fn) fn();  // may destroy the timer or re-arm it
        return 1;
    }

    std::shared_ptr<State> state_;
};

}  // namespace oxlen::test
