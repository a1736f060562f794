// Several effect instances on one preset store, as a host runs them in one process: each instance
// names its own "Preset File" (or none: discovery) through its own view, and frames of all of
// them interleave on the render thread. With the real worker and reader threads and real files in
// a temporary home folder, on stores of the tests' own, each made with a reader that counts every
// read of a preset file (and holds the reads of "slow" files).
//
// Sections: the counting reader and the instances' fixture; each instance's own slices, saves,
// reloads and switches; entries dropped and fresh views; how files are read (one read per file,
// slow files apart).
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "slices/file_system.h"
#include "slices/preset_store.h"
#include "tests/slices/home_folder.h"
#include "tests/slices/reader_test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fx::test::HomeFolder;
using fx::test::namedSlicePreset;
using Clock = fx::PresetStore::Clock;

constexpr auto kDeadline = 5s;
// Frames are drawn at about this pace; each frame runs every instance once.
constexpr auto kFramePause = 5ms;

// Reads of every file by the store's passes (discovery's own look at the set-up file is not a
// store read and is not counted). A read of a path that contains "slow" is held until the test
// opens the gate: a file on a share that stopped answering.
struct ReadCounter {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, int> reads;
    bool slowEntered = false;
    bool slowOpen = false;

    static ReadCounter& get() {
        static ReadCounter counter;
        return counter;
    }
    static bool countedRead(const std::string& path, std::string& out, size_t limit) {
        {
            ReadCounter& c = get();
            std::unique_lock<std::mutex> lock(c.mutex);
            ++c.reads[path];
            if (path.find("slow") != std::string::npos) {
                c.slowEntered = true;
                c.changed.notify_all();
                c.changed.wait(lock, [&] { return c.slowOpen; });
            }
        }
        return fx::readWholeFile(path, out, limit);
    }
    int of(const fs::path& p) {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = reads.find(p.string());
        return it == reads.end() ? 0 : it->second;
    }
    int total() {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (const auto& [path, count] : reads) n += count;
        return n;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex);
        reads.clear();
        slowEntered = false;
        slowOpen = false;
    }
    bool waitSlowEntered() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kDeadline, [&] { return slowEntered; });
    }
    void openSlow() {
        std::lock_guard<std::mutex> lock(mutex);
        slowOpen = true;
        changed.notify_all();
    }
};

// One effect instance: its "Preset File" text, its view, and what it drew last.
struct Instance {
    std::string path;
    fs::path expected;  // the file whose slices it must draw
    std::unique_ptr<fx::PresetView> view = std::make_unique<fx::PresetView>();
    fx::SliceSetHandle drawn;
    // Names `file` in "Preset File", and expects its slices.
    void use(const fs::path& file) {
        path = file.string();
        expected = file;
    }
};

class PresetStoreInstances : public ::testing::Test {
protected:
    void SetUp() override {
        ReadCounter::get().clear();
        a = HomeFolder::put(home.path() / "a.xml", namedSlicePreset("a", 0), 100);
        b = HomeFolder::put(home.path() / "b.xml", namedSlicePreset("b", 300), 100);
        setup = HomeFolder::put(home.setupFile(), namedSlicePreset("AdvancedOutput", 600), 100);
    }
    // A fresh store (the previous one stops and waits for its threads), reads counted afresh.
    void newStore(Clock::duration entryIdle = fx::PresetStore::kEntryIdle) {
        store.reset();
        ReadCounter::get().clear();
        store = std::make_unique<fx::PresetStore>(&ReadCounter::countedRead, entryIdle);
    }

