/*
 * Writes timestamped start-up marks to standard error when the environment variable is set;
 * otherwise a step costs one flag test and reads no clock.
 */
#include "core/util/startup_steps.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace oxlen {

bool startupTraceOn() {
    static const bool on = std::getenv("OXLEN_FRAME_TRACE") != nullptr;
    return on;
}

long long startupTraceNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void traceStartupStep(const char* step) {
    if (startupTraceOn()) std::fprintf(stderr, "oxlen-step %lld %s\n", startupTraceNs(), step);
}

}  // namespace oxlen
