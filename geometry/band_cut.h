#pragma once
// Mitre cuts of a band quad: where a segment meets another segment at a sharp joint, the part of
// its quad beyond the joint's bisector belongs to the other segment, and the band vertex shader
// leaves it out. A quad with cuts is the rectangle of its quad box less one or two corner wedges,
// so a band whose reach is much longer than its side (a wide glow on small grid cells) covers about
// what it owns instead of twice that, from the layout on. Frame and units of quad_box.h.
//
// In the quad's frame (x along the chord from a, y towards the inside, l the chord length) with m0
// and m1 the primitive's mitreStart and mitreEnd, the cut lines are
//   start: x >= m0 * y - kBandCutMargin        end: x <= l - m1 * y + kBandCutMargin
// the bisectors of the two joints, moved outwards by the quad's own margin. Beyond a joint's
// bisector the other segment wins every pixel the primitive's quad covers there, as long as
//   - both are segments, they share the joint's point exactly, the stored mitre is the joint's
//     own, and the turn is at most 90°: the region beyond the bisector then lies in the other
//     segment's slab, where the other is nearer, or in the wedge behind both end normals, where the
//     two are equally near and the other's line is the farther (the ownership's tie-break). The
//     same holds for sharper turns; they are left whole to keep the cases few;
//   - the other segment is long enough that the cut region lies within its slab (its far end does
//     not come nearer than the joint);
//   - the ownership test compares the two: a neighbour list that holds the other, or a cell grid
//     (whose lists hold the nearest primitive of every point).
// Every other joint (arcs, smooth joints, sharper turns, short neighbours) keeps its rectangle.
#include <cstdint>
#include <vector>

#include "geometry/edge_prim.h"
#include "geometry/quad_box.h"

namespace fx {

// Bits of a band's cut flags (BandInstance ext[3]).
constexpr int32_t kBandCutStart = 1;
constexpr int32_t kBandCutEnd = 2;
// A corner arc's wedge (arc_trim.h): both ends cut along the lines from the arc's centre through its
// end points, moved out by the margin in the flags' bits from kBandCutMarginShift up, counted in
// kBandCutMarginStep px. Flags stay below 2^23, where a float holds every integer and its halves,
// so that the shader's int(flags + 0.5) gives them back exactly: margins below 32768 px fit.
constexpr int32_t kBandCutWedge = 4;
constexpr int32_t kBandCutMarginShift = 4;
constexpr float kBandCutMarginStep = 1.0f / 16.0f;
constexpr int32_t kMaxBandCutMarginSteps = (1 << (23 - kBandCutMarginShift)) - 1;
static_assert(kBandCutMarginShift == 4 && kBandCutMarginStep == 0.0625f,
              "the band vertex shader reads a wedge's margin as (flags >> 4) * 0.0625");

// Distance of a cut line beyond its bisector, px: the quad's own margin, far above the float error
// of the shader's distances at render sizes.
constexpr float kBandCutMargin = 1.5f;

// The flags of a wedge cut whose lines lie `margin` px beyond the wedge along the chord (rounded
// up to the next step); 0 (no cut) for a margin that is not a number or does not fit.
int32_t wedgeCutFlags(double margin);
// How far beyond their lines a band's cuts lie along the chord, px: the wedge's margin, or
// kBandCutMargin for mitre cuts.
float bandCutMargin(int32_t cuts);
// The slopes of a band's cut lines, x >= m0 * y - margin at the start and x <= l - m1 * y + margin
// at the end (frame of quad_box.h): its mitres, or for a wedge cut those of the lines through the
// arc's centre, worked out in float as the band vertex shader does.
void bandCutSlopes(const EdgePrim& p, int32_t cuts, float& m0, float& m1);

// The cut flags of primitive i with its final (unclipped) quad box q. startCompared and
// endCompared: whether the ownership test of i compares the primitive before (after) it.
int32_t bandCuts(const std::vector<EdgePrim>& primitives, int32_t i, const QuadBox& q, bool startCompared,
                 bool endCompared);

// Whether the point (x, y) of the quad's frame lies in the band shape the vertex shader draws:
// quad box q less the cut wedges named by cuts. m0, m1: bandCutSlopes; l: the chord length as the
// shader takes it.
bool insideBandShape(const QuadBox& q, int32_t cuts, float m0, float m1, float l, float x, float y);

}  // namespace fx
