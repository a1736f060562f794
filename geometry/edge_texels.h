#pragma once
// Texel layouts of the four float textures the band shader reads with exact texel fetches. Every
// index or count is a float value (exact below 2^24), read back as int(v + 0.5), but a cell's first
// list entry as int(v) (it passes 2^23, where adding 0.5 rounds odd values up). Texel i of a
// texture of width W lies at column i % W, row i / W; rows fill completely, bottom row first, so a
// texture is a flat array of texels in row order.
//
// Edge texture (uEdgeTex), 256 x 512 RGBA32F (taller, in steps of 512 rows, for a grid of more than
// 8192 primitives; made one row taller where that is a power of two), primitive k at texels
// 16k .. 16k + 15:
//   texel   x               y          z                      w
//   0       a.x             a.y        b.x                    b.y
//   1       s0              len        count at start         count
//   2       prev            next       joint flags (kJoint*)  neighbour count n (0..32)
//   3       ringLen         N of ring  side                   sides of the ring
//   4       centre.x        centre.y   radius (0: segment)    turn
//   5       mitreStart      mitreEnd   0                      0
//   6, 7    0               0          0                      0
//   8 + j   neighbour 4j    4j + 1     4j + 2                 4j + 3     (-1 at and beyond n)
//
// Grid texture (uGridTex), 256 x 32 RGBA32F, unit u at texels 2u, 2u + 1 (UnitGrid):
//   2u      origin x        origin y   1 / cell size          columns
//   2u + 1  rows            first cell 0                      0
//   A unit without a grid has both texels 0; z > 0 marks a complex unit.
//
// Cell texture (uCellTex), 2048 wide RG32F, cell c: first list entry, count.
// List texture (uListTex), 2048 wide R32F, entry j: primitive index.
//   Each at least max(1, ceil(n / 2048)) rows for its n texels; a texture made anew has an eighth
//   more (at least 3), and one kept from an earlier layout up to twice as many (or 3). Rows beyond the table hold
//   whatever an earlier layout left; no index reaches them. Every table texture's height, the edge
//   texture's too, is kept off the powers of two (rowsOffPowerOfTwo in gl/gl_texture.h).
#include <cstddef>
#include <cstdint>

#include "geometry/cell_grid.h"
#include "geometry/edge_prim.h"

namespace fx {

inline constexpr int32_t kEdgeTexWidth = 256;
inline constexpr int32_t kEdgeTexHeight = 512;
inline constexpr int32_t kEdgeTexelsPerPrim = 16;
inline constexpr int32_t kEdgeFloatsPerPrim = kEdgeTexelsPerPrim * 4;
inline constexpr int32_t kEdgeNeighbourTexel = 8;  // first of the 8 neighbour texels
inline constexpr int32_t kEdgeTexFloats = kEdgeTexWidth * kEdgeTexHeight * 4;
// The tallest edge texture: a grid at its primitive limit. GL 4.1 guarantees 16384 rows.
inline constexpr int32_t kEdgeTexMaxHeight = kMaxPrimitives * kEdgeTexelsPerPrim / kEdgeTexWidth;
static_assert(kEdgeTexWidth * kEdgeTexHeight / kEdgeTexelsPerPrim == kMaxSlicePrimitives,
              "the edge texture as made holds exactly the slices' primitive limit");
static_assert(kEdgeTexMaxHeight * kEdgeTexWidth == kMaxPrimitives * kEdgeTexelsPerPrim &&
                  kEdgeTexMaxHeight % kEdgeTexHeight == 0 && kEdgeTexMaxHeight + 1 <= 16384,
              "the tallest edge texture holds exactly the primitive limit, in whole steps");
static_assert((kEdgeTexelsPerPrim - kEdgeNeighbourTexel) * 4 == 32, "8 texels of 4 neighbours");

inline constexpr int32_t kGridTexWidth = 256;
inline constexpr int32_t kGridTexHeight = 32;
inline constexpr int32_t kGridRecordFloats = kMaxGridUnits * kUnitGridFloats;
static_assert(kGridTexWidth * kGridTexHeight * 4 == kGridRecordFloats, "two texels per unit");

inline constexpr int32_t kCellTexWidth = 2048;
inline constexpr int32_t kListTexWidth = 2048;
static_assert(kMaxGridCells / kCellTexWidth == 512, "the cell limit bounds the cell texture rows");
// A texture is made with rows + rows / 8 rows, one more off a power of two (band_renderer.cpp): at
// the limits still within the 16384 rows GL 4.1 guarantees.
static_assert((kMaxGridCells / kCellTexWidth) * 9 / 8 + 1 <= 16384 &&
                  (kMaxGridListEntries / kListTexWidth) * 9 / 8 + 1 <= 16384,
              "the grid tables' textures with their headroom fit GL's guaranteed size");

// The grid record of one unit, exactly its two grid texels.
struct UnitGrid {
    float originX, originY;  // render px
    float invCellSize;       // cells per px
    float columns, rows;
    float firstCell;         // cell number of cell (0, 0) in the cell texture
    float unused0, unused1;
};
static_assert(sizeof(UnitGrid) == kUnitGridFloats * sizeof(float), "UnitGrid is two RGBA texels");

// Rows of the edge texture that hold the first `count` primitives: 1 when there are none.
inline int32_t edgeRowsFor(int32_t count) {
    if (count <= 0 || 16 * count + 256 <= 512) return 1;
    return (16 * count + 255) >> 8;
}

// Floats of edge texel data for `count` primitives: at least the texture as made, so that slices
// read from a file always fill the same buffer.
inline size_t edgeFloatsFor(int32_t count) {
    const int32_t rows = edgeRowsFor(count);
    return size_t(rows > kEdgeTexHeight ? rows : kEdgeTexHeight) * kEdgeTexWidth * 4;
}

// Rows of a 2048-wide texture for n texels, at least 1.
inline int32_t rows2048(int64_t n) { return n <= 0 ? 1 : int32_t((n + 2047) / 2048); }

}  // namespace fx
