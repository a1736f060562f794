// The project's own example presets (examples/presets), read with the reader. They are laid out
// like the host's files and exercise what those lack: entities, non-ASCII and empty names, turned
// rectangles at angles other than a quarter turn, a closing point that repeats the first, touching
// windows with gaps. Expected values are the set-ups as designed, in composition pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "slices/advanced_output.h"
#include "tests/support/test_env.h"

namespace {

fx::SliceSet readExample(const char* name) {
    fx::SliceSet set;
    const std::string text = fx::test::readFile(fx::test::examplesDir() / name);
    EXPECT_FALSE(text.empty()) << name;
    EXPECT_TRUE(fx::parseAdvancedOutput(text, set)) << name;
    return set;
}

std::vector<std::string> names(const fx::SliceSet& set) {
    std::vector<std::string> out;
    for (const fx::Slice& s : set.slices) out.push_back(s.name);
    return out;
}

std::vector<float> box(float x0, float y0, float x1, float y1) { return {x0, y0, x1, y0, x1, y1, x0, y1}; }

float side(const fx::Slice& s, size_t i) {
    const size_t n = s.points.size() / 2, j = (i + 1) % n;
    return std::hypot(s.points[2 * j] - s.points[2 * i], s.points[2 * j + 1] - s.points[2 * i + 1]);
}

TEST(ExamplePresets, EveryFile) {
    struct Case {
        const char* file;
        int screens;
        std::vector<int> slicesPerScreen;
        int disabled;
    } cases[] = {
        {"four-screen-stage.xml", 4, {3, 2, 1, 2}, 1},
        {"building-facade.xml", 1, {23}, 0},
        {"led-wall-strips.xml", 2, {16, 4}, 0},
        {"rotated-set.xml", 2, {5, 1}, 0},
        {"round-screens.xml", 1, {2}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fx::SliceSet set = readExample(c.file);
        EXPECT_EQ(set.screenCount, c.screens);
        EXPECT_EQ(set.compWidth, 1920.0f);
        EXPECT_EQ(set.compHeight, 1080.0f);
        EXPECT_EQ(set.presetFile, "");
        std::vector<int> perScreen(static_cast<size_t>(c.screens), 0);
        int disabled = 0;
        for (const fx::Slice& s : set.slices) {
            ASSERT_GE(s.screen, 1);
            ASSERT_LE(s.screen, c.screens);
            ++perScreen[static_cast<size_t>(s.screen - 1)];
            if (!s.enabled) ++disabled;
            // Every example lies inside its composition.
            for (size_t i = 0; i < s.points.size(); i += 2) {
                EXPECT_GE(s.points[i], 0.0f) << s.name;
                EXPECT_LE(s.points[i], 1920.0f) << s.name;
                EXPECT_GE(s.points[i + 1], 0.0f) << s.name;
                EXPECT_LE(s.points[i + 1], 1080.0f) << s.name;
            }
        }
        EXPECT_EQ(perScreen, c.slicesPerScreen);
        EXPECT_EQ(disabled, c.disabled);
    }
}

// Polygons take their contour, the mask is left out, the star's saved closing point goes, and a
// disabled screen keeps its slices enabled while a disabled slice is disabled.
TEST(ExamplePresets, FourScreenStage) {
    const fx::SliceSet set = readExample("four-screen-stage.xml");
    ASSERT_EQ(names(set), (std::vector<std::string>{"Backdrop", "Left Wing", "Right Wing", "Side L", "Side R", "Floor Star",
                                                    "Truss Top", "Truss Spare"}));
    EXPECT_EQ(set.slices[0].points, box(480, 60, 1440, 600));
    EXPECT_EQ(set.slices[1].points, (std::vector<float>{60, 120, 420, 60, 420, 660, 60, 560}));
    EXPECT_EQ(set.slices[4].points, box(1520, 700, 1880, 1040));
    const fx::Slice& star = set.slices[5];
    EXPECT_EQ(star.screen, 3);
    EXPECT_TRUE(star.enabled);
    ASSERT_EQ(star.points.size(), 20u);
    EXPECT_EQ(star.points[0], 960.0f);
    EXPECT_EQ(star.points[1], 670.0f);
    EXPECT_FALSE(set.slices[7].enabled);
    EXPECT_EQ(set.slices[7].points, box(480, 1040, 1440, 1072));
}

// 6 x 4 windows of 200 x 160 px from (360, 200), two of them missing, and a door below.
TEST(ExamplePresets, BuildingFacadeWindowsTouch) {
    const fx::SliceSet set = readExample("building-facade.xml");
    ASSERT_EQ(set.slices.size(), 23u);
    size_t k = 0;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 6; ++c) {
            if ((r == 1 && c == 1) || (r == 2 && c == 4)) continue;
            const fx::Slice& s = set.slices[k++];
            EXPECT_EQ(s.name, "Window " + std::to_string(r + 1) + "-" + std::to_string(c + 1));
            const float x = 360.0f + 200.0f * c, y = 200.0f + 160.0f * r;
            EXPECT_EQ(s.points, box(x, y, x + 200, y + 160)) << s.name;
        }
    }
    EXPECT_EQ(set.slices[k].name, "Door");
    EXPECT_EQ(set.slices[k].points, box(860, 840, 1060, 1060));
}

