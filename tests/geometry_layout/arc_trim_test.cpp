// Which corner arcs get their quads cut to their wedges, and how far: the trim is made only where its
// argument holds (both neighbours share the arc's ends exactly, leave it smoothly, are compared by
// its ownership test, and the arc sweeps well below half a turn), and what it keeps covers the wedge.
// That no arc owns a point its trimmed quad leaves out is band_cut_test's ArcTrim test.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "geometry/arc_trim.h"
#include "geometry/pattern_fit.h"
#include "geometry/pattern_layout.h"
#include "tests/geometry_layout/layout_scenes.h"

namespace fx {
namespace {

// The primitives of one rounded rectangle (a 1 x 1 grid), a half arc of its first corner, and that
// arc's quad box with the reaches of "Glow Size" 20.
struct Corner {
    std::vector<EdgePrim> prims;
    int32_t arc = -1;
    QuadBox q;
};

Corner roundedCorner(float radius) {
    GeomRequest r = test::requestFor(400, 300);
    r.mode = kModeGrid;
    r.gridCols = r.gridRows = 1;
    r.gridGap = 40;
    r.cornerRadius = radius;
    SliceGeom g = test::built(r, nullptr);
    Corner c;
    c.prims = g.built().primitives();
    for (size_t i = 0; i < c.prims.size() && c.arc < 0; ++i)
        if (c.prims[i].isArc && !c.prims[size_t(c.prims[i].prev)].isArc) c.arc = int32_t(i);
    if (c.arc >= 0) {
        const EdgePrim& e = c.prims[size_t(c.arc)];
        const float ri = quantiseReach(46.0f), ro = quantiseReach(48.0f);
        c.q = quadBoxOf(e, bandReach(e, &g.built().units()[size_t(e.unit)], ri, ro), ro);
    }
    return c;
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
        {"previous side not compared", [](Corner&) {}, false, true, false},
        {"next half arc not compared", [](Corner&) {}, true, false, false},
        {"previous side ends a hair away",
         [](Corner& c) { c.prims[size_t(c.prims[size_t(c.arc)].prev)].b.x += 1e-3f; }, true, true, false},
        {"previous side of another unit", [](Corner& c) { c.prims[size_t(c.prims[size_t(c.arc)].prev)].unit += 1; },
         true, true, false},
        {"previous side meets the arc at 10 degrees",
         [](Corner& c) {
             EdgePrim& p = c.prims[size_t(c.prims[size_t(c.arc)].prev)];
             const Vec2 d = p.a - p.b;
             const float s = std::sin(0.1745f), co = std::cos(0.1745f);
             p.a = p.b + Vec2{d.x * co - d.y * s, d.x * s + d.y * co};
         },
         true, true, false},
        {"next half arc about another centre",
         [](Corner& c) { c.prims[size_t(c.prims[size_t(c.arc)].next)].centre.x += 0.5f; }, true, true, false},
        {"turn that does not match the sweep", [](Corner& c) { c.prims[size_t(c.arc)].turn *= -1.0f; }, true, true,
         false},
        {"sweep of more than 120 degrees",
         [](Corner& c) { c.prims[size_t(c.arc)].bulge = 0.6f * c.prims[size_t(c.arc)].radius; }, true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Corner c = roundedCorner(30.0f);
        ASSERT_GE(c.arc, 0);
        row.change(c);
        const QuadBox t = trimArcToWedge(c.prims, c.arc, c.q, row.prevCompared, row.nextCompared);
        EXPECT_EQ(!same(t, c.q), row.trimmed) << "x " << c.q.x0 << ".." << c.q.x1 << " -> " << t.x0 << ".." << t.x1;
        // Only the chord-wise extent ever moves, and only inwards.
        EXPECT_EQ(t.y0, c.q.y0);
        EXPECT_EQ(t.y1, c.q.y1);
        EXPECT_GE(t.x0, c.q.x0);
        EXPECT_LE(t.x1, c.q.x1);
    }
}

// The trimmed box still holds the arc's whole wedge within the box's height: the rays from the
// centre through both ends, from the centre out to the box's outer edge.
TEST(ArcTrim, TheWedgeStaysInside) {
    for (float radius : {2.0f, 30.0f, 100.0f}) {
        SCOPED_TRACE(radius);
        Corner c = roundedCorner(radius);
        ASSERT_GE(c.arc, 0);
        const EdgePrim& e = c.prims[size_t(c.arc)];
        const QuadBox t = trimArcToWedge(c.prims, c.arc, c.q, true, true);
        EXPECT_LT(t.x1 - t.x0, c.q.x1 - c.q.x0) << "the corner is trimmed";
        const float l = length(e.b - e.a);
        const Vec2 dir = (e.b - e.a) * (1.0f / l), nrm{-dir.y, dir.x};
        for (const Vec2 end : {e.a, e.b}) {
            const Vec2 ray = (end - e.centre) * (1.0f / length(end - e.centre));
            for (float s = 0.0f; s <= e.radius - t.y0 + 1.0f; s += 0.5f) {
                const Vec2 p = e.centre + ray * s;
                const float x = dot(p - e.a, dir), y = dot(p - e.a, nrm);
                if (y < t.y0 || y > t.y1) continue;
                EXPECT_GE(x, t.x0) << "ray point " << s << " px from the centre";
                EXPECT_LE(x, t.x1) << "ray point " << s << " px from the centre";
            }
        }
    }
}

}  // namespace
}  // namespace fx
