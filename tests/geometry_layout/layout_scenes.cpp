/*
 * Builds the inputs of the geometry tests by two routes. Slice sets and requests go through the
 * pipeline's real build, while hand-made segments are put straight into its built primitives, past
 * that build. The append helpers copy the present lists out, extend them and assign them back, so
 * several scenes can share one pipeline; the layout must run after the last append. Two readers
 * then compare quad boxes or look up a point's cell.
 */
#include "tests/geometry_layout/layout_scenes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "slices/advanced_output.h"
#include "tests/support/slice_scenes.h"
#include "tests/support/test_env.h"

namespace fx::test {

SliceSetHandle rectSet(const std::vector<RectPx>& rects, float compW, float compH, int32_t generation) {
    auto set = std::make_shared<SliceSet>();
    set->compWidth = compW;
    set->compHeight = compH;
    set->screenCount = 1;
    set->generation = generation;
    int n = 0;
    for (const RectPx& r : rects) {
        Slice s;
        s.name = "Slice " + std::to_string(++n);
        s.points = {r.x, r.y, r.x + r.w, r.y, r.x + r.w, r.y + r.h, r.x, r.y + r.h};
        set->slices.push_back(std::move(s));
    }
    return set;
}

SliceSetHandle latticeSet(int cols, int rows, float pitch, float bar, float x0, float y0, float compW, float compH) {
    auto set = std::make_shared<SliceSet>(latticeSlices(cols, rows, pitch, bar, x0, y0, compW, compH));
    // The generation is part of the pipeline's build key, so two lattices given to one pipeline
    // with equal requests count as the same set.
    set->generation = 1;
    return set;
}

SliceSetHandle octagonSet(int count, float compW, float compH) {
    auto set = std::make_shared<SliceSet>(octagonSlices(count, compW, compH));
    set->generation = 1;
    return set;
}

GeomRequest requestFor(int32_t w, int32_t h) {
    GeomRequest r;
    r.mode = kModeAdvancedOutput;
    r.merge = kMergeOff;
    // The fit test's expected counts rest on this period: 100 px / 40 = 2.5, rounded to 3.
    r.period = 40.0f;
    r.fit = kFitPerSide;
    r.reachIn = 10.0f;
    r.reachOut = 6.0f;
    r.viewW = w;
    r.viewH = h;
    return r;
}

EdgePrim segment(Vec2 a, Vec2 b, int32_t unit) {
    EdgePrim p;
    p.a = a;
    p.b = b;
    // Keeps the length of a point-like segment above zero: (4, 2) to (4, 2) gets 0.001.
    p.len = std::fmax(length(b - a), 0.001f);
    p.unit = unit;
    p.ringLen = p.len;
    p.ringCount = 1;
    return p;
}

void appendComb(GeomPipeline& geom, int32_t unit, int teeth, float x0, float y0) {
    std::vector<EdgePrim> prims = geom.built().primitives();
    std::vector<std::vector<float>> rings = geom.built().ringSideLengths();
    std::vector<int32_t> ringOf = geom.built().primitiveRing();
    auto add = [&](EdgePrim p) {
        const int32_t k = int32_t(prims.size());
        // Links are indices into the whole list, so they count the primitives already there.
        p.prev = p.next = p.ringFirst = k;
        prims.push_back(p);
        ringOf.push_back(int32_t(rings.size()));
        rings.push_back({p.len});
    };
    add(segment({x0, y0}, {x0 + 100.0f * float(teeth), y0}, unit));
    for (int k = 0; k < teeth; ++k) {
        // Teeth are 10 px long with 90 px between them: tooth 0 spans x0 + 10 to x0 + 20, tooth 1
        // starts at x0 + 110.
        const float x = x0 + 10.0f + 100.0f * float(k);
        add(segment({x, y0 + 5.0f}, {x + 10.0f, y0 + 5.0f}, unit));
    }
    geom.built().assign(std::move(prims), std::move(rings), std::move(ringOf));
}

GeomPipeline built(GeomRequest request, const SliceSet* set) {
    GeomPipeline g;
    g.build(request, set);
    return g;
}

GeomRequest joined(int32_t w, int32_t h, float cornerRadius) {
    GeomRequest r = requestFor(w, h);
    r.merge = kMergeJoin;
    r.cornerRadius = cornerRadius;
    return r;
}

void appendRaggedRing(GeomPipeline& geom, int n, int32_t unit, float cx, float cy, float radius, uint32_t seed) {
    std::vector<Vec2> pts;
    for (int i = 0; i < n; ++i) {
        const double t = 2.0 * 3.14159265358979 * i / n;
        // The wobble stays within 48 px of the radius.
        const double r = radius + 37.0 * std::sin(17.0 * t) + 11.0 * std::cos(123.0 * t);
        pts.push_back({float(cx + r * std::cos(t)), float(cy + r * std::sin(t))});
    }
    auto rnd = [&]() {
        // Unsigned wrap-around makes the sequence repeatable; the top 24 bits give a float in [0,
        // 1). Reordering the draws below changes the scene.
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24);
    };
    std::vector<EdgePrim> prims = geom.built().primitives();
    const int32_t base = int32_t(prims.size());
    for (int i = 0; i < n; ++i) {
        EdgePrim p = segment(pts[size_t(i)], pts[size_t((i + 1) % n)], unit);
        p.reachInside = 5 + rnd() * 40;
        p.mitreStart = rnd() * 4 - 2;
        p.mitreEnd = rnd() * 4 - 2;
        // Adding n keeps the remainder from going negative: with n = 5 and base = 10, segment 0
        // follows 14.
        p.prev = base + (i + n - 1) % n;
        p.next = base + (i + 1) % n;
        p.ringFirst = base;
        prims.push_back(p);
    }
    geom.built().assign(std::move(prims), geom.built().ringSideLengths(), geom.built().primitiveRing());
}

