#pragma once
// Allocation failure on demand, for a test program that links fail_alloc.cpp (which replaces the
// global operator new and delete): while a FailAllocations object lives, operator new throws
// std::bad_alloc on every thread but the one that made the object, or on that thread alone from
// its count-th allocation on.
#include <cstdint>

namespace fx::test {

enum class FailMode { kOff, kOtherThreads, kOwnThreadFromCount };

struct FailAllocations {
    explicit FailAllocations(FailMode mode, int64_t count = 0);
    ~FailAllocations();
    FailAllocations(const FailAllocations&) = delete;
    FailAllocations& operator=(const FailAllocations&) = delete;
};

}  // namespace fx::test
