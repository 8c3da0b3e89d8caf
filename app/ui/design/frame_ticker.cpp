/*
 * Two clocks stand behind one ticker interface: Qt's animation timer and a repeating QTimer. Each
 * factory hands out a new idle ticker owned by the caller. start() stores the callback and sets
 * its clock going from zero, a tick then runs the callback through guarded() with the elapsed
 * time, and stop() drops it.
 */
#include "ui/design/frame_ticker.h"

#include "core/util/async.h"

#include <QAbstractAnimation>
#include <QElapsedTimer>
#include <QTimer>

namespace oxlen {

namespace {

class AnimationTicker final : public QAbstractAnimation, public FrameTicker {
public:
    void start(OnFrame onFrame) override {
        // QAbstractAnimation::start() does nothing while running, so without this stop a restart
        // would go on counting from the old start. The callback is stored before the clock starts,
        // as Qt may report time 0 from within start().
        QAbstractAnimation::stop();
        onFrame_ = std::move(onFrame);
        QAbstractAnimation::start();
    }
    void stop() override {
        QAbstractAnimation::stop();
        onFrame_ = nullptr;
    }
    bool isActive() const override { return state() == QAbstractAnimation::Running; }
    // A duration of -1 is undefined to Qt, so the animation runs until stop() and never finishes
    // by itself.
    int duration() const override { return -1; }

protected:
    void updateCurrentTime(int ms) override {
        if (!onFrame_ || state() != QAbstractAnimation::Running) return;
        // The callback may stop or restart this ticker; it runs on a copy.
        OnFrame call = onFrame_;
        guarded([&] { call(std::chrono::milliseconds(ms)); });
    }

private:
    OnFrame onFrame_;
};

class PacedTicker final : public FrameTicker {
public:
    PacedTicker() {
        timer_.setInterval(PacedFrameTickers::kPace);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (!onFrame_) return;
            // Copied because stop() within the callback clears onFrame_, which would destroy the
            // function while it runs.
            OnFrame call = onFrame_;
            // Measured, not counted in ticks: a timeout that comes after 50 ms instead of 33
            // reports 50000 microseconds.
            guarded([&] { call(std::chrono::microseconds(since_.nsecsElapsed() / 1000)); });
        });
    }
    void start(OnFrame onFrame) override {
        onFrame_ = std::move(onFrame);
        since_.start();
        timer_.start();
    }
    void stop() override {
        timer_.stop();
        onFrame_ = nullptr;
    }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
    QElapsedTimer since_;
    OnFrame onFrame_;
};

}  // namespace

std::unique_ptr<FrameTicker> AnimationFrameTickers::make() {
    return std::make_unique<AnimationTicker>();
}

AnimationFrameTickers& AnimationFrameTickers::instance() {
    static AnimationFrameTickers tickers;
    return tickers;
}

std::unique_ptr<FrameTicker> PacedFrameTickers::make() {
    return std::make_unique<PacedTicker>();
}

PacedFrameTickers& PacedFrameTickers::instance() {
    static PacedFrameTickers tickers;
    return tickers;
}

}  // namespace oxlen
