#include "slices/preset_store.h"

#include <atomic>
#include <memory>
#include <system_error>

#include "slices/advanced_output.h"
#include "slices/file_system.h"
#include "slices/module_pin.h"

namespace fx {

namespace {
// The store, once made. Creation and destruction take gStoreMutex; instance() reads the pointer
// without it once the store exists.
std::atomic<PresetStore*> gStore{nullptr};
std::mutex gStoreMutex;
}  // namespace

PresetStore& PresetStore::instance() {
    if (PresetStore* s = gStore.load(std::memory_order_acquire)) return *s;
    std::lock_guard<std::mutex> lock(gStoreMutex);
    PresetStore* s = gStore.load(std::memory_order_relaxed);
    if (!s) {
        s = new PresetStore();
        gStore.store(s, std::memory_order_release);
    }
    return *s;
}

PresetStore* PresetStore::existing() { return gStore.load(std::memory_order_acquire); }

void PresetStore::shutdown() {
    std::lock_guard<std::mutex> lock(gStoreMutex);
    PresetStore* s = gStore.load(std::memory_order_acquire);
    if (!s) return;
    s->stop();
    {
        std::lock_guard<std::mutex> storeLock(s->mutex_);
        // A worker left running, or one detached earlier that may not have left its last
        // unlock yet, still touches the store: it stays, as before the library's shutdown.
        if (s->detachedWorker_ || s->liveWorkers_ != 0 || s->worker_.joinable()) return;
    }
    gStore.store(nullptr, std::memory_order_release);
    delete s;
}

PresetStore::PresetStore() : current_(std::make_shared<const SliceSet>()), fileReader_(&readWholeFile) {}

void PresetStore::start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (started_) return;
    stopRequested_ = false;
    started_ = true;
    if (worker_.joinable()) {
        worker_.detach();
        detachedWorker_ = true;
    }
    const uint64_t epoch = ++epoch_;
    try {
        worker_ = std::thread([this, epoch] { workerLoop(epoch); });
    } catch (...) {
        // No thread: the initial snapshot stays for good, and later start() calls do nothing.
        running_ = false;
        return;
    }
    running_ = true;
    ++liveWorkers_;
}

void PresetStore::stop() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!started_) return;
    stopRequested_ = true;
    wake_.notify_all();
    wake_.wait_until(lock, Clock::now() + kStopTimeout, [this] { return !running_; });
    const bool stillRunning = running_;
    if (stillRunning && worker_.joinable()) {
        detachedWorker_ = true;
        // The worker is let go with its pass still running in this library's code.
        pinThisModule();
    }
    std::thread worker = std::move(worker_);
    lock.unlock();
    if (worker.joinable()) {
        if (stillRunning) worker.detach();
        else worker.join();
    }
    lock.lock();
    started_ = false;
}

void PresetStore::setPresetPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (path == explicitPath_) return;
    explicitPath_ = path;
    reloadRequested_ = true;
    wake_.notify_all();
}

void PresetStore::requestReload() {
    std::lock_guard<std::mutex> lock(mutex_);
    reloadRequested_ = true;
    wake_.notify_all();
}

SliceSetHandle PresetStore::snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return current_;
}

void PresetStore::workerLoop(uint64_t epoch) {
    for (;;) {
        try {
            refresh();
        } catch (...) {
            // The published set stays; the next pass runs as usual.
        }
        std::unique_lock<std::mutex> lock(mutex_);
        const Clock::time_point deadline = Clock::now() + kRefreshPeriod;
        while (!stopRequested_ && !reloadRequested_ && epoch == epoch_ && Clock::now() < deadline)
            wake_.wait_until(lock, deadline);
        if (epoch != epoch_) {
            --liveWorkers_;
            wake_.notify_all();
            return;
        }
        if (stopRequested_) {
            running_ = false;
            --liveWorkers_;
            wake_.notify_all();
            return;
        }
    }
}

void PresetStore::endPassLocked() {
    ++passCount_;
    wake_.notify_all();
}

void PresetStore::refresh() {
    std::lock_guard<std::mutex> pass(passMutex_);

    std::string explicitPath;
    bool forced;
    FileReader readFile;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        explicitPath = explicitPath_;
        readFile = fileReader_;
        forced = reloadRequested_;
        reloadRequested_ = false;
    }

    const PresetChoice choice = choosePresetFile(explicitPath, memory_);

    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!forced && choice.path == lastLoadedPath_ && choice.stamp == lastLoadedStamp_) {
            endPassLocked();
            return;
        }
    }

    auto fresh = std::make_shared<SliceSet>();
    if (!choice.path.empty() && choice.stamp != 0) {
        std::string text;
        if (!readFile(choice.path, text, kMaxPresetFileBytes) || !parseAdvancedOutput(text, *fresh)) {
            // lastLoaded* stay untouched, so the next pass tries again.
            std::lock_guard<std::mutex> lock(mutex_);
            endPassLocked();
            return;
        }
        fresh->sourcePath = choice.path;
    }

    SliceSetHandle superseded;  // released after the lock, so a large set is not freed under it
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lastLoadedPath_ = choice.path;
        lastLoadedStamp_ = choice.stamp;
        if (!sameContent(*fresh, *current_)) {
            // Readers treat the generation as unsigned 32 bits; the counter wraps rather than overflows.
            generationCounter_ = static_cast<int32_t>(static_cast<uint32_t>(generationCounter_) + 1u);
            fresh->generation = generationCounter_;
            superseded = std::move(current_);
            current_ = std::move(fresh);
        }
        endPassLocked();
    }
}

void PresetStore::setFileReaderForTesting(FileReader reader) {
    std::lock_guard<std::mutex> lock(mutex_);
    fileReader_ = reader ? reader : &readWholeFile;
}

uint64_t PresetStore::passCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return passCount_;
}

bool PresetStore::waitForPasses(uint64_t count, Clock::time_point deadline) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return wake_.wait_until(lock, deadline, [&] { return passCount_ >= count; });
}

SliceSetHandle PresetStore::waitForGenerationChange(int32_t generation, Clock::time_point deadline) const {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait_until(lock, deadline, [&] { return current_->generation != generation; });
    return current_;
}

int PresetStore::workerThreads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return liveWorkers_;
}

bool PresetStore::resetForTesting(std::chrono::milliseconds timeout) {
    stop();
    std::unique_lock<std::mutex> lock(mutex_);
    if (!wake_.wait_for(lock, timeout, [this] { return liveWorkers_ == 0; })) return false;
    running_ = false;
    stopRequested_ = false;
    started_ = false;
    current_ = std::make_shared<const SliceSet>();
    explicitPath_.clear();
    reloadRequested_ = false;
    generationCounter_ = 1;
    lastLoadedPath_.clear();
    lastLoadedStamp_ = -1;
    passCount_ = 0;
    fileReader_ = &readWholeFile;
    // No worker is alive, so nothing else touches the discovery memory.
    memory_ = DiscoveryMemory{};
    return true;
}

}  // namespace fx
