#include "core/util/process_allocator.h"

#include <cstdlib>  // defines __GLIBC__ on glibc systems

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace oxlen {

void tuneProcessAllocator() {
#if defined(__GLIBC__)
    // Network reads (up to 1 MiB) and the parse's big tables get mappings of their own, so they
    // never sit between the items in the heaps.
    mallopt(M_MMAP_THRESHOLD, 512 << 10);
    // Fixing the threshold also fixes when free memory at the top of a heap goes back to the
    // system; at the default (128 KiB) the parse's worker threads give pages back and take them
    // again all the time.
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
    // A thread's heap is made with this much room and then grown a page at a time, each step an
    // mprotect that holds the process's memory map for writing: the parse's threads filling their
    // heaps together spend more time waiting on each other's steps (and on the renderer's JIT)
    // than parsing. With the room up front a heap grows rarely; what is never touched costs no
    // memory. The main heap grows (and is trimmed back to) this much at a time too.
    mallopt(M_TOP_PAD, 32 << 20);
#endif
}

}  // namespace oxlen
