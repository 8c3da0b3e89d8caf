/*
 * Holds the one shared QtTimers, built on the first call.
 */
#include "core/util/timers.h"

namespace oxlen {

QtTimers& QtTimers::instance() {
    static QtTimers timers;
    return timers;
}

}  // namespace oxlen
