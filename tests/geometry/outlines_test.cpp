// Outline clean-up, signed area, the join, contour preparation and corner rounding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "geom_test_util.h"
#include "geometry/corner_rounding.h"

namespace fx {
namespace {

using test::GeomFixture;
using test::request;
constexpr float kPi = std::numbers::pi_v<float>;

Outline rect(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

struct Box {
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
};
Box bounds(const Outline& o) {
    Box b;
    for (Vec2 p : o) {
        b.minX = std::min(b.minX, p.x);
        b.minY = std::min(b.minY, p.y);
        b.maxX = std::max(b.maxX, p.x);
        b.maxY = std::max(b.maxY, p.y);
    }
    return b;
}

void expectNear(Vec2 got, Vec2 want, float tol = 1e-3f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
}

TEST(Outline, CleanUpAndSignedArea) {
    struct Case {
        const char* what;
        Outline in;
        size_t points;
        double area;
    } cases[] = {
        {"counter-clockwise square", rect(0, 0, 10, 10), 4, 100},
        {"clockwise square", {{0, 10}, {10, 10}, {10, 0}, {0, 0}}, 4, -100},
        {"repeat and closing point", {{0, 0}, {10, 0}, {10, 0.01f}, {10, 10}, {0, 10}, {0, 0.02f}}, 4, 100},
        {"closing points repeat the first", {{0, 0}, {10, 0}, {0, 5}, {0, 0}, {0.03f, 0}}, 3, 25},
        {"all one point", {{1, 1}, {1, 1}, {1.01f, 1}}, 1, 0},
        {"empty", {}, 0, 0},
    };
    for (const Case& c : cases) {
        Outline o = c.in;
        cleanPoints(o);
        EXPECT_EQ(o.size(), c.points) << c.what;
        EXPECT_NEAR(signedArea(o), c.area, 1e-3) << c.what;
    }
}

TEST(Outline, PrepareDropsAndOrients) {
    struct Case {
        const char* what;
        Outline in;
        bool outer;
        bool kept;
        Vec2 first;
        double area;
    } cases[] = {
        {"outer stays counter-clockwise", rect(0, 0, 10, 10), true, true, {0, 0}, 100},
        {"outer reversed", {{0, 10}, {10, 10}, {10, 0}, {0, 0}}, true, true, {0, 0}, 100},
        {"hole reversed", rect(0, 0, 10, 10), false, true, {0, 10}, -100},
        // Without the clean-up these would have 4 points; after it, 2: dropped.
        {"duplicates before the area test", {{0, 0}, {5, 0}, {5, 0}, {0, 0}}, true, false, {}, 0},
        {"sliver of 0.4 px²", {{0, 0}, {8, 0}, {0, 0.1f}}, true, false, {}, 0},
        {"triangle of 0.5 px²", {{0, 0}, {10, 0}, {0, 0.1f}}, true, true, {0, 0}, 0.5},
    };
    for (const Case& c : cases) {
        Outline o = c.in;
        ASSERT_EQ(prepareContour(o, c.outer), c.kept) << c.what;
        if (!c.kept) continue;
        expectNear(o[0], c.first);
        EXPECT_NEAR(signedArea(o), c.area, 1e-3) << c.what;
    }
}

TEST(Join, GapsBelowOnePixelAreBridged) {
    struct Case {
        float gap;
        size_t units;
    } cases[] = {{0.0f, 1}, {0.8f, 1}, {1.2f, 2}};
    for (const Case& c : cases) {
        const std::vector<Outline> in = {rect(0, 0, 100, 50), rect(100 + c.gap, 0, 200 + c.gap, 50)};
        const std::vector<OutlineUnit> units = joinOutlines(in, kMaxSliceUnits);
        ASSERT_EQ(units.size(), c.units) << "gap " << c.gap;
        if (c.units == 1) {
            // Grown by 0.5 they overlap; shrunk back, the joined outline lies on the outer edges.
            ASSERT_EQ(units[0].contours.size(), 1u);
            EXPECT_EQ(units[0].contours[0].size(), 4u);
            const Box b = bounds(units[0].contours[0]);
            EXPECT_NEAR(b.minX, 0, 0.011);
            EXPECT_NEAR(b.minY, 0, 0.011);
            EXPECT_NEAR(b.maxX, 200 + c.gap, 0.011);
            EXPECT_NEAR(b.maxY, 50, 0.011);
        } else {
            EXPECT_NEAR(bounds(units[0].contours[0]).minX, 0, 0.011);
            EXPECT_NEAR(bounds(units[1].contours[0]).minX, 101.2, 0.011);
        }
    }
}

TEST(Join, FourRectanglesAroundAHoleGiveOneUnitWithAClockwiseHoleRing) {
    SliceSet s;
    s.compWidth = 300;
    s.compHeight = 300;
    auto slice = [](float x0, float y0, float x1, float y1) {
        return Slice{"r", 1, true, {x0, y0, x1, y0, x1, y1, x0, y1}};
    };
    s.slices = {slice(0, 0, 300, 100), slice(0, 200, 300, 300), slice(0, 100, 100, 200), slice(200, 100, 300, 200)};
    GeomRequest r = request(kModeAdvancedOutput, 300, 300);
    r.merge = kMergeJoin;
    GeomFixture f(r, &s);
    const GeomPipeline& g = f.geom;
    ASSERT_EQ(g.built().units().size(), 1u);
    ASSERT_EQ(g.built().ringSideLengths().size(), 2u);
    ASSERT_EQ(g.primitiveCount(), 8);
    EXPECT_EQ(g.built().ringSideLengths()[0], (std::vector<float>{300, 300, 300, 300}));
    EXPECT_EQ(g.built().ringSideLengths()[1], (std::vector<float>{100, 100, 100, 100}));
    Outline outer, hole;
    for (int i = 0; i < 4; ++i) outer.push_back(g.built().primitives()[size_t(i)].a);
    for (int i = 4; i < 8; ++i) hole.push_back(g.built().primitives()[size_t(i)].a);
    EXPECT_NEAR(signedArea(outer), 90000, 1e-2);
    EXPECT_NEAR(signedArea(hole), -10000, 1e-2);
    const Box hb = bounds(hole);
    EXPECT_NEAR(hb.minX, 100, 1e-3);
    EXPECT_NEAR(hb.maxX, 200, 1e-3);
    EXPECT_NEAR(hb.minY, 100, 1e-3);
    EXPECT_NEAR(hb.maxY, 200, 1e-3);
    expectNear(g.built().units()[0].min, {0, 0});
    expectNear(g.built().units()[0].max, {300, 300});
}

TEST(Join, UnitsSortLeftToRightThenTopDown) {
    // Left edges 0 and 0.3 px apart count as one column: the higher unit first.
    std::vector<OutlineUnit> units = {{{rect(50, 0, 60, 10)}}, {{rect(0, 0, 10, 10)}}, {{rect(0.3f, 20, 10, 30)}},
                                      {{}}};
    sortUnits(units);
    ASSERT_EQ(units.size(), 4u);
    EXPECT_NEAR(bounds(units[0].contours[0]).maxY, 30, 1e-6);
    EXPECT_NEAR(bounds(units[1].contours[0]).maxY, 10, 1e-6);
    EXPECT_NEAR(bounds(units[1].contours[0]).minX, 0, 1e-6);
    EXPECT_NEAR(bounds(units[2].contours[0]).minX, 50, 1e-6);
    EXPECT_TRUE(units[3].contours.empty());  // no outer contour: smallest x 1e9, last

    // Left edges 0.6 px apart are two columns, whatever their heights.
    std::vector<OutlineUnit> two = {{{rect(0.6f, 20, 10, 30)}}, {{rect(0, 0, 10, 10)}}};
    sortUnits(two);
    EXPECT_NEAR(bounds(two[0].contours[0]).minX, 0, 1e-6);
}

TEST(Join, SortSurvivesChainsOfNearColumns) {
    // Left edges 0.3 px apart chain up (each close to its neighbour, not to the one after): the
    // order is not transitive. The sort must still give back every unit exactly once.
    std::vector<OutlineUnit> units;
    for (int i = 0; i < 300; ++i) {
        const float x = float(i % 7) * 0.3f, y = float((i * 37) % 101);
        units.push_back({{rect(x, y, x + 1, y + 1 + float(i) * 1e-3f)}});
    }
    sortUnits(units);
    ASSERT_EQ(units.size(), 300u);
    std::vector<int> seen(300, 0);
    for (const OutlineUnit& u : units) {
        const float h = bounds(u.contours[0]).maxY - bounds(u.contours[0]).minY;
        const int i = int(std::lround((h - 1) * 1e3f));
        ASSERT_GE(i, 0);
        ASSERT_LT(i, 300);
        ++seen[size_t(i)];
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 300);
}

TEST(Join, JoinedUnitsComeOutSorted) {
    SliceSet s;
    s.compWidth = 400;
    s.compHeight = 400;
    auto slice = [](float x0, float y0, float x1, float y1) {
        return Slice{"r", 1, true, {x0, y0, x1, y0, x1, y1, x0, y1}};
    };
    // Composition y is downwards: the slice at y 0..50 is the top one in render px.
    s.slices = {slice(300, 0, 350, 50), slice(0.3f, 300, 50, 350), slice(0, 0, 50, 50), slice(50, 0, 100, 50)};
    GeomRequest r = request(kModeAdvancedOutput, 400, 400);
    r.merge = kMergeJoin;
    GeomFixture f(r, &s);
    ASSERT_EQ(f.geom.built().units().size(), 3u);
    expectNear(f.geom.built().units()[0].min, {0, 350});      // the two touching top-left slices, joined
    expectNear(f.geom.built().units()[0].max, {100, 400});
    expectNear(f.geom.built().units()[1].min, {0.3f, 50});
    expectNear(f.geom.built().units()[2].min, {300, 350});
}

TEST(Rounding, SquareOfRadius300BecomesACircleOfEightHalfArcs) {
    std::vector<OutlinePiece> p;
    roundCorners(rect(0, 0, 100, 100), 300, p);
    ASSERT_EQ(p.size(), 8u);
    const float h = 50 - 50 * std::sqrt(0.5f);  // 14.645: arc midpoints on the circle's diagonals
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_TRUE(p[i].isArc);
        EXPECT_EQ(p[i].side, int32_t(i / 2));
        EXPECT_NEAR(p[i].radius, 50, 1e-3);
        EXPECT_EQ(p[i].turn, 1.0f);
        expectNear(p[i].centre, {50, 50});
    }
    expectNear(p[0].a, {h, h});
    expectNear(p[0].b, {50, 0});
    expectNear(p[1].a, {50, 0});
    expectNear(p[1].b, {100 - h, h});
}

TEST(Rounding, SquareOfRadius10) {
    std::vector<OutlinePiece> p;
    roundCorners(rect(0, 0, 100, 100), 10, p);
    ASSERT_EQ(p.size(), 12u);
    const float h = 10 - 10 * std::sqrt(0.5f);  // 2.929
    // Side 0: second half of corner 0's arc, the bottom segment, first half of corner 1's arc.
    EXPECT_TRUE(p[0].isArc);
    expectNear(p[0].a, {h, h});
    expectNear(p[0].b, {10, 0});
    expectNear(p[0].centre, {10, 10});
    EXPECT_FALSE(p[1].isArc);
    expectNear(p[1].a, {10, 0});
    expectNear(p[1].b, {90, 0});
    EXPECT_TRUE(p[2].isArc);
    expectNear(p[2].a, {90, 0});
    expectNear(p[2].b, {100 - h, h});
    expectNear(p[2].centre, {90, 10});
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(p[i].side, int32_t(i / 3));
        EXPECT_EQ(p[i].isArc, i % 3 != 1);
        if (!p[i].isArc) {
            EXPECT_NEAR(length(p[i].b - p[i].a), 80, 1e-3);
            EXPECT_EQ(p[i].turn, 1.0f);
            EXPECT_EQ(p[i].radius, 0.0f);
        }
    }
}

TEST(Rounding, CornersThatStaySharp) {
    struct Case {
        const char* what;
        Outline contour;
        float radius;
        std::vector<bool> rounded;  // per corner
    } cases[] = {
        {"radius 0.04", rect(0, 0, 100, 100), 0.04f, {false, false, false, false}},
        {"radius 0", rect(0, 0, 100, 100), 0, {false, false, false, false}},
        // Corner 1 turns by atan(0.01) = 0.01 rad, below 0.03.
        {"slight bend", {{0, 0}, {100, 0}, {200, 1}, {200, 100}, {0, 100}}, 5, {true, false, true, true, true}},
        // Corner 1 turns by pi - atan(0.02) = 3.12 rad, beyond 3.05; the 2 px edge still leaves corners 0
        // and 2 an effective radius of about 1 px.
        {"spike", {{0, 0}, {100, 0}, {0, 2}}, 10, {true, false, true}},
        // Tangent length 0.5 px on a 1 px square gives r = 0.5: not more than 0.5, sharp.
        {"tiny square", rect(0, 0, 1, 1), 10, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        std::vector<OutlinePiece> p;
        roundCorners(c.contour, c.radius, p);
        // A sharp corner k is the end of a segment of side k - 1 and the start of one of side k.
        const size_t n = c.contour.size();
        for (size_t k = 0; k < n; ++k) {
            bool sharp = false;
            for (const OutlinePiece& q : p) {
                if (!q.isArc && q.side == int32_t(k) && length(q.a - c.contour[k]) < 1e-4f) sharp = true;
            }
            EXPECT_EQ(!sharp, c.rounded[k]) << c.what << ", corner " << k;
        }
        if (c.radius <= 0.05f) {
            ASSERT_EQ(p.size(), n) << c.what;
            for (size_t k = 0; k < n; ++k) {
                expectNear(p[k].a, c.contour[k]);
                expectNear(p[k].b, c.contour[(k + 1) % n]);
            }
        }
    }
}

TEST(Rounding, RightTurnOfAHoleGivesNegativeTurnArcs) {
    Outline hole = rect(0, 0, 100, 100);
    std::reverse(hole.begin(), hole.end());  // (0,100), (100,100), (100,0), (0,0): clockwise
    std::vector<OutlinePiece> p;
    roundCorners(hole, 10, p);
    ASSERT_EQ(p.size(), 12u);
    // Corner 0 at (0, 100): in from (0, 0) going up, out going right: a right turn of pi/2.
    EXPECT_EQ(p[0].turn, -1.0f);
    expectNear(p[0].centre, {10, 90});
    expectNear(p[0].b, {10, 100});
    expectNear(p[0].a, {10 - 10 * std::cos(kPi / 4), 90 + 10 * std::sin(kPi / 4)});
}

}  // namespace
}  // namespace fx
