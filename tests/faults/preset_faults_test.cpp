// Preset files and "Preset File" texts as they go wrong in a show, through the real preset store
// with its worker thread and real files. What must hold in every case: the worker survives and
// keeps running passes, render-side calls return at once, and the slices on screen are either
// the last good ones or (where the file is plainly gone) none, never a torn set.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "slices/advanced_output.h"
#include "slices/file_system.h"
#include "slices/preset_store.h"
#include "tests/support/preset_store_probe.h"
#include "tests/slices/home_folder.h"
#include "tests/slices/reader_test_util.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fx::test::HomeFolder;
using Clock = fx::PresetStore::Clock;

// Room for a periodic pass (1 s), a 48 MiB read and a sanitizer build on a loaded machine; every
// wait ends as soon as its condition holds.
constexpr auto kDeadline = 15s;
// Render-side calls never wait for a disk: each returns within this even while a pass reads.
constexpr auto kRenderCallBound = 50ms;

std::string slice(const std::string& name, int x) {
    const std::string a = std::to_string(x), b = std::to_string(x + 100);
    return fx::test::layer("Slice", fx::test::common(name) + fx::test::rect({a.c_str(), "0", b.c_str(), "0", b.c_str(), "50", a.c_str(), "50"}));
}

// A preset holding `count` slices named Left, Middle, Right, ...
std::string preset(int count) {
    static const char* const kNames[] = {"Left", "Middle", "Right", "Top", "Bottom"};
    std::string layers;
    for (int i = 0; i < count; ++i) layers += slice(kNames[i % 5], 200 * i);
    return fx::test::oneScreen(layers);
}

fx::SliceSet parsed(const std::string& text) {
    fx::SliceSet s;
    EXPECT_TRUE(fx::parseAdvancedOutput(text, s));
    return s;
}

std::string utf16le(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

void writeBytes(const fs::path& p, const std::string& bytes) {
    std::FILE* f = std::fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr) << p;
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
}

class FaultPresetFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fx::PresetStoreProbe::reset(store, 10s)); }
    void TearDown() override { EXPECT_TRUE(fx::PresetStoreProbe::reset(store, 10s)); }

    // Publishes a good preset of three slices through "Preset File" and returns its snapshot.
    fx::SliceSetHandle publishGood() {
        good = HomeFolder::put(home.path() / "show.xml", preset(3), 100);
        store.setPresetPath(view, good.string());
        store.start();
        const fx::SliceSetHandle s = store.waitForGenerationChange(view, 0, Clock::now() + kDeadline);
        EXPECT_EQ(s->slices.size(), 3u);
        return s;
    }

    // Forces a pass and waits until one has surely run after everything done before the call.
    void reloadAndWait() {
        const uint64_t before = store.passCount();
        store.requestReload(view);
        ASSERT_TRUE(store.waitForPasses(before + 2, Clock::now() + kDeadline)) << "the worker stopped running passes";
    }

    // The render side's calls, timed: none may wait for the worker's file access.
    void expectRenderCallsReturnAtOnce() {
        for (int i = 0; i < 20; ++i) {
            const auto t0 = Clock::now();
            store.start();
            store.setPresetPath(view, currentPath);
            const fx::SliceSetHandle s = store.snapshot(view);
            EXPECT_TRUE(s);
            EXPECT_LT(Clock::now() - t0, kRenderCallBound);
        }
    }

    HomeFolder home;
    fs::path good;
    std::string currentPath;
    fx::PresetStore& store = fx::PresetStore::instance();
    fx::PresetView view;  // one effect instance's hold on the store
};

// ---- the chosen file goes bad: the last good slices stay ----

struct BadFile {
    const char* name;
    std::function<void(const fs::path&)> spoil;
};

