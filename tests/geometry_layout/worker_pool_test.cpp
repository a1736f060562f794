// The parked threads that build the bands of large grids: every index runs exactly once per job,
// on its own thread, the threads outlive a job and are reused, and a pool goes away cleanly with
// its threads parked.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "geometry/worker_pool.h"

namespace fx {
namespace {

struct Tally {
    std::vector<std::atomic<int>> runs;
    std::vector<std::thread::id> ranOn;
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    explicit Tally(size_t n) : runs(n), ranOn(n) {}
};

void count(void* context, int32_t index) {
    Tally& t = *static_cast<Tally*>(context);
    const int now = t.running.fetch_add(1) + 1;
    int most = t.mostAtOnce.load();
    while (now > most && !t.mostAtOnce.compare_exchange_weak(most, now)) {
    }
    t.runs[size_t(index)].fetch_add(1);
    t.ranOn[size_t(index)] = std::this_thread::get_id();
    // Long enough that the helpers overlap with the caller's own index.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    t.running.fetch_sub(1);
}

TEST(WorkerPool, EveryIndexRunsOnceOnItsOwnThreadAndTheThreadsAreKept) {
    WorkerPool pool;
    struct Job {
        int32_t count;
        int32_t threadsAfter;  // kept threads never shrink
    } jobs[] = {{1, 0}, {4, 3}, {2, 3}, {8, 7}, {3, 7}, {0, 7}};
    std::set<std::thread::id> helpersSeen;
    for (const Job& j : jobs) {
        SCOPED_TRACE(j.count);
        Tally t(size_t(j.count > 0 ? j.count : 1));
        pool.run(j.count, count, &t);
        for (int32_t i = 0; i < j.count; ++i) EXPECT_EQ(t.runs[size_t(i)].load(), 1) << "index " << i;
        EXPECT_EQ(pool.threads(), j.threadsAfter);
        if (j.count >= 1) {
            EXPECT_EQ(t.ranOn[0], std::this_thread::get_id()) << "index 0 on the caller";
        }
        std::set<std::thread::id> distinct(t.ranOn.begin(), t.ranOn.begin() + std::max(j.count, 0));
        EXPECT_EQ(int32_t(distinct.size()), std::max(j.count, 0)) << "one thread per index";
        if (j.count >= 3) {
            EXPECT_GE(t.mostAtOnce.load(), 2) << "helpers run at the same time as the caller";
        }
        for (int32_t i = 1; i < j.count; ++i) helpersSeen.insert(t.ranOn[size_t(i)]);
    }
    EXPECT_EQ(helpersSeen.size(), 7u) << "later jobs run on the threads the first ones started";
}

TEST(WorkerPool, ManyShortJobsInARowAndAPoolThatGoesWithParkedThreads) {
    // A reach on an LFO: a job on every frame. Each job sees only its own indices, and nothing of
    // a job is still running when run() returns.
    std::atomic<int> total{0};
    {
        WorkerPool pool;
        for (int frame = 0; frame < 2000; ++frame) {
            struct Frame {
                std::atomic<int>* total;
                int seen[4];
            } f{&total, {0, 0, 0, 0}};
            pool.run(4, [](void* c, int32_t i) {
                Frame& fr = *static_cast<Frame*>(c);
                fr.seen[i] += 1;
                fr.total->fetch_add(1);
            }, &f);
            for (int i = 0; i < 4; ++i) ASSERT_EQ(f.seen[i], 1) << "frame " << frame << ", index " << i;
        }
    }
    EXPECT_EQ(total.load(), 8000);
}

}  // namespace
}  // namespace fx
