#include "slices/preset_store.h"

#include <algorithm>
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
        s = new PresetStore(&readWholeFile, kEntryIdle);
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
        if (s->detachedWorker_ || s->liveWorkers_ != 0 || s->liveReaders_ != 0 || s->worker_.joinable() ||
            !s->readers_.empty())
            return;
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
    bool reading = false;          // a reader thread reads its file now: passes leave it alone
    PresetStore::Clock::time_point lastAsked;  // the last time a view named or drew this path
    std::string lastLoadedPath;    // the path of the last pass that reached the comparison step
    int64_t lastLoadedStamp = -1;  // that path's stamp then
    std::string lastLoadedIdentity;  // the file that path led to then (fileIdentity); empty: none
    DiscoveryMemory memory;        // used by the discovery entry only
};

// One file being read, at one stamp, for every entry whose path leads to it: entries that name
// the same file through different paths (a link, "./", the discovery entry and an explicit path)
// wait for the same read instead of reading the file once each.
struct PresetStore::FileRead {
    std::string identity;
    int64_t stamp = 0;
    std::string path;  // the path it is read through: the first waiter's
    struct Waiter {
        std::shared_ptr<PresetEntry> entry;
        std::string path;  // the entry's own path to the file, its set's sourcePath
    };
    std::vector<Waiter> waiting;  // guarded by the store's mutex_
    std::shared_ptr<PassEnd> pass;
};

// Held by a pass and by every read it starts; the last one to let go counts the pass. Never
// released under the store's mutex_.
struct PresetStore::PassEnd {
    PresetStore* store;
    explicit PassEnd(PresetStore* s) : store(s) {}
    ~PassEnd() {
        std::lock_guard<std::mutex> lock(store->mutex_);
        ++store->passCount_;
        store->wake_.notify_all();
    }
    PassEnd(const PassEnd&) = delete;
    PassEnd& operator=(const PassEnd&) = delete;
};

namespace {
// Store states handed out so far, by creation and by reset: a view from an earlier one (the store
// was shut down and made again, or reset by a test) can never match a later one.
std::atomic<uint64_t> gEras{0};
}  // namespace

PresetStore::PresetStore(FileReader reader, Clock::duration entryIdle)
    : initial_(std::make_shared<const SliceSet>()),
      era_(++gEras),
      fileReader_(reader ? reader : &readWholeFile),
      entryIdle_(entryIdle),
      createdReader_(fileReader_) {}

// Views that outlive the store hold an era no later store hands out, so they never look at the
// entries they keep. The process-wide store comes here only from shutdown(), with no thread of it
// left; a store of a caller's own waits for its threads.
PresetStore::~PresetStore() {
    stop();
    std::vector<std::thread> finished;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return liveWorkers_ == 0 && liveReaders_ == 0; });
        takeDoneReadersLocked(finished);
    }
    for (std::thread& t : finished) t.join();
}

void PresetStore::takeDoneReadersLocked(std::vector<std::thread>& out) {
    for (size_t i = 0; i < readers_.size();) {
        if (!readers_[i]->done) {
            ++i;
            continue;
        }
        out.push_back(std::move(readers_[i]->thread));
        readers_.erase(readers_.begin() + std::ptrdiff_t(i));
    }
}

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
    // The worker ends after its pass, a reader after its file; none is waited for beyond the bound.
    wake_.wait_until(lock, Clock::now() + kStopTimeout, [this] { return !running_ && liveReaders_ == 0; });
    const bool stillRunning = running_;
    std::vector<std::thread> finished, hung;
    takeDoneReadersLocked(finished);
    for (const auto& r : readers_) hung.push_back(std::move(r->thread));
    readers_.clear();
    if ((stillRunning && worker_.joinable()) || !hung.empty()) {
        detachedWorker_ = true;
        // A worker or reader is let go with its work still running in this library's code.
        pinThisModule();
    }
    std::thread worker = std::move(worker_);
    lock.unlock();
    for (std::thread& t : finished) t.join();
    for (std::thread& t : hung) t.detach();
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
    // Its first pass reads the file anyway (nothing is loaded yet), or takes what another entry
    // read of the same file: not a reload, which would read it again.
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