TEST_F(FaultPresetFiles, ABrokenFileKeepsTheLastGoodSlices) {
    const BadFile cases[] = {
        {"truncated before its ScreenSetup", [](const fs::path& p) { writeBytes(p, preset(3).substr(0, 30)); }},
        {"truncated to nothing", [](const fs::path& p) { writeBytes(p, ""); }},
        {"saved as UTF-16", [](const fs::path& p) { writeBytes(p, utf16le(preset(2))); }},
        {"binary garbage",
         [](const fs::path& p) {
             std::mt19937 rng(7);
             std::string bytes(256 * 1024, '\0');
             for (char& c : bytes) c = static_cast<char>(rng() & 0xFF);
             writeBytes(p, bytes);
         }},
        {"replaced by a folder",
         [](const fs::path& p) {
             fs::remove(p);
             fs::create_directory(p);
             HomeFolder::touch(p, 300);
         }},
        {"one byte over 48 MiB",
         [](const fs::path& p) {
             // A valid preset padded with zero bytes, which the reader skips: only the size limit
             // can refuse it.
             writeBytes(p, preset(1));
             fs::resize_file(p, fx::kMaxPresetFileBytes + 1);
         }},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fx::PresetStoreProbe::reset(store, 10s));
        const fx::SliceSetHandle before = publishGood();
        currentPath = good.string();
        c.spoil(good);
        HomeFolder::touch(good, 200);
        reloadAndWait();
        expectRenderCallsReturnAtOnce();
        EXPECT_EQ(store.snapshot(view), before) << "the last good slices stay on screen";
        // And the store is still alive: a good file again is picked up.
        fs::remove_all(good);
        HomeFolder::put(good, preset(1), 400);
        store.requestReload(view);
        const fx::SliceSetHandle after = store.waitForGenerationChange(view, before->generation, Clock::now() + kDeadline);
        EXPECT_EQ(after->slices.size(), 1u);
    }
}

TEST_F(FaultPresetFiles, AFileOfExactly48MiBIsStillRead) {
    publishGood();
    writeBytes(good, preset(2));
    fs::resize_file(good, fx::kMaxPresetFileBytes);
    HomeFolder::touch(good, 200);
    const fx::SliceSetHandle s = store.waitForGenerationChange(view, 2, Clock::now() + kDeadline);
    EXPECT_EQ(s->slices.size(), 2u);
}

// Cut in the middle of the third slice: the reader keeps what was finished before the cut, so
// the first two slices are published; nothing torn or invented appears.
TEST_F(FaultPresetFiles, AFileCutInsideASliceGivesTheSlicesBeforeTheCut) {
    const fx::SliceSetHandle before = publishGood();
    const std::string text = preset(3);
    const size_t third = text.rfind("<Slice>");
    writeBytes(good, text.substr(0, third + 40));
    HomeFolder::touch(good, 200);
    const fx::SliceSetHandle s = store.waitForGenerationChange(view, before->generation, Clock::now() + kDeadline);
    ASSERT_EQ(s->slices.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(s->slices[i].name, before->slices[i].name);
        EXPECT_EQ(s->slices[i].points, before->slices[i].points);
    }
}

TEST_F(FaultPresetFiles, DeletedThenRestored) {
    const fx::SliceSetHandle before = publishGood();
    fs::remove(good);
    const fx::SliceSetHandle gone = store.waitForGenerationChange(view, before->generation, Clock::now() + kDeadline);
    EXPECT_GT(gone->generation, before->generation);
    EXPECT_TRUE(gone->slices.empty()) << "a deleted preset takes its slices with it (full frame)";

    HomeFolder::put(good, preset(3), 500);
    const fx::SliceSetHandle back = store.waitForGenerationChange(view, gone->generation, Clock::now() + kDeadline);
    EXPECT_GT(back->generation, gone->generation);
    EXPECT_TRUE(fx::sameContent(*back, *before));
    EXPECT_EQ(back->sourcePath, good.string());
}

