// Instances of the built Beadrun.so in one process, as a host runs the effect on several layers:
// two that each name their own preset through "Preset File", with interleaved frames, each of
// which must draw the slice of its own file on every frame, never the other's; and new instances
// whose every frame, from the first, shows either the input unchanged or their file's slice, never
// a border around the whole frame. Driven through the exported plugMain by fxhost frame drivers
// on the one loaded library.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "host/frame_driver.h"
#include "tests/slices/reader_test_util.h"
#include "tests/support/test_env.h"

namespace fx {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The render target and the presets' composition have the same size, so composition pixels are
// output pixels (rows top first in both).
constexpr int kW = 320;
constexpr int kH = 180;

struct Box {
    int x0, y0, x1, y1;  // px, inclusive, rows top first
};
// One slice per preset: a 100 x 100 square on the left, or on the right.
constexpr Box kLeft{20, 40, 120, 140};
constexpr Box kRight{200, 40, 300, 140};

std::string preset(const Box& b) {
    const std::string x0 = std::to_string(b.x0), y0 = std::to_string(b.y0), x1 = std::to_string(b.x1),
                      y1 = std::to_string(b.y1);
    return test::setup(test::screen(test::layer("Slice", test::common("S") + test::rect({x0.c_str(), y0.c_str(), x1.c_str(), y0.c_str(),
                                                                                          x1.c_str(), y1.c_str(), x0.c_str(), y1.c_str()}))),
                       "<CurrentCompositionTextureSize width=\"320\" height=\"180\"/>");
}

void write(const fs::path& p, const std::string& text) {
    std::ofstream f(p, std::ios::binary);
    f << text;
}

// Opaque pixels inside the box, grown by 2 px (a border runs along the inside of its slice's
// outline), or everywhere outside it: with "Frame Only" over a transparent input, anything there
// is a border the preset does not ask for (the whole frame's, while its slices had not arrived).
int drawn(const host::Image& img, const Box& b, bool outside) {
    int n = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const bool inside = x >= b.x0 - 2 && x <= b.x1 + 2 && y >= b.y0 - 2 && y <= b.y1 + 2;
            n += inside != outside && img.pixel(x, y)[3] > 128 ? 1 : 0;
        }
    return n;
}
int drawnIn(const host::Image& img, const Box& b) { return drawn(img, b, false); }

class TwoInstances : public ::testing::Test {
protected:
    void SetUp() override {
        // Discovery must see an empty Documents folder, not the machine's.
        setenv("HOME", home.path().c_str(), 1);
        write(home.path() / "left.xml", preset(kLeft));
        write(home.path() / "right.xml", preset(kRight));
        for (auto& d : drivers) {
            d = std::make_unique<host::FrameDriver>();
            std::string error;
            ASSERT_TRUE(d->load((test::binaryDir() / "Beadrun.so").string(), true, &error)) << error;
            if (!d->instantiate(kW, kH, &error)) {
                if (test::ciMode()) FAIL() << "no GL context under CI: " << error;
                GTEST_SKIP() << "no GL context: " << error;
            }
            ASSERT_TRUE(d->setInput(host::Image(kW, kH)));
            for (const char* s : {"Slices=Advanced Output", "Border=Solid Line", "Size=8", "Glow=0", "Speed=0", "Frame Only=1"})
                ASSERT_TRUE(d->setFromText(s, &error)) << error;
        }
    }
    void TearDown() override {
        // Both instances go before the library is de-initialised (which stops the preset store).
        for (auto& d : drivers) {
            if (!d) continue;
            d->deinstantiate();
            for (const std::string& difference : d->stateDifferences()) ADD_FAILURE() << difference;
        }
        drivers[0].reset();
        drivers[1].reset();
    }
    // One frame of instance i; its output (read before the other instance draws).
    host::Image frame(int i) {
        t += 1.0 / 60.0;
        EXPECT_EQ(drivers[i]->frame(t, 120.0f, 0.0f), FF_SUCCESS);
        return drivers[i]->readOutput();
    }

    test::TempDir home;
    std::unique_ptr<host::FrameDriver> drivers[2];
    double t = 0.0;
};

