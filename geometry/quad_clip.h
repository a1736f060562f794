#pragma once
// Clipping of band quads towards what each primitive can own. A band draws a pixel only when its
// primitive is the nearest one there (the ownership test of the edge library), so the parts of a
// quad where some rival is certainly nearer never draw anything and need not be rasterised. The
// quads stay rectangles in the primitive's own frame (QuadBox); each side is pulled in as far as
// the strip it gives up is proven lost, so no pixel the primitive could own is cut away.
//
// Coordinates are render px (origin bottom-left, y up), quad boxes in the primitive's frame as in
// quad_box.h.
#include <cstdint>
#include <vector>

#include "geometry/cell_grid.h"
#include "geometry/edge_prim.h"
#include "geometry/quad_box.h"

namespace fx {

// A rival beats the clipped primitive by at least this much before a region counts as lost, px:
// far above the float error of the shader's distances at render sizes (under 0.01 px at 16 K).
inline constexpr float kClipMargin = 0.05f;
// Regions are halved down to this half-diagonal before a proof is given up, px: a quad side ends
// within about a pixel of the last point that could not be given up.
inline constexpr float kClipFinest = 0.35f;

// The primitive as the distance queries want it (the same distance the ownership test uses).
CellPrim clipPrimOf(const EdgePrim& e);

// True when primDistance(p, .) is the Euclidean distance to the primitive's point set, so that it
// changes by at most 1 px per px: every segment, and an arc of at most a half turn.
bool hasExactDistance(const CellPrim& p);

// Points of the frame box [x0, x1] x [y0, y1] of `self` where some rival is nearer than self by
// more than kClipMargin everywhere: true when the whole box is such (shown cell by cell).
bool boxIsLost(const CellPrim& self, float x0, float x1, float y0, float y1, const CellPrim* rivals,
               int32_t rivalCount);

// q shrunk side by side as far as boxIsLost allows; empty when all of it is lost. A quad without
// area stays as it is.
QuadBox clipQuadBox(const CellPrim& self, const QuadBox& q, const CellPrim* rivals, int32_t rivalCount);

// The layout's view of what the ownership test compares: per primitive its neighbour list (lists
// of kMaxNeighbours entries, counts) for units without a grid; the unit grid records, cell table
// and list table for units with one.
struct OwnershipTables {
    const std::vector<EdgePrim>* primitives = nullptr;
    const std::vector<int32_t>* neighbours = nullptr;
    const std::vector<int32_t>* neighbourCount = nullptr;
    int32_t listStride = 0;              // entries per neighbour list
    const float* gridRecords = nullptr;  // kUnitGridFloats per unit, kMaxGridUnits units
    const std::vector<float>* cellTable = nullptr;
    const std::vector<float>* listTable = nullptr;
};

// Clips every quad of the layout. A primitive's rivals are those whose being nearer makes it lose
// a pixel for certain: its neighbour list, or in a grid unit any primitive of the unit (the grid
// lists the nearest one in every cell), taken from the cells under its quad.
void clipQuadBoxes(const OwnershipTables& t, std::vector<QuadBox>& quads);

}  // namespace fx
