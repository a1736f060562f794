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
#include <memory>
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

// True when primDistance(p, .) is the Euclidean distance to the primitive's point set, so that it
// changes by at most 1 px per px: every segment, and an arc of at most a half turn.
bool hasExactDistance(const CellPrim& p);

// The layout's view of what the ownership test compares: per primitive its neighbour list (lists
// of kMaxNeighbours entries, counts) for units without a grid; the unit grid records, cell table
// and list table for units with one.
struct OwnershipTables {
    const std::vector<EdgePrim>* primitives = nullptr;
    const std::vector<int32_t>* neighbours = nullptr;
    const std::vector<int32_t>* neighbourCount = nullptr;
    int32_t listStride = 0;              // entries per neighbour list
    const float* gridRecords = nullptr;  // kUnitGridFloats per unit, kMaxGridUnits units
    const std::vector<int32_t>* cellTable = nullptr;
    const std::vector<int32_t>* listTable = nullptr;
};

// Clipping of the layout's quads, spread over frames. A primitive's rivals are those whose being
// nearer makes it lose a pixel for certain: its neighbour list, or in a grid unit any primitive of
// the unit (the grid lists the nearest one in every cell), taken from the cells under its quad. A
// joined unit of thousands of primitives takes hundreds of milliseconds to clip, and an animated
// reach lays it out again on every frame; clipping only saves rasterising what the ownership test
// discards anyway, so the picture is the same with any quad clipped or not. A run restarts after
// each layout and clips on in steps of a bounded work budget, primitive by primitive in order; a
// quad is final once its step has passed it.
class QuadClipRun {
public:
    struct Step {
        int32_t first = 0;  // quads first .. last - 1 were clipped by the step
        int32_t last = 0;
    };

    QuadClipRun();
    ~QuadClipRun();
    QuadClipRun(QuadClipRun&&) noexcept;
    QuadClipRun& operator=(QuadClipRun&&) noexcept;

    // Starts over from the first quad: the layout changed.
    void restart();
    // Nothing left to clip (until the next restart); keeps the working memory.
    void stop();
    bool pending() const { return pending_; }
    // Clips the next quads of the tables' layout until about `budget` work is spent (distance
    // evaluations, and one per rival gathered and per quad; 0: no bound but the whole layout's);
    // stops the run when every quad is done. The tables and quads must be those of the layout
    // since the last restart.
    Step step(const OwnershipTables& t, std::vector<QuadBox>& quads, int64_t budget);

private:
    struct State;  // the shape cache and scratch lists (quad_clip.cpp)
    std::unique_ptr<State> state_;
    bool pending_ = false;
};

}  // namespace fx
