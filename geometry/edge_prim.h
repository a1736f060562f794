#pragma once
// The edge primitive list: every border ring as a closed chain of straight segments and half corner
// arcs, with neighbour and ring indices instead of pointers so that it copies into float textures.
//
// Coordinates are render px, origin at the bottom-left of the render target, y up. Every ring runs
// with the inside of its unit on its left, so a primitive's left normal points into the unit.
#include <cstdint>
#include <type_traits>

#include "geometry/vec2.h"

namespace fx {

// Cuts, never refusals: later outlines, units and contours beyond these are left out.
//
// Slices read from a file (and the full frame) keep the limits below. A grid reaches every cell
// its parameters offer: kMaxGridSide columns by kMaxGridSide rows, each cell one rectangle of at most
// kGridCellPrimitives primitives (four sides and the two halves of each of its four rounded corners).
constexpr int32_t kMaxSliceOutlines = 1024;
constexpr int32_t kMaxSliceUnits = 1024;
constexpr int32_t kMaxSlicePrimitives = 8192;
constexpr int32_t kMaxGridSide = 64;  // "Grid Columns" and "Grid Rows" at their top
constexpr int32_t kGridCellPrimitives = 12;
constexpr int32_t kMaxGridOutlines = kMaxGridSide * kMaxGridSide;
constexpr int32_t kMaxGridPrimitives = kMaxGridOutlines * kGridCellPrimitives;

// What every stage after the unit source holds: the larger of the two sets of limits.
constexpr int32_t kMaxOutlines = kMaxGridOutlines;
constexpr int32_t kMaxUnits = kMaxGridOutlines;
constexpr int32_t kMaxPrimitives = kMaxGridPrimitives;
static_assert(kMaxSliceOutlines <= kMaxOutlines && kMaxSliceUnits <= kMaxUnits &&
                  kMaxSlicePrimitives <= kMaxPrimitives,
              "slices read from a file fit in what a grid may use");

// The limits of one unit source.
struct SourceLimits {
    int32_t outlines;
    int32_t units;
    int32_t primitives;
};
constexpr SourceLimits kSliceLimits{kMaxSliceOutlines, kMaxSliceUnits, kMaxSlicePrimitives};
constexpr SourceLimits kGridLimits{kMaxGridOutlines, kMaxGridOutlines, kMaxGridPrimitives};

// Joint bits of EdgePrim::flags. Convex: cross(chord before, chord after) >= -1e-4, straight
// continuations included. Smooth: an arc on either side of the joint (an arc has both bits).
constexpr int32_t kJointConvexStart = 1;
constexpr int32_t kJointConvexEnd = 2;
constexpr int32_t kJointSmoothStart = 4;
constexpr int32_t kJointSmoothEnd = 8;

struct EdgePrim {
    Vec2 a;                 // start point
    Vec2 b;                 // end point
    float len = 0.0f;       // arc length or chord length, at least 0.001
    float s0 = 0.0f;        // distance along the ring from its start to a
    int32_t side = 0;       // side of the ring (contour side index)
    int32_t prev = 0;       // index in the whole list of the ring's previous primitive
    int32_t next = 0;       // index of the ring's next primitive
    int32_t flags = 0;      // kJoint* bits
    int32_t unit = 0;       // unit index
    float ringLen = 0.0f;   // length of the whole ring
    int32_t ringFirst = 0;  // index of the ring's first primitive
    int32_t ringCount = 0;  // primitives in the ring
    bool isArc = false;     // half of a rounded corner
    Vec2 centre;            // arc centre; 0, 0 for a segment
    float radius = 0.0f;    // arc radius; 0 for a segment
    float turn = 1.0f;      // +1 left-turning arc, -1 right-turning arc; 1 for a segment
    float bulge = 0.0f;     // greatest arc-to-chord distance; 0 for a segment
    float mitreStart = 0.0f;  // tan(half turn at a), clamped to -6..6; 0 at a smooth joint
    float mitreEnd = 0.0f;    // tan(half turn at b), clamped to -6..6; 0 at a smooth joint
    float reachInside = 0.0f; // depth of the unit's inside left of the chord, plus the unit's largest bulge
};
static_assert(std::is_trivially_copyable_v<EdgePrim> && std::is_standard_layout_v<EdgePrim>,
              "EdgePrim is a flat record copied into texture data");

// Bounds of a unit's primitives (each primitive's a-b box widened by its bulge); all zeros for a
// unit that kept no ring.
struct UnitInfo {
    Vec2 min;
    Vec2 max;
};
static_assert(sizeof(UnitInfo) == 16, "UnitInfo is four packed floats");

}  // namespace fx
