#include "unQsHeapTopKept.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
int HeapKeepers = 0;
}

TQsHeapTopKept::TQsHeapTopKept()
{
#if defined(__GLIBC__)
    // Large blocks come from the heap too, rather than from a mapping of their own that is
    // made, zeroed and unmapped again for every page.
    if (HeapKeepers++ == 0) {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    }
#endif
}

TQsHeapTopKept::~TQsHeapTopKept()
{
#if defined(__GLIBC__)
    if (--HeapKeepers == 0) {
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
        malloc_trim(0);
    }
#endif
}
