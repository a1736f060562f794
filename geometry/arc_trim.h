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

// What the margin next to one end of an arc takes from the primitive that shares that end, in the
// arc's chord frame (arc_trim.cpp says what each k is for a segment and for the corner's other half
// arc). Not ok where the argument above does not cover that primitive.
struct ArcNeighbour {
    bool ok;
    bool arc;
    double k0, k1, k2, k3;
};

// Everything the trim of one corner arc takes from the primitives alone (the arc and its two
// neighbours), in its chord frame: worked out once per build, so that a layout, which runs on every
// frame while a reach moves, only applies it to the arc's box. Not ok where nothing is proven.
struct ArcWedge {
    bool ok;
    double cx, cy;          // the centre
    double l;               // chord length
    double rMax;            // the largest of the radius and the ends' distances from the centre
    double nax, nay, nbx, nby;  // unit normals of the lines from the centre through a and b, outwards
    double skewX, skewY;    // the skew term: skewX + skewY * dmax
    double slopeRoot;       // sqrt(1 + slope²) of the steeper cut line
    float m0, m1, lf;       // the cut lines' slopes and the chord length as the shader has them
    ArcNeighbour prev, next;
};
ArcWedge arcWedgeOf(const std::vector<EdgePrim>& primitives, int32_t i);
// The trim of box q of an arc whose wedge is w.
ArcTrim trimArcWith(const ArcWedge& w, const QuadBox& q);

// The wedges of a build's corner arcs, kept until the build changes (GeomBuild::serial).
class ArcWedges {
public:
    void sync(const std::vector<EdgePrim>& primitives, uint64_t serial);
    // trimArcToWedge of primitive i of the synced primitives.
    ArcTrim trim(int32_t i, const QuadBox& q, bool prevCompared, bool nextCompared) const;

private:
    uint64_t serial_ = 0;
    std::vector<int32_t> slot_;  // per primitive: its wedge in wedges_, -1 where none is proven
    std::vector<ArcWedge> wedges_;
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
