#include "core/util/one_shot_timer.h"

#include "core/util/async.h"

namespace oxlen {

QtOneShotTimer::QtOneShotTimer() {
    timer_.setSingleShot(true);
    // A coarse timer may fire a little early; a time limit must not.
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // The callback may re-arm, so it runs from a moved-out copy.
        auto fire = std::move(fire_);
        fire_ = nullptr;
        if (fire) guarded(fire);
    });
}

void QtOneShotTimer::arm(int delayMs, std::function<void()> fire) {
    fire_ = std::move(fire);
    timer_.start(delayMs < 0 ? 0 : delayMs);
}

void QtOneShotTimer::disarm() {
    timer_.stop();
    fire_ = nullptr;
}

}  // namespace oxlen
