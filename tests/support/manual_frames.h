#pragma once

// Frames that the test steps by hand: every running ticker made here hears each step with its
// time since its own start.

#include "ui/design/frame_ticker.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace oxlen::test {

class ManualFrameTickers final : public FrameTickers {
public:
    ManualFrameTickers() : state_(std::make_shared<State>()) {}

    std::unique_ptr<FrameTicker> make() override { return std::make_unique<Ticker>(state_); }

    // One frame `by` after the previous one.
    void frame(std::chrono::microseconds by) {
        // Copies: a callback may stop, start or destroy tickers.
        std::vector<Ticker*> running;
        for (Ticker* t : state_->tickers)
            if (t->active) running.push_back(t);
        for (Ticker* t : running) t->elapsed += by;
        for (Ticker* t : running) {
            if (std::find(state_->tickers.begin(), state_->tickers.end(), t) == state_->tickers.end()) continue;
            if (!t->active) continue;
            auto call = t->onFrame;
            call(t->elapsed);
        }
    }
    // Frames of `step` until `span` has passed.
    void run(std::chrono::microseconds span, std::chrono::microseconds step = std::chrono::milliseconds(16)) {
        for (std::chrono::microseconds done{0}; done < span; done += step) frame(std::min(step, span - done));
    }
    int activeCount() const {
        return int(std::count_if(state_->tickers.begin(), state_->tickers.end(), [](Ticker* t) { return t->active; }));
    }
    int startCount() const { return state_->starts; }

private:
    struct Ticker;
    struct State {
        std::vector<Ticker*> tickers;
        int starts = 0;
    };
    struct Ticker final : FrameTicker {
        explicit Ticker(std::shared_ptr<State> s) : state(std::move(s)) { state->tickers.push_back(this); }
        ~Ticker() override { std::erase(state->tickers, this); }
        void start(OnFrame fn) override {
            onFrame = std::move(fn);
            elapsed = {};
            active = true;
            ++state->starts;
        }
        void stop() override {
            active = false;
            onFrame = nullptr;
        }
        bool isActive() const override { return active; }

        std::shared_ptr<State> state;
        OnFrame onFrame;
        std::chrono::microseconds elapsed{0};
        bool active = false;
    };

    std::shared_ptr<State> state_;
};

}  // namespace oxlen::test
