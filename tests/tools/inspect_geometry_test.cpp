// beadrun-inspect --geometry, the built program, run as a user would run it.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_command.h"
#include "tests/support/test_env.h"

namespace {

fx::test::CommandResult inspect(const std::string& args) {
    return fx::test::runCommand("HOME=/nonexistent '" + (fx::test::binaryDir() / "beadrun-inspect").string() +
                                "' --geometry " + args + " 2>/dev/null");
}

size_t count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

std::string fixture(const char* name) { return "'" + (fx::test::fixturesDir() / name).string() + "'"; }

// The full frame of 100 x 50: one counter-clockwise ring from the origin along the bottom edge.
const char* const kFullFrame100x50 =
    "{\"units\": [{\"min\": [0, 0], \"max\": [100, 50], \"contours\": 1}], "
    "\"rings\": [{\"unit\": 0, \"sides\": 4, \"sideLengths\": [100, 50, 100, 50], \"first\": 0, \"count\": 4}], "
    "\"primitives\": ["
    "{\"a\": [0, 0], \"b\": [100, 0], \"len\": 100, \"s0\": 0, \"side\": 0, \"prev\": 3, \"next\": 1, \"flags\": 3, "
    "\"unit\": 0, \"ringLen\": 300, \"ringFirst\": 0, \"ringCount\": 4, \"isArc\": false, \"centre\": [0, 0], "
    "\"radius\": 0, \"turn\": 1, \"bulge\": 0, \"mitreStart\": 1, \"mitreEnd\": 1, \"reachInside\": 50}, "
    "{\"a\": [100, 0], \"b\": [100, 50], \"len\": 50, \"s0\": 100, \"side\": 1, \"prev\": 0, \"next\": 2, \"flags\": 3, "
    "\"unit\": 0, \"ringLen\": 300, \"ringFirst\": 0, \"ringCount\": 4, \"isArc\": false, \"centre\": [0, 0], "
    "\"radius\": 0, \"turn\": 1, \"bulge\": 0, \"mitreStart\": 1, \"mitreEnd\": 1, \"reachInside\": 100}, "
    "{\"a\": [100, 50], \"b\": [0, 50], \"len\": 100, \"s0\": 150, \"side\": 2, \"prev\": 1, \"next\": 3, \"flags\": 3, "
    "\"unit\": 0, \"ringLen\": 300, \"ringFirst\": 0, \"ringCount\": 4, \"isArc\": false, \"centre\": [0, 0], "
    "\"radius\": 0, \"turn\": 1, \"bulge\": 0, \"mitreStart\": 1, \"mitreEnd\": 1, \"reachInside\": 50}, "
    "{\"a\": [0, 50], \"b\": [0, 0], \"len\": 50, \"s0\": 250, \"side\": 3, \"prev\": 2, \"next\": 0, \"flags\": 3, "
    "\"unit\": 0, \"ringLen\": 300, \"ringFirst\": 0, \"ringCount\": 4, \"isArc\": false, \"centre\": [0, 0], "
    "\"radius\": 0, \"turn\": 1, \"bulge\": 0, \"mitreStart\": 1, \"mitreEnd\": 1, \"reachInside\": 100}]}\n";

TEST(InspectGeometry, FullFrameRecord) {
    // No file and no host folders: nothing to read, so the full frame, as the plugin would draw it.
    for (const char* args : {"--size 100x50", "--size 100x50 --set 'Slices=Full Frame'", "--size 100x50 --set Slices=2"}) {
        const fx::test::CommandResult r = inspect(args);
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_EQ(r.out, kFullFrame100x50) << args;
    }
}

TEST(InspectGeometry, ParametersAsAHostSetsThem) {
    struct Case {
        const char* args;
        size_t units;
        const char* excerpt;
    } cases[] = {
        // A gap of 300 leaves no room on 100 px: dropped, two cells of 50 x 50.
        {"--size 100x50 --set Slices=Grid --set 'Grid Columns=2' --set 'Grid Rows=1' --set 'Grid Gap=300'", 2,
         "{\"units\": [{\"min\": [0, 0], \"max\": [50, 50], \"contours\": 1}, {\"min\": [50, 0], \"max\": [100, 50]"},
        // Int rows take whole numbers (2.5 stores 3) and are held in their range (100 stores 64).
        {"--size 300x10 --set Slices=1 --set 'Grid Columns=2.5' --set 'Grid Rows=1'", 3, "\"max\": [100, 10]"},
        {"--size 640x10 --set Slices=Grid --set 'Grid Columns=100' --set 'Grid Rows=1'", 64, "\"max\": [10, 10]"},
        // Grid Gap 10 on 4 x 2 over 1920 x 1080: cells 467.5 x 525.
        {"--size 1920x1080 --set Slices=Grid --set 'Grid Gap=10'", 8, "{\"min\": [10, 545], \"max\": [477.5, 1070]"},
        // Corner Radius 10 on the full frame: 12 primitives, arcs of bulge 10 · (1 - cos(pi/8)).
        {"--size 100x50 --set 'Slices=Full Frame' --set 'Corner Radius=10'", 1, "\"count\": 12}"},
    };
    for (const Case& c : cases) {
        const fx::test::CommandResult r = inspect(c.args);
        EXPECT_EQ(r.status, 0) << c.args;
        EXPECT_EQ(count(r.out, "\"contours\""), c.units) << c.args;
        EXPECT_NE(r.out.find(c.excerpt), std::string::npos) << c.args << "\n" << r.out.substr(0, 400);
    }
}

TEST(InspectGeometry, RealFileSlicesAndFilters) {
    FX_REQUIRE_FIXTURES();
    // "Slice 2" covers (371, 176)..(1920, 1080) in composition px, y down: render y 0..904.
    const fx::test::CommandResult one = inspect(fixture("arena7_13_mask_shapeobject_umlaut.xml") + " --size 1920x1080");
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.out.rfind("{\"units\": [{\"min\": [371, 0], \"max\": [1920, 904], \"contours\": 1}], \"rings\"", 0), 0u)
        << one.out.substr(0, 200);

