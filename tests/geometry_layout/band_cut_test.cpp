// Mitre cuts against the ownership rule, evaluated on the CPU the way the edge library's fxEdge
// evaluates it, ties included: a rival beats the primitive when its squared distance is smaller,
// or equal with its line farther, or both equal and its number lower. No point a primitive owns
// may lie in a wedge its cuts leave out, on grids whose cells are smaller than the reach, polygons
// with many short sides, stars with concave joints, a joined lattice with its cell grid and a real
// host file; and the cuts must leave out a good part of the quads where the reach is wide.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "geometry/band_cut.h"
#include "geometry/cell_grid.h"
#include "geometry/pattern_fit.h"
#include "geometry/pattern_layout.h"
#include "slices/advanced_output.h"
#include "tests/geometry_layout/layout_scenes.h"
#include "tests/support/test_env.h"

namespace fx {
namespace {

// fxD2: squared distance from p to a primitive.
float d2Of(const EdgePrim& e, Vec2 p) {
    const Vec2 pa = p - e.a, pb = p - e.b;
    const float da = dot(pa, pa), db = dot(pb, pb);
    if (e.isArc) {
        const Vec2 v = p - e.centre, va = e.a - e.centre, vb = e.b - e.centre;
        if (e.turn * cross(va, v) >= 0.0f && e.turn * cross(v, vb) >= 0.0f) {
            const float r = length(v) - e.radius;
            return r * r;
        }
        return std::min(da, db);
    }
    const Vec2 ab = e.b - e.a;
    const float t = dot(pa, ab) / std::max(dot(ab, ab), 1e-8f);
    if (t <= 0.0f) return da;
    if (t >= 1.0f) return db;
    const Vec2 q = pa - ab * t;
    return std::min({dot(q, q), da, db});
}

// fxLine: distance from p to the primitive's line, or to an arc's circle.
float lineOf(const EdgePrim& e, Vec2 p) {
    if (e.isArc) return std::fabs(length(p - e.centre) - e.radius);
    const Vec2 dd = e.b - e.a;
    return std::fabs(cross(dd, p - e.a)) / std::sqrt(std::max(dot(dd, dd), 1e-12f));
}

bool beats(const std::vector<EdgePrim>& prims, int32_t j, int32_t me, float dMe, Vec2 p) {
    const float dj = d2Of(prims[size_t(j)], p);
    if (dj != dMe) return dj < dMe;
    const float lj = lineOf(prims[size_t(j)], p), lm = lineOf(prims[size_t(me)], p);
    return lj > lm || (lj == lm && j < me);
}

bool owns(const GeomPipeline& g, int32_t me, Vec2 p) {
    const std::vector<EdgePrim>& prims = g.built().primitives();
    const float dMe = d2Of(prims[size_t(me)], p);
    size_t off = 0, n = 0;
    if (test::cellListAt(g, prims[size_t(me)].unit, p.x, p.y, &off, &n)) {
        bool listed = false;
        for (size_t k = off; k < off + n; ++k) {
            const int32_t j = g.layout().listTable()[k];
            if (j == me) listed = true;
            else if (beats(prims, j, me, dMe, p)) return false;
        }
        return listed;
    }
    const int32_t count = std::min(g.layout().neighbourCount()[size_t(me)], kMaxNeighbours);
    for (int32_t k = 0; k < count; ++k) {
        if (beats(prims, g.layout().neighbours()[size_t(me) * kMaxNeighbours + size_t(k)], me, dMe, p)) return false;
    }
    return true;
}

struct Tally {
    int64_t cutPoints = 0;  // sample points in the quads' cut wedges
    int64_t ownedCut = 0;   // of those, owned by their primitive: the fault
    int64_t cutEnds = 0;    // ends cut
    double boxArea = 0.0, cutArea = 0.0;
};

// Samples every cut primitive's quad box on a lattice of `step` px in its own frame.
Tally checkCuts(const GeomPipeline& g, float step) {
    const std::vector<EdgePrim>& prims = g.built().primitives();
    Tally t;
    int reported = 0;
    for (size_t i = 0; i < prims.size(); ++i) {
        const EdgePrim& e = prims[i];
        const QuadBox& q = g.layout().quadBoxes()[i];
        if (isEmpty(q)) continue;
        const int32_t cuts = g.layout().bandCuts()[i];
        t.boxArea += double(q.x1 - q.x0) * double(q.y1 - q.y0);
        if (cuts == 0) continue;
        t.cutEnds += (cuts & kBandCutWedge) ? 2 : (cuts & kBandCutStart ? 1 : 0) + (cuts & kBandCutEnd ? 1 : 0);
        const float l = std::max(length(e.b - e.a), 1e-4f);
        const Vec2 dir = (e.b - e.a) * (1.0f / l), nrm{-dir.y, dir.x};
        float m0 = 0.0f, m1 = 0.0f;
        bandCutSlopes(e, cuts, m0, m1);
        for (float y = q.y0 + 0.5f * step; y < q.y1; y += step) {
            for (float x = q.x0 + 0.5f * step; x < q.x1; x += step) {
                if (insideBandShape(q, cuts, m0, m1, l, x, y)) continue;
                ++t.cutPoints;
                t.cutArea += double(step) * double(step);
                if (!owns(g, int32_t(i), e.a + dir * x + nrm * y)) continue;
                ++t.ownedCut;
                if (reported++ < 5)
                    ADD_FAILURE() << "primitive " << i << " owns (" << x << ", " << y << ") of its frame, in a cut wedge"
                                  << " (cuts " << cuts << ", mitres " << e.mitreStart << ", " << e.mitreEnd << ")";
            }
        }
    }
    return t;
}

// A regular polygon of n sides, or a star when inner > 0 (alternating radii): one slice.
SliceSetHandle polygonSet(int n, float cx, float cy, float radius, float inner, float compW, float compH) {
    auto set = std::make_shared<SliceSet>();
    set->compWidth = compW;
    set->compHeight = compH;
    set->screenCount = 1;
    set->generation = 1;
    Slice s;
    s.name = "Polygon";
    for (int k = 0; k < n; ++k) {
        const float t = float(k) * 6.2831853f / float(n);
        const float r = (inner > 0.0f && k % 2) ? inner : radius;
        s.points.push_back(cx + r * std::cos(t));
        s.points.push_back(cy + r * std::sin(t));
    }
    set->slices.push_back(std::move(s));
    return set;
}

GeomRequest gridRequest(int32_t w, int32_t h, int cols, int rows, float gap) {
    GeomRequest r = test::requestFor(w, h);
    r.mode = kModeGrid;
    r.gridCols = cols;
    r.gridRows = rows;
    r.gridGap = gap;
    return r;
}

struct Case {
    std::string name;
    GeomPipeline geom;
    // Cut area over box area at least this, with the narrow and with the wide reaches.
    double leastCutNarrow, leastCutWide;
};

// Lays every case out with the narrow reaches, then as wide as "Glow Size" 60 makes them, and calls
// check(case, ri, ro, wide, clipped) on the quads as laid out and once more after clipping.
template <typename C, typename Check>
void forEachLayout(std::vector<C>& cases, Check check) {
    for (const auto& [ri, ro] : {std::pair{quantiseReach(10.0f), quantiseReach(6.0f)},
                                 std::pair{quantiseReach(140.0f), quantiseReach(136.0f)}}) {
        const bool wide = ro > 100.0f;
        for (C& c : cases) {
            SCOPED_TRACE(c.name + ", reach out " + std::to_string(ro));
            c.geom.setGridThreads(2);
            c.geom.layoutBands(ri, ro);
            for (bool clipped : {false, true}) {
                if (clipped) c.geom.clipQuads();
                check(c, ri, ro, wide, clipped);
            }
        }
    }
}

// step: the sample lattice with the narrow reaches; the wide quads are sampled four times coarser.
void runCases(std::vector<Case>& cases, float step) {
    forEachLayout(cases, [&](Case& c, float, float, bool wide, bool clipped) {
        const Tally t = checkCuts(c.geom, wide ? 4.0f * step : step);
        EXPECT_EQ(t.ownedCut, 0) << "of " << t.cutPoints << " points in cut wedges";
        if (!clipped) {
            EXPECT_GE(t.cutArea, (wide ? c.leastCutWide : c.leastCutNarrow) * t.boxArea)
                << "cut " << t.cutArea / t.boxArea << " of " << t.cutEnds << " ends";
        }
    });
}

// Where a side is short next to the reach (a polygon of many sides, any polygon under the widest
// reach) the region past a bisector reaches beyond the next side's far end, and nothing is cut.
TEST(BandCut, NoOwnedPointLiesInACutWedge) {
    std::vector<Case> cases;
    cases.push_back({"8 x 8 grid", test::built(gridRequest(480, 270, 8, 8, 0), nullptr), 0.1, 0.3});
    cases.push_back({"4 x 4 grid, gap 12", test::built(gridRequest(480, 270, 4, 4, 12), nullptr), 0.05, 0.15});
    cases.push_back({"32 x 8 grid of 15 x 8 px cells", test::built(gridRequest(480, 68, 32, 8, 0), nullptr), 0.1, 0.2});
    {
        // Rounded cells: segments meet arcs smoothly, nothing may be cut.
        GeomRequest r = gridRequest(480, 270, 4, 4, 0);
        r.cornerRadius = 10;
        cases.push_back({"4 x 4 grid, radius 10", test::built(r, nullptr), 0.0, 0.0});
    }
    cases.push_back({"circle of 48 short sides",
                     test::built(test::requestFor(640, 480), polygonSet(48, 320, 240, 120, 0, 640, 480).get()), 0.0, 0.0});
    cases.push_back({"pentagon", test::built(test::requestFor(640, 480), polygonSet(5, 320, 240, 150, 0, 640, 480).get()),
                     0.01, 0.0});
    cases.push_back({"star of 12 points (concave joints)",
                     test::built(test::requestFor(640, 480), polygonSet(24, 320, 240, 200, 170, 640, 480).get()), 0.01, 0.0});
    cases.push_back({"octagon", test::built(test::requestFor(640, 480), polygonSet(8, 320, 240, 150, 0, 640, 480).get()),
                     0.01, 0.0});
    cases.push_back({"joined lattice 8 x 5 (grid unit)",
                     test::built(test::joined(480, 300, 0), test::latticeSet(8, 5, 24, 4, 20, 20, 480, 300).get()), 0.05, 0.05});
    runCases(cases, 0.5f);
}

// Corner arcs drawn only over their widened wedges: every point of the box the layout would give an
// arc without the trim (bandReach, quadBoxOf) that lies outside the shape it draws (its quad box
// less its wedge cut) must be owned by another primitive. Rounded grids with radii from 1 px to half
// a cell, rounded polygons and stars (concave arcs), a joined lattice with its cell grid; narrow and
// "Glow Size" 60 reaches; before and after clipping. Returns the share of the untrimmed boxes' area
// (on the sample lattice) that the arcs leave out.
double checkArcTrims(GeomPipeline& g, float ri, float ro, float step) {
    const std::vector<EdgePrim>& prims = g.built().primitives();
    const std::vector<UnitInfo>& units = g.built().units();
    int64_t samples = 0, kept = 0;
    int reported = 0;
    for (size_t i = 0; i < prims.size(); ++i) {
        const EdgePrim& e = prims[i];
        if (!e.isArc) continue;
        const QuadBox& q = g.layout().quadBoxes()[i];
        const UnitInfo* u = (e.unit >= 0 && size_t(e.unit) < units.size()) ? &units[size_t(e.unit)] : nullptr;
        const QuadBox full = quadBoxOf(e, bandReach(e, u, ri, ro), ro);
        const float l = std::max(length(e.b - e.a), 1e-4f);
        const Vec2 dir = (e.b - e.a) * (1.0f / l), nrm{-dir.y, dir.x};
        const int32_t cuts = g.layout().bandCuts()[i];
        float m0 = 0.0f, m1 = 0.0f;
        bandCutSlopes(e, cuts, m0, m1);
        for (float y = full.y0 + 0.5f * step; y < full.y1; y += step) {
            for (float x = full.x0 + 0.5f * step; x < full.x1; x += step) {
                ++samples;
                if (!isEmpty(q) && insideBandShape(q, cuts, m0, m1, l, x, y)) {
                    ++kept;
                    continue;
                }
                if (!owns(g, int32_t(i), e.a + dir * x + nrm * y)) continue;
                if (reported++ < 5)
                    ADD_FAILURE() << "arc " << i << " (radius " << e.radius << ") owns (" << x << ", " << y
                                  << ") of its frame, outside its shape: box [" << q.x0 << ", " << q.x1 << "] x ["
                                  << q.y0 << ", " << q.y1 << "], cut flags " << cuts;
            }
        }
    }
    return samples > 0 ? 1.0 - double(kept) / double(samples) : 0.0;
}

TEST(ArcTrim, NoArcOwnsAPointOutsideItsTrimmedQuad) {
    struct ArcCase {
        std::string name;
        GeomPipeline geom;
        double leastTrimmedWide;  // share of the untrimmed arc boxes left out with the wide reach
    };
    std::vector<ArcCase> cases;
    for (float radius : {1.0f, 10.0f, 300.0f}) {
        GeomRequest r = gridRequest(480, 270, 4, 4, 6);
        r.cornerRadius = radius;
        cases.push_back({"4 x 4 grid, radius " + std::to_string(radius), test::built(r, nullptr), 0.3});
    }
    {
        GeomRequest r = gridRequest(1920, 1080, 8, 8, 0);
        r.cornerRadius = 300;
        cases.push_back({"8 x 8 grid at 1080p, radius 300 (stadium cells)", test::built(r, nullptr), 0.3});
    }
    {
        GeomRequest r = test::requestFor(640, 480);
        r.cornerRadius = 40;
        cases.push_back({"rounded pentagon", test::built(r, polygonSet(5, 320, 240, 150, 0, 640, 480).get()), 0.2});
        cases.push_back({"rounded star (concave arcs)", test::built(r, polygonSet(16, 320, 240, 200, 150, 640, 480).get()), 0.0});
    }
    cases.push_back({"joined lattice 8 x 5, radius 6 (grid unit)",
                     test::built(test::joined(480, 300, 6), test::latticeSet(8, 5, 24, 4, 20, 20, 480, 300).get()), 0.0});
    forEachLayout(cases, [](ArcCase& c, float ri, float ro, bool wide, bool clipped) {
        const double trimmed = checkArcTrims(c.geom, ri, ro, wide ? 2.0f : 0.5f);
        if (!clipped && wide) {
            EXPECT_GE(trimmed, c.leastTrimmedWide);
        }
    });
}

// A closed ring of segments through pts (counter-clockwise: the inside on the left), one unit,
// with the mitres of its real joints, every primitive reaching `depth` inside.
GeomPipeline handMadeRing(const std::vector<Vec2>& pts, float depth) {
    GeomPipeline geom;
    std::vector<EdgePrim> prims;
    const int32_t n = int32_t(pts.size());
    for (int32_t i = 0; i < n; ++i) {
        EdgePrim p = test::segment(pts[size_t(i)], pts[size_t((i + 1) % n)], 0);
        p.reachInside = depth;
        p.prev = (i + n - 1) % n;
        p.next = (i + 1) % n;
        p.ringFirst = 0;
        prims.push_back(p);
    }
    // tan of half the turn from the side before a joint to the side after it: positive to the left.
    const auto mitre = [](const EdgePrim& before, const EdgePrim& after) {
        const Vec2 u = before.b - before.a, v = after.b - after.a;
        return cross(u, v) / (length(u) * length(v) + dot(u, v));
    };
    for (int32_t i = 0; i < n; ++i) {
        prims[size_t(i)].mitreStart = mitre(prims[size_t((i + n - 1) % n)], prims[size_t(i)]);
        prims[size_t(i)].mitreEnd = mitre(prims[size_t(i)], prims[size_t((i + 1) % n)]);
    }
    geom.built().assign(std::move(prims), geom.built().ringSideLengths(), geom.built().primitiveRing());
    return geom;
}

// A step of 3 px in a long side, with nothing else near: past the bisector of the step's first
// joint, deep inside, the long side is nearer than the step's far end, and owns what lies there.
// Only the other segment's length keeps that joint whole.
TEST(BandCut, AShortNeighbourKeepsItsJointWhole) {
    std::vector<Case> cases;
    cases.push_back({"step", handMadeRing({{0, 0}, {200, 0}, {200, 3}, {400, 3}, {400, 200}, {0, 200}}, 60.0f), 0.01, 0.01});
    runCases(cases, 0.5f);
    GeomPipeline& g = cases[0].geom;
    EXPECT_EQ(g.layout().bandCuts()[0] & kBandCutEnd, 0) << "the long side's end, before the 3 px step";
    EXPECT_EQ(g.layout().bandCuts()[2] & kBandCutStart, 0) << "the side after the step, at its start";
    EXPECT_NE(g.layout().bandCuts()[0] & kBandCutStart, 0) << "the long side's other end, a plain corner";
    // A point the long side owns past that bisector: 20 px inside, 18 px before the step.
    EXPECT_TRUE(owns(g, 0, {182, 20}));
}

// Mitres that are not the joints' own (a hand-made list) are never cut along.
TEST(BandCut, MitresThatAreNotTheJointsOwnAreNotCut) {
    GeomPipeline g = handMadeRing({{0, 0}, {200, 0}, {200, 150}, {0, 150}}, 40.0f);
    std::vector<EdgePrim> prims = g.built().primitives();
    g.layoutBands(quantiseReach(30.0f), quantiseReach(30.0f));
    for (int32_t c : g.layout().bandCuts()) EXPECT_EQ(c, kBandCutStart | kBandCutEnd);
    for (EdgePrim& p : prims) p.mitreEnd *= 0.9f;
    g.built().assign(std::move(prims), g.built().ringSideLengths(), g.built().primitiveRing());
    g.layoutBands(quantiseReach(30.0f), quantiseReach(30.0f));
    for (int32_t c : g.layout().bandCuts()) EXPECT_EQ(c, kBandCutStart);
}

TEST(BandCut, NoOwnedPointLiesInACutWedgeOfARealFile) {
    FX_REQUIRE_FIXTURES();
    SliceSet set;
    const char* name = "arena7_17_tall4000x8800_led_slices.xml";
    ASSERT_TRUE(test::parseFixture(name, set)) << name;
    std::vector<Case> cases;
    for (int32_t merge : {kMergeOff, kMergeJoin}) {
        GeomRequest r = test::requestFor(1920, 1080);
        r.merge = merge;
        cases.push_back({std::string(name) + " merge " + std::to_string(merge), test::built(r, &set), 0.01, 0.01});
    }
    runCases(cases, 1.0f);
}

// The cut shape of a square's side, worked out by hand: a 100 px side with reach 20 outside and
// 10 inside, both joints 90° (mitre 1).
TEST(BandCut, ShapeOfASquareSide) {
    const QuadBox q{-21.5f, 121.5f, -21.5f, 11.5f};
    const int32_t both = kBandCutStart | kBandCutEnd;
    struct Row {
        float x, y;
        bool inside;
    } rows[] = {
        {50, 0, true},       {-19.0f, -20.0f, true},  // the outer corner of the mitre, within its margin
        {-10, -5, false},    {-3.6f, -5, true},       // beyond the start's bisector, and just inside it
        {9, 10, true},       {8.0f, 10, false},       // inside, the bisector runs inwards
        {110, -5, false},    {103.4f, -5, true},      // the same at the end
        {91, 10, true},      {92.0f, 10, false},
        {50, 12, false},     {50, -22, false},        // the box's own edges
    };
    for (const Row& r : rows) {
        EXPECT_EQ(insideBandShape(q, both, 1.0f, 1.0f, 100.0f, r.x, r.y), r.inside) << r.x << ", " << r.y;
        EXPECT_EQ(insideBandShape(q, 0, 1.0f, 1.0f, 100.0f, r.x, r.y), r.x >= q.x0 && r.x <= q.x1 && r.y >= q.y0 && r.y <= q.y1);
    }
}

}  // namespace
}  // namespace fx