    // What the effect does for each instance every frame.
    void frame(Instance& in) {
        store->start();
        store->setPresetPath(*in.view, in.path);
        in.drawn = store->snapshot(*in.view);
    }
    void frameAll(std::vector<Instance>& all) {
        for (Instance& in : all) frame(in);
        std::this_thread::sleep_for(kFramePause);
    }
    static bool ownSlices(const Instance& in) {
        return in.drawn && in.drawn->sourcePath == in.expected.string() && in.drawn->slices.size() == 1 &&
               in.drawn->slices[0].name == in.expected.stem().string();
    }
    // Interleaved frames until every instance draws its own slices; false at the deadline.
    bool framesUntilEachDrawsItsOwn(std::vector<Instance>& all) {
        const auto until = Clock::now() + kDeadline;
        while (Clock::now() < until) {
            frameAll(all);
            bool all_own = true;
            for (const Instance& in : all) all_own = all_own && ownSlices(in);
            if (all_own) return true;
        }
        return false;
    }
    // Interleaved frames for `span`, each checked: every instance draws its own slices, and the
    // same set (handle) as at the start.
    void framesKeepingEachOnItsOwn(std::vector<Instance>& all, Clock::duration span) {
        std::vector<fx::SliceSetHandle> first;
        for (const Instance& in : all) first.push_back(in.drawn);
        const auto until = Clock::now() + span;
        int frames = 0;
        while (Clock::now() < until) {
            frameAll(all);
            ++frames;
            for (size_t i = 0; i < all.size(); ++i) {
                ASSERT_TRUE(ownSlices(all[i])) << "instance " << i << " frame " << frames << " draws "
                                               << all[i].drawn->sourcePath;
                ASSERT_EQ(all[i].drawn, first[i]) << "instance " << i << " frame " << frames;
            }
        }
    }

    HomeFolder home;  // outlives the store, whose threads look into it
    fs::path a, b, setup;
    std::unique_ptr<fx::PresetStore> store = std::make_unique<fx::PresetStore>(&ReadCounter::countedRead);
};

