// Edge primitive rings: order, neighbours, joint flags, mitres, lengths, bulge, inside reach, unit
// records and the primitive budget.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "geom_test_util.h"

namespace fx {
namespace {

using test::GeomFixture;
using test::request;
constexpr float kPi = std::numbers::pi_v<float>;

void expectNear(Vec2 got, Vec2 want, float tol = 1e-3f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
}

TEST(Primitives, FullFrameRing) {
    GeomFixture f(request(kModeFullFrame, 1920, 1080));
    const GeomPipeline& g = f.geom;
    ASSERT_EQ(g.primitiveCount(), 4);
    ASSERT_EQ(g.built().primitives().size(), 4u);
    struct Want {
        Vec2 a, b;
        float s0, reach;
    } want[] = {
        {{0, 0}, {1920, 0}, 0, 1080},             // bottom; the top edge lies 1080 px inside
        {{1920, 0}, {1920, 1080}, 1920, 1920},    // right
        {{1920, 1080}, {0, 1080}, 3000, 1080},    // top
        {{0, 1080}, {0, 0}, 4920, 1920},          // left
    };
    for (int i = 0; i < 4; ++i) {
        const EdgePrim& p = g.built().primitives()[size_t(i)];
        SCOPED_TRACE(i);
        expectNear(p.a, want[i].a);
        expectNear(p.b, want[i].b);
        EXPECT_FLOAT_EQ(p.len, i % 2 ? 1080 : 1920);
        EXPECT_FLOAT_EQ(p.s0, want[i].s0);
        EXPECT_EQ(p.side, i);
        EXPECT_EQ(p.prev, (i + 3) % 4);
        EXPECT_EQ(p.next, (i + 1) % 4);
        EXPECT_EQ(p.flags, kJointConvexStart | kJointConvexEnd);
        EXPECT_EQ(p.unit, 0);
        EXPECT_FLOAT_EQ(p.ringLen, 6000);
        EXPECT_EQ(p.ringFirst, 0);
        EXPECT_EQ(p.ringCount, 4);
        EXPECT_FALSE(p.isArc);
        expectNear(p.centre, {0, 0});
        EXPECT_EQ(p.radius, 0.0f);
        EXPECT_EQ(p.turn, 1.0f);
        EXPECT_EQ(p.bulge, 0.0f);
        EXPECT_NEAR(p.mitreStart, 1.0f, 1e-5);   // tan(45°)
        EXPECT_NEAR(p.mitreEnd, 1.0f, 1e-5);
        EXPECT_FLOAT_EQ(p.reachInside, want[i].reach);
        EXPECT_EQ(g.built().primitiveRing()[size_t(i)], 0);
    }
    ASSERT_EQ(g.built().ringSideLengths().size(), 1u);
    EXPECT_EQ(g.built().ringSideLengths()[0], (std::vector<float>{1920, 1080, 1920, 1080}));
    ASSERT_EQ(g.built().units().size(), 1u);
    expectNear(g.built().units()[0].min, {0, 0});
    expectNear(g.built().units()[0].max, {1920, 1080});
}

TEST(Primitives, FullFrameWithRadius10) {
    GeomRequest r = request(kModeFullFrame, 1920, 1080);
    r.cornerRadius = 10;
    GeomFixture f(r);
    const GeomPipeline& g = f.geom;
    ASSERT_EQ(g.primitiveCount(), 12);
    const float arcLen = 10 * kPi / 4;                       // 7.854
    const float bulge = 10 * (1 - std::cos(kPi / 8));        // 0.761
    const float h = 10 - 10 * std::sqrt(0.5f);               // 2.929
    expectNear(g.built().primitives()[0].a, {h, h});                   // second half of corner 0's arc
    expectNear(g.built().primitives()[1].a, {10, 0});
    expectNear(g.built().primitives()[1].b, {1910, 0});
    float s0 = 0;
    for (int i = 0; i < 12; ++i) {
        const EdgePrim& p = g.built().primitives()[size_t(i)];
        SCOPED_TRACE(i);
        EXPECT_EQ(p.isArc, i % 3 != 1);
        EXPECT_EQ(p.side, i / 3);
        EXPECT_EQ(p.flags, kJointConvexStart | kJointConvexEnd | kJointSmoothStart | kJointSmoothEnd);
        EXPECT_EQ(p.mitreStart, 0.0f);
        EXPECT_EQ(p.mitreEnd, 0.0f);
        EXPECT_NEAR(p.s0, s0, 1e-2);
        s0 += p.len;
        if (p.isArc) {
            EXPECT_NEAR(p.len, arcLen, 1e-4);
            EXPECT_NEAR(p.bulge, bulge, 1e-4);
            EXPECT_NEAR(p.radius, 10, 1e-4);
            EXPECT_EQ(p.turn, 1.0f);
        } else {
            EXPECT_NEAR(p.len, (i / 3) % 2 ? 1060 : 1900, 1e-3);
            EXPECT_EQ(p.bulge, 0.0f);
        }
        // The deepest start point behind any chord is on the far side, plus the largest bulge.
        if (!p.isArc) {
            EXPECT_NEAR(p.reachInside, ((i / 3) % 2 ? 1920 : 1080) + bulge, 1e-2);
        }
    }
    const float ringLen = 2 * (1900 + 1060) + 8 * arcLen;
    EXPECT_NEAR(g.built().primitives()[5].ringLen, ringLen, 1e-2);
    EXPECT_NEAR(g.built().ringSideLengths()[0][0], 1900 + 2 * arcLen, 1e-3);
    EXPECT_NEAR(g.built().ringSideLengths()[0][1], 1060 + 2 * arcLen, 1e-3);
    // Every arc's box is widened by its bulge: the left arcs reach x = -0.761, the bottom ones y = -0.761.
    expectNear(g.built().units()[0].min, {-bulge, -bulge});
    expectNear(g.built().units()[0].max, {1920 + bulge, 1080 + bulge});
}

TEST(Primitives, HoleRingHasConcaveJointsAndNegativeMitres) {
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
    ASSERT_EQ(g.primitiveCount(), 8);
    for (int i = 0; i < 8; ++i) {
        const EdgePrim& p = g.built().primitives()[size_t(i)];
        SCOPED_TRACE(i);
        const bool hole = i >= 4;
        EXPECT_EQ(g.built().primitiveRing()[size_t(i)], hole ? 1 : 0);
        EXPECT_EQ(p.ringFirst, hole ? 4 : 0);
        EXPECT_EQ(p.unit, 0);
        EXPECT_EQ(p.flags, hole ? 0 : kJointConvexStart | kJointConvexEnd);
        EXPECT_NEAR(p.mitreStart, hole ? -1 : 1, 1e-5);
        EXPECT_NEAR(p.mitreEnd, hole ? -1 : 1, 1e-5);
        // A hole edge's left normal points away from the hole into the material, which reaches
        // 100 px to the frame's outer edge; an outer edge has 300 px of unit behind it.
        EXPECT_NEAR(p.reachInside, hole ? 100 : 300, 1e-3);
    }
    EXPECT_EQ(g.built().primitives()[4].prev, 7);
    EXPECT_EQ(g.built().primitives()[7].next, 4);
}

TEST(Primitives, MixedJointsAroundAnLShape) {
    // L shape, counter-clockwise from the origin; the corner at (50, 50) turns right (concave).
    SliceSet s;
    s.slices = {{"L", 1, true, {0, 100, 100, 100, 100, 50, 50, 50, 50, 0, 0, 0}}};
    GeomFixture f(request(kModeAdvancedOutput, 100, 100), &s);  // composition 0 x 0: y flips about 100
    const GeomPipeline& g = f.geom;
    ASSERT_EQ(g.primitiveCount(), 6);
    // Points in render px: (0,0) (100,0) (100,50) (50,50) (50,100) (0,100).
    expectNear(g.built().primitives()[2].a, {100, 50});
    expectNear(g.built().primitives()[2].b, {50, 50});
    EXPECT_EQ(g.built().primitives()[2].flags, kJointConvexStart);   // convex at (100,50), concave at (50,50)
    EXPECT_NEAR(g.built().primitives()[2].mitreStart, 1, 1e-5);
    EXPECT_NEAR(g.built().primitives()[2].mitreEnd, -1, 1e-5);
    EXPECT_EQ(g.built().primitives()[3].flags, kJointConvexEnd);
    EXPECT_NEAR(g.built().primitives()[3].mitreStart, -1, 1e-5);
    // Behind the bottom edge the unit reaches 100 px up the left arm; behind the inner edge from
    // (100,50) to (50,50), whose inward normal points down, the bottom edge lies 50 px deep.
    EXPECT_NEAR(g.built().primitives()[0].reachInside, 100, 1e-3);
    EXPECT_NEAR(g.built().primitives()[2].reachInside, 50, 1e-3);
}

TEST(Primitives, GridOf64By64RoundedCellsKeepsEveryCell) {
    GeomRequest r = request(kModeGrid, 1024, 1024);
    r.gridCols = 64;
    r.gridRows = 64;
    r.cornerRadius = 5;  // below half of the 16 px cell: every cell gives 12 primitives
    GeomFixture f(r);
    const GeomPipeline& g = f.geom;
    EXPECT_EQ(g.primitiveCount(), 4096 * 12);
    EXPECT_EQ(g.primitiveCount(), kMaxGridPrimitives);
    EXPECT_EQ(g.built().ringSideLengths().size(), 4096u);
    ASSERT_EQ(g.built().units().size(), 4096u);
    // The last cell, column 63 of the bottom row; its bounds are widened by the half arcs' bulge,
    // 5 (1 - cos 22.5°) = 0.3806 px.
    expectNear(g.built().units().back().min, {1008 - 0.3806f, -0.3806f});
    expectNear(g.built().units().back().max, {1024 + 0.3806f, 16 + 0.3806f});
    EXPECT_EQ(g.built().primitives().back().unit, 4095);
    EXPECT_EQ(g.built().primitives().back().ringFirst, 4095 * 12);
}

TEST(Primitives, DroppedContourKeepsItsUnitAndLaterSmallerOnesFit) {
    // 683 squares of 20 px with radius 5 (12 primitives each), then a 1 px square that stays sharp
    // (4 primitives): the 683rd square would pass 8192 and is left out, the small one still fits.
    SliceSet s;
    s.compWidth = 2048;
    s.compHeight = 2048;
    for (int i = 0; i < 684; ++i) {
        const float x = float(i % 50) * 40, y = float(i / 50) * 40;
        const float e = i == 683 ? 1.0f : 20.0f;
        s.slices.push_back({"sq", 1, true, {x, y, x + e, y, x + e, y + e, x, y + e}});
    }
    GeomRequest r = request(kModeAdvancedOutput, 2048, 2048);
    r.cornerRadius = 5;
    GeomFixture f(r, &s);
    const GeomPipeline& g = f.geom;
    EXPECT_EQ(g.primitiveCount(), 682 * 12 + 4);
    ASSERT_EQ(g.built().units().size(), 684u);
    EXPECT_EQ(g.built().units()[682].min, (Vec2{0, 0}));
    EXPECT_EQ(g.built().units()[682].max, (Vec2{0, 0}));
    EXPECT_EQ(g.built().primitives().back().unit, 683);
    EXPECT_EQ(g.built().primitiveRing().back(), 682);
    EXPECT_EQ(g.built().ringSideLengths().size(), 683u);
    // Square 683 at column 33, row 13: x 1320..1321, composition y 520..521 is render y 1527..1528.
    expectNear(g.built().units()[683].min, {1320, 1527});
    expectNear(g.built().units()[683].max, {1321, 1528});
}

TEST(Primitives, BuildEmptiesEarlierOutputs) {
    GeomPipeline g;
    GeomRequest r = request(kModeGrid, 200, 200);
    r.gridCols = 3;
    r.gridRows = 3;
    g.build(r, nullptr);
    EXPECT_EQ(g.primitiveCount(), 36);
    g.build(request(kModeFullFrame, 200, 200), nullptr);
    EXPECT_EQ(g.primitiveCount(), 4);
    EXPECT_EQ(g.built().primitives().size(), 4u);
    EXPECT_EQ(g.built().primitiveRing().size(), 4u);
    EXPECT_EQ(g.built().ringSideLengths().size(), 1u);
    EXPECT_EQ(g.built().units().size(), 1u);
}

}  // namespace
}  // namespace fx
