#pragma once

// With OXLEN_FRAME_TRACE set, the start-up's steps are written to standard error as
// "oxlen-step <monotonic ns> <step>", on the clock the program's frames are told on (oxlen-bench
// ui-start prints them with the program's own). Any thread.

namespace oxlen {

// Whether OXLEN_FRAME_TRACE is set (read once).
bool startupTraceOn();
// The trace's clock: monotonic nanoseconds.
long long startupTraceNs();
void traceStartupStep(const char* step);

}  // namespace oxlen
