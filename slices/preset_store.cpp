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

// One requested path. `path` is fixed at creation; the fields after it change under the store's
// mutex, except the discovery memory, which only a pass touches (under the pass mutex).
struct PresetEntry {
    std::string path;  // the trimmed "Preset File" text; empty: discovery
    SliceSetHandle current;  // this entry's published set; never empty
    // A pass reached the comparison step: `current` is this path's own content. Before that it
    // is the set of the view that made the entry, which views that join keep not to show.
    bool settled = false;
    // A pass has tried this path: read it, found it missing, or failed to read or parse it.
    bool tried = false;
    bool reloadRequested = false;  // the next pass reads the file even if nothing changed
    bool dropped = false;          // no longer among the store's entries; views that hold it move on
    PresetStore::Clock::time_point lastAsked;  // the last time a view named or drew this path
    std::string lastLoadedPath;    // the path of the last pass that reached the comparison step
    int64_t lastLoadedStamp = -1;  // that path's stamp then
    DiscoveryMemory memory;        // used by the discovery entry only
};

namespace {
// Store states handed out so far, by creation and by reset: a view from an earlier one (the store
// was shut down and made again, or reset by a test) can never match a later one.
std::atomic<uint64_t> gEras{0};
}  // namespace

PresetStore::PresetStore()
    : initial_(std::make_shared<const SliceSet>()), era_(++gEras), fileReader_(&readWholeFile) {}

// Views that outlive the store hold an era no later store hands out, so they never look at the
// entries they keep.
PresetStore::~PresetStore() = default;

