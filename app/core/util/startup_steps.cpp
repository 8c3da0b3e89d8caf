#include "core/util/startup_steps.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace oxlen {

void traceStartupStep(const char* step) {
    static const bool on = std::getenv("OXLEN_FRAME_TRACE") != nullptr;
    if (!on) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "oxlen-step %lld %s\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, step);
}

}  // namespace oxlen