TEST_F(TwoInstances, EachDrawsTheSliceOfItsOwnPresetFile) {
    ASSERT_TRUE(drivers[0]->setText("Preset File", (home.path() / "left.xml").string()));
    ASSERT_TRUE(drivers[1]->setText("Preset File", (home.path() / "right.xml").string()));
    const Box own[2] = {kLeft, kRight};
    const Box other[2] = {kRight, kLeft};

    // Until both files are loaded (the store's worker reads them on its own thread).
    bool loaded = false;
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (!loaded && Clock::now() < until) {
        loaded = true;
        for (int i = 0; i < 2; ++i) loaded = drawnIn(frame(i), own[i]) > 0 && loaded;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(loaded) << "the instances never drew their slices";

    // Interleaved frames for longer than two refresh periods of the store: every frame of each
    // instance shows its own slice and nothing of the other's.
    const auto end = Clock::now() + std::chrono::milliseconds(2300);
    int frames = 0;
    while (Clock::now() < end) {
        for (int i = 0; i < 2; ++i) {
            const host::Image img = frame(i);
            ASSERT_GT(drawnIn(img, own[i]), 200) << "instance " << i << ", frame " << frames;
            ASSERT_EQ(drawnIn(img, other[i]), 0) << "instance " << i << " drew the other's slice, frame " << frames;
        }
        ++frames;
    }
    EXPECT_GT(frames, 10);
}

// New instances naming a preset file, frame by frame from their first: the first instance of the
// process (the store's worker not even started), one joining a file another instance already
// draws, and one coming after the last instance on that file was deleted and its entry had time
// to be dropped (the drop itself is not visible through plugMain; PresetStoreInstances checks it).
class FreshInstance : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("HOME", home.path().c_str(), 1);
        write(home.path() / "left.xml", preset(kLeft));
    }
    // A new instance on left.xml; false when there is no GL context (skipped, or failed under CI).
    bool make(std::unique_ptr<host::FrameDriver>& d) {
        d = std::make_unique<host::FrameDriver>();
        std::string error;
        EXPECT_TRUE(d->load((test::binaryDir() / "Beadrun.so").string(), true, &error)) << error;
        if (!d->instantiate(kW, kH, &error)) {
            if (test::ciMode()) ADD_FAILURE() << "no GL context under CI: " << error;
            return false;
        }
        EXPECT_TRUE(d->setInput(host::Image(kW, kH)));
        for (const char* a : {"Slices=Advanced Output", "Border=Solid Line", "Size=8", "Glow=0", "Speed=0",
                              "Frame Only=1"})
            EXPECT_TRUE(d->setFromText(a, &error)) << error;
        EXPECT_TRUE(d->setText("Preset File", (home.path() / "left.xml").string()));
        return true;
    }
    // Frames of `d` until it has drawn its slice on ten frames; every frame either shows the input
    // unchanged (nothing opaque) or borders the slice and nothing else.
    void framesFromTheFirst(host::FrameDriver& d, const char* who) {
        int bordered = 0, passed = 0;
        const auto until = Clock::now() + std::chrono::seconds(10);
        while (bordered < 10 && Clock::now() < until) {
            t += 1.0 / 60.0;
            ASSERT_EQ(d.frame(t, 120.0f, 0.0f), FF_SUCCESS);
            const host::Image img = d.readOutput();
            const int in = drawnIn(img, kLeft), out = drawn(img, kLeft, true);
            ASSERT_EQ(out, 0) << who << ", frame " << d.framesProcessed() << ": a border outside the slice";
            if (in == 0) {
                ASSERT_EQ(bordered, 0) << who << ", frame " << d.framesProcessed() << ": the slice went away";
                ++passed;
            } else {
                ASSERT_GT(in, 200) << who << ", frame " << d.framesProcessed();
                ++bordered;
            }
        }
        EXPECT_EQ(bordered, 10) << who << ": the slice never came (" << passed << " frames passed the input)";
        for (const std::string& difference : d.stateDifferences()) ADD_FAILURE() << who << ": " << difference;
    }

    test::TempDir home;
    double t = 0.0;
};

TEST_F(FreshInstance, ShowsTheInputOrItsSlicesNeverTheWholeFrame) {
    std::unique_ptr<host::FrameDriver> first, joining, after;
    if (!make(first)) GTEST_SKIP() << "no GL context";
    framesFromTheFirst(*first, "the first instance");
    ASSERT_TRUE(make(joining));
    framesFromTheFirst(*joining, "an instance joining a file another draws");
    joining->deinstantiate();
    first->deinstantiate();
    // Longer than the store keeps an entry that no instance holds, and a pass beyond.
    std::this_thread::sleep_for(std::chrono::milliseconds(11500));
    ASSERT_TRUE(make(after));
    framesFromTheFirst(*after, "an instance after the last one on its file was deleted");
    after->deinstantiate();
    // The drivers go in reverse: the last one de-initialises the library with no instance left.
    after.reset();
    joining.reset();
    first.reset();
}

}  // namespace
}  // namespace fx
