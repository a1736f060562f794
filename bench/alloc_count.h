#pragma once
// Heap allocations (operator new) made so far by the calling thread. Linking alloc_count.cpp
// replaces the program's global operator new and delete with counting ones over malloc and free.
#include <cstdint>

namespace fx::bench {

int64_t threadAllocations();

}  // namespace fx::bench