    // The same file through "Preset File", with a filter that matches nothing: the full frame.
    const fx::test::CommandResult none = inspect("--size 100x50 --set 'Preset File=" +
                                (fx::test::fixturesDir() / "arena7_13_mask_shapeobject_umlaut.xml").string() +
                                "' --set 'Name Filter=nothing, like; this'");
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, kFullFrame100x50);

    const std::string tall = fixture("arena7_17_tall4000x8800_led_slices.xml");
    EXPECT_EQ(count(inspect(tall + " --size 1000x2200").out, "\"contours\""), 27u);
    EXPECT_EQ(count(inspect(tall + " --size 1000x2200 --set Screen=2").out, "\"contours\""), 15u);
    EXPECT_EQ(count(inspect(tall + " --size 1000x2200 --set 'Slice From=3' --set 'Slice To=5'").out, "\"contours\""), 3u);
    const fx::test::CommandResult joined = inspect(tall + " --size 1000x2200 --set 'Join Borders=on'");
    EXPECT_EQ(joined.status, 0);
    EXPECT_LT(count(joined.out, "\"contours\""), 27u);
}

TEST(InspectGeometry, PictureAndFailures) {
    fx::test::TempDir dir;
    const auto svg = dir.path() / "g.svg";
    const fx::test::CommandResult r = inspect("--size 100x50 --set 'Corner Radius=10' --svg '" + svg.string() + "'");
    EXPECT_EQ(r.status, 0);
    const std::string picture = fx::test::readFile(svg);
    EXPECT_EQ(picture.rfind("<svg", 0), 0u);
    EXPECT_EQ(count(picture, "<path"), 8u);   // the half arcs
    EXPECT_EQ(count(picture, "<line"), 4u);   // the straight pieces

    // A named file that cannot be read: the full frame is shown, and the exit code says so.
    const fx::test::CommandResult missing = inspect("'" + (dir.path() / "missing.xml").string() + "' --size 100x50");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, kFullFrame100x50);
    EXPECT_EQ(inspect("--size 100x50 --svg '" + (dir.path() / "no" / "such" / "dir.svg").string() + "'").status, 1);

    for (const char* bad : {"", "--size 0x50", "--size 100x", "--size 100x50x2", "--size 100x50 --set Colour=Fire",
                            "--size 100x50 --set Slices=Grids", "--size 100x50 --set 'Grid Gap=wide'",
                            "--size 100x50 --set NoEquals", "--size 100x50 a.xml b.xml", "--size 100x50 --bogus"}) {
        const fx::test::CommandResult b = inspect(bad);
        EXPECT_EQ(b.status, 2) << bad;
        EXPECT_TRUE(b.out.empty()) << bad;
    }
}

}  // namespace
