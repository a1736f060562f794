// The preset store with its real worker thread, real files in temporary folders and HOME set.
// Tests wait on the store's generation or pass count with a deadline, never on a fixed sleep.
#include "slices/preset_store.h"
#include "tests/support/preset_store_probe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "slices/file_system.h"
#include "tests/slices/home_folder.h"
#include "tests/slices/reader_test_util.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fx::test::HomeFolder;
using Clock = fx::PresetStore::Clock;

// Long enough for a periodic pass (1 s) plus a loaded machine; waits end as soon as the
// condition holds.
constexpr auto kPassDeadline = 5s;

std::string preset(float x, const std::string& name = "A", float width = 1920) {
    const std::string xs = std::to_string(x);
    return "<ScreenSetup><CurrentCompositionTextureSize width=\"" + std::to_string(width) +
           "\" height=\"1080\"/><screens><Screen><layers>" +
           fx::test::layer("Slice", fx::test::common(name) + fx::test::rect({xs.c_str(), "0", "100", "0", "100", "50"})) +
           "</layers></Screen></screens></ScreenSetup>\n";
}

class PresetStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fx::PresetStoreProbe::reset(store, 10s)); }
    void TearDown() override { EXPECT_TRUE(fx::PresetStoreProbe::reset(store, 10s)); }

    fx::SliceSetHandle waitForChange(int32_t generation) {
        return store.waitForGenerationChange(view, generation, Clock::now() + kPassDeadline);
    }
    // Waits for two more passes: the second surely started after anything done before the call.
    void waitForFreshPass() {
        const uint64_t now = store.passCount();
        ASSERT_TRUE(store.waitForPasses(now + 2, Clock::now() + 2 * kPassDeadline));
    }

    HomeFolder home;  // HOME is set before any worker starts and restored after it ends
    fx::PresetStore& store = fx::PresetStore::instance();
    fx::PresetView view;  // one effect instance's hold on the store
};

TEST_F(PresetStoreTest, BeforeAnyPresetTheInitialEmptySet) {
    const fx::SliceSetHandle s = store.snapshot(view);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->generation, 0);
    EXPECT_TRUE(s->slices.empty());
    EXPECT_EQ(s->sourcePath, "");
    store.start();
    waitForFreshPass();
    EXPECT_EQ(store.snapshot(view)->generation, 0) << "nothing anywhere publishes nothing";
    EXPECT_EQ(store.snapshot(view), s);
}

TEST_F(PresetStoreTest, FirstPublicationOfTheRealSetupIsGeneration2) {
    FX_REQUIRE_FIXTURES();
    HomeFolder::put(home.setupFile(), fx::test::readFile(fx::test::fixturesDir() / "prefs_presetfile_only_arena7_13.xml"), 200);
    const fs::path faces = HomeFolder::put(home.presetFolder() / "2 Faces.xml",
                                           fx::test::readFile(fx::test::fixturesDir() / "arena7_13_4screens_polygons_disabled.xml"), 100);
    store.start();
    const fx::SliceSetHandle s = waitForChange(0);
    EXPECT_EQ(s->generation, 2);
    EXPECT_EQ(s->sourcePath, faces.string());
    EXPECT_EQ(s->slices.size(), 38u);
    EXPECT_EQ(s->screenCount, 4);
}

TEST_F(PresetStoreTest, SavesAreSeenByThePeriodicPass) {
    const fs::path file = HomeFolder::put(home.setupFile(), preset(0), 100);
    store.start();
    const fx::SliceSetHandle first = waitForChange(0);
    ASSERT_EQ(first->generation, 2);

    // Saved again with the same content: read, equal, nothing published.
    HomeFolder::put(file, preset(0), 101);
    waitForFreshPass();
    EXPECT_EQ(store.snapshot(view), first);

    // One corner moved: a new generation, without anybody asking.
    HomeFolder::put(file, preset(7), 102);
    const fx::SliceSetHandle moved = waitForChange(2);
    EXPECT_EQ(moved->generation, 3);
    ASSERT_EQ(moved->slices.size(), 1u);
    EXPECT_EQ(moved->slices[0].points[0], 7.0f);
    EXPECT_EQ(first->slices[0].points[0], 0.0f) << "the old snapshot is unchanged";
}

