// The replaced global operator new and delete behind fail_alloc.h: malloc and free, unless a
// FailAllocations object says this allocation fails.
#include "tests/faults/fail_alloc.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace fx::test {
namespace {

std::atomic<FailMode> gMode{FailMode::kOff};
std::atomic<std::thread::id> gOwner{};
std::atomic<int64_t> gCountdown{0};

bool allocationFails() {
    switch (gMode.load(std::memory_order_relaxed)) {
    case FailMode::kOff: return false;
    case FailMode::kOtherThreads: return std::this_thread::get_id() != gOwner.load();
    case FailMode::kOwnThreadFromCount:
        return std::this_thread::get_id() == gOwner.load() && gCountdown.fetch_sub(1) <= 1;
    }
    return false;
}

}  // namespace

FailAllocations::FailAllocations(FailMode mode, int64_t count) {
    gOwner.store(std::this_thread::get_id());
    gCountdown.store(count);
    gMode.store(mode);
}

FailAllocations::~FailAllocations() { gMode.store(FailMode::kOff); }

}  // namespace fx::test

// Every plain (not over-aligned) form is replaced, so that whatever pairs of new and delete the
// library uses meet malloc and free on both sides (a sanitizer checks that they match).
namespace {
void* allocate(std::size_t size) {
    if (fx::test::allocationFails()) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* allocateOrNull(std::size_t size) noexcept {
    if (fx::test::allocationFails()) return nullptr;
    return std::malloc(size ? size : 1);
}
}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
