// How the preset store reads files, on stores of the tests' own (each made with its own reader):
// one read per file however many paths lead to it, and a slow file that holds back no other
// entry. Real worker and reader threads, real files, links and folders in a temporary home.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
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

std::string preset(const std::string& name, int x) {
    const std::string a = std::to_string(x), b = std::to_string(x + 100);
    return "<ScreenSetup><CurrentCompositionTextureSize width=\"1920\" height=\"1080\"/><screens><Screen><layers>" +
           fx::test::layer("Slice", fx::test::common(name) + fx::test::rect({a.c_str(), "0", b.c_str(), "0", b.c_str(), "50", a.c_str(), "50"})) +
           "</layers></Screen></screens></ScreenSetup>\n";
}

// Reads counted, and held at a gate for any path that contains "slow" until the test opens it:
// a file on a share that stopped answering.
struct Reads {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
    bool slowEntered = false;
    bool slowOpen = false;

    static Reads& get() {
        static Reads reads;
        return reads;
    }
    static bool read(const std::string& path, std::string& out, size_t limit) {
        Reads& r = get();
        {
            std::unique_lock<std::mutex> lock(r.mutex);
            ++r.count;
            if (path.find("slow") != std::string::npos) {
                r.slowEntered = true;
                r.changed.notify_all();
                r.changed.wait(lock, [&] { return r.slowOpen; });
            }
        }
        return fx::readWholeFile(path, out, limit);
    }
    void reset() {
        std::lock_guard<std::mutex> lock(mutex);
        count = 0;
        slowEntered = false;
        slowOpen = false;
    }
    int reads() {
        std::lock_guard<std::mutex> lock(mutex);
        return count;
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

// One effect instance on the store: its "Preset File" text and its view.
struct Viewer {
    std::string path;
    std::unique_ptr<fx::PresetView> view = std::make_unique<fx::PresetView>();
};

// The set `v` draws once it differs from generation `from`; the current one at the deadline.
fx::SliceSetHandle waitChange(fx::PresetStore& store, Viewer& v, int32_t from) {
    store.setPresetPath(*v.view, v.path);
    return store.waitForGenerationChange(*v.view, from, Clock::now() + kDeadline);
}

// Entries whose paths lead to one file, in each of the ways a host's paths can: spelled with "./",
// "..", or a doubled separator, a symbolic link, a hard link, and the discovery entry finding the
// set-up file that another instance names outright. The file is read once for all of them, and
// once more for all of them when it is saved; each entry's set carries its own path.
TEST(PresetStoreReads, OneReadPerFileHoweverManyPathsLeadToIt) {
    HomeFolder home;
    const fs::path file = HomeFolder::put(home.path() / "shows" / "a.xml", preset("a", 0), 100);
    fs::create_directories(home.path() / "shows" / "sub");
    fs::create_symlink(file, home.path() / "link.xml");
    fs::create_hard_link(file, home.path() / "hard.xml");
    const fs::path setup = HomeFolder::put(home.setupFile(), preset("setup", 0), 100);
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
        Reads::get().reset();
        fx::PresetStore store(&Reads::read);
        std::vector<Viewer> viewers(c.paths.size());
        for (size_t i = 0; i < viewers.size(); ++i) {
            viewers[i].path = c.paths[i];
            store.setPresetPath(*viewers[i].view, viewers[i].path);
        }
        store.start();
        std::vector<int32_t> generations;
        for (Viewer& v : viewers) {
            const fx::SliceSetHandle s = waitChange(store, v, 0);
            ASSERT_EQ(s->slices.size(), 1u) << v.path;
            EXPECT_EQ(s->sourcePath, v.path.empty() ? setup.string() : v.path);
            generations.push_back(s->generation);
        }
        EXPECT_EQ(Reads::get().reads(), 1);

        // Saved with a moved slice: one more read, and every instance sees the move.
        HomeFolder::put(c.saved, preset(c.saved == setup ? "setup" : "a", 40), ++seconds);
        for (size_t i = 0; i < viewers.size(); ++i) {
            const fx::SliceSetHandle s = waitChange(store, viewers[i], generations[i]);
            ASSERT_EQ(s->slices.size(), 1u);
            EXPECT_EQ(s->slices[0].points[0], 40.0f) << viewers[i].path;
        }
        EXPECT_EQ(Reads::get().reads(), 2);
    }
}

// A read that hangs holds back only the entries of its file: other files are read, saved files
// are read again and new paths are read while it hangs; once it returns, its entry gets its set.
TEST(PresetStoreReads, ASlowReadHoldsBackOnlyItsOwnFile) {
    HomeFolder home;
    Reads::get().reset();
    const fs::path slow = HomeFolder::put(home.path() / "slow.xml", preset("slow", 0), 100);
    const fs::path fast = HomeFolder::put(home.path() / "fast.xml", preset("fast", 0), 100);
    const fs::path later = HomeFolder::put(home.path() / "later.xml", preset("later", 0), 100);
    fx::PresetStore store(&Reads::read);
    Viewer onSlow{slow.string()}, onFast{fast.string()}, onSlowToo{slow.string()};
    store.setPresetPath(*onSlow.view, onSlow.path);  // first in the store's order
    store.setPresetPath(*onFast.view, onFast.path);
    store.start();
    ASSERT_TRUE(Reads::get().waitSlowEntered());

    const fx::SliceSetHandle first = waitChange(store, onFast, 0);
    ASSERT_EQ(first->slices.size(), 1u) << "the fast file waited for the slow one";
    HomeFolder::put(fast, preset("fast", 70), 200);
    const fx::SliceSetHandle saved = waitChange(store, onFast, first->generation);
    ASSERT_EQ(saved->slices.size(), 1u);
    EXPECT_EQ(saved->slices[0].points[0], 70.0f) << "a save waited for the slow file";
    Viewer onLater{later.string()};
    EXPECT_EQ(waitChange(store, onLater, 0)->slices.size(), 1u) << "a new path waited for the slow file";

    // Still hanging: its instances are not read yet, and a second instance on it waits for the
    // same read rather than starting another.
    bool read = true;
    EXPECT_EQ(store.snapshot(*onSlow.view, &read)->generation, 0);
    EXPECT_FALSE(read);
    store.setPresetPath(*onSlowToo.view, onSlowToo.path);
    const int readsBefore = Reads::get().reads();

    Reads::get().openSlow();
    const fx::SliceSetHandle got = waitChange(store, onSlow, 0);
    ASSERT_EQ(got->slices.size(), 1u);
    EXPECT_EQ(got->slices[0].name, "slow");
    EXPECT_EQ(waitChange(store, onSlowToo, 0), got);
    EXPECT_EQ(Reads::get().reads(), readsBefore) << "the slow file was read twice";
}

}  // namespace