TEST_F(PresetStoreTest, ReloadReadsTheFileEvenWithAnUnchangedStamp) {
    const fs::path file = HomeFolder::put(home.setupFile(), preset(0), 100);
    store.start();
    ASSERT_EQ(waitForChange(0)->generation, 2);

    // Unchanged file, reload: a pass runs at once and publishes nothing.
    uint64_t passes = store.passCount();
    store.requestReload(view);
    ASSERT_TRUE(store.waitForPasses(passes + 2, Clock::now() + kPassDeadline));
    EXPECT_EQ(store.snapshot(view)->generation, 2);

    // New content under the old stamp: a plain pass does not read it, a reload does.
    HomeFolder::put(file, preset(5), 100);
    waitForFreshPass();
    EXPECT_EQ(store.snapshot(view)->generation, 2);
    store.requestReload(view);
    const fx::SliceSetHandle reloaded = waitForChange(2);
    EXPECT_EQ(reloaded->generation, 3);
    EXPECT_EQ(reloaded->slices.at(0).points[0], 5.0f);
}

TEST_F(PresetStoreTest, DeletedFileGivesAnEmptySetAndABrokenFileKeepsTheOld) {
    const fs::path file = HomeFolder::put(home.path() / "show.xml", preset(0), 100);
    store.setPresetPath(view, file.string());
    store.start();
    const fx::SliceSetHandle good = waitForChange(0);
    ASSERT_EQ(good->generation, 2);

    // Truncated before its ScreenSetup: unparsable, the old set stays.
    HomeFolder::put(file, preset(9).substr(0, 12), 101);
    store.requestReload(view);
    waitForFreshPass();
    EXPECT_EQ(store.snapshot(view), good);

    fs::remove(file);
    const fx::SliceSetHandle gone = waitForChange(2);
    EXPECT_EQ(gone->generation, 3);
    EXPECT_TRUE(gone->slices.empty());
    EXPECT_EQ(gone->sourcePath, "");
}

TEST_F(PresetStoreTest, PresetFileParameter) {
    const fs::path discovered = HomeFolder::put(home.setupFile(), preset(1), 100);
    const fs::path named = HomeFolder::put(home.path() / "named.xml", preset(2), 100);
    store.setPresetPath(view, named.string());
    store.start();
    ASSERT_EQ(waitForChange(0)->sourcePath, named.string());

    // The same text every frame: no reload. New content under the old stamp shows that no pass
    // read the file.
    HomeFolder::put(named, preset(3), 100);
    const uint64_t passes = store.passCount();
    while (store.passCount() < passes + 2) {
        store.setPresetPath(view, named.string());
        std::this_thread::yield();
    }
    EXPECT_EQ(store.snapshot(view)->generation, 2);

    // A file that does not exist: the slices vanish.
    store.setPresetPath(view, (home.path() / "missing.xml").string());
    const fx::SliceSetHandle missing = waitForChange(2);
    EXPECT_EQ(missing->generation, 3);
    EXPECT_TRUE(missing->slices.empty());

    // Cleared: back to the discovered file.
    store.setPresetPath(view, "");
    const fx::SliceSetHandle back = waitForChange(3);
    EXPECT_EQ(back->generation, 4);
    EXPECT_EQ(back->sourcePath, discovered.string());
}

TEST_F(PresetStoreTest, StartTwiceMakesOneWorkerAndRestartKeepsTheSet) {
    HomeFolder::put(home.setupFile(), preset(0), 100);
    store.start();
    store.start();
    EXPECT_EQ(store.workerThreads(), 1);
    const fx::SliceSetHandle first = waitForChange(0);
    ASSERT_EQ(first->generation, 2);

    store.stop();
    EXPECT_EQ(store.workerThreads(), 0);
    store.stop();
    EXPECT_EQ(store.snapshot(view), first);

    store.start();
    EXPECT_EQ(store.workerThreads(), 1);
    waitForFreshPass();
    EXPECT_EQ(store.snapshot(view), first) << "unchanged file after a restart: nothing new";
}

