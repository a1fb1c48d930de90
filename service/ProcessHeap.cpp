#include "ProcessHeap.h"

#include <malloc.h>

namespace ProcessHeap {

void keepFreedMemoryForReuse()
{
    // 32 MiB is where the allocator's own moving threshold stops; larger
    // buffers still get a mapping of their own. Setting either value turns
    // the moving thresholds off.
    ::mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
    // Before the lanes' threads start: a thread takes its heap when it
    // first allocates.
    ::mallopt(M_ARENA_MAX, 1);
}

} // namespace ProcessHeap
