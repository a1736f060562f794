#pragma once
// Scenes for the layout, grid, texture, band and cache tests: slice sets that the real build turns
// into units, and hand-made primitive lists where a test needs exact control over distances.
// Slice coordinates are composition px (y down); with the composition as large as the render
// target they map 1:1 to render px with y flipped.
#include <cstdint>
#include <vector>

#include "geometry/geom_request.h"
#include "geometry/geom_pipeline.h"
#include "slices/slice_set.h"

namespace fx::test {

// One rectangle slice per entry (x, y, w, h in composition px).
struct RectPx {
    float x, y, w, h;
};
SliceSetHandle rectSet(const std::vector<RectPx>& rects, float compW, float compH, int32_t generation = 1);

// Window-frame lattice: cols x rows square windows of `pitch` px, separated by bars `bar` px wide,
// each bar a slice of its own. Joined it is one unit with cols x rows holes: a complex unit.
SliceSetHandle latticeSet(int cols, int rows, float pitch, float bar, float x0, float y0, float compW, float compH);

// count regular octagons (8 segments each, not touching), laid out row by row.
SliceSetHandle octagonSet(int count, float compW, float compH);

// A request for Advanced Output slices on a w x h render target, without join or radius.
GeomRequest requestFor(int32_t w, int32_t h);

// A straight primitive with the fields the layout reads; its own one-primitive ring.
EdgePrim segment(Vec2 a, Vec2 b, int32_t unit);

// A comb: one long segment along y = y0 from x0 and `teeth` short segments 5 px above it, 100 px
// apart, so that the long one has exactly `teeth` candidates and each tooth only the long one.
void appendComb(GeomPipeline& geom, int32_t unit, int teeth, float x0, float y0);

// The geometry of a request and a slice set (which may be null), built without GL.
GeomPipeline built(GeomRequest request, const SliceSet* set);

// A request for Advanced Output slices on a w x h target with "Join Borders" on.
GeomRequest joined(int32_t w, int32_t h, float cornerRadius);

// A 6 x 6 grid with gap and radius at 960 x 540 whose inside reach goes past the middle of the
// cells, so that clipping has quads to shrink that the layout's own cuts leave whole.
GeomRequest clippedGrid();
// The same quad boxes, bit for bit.
bool sameQuads(const std::vector<QuadBox>& a, const std::vector<QuadBox>& b);

// n segments on a circle of `radius` px that wobbles, one unit, appended to geom's primitives:
// concave and convex joints everywhere, sharp mitres of both signs and uneven inside depths drawn
// from `seed`.
void appendRaggedRing(GeomPipeline& geom, int n, int32_t unit, float cx, float cy, float radius, uint32_t seed);

// The rivals the shader compares at render point (px, py) for a primitive of `unit` when the unit
// has a cell grid: the list of the point's cell, as entries [first, first + count) of the layout's
// list table. False when the unit has no grid (its primitives compare their neighbour lists).
bool cellListAt(const GeomPipeline& geom, int32_t unit, float px, float py, size_t* first, size_t* count);

// The real host file `name` of the fixtures folder, parsed into set; false when it cannot be read
// or parsed.
bool parseFixture(const char* name, SliceSet& set);

}  // namespace fx::test
