#pragma once
// The one place in the process that holds the current slice set. A worker thread decides once a
// second, and at once on request, which preset file applies, reads it when its path or stamp
// changed (or a reload was asked for) and publishes it as a new immutable snapshot when its
// content differs. Render threads only copy a shared handle and never wait for a disk.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "slices/discovery.h"
#include "slices/slice_set.h"

namespace fx {

class PresetStore {
public:
    using Clock = std::chrono::steady_clock;

    // Time between two passes when nobody asks for one: a saved preset shows up within it.
    static constexpr std::chrono::seconds kRefreshPeriod{1};
    // Longest stop() waits for the worker; a slower pass is left to finish on its own.
    static constexpr std::chrono::seconds kStopTimeout{3};

    // The process-wide store, made on first use; it lives until shutdown() destroys it.
    static PresetStore& instance();
    // The store if instance() has made it, else null.
    static PresetStore* existing();
    // The library's shutdown: stops the store, if there is one, and destroys it once its worker
    // has been joined, so that an unloaded library leaves no allocation behind; the next
    // instance() makes a fresh store. A worker that had to be left running (stop() gave up on it,
    // now or earlier) may still use the store, which then stays for the life of the process.
    // Only for the library's shutdown, when no effect instance is left to use the store.
    static void shutdown();

    PresetStore(const PresetStore&) = delete;
    PresetStore& operator=(const PresetStore&) = delete;

    // Starts the worker unless the store is already started.
    void start();
    // Asks the worker to end and waits for it up to kStopTimeout.
    void stop();
    // Names the preset file (the effect's trimmed "Preset File" text); empty returns to discovery.
    void setPresetPath(const std::string& path);
    // The next pass reads the file even if its path and stamp are unchanged.
    void requestReload();
    // The current set; never empty.
    SliceSetHandle snapshot() const;
    // One refresh pass; run only by the worker.
    void refresh();

    // How a pass reads the preset file: readWholeFile, unless a test replaced it to hold a pass
    // (it must be safe to call from the worker thread).
    using FileReader = bool (*)(const std::string& path, std::string& out, size_t limit);
    void setFileReaderForTesting(FileReader reader);

    // Observation for tests and tools; none of these changes what the store does.
    // Passes that reached their end (published, compared equal, or failed to read).
    uint64_t passCount() const;
    // Waits until a pass count of at least `count`; false at the deadline.
    bool waitForPasses(uint64_t count, Clock::time_point deadline) const;
    // Waits until the published generation differs from `generation` and returns the snapshot
    // then, or the current one at the deadline.
    SliceSetHandle waitForGenerationChange(int32_t generation, Clock::time_point deadline) const;
    // Worker threads not yet ended, detached ones included.
    int workerThreads() const;
    // Stops the store, waits up to `timeout` for every worker thread (detached ones included) to
    // end, and returns the store to its state at creation. False when a worker is still alive.
    bool resetForTesting(std::chrono::milliseconds timeout);

private:
    PresetStore();
    void workerLoop(uint64_t epoch);
    void endPassLocked();

    mutable std::mutex mutex_;
    mutable std::condition_variable wake_;  // always notified to all: waiters wait for different things
    std::thread worker_;
    bool running_ = false;
    bool stopRequested_ = false;
    bool started_ = false;
    SliceSetHandle current_;
    std::string explicitPath_;
    bool reloadRequested_ = false;
    int32_t generationCounter_ = 1;
    std::string lastLoadedPath_;
    int64_t lastLoadedStamp_ = -1;

    // Each start() makes a new worker epoch; a worker left running by a timed-out stop() ends on
    // its own when it sees that a newer worker has taken over, instead of running beside it.
    uint64_t epoch_ = 0;
    int liveWorkers_ = 0;  // worker threads not yet ended, detached ones included
    bool detachedWorker_ = false;  // some worker was ever detached: the store must outlive it
    FileReader fileReader_;        // read by the worker at each pass; guarded by mutex_
    uint64_t passCount_ = 0;

    // Passes never overlap, even when a slow pass of a superseded worker is still running: the
    // discovery memory and the order of publications belong to one pass at a time.
    std::mutex passMutex_;
    DiscoveryMemory memory_;  // worker only, under passMutex_
};

}  // namespace fx
