#pragma once
// The answer of an attempt made once per process (loading the GL entry points): the first caller
// makes it, callers arriving meanwhile wait for its answer, and every later call gets that answer
// without making the attempt again. A failed attempt is not retried: what failed once (a missing
// library, too old a context) fails the same way on the next instance.
#include <atomic>
#include <mutex>

namespace fx {

class OnceResult {
public:
    template <typename Attempt>
    bool get(Attempt&& attempt) {
        int state = state_.load(std::memory_order_acquire);
        if (state != kNotTried) return state == kSucceeded;
        std::lock_guard<std::mutex> lock(mutex_);
        state = state_.load(std::memory_order_relaxed);
        if (state != kNotTried) return state == kSucceeded;
        const bool ok = attempt();
        state_.store(ok ? kSucceeded : kFailed, std::memory_order_release);
        return ok;
    }

private:
    enum : int { kNotTried = 0, kSucceeded = 1, kFailed = 2 };
    std::atomic<int> state_{kNotTried};
    std::mutex mutex_;
};

}  // namespace fx
