// Several effect instances on one preset store, as a host runs them in one process: each instance
// names its own "Preset File" (or none: discovery) through its own view, and frames of all of
// them interleave on the render thread. With the real worker and reader threads and real files in
// a temporary home folder, on stores of the tests' own, each made with a reader that counts every
// read of a preset file.
#include <gtest/gtest.h>

#include <atomic>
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
using Clock = fx::PresetStore::Clock;

constexpr auto kDeadline = 5s;
// Frames are drawn at about this pace; each frame runs every instance once.
constexpr auto kFramePause = 5ms;

// A preset of one slice whose name says which file it came from, at x = `x`.
std::string preset(const std::string& name, int x) {
    const std::string a = std::to_string(x), b = std::to_string(x + 100);
    return "<ScreenSetup><CurrentCompositionTextureSize width=\"1920\" height=\"1080\"/><screens><Screen><layers>" +
           fx::test::layer("Slice", fx::test::common(name) + fx::test::rect({a.c_str(), "0", b.c_str(), "0", b.c_str(), "50", a.c_str(), "50"})) +
           "</layers></Screen></screens></ScreenSetup>\n";
}

// Reads of every file by the store's passes (discovery's own look at the set-up file is not a
// store read and is not counted).
struct ReadCounter {
    std::mutex mutex;
    std::map<std::string, int> reads;

    static ReadCounter& get() {
        static ReadCounter counter;
        return counter;
    }
    static bool countedRead(const std::string& path, std::string& out, size_t limit) {
        {
            ReadCounter& c = get();
            std::lock_guard<std::mutex> lock(c.mutex);
            ++c.reads[path];
        }
        return fx::readWholeFile(path, out, limit);
    }
    int of(const fs::path& p) {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = reads.find(p.string());
        return it == reads.end() ? 0 : it->second;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex);
        reads.clear();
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
        a = HomeFolder::put(home.path() / "a.xml", preset("a", 0), 100);
        b = HomeFolder::put(home.path() / "b.xml", preset("b", 300), 100);
        setup = HomeFolder::put(home.setupFile(), preset("AdvancedOutput", 600), 100);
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
    HomeFolder::put(b, preset("b", 350), 200);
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
    const fs::path c = HomeFolder::put(home.path() / "c.xml", preset("c", 900), 100);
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
    HomeFolder::put(b, preset("b", 333), 300);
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

}  // namespace