GeomRequest clippedGrid() {
    GeomRequest req = requestFor(960, 540);
    req.mode = kModeGrid;
    req.gridCols = req.gridRows = 6;
    req.gridGap = 12;
    req.cornerRadius = 10;
    // A sixth of 540 px is 90, so half a cell's height is at most 45, less than this reach.
    req.reachIn = 60;
    req.reachOut = 6;
    return req;
}

bool sameQuads(const std::vector<QuadBox>& a, const std::vector<QuadBox>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

bool cellListAt(const GeomPipeline& geom, int32_t unit, float px, float py, size_t* first, size_t* count) {
    if (unit < 0 || unit >= kMaxGridUnits) return false;
    const float* rec = &geom.layout().gridRecords()[size_t(unit) * kUnitGridFloats];
    // Written as a negation so that NaN also counts as no grid; first and count then stay
    // untouched.
    if (!(rec[2] > 0.0f)) return false;
    const int32_t nx = int32_t(rec[3] + 0.5f), ny = int32_t(rec[4] + 0.5f);
    // Points outside the grid use the nearest border cell.
    const int32_t cx = int32_t(std::clamp(std::floor((px - rec[0]) * rec[2]), 0.0f, float(nx - 1)));
    const int32_t cy = int32_t(std::clamp(std::floor((py - rec[1]) * rec[2]), 0.0f, float(ny - 1)));
    // Cells lie row by row from the unit's first cell, two integers each: with nx = 4, cell (2, 1)
    // is the sixth after it.
    const size_t ci = size_t(int32_t(rec[5] + 0.5f) + cy * nx + cx);
    const std::vector<int32_t>& cells = geom.layout().cellTable();
    *first = size_t(cells[2 * ci]);
    *count = size_t(cells[2 * ci + 1]);
    return true;
}

bool parseFixture(const char* name, SliceSet& set) {
    return parseAdvancedOutput(readFile(fixturesDir() / name), set);
}

}  // namespace fx::test
