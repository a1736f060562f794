#pragma once
// The band instance: one per primitive, in primitive list order, read by the band vertex shader as
// three vec4 attributes (locations 0, 1, 2, divisor 1). Lengths are render px.
//
//   attribute  location  x         y           z                w
//   iAB        0         a.x       a.y         b.x              b.y
//   iIdx       1         index k   unit index  bulge            y1 - bulge
//   iExt       2         -x0       x1 - l      -y0 - bulge      cut flags
//
// x0, x1, y0, y1 are the primitive's final quad box and l = max(|b - a|, 1e-4), so iExt.x reaches
// beyond a, iExt.y beyond b, iExt.z + iIdx.z outwards and iIdx.w + iIdx.z inwards. The cut flags
// (band_cut.h) name the ends whose corner wedges beyond the joint's bisector the shader leaves out,
// or for a corner arc its wedge cut with the cut's margin.
#include <cstddef>
#include <cstdint>

#include "geometry/edge_prim.h"
#include "geometry/quad_box.h"

namespace fx {

struct BandInstance {
    float ab[4];
    float idx[4];
    float ext[4];
};
inline constexpr int32_t kBandInstanceFloats = 12;
inline constexpr int32_t kBandAttributeFloats = 4;  // each of the three attributes
// Vertices of one band's triangle strip in the band vertex shader: two per height, at four heights
// (the box's edges and where each mitre cut leaves its side).
inline constexpr int32_t kBandStripVertices = 8;
static_assert(sizeof(BandInstance) == 48, "band instances are 48-byte strides");
static_assert(sizeof(BandInstance) == kBandInstanceFloats * sizeof(float));
static_assert(offsetof(BandInstance, idx) == 16 && offsetof(BandInstance, ext) == 32,
              "attribute offsets 0, 16, 32 bytes");

// The instance of primitive `index` with quad box q and cut flags `cuts` (kBandCut*).
BandInstance makeBandInstance(const EdgePrim& p, int32_t index, const QuadBox& q, int32_t cuts);

}  // namespace fx
