// The project's example presets through the unit sources and the join: what a person sees with
// "Join Borders" on.
#include <gtest/gtest.h>

#include <cmath>

#include "geom_test_util.h"
#include "slices/advanced_output.h"

namespace fx {
namespace {

SliceSet readExample(const char* name) {
    SliceSet set;
    EXPECT_TRUE(parseAdvancedOutput(test::readFile(test::examplesDir() / name), set)) << name;
    return set;
}

// The facade's touching windows and the door become one shape whose two holes are the missing
// windows, each 200 x 160 composition px; unjoined, every slice is a unit of its own.
TEST(GeometryExamples, FacadeJoinsIntoOneShapeWithTwoHoles) {
    const SliceSet set = readExample("building-facade.xml");
    GeomRequest r = test::request(kModeAdvancedOutput, 960, 540);
    EXPECT_EQ(formUnits(r, makeOutlines(r, &set)).size(), 23u);
    r.merge = kMergeJoin;
    const std::vector<OutlineUnit> units = formUnits(r, makeOutlines(r, &set));
    ASSERT_EQ(units.size(), 1u);
    ASSERT_EQ(units[0].contours.size(), 3u);
    // Render px at half the composition size; outer counter-clockwise, holes clockwise.
    const double block = 1200.0 * 640.0 + 200.0 * 220.0;
    EXPECT_NEAR(signedArea(units[0].contours[0]), block / 4.0, 2.0);
    for (size_t h = 1; h < 3; ++h) EXPECT_NEAR(signedArea(units[0].contours[h]), -200.0 * 160.0 / 4.0, 2.0);
}

// Strips 6 px high at a quarter of the composition stay apart when joined: 56 px apart is far more
// than the join's reach.
TEST(GeometryExamples, LedStripsStayApartWhenJoined) {
    const SliceSet set = readExample("led-wall-strips.xml");
    GeomRequest r = test::request(kModeAdvancedOutput, 480, 270);
    r.merge = kMergeJoin;
    r.screen = 1;
    const std::vector<OutlineUnit> units = formUnits(r, makeOutlines(r, &set));
    ASSERT_EQ(units.size(), 16u);
    for (const OutlineUnit& u : units) {
        ASSERT_EQ(u.contours.size(), 1u);
        EXPECT_NEAR(std::fabs(signedArea(u.contours[0])), 1600.0 * 6.0 / 16.0, 0.5);
    }
}

}  // namespace
}  // namespace fx
