// Clipped band quads against the ownership rule, evaluated here on the CPU the way the edge
// library's fxEdge evaluates it: a primitive loses a pixel to any rival it compares (its neighbour
// list, or the list of the pixel's cell in a grid unit, where not being listed loses too) that is
// strictly nearer. Every point of a primitive's unclipped band that the rule gives to the
// primitive must lie inside its clipped quad, on lattices, rounded corners, ragged rings and the
// real host files; and the clipping must give up a good part of the bands where they overlap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "geometry/cell_grid.h"
#include "geometry/pattern_fit.h"
#include "geometry/pattern_layout.h"
#include "geometry/quad_clip.h"
#include "slices/advanced_output.h"
#include "tests/geometry_layout/layout_scenes.h"
#include "tests/support/test_env.h"

namespace fx {
namespace {

// Ties go to the primitive under test: the rule here claims at least what the shader's does.
bool ownsOnCpu(const GeomPipeline& g, const std::vector<CellPrim>& prims, int32_t me, float px, float py) {
    const float mine = primDistance(prims[size_t(me)], px, py);
    size_t off = 0, n = 0;
    if (test::cellListAt(g, g.built().primitives()[size_t(me)].unit, px, py, &off, &n)) {
        bool listed = false;
        for (size_t k = off; k < off + n; ++k) {
            const int32_t j = int32_t(g.layout().listTable()[k] + 0.5f);
            if (j == me) listed = true;
            else if (primDistance(prims[size_t(j)], px, py) < mine) return false;
        }
        return listed;
    }
    const int32_t count = std::min(g.layout().neighbourCount()[size_t(me)], kMaxNeighbours);
    for (int32_t k = 0; k < count; ++k) {
        const int32_t j = g.layout().neighbours()[size_t(me) * kMaxNeighbours + size_t(k)];
        if (primDistance(prims[size_t(j)], px, py) < mine) return false;
    }
    return true;
}

struct Tally {
    int64_t owned = 0;       // sample points the rule gives to their primitive
    int64_t outside = 0;     // of those, outside the clipped quad
    double bandArea = 0.0;   // unclipped bands, px²
    double clippedArea = 0.0;
};

// Samples every primitive's unclipped band (its reach box) on a lattice of `step` px.
Tally checkClipping(const GeomPipeline& g, float ri, float ro, float step) {
    std::vector<CellPrim> prims;
    const std::vector<EdgePrim>& primitives = g.built().primitives();
    const std::vector<UnitInfo>& units = g.built().units();
    for (const EdgePrim& e : primitives) prims.push_back(cellPrimOf(e));
    Tally t;
    int reported = 0;
    for (size_t i = 0; i < primitives.size(); ++i) {
        const EdgePrim& e = primitives[i];
        const UnitInfo* u = (e.unit >= 0 && size_t(e.unit) < units.size()) ? &units[size_t(e.unit)] : nullptr;
        const QuadBox band = quadBoxOf(e, bandReach(e, u, ri, ro), ro);
        const QuadBox& q = g.layout().quadBoxes()[i];
        const CellPrim& c = prims[i];
        if (!(c.l >= 1e-3f) || !std::isfinite(band.x0 + band.x1 + band.y0 + band.y1)) continue;
        t.bandArea += double(band.x1 - band.x0) * double(band.y1 - band.y0);
        if (!isEmpty(q)) t.clippedArea += double(q.x1 - q.x0) * double(q.y1 - q.y0);
        float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
        for (int k = 0; k < 4; ++k) {
            const float x = (k & 1) ? band.x1 : band.x0, y = (k & 2) ? band.y1 : band.y0;
            const float wx = c.a[0] + c.dir[0] * x + c.normal[0] * y, wy = c.a[1] + c.dir[1] * x + c.normal[1] * y;
            minX = std::min(minX, wx), maxX = std::max(maxX, wx), minY = std::min(minY, wy), maxY = std::max(maxY, wy);
        }
        for (float wy = std::floor(minY / step) * step; wy <= maxY; wy += step) {
            for (float wx = std::floor(minX / step) * step; wx <= maxX; wx += step) {
                const float vx = wx - c.a[0], vy = wy - c.a[1];
                const float x = c.dir[0] * vx + c.dir[1] * vy, y = c.normal[0] * vx + c.normal[1] * vy;
                if (x < band.x0 || x > band.x1 || y < band.y0 || y > band.y1) continue;
                if (!ownsOnCpu(g, prims, int32_t(i), wx, wy)) continue;
                ++t.owned;
                constexpr float kEdge = 1e-3f;  // the rasteriser's own rounding at the quad's edge
                if (x >= q.x0 - kEdge && x <= q.x1 + kEdge && y >= q.y0 - kEdge && y <= q.y1 + kEdge) continue;
                ++t.outside;
                if (reported++ < 5)
                    ADD_FAILURE() << "primitive " << i << (e.isArc ? " (arc)" : "") << " owns (" << wx << ", " << wy
                                  << "), frame (" << x << ", " << y << "), outside its clipped quad x " << q.x0
                                  << ".." << q.x1 << " y " << q.y0 << ".." << q.y1;
            }
        }
    }
    return t;
}


const float kRi = quantiseReach(10.0f), kRo = quantiseReach(6.0f);
const float kWideRi = quantiseReach(60.0f), kWideRo = quantiseReach(40.0f);

struct Case {
    std::string name;
    GeomPipeline geom;
    double mostKept;  // clipped area over band area at most this, with the wide reaches
};

void runCases(std::vector<Case>& cases, float step) {
    for (Case& c : cases) {
        for (const auto& [ri, ro] : {std::pair{kRi, kRo}, std::pair{kWideRi, kWideRo}}) {
            SCOPED_TRACE(c.name + " ri " + std::to_string(ri));
            c.geom.setGridThreads(2);
            c.geom.layoutBands(ri, ro);
            c.geom.clipQuads();
            const Tally t = checkClipping(c.geom, ri, ro, step);
            EXPECT_GT(t.owned, 1000);
            EXPECT_EQ(t.outside, 0) << "of " << t.owned << " owned points";
            if (ri == kWideRi) {
                EXPECT_LE(t.clippedArea, c.mostKept * t.bandArea) << "kept " << t.clippedArea / t.bandArea;
            }
        }
    }
}

TEST(QuadClip, OwnedPointsLieInsideTheClippedQuads) {
    std::vector<Case> cases;
    cases.push_back({"rounded lattice 16 x 10, joined (grid unit)",
                     test::built(test::joined(960, 600, 6), test::latticeSet(16, 10, 24, 4, 20, 20, 960, 600).get()), 0.8});
    cases.push_back({"sharp lattice 6 x 4, joined",
                     test::built(test::joined(400, 300, 0), test::latticeSet(6, 4, 30, 3, 20, 20, 400, 300).get()), 0.8});
    {
        GeomRequest r = test::requestFor(960, 540);
        r.mode = kModeGrid;
        r.gridCols = r.gridRows = 4;
        r.gridGap = 12;
        r.cornerRadius = 10;
        cases.push_back({"4 x 4 grid, corner radius 10", test::built(r, nullptr), 0.8});
        r.cornerRadius = 40;
        cases.push_back({"4 x 4 grid, corner radius 40", test::built(r, nullptr), 0.8});
    }
    {
        GeomPipeline ring;
        test::appendRaggedRing(ring, 600, 0, 480, 400, 300.0f, 7u);
        cases.push_back({"ragged ring of 600 (grid unit)", std::move(ring), 0.95});
        GeomPipeline declined;
        // A unit beyond the last grid record: complex, declined, and every list is the 32 nearest.
        test::appendRaggedRing(declined, 600, kMaxGridUnits, 480, 400, 300.0f, 7u);
        cases.push_back({"ragged ring of 600 without a grid", std::move(declined), 0.95});
    }
    runCases(cases, 0.5f);
}

TEST(QuadClip, OwnedPointsLieInsideTheClippedQuadsOfARealFile) {
    FX_REQUIRE_FIXTURES();
    SliceSet set;
    const char* name = "arena7_17_tall4000x8800_led_slices.xml";
    ASSERT_TRUE(test::parseFixture(name, set)) << name;
    std::vector<Case> cases;
    for (int32_t merge : {kMergeOff, kMergeJoin}) {
        for (float radius : {0.0f, 12.0f}) {
            GeomRequest r = test::requestFor(1920, 1080);
            r.merge = merge;
            r.cornerRadius = radius;
            cases.push_back({std::string(name) + " merge " + std::to_string(merge) + " radius " + std::to_string(radius),
                             test::built(r, &set), 0.99});
        }
    }
    runCases(cases, 1.0f);
}

// Clipping spread over many small steps ends with exactly the quads and band instances of one
// clip, each step going on where the one before stopped; a new layout starts over.
TEST(QuadClip, StepsEndWithTheQuadsOfOneClip) {
    auto lattice = [] {
        GeomPipeline g = test::built(test::joined(960, 600, 6), test::latticeSet(16, 10, 24, 4, 20, 20, 960, 600).get());
        g.setGridThreads(2);
        g.layoutBands(kWideRi, kWideRo);
        return g;
    };
    GeomPipeline whole = lattice(), stepped = lattice();
    const std::vector<QuadBox> unclipped = stepped.layout().quadBoxes();
    ASSERT_TRUE(stepped.layout().clipPending());
    whole.clipQuads();
    EXPECT_FALSE(whole.layout().clipPending());

    int32_t next = 0, steps = 0;
    while (stepped.layout().clipPending() && steps < 1000000) {
        const QuadClipRun::Step s = stepped.layout().clipStep(stepped.built(), 20000);
        EXPECT_EQ(s.first, next);
        EXPECT_GT(s.last, s.first);
        next = s.last;
        ++steps;
    }
    EXPECT_EQ(next, stepped.primitiveCount());
    EXPECT_GT(steps, 10) << "the budget should take many steps";

    const std::vector<QuadBox>& a = whole.layout().quadBoxes();
    const std::vector<QuadBox>& b = stepped.layout().quadBoxes();
    ASSERT_EQ(a.size(), b.size());
    int32_t differing = 0, clipped = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::memcmp(&a[i], &b[i], sizeof a[i]) != 0) ++differing;
        if (std::memcmp(&b[i], &unclipped[i], sizeof b[i]) != 0) ++clipped;
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(clipped, int32_t(a.size() / 4));
    EXPECT_EQ(whole.layout().bandInstances(), stepped.layout().bandInstances());

    stepped.layoutBands(kRi, kRo);
    ASSERT_TRUE(stepped.layout().clipPending());
    EXPECT_EQ(stepped.layout().clipStep(stepped.built(), 20000).first, 0);
}

}  // namespace
}  // namespace fx
