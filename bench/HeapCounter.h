// Heap allocations of this process, counted by the benchmark binary's own
// replacement of the global allocation functions (every operator new and
// new[] of the process, omniORB's sequence buffers and strings included).
#ifndef QUORVEX_BENCH_HEAPCOUNTER_H
#define QUORVEX_BENCH_HEAPCOUNTER_H

#include <cstdint>

// Returns the number of allocations made so far, by any thread.
std::uint64_t heapAllocations();

#endif
