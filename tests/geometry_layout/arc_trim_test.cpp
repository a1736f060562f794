// Which corner arcs get their quads cut to their wedges, and how far: the trim is made only where its
// argument holds (both neighbours share the arc's ends exactly, leave it smoothly, are compared by
// its ownership test, and the arc sweeps well below half a turn), and what it keeps covers the wedge.
// That no arc owns a point its trimmed quad leaves out, over whole layouts, is band_cut_test's
// ArcTrim test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "geometry/arc_trim.h"
#include "geometry/band_cut.h"
#include "geometry/pattern_fit.h"
#include "geometry/pattern_layout.h"
#include "tests/geometry_layout/layout_scenes.h"

namespace fx {
namespace {

// The primitives of one outline, a half arc of one of its corners (the first half of a convex
// corner, or of a concave one), and that arc's quad box with the reaches of "Glow Size" 20.
struct Corner {
    std::vector<EdgePrim> prims;
    int32_t arc = -1;
    QuadBox q;
};

Corner cornerOf(const GeomPipeline& g, bool concave) {
    Corner c;
    c.prims = g.built().primitives();
    for (size_t i = 0; i < c.prims.size() && c.arc < 0; ++i) {
        const EdgePrim& e = c.prims[i];
        if (e.isArc && !c.prims[size_t(e.prev)].isArc && (e.turn < 0.0f) == concave) c.arc = int32_t(i);
    }
    if (c.arc >= 0) {
        const EdgePrim& e = c.prims[size_t(c.arc)];
        const float ri = quantiseReach(46.0f), ro = quantiseReach(48.0f);
        c.q = quadBoxOf(e, bandReach(e, &g.built().units()[size_t(e.unit)], ri, ro), ro);
    }
    return c;
}

// A corner of a rounded rectangle (a 1 x 1 grid).
Corner roundedCorner(float radius) {
    GeomRequest r = test::requestFor(400, 300);
    r.mode = kModeGrid;
    r.gridCols = r.gridRows = 1;
    r.gridGap = 40;
    r.cornerRadius = radius;
    return cornerOf(test::built(r, nullptr), false);
}

// The inner corner of an L of two joined rectangles: a concave arc (turn -1).
Corner concaveCorner(float radius) {
    const SliceSetHandle set = test::rectSet({{50, 50, 250, 80}, {50, 50, 80, 200}}, 400, 300);
    return cornerOf(test::built(test::joined(400, 300, radius), set.get()), true);
}

// Turns the side before the arc about the joint by `radians`, so that it no longer leaves the arc
// square to the line from the centre.
void turnPreviousSide(Corner& c, float radians) {
    EdgePrim& p = c.prims[size_t(c.prims[size_t(c.arc)].prev)];
    const Vec2 d = p.a - p.b;
    const float s = std::sin(radians), co = std::cos(radians);
    p.a = p.b + Vec2{d.x * co - d.y * s, d.x * s + d.y * co};
}

bool same(const QuadBox& a, const QuadBox& b) { return a.x0 == b.x0 && a.x1 == b.x1 && a.y0 == b.y0 && a.y1 == b.y1; }

TEST(ArcTrim, OnlyWhereTheArgumentHolds) {
    struct Row {
        const char* name;
        std::function<void(Corner&)> change;
        bool prevCompared, nextCompared;
        bool trimmed;
    };
    const Row rows[] = {
        {"a rounded corner", [](Corner&) {}, true, true, true},
        {"previous side meets the arc 3 degrees off square (within the tilt allowed)",
         [](Corner& c) { turnPreviousSide(c, 0.0524f); }, true, true, true},
        {"next half arc's radius 0.02 px off (a wider margin)",
         [](Corner& c) { c.prims[size_t(c.prims[size_t(c.arc)].next)].radius += 0.02f; }, true, true, true},
        {"previous side not compared", [](Corner&) {}, false, true, false},
        {"next half arc not compared", [](Corner&) {}, true, false, false},
        {"previous side ends a hair away",
         [](Corner& c) { c.prims[size_t(c.prims[size_t(c.arc)].prev)].b.x += 1e-3f; }, true, true, false},
        {"previous side of another unit", [](Corner& c) { c.prims[size_t(c.prims[size_t(c.arc)].prev)].unit += 1; },
         true, true, false},
        {"previous side meets the arc at 10 degrees", [](Corner& c) { turnPreviousSide(c, 0.1745f); }, true, true,
         false},
        {"next half arc about another centre",
         [](Corner& c) { c.prims[size_t(c.prims[size_t(c.arc)].next)].centre.x += 0.5f; }, true, true, false},
        {"turn that does not match the sweep", [](Corner& c) { c.prims[size_t(c.arc)].turn *= -1.0f; }, true, true,
         false},
        {"sweep of more than 120 degrees",
         [](Corner& c) { c.prims[size_t(c.arc)].bulge = 0.6f * c.prims[size_t(c.arc)].radius; }, true, true, false},
    };
    const QuadBox plain = [] {
        Corner c = roundedCorner(30.0f);
        return trimArcToWedge(c.prims, c.arc, c.q, true, true).q;
    }();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Corner c = roundedCorner(30.0f);
        ASSERT_GE(c.arc, 0);
        row.change(c);
        const ArcTrim trim = trimArcToWedge(c.prims, c.arc, c.q, row.prevCompared, row.nextCompared);
        const QuadBox& t = trim.q;
        EXPECT_EQ(trim.cuts != 0, row.trimmed) << "a trimmed arc is cut to its wedge, an untouched one not at all";
        EXPECT_EQ(!same(t, c.q), row.trimmed) << "x " << c.q.x0 << ".." << c.q.x1 << " -> " << t.x0 << ".." << t.x1;
        // The box only ever shrinks: along the chord to the wedge, and on a convex corner's inner
        // side to where the cut lines meet beyond the centre (the outer side never moves).
        EXPECT_EQ(t.y0, c.q.y0);
        EXPECT_LE(t.y1, c.q.y1);
        EXPECT_GT(t.y1, 0.0f);
        EXPECT_GE(t.x0, c.q.x0);
        EXPECT_LE(t.x1, c.q.x1);
        // Neighbours that fit the argument less well keep more of the box, never less.
        if (row.trimmed) {
            EXPECT_LE(t.x0, plain.x0);
            EXPECT_GE(t.x1, plain.x1);
        }
    }
    Corner c = concaveCorner(20.0f);
    ASSERT_GE(c.arc, 0) << "the L has a concave corner";
    EXPECT_FALSE(same(trimArcToWedge(c.prims, c.arc, c.q, true, true).q, c.q)) << "a concave corner is trimmed too";
}

// A wedge cut is drawn only where it leaves out enough of the box to pay for the blocks its slanted
// edges make the rasteriser shade: kept on a corner's fresh trim, dropped once the box has shrunk to
// a sliver around the chord's middle (as clipping can leave it), and flags without a wedge pass.
TEST(ArcTrim, TheWedgeCutIsKeptOnlyWhereItLeavesOutEnough) {
    Corner c = roundedCorner(30.0f);
    ASSERT_GE(c.arc, 0);
    const EdgePrim& e = c.prims[size_t(c.arc)];
    const ArcTrim trim = trimArcToWedge(c.prims, c.arc, c.q, true, true);
    ASSERT_NE(trim.cuts & kBandCutWedge, 0);
    EXPECT_EQ(wedgeCutIfItPays(e, trim.q, trim.cuts), trim.cuts);
    QuadBox sliver = trim.q;
    const float middle = 0.5f * length(e.b - e.a);
    sliver.x0 = middle - 3.0f;
    sliver.x1 = middle + 3.0f;
    EXPECT_EQ(wedgeCutIfItPays(e, sliver, trim.cuts), 0);
    EXPECT_EQ(wedgeCutIfItPays(e, sliver, kBandCutStart | kBandCutEnd), kBandCutStart | kBandCutEnd);
}

// The wedge cut's margin travels in the cut flags, in sixteenths of a pixel rounded up, and comes
// back exactly through the float the band instance holds; margins that do not fit give no cut.
TEST(ArcTrim, WedgeFlagsCarryTheMarginRoundedUp) {
    const struct {
        double margin;
        float decoded;  // -1: no cut
    } rows[] = {
        {0.0, 0.0f},          {1.5, 1.5f},        {1.51, 1.5625f},     {0.001, 0.0625f},
        {32767.9, 32767.9375f}, {32768.5, -1.0f},   {-0.5, -1.0f},       {std::nan(""), -1.0f},
        {HUGE_VAL, -1.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.margin);
        const int32_t flags = wedgeCutFlags(row.margin);
        if (row.decoded < 0.0f) {
            EXPECT_EQ(flags, 0);
            continue;
        }
        EXPECT_EQ(flags & (kBandCutStart | kBandCutEnd | kBandCutWedge), kBandCutWedge);
        EXPECT_EQ(bandCutMargin(flags), row.decoded);
        EXPECT_EQ(int32_t(float(flags) + 0.5f), flags) << "what the shader reads back";
    }
    EXPECT_EQ(bandCutMargin(kBandCutStart | kBandCutEnd), kBandCutMargin) << "mitre cuts keep their margin";
}

// The shader's squared distance from p to a primitive (fxD2), in double.
double shaderD2(const EdgePrim& e, double px, double py) {
    const double ax = px - e.a.x, ay = py - e.a.y, bx = px - e.b.x, by = py - e.b.y;
    const double da = ax * ax + ay * ay, db = bx * bx + by * by;
    if (e.isArc) {
        const double vx = px - e.centre.x, vy = py - e.centre.y;
        const double vax = double(e.a.x) - e.centre.x, vay = double(e.a.y) - e.centre.y;
        const double vbx = double(e.b.x) - e.centre.x, vby = double(e.b.y) - e.centre.y;
        if (e.turn * (vax * vy - vay * vx) >= 0.0 && e.turn * (vx * vby - vy * vbx) >= 0.0) {
            const double d = std::hypot(vx, vy) - e.radius;
            return d * d;
        }
        return std::min(da, db);
    }
    const double ex = double(e.b.x) - e.a.x, ey = double(e.b.y) - e.a.y;
    const double t = (ax * ex + ay * ey) / std::max(ex * ex + ey * ey, 1e-8);
    if (t <= 0.0) return da;
    if (t >= 1.0) return db;
    const double qx = ax - ex * t, qy = ay - ey * t;
    return qx * qx + qy * qy;
}

// Everywhere in the untrimmed box outside the shape the trim keeps (its box less its wedge cut), the
// primitive before or after the arc is nearer than the arc by a lead far beyond the float error of
// the shader's squared distances (at least 1 px² and 2^-16 of the squared distance): a margin a
// tenth as wide fails this near the cut. Convex corners of radii from 2 to 100 px and a concave one; every point of the box within
// the reach, on a 0.25 px lattice.
TEST(ArcTrim, NeighboursWinOutsideTheTrimmedQuadByAWideLead) {
    std::vector<std::pair<std::string, Corner>> corners;
    for (float radius : {2.0f, 30.0f, 100.0f})
        corners.emplace_back("convex, radius " + std::to_string(radius), roundedCorner(radius));
    corners.emplace_back("concave, radius 20", concaveCorner(20.0f));
    {
        // The arc's centre a hair off its chord's bisector (both halves of the corner, so they still
        // share it): its ends lie at radii that differ, and the nearer end's line is not always the
        // one a point lies farther beyond.
        Corner c = roundedCorner(2.0f);
        if (c.arc >= 0) {
            EdgePrim& e = c.prims[size_t(c.arc)];
            const Vec2 along = (e.b - e.a) * (1.0f / length(e.b - e.a));
            e.centre = e.centre + along * 4e-4f;
            c.prims[size_t(e.next)].centre = e.centre;
        }
        corners.emplace_back("convex, radius 2, centre off the bisector", c);
    }
    for (auto& [name, c] : corners) {
        SCOPED_TRACE(name);
        ASSERT_GE(c.arc, 0);
        const EdgePrim& e = c.prims[size_t(c.arc)];
        const EdgePrim& prev = c.prims[size_t(e.prev)];
        const EdgePrim& next = c.prims[size_t(e.next)];
        const ArcTrim trim = trimArcToWedge(c.prims, c.arc, c.q, true, true);
        const QuadBox& t = trim.q;
        ASSERT_FALSE(same(t, c.q));
        ASSERT_NE(trim.cuts & kBandCutWedge, 0);
        float m0 = 0.0f, m1 = 0.0f;
        bandCutSlopes(e, trim.cuts, m0, m1);
        const double l = length(e.b - e.a);
        const double dx = (double(e.b.x) - e.a.x) / l, dy = (double(e.b.y) - e.a.y) / l;
        int64_t checked = 0;
        double leastRatio = HUGE_VAL;
        for (double y = c.q.y0; y <= c.q.y1; y += 0.25) {
            for (double x = c.q.x0; x <= c.q.x1; x += 0.25) {
                if (insideBandShape(t, trim.cuts, m0, m1, float(l), float(x), float(y))) continue;
                const double px = e.a.x + dx * x - dy * y, py = e.a.y + dy * x + dx * y;
                const double mine = shaderD2(e, px, py);
                const double rival = std::min(shaderD2(prev, px, py), shaderD2(next, px, py));
                const double need = std::max(1.0, mine / 65536.0);
                leastRatio = std::min(leastRatio, (mine - rival) / need);
                ++checked;
            }
        }
        EXPECT_GT(checked, 1000);
        EXPECT_GE(leastRatio, 1.0) << "the neighbours' least lead over the arc, in units of the lead required";
    }
}

// A layout keeps the arcs' wedges while its build stands and works them out again once the build
// changes, also when the new build has as many primitives: rebuilt with a larger corner radius,
// and with hand-made primitives assigned, the layout trims as a fresh one does.
TEST(ArcTrim, ALayoutWorksTheWedgesOutAgainWhenItsBuildChanges) {
    const auto rounded = [](float radius) {
        GeomRequest r = test::requestFor(400, 300);
        r.mode = kModeGrid;
        r.gridCols = r.gridRows = 1;
        r.gridGap = 40;
        r.cornerRadius = radius;
        return r;
    };
    const float ri = quantiseReach(46.0f), ro = quantiseReach(48.0f);
    const auto expectLaidOutAsFresh = [&](const GeomPipeline& reused, const GeomPipeline& fresh) {
        ASSERT_EQ(reused.layout().quadBoxes().size(), fresh.layout().quadBoxes().size());
        for (size_t i = 0; i < fresh.layout().quadBoxes().size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(same(reused.layout().quadBoxes()[i], fresh.layout().quadBoxes()[i]));
            EXPECT_EQ(reused.layout().bandCuts()[i], fresh.layout().bandCuts()[i]);
        }
    };

    GeomPipeline reused = test::built(rounded(10.0f), nullptr);
    reused.layoutBands(ri, ro);
    const std::vector<QuadBox> small = reused.layout().quadBoxes();
    reused.build(rounded(60.0f), nullptr);
    reused.layoutBands(ri, ro);
    GeomPipeline fresh = test::built(rounded(60.0f), nullptr);
    fresh.layoutBands(ri, ro);
    ASSERT_EQ(small.size(), fresh.layout().quadBoxes().size()) << "both rectangles have 12 primitives";
    size_t arcsMoved = 0;
    for (size_t i = 0; i < small.size(); ++i)
        if (fresh.built().primitives()[i].isArc && !same(small[i], fresh.layout().quadBoxes()[i])) ++arcsMoved;
    EXPECT_EQ(arcsMoved, 8u) << "the larger corners' quads differ, so wedges kept from the first build would show";
    expectLaidOutAsFresh(reused, fresh);

    // Hand-made primitives: the radius 10 corners again, through assign.
    const GeomPipeline tens = test::built(rounded(10.0f), nullptr);
    reused.built().assign(tens.built().primitives());
    reused.layoutBands(ri, ro);
    GeomPipeline assigned;
    assigned.built().assign(tens.built().primitives());
    assigned.layoutBands(ri, ro);
    expectLaidOutAsFresh(reused, assigned);

    // A copy has the same primitives and serial; a move takes the serial along and leaves the
    // emptied build a serial of its own. Then the radius 60 corners again, through a copy.
    const GeomBuild sixties = fresh.built();
    EXPECT_EQ(sixties.serial(), fresh.built().serial());
    const uint64_t before = reused.built().serial();
    const GeomBuild away = std::move(reused.built());
    EXPECT_EQ(away.serial(), before);
    EXPECT_NE(reused.built().serial(), before);
    reused.built() = sixties;
    reused.layoutBands(ri, ro);
    expectLaidOutAsFresh(reused, fresh);
}

}  // namespace
}  // namespace fx
