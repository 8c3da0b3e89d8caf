#pragma once

namespace oxlen {

// Sets the C allocator up for big catalogs; the program's main calls it once, before any thread
// starts. glibc raises its threshold for serving a request with its own mapping every time such a
// mapping is freed, so after the first load the per-entry tables of the next one (tens of MB) come
// from the heaps of the worker threads and stay resident there, scattered, after they are freed.
// A fixed threshold keeps big temporary buffers in mappings of their own.
void tuneProcessAllocator();

}  // namespace oxlen
