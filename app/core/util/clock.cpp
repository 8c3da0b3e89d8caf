#include "core/util/clock.h"

namespace oxlen {

const SystemClock& SystemClock::instance() {
    static const SystemClock clock;
    return clock;
}

}  // namespace oxlen
