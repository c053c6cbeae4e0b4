/*
 * Global new counts each call in a relaxed atomic and allocates with malloc; both deletes free,
 * and heapAllocations reads the count.
 */
#include "bench/common/heap_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> gAllocations{0};
}

void* operator new(std::size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    // Size zero asks malloc for one byte, so a non-null pointer comes back.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace tarvolink::bench {

long heapAllocations()
{
    return gAllocations.load(std::memory_order_relaxed);
}

}  // namespace tarvolink::bench