void PresetStore::refresh() {
    std::lock_guard<std::mutex> pass(passMutex_);
    const auto passEnd = std::make_shared<PassEnd>(this);

    struct Work {
        std::shared_ptr<PresetEntry> entry;
        bool forced;
    };
    std::vector<Work> work;
    std::vector<std::shared_ptr<PresetEntry>> dropped;  // released after the lock: they may hold large sets
    std::vector<std::thread> finished;
    FileReader reader;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const Clock::time_point now = Clock::now();
        work.reserve(entries_.size());
        for (size_t i = 0; i < entries_.size();) {
            const std::shared_ptr<PresetEntry>& e = entries_[i];
            // Views change their hold only under mutex_ (or let go of it as they are destroyed),
            // and a read in progress holds its entries: a count of one is the store's own.
            if (e.use_count() == 1 && now - e->lastAsked > entryIdle_) {
                e->dropped = true;
                dropped.push_back(std::move(entries_[i]));
                entries_.erase(entries_.begin() + std::ptrdiff_t(i));
                continue;
            }
            ++i;
            // An entry whose file is being read waits for that read; a reload it asks for
            // meanwhile stays asked for.
            if (e->reading) continue;
            work.push_back({e, e->reloadRequested});
            e->reloadRequested = false;
        }
        reloadRequested_ = false;
        reader = fileReader_;
        takeDoneReadersLocked(finished);
    }
    for (std::thread& t : finished) t.join();

    for (const Work& w : work) {
        try {
            refreshEntry(w.entry, w.forced, reader, passEnd);
        } catch (...) {
            // This entry keeps its published set and is tried again next pass; the others go on.
            std::lock_guard<std::mutex> lock(mutex_);
            w.entry->tried = true;
        }
    }
}

void PresetStore::refreshEntry(const std::shared_ptr<PresetEntry>& entry, bool forced, FileReader reader,
                               const std::shared_ptr<PassEnd>& pass) {
    const PresetChoice choice = choosePresetFile(entry->path, entry->memory);
    SliceSetHandle superseded;  // released after the lock, so a large set is not freed under it
    if (choice.path.empty() || choice.stamp == 0) {
        auto fresh = std::make_shared<SliceSet>();
        std::lock_guard<std::mutex> lock(mutex_);
        entry->tried = true;
        if (!forced && choice.path == entry->lastLoadedPath && choice.stamp == entry->lastLoadedStamp) return;
        publishLocked(*entry, choice.path, choice.stamp, std::string(), std::move(fresh), superseded);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!forced && choice.path == entry->lastLoadedPath && choice.stamp == entry->lastLoadedStamp) {
            entry->tried = true;
            return;
        }
    }

    const std::string identity = fileIdentity(choice.path);
    std::shared_ptr<FileRead> read;
    SliceSetHandle readBefore;  // the same file at the same stamp, already read for another entry
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& r : reads_) {
            if (r->identity != identity || r->stamp != choice.stamp) continue;
            r->waiting.push_back({entry, choice.path});
            entry->reading = true;
            return;
        }
        // "Reload Slices" asks for the file to be read again, whoever read it last.
        if (!forced) {
            for (const auto& e : entries_) {
                if (e != entry && e->settled && e->lastLoadedIdentity == identity && e->lastLoadedStamp == choice.stamp) {
                    readBefore = e->current;
                    break;
                }
            }
        }
        if (!readBefore) {
            read = std::make_shared<FileRead>();
            read->identity = identity;
            read->stamp = choice.stamp;
            read->path = choice.path;
            read->waiting.push_back({entry, choice.path});
            read->pass = pass;
            reads_.push_back(read);
            entry->reading = true;
            try {
                auto r = std::make_unique<Reader>();
                // Made under mutex_, so that the thread finds its record when it ends.
                r->thread = std::thread([this, read, reader] { readFile(read, reader, true); });
                ++liveReaders_;
                readers_.push_back(std::move(r));
                return;
            } catch (...) {
                // No thread: this pass reads the file itself.
            }
        }
    }
    if (read) {
        readFile(read, reader, false);
        return;
    }
    auto fresh = std::make_shared<SliceSet>(*readBefore);
    fresh->sourcePath = choice.path;
    fresh->generation = 0;
    std::lock_guard<std::mutex> lock(mutex_);
    entry->tried = true;
    publishLocked(*entry, choice.path, choice.stamp, identity, std::move(fresh), superseded);
}