// A file reader that holds every pass at its read until the test opens the gate: a preset on a
// share that stopped answering.
struct ReadGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;

    static ReadGate& get() {
        static ReadGate gate;
        return gate;
    }
    static bool heldRead(const std::string& path, std::string& out, size_t limit) {
        ReadGate& g = get();
        {
            std::unique_lock<std::mutex> lock(g.mutex);
            g.entered = true;
            g.changed.notify_all();
            g.changed.wait(lock, [&] { return g.open; });
        }
        return fx::readWholeFile(path, out, limit);
    }
    bool waitEntered() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kPassDeadline, [&] { return entered; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
};

TEST_F(PresetStoreTest, StopReturnsWithinItsBoundWhileAPassHangs) {
    const fs::path file = HomeFolder::put(home.path() / "slow.xml", preset(0), 100);
    fx::PresetStoreProbe::setFileReader(store, &ReadGate::heldRead);
    store.setPresetPath(view, file.string());
    store.start();
    ASSERT_TRUE(ReadGate::get().waitEntered());

    const auto before = Clock::now();
    store.stop();
    const auto took = Clock::now() - before;
    EXPECT_GE(took, 2900ms);
    EXPECT_LT(took, 4500ms);
    EXPECT_EQ(store.workerThreads(), 0) << "the worker does not wait for a read";
    EXPECT_EQ(store.readerThreads(), 1) << "the hung read is left to finish on its own";

    // Restarted while the old read still hangs: once it ends, only the new worker remains.
    store.setPresetPath(view, "");
    store.start();
    EXPECT_EQ(store.workerThreads(), 1);
    ReadGate::get().release();
    const auto until = Clock::now() + kPassDeadline;
    while (store.readerThreads() != 0 && Clock::now() < until) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(store.readerThreads(), 0);
    EXPECT_EQ(store.workerThreads(), 1);
}

// A preset named by "Preset File" that is a pipe: the pass refuses it at once instead of
// blocking the worker until somebody writes, so passes go on and stop() ends the worker at once.
TEST_F(PresetStoreTest, APipeAsPresetFileNeverHoldsTheWorker) {
    const fs::path good = HomeFolder::put(home.path() / "good.xml", preset(5), 100);
    store.setPresetPath(view, good.string());
    store.start();
    const fx::SliceSetHandle first = waitForChange(0);
    ASSERT_EQ(first->slices.size(), 1u);

    const fs::path fifo = home.path() / "pipe.xml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    store.setPresetPath(view, fifo.string());
    const uint64_t passes = store.passCount();
    ASSERT_TRUE(store.waitForPasses(passes + 3, Clock::now() + 3 * kPassDeadline)) << "the worker is stuck";
    EXPECT_EQ(store.snapshot(view), first) << "an unreadable preset keeps the last good slices";

    const auto before = Clock::now();
    store.stop();
    EXPECT_LT(Clock::now() - before, 2s);
    EXPECT_EQ(store.workerThreads(), 0);
}

