#include "geometry/worker_pool.h"

#include <algorithm>

namespace fx {

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

int32_t WorkerPool::threads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return int32_t(threads_.size());
}

void WorkerPool::run(int32_t count, Task task, void* context) noexcept {
    if (count <= 0) return;
    int32_t helpers = 0;  // indices 1 .. helpers run on the pool's threads
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (int32_t(threads_.size()) < count - 1) {
            try {
                const int32_t index = int32_t(threads_.size()) + 1;
                threads_.emplace_back([this, index] { loop(index); });
            } catch (...) {
                break;  // no thread to be had: the caller takes the rest
            }
        }
        helpers = std::min(count - 1, int32_t(threads_.size()));
        task_ = task;
        context_ = context;
        count_ = helpers + 1;
        pending_ = helpers;
        ++job_;
    }
    if (helpers > 0) wake_.notify_all();
    task(context, 0);
    for (int32_t k = helpers + 1; k < count; ++k) task(context, k);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
    task_ = nullptr;
    context_ = nullptr;
}

void WorkerPool::loop(int32_t index) noexcept {
    uint64_t seen = 0;
    {
        // A thread started for a job takes part in it: it has not seen any job yet, but it must
        // not take one that was over before it started either.
        std::lock_guard<std::mutex> lock(mutex_);
        seen = job_ - 1;
    }
    for (;;) {
        Task task = nullptr;
        void* context = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || job_ != seen; });
            if (stopping_) return;
            seen = job_;
            if (index >= count_) continue;
            task = task_;
            context = context_;
        }
        task(context, index);
        bool last = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            last = --pending_ == 0;
        }
        if (last) done_.notify_one();
    }
}

}  // namespace fx
