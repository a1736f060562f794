/*
 * Both forms of new add one to a per-thread counter, so callers subtract two readings to count a
 * stretch of work.
 */
#include "bench/alloc_count.h"

#include <cstdlib>
#include <new>

namespace {
thread_local int64_t allocations = 0;
}  // namespace

namespace fx::bench {
int64_t threadAllocations() { return allocations; }
}  // namespace fx::bench

void* operator new(std::size_t n) {
    ++allocations;
    // malloc(0) may return null, which would look like exhausted memory, so zero bytes become one.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    ++allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