void PresetStore::readFile(const std::shared_ptr<FileRead>& read, FileReader reader, bool onReaderThread) {
    try {
        readAndPublish(*read, reader);
    } catch (...) {
        // Out of memory: the entries still waiting keep their sets and are tried next pass.
        std::lock_guard<std::mutex> lock(mutex_);
        for (const FileRead::Waiter& w : read->waiting) {
            w.entry->reading = false;
            w.entry->tried = true;
        }
        read->waiting.clear();
        reads_.erase(std::remove(reads_.begin(), reads_.end(), read), reads_.end());
        wake_.notify_all();
    }
    // The pass is counted once this read is published; and before this thread says it is done,
    // after which the store may be gone.
    read->pass.reset();
    if (!onReaderThread) return;
    std::lock_guard<std::mutex> lock(mutex_);
    --liveReaders_;
    // Its record is gone when stop() gave up on it and let it go.
    const std::thread::id self = std::this_thread::get_id();
    for (const auto& r : readers_)
        if (r->thread.get_id() == self) r->done = true;
    wake_.notify_all();
}

void PresetStore::readAndPublish(FileRead& read, FileReader reader) {
    auto fresh = std::make_shared<SliceSet>();
    bool ok = false;
    try {
        std::string text;
        ok = reader(read.path, text, kMaxPresetFileBytes) && parseAdvancedOutput(text, *fresh);
    } catch (...) {
        ok = false;  // as a failed read: tried again next pass
    }
    // Every waiter but the first gets a set of its own: it carries its own path and generation.
    auto setFor = [&](size_t i, const std::string& path) {
        std::shared_ptr<SliceSet> set = i == 0 ? fresh : std::make_shared<SliceSet>(*fresh);
        set->sourcePath = path;
        return set;
    };
    // The sets of the entries waiting now are made without the lock (a large set takes a while to
    // copy). The read stays listed until it is published, so that a pass that meanwhile meets
    // another path to the same file joins it instead of reading the file again; such a late
    // waiter's set is made under the lock.
    std::vector<std::string> paths;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const FileRead::Waiter& w : read.waiting) paths.push_back(w.path);
    }
    std::vector<std::shared_ptr<SliceSet>> sets;
    for (size_t i = 0; ok && i < paths.size(); ++i) sets.push_back(setFor(i, paths[i]));

    std::vector<SliceSetHandle> superseded;  // released after the lock
    std::lock_guard<std::mutex> lock(mutex_);
    superseded.resize(read.waiting.size());
    for (size_t i = 0; i < read.waiting.size(); ++i) {
        const FileRead::Waiter& w = read.waiting[i];
        // On failure lastLoaded* stay untouched, so the next pass tries again.
        if (ok) publishLocked(*w.entry, w.path, read.stamp, read.identity, i < sets.size() ? sets[i] : setFor(i, w.path),
                              superseded[i]);
    }
    for (const FileRead::Waiter& w : read.waiting) {
        w.entry->reading = false;
        w.entry->tried = true;
        if (w.entry->reloadRequested) reloadRequested_ = true;
    }
    read.waiting.clear();
    reads_.erase(std::remove_if(reads_.begin(), reads_.end(), [&](const auto& r) { return r.get() == &read; }),
                 reads_.end());
    wake_.notify_all();
}

void PresetStore::publishLocked(PresetEntry& entry, const std::string& path, int64_t stamp, const std::string& identity,
                                std::shared_ptr<SliceSet> fresh, SliceSetHandle& superseded) {
    entry.lastLoadedPath = path;
    entry.lastLoadedStamp = stamp;
    entry.lastLoadedIdentity = identity;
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

void PresetStore::setFileReader(FileReader reader) {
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

int PresetStore::readerThreads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return liveReaders_;
}

bool PresetStore::resetToCreated(std::chrono::milliseconds timeout) {
    stop();
    std::unique_lock<std::mutex> lock(mutex_);
    if (!wake_.wait_for(lock, timeout, [this] { return liveWorkers_ == 0 && liveReaders_ == 0; })) return false;
    std::vector<std::thread> finished;
    takeDoneReadersLocked(finished);
    lock.unlock();
    for (std::thread& t : finished) t.join();
    lock.lock();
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
    reads_.clear();
    fileReader_ = createdReader_;
    return true;
}

}  // namespace fx
