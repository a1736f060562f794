// What the built Beadrun.so draws at 1920 x 1080, driven through its exported plugMain by fxhost
// like a host drives it. Only the bottom rows the checks need are read back.
//
// The full frame with "Size" 8, "Inset" 2 and "Line Gap" 6: the first row's centre lies
// 8 / 2 + 2 = 6 px inside the outline, the second 6 + (8 + 6) = 20 px inside. The bottom side is
// 1920 px long; at "Spacing" 30 it holds 1920 / 30 = 64 periods ("Per Side"). On the line 6 px
// inside, the square corners' mitres cut the side to x = 6 .. 1914, so the periods are
// 1908 / 64 = 29.8125 px and "Dash" covers 0.6 of each, centred on x = 6 + 29.8125 n.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>

#include "host/frame_driver.h"
#include "tests/support/test_env.h"

namespace fx {
namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;
constexpr int kRows = 32;  // bottom rows read back: both rows of "Double Dash" and their edges
constexpr double kPeriod = 1908.0 / 64.0;
constexpr double kFirst = 6.0;
// The input: one premultiplied colour, (0.2, 0.4, 0.6, 0.8) in bytes.
constexpr uint8_t kInput[4] = {51, 102, 153, 204};
constexpr float kBpm = 120.0f;

class PluginRender : public ::testing::Test {
protected:
    void SetUp() override {
        // Discovery must see an empty Documents folder, not the machine's.
        setenv("HOME", home.path().c_str(), 1);
        driver = std::make_unique<host::FrameDriver>();
        std::string error;
        ASSERT_TRUE(driver->load((test::binaryDir() / "Beadrun.so").string(), true, &error)) << error;
        if (!driver->instantiate(kW, kH, &error)) {
            if (test::ciMode()) FAIL() << "no GL context under CI: " << error;
            GTEST_SKIP() << "no GL context: " << error;
        }
        host::Image input(kW, kH);
        for (size_t i = 0; i < input.rgba.size(); ++i) input.rgba[i] = kInput[i % 4];
        ASSERT_TRUE(driver->setInput(input));
        // A plain, still, glowless white dash on the full frame, over transparent black.
        for (const char* s : {"Slices=Full Frame", "Border=Dash", "Colour=Mono White", "Size=8", "Spacing=30",
                              "Line Gap=6", "Inset=2", "Speed=0", "Glow=0", "Frame Only=1"}) {
            ASSERT_TRUE(driver->setFromText(s, &error)) << error;
        }
    }
    void TearDown() override {
        if (driver && !driver->stateDifferences().empty()) ADD_FAILURE() << driver->stateDifferences().front();
    }
    void set(const char* assignment) {
        std::string error;
        ASSERT_TRUE(driver->setFromText(assignment, &error)) << error;
    }
    // One frame; answers the bottom kRows rows, bottom row first (row y has its centre y + 0.5 px
    // above the bottom edge).
    std::vector<uint8_t> frame(float barPhase = 0.0f, int rows = kRows) {
        EXPECT_EQ(driver->frame(0.0, kBpm, barPhase), FF_SUCCESS);
        std::vector<uint8_t> px(static_cast<size_t>(kW) * rows * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kW, rows, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        return px;
    }
    static const uint8_t* at(const std::vector<uint8_t>& px, int x, int y) { return &px[(static_cast<size_t>(y) * kW + x) * 4]; }
    static double alpha(const std::vector<uint8_t>& px, int x, int y) { return at(px, x, y)[3] / 255.0; }

    test::TempDir home;
    std::unique_ptr<host::FrameDriver> driver;
};

TEST_F(PluginRender, DashCoversSixtyPercentOfEachPeriodCentredOnWholePatternNumbersAndFrameOnlyIsClear) {
    const std::vector<uint8_t> px = frame();
    const int y = 5;  // 5.5 px inside the bottom edge: inside the row (6 +- 4)
    for (int n : {1, 2, 17, 32, 50, 62}) {
        // Sum and centroid of coverage over one period starting in the middle of a gap.
        const double from = kFirst + kPeriod * (n - 0.5);
        double sum = 0.0, moment = 0.0;
        for (int x = int(std::ceil(from - 0.5)); x + 0.5 < from + kPeriod; ++x) {
            sum += alpha(px, x, y);
            moment += alpha(px, x, y) * (x + 0.5);
        }
        EXPECT_NEAR(sum, 0.6 * kPeriod, 0.1) << "period " << n;
        EXPECT_NEAR(moment / sum, kFirst + kPeriod * n, 0.1) << "period " << n;
        const uint8_t* c = at(px, int(kFirst + kPeriod * n), y);
        EXPECT_EQ(c[0], 255) << "white, premultiplied";
        EXPECT_EQ(c[3], 255);
    }
    // "Frame Only": transparent black away from the border, over an opaque input.
    const std::vector<uint8_t> inside = frame(0.0f, kH / 2 + 1);
    for (int x : {100, kW / 2}) {
        for (int i = 0; i < 4; ++i) EXPECT_EQ(at(inside, x, kH / 2)[i], 0) << x;
    }
}

TEST_F(PluginRender, DoubleDashRowsLieAtDepthsSixAndTwenty) {
    set("Border=Double Dash");
    const std::vector<uint8_t> px = frame();
    // Column 960: dash centres of both rows (row 1: 6 + 29.8125 * 32; row 2, with the same 64
    // periods on the line 20 px inside, 20 .. 1900: 20 + 29.375 * 32).
    auto centroid = [&](int y0, int y1) {
        double sum = 0.0, moment = 0.0;
        for (int y = y0; y < y1; ++y) {
            sum += alpha(px, 960, y);
            moment += alpha(px, 960, y) * (y + 0.5);
        }
        return sum > 0.0 ? moment / sum : -1.0;
    };
    EXPECT_NEAR(centroid(0, 13), 6.0, 0.05);
    EXPECT_NEAR(centroid(13, 30), 20.0, 0.05);
    EXPECT_EQ(at(px, 960, 12)[3], 0) << "between the rows";
}

TEST_F(PluginRender, CornersGapMovesEveryShapeByHalfAPeriod) {
    set("Corners=Gap");
    const std::vector<uint8_t> px = frame();
    for (int n : {1, 2, 31, 60}) {
        EXPECT_EQ(at(px, int(kFirst + kPeriod * (n + 0.5)), 5)[3], 255) << n;
        EXPECT_EQ(at(px, int(kFirst + kPeriod * n), 5)[3], 0) << n;
    }
}

TEST_F(PluginRender, SourceMixHalvesTheInputAndFxOpacityZeroPassesItUnchanged) {
    set("Frame Only=0");
    set("Source Mix=0.5");
    std::vector<uint8_t> px = frame(0.0f, kH / 2 + 1);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(at(px, kW / 2, kH / 2)[i], kInput[i] / 2.0, 1.0) << "channel " << i;
    set("Source Mix=1");
    set("FX Opacity=0");
    px = frame();
    // Border pixels included: a dash centre on the bottom row.
    for (int x : {kW / 2 + 7, int(kFirst + kPeriod * 3)}) {
        for (int i = 0; i < 4; ++i) EXPECT_EQ(at(px, x, 5)[i], kInput[i]) << x << " channel " << i;
    }
}

TEST_F(PluginRender, MarchStandsStillAtSpeedZeroAndMovesOnePeriodPerBeatCycle) {
    const std::vector<uint8_t> first = frame();
    const std::vector<uint8_t> later = frame();
    EXPECT_TRUE(first == later) << "\"Speed\" 0 with \"March\" must stand still";

    // "1 Beat": one period per beat whatever the speed's size, driven by the host's bar phase at
    // 4 beats a bar.
    set("Speed=5");
    set("BPM Sync=1 Beat");
    const std::vector<uint8_t> a = frame(0.05f);  // beat 0.2
    const std::vector<uint8_t> b = frame(0.15f);  // beat 0.6
    const std::vector<uint8_t> c = frame(0.30f);  // beat 1.2: one period on from 0.2
    int moved = 0, back = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        moved = std::max(moved, std::abs(a[i] - b[i]));
        back = std::max(back, std::abs(a[i] - c[i]));
    }
    EXPECT_GT(moved, 128) << "the pattern moves within a beat";
    EXPECT_LE(back, 1) << "and is back in place after exactly one period";
}

}  // namespace
}  // namespace fx
