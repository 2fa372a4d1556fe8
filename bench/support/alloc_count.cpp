#include "support/alloc_count.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t n, size_t size);
void *__libc_realloc(void *p, size_t size);
void __libc_free(void *p);
void *__libc_memalign(size_t alignment, size_t size);
}

namespace
{

std::atomic<bool> counting{false};
std::atomic<unsigned long> allocations{0};
std::atomic<unsigned long> frees{0};

inline void countAllocation()
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
}

inline void countFree(const void *p)
{
    if (p && counting.load(std::memory_order_relaxed))
        frees.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

extern "C" {

void *malloc(size_t size)
{
    countAllocation();
    return __libc_malloc(size);
}

void *calloc(size_t n, size_t size)
{
    countAllocation();
    return __libc_calloc(n, size);
}

void *realloc(void *p, size_t size)
{
    void *q = __libc_realloc(p, size);
    // A block grown or shrunk in place is no new allocation; a moved one is
    // an allocation and a free, a null one an allocation, a size of 0 a free.
    if (q && q != p)
        countAllocation();
    if (p && q != p)
        countFree(p);
    return q;
}

// The aligned allocations (C++17 aligned operator new among them) too, so
// that a free of their blocks is matched by an allocation.
void *aligned_alloc(size_t alignment, size_t size)
{
    countAllocation();
    return __libc_memalign(alignment, size);
}

void *memalign(size_t alignment, size_t size)
{
    countAllocation();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void **out, size_t alignment, size_t size)
{
    if (alignment < sizeof(void *) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void *p = __libc_memalign(alignment, size);
    if (!p)
        return ENOMEM;
    countAllocation();
    *out = p;
    return 0;
}

void free(void *p)
{
    countFree(p);
    __libc_free(p);
}
}

namespace bench
{

void startCountingAllocations()
{
    allocations.store(0);
    frees.store(0);
    counting.store(true);
}

AllocCount stopCountingAllocations()
{
    counting.store(false);
    AllocCount c;
    c.allocations = allocations.load();
    c.frees = frees.load();
    return c;
}

} // namespace bench