// The host (or an editor) rewrites the file in place, in pieces, while the store reads it again
// and again. Every snapshot must be one the reader could have made from some prefix of one of the
// two versions; once the writing stops, the final version is what is published.
TEST_F(FaultPresetFiles, RewrittenWhileBeingRead) {
    publishGood();
    const std::string versions[2] = {preset(1), preset(4)};
    fx::SliceSet full[2] = {parsed(versions[0]), parsed(versions[1])};
    for (fx::SliceSet& s : full) s.sourcePath = good.string();

    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<int> snapshots{0};
    std::thread checker([&] {
        while (!stop.load()) {
            const fx::SliceSetHandle s = store.snapshot(view);
            ++snapshots;
            // Slices of both versions sit at the same places, so any published slice must equal
            // the slice of the fourth-slice version at its position.
            if (s->slices.size() > 4) ++torn;
            for (size_t i = 0; i < s->slices.size() && i < 4; ++i)
                if (s->slices[i].name != full[1].slices[i].name || s->slices[i].points != full[1].slices[i].points) ++torn;
        }
    });
    std::thread writer([&] {
        for (int round = 0; round < 60 && !stop.load(); ++round) {
            const std::string& text = versions[round % 2];
            std::FILE* f = std::fopen(good.c_str(), "wb");  // truncates: readers may see any prefix
            if (!f) continue;
            const size_t piece = text.size() / 3 + 1;
            for (size_t at = 0; at < text.size(); at += piece) {
                std::fwrite(text.data() + at, 1, std::min(piece, text.size() - at), f);
                std::fflush(f);
                std::this_thread::yield();
            }
            std::fclose(f);
        }
    });
    const auto until = Clock::now() + 1500ms;
    while (Clock::now() < until) {
        store.requestReload(view);
        std::this_thread::sleep_for(2ms);
    }
    writer.join();
    // The writer's last round wrote versions[1] completely.
    HomeFolder::touch(good, 900);
    reloadAndWait();
    stop = true;
    checker.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(snapshots.load(), 0);
    const fx::SliceSetHandle last = store.snapshot(view);
    EXPECT_TRUE(fx::sameContent(*last, full[1])) << last->slices.size() << " slices, file of " << fs::file_size(good) << " bytes";
}

// ---- "Preset File" naming something that is not a preset ----

TEST_F(FaultPresetFiles, PresetFileNamingAFolderOrADeviceKeepsTheSlices) {
    // A pipe with a writer that never writes: reading it would hold the worker for good.
    const fs::path fifo = home.path() / "pipe.xml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int silentWriter = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(silentWriter, 0);
    const char* const targets[] = {"folder", "pipe", "/dev/zero", "/dev/null"};
    for (const char* t : targets) {
        SCOPED_TRACE(t);
        ASSERT_TRUE(fx::PresetStoreProbe::reset(store, 10s));
        const fx::SliceSetHandle before = publishGood();
        const std::string name = t;
        const std::string path = name == "folder" ? home.path().string() : name == "pipe" ? fifo.string() : name;
        currentPath = path;
        store.setPresetPath(view, path);
        reloadAndWait();
        expectRenderCallsReturnAtOnce();
        EXPECT_EQ(store.snapshot(view), before);
        // The store keeps trying on its own about once a second and stays responsive.
        const uint64_t passes = store.passCount();
        EXPECT_TRUE(store.waitForPasses(passes + 2, Clock::now() + kDeadline));
        EXPECT_EQ(store.snapshot(view), before);
        // Back to a good file: picked up at once.
        currentPath = good.string();
        store.setPresetPath(view, currentPath);
        reloadAndWait();
        EXPECT_EQ(store.snapshot(view), before) << "same content as before: nothing new to publish";
    }
    ::close(silentWriter);
}

TEST_F(FaultPresetFiles, PresetFileNamingAMissingDriveOrFolderClearsTheSlices) {
    const char* const targets[] = {"Z:\\Shows\\Main Stage.xml", "/no/such/folder/show.xml", "\\\\server\\share\\a.xml"};
    for (const char* t : targets) {
        SCOPED_TRACE(t);
        ASSERT_TRUE(fx::PresetStoreProbe::reset(store, 10s));
        const fx::SliceSetHandle before = publishGood();
        currentPath = t;
        store.setPresetPath(view, t);
        const fx::SliceSetHandle gone = store.waitForGenerationChange(view, before->generation, Clock::now() + kDeadline);
        EXPECT_TRUE(gone->slices.empty()) << "the named file does not exist: no slices (full frame)";
        expectRenderCallsReturnAtOnce();
        // Cleared text: discovery, which finds nothing in this home folder, so still empty; the
        // good file named again brings the slices back.
        store.setPresetPath(view, good.string());
        const fx::SliceSetHandle back = store.waitForGenerationChange(view, gone->generation, Clock::now() + kDeadline);
        EXPECT_TRUE(fx::sameContent(*back, *before));
    }
}

}  // namespace
