/*
 * Takes microseconds straight from the system clock, not from milliseconds times 1000, and shares
 * one instance built on first use.
 */
#include "core/util/clock.h"

#include <chrono>

namespace oxlen {

std::int64_t SystemClock::nowUs() const {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

const SystemClock& SystemClock::instance() {
    static const SystemClock clock;
    return clock;
}

}  // namespace oxlen
