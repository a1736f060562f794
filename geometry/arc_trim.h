#pragma once
// Corner arc quads cut down to the arc's wedge. An arc's quad box reaches as far beyond each end of
// its chord as the band reaches outwards, yet the arc owns only its wedge (the sector from its
// centre C between its two end points): beyond the line through C and an end point, the primitive
// that meets the arc there is nearer. So the box's chord-wise extent can shrink to that of the wedge
// widened by a margin, and the band vertex shader draws only that widened wedge within the box, from
// the layout on, also on the frame of a change. Frame and units of quad_box.h.
//
// Why the arc loses outside its wedge (C, radius r, ends a and b, sweep below half a turn): there
// its distance is that to its nearer end, say b, and x lies beyond the line Cb (on a's side of Cb
// outside the wedge, a is strictly the nearer end). The next primitive N starts at b:
//   - a segment that leaves b square to Cb (a smooth joint): its nearest point to x is not b, and it
//     is nearer than b by at least x_f * min(x_f, length) in squared distance, x_f being how far x
//     lies beyond N's own end normal;
//   - the other half arc of the corner (same centre): nearer than b by at least r s² / ρ within its
//     wedge (s: distance beyond the line Cb, ρ: from C) and by 4 r s sin²(φ/2) beyond it (φ: its
//     sweep).
// The same holds at a with the previous primitive. The margin is chosen so that these leads exceed
// the float error of the shader's squared distances many times over, everywhere in the box, and the
// trim is made only where both neighbours share the arc's end points exactly, belong to its unit and
// are compared by its ownership test.
#include <cstdint>
#include <vector>

#include "geometry/band_cut.h"
#include "geometry/edge_prim.h"
#include "geometry/quad_box.h"

namespace fx {

// What the trim makes of an arc's quad: its box, and the cut flags (band_cut.h) with which the band
// vertex shader draws only the widened wedge within it.
struct ArcTrim {
    QuadBox q;
    int32_t cuts = 0;  // kBandCutWedge and its margin, or 0
};

// The quad of corner arc i with box q: the box's chord-wise extent cut to the arc's widened wedge,
// and the wedge cut itself; q without cuts when i is not an arc or nothing is proven.
// prevCompared and nextCompared: whether the ownership test of i compares the primitive before
// (after) it.
ArcTrim trimArcToWedge(const std::vector<EdgePrim>& primitives, int32_t i, const QuadBox& q, bool prevCompared,
                       bool nextCompared);

// cuts, or 0 where the wedge cut would leave out too little of box q to pay for the blocks its
// slanted edges make the rasteriser shade: the box alone is drawn then, which holds the wedge.
// Asked again after clipping has shrunk a box.
int32_t wedgeCutIfItPays(const EdgePrim& arc, const QuadBox& q, int32_t cuts);

}  // namespace fx