void PresetStore::start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (started_) return;
    // worker_ is empty here: it holds a thread only while started_, and stop() takes it out
    // (joined or detached) before it clears started_.
    stopRequested_ = false;
    started_ = true;
    const uint64_t epoch = ++epoch_;
    try {
        worker_ = std::thread([this, epoch] { workerLoop(epoch); });
    } catch (...) {
        // No thread: the initial snapshots stay for good, and later start() calls do nothing.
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

void PresetStore::syncViewLocked(PresetView& view) const {
    if (view.era_ == era_) return;
    view.entry_.reset();
    view.shown_ = initial_;
    view.read_ = false;
    view.era_ = era_;
}

void PresetStore::attachLocked(PresetView& view, const std::string& path, Clock::time_point now) {
    for (const auto& e : entries_) {
        if (e->path != path) continue;
        e->lastAsked = now;
        view.entry_ = e;
        return;
    }
    auto e = std::make_shared<PresetEntry>();
    e->path = path;
    // The new entry starts from what its first viewer shows: its first pass then publishes only
    // when the file differs from that, and a file that cannot be read keeps it on screen.
    e->current = view.shown_ ? view.shown_ : initial_;
    e->reloadRequested = true;
    e->lastAsked = now;
    entries_.push_back(e);
    view.entry_ = std::move(e);
    reloadRequested_ = true;
    wake_.notify_all();
}

PresetEntry& PresetStore::entryOfLocked(PresetView& view, Clock::time_point now) {
    syncViewLocked(view);
    if (!view.entry_ || view.entry_->dropped) {
        const std::string path = view.entry_ ? view.entry_->path : std::string();
        attachLocked(view, path, now);
    } else {
        view.entry_->lastAsked = now;
    }
    return *view.entry_;
}

SliceSetHandle PresetStore::shownLocked(PresetView& view) const {
    if (view.entry_->settled) view.shown_ = view.entry_->current;
    if (view.entry_->settled || view.entry_->tried) view.read_ = true;
    return view.shown_;
}

void PresetStore::setPresetPath(PresetView& view, const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    const Clock::time_point now = Clock::now();
    syncViewLocked(view);
    if (view.entry_ && !view.entry_->dropped && view.entry_->path == path) {
        view.entry_->lastAsked = now;
        return;
    }
    attachLocked(view, path, now);
}

void PresetStore::requestReload(PresetView& view) {
    std::lock_guard<std::mutex> lock(mutex_);
    entryOfLocked(view, Clock::now()).reloadRequested = true;
    reloadRequested_ = true;
    wake_.notify_all();
}

SliceSetHandle PresetStore::snapshot(PresetView& view, bool* read) {
    std::lock_guard<std::mutex> lock(mutex_);
    entryOfLocked(view, Clock::now());
    SliceSetHandle shown = shownLocked(view);
    if (read) *read = view.read_;
    return shown;
}

void PresetStore::workerLoop(uint64_t epoch) {
    for (;;) {
        try {
            refresh();
        } catch (...) {
            // The published sets stay; the next pass runs as usual.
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

    struct Work {
        std::shared_ptr<PresetEntry> entry;
        bool forced;
    };
    std::vector<Work> work;
    std::vector<std::shared_ptr<PresetEntry>> dropped;  // released after the lock: they may hold large sets
    FileReader readFile;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const Clock::time_point now = Clock::now();
        work.reserve(entries_.size());
        for (size_t i = 0; i < entries_.size();) {
            const std::shared_ptr<PresetEntry>& e = entries_[i];
            // Views change their hold only under mutex_ (or let go of it as they are destroyed):
            // a count of one is the store's own.
            if (e.use_count() == 1 && now - e->lastAsked > entryIdle_) {
                e->dropped = true;
                dropped.push_back(std::move(entries_[i]));
                entries_.erase(entries_.begin() + std::ptrdiff_t(i));
                continue;
            }
            work.push_back({e, e->reloadRequested});
            e->reloadRequested = false;
            ++i;
        }
        reloadRequested_ = false;
        readFile = fileReader_;
    }

    for (const Work& w : work) {
        try {
            refreshEntry(*w.entry, w.forced, readFile);
        } catch (...) {
            // This entry keeps its published set and is tried again next pass; the others go on.
        }
        std::lock_guard<std::mutex> lock(mutex_);
        w.entry->tried = true;
    }

    std::lock_guard<std::mutex> lock(mutex_);
    endPassLocked();
}

void PresetStore::refreshEntry(PresetEntry& entry, bool forced, FileReader readFile) {
    const PresetChoice choice = choosePresetFile(entry.path, entry.memory);

    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!forced && choice.path == entry.lastLoadedPath && choice.stamp == entry.lastLoadedStamp) return;
    }

    auto fresh = std::make_shared<SliceSet>();
    if (!choice.path.empty() && choice.stamp != 0) {
        std::string text;
        // On failure lastLoaded* stay untouched, so the next pass tries again.
        if (!readFile(choice.path, text, kMaxPresetFileBytes) || !parseAdvancedOutput(text, *fresh)) return;
        fresh->sourcePath = choice.path;
    }

    SliceSetHandle superseded;  // released after the lock, so a large set is not freed under it
    std::lock_guard<std::mutex> lock(mutex_);
    entry.lastLoadedPath = choice.path;
    entry.lastLoadedStamp = choice.stamp;
    entry.settled = true;
    if (!sameContent(*fresh, *entry.current)) {
        // Readers treat the generation as unsigned 32 bits; the counter wraps rather than overflows.
        generationCounter_ = static_cast<int32_t>(static_cast<uint32_t>(generationCounter_) + 1u);
        fresh->generation = generationCounter_;
        superseded = std::move(entry.current);
        entry.current = std::move(fresh);
    }
    wake_.notify_all();
}

void PresetStore::setFileReaderForTesting(FileReader reader) {
    std::lock_guard<std::mutex> lock(mutex_);
    fileReader_ = reader ? reader : &readWholeFile;
}

void PresetStore::setEntryIdleForTesting(std::chrono::milliseconds idle) {
    std::lock_guard<std::mutex> lock(mutex_);
    entryIdle_ = idle;
}

uint64_t PresetStore::passCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return passCount_;
}

bool PresetStore::waitForPasses(uint64_t count, Clock::time_point deadline) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return wake_.wait_until(lock, deadline, [&] { return passCount_ >= count; });
}

SliceSetHandle PresetStore::waitForGenerationChange(PresetView& view, int32_t generation, Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    entryOfLocked(view, Clock::now());
    wake_.wait_until(lock, deadline, [&] {
        entryOfLocked(view, Clock::now());
        return shownLocked(view)->generation != generation;
    });
    return shownLocked(view);
}

size_t PresetStore::entryCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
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
    initial_ = std::make_shared<const SliceSet>();
    // No worker is alive, so nothing else touches the entries or their discovery memories.
    for (const auto& e : entries_) e->dropped = true;
    entries_.clear();
    reloadRequested_ = false;
    generationCounter_ = 1;
    era_ = ++gEras;
    passCount_ = 0;
    fileReader_ = &readWholeFile;
    entryIdle_ = kEntryIdle;
    return true;
}

}  // namespace fx
