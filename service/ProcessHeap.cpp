#include "ProcessHeap.h"

#include <malloc.h>

namespace ProcessHeap {

void keepFreedMemoryForReuse()
{
    // The largest the allocator accepts; setting either turns off its own
    // moving thresholds.
    ::mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
}

} // namespace ProcessHeap
