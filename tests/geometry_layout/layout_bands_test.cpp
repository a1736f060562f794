// Quad boxes, neighbour candidates, complex units and band instances of layoutBands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <algorithm>
#include <vector>

#include "geometry/band_instance.h"
#include "geometry/pattern_fit.h"
#include "geometry/pattern_layout.h"
#include "tests/geometry_layout/layout_scenes.h"

namespace fx {
namespace {

using test::segment;

constexpr float kRi = 18.189894f;   // quantiseReach(16)
constexpr float kRo = 2.4414062f;   // quantiseReach(2)

TEST(LayoutQuad, ReachesFollowJointsBulgeAndUnitSize) {
    const UnitInfo wide{{0, 0}, {400, 300}};
    const UnitInfo flat{{0, 0}, {100, 10}};
    struct Case {
        const char* name;
        EdgePrim p;
        const UnitInfo* unit;
        QuadBox expected;
    };
    EdgePrim smooth = segment({0, 0}, {100, 0}, 0);
    smooth.reachInside = 50;
    EdgePrim convex = smooth;
    convex.mitreStart = convex.mitreEnd = 1;  // 90 degree convex corners
    EdgePrim sharp = smooth;
    sharp.mitreStart = 6;      // capped at 2.5 reach lengths
    sharp.mitreEnd = -0.5f;    // concave: reaches by the inside depth
    EdgePrim shallow = smooth;
    shallow.reachInside = 4;   // less than ri
    EdgePrim outside = smooth;
    outside.reachInside = -3;  // never negative
    EdgePrim arc = segment({0, 0}, {3, 4}, 0);
    arc.isArc = true;
    arc.bulge = 0.5f;
    arc.reachInside = 1;
    const float d = kRi;
    const Case cases[] = {
        {"smooth ends reach the margin only", smooth, &wide, {-1.5f, 101.5f, -(kRo + 1.5f), d + 1.5f}},
        {"convex corners reach by ro", convex, &wide, {-(1.5f + kRo), 101.5f + kRo, -(kRo + 1.5f), d + 1.5f}},
        {"mitre capped; concave end by d", sharp, &wide,
         {-(1.5f + 2.5f * kRo), 100 + 1.5f + 0.5f * d, -(kRo + 1.5f), d + 1.5f}},
        {"flat unit clamps the depth", smooth, &flat, {-1.5f, 101.5f, -(kRo + 1.5f), 5 + 2 + 1.5f}},
        {"no unit record: no clamp", smooth, nullptr, {-1.5f, 101.5f, -(kRo + 1.5f), d + 1.5f}},
        {"shallow inside", shallow, &wide, {-1.5f, 101.5f, -(kRo + 1.5f), 4 + 1.5f}},
        {"negative inside reach", outside, &wide, {-1.5f, 101.5f, -(kRo + 1.5f), 1.5f}},
        {"arc: ro beyond both ends, bulge on both sides", arc, &wide,
         {-(1.5f + kRo), 5 + 1.5f + kRo, -(kRo + 1.5f + 0.5f), 1 + 1.5f + 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QuadBox q = quadBoxOf(c.p, bandReach(c.p, c.unit, kRi, kRo), kRo);
        EXPECT_NEAR(q.x0, c.expected.x0, 1e-4f);
        EXPECT_NEAR(q.x1, c.expected.x1, 1e-4f);
        EXPECT_NEAR(q.y0, c.expected.y0, 1e-4f);
        EXPECT_NEAR(q.y1, c.expected.y1, 1e-4f);
    }
}

TEST(LayoutQuad, ChordGapsBetweenPrimitives) {
    struct Case {
        const char* name;
        EdgePrim s, w;
        float bulgeS, bulgeW;
        float gap;
    } cases[] = {
        {"parallel 5 apart", segment({0, 0}, {10, 0}, 0), segment({2, 5}, {8, 5}, 0), 0, 0, 5},
        {"crossing", segment({0, 0}, {10, 0}, 0), segment({5, -3}, {5, 3}, 0), 0, 0, 0},
        {"touching end on the chord", segment({0, 0}, {10, 0}, 0), segment({5, 0}, {5, 3}, 0), 0, 0, 0},
        {"collinear, 3 apart", segment({0, 0}, {10, 0}, 0), segment({13, 0}, {20, 0}, 0), 0, 0, 3},
        {"end to end diagonal", segment({0, 0}, {10, 0}, 0), segment({13, 4}, {20, 4}, 0), 0, 0, 5},
        {"bulges shorten the gap", segment({0, 0}, {10, 0}, 0), segment({2, 5}, {8, 5}, 0), 1, 2, 2},
        {"never below zero", segment({0, 0}, {10, 0}, 0), segment({2, 5}, {8, 5}, 0), 3, 4, 0},
        {"degenerate point", segment({0, 0}, {10, 0}, 0), segment({4, 2}, {4, 2}, 0), 0, 0, 2},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.s.bulge = c.bulgeS;
        c.w.bulge = c.bulgeW;
        EXPECT_NEAR(chordGap(c.s, c.w), c.gap, 1e-5f);
        EXPECT_NEAR(chordGap(c.w, c.s), c.gap, 1e-5f);
    }
}

TEST(LayoutNeighbours, ThirtyTwoCandidatesAreListedThirtyThreeMakeAComplexUnit) {
    struct Case {
        int teeth;
        int32_t unit;
        bool gridded;
        int listed;  // neighbours of the long segment
    } cases[] = {
        {32, 0, false, 32},
        {33, 0, true, 0},
        // Complex, but a unit beyond the last one that can have a grid record: gridUnit declines,
        // the 32 nearest stay.
        {33, kMaxGridUnits, false, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.teeth);
        GeomPipeline geom;
        test::appendComb(geom, c.unit, c.teeth, 0, 0);
        geom.layoutBands(kRi, kRo);
        EXPECT_EQ(geom.layout().gridUnits(), c.gridded ? 1 : 0);
        ASSERT_EQ(geom.layout().neighbourCount()[0], c.listed);
        // Equal gaps (5 px) sort by index.
        for (int k = 0; k < c.listed; ++k) EXPECT_EQ(geom.layout().neighbours()[size_t(k)], k + 1);
        for (int k = c.listed; k < kMaxNeighbours; ++k) EXPECT_EQ(geom.layout().neighbours()[size_t(k)], -1);
        for (int t = 1; t <= c.teeth; ++t) {
            EXPECT_EQ(geom.layout().neighbourCount()[size_t(t)], c.gridded ? 0 : 1) << "tooth " << t;
            if (!c.gridded) {
                EXPECT_EQ(geom.layout().neighbours()[size_t(t) * kMaxNeighbours], 0);
            }
        }
    }
}

TEST(LayoutNeighbours, SortedByGapThenIndexAndNeverAcrossUnits) {
    GeomPipeline geom;
    std::vector<EdgePrim> prims;
    auto add = [&](EdgePrim p) {
        p.prev = p.next = p.ringFirst = int32_t(prims.size());
        prims.push_back(p);
    };
    add(segment({0, 0}, {100, 0}, 0));    // 0
    add(segment({10, 7}, {20, 7}, 0));    // 1: gap 7
    add(segment({40, 5}, {50, 5}, 0));    // 2: gap 5
    add(segment({70, 5}, {80, 5}, 0));    // 3: gap 5
    add(segment({90, -3}, {90, 3}, 0));   // 4: crosses 0, gap 0
    add(segment({30, 40}, {40, 40}, 0));  // 5: beyond the candidate radius (about 10.4 px)
    add(segment({0, 1}, {100, 1}, 1));    // 6: another unit, 1 px away
    add(segment({0, 2}, {100, 2}, 1));    // 7: its own unit's neighbour
    geom.built().assign(std::move(prims));
    geom.layoutBands(kRi, kRo);
    ASSERT_EQ(geom.layout().neighbourCount()[0], 4);
    const int32_t expected[] = {4, 2, 3, 1};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(geom.layout().neighbours()[size_t(k)], expected[k]);
    EXPECT_EQ(geom.layout().neighbourCount()[5], 0);
    ASSERT_EQ(geom.layout().neighbourCount()[6], 1);
    EXPECT_EQ(geom.layout().neighbours()[6 * kMaxNeighbours], 7);
    ASSERT_EQ(geom.layout().neighbourCount()[7], 1);
    EXPECT_EQ(geom.layout().neighbours()[7 * kMaxNeighbours], 6);
}

// Neighbour lists must be those of comparing every pair of the unit; answers how many
// primitives had more than 32 candidates.
size_t expectListsOfAWholeUnitSearch(const GeomPipeline& geom) {
    size_t busy = 0;
    const size_t n = geom.built().primitives().size();
    for (size_t s = 0; s < n; ++s) {
        const EdgePrim& ps = geom.built().primitives()[s];
        const float R = candidateRadius(ps, bandReach(ps, nullptr, kRi, kRo), kRo);
        std::vector<std::pair<float, int32_t>> all;
        for (size_t w = 0; w < n; ++w) {
            if (w == s) continue;
            const float gap = chordGap(ps, geom.built().primitives()[w]);
            if (gap <= R) all.push_back({gap, int32_t(w)});
        }
        std::sort(all.begin(), all.end());
        if (all.size() > size_t(kMaxNeighbours)) ++busy;
        const size_t kept = std::min(all.size(), size_t(kMaxNeighbours));
        EXPECT_EQ(geom.layout().neighbourCount()[s], int32_t(kept)) << "primitive " << s;
        if (geom.layout().neighbourCount()[s] != int32_t(kept)) return busy;
        for (size_t k = 0; k < kept; ++k) {
            EXPECT_EQ(geom.layout().neighbours()[s * kMaxNeighbours + k], all[k].second) << "primitive " << s;
            if (geom.layout().neighbours()[s * kMaxNeighbours + k] != all[k].second) return busy;
        }
    }
    return busy;
}

TEST(LayoutNeighbours, ListsEqualAWholeUnitSearch) {
    // Many short segments of one unit scattered over 1500 x 900 px, some long ones across and a
    // few diagonals over most of the area (listed apart from the buckets). The unit lies beyond
    // the last grid record, so a busy primitive keeps its 32 nearest.
    GeomPipeline geom;
    std::vector<EdgePrim> prims;
    uint32_t seed = 12345;
    auto rnd = [&]() {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24);
    };
    for (int i = 0; i < 900; ++i) {
        Vec2 a{rnd() * 1500, rnd() * 900};
        float len = i % 60 == 0 ? 700.0f : 4 + rnd() * 30;
        float t = rnd() * 6.2831853f;
        if (i % 150 == 1) {
            a = {rnd() * 50, rnd() * 50};
            len = 1600;
            t = 0.5f + rnd() * 0.1f;
        }
        EdgePrim p = segment(a, a + Vec2{std::cos(t), std::sin(t)} * len, kMaxGridUnits);
        p.reachInside = rnd() * 30;
        p.mitreStart = rnd() * 4 - 2;
        p.mitreEnd = rnd() * 4 - 2;
        if (i % 7 == 0) p.bulge = rnd() * 3;
        prims.push_back(p);
    }
    geom.built().assign(std::move(prims));
    geom.layoutBands(kRi, kRo);
    ASSERT_EQ(geom.layout().gridUnits(), 0);
    EXPECT_GT(expectListsOfAWholeUnitSearch(geom), 0u) << "some primitive must have more than 32 candidates";
}

TEST(LayoutNeighbours, AZigzagOfHugeDiagonalsGivesTheListsOfAWholeUnitSearch) {
    // One slice as a host can send it: 60 points zigzagging over 800,000 px. Each chord's box
    // covers thousands of buckets and each search box more buckets than the run has primitives.
    GeomPipeline geom;
    std::vector<EdgePrim> prims;
    for (int i = 0; i < 60; ++i) {
        const Vec2 a{float(i) * 13000.0f, i % 2 ? 800000.0f : 0.0f};
        const Vec2 b{float(i + 1) * 13000.0f, i % 2 ? 0.0f : 800000.0f};
        prims.push_back(segment(a, b, kMaxGridUnits));
    }
    // Short ones near the turns, so that lists are not all empty.
    for (int i = 0; i < 30; ++i)
        prims.push_back(segment({float(i) * 13000.0f + 5, 5}, {float(i) * 13000.0f + 25, 5}, kMaxGridUnits));
    geom.built().assign(std::move(prims));
    geom.layoutBands(kRi, kRo);
    expectListsOfAWholeUnitSearch(geom);
    int32_t listed = 0;
    for (int32_t c : geom.layout().neighbourCount()) listed += c;
    EXPECT_GT(listed, 0);
}

TEST(LayoutBands, InstancesCarryTheFinalQuadBoxes) {
    GeomPipeline geom;
    EdgePrim p = segment({10, 20}, {10, 120}, 3);  // upwards: the inside is to the left (-x)
    p.reachInside = 50;
    p.mitreStart = 1;
    EdgePrim arc = segment({0, 0}, {3, 4}, 3);
    arc.isArc = true;
    arc.bulge = 0.5f;
    arc.reachInside = 1;
    arc.prev = arc.next = arc.ringFirst = 1;
    geom.built().assign({p, arc});
    geom.layoutBands(kRi, kRo);
    ASSERT_EQ(geom.layout().bandInstances().size(), 2u * kBandInstanceFloats);

    // Segment: x0 = -(1.5 + ro), x1 = 100 + 1.5, y0 = -(ro + 1.5), y1 = ri + 1.5, bulge 0.
    const float seg[12] = {10, 20, 10, 120, 0, 3, 0, kRi + 1.5f, 1.5f + kRo, 1.5f, kRo + 1.5f, 0};
    // Arc: l = 5, bulge 0.5: iIdx.w = y1 - bulge = 1 + 1.5; iExt.z = -y0 - bulge = ro + 1.5.
    const float arcExpected[12] = {0, 0, 3, 4, 1, 3, 0.5f, 2.5f, 1.5f + kRo, 1.5f + kRo, kRo + 1.5f, 0};
    for (int i = 0; i < 12; ++i) {
        EXPECT_NEAR(geom.layout().bandInstances()[size_t(i)], seg[i], 1e-4f) << "float " << i;
        EXPECT_NEAR(geom.layout().bandInstances()[12 + size_t(i)], arcExpected[i], 1e-4f) << "float " << i;
    }
}

TEST(LayoutBands, LayoutResetsTheGridBookkeepingOfThePreviousOne) {
    GeomPipeline geom;
    test::appendComb(geom, 4, 33, 0, 0);
    geom.layoutBands(kRi, kRo);
    ASSERT_EQ(geom.layout().gridUnits(), 1);
    EXPECT_GT(geom.layout().gridCells(), 0);
    EXPECT_GT(geom.layout().gridRecords()[4 * 8 + 2], 0.0f);
    // Laid out again, the tables start empty and hold the one grid only once.
    const size_t cells = geom.layout().cellTable().size();
    geom.layoutBands(kRi, kRo);
    EXPECT_EQ(geom.layout().gridUnits(), 1);
    EXPECT_EQ(geom.layout().cellTable().size(), cells);
    // Without primitives nothing is left of it.
    geom.built().assign({});
    geom.layoutBands(kRi, kRo);
    EXPECT_EQ(geom.layout().gridUnits(), 0);
    EXPECT_EQ(geom.layout().gridCells(), 0);
    EXPECT_TRUE(geom.layout().cellTable().empty());
    EXPECT_TRUE(geom.layout().listTable().empty());
    for (float v : geom.layout().gridRecords()) EXPECT_EQ(v, 0.0f);
}

}  // namespace
}  // namespace fx