TEST(ExamplePresets, LedWallThinStrips) {
    const fx::SliceSet set = readExample("led-wall-strips.xml");
    ASSERT_EQ(set.slices.size(), 20u);
    for (int i = 0; i < 16; ++i) {
        const fx::Slice& s = set.slices[static_cast<size_t>(i)];
        char name[16];
        std::snprintf(name, sizeof name, "Strip %02d", i + 1);
        EXPECT_EQ(s.name, name);
        EXPECT_EQ(s.points, box(160, 120.0f + 56 * i, 1760, 126.0f + 56 * i));
    }
    EXPECT_EQ(set.slices[16].name, "Pillar L1");
    EXPECT_EQ(set.slices[16].screen, 2);
    EXPECT_EQ(set.slices[19].points, box(1852, 80, 1860, 1000));
}

// Names decoded from entities and kept as UTF-8; the unnamed slice named after its kind and
// position; turned rectangles keep the host's corner order and their sides.
TEST(ExamplePresets, RotatedSetNamesAndCorners) {
    const fx::SliceSet set = readExample("rotated-set.xml");
    ASSERT_EQ(names(set), (std::vector<std::string>{"B\xC3\xBChne S\xC3\xBC" "d", "Rock & Roll", "<Main> \xE2\x98\xBA", "Slice 4",
                                                    "\xE8\x88\x9E\xE5\x8F\xB0 \xE5\xB7\xA6", "\xC3\x89" "cran \xC3\xA9 2"}));
    // A quarter turn: the first corner is the turned top-left, (1620, 160), not the box's (1500, 160).
    EXPECT_EQ(set.slices[2].points, (std::vector<float>{1620, 160, 1620, 560, 1500, 560, 1500, 160}));
    const struct {
        size_t slice;
        float w, h;
    } turned[] = {{0, 360, 160}, {1, 300, 120}, {2, 400, 120}, {3, 240, 240}, {5, 600, 80}};
    for (const auto& t : turned) {
        const fx::Slice& s = set.slices[t.slice];
        SCOPED_TRACE(s.name);
        ASSERT_EQ(s.points.size(), 8u);
        EXPECT_NEAR(side(s, 0), t.w, 0.01f);
        EXPECT_NEAR(side(s, 1), t.h, 0.01f);
        EXPECT_NEAR(side(s, 2), t.w, 0.01f);
        EXPECT_NEAR(side(s, 3), t.h, 0.01f);
    }
    // The half turn lists the box's bottom-right corner first.
    EXPECT_EQ(set.slices[5].points[0], 1260.0f);
    EXPECT_EQ(set.slices[5].points[1], 1000.0f);
    EXPECT_EQ(set.slices[4].points.size(), 12u);
    EXPECT_EQ(set.slices[5].screen, 2);
}

}  // namespace
