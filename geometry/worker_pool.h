#pragma once
// fx::WorkerPool: a few threads kept parked between jobs, so that a layout that splits its grid
// building over threads on every frame (a reach on an LFO) does not start and join them each time.
// Starting a thread costs tens of µs on Linux and more on Windows, every frame, for each of up to
// 7 helpers; a parked thread costs only its stack's address space.
//
// One caller at a time: run() is called by the thread that owns the layout. The threads are
// started on first need and joined by the destructor, which runs when the instance goes: never
// from a library's unload.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace fx {

class WorkerPool {
public:
    // A task for run(): called once with each index, from several threads at once. Must not throw.
    using Task = void (*)(void* context, int32_t index);

    WorkerPool() = default;
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs task(context, i) for i = 0 .. count - 1 and returns when every one has returned: index 0
    // on the calling thread, index k on the pool's k-th thread. Where a thread cannot be started
    // (the system is out of them), its index runs on the calling thread instead, after index 0.
    void run(int32_t count, Task task, void* context) noexcept;

    // Threads started so far (they stay until the pool goes).
    int32_t threads() const;

private:
    void loop(int32_t index) noexcept;

    mutable std::mutex mutex_;
    std::condition_variable wake_;   // a new job, or the end
    std::condition_variable done_;   // the last helper of a job finished
    std::vector<std::thread> threads_;  // thread k - 1 runs index k
    Task task_ = nullptr;
    void* context_ = nullptr;
    int32_t count_ = 0;       // indices of the current job
    int32_t pending_ = 0;     // helper indices of the current job still running
    uint64_t job_ = 0;        // incremented for every job: a parked thread wakes for a new number
    bool stopping_ = false;
};

}  // namespace fx
