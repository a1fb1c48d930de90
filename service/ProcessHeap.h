#pragma once

// How the service's process keeps the memory it freed.
//
// A page taken from the system costs far more than the bytes written to it
// (the fault, and on a virtual machine the host's page tables besides), and
// handing pages back costs every thread of the process. The service's large
// buffers come and go in waves (replies a crowd of phones has not taken yet,
// the DJ's lists, an import's body), so freed memory is kept for the next
// wave: buffers of any size up to 32 MiB come from the heap instead of a
// mapping of their own, and the heap's free top is handed back only past
// 128 MiB. The resident size stays near the most the service held at once,
// which the per-address shares bound.
//
// Every thread allocates from the one heap. With a heap per thread, memory a
// lane freed was kept for that lane only: the DJ's library import (about
// 75 MB for 50,000 tracks, on the DJ's lane) stayed resident beside the
// phones' memory on the venue's lane for the whole evening, instead of
// holding their replies. The threads' share of the heap's lock costs little:
// small blocks come from each thread's own cache without it.
namespace ProcessHeap {

// Called once, before the service starts (process-wide).
void keepFreedMemoryForReuse();

} // namespace ProcessHeap
