// Counts the heap allocations of a stretch of code, in this process and every
// library it loaded (Qt included): the program that links alloc_count.cpp
// replaces malloc, calloc, realloc, free and the aligned allocations
// (aligned_alloc, memalign, posix_memalign) with counting forwarders. The
// C++ operator new of libstdc++ allocates through malloc, so it is counted
// with them.
#ifndef TARVIK_BENCH_SUPPORT_ALLOC_COUNT_H
#define TARVIK_BENCH_SUPPORT_ALLOC_COUNT_H

namespace bench
{

struct AllocCount {
    unsigned long allocations = 0; // malloc, calloc, and realloc that moved or grew from null
    unsigned long frees = 0;       // free of a non-null pointer
};

// Starts counting from zero, on every thread.
void startCountingAllocations();

// Stops counting and returns what was counted since the start.
AllocCount stopCountingAllocations();

} // namespace bench

#endif
