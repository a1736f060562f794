#pragma once
// The one place in the process that holds the slice sets. A host runs many effect instances in one
// process, and each names its own preset file ("Preset File"; empty: discovery), so the store
// keeps one entry per requested path, each with its own stamp, snapshot and discovery memory. One
// worker thread refreshes every entry once a second, and at once when an entry is new or asks for
// a reload: it decides which file applies and, when its path or stamp changed (or a reload was
// asked for), hands the file to a reader thread, which reads it once for every entry whose path
// leads to it and publishes it as a new immutable snapshot of each entry whose content differs.
// Render threads only copy a shared handle and never wait for a disk.
//
// Generations come from one counter for the whole store, so a generation names one published set
// whichever entry published it: an instance that moves to another path sees a new generation
// exactly when it is shown other slices.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "slices/discovery.h"
#include "slices/slice_set.h"

namespace fx {

class PresetStore;
struct PresetEntry;  // one requested path; only the store sees inside (preset_store.cpp)

// One effect instance's hold on the store: the entry of the path it names and the set it was last
// shown. Its fields are the store's and change only under the store's lock, so a view may be used
// from any thread; it must outlive no call that uses it.
class PresetView {
public:
    PresetView() = default;
    PresetView(const PresetView&) = delete;
    PresetView& operator=(const PresetView&) = delete;

private:
    friend class PresetStore;
    std::shared_ptr<PresetEntry> entry_;  // null until the view names a path or takes a snapshot
    SliceSetHandle shown_;                // what the view was last given; null before that
    bool read_ = false;                   // shown_ is what a pass gave this view, not a stand-in
    uint64_t era_ = 0;                    // the store state the two fields belong to
};

class PresetStore {
public:
    using Clock = std::chrono::steady_clock;

    // Time between two passes when nobody asks for one: a saved preset shows up within it.
    static constexpr std::chrono::seconds kRefreshPeriod{1};
    // Longest stop() waits for the worker; a slower pass is left to finish on its own.
    static constexpr std::chrono::seconds kStopTimeout{3};
    // An entry that no view holds (its instances were deleted or name another file now) and that
    // nobody asked for during this long is dropped, so that a path nobody names any more costs no
    // refresh each second for the rest of the show. The pause keeps a quick switch back and forth
    // between two files from reading them again. An entry a view holds stays however long its
    // instance does not draw (a clip that is not playing): dropping it would make the instance
    // wait for a read again when its clip comes back.
    static constexpr std::chrono::seconds kEntryIdle{10};

    // How a pass reads a preset file (readWholeFile for the plugin); it may be called from several
    // of the store's threads at once.
    using FileReader = bool (*)(const std::string& path, std::string& out, size_t limit);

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

    // A store of a caller's own (the process-wide one reads with readWholeFile and drops after
    // kEntryIdle). Its destructor stops it and waits for every one of its threads.
    explicit PresetStore(FileReader reader, Clock::duration entryIdle = kEntryIdle);
    PresetStore(const PresetStore&) = delete;
    PresetStore& operator=(const PresetStore&) = delete;
    ~PresetStore();

    // Starts the worker unless the store is already started.
    void start();
    // Asks the worker to end and waits for it up to kStopTimeout.
    void stop();
    // Names the preset file `view` draws from (the effect's trimmed "Preset File" text; empty:
    // discovery). The same path again costs one comparison; a new one makes or joins that path's
    // entry, and a new entry wakes the worker for its first pass at once.
    void setPresetPath(PresetView& view, const std::string& path);
    // The next pass reads the file of the view's entry even if its path and stamp are unchanged.
    // Other entries are not read again for it.
    void requestReload(PresetView& view);
    // The set `view` draws now; never empty. That is its entry's snapshot once the entry has had
    // a pass that reached its file's content; until then (a new path, or a file that never read),
    // the set the view was shown before, so that naming another file never flashes an empty
    // frame. A view that named no path takes the discovery entry.
    // `read` (when given) tells whether that set is the outcome of a pass for this view: false for
    // a view whose entry has not yet been tried (read, found missing or failed to read) and that
    // was never shown a read set before. The set is then the empty stand-in, which a frame must
    // not draw as "no slices".
    SliceSetHandle snapshot(PresetView& view, bool* read = nullptr);
    // One refresh pass over every entry; run only by the worker. The files it has to read are
    // read on reader threads, one per file, so that a slow file (a share that stopped answering)
    // holds back only the entries that name it: the pass and every other entry go on.
    void refresh();

