// Inside reach through the point tree against the plain all-pairs comparison: the two must agree
// bit for bit on units whose start points tie along many lines (lattices of windows, rounded or
// not), on ragged rings of thousands of points, on points within float error of their convex hull
// (which thins out the points deep inside it), on a unit at the primitive limit and on the real host
// files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "geom_test_util.h"
#include "geometry/inside_reach.h"
#include "slices/advanced_output.h"
#include "tests/support/slice_scenes.h"

namespace fx {
namespace {

using test::request;

// Touching bars around cols x rows windows of `pitch` px: joined, one unit with a hole per window.
SliceSet lattice(int cols, int rows, float pitch, float bar) {
    return test::latticeSlices(cols, rows, pitch, bar, 20, 20, 1920, 1080);
}

// One slice of n points on a circle whose radius wobbles by `wobble` px: concave and convex joints
// everywhere.
SliceSet raggedRing(int n, double wobble = 1.0) {
    SliceSet set;
    set.compWidth = 1920;
    set.compHeight = 1080;
    set.screenCount = 1;
    Slice s{"ring", 1, true, {}};
    for (int i = 0; i < n; ++i) {
        const double t = 2.0 * 3.14159265358979 * i / n;
        const double r = 400.0 + wobble * (37.0 * std::sin(17.0 * t) + 11.0 * std::cos(123.0 * t));
        s.points.push_back(float(960.0 + r * std::cos(t)));
        s.points.push_back(float(540.0 + r * std::sin(t)));
    }
    set.slices.push_back(std::move(s));
    return set;
}

// A slice of 100 points per side of an 800 x 700 square, those between the corners moved inwards by
// 1e-4 or 3e-4 px in turn (one or a few float steps at these coordinates).
SliceSet nudgedSquare() {
    SliceSet set;
    set.compWidth = 1920;
    set.compHeight = 1080;
    set.screenCount = 1;
    Slice s{"square", 1, true, {}};
    const double corner[5][2] = {{500, 200}, {1300, 200}, {1300, 900}, {500, 900}, {500, 200}};
    for (int side = 0; side < 4; ++side) {
        const double dx = corner[side + 1][0] - corner[side][0], dy = corner[side + 1][1] - corner[side][1];
        const double len = std::sqrt(dx * dx + dy * dy);
        for (int i = 0; i < 100; ++i) {
            const double t = i / 100.0, in = i == 0 ? 0.0 : (i % 2 ? 1e-4 : 3e-4);
            // The square runs counter-clockwise: inwards is the left normal.
            s.points.push_back(float(corner[side][0] + t * dx - in * dy / len));
            s.points.push_back(float(corner[side][1] + t * dy + in * dx / len));
        }
    }
    set.slices.push_back(std::move(s));
    return set;
}

SliceSet fixture(const char* name) {
    std::ifstream in(test::fixturesDir() / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    SliceSet set;
    parseAdvancedOutput(text.str(), set);
    return set;
}

// Recomputes every unit all-pairs on a copy and compares the float bits.
void expectSameAsAllPairs(const GeomPipeline& g, size_t wantLargestUnitAtLeast) {
    std::vector<EdgePrim> reference = g.built().primitives();
    size_t largest = 0;
    for (size_t first = 0; first < reference.size();) {
        size_t last = first;
        while (last < reference.size() && reference[last].unit == reference[first].unit) ++last;
        computeInsideReachAllPairs(reference.data() + first, last - first);
        largest = std::max(largest, last - first);
        first = last;
    }
    EXPECT_GE(largest, wantLargestUnitAtLeast);
    int differing = 0;
    for (size_t i = 0; i < reference.size(); ++i) {
        uint32_t got = 0, want = 0;
        std::memcpy(&got, &g.built().primitives()[i].reachInside, 4);
        std::memcpy(&want, &reference[i].reachInside, 4);
        if (got != want && ++differing <= 5) {
            ADD_FAILURE() << "primitive " << i << ": " << g.built().primitives()[i].reachInside << " instead of "
                          << reference[i].reachInside;
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST(InsideReach, TreeEqualsAllPairs) {
    struct Case {
        const char* name;
        SliceSet set;
        float radius;
        size_t largestUnit;  // primitives of the largest unit, worked out from the shape
    } cases[] = {
        // 16 x 10 windows: 160 square holes of 4 sides and the outer square.
        {"lattice", lattice(16, 10, 24, 4), 0.0f, 164},
        // Rounded, each ring has 4 sides and 8 half arcs.
        {"rounded lattice", lattice(16, 10, 24, 4), 6.0f, 161 * 12},
        // 26 x 26 windows of 12 primitives and the outer ring: 8124, next to the 8192 limit.
        {"lattice at the limit", lattice(26, 26, 36, 4), 6.0f, 8124},
        {"ragged ring", raggedRing(3000), 0.0f, 3000},
        // Points a hair inside their convex hull, within the float error of the reach.
        {"ring wobbling by thousandths of a pixel", raggedRing(3000, 1e-5), 0.0f, 3000},
        // A square of 4 corners and 396 points along its sides, each a float step or two inside:
        // a hull of 4 edges with hundreds of points within the float error of it.
        {"square of points a hair inside its sides", nudgedSquare(), 0.0f, 400},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeomRequest r = request(kModeAdvancedOutput, 1920, 1080);
        r.merge = kMergeJoin;
        r.cornerRadius = c.radius;
        test::GeomFixture f(r, &c.set);
        expectSameAsAllPairs(f.geom, c.largestUnit);
    }
}

// One unit of segments along closed rings of points, in the order given.
std::vector<EdgePrim> unitOfRings(const std::vector<std::vector<Vec2>>& rings) {
    std::vector<EdgePrim> prims;
    for (const std::vector<Vec2>& ring : rings) {
        for (size_t i = 0; i < ring.size(); ++i) {
            EdgePrim p;
            p.a = ring[i];
            p.b = ring[(i + 1) % ring.size()];
            prims.push_back(p);
        }
    }
    return prims;
}

// n points on a circle, counter-clockwise (or clockwise, for a hole), starting at angle t0.
std::vector<Vec2> circle(int n, double cx, double cy, double radius, double t0, bool clockwise = false) {
    std::vector<Vec2> pts;
    for (int i = 0; i < n; ++i) {
        const double t = t0 + (clockwise ? -1.0 : 1.0) * 2.0 * 3.14159265358979 * i / n;
        pts.push_back({float(cx + radius * std::cos(t)), float(cy + radius * std::sin(t))});
    }
    return pts;
}

// The square of nudgedSquare() turned by atan(3 / 4), so that no normal is along an axis and the
// float products round, with points inside its sides at depths from a float step to several times
// the depth below which the hull keeps them.
std::vector<Vec2> tiltedNudgedSquare() {
    const double c = 0.8, s = 0.6, depths[] = {1e-5, 1e-4, 1e-3, 4e-3, 1.3e-2, 3e-2};
    const double corner[5][2] = {{-400, -350}, {400, -350}, {400, 350}, {-400, 350}, {-400, -350}};
    std::vector<Vec2> pts;
    for (int side = 0; side < 4; ++side) {
        const double dx = corner[side + 1][0] - corner[side][0], dy = corner[side + 1][1] - corner[side][1];
        const double len = std::sqrt(dx * dx + dy * dy);
        for (int i = 0; i < 100; ++i) {
            const double t = i / 100.0, in = i == 0 ? 0.0 : depths[i % 6];
            const double x = corner[side][0] + t * dx - in * dy / len, y = corner[side][1] + t * dy + in * dx / len;
            pts.push_back({float(900.0 + c * x - s * y), float(500.0 + s * x + c * y)});
        }
    }
    return pts;
}

// The thinning by the convex hull on units made by hand: points at every depth around the one it
// keeps, hulls at and beyond the edges it takes, and start points that are not numbers, which
// leave no order to sort by (all are kept then, as the all-pairs comparison has them).
TEST(InsideReach, HullThinningKeepsEveryPointThatCanGiveTheMaximum) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    std::vector<Vec2> leftNaN = tiltedNudgedSquare();
    leftNaN.push_back({100.0f, kNaN});
    std::vector<Vec2> withInf = tiltedNudgedSquare();
    withInf[150] = {kInf, 500.0f};
    struct Case {
        const char* name;
        std::vector<std::vector<Vec2>> rings;
    } cases[] = {
        {"tilted square of points a hair inside its sides", {tiltedNudgedSquare()}},
        {"tilted square around a window", {tiltedNudgedSquare(), circle(40, 900, 500, 150, 0.1, true)}},
        {"hull of 64 edges around a window", {circle(64, 900, 500, 450, 0.3), circle(40, 900, 500, 150, 0.1, true)}},
        {"hull of 65 edges around a window", {circle(65, 900, 500, 450, 0.3), circle(40, 900, 500, 150, 0.1, true)}},
        {"a start point whose y is not a number, leftmost", {leftNaN}},
        {"a start point at infinity", {withInf}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<EdgePrim> got = unitOfRings(c.rings);
        std::vector<EdgePrim> want = got;
        computeInsideReach(got.data(), got.size());
        computeInsideReachAllPairs(want.data(), want.size());
        int differing = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            if (std::memcmp(&got[i].reachInside, &want[i].reachInside, sizeof(float)) != 0 && ++differing <= 5)
                ADD_FAILURE() << "primitive " << i << ": " << got[i].reachInside << " instead of " << want[i].reachInside;
        }
        EXPECT_EQ(differing, 0);
    }
}

TEST(InsideReach, RealFilesEqualAllPairs) {
    FX_REQUIRE_FIXTURES();
    for (const char* name : {"arena7_13_4screens_polygons_disabled.xml", "arena7_17_tall4000x8800_led_slices.xml"}) {
        const SliceSet set = fixture(name);
        ASSERT_FALSE(set.slices.empty()) << name;
        for (int32_t merge : {kMergeOff, kMergeJoin}) {
            for (float radius : {0.0f, 12.0f}) {
                SCOPED_TRACE(std::string(name) + " merge " + std::to_string(merge) + " radius " + std::to_string(radius));
                GeomRequest r = request(kModeAdvancedOutput, 1920, 1080);
                r.merge = merge;
                r.cornerRadius = radius;
                test::GeomFixture f(r, &set);
                expectSameAsAllPairs(f.geom, 1);
            }
        }
    }
}

}  // namespace
}  // namespace fx
