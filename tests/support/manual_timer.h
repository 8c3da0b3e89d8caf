#pragma once

#include "core/util/one_shot_timer.h"

#include <functional>
#include <memory>
#include <optional>

namespace oxlen::test {

// A OneShotTimer that the test fires by hand. The state is shared, so the test keeps a handle
// after handing the timer to the code under test.
class ManualTimer final : public OneShotTimer {
public:
    struct State {
        std::optional<int> armedDelayMs;  // set while armed
        std::function<void()> fire;
        int armCount = 0;
    };

    ManualTimer() : state_(std::make_shared<State>()) {}
    std::shared_ptr<State> state() const { return state_; }

    void arm(int delayMs, std::function<void()> fire) override {
        state_->armedDelayMs = delayMs;
        state_->fire = std::move(fire);
        ++state_->armCount;
    }
    void disarm() override {
        state_->armedDelayMs.reset();
        state_->fire = nullptr;
    }
    bool isArmed() const override { return state_->armedDelayMs.has_value(); }

    // Fires the armed callback as the event loop would; false when nothing is armed.
    static bool fire(const std::shared_ptr<State>& state) {
        if (!state->armedDelayMs) return false;
        auto fn = std::move(state->fire);
        state->armedDelayMs.reset();
        state->fire = nullptr;
        fn();
        return true;
    }

private:
    std::shared_ptr<State> state_;
};

}  // namespace oxlen::test