// Different and equal paths among two and three instances. Each draws its own file's slices on
// every frame, and each file is read exactly once however many frames run and however many
// instances name it: one refresh per file, nothing more.
TEST_F(PresetStoreInstances, EachDrawsItsOwnSlicesAndEachFileIsReadOnce) {
    struct Case {
        const char* what;
        std::vector<const char*> names;  // per instance: "a", "b", or "" (discovery: the set-up file)
    };
    const Case cases[] = {
        {"two files", {"a", "b"}},
        {"a file and discovery", {"a", ""}},
        {"discovery and a file", {"", "b"}},
        {"two equal paths", {"a", "a"}},
        {"three, two equal", {"a", "b", "a"}},
        {"three different", {"b", "", "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        newStore();
        std::vector<Instance> all(c.names.size());
        std::map<std::string, int> users;
        for (size_t i = 0; i < all.size(); ++i) {
            const std::string n = c.names[i];
            all[i].path = n.empty() ? "" : (n == "a" ? a : b).string();
            all[i].expected = n.empty() ? setup : (n == "a" ? a : b);
            ++users[all[i].expected.string()];
        }
        ASSERT_TRUE(framesUntilEachDrawsItsOwn(all));
        EXPECT_EQ(store->entryCount(), users.size()) << "one entry per requested path";
        // Long enough for two periodic passes: unchanged files are not read again.
        framesKeepingEachOnItsOwn(all, 2 * fx::PresetStore::kRefreshPeriod + 300ms);
        for (const auto& [file, count] : users) EXPECT_EQ(ReadCounter::get().of(file), 1) << file;
        // Different files, different generations: the geometry of an instance that moves from
        // one to the other sees the change.
        for (size_t i = 0; i < all.size(); ++i)
            for (size_t k = 0; k < all.size(); ++k)
                if (all[i].expected != all[k].expected) {
                    EXPECT_NE(all[i].drawn->generation, all[k].drawn->generation);
                }
    }
}

// A saved file is read again once, for its entry only, and only the instances that name it get a
// new set; "Reload Slices" of one instance reads that instance's file only.
TEST_F(PresetStoreInstances, ASaveOrAReloadTouchesOnlyItsOwnPath) {
    std::vector<Instance> all(3);
    all[0].use(a);
    all[1].use(b);
    all[2].use(a);
    ASSERT_TRUE(framesUntilEachDrawsItsOwn(all));
    const fx::SliceSetHandle firstA = all[0].drawn, firstB = all[1].drawn;
    EXPECT_EQ(all[2].drawn, firstA) << "equal paths share one set";

    // b saved with a moved slice: read once, published for b's instance only.
    HomeFolder::put(b, namedSlicePreset("b", 350), 200);
    const auto until = Clock::now() + kDeadline;
    while (Clock::now() < until && all[1].drawn == firstB) frameAll(all);
    ASSERT_NE(all[1].drawn, firstB);
    EXPECT_EQ(all[1].drawn->slices.at(0).points[0], 350.0f);
    EXPECT_GT(all[1].drawn->generation, firstB->generation);
    EXPECT_EQ(all[0].drawn, firstA);
    EXPECT_EQ(all[2].drawn, firstA);
    framesKeepingEachOnItsOwn(all, fx::PresetStore::kRefreshPeriod + 300ms);
    EXPECT_EQ(ReadCounter::get().of(a), 1);
    EXPECT_EQ(ReadCounter::get().of(b), 2);

    // "Reload Slices" on instance 1 (b): b is read again at once, a is not.
    const uint64_t passes = store->passCount();
    store->requestReload(*all[1].view);
    ASSERT_TRUE(store->waitForPasses(passes + 1, Clock::now() + kDeadline));
    EXPECT_EQ(ReadCounter::get().of(b), 3);
    EXPECT_EQ(ReadCounter::get().of(a), 1);
    // And on instance 2 (a, shared with instance 0): a once more, b not.
    store->requestReload(*all[2].view);
    ASSERT_TRUE(store->waitForPasses(passes + 2, Clock::now() + kDeadline));
    EXPECT_EQ(ReadCounter::get().of(a), 2);
    EXPECT_EQ(ReadCounter::get().of(b), 3);
    frameAll(all);
    EXPECT_EQ(all[0].drawn, firstA) << "same content read again: nothing published";
}

// An instance that switches its "Preset File" keeps drawing what it drew until the new file has
// been read, never an empty frame or another instance's slices; switching back to a path that is
// still held costs no read at all.
TEST_F(PresetStoreInstances, SwitchingPathsShowsNothingForeign) {
    std::vector<Instance> all(2);
    all[0].use(a);
    all[1].use(b);
    ASSERT_TRUE(framesUntilEachDrawsItsOwn(all));

    // A third file: until the worker has read it, instance 0 goes on drawing a.
    const fs::path c = HomeFolder::put(home.path() / "c.xml", namedSlicePreset("c", 900), 100);
    all[0].use(c);
    const auto until = Clock::now() + kDeadline;
    int frames = 0;
    while (Clock::now() < until && !ownSlices(all[0])) {
        frameAll(all);
        ++frames;
        const std::string shown = all[0].drawn->sourcePath;
        ASSERT_TRUE(shown == a.string() || shown == c.string()) << "frame " << frames << ": " << shown;
        ASSERT_TRUE(ownSlices(all[1]));
    }
    ASSERT_TRUE(ownSlices(all[0]));

    all[0].use(a);
    frameAll(all);
    EXPECT_TRUE(ownSlices(all[0])) << "a is still held: shown at once";
    EXPECT_EQ(ReadCounter::get().of(a), 1);
    EXPECT_EQ(ReadCounter::get().of(c), 1);
}

// An entry is dropped only when no instance holds it any more and the idle time has passed; an
// instance that merely stops drawing (its clip is off) keeps its entry however long it pauses.
// An instance made afterwards for a dropped path is told its set is not read yet until the new
// entry's first pass, so it never draws the empty stand-in as "no slices".
TEST_F(PresetStoreInstances, EntriesAreDroppedOnlyWhenNoInstanceHoldsThem) {
    newStore(300ms);
    std::vector<Instance> all(2);
    all[0].use(a);
    all[1].use(b);
    ASSERT_TRUE(framesUntilEachDrawsItsOwn(all));
    ASSERT_EQ(store->entryCount(), 2u);

    // Instance 1 stops drawing for several idle times while instance 0 goes on.
    std::vector<Instance> drawing(1);
    drawing[0] = std::move(all[0]);
    framesKeepingEachOnItsOwn(drawing, 1500ms);
    EXPECT_EQ(store->entryCount(), 2u) << "a paused instance lost its entry";
    Instance& paused = all[1];
    const fx::SliceSetHandle beforePause = paused.drawn;
    bool read = false;
    frame(paused);
    EXPECT_EQ(store->snapshot(*paused.view, &read), beforePause);
    EXPECT_TRUE(read);

    // Instance 1 is deleted: its entry goes after the idle time, and b is no longer read.
    paused.view.reset();
    const auto until = Clock::now() + kDeadline;
    while (Clock::now() < until && store->entryCount() != 1) frameAll(drawing);
    ASSERT_EQ(store->entryCount(), 1u);
    HomeFolder::put(b, namedSlicePreset("b", 333), 300);
    ASSERT_TRUE(store->waitForPasses(store->passCount() + 2, Clock::now() + kDeadline));
    EXPECT_EQ(ReadCounter::get().of(b), 1);

    // A new instance on b: not read until the new entry's first pass, then b's new slices.
    Instance fresh;
    fresh.use(b);
    int unread = 0;
    const auto until2 = Clock::now() + kDeadline;
    for (;;) {
        frame(fresh);
        store->snapshot(*fresh.view, &read);
        if (read) break;
        ++unread;
        EXPECT_EQ(fresh.drawn->generation, 0) << "an unread set is the empty stand-in";
        ASSERT_LT(Clock::now(), until2);
        std::this_thread::sleep_for(kFramePause);
    }
    EXPECT_TRUE(ownSlices(fresh));
    EXPECT_EQ(fresh.drawn->slices.at(0).points[0], 333.0f);
    EXPECT_EQ(ReadCounter::get().of(b), 2);
    EXPECT_EQ(ReadCounter::get().of(a), 1);
}

// A view is "read" once its entry has been tried, whatever the outcome: the file's slices, an
// empty set for a missing file (the full frame), the stand-in kept for a file that does not parse.
// Before the worker's first pass it is not.
TEST_F(PresetStoreInstances, AFreshViewIsReadOnceItsEntryWasTried) {
    const fs::path broken = HomeFolder::put(home.path() / "broken.xml", "<ScreenSetup><screens", 100);
    struct Case {
        const char* what;
        fs::path file;
        size_t slices;
    } cases[] = {
        {"a good file", a, 1},
        {"a missing file", home.path() / "missing.xml", 0},
        {"a file that does not parse", broken, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        newStore();
        fx::PresetView view;
        bool read = true;
        store->setPresetPath(view, c.file.string());
        EXPECT_EQ(store->snapshot(view, &read)->generation, 0);
        EXPECT_FALSE(read) << "no pass has run";
        store->start();
        const auto until = Clock::now() + kDeadline;
        fx::SliceSetHandle s;
        do {
            std::this_thread::sleep_for(kFramePause);
            s = store->snapshot(view, &read);
        } while (!read && Clock::now() < until);
        ASSERT_TRUE(read);
        EXPECT_EQ(s->slices.size(), c.slices);
    }
}

// Instances on several render threads at once, as hosts with one GL thread per output do: each
// still draws its own slices on every frame.
TEST_F(PresetStoreInstances, InstancesOnSeveralThreads) {
    std::vector<Instance> all(3);
    all[0].use(a);
    all[1].use(b);
    all[2].path = "";
    all[2].expected = setup;
    ASSERT_TRUE(framesUntilEachDrawsItsOwn(all));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (Instance& in : all) {
        threads.emplace_back([&] {
            const auto until = Clock::now() + 1500ms;
            while (Clock::now() < until) {
                frame(in);
                if (!ownSlices(in)) ++wrong;
                if (&in == &all[0]) store->requestReload(*in.view);
                std::this_thread::sleep_for(1ms);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(ReadCounter::get().of(b), 1);
}

// ---- how files are read: one read per file, slow files apart ----

// The set `v` draws once it differs from generation `from`; the current one at the deadline.
fx::SliceSetHandle waitChange(fx::PresetStore& store, Instance& v, int32_t from) {
    store.setPresetPath(*v.view, v.path);
    return store.waitForGenerationChange(*v.view, from, Clock::now() + kDeadline);
}

// Entries whose paths lead to one file, in each of the ways a host's paths can: spelled with "./",
// "..", or a doubled separator, a symbolic link, a hard link, and the discovery entry finding the
// set-up file that another instance names outright. The file is read once for all of them, and
// once more for all of them when it is saved; each entry's set carries its own path.
TEST(PresetStoreReads, OneReadPerFileHoweverManyPathsLeadToIt) {
    HomeFolder home;
    const fs::path file = HomeFolder::put(home.path() / "shows" / "a.xml", namedSlicePreset("a", 0), 100);
    fs::create_directories(home.path() / "shows" / "sub");
    fs::create_symlink(file, home.path() / "link.xml");
    fs::create_hard_link(file, home.path() / "hard.xml");
    const fs::path setup = HomeFolder::put(home.setupFile(), namedSlicePreset("setup", 0), 100);
    const std::string dir = (home.path() / "shows").string();
    struct Case {
        const char* what;
        fs::path saved;                  // the file itself
        std::vector<std::string> paths;  // "Preset File" of each instance; "" is discovery
    } cases[] = {
        {"spellings of one path", file, {file.string(), dir + "/./a.xml", dir + "/sub/../a.xml", dir + "//a.xml"}},
        {"a symbolic link and its file", file, {(home.path() / "link.xml").string(), file.string()}},
        {"a hard link and its file", file, {file.string(), (home.path() / "hard.xml").string()}},
        {"discovery and the set-up file named outright", setup, {"", setup.string()}},
    };
    int seconds = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReadCounter::get().clear();
        fx::PresetStore store(&ReadCounter::countedRead);
        std::vector<Instance> viewers(c.paths.size());
        for (size_t i = 0; i < viewers.size(); ++i) {
            viewers[i].path = c.paths[i];
            store.setPresetPath(*viewers[i].view, viewers[i].path);
        }
        store.start();
        std::vector<int32_t> generations;
        for (Instance& v : viewers) {
            const fx::SliceSetHandle s = waitChange(store, v, 0);
            ASSERT_EQ(s->slices.size(), 1u) << v.path;
            EXPECT_EQ(s->sourcePath, v.path.empty() ? setup.string() : v.path);
            generations.push_back(s->generation);
        }
        EXPECT_EQ(ReadCounter::get().total(), 1);

        // Saved with the slice moved somewhere it never was: one more read, and every instance
        // sees the move.
        const int moved = ++seconds;
        HomeFolder::put(c.saved, namedSlicePreset(c.saved == setup ? "setup" : "a", moved), moved);
        for (size_t i = 0; i < viewers.size(); ++i) {
            const fx::SliceSetHandle s = waitChange(store, viewers[i], generations[i]);
            ASSERT_EQ(s->slices.size(), 1u);
            EXPECT_EQ(s->slices[0].points[0], float(moved)) << viewers[i].path;
        }
        EXPECT_EQ(ReadCounter::get().total(), 2);
    }
}

// A read that hangs holds back only the entries of its file: other files are read, saved files
// are read again and new paths are read while it hangs; once it returns, its entry gets its set.
TEST(PresetStoreReads, ASlowReadHoldsBackOnlyItsOwnFile) {
    HomeFolder home;
    ReadCounter::get().clear();
    const fs::path slow = HomeFolder::put(home.path() / "slow.xml", namedSlicePreset("slow", 0), 100);
    const fs::path fast = HomeFolder::put(home.path() / "fast.xml", namedSlicePreset("fast", 0), 100);
    const fs::path later = HomeFolder::put(home.path() / "later.xml", namedSlicePreset("later", 0), 100);
    fx::PresetStore store(&ReadCounter::countedRead);
    Instance onSlow, onFast, onSlowToo, onLater;
    onSlow.use(slow);
    onFast.use(fast);
    onSlowToo.use(slow);
    onLater.use(later);
    store.setPresetPath(*onSlow.view, onSlow.path);  // first in the store's order
    store.setPresetPath(*onFast.view, onFast.path);
    store.start();
    ASSERT_TRUE(ReadCounter::get().waitSlowEntered());

    const fx::SliceSetHandle first = waitChange(store, onFast, 0);
    ASSERT_EQ(first->slices.size(), 1u) << "the fast file waited for the slow one";
    HomeFolder::put(fast, namedSlicePreset("fast", 70), 200);
    const fx::SliceSetHandle saved = waitChange(store, onFast, first->generation);
    ASSERT_EQ(saved->slices.size(), 1u);
    EXPECT_EQ(saved->slices[0].points[0], 70.0f) << "a save waited for the slow file";
    EXPECT_EQ(waitChange(store, onLater, 0)->slices.size(), 1u) << "a new path waited for the slow file";

    // Still hanging: its instances are not read yet, and a second instance on it waits for the
    // same read rather than starting another.
    bool read = true;
    EXPECT_EQ(store.snapshot(*onSlow.view, &read)->generation, 0);
    EXPECT_FALSE(read);
    store.setPresetPath(*onSlowToo.view, onSlowToo.path);
    const int readsBefore = ReadCounter::get().total();

    ReadCounter::get().openSlow();
    const fx::SliceSetHandle got = waitChange(store, onSlow, 0);
    ASSERT_EQ(got->slices.size(), 1u);
    EXPECT_EQ(got->slices[0].name, "slow");
    EXPECT_EQ(waitChange(store, onSlowToo, 0), got);
    EXPECT_EQ(ReadCounter::get().total(), readsBefore) << "the slow file was read twice";
}

}  // namespace
