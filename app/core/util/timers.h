#pragma once

#include "core/util/one_shot_timer.h"

#include <memory>

namespace oxlen {

// Where every delay of the app comes from: services are given one and never make a QTimer of
// their own, so tests fire delays by hand (tests/support/manual_timers.h) instead of waiting.
class Timers {
public:
    virtual ~Timers() = default;
    // A new disarmed one-shot timer on the calling thread's event loop.
    virtual std::unique_ptr<OneShotTimer> oneShot() = 0;
};

// The real source: QTimers on the event loop.
class QtTimers final : public Timers {
public:
    std::unique_ptr<OneShotTimer> oneShot() override { return std::make_unique<QtOneShotTimer>(); }
    // The process's one real source, for the composition root (the controller and the host).
    static QtTimers& instance();
};

}  // namespace oxlen