    // Observation for tests and tools; none of these changes what the store does.
    // Passes that reached their end (every entry refreshed, published, compared equal or failed,
    // the reads the pass started included).
    uint64_t passCount() const;
    // Waits until a pass count of at least `count`; false at the deadline.
    bool waitForPasses(uint64_t count, Clock::time_point deadline) const;
    // Waits until the set `view` draws has a generation other than `generation` and returns that
    // set, or the current one at the deadline.
    SliceSetHandle waitForGenerationChange(PresetView& view, int32_t generation, Clock::time_point deadline);
    // Entries held now.
    size_t entryCount() const;
    // Worker threads not yet ended, detached ones included.
    int workerThreads() const;
    // Reader threads not yet ended (files being read), detached ones included.
    int readerThreads() const;
private:
    // Tests reset the process-wide store between cases and give it a reader they hold back.
    friend struct PresetStoreProbe;
    // Replaces the file reader (null: the plain whole-file read).
    void setFileReader(FileReader reader);
    // Stops the store, waits up to `timeout` for every worker thread (detached ones included) to
    // end, and returns the store to its state at creation; views made before start afresh. False
    // when a worker is still alive.
    bool resetToCreated(std::chrono::milliseconds timeout);

    struct FileRead;  // one file being read at one stamp, and the entries waiting for it
    struct PassEnd;   // counts a pass once it and the reads it started are over
    struct Reader {   // a reader thread; joined once done, by the next pass or by stop()
        std::thread thread;
        bool done = false;
    };

    void workerLoop(uint64_t epoch);
    void refreshEntry(const std::shared_ptr<PresetEntry>& entry, bool forced, FileReader reader,
                      const std::shared_ptr<PassEnd>& pass);
    // Reads and parses the file, then publishes it for every entry waiting for it; never throws.
    void readFile(const std::shared_ptr<FileRead>& read, FileReader reader, bool onReaderThread);
    void readAndPublish(FileRead& read, FileReader reader);
    // Under mutex_: `fresh` (read from `path`, which led to `identity` at `stamp`) becomes the
    // entry's set, unless it holds what the entry already shows.
    void publishLocked(PresetEntry& entry, const std::string& path, int64_t stamp, const std::string& identity,
                       std::shared_ptr<SliceSet> fresh, SliceSetHandle& superseded);
    // Under mutex_: moves the finished readers' threads into `out`, to be joined without the lock.
    void takeDoneReadersLocked(std::vector<std::thread>& out);
    // View bookkeeping, under mutex_: a view of an earlier store state starts afresh; attach
    // makes or joins the entry of `path`.
    void syncViewLocked(PresetView& view) const;
    void attachLocked(PresetView& view, const std::string& path, Clock::time_point now);
    PresetEntry& entryOfLocked(PresetView& view, Clock::time_point now);
    SliceSetHandle shownLocked(PresetView& view) const;

    mutable std::mutex mutex_;
    mutable std::condition_variable wake_;  // always notified to all: waiters wait for different things
    std::thread worker_;
    bool running_ = false;
    bool stopRequested_ = false;
    bool started_ = false;
    SliceSetHandle initial_;  // the empty set of generation 0 that a view starts with
    std::vector<std::shared_ptr<PresetEntry>> entries_;  // one per requested path, in order of request
    bool reloadRequested_ = false;  // some entry is new or asks for a reload: the next pass runs at once
    int32_t generationCounter_ = 1;  // the last generation given out, by any entry
    uint64_t era_ = 0;  // changes at creation and reset: views of an earlier state start afresh

    // Each start() makes a new worker epoch; a worker left running by a timed-out stop() ends on
    // its own when it sees that a newer worker has taken over, instead of running beside it.
    uint64_t epoch_ = 0;
    int liveWorkers_ = 0;  // worker threads not yet ended, detached ones included
    bool detachedWorker_ = false;  // some worker or reader was ever detached: the store must outlive it
    std::vector<std::shared_ptr<FileRead>> reads_;  // files being read now
    std::vector<std::unique_ptr<Reader>> readers_;  // reader threads not yet joined
    int liveReaders_ = 0;          // reader threads not yet ended, detached ones included
    FileReader fileReader_;        // read by the worker at each pass; guarded by mutex_
    const Clock::duration entryIdle_;
    const FileReader createdReader_;  // what resetToCreated returns to
    uint64_t passCount_ = 0;

    // Passes never overlap, even when a slow pass of a superseded worker is still running: the
    // discovery memories belong to one pass at a time. Reads may outlast their pass; an entry
    // has at most one read at a time, and later passes leave it alone until that read is over.
    std::mutex passMutex_;
};

}  // namespace fx
