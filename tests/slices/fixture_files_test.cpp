// Every real host file in the shared fixtures folder, read with the reader. Expected values were
// read off the files by hand and follow from the reader's rules: only Screen elements under
// screens count, so DMX set-ups have no screens and no slices; Mask layers are dropped; a contour
// of 3 or more points wins over the InputRect.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "slices/advanced_output.h"
#include "tests/support/test_env.h"

namespace {

// Only the file name and the flag have to be given. A row that stops early expects the defaults:
// no screens, a zero composition size, no preset file and no slices. When the flag is false the
// remaining fields are not compared at all. The slice list needs one count per screen, because it
// is compared with a vector of exactly that length.
struct FixtureCase {
    const char* file;
    bool ok;
    int screens = 0;
    float compWidth = 0;
    float compHeight = 0;
    std::string presetFile = {};
    std::vector<int> slicesPerScreen = {};
};

std::string fixture(const char* name) { return fx::test::readFile(fx::test::fixturesDir() / name); }

// Holds for whatever set the reader accepts, so both the intact fixtures and the damaged copies go
// through it. It uses EXPECT throughout, so one bad slice does not hide the next.
void checkInvariants(const fx::SliceSet& set) {
    for (const fx::Slice& s : set.slices) {
        SCOPED_TRACE(s.name);
        EXPECT_FALSE(s.name.empty());
        EXPECT_GE(s.screen, 1);
        EXPECT_LE(s.screen, set.screenCount);
        // Points are a flat list of x, y pairs: 6 floats are the three corners of the smallest
        // polygon, 512 floats are 256 points.
        EXPECT_EQ(s.points.size() % 2, 0u);
        EXPECT_GE(s.points.size(), 6u);
        EXPECT_LE(s.points.size(), 512u);
        for (float v : s.points) EXPECT_TRUE(std::isfinite(v) && std::fabs(v) < 1000000.0f);
    }
}

TEST(AdvancedOutputFixtures, EveryFile) {
    FX_REQUIRE_FIXTURES();
    const FixtureCase cases[] = {
        {"prefs_presetfile_only_arena7_13.xml", true, 0, 0, 0, "2 Faces"},
        {"prefs_presetfile_only_arena7_21.xml", true, 0, 0, 0, "211024-all"},
        {"arena7_13_4screens_polygons_disabled.xml", true, 4, 1920, 1080, "", {5, 20, 6, 7}},
        {"arena7_13_mask_shapeobject_umlaut.xml", true, 1, 1920, 1080, "", {1}},
        {"arena7_16_dmx_lumiverse_294x100.xml", true, 0, 294, 100},
        {"arena7_17_tall4000x8800_led_slices.xml", true, 2, 4000, 8800, "", {12, 15}},
        {"arena7_22_dmx_3screens_rotated.xml", true, 0, 1920, 1080},
        {"arena4_legacy_preset_format.xml", false},
    };
    for (const FixtureCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string text = fixture(c.file);
        // Without this an unreadable fixture could pass as the rejected legacy row. An ASSERT here
        // leaves the whole test, so later rows are not reached.
        ASSERT_FALSE(text.empty());
        fx::SliceSet set;
        ASSERT_EQ(fx::parseAdvancedOutput(text, set), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(set.screenCount, c.screens);
        EXPECT_EQ(set.compWidth, c.compWidth);
        EXPECT_EQ(set.compHeight, c.compHeight);
        EXPECT_EQ(set.presetFile, c.presetFile);
        // One zero per expected screen, so a screen without slices shows as 0, and a row with no
        // screens compares two empty vectors.
        std::vector<int> perScreen(static_cast<size_t>(c.screens), 0);
        // Screens count from 1. A slice outside the expected range is skipped here so that it
        // cannot index past the vector.
        for (const fx::Slice& s : set.slices)
            if (s.screen >= 1 && s.screen <= c.screens) ++perScreen[static_cast<size_t>(s.screen - 1)];
        EXPECT_EQ(perScreen, c.slicesPerScreen);
        checkInvariants(set);
    }
}

TEST(AdvancedOutputFixtures, FourScreensNamesFlagsAndOutlines) {
    FX_REQUIRE_FIXTURES();
    fx::SliceSet set;
    ASSERT_TRUE(fx::parseAdvancedOutput(fixture("arena7_13_4screens_polygons_disabled.xml"), set));
    // File order, screen by screen: 5 + 20 + 6 + 7 = 38 names. The third screen therefore starts
    // at index 5 + 20 = 25 and ends at 30. "BG" occurs on several screens, so slices are matched
    // by index and not by name.
    const std::vector<std::string> names = {
        "BG", "Face Main", "Nose", "Left Side", "Right Side",
        "BG", "Polygon 9", "Polygon 6", "Polygon 1", "Polygon 2", "Polygon 3", "Polygon 4", "Polygon 5", "Polygon 7",
        "Polygon 8", "Polygon 10", "Polygon 11", "Polygon 12", "Polygon 13", "Polygon 14", "Polygon 15", "Polygon 16",
        "Polygon 17", "Polygon 18", "Polygon 19",
        "BG 2", "BG", "Head Back", "Head Front", "Left Eye", "Right Eye",
        "BG 2", "BG", "Head Back", "Head Front", "Left Eye", "Right Eye", "Front Whole Canvas"};
    ASSERT_EQ(set.slices.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(set.slices[i].name, names[i]) << i;
        // Only the third screen ("Screen 2") has disabled slices; a disabled screen does not
        // disable its slices.
        EXPECT_EQ(set.slices[i].enabled, !(i >= 25 && i <= 30)) << i;
    }
    // The outline reaches slightly past the composition and must come through neither clamped nor
    // rounded. The literals are exact floats, so plain equality works.
    EXPECT_EQ(set.slices[0].points,
              (std::vector<float>{0, -0.000244140625f, 1920.000244140625f, -0.000244140625f, 1920.000244140625f, 1080, 0, 1080}));
    const fx::Slice& face = set.slices[1];
    // 27 points; indices 52 and 53 are the x and y of the last one.
    ASSERT_EQ(face.points.size(), 54u);
    EXPECT_EQ(face.points[0], 850.9090576171875f);
    EXPECT_EQ(face.points[1], 993.22314453125f);
    EXPECT_EQ(face.points[52], 896.5289306640625f);
    EXPECT_EQ(face.points[53], 917.8511962890625f);
    EXPECT_EQ(set.slices.back().screen, 4);
}

TEST(AdvancedOutputFixtures, TallCompositionRotatedRectKeepsFileOrder) {
    FX_REQUIRE_FIXTURES();
    fx::SliceSet set;
    ASSERT_TRUE(fx::parseAdvancedOutput(fixture("arena7_17_tall4000x8800_led_slices.xml"), set));
    ASSERT_EQ(set.slices.size(), 27u);
    EXPECT_EQ(set.slices[0].name, "TOTEM R3");
    // The list starts at the corner with the large y, 8012.6, and goes to 7370.6 next. Sorting the
    // corners or rebuilding an upright box would fail here.
    EXPECT_EQ(set.slices[0].points, (std::vector<float>{3434.07373046875f, 8012.6337890625f, 3434.0908203125f, 7370.6318359375f,
                                                        3673.09033203125f, 7370.6376953125f, 3673.0732421875f, 8012.6396484375f}));
    // The first screen has 12 slices, so index 12 is the first slice of the second.
    EXPECT_EQ(set.slices[12].name, "TIRA 4");
    EXPECT_EQ(set.slices[12].screen, 2);
    EXPECT_EQ(set.slices.back().name, "VIP L1");
}

TEST(AdvancedOutputFixtures, MaskIsDropped) {
    FX_REQUIRE_FIXTURES();
    fx::SliceSet set;
    ASSERT_TRUE(fx::parseAdvancedOutput(fixture("arena7_13_mask_shapeobject_umlaut.xml"), set));
    ASSERT_EQ(set.slices.size(), 1u);
    EXPECT_EQ(set.slices[0].name, "Slice 2");
    EXPECT_EQ(set.slices[0].points, (std::vector<float>{371, 176, 1920, 176, 1920, 1080, 371, 1080}));
}

// The DMX file's raw newline inside an attribute value lies between its two screens. With its
// DmxScreen elements renamed to Screen, the slice of the second screen is read after it.
TEST(AdvancedOutputFixtures, RawNewlineInsideAValueDoesNotDerailTheScan) {
    FX_REQUIRE_FIXTURES();
    std::string text = fixture("arena7_16_dmx_lumiverse_294x100.xml");
    // Makes sure the fixture still has the newline inside the value; otherwise the test would pass
    // without trying it.
    ASSERT_NE(text.find("value=\"TT_IP\n"), std::string::npos);
    // The pattern is 11 characters including its space, which keeps longer element names out. The
    // replacement does not contain the pattern, so searching again from the same place ends.
    for (size_t at = text.find("<DmxScreen "); at != std::string::npos; at = text.find("<DmxScreen ", at))
        text.replace(at, 11, "<Screen ");
    fx::SliceSet set;
    ASSERT_TRUE(fx::parseAdvancedOutput(text, set));
    EXPECT_EQ(set.screenCount, 2);
    ASSERT_EQ(set.slices.size(), 2u);
    EXPECT_EQ(set.slices[0].name, "1 - 510 wisdome dome ring 1");
    EXPECT_EQ(set.slices[0].points, (std::vector<float>{0, 0, 147, 0, 147, 100, 0, 100}));
    EXPECT_EQ(set.slices[1].name, "1 - 345 wisdome dome ring 2");
    EXPECT_EQ(set.slices[1].screen, 2);
    EXPECT_EQ(set.slices[1].points, (std::vector<float>{182, 0, 294, 0, 294, 100, 182, 100}));
}

// Cut and damaged copies of the real files: whatever the reader makes of them keeps the slice set's
// invariants (and, under the sanitizers, reads nothing outside the text).
TEST(AdvancedOutputFixtures, DamagedCopiesKeepTheInvariants) {
    FX_REQUIRE_FIXTURES();
    // A fixed seed repeats the same number sequence, though which file gets which numbers depends
    // on the directory's listing order.
    std::mt19937 random(20261216);
    for (const auto& entry : std::filesystem::directory_iterator(fx::test::fixturesDir())) {
        if (entry.path().extension() != ".xml") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const std::string text = fx::test::readFile(entry.path());
        for (int round = 0; round < 40; ++round) {
            // The + 1 allows every length from 0 to the whole text, and avoids a modulo by zero
            // for an empty file.
            std::string damaged = text.substr(0, random() % (text.size() + 1));
            // The empty check protects the modulo below. Positions may repeat, so a copy has at
            // most 8 changed bytes.
            for (int k = 0; k < 8 && !damaged.empty(); ++k) {
                // Mostly characters with a meaning in XML. The array is no string literal, so
                // sizeof gives 13 and the zero byte is picked as well.
                const char bytes[] = {'<', '>', '/', '"', '\'', '&', ';', '=', '!', '?', '-', ' ', '\0'};
                damaged[random() % damaged.size()] = bytes[random() % sizeof bytes];
            }
            fx::SliceSet set;
            // Rejecting a damaged copy is a valid outcome; only accepted sets are checked.
            if (fx::parseAdvancedOutput(damaged, set)) checkInvariants(set);
        }
    }
}

}  // namespace