TEST_F(PresetStoreTest, SnapshotsStayUnchangedWhileNewerSetsArePublished) {
    const fs::path file = home.path() / "live.xml";
    const fs::path scratch = home.path() / "live.tmp";
    HomeFolder::put(file, preset(0, "0", 1000), 100);
    store.setPresetPath(view, file.string());
    store.start();
    const fx::SliceSetHandle first = waitForChange(0);
    ASSERT_EQ(first->generation, 2);
    const fx::SliceSet firstCopy = *first;

    constexpr int kPublications = 30;
    std::atomic<bool> done{false};
    std::atomic<int> inconsistent{0};
    std::atomic<int> backwards{0};
    std::thread reader([&] {
        uint32_t last = 0;
        while (!done.load()) {
            const fx::SliceSetHandle s = store.snapshot(view);
            if (static_cast<uint32_t>(s->generation) < last) ++backwards;
            last = static_cast<uint32_t>(s->generation);
            // Each published file carries its number both as width and as the slice's name.
            if (s->slices.size() != 1 || s->compWidth != 1000.0f + std::stof(s->slices[0].name)) ++inconsistent;
        }
    });
    int32_t generation = 2;
    for (int k = 1; k <= kPublications; ++k) {
        // Replaced in one step, as a saving application does, so no pass reads half a file.
        HomeFolder::put(scratch, preset(static_cast<float>(k), std::to_string(k), 1000.0f + k), 100 + k);
        fs::rename(scratch, file);
        store.requestReload(view);
        const fx::SliceSetHandle s = waitForChange(generation);
        ASSERT_GT(s->generation, generation);
        generation = s->generation;
    }
    done = true;
    reader.join();
    EXPECT_EQ(inconsistent.load(), 0);
    EXPECT_EQ(backwards.load(), 0);
    EXPECT_EQ(generation, 2 + kPublications);
    EXPECT_TRUE(fx::sameContent(*first, firstCopy));
    EXPECT_EQ(first->generation, 2);
}

}  // namespace

namespace {

// The library's shutdown frees the store once its worker is joined, and a store made afterwards
// starts afresh; these run without the fixture, which holds on to one store.
TEST(PresetStoreShutdown, FreesAStoppedStoreAndTheNextOneStartsAfresh) {
    HomeFolder home;
    fx::PresetView view;
    fx::PresetStore::shutdown();
    EXPECT_EQ(fx::PresetStore::existing(), nullptr) << "shutdown makes no store";

    const fs::path file = HomeFolder::put(home.path() / "show.xml", preset(7), 100);
    fx::PresetStore& first = fx::PresetStore::instance();
    EXPECT_EQ(fx::PresetStore::existing(), &first);
    first.setPresetPath(view, file.string());
    first.start();
    const fx::SliceSetHandle held = first.waitForGenerationChange(view, 0, Clock::now() + kPassDeadline);
    ASSERT_EQ(held->generation, 2);

    fx::PresetStore::shutdown();
    EXPECT_EQ(fx::PresetStore::existing(), nullptr);
    ASSERT_EQ(held->slices.size(), 1u) << "a snapshot outlives the store that published it";
    EXPECT_EQ(held->slices[0].name, "A");

    fx::PresetStore& second = fx::PresetStore::instance();
    EXPECT_EQ(second.snapshot(view)->generation, 0);
    EXPECT_EQ(second.workerThreads(), 0);
    second.setPresetPath(view, file.string());
    second.start();
    EXPECT_EQ(second.waitForGenerationChange(view, 0, Clock::now() + kPassDeadline)->generation, 2);
    fx::PresetStore::shutdown();
    EXPECT_EQ(fx::PresetStore::existing(), nullptr);
}

TEST(PresetStoreShutdown, KeepsAStoreThatAWorkerLeftRunningMayStillUse) {
    HomeFolder home;
    fx::PresetView view;
    const fs::path file = HomeFolder::put(home.path() / "slow.xml", preset(0), 100);
    fx::PresetStore& store = fx::PresetStore::instance();
    fx::PresetStoreProbe::setFileReader(store, &ReadGate::heldRead);
    store.setPresetPath(view, file.string());
    store.start();
    ASSERT_TRUE(ReadGate::get().waitEntered());

    fx::PresetStore::shutdown();  // gives up on the worker after 3 s
    EXPECT_EQ(fx::PresetStore::existing(), &store);
    ReadGate::get().release();
    const auto until = Clock::now() + kPassDeadline;
    while ((store.workerThreads() != 0 || store.readerThreads() != 0) && Clock::now() < until)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(store.workerThreads(), 0);
    EXPECT_EQ(store.readerThreads(), 0);
    fx::PresetStore::shutdown();
    EXPECT_EQ(fx::PresetStore::existing(), &store) << "a store that had a detached worker is never freed";
    EXPECT_EQ(store.snapshot(view)->generation, 2) << "the released pass still published";
}

}  // namespace
