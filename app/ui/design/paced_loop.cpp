/*
 * update() alone decides whether the loop ticks: it needs `running`, a positive duration and a
 * valid target, and is called when one of these changes. While it ticks, write() turns the elapsed
 * time into a value with valueAt() and stores it in the target property.
 */
#include "ui/design/paced_loop.h"

#include "core/util/async.h"
#include "ui/design/ui_environment.h"

#include <cmath>

namespace oxlen {

PacedLoop::PacedLoop(QObject* parent) : PacedLoop(nullptr, parent) {}

PacedLoop::PacedLoop(FrameTickers* tickers, QObject* parent) : QObject(parent), tickers_(tickers) {}

PacedLoop::~PacedLoop() = default;

double PacedLoop::valueAt(double from, double to, std::chrono::milliseconds duration,
                          std::chrono::microseconds sinceStart) {
    const auto cycle = std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
    // Also keeps the remainder below from dividing by zero.
    if (cycle <= 0 || sinceStart.count() < 0) return from;
    // With 900 ms from 0 to 360, 1125 ms after the start leaves 225 ms of the second cycle: a
    // share of 0.25, so 90. The share stays below 1, so `to` itself is not reached.
    const double share = double(sinceStart.count() % cycle) / double(cycle);
    return from + (to - from) * share;
}

void PacedLoop::setTarget(const QQmlProperty& property) {
    target_ = property;
    update();
}

void PacedLoop::setFrom(double from) {
    if (from_ == from) return;
    // No update() is needed: each tick reads both ends afresh.
    from_ = from;
    Q_EMIT fromChanged();
}

void PacedLoop::setTo(double to) {
    if (to_ == to) return;
    to_ = to;
    Q_EMIT toChanged();
}

void PacedLoop::setDuration(int ms) {
    if (duration_ == ms) return;
    duration_ = ms;
    Q_EMIT durationChanged();
    // A loop that already ticks keeps its start time, so the value may jump: at 750 ms, going from
    // 900 to 600 moves the share from 0.83 to 0.25.
    update();
}

void PacedLoop::setRunning(bool running) {
    if (running_ == running) return;
    running_ = running;
    Q_EMIT runningChanged();
    update();
}

void PacedLoop::update() {
    const bool run = running_ && duration_ > 0 && target_.isValid();
    if (!run) {
        // Stopped where it stands, as an animation stops.
        ticker_.reset();
        return;
    }
    if (isTicking()) return;
    if (!ticker_) ticker_ = (tickers_ ? *tickers_ : UiEnvironment::current().pacedTickers()).make();
    // Puts the property at `from` at once instead of leaving its old value until the first tick.
    write(std::chrono::microseconds(0));
    ticker_->start([this](std::chrono::microseconds sinceStart) { write(sinceStart); });
}

void PacedLoop::write(std::chrono::microseconds sinceStart) {
    guarded([&] { target_.write(valueAt(from_, to_, std::chrono::milliseconds(duration_), sinceStart)); });
}

}  // namespace oxlen
