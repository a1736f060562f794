#pragma once
// fx::CellPrim: one edge primitive prepared for the distance queries of the cell grid and the
// quad clipping. Render px, origin bottom-left, y up; box is {minX, minY, maxX, maxY}.
#include <algorithm>
#include <cmath>

#include "geometry/edge_prim.h"
#include "geometry/prim_math.h"

namespace fx {

struct CellPrim {
    float a[2], b[2];
    float centre[2];
    float dir[2];      // (b - a) / l
    float normal[2];   // (-dir.y, dir.x), towards the unit's inside
    float radius;
    float turn;        // +1 left-turning corner arc, -1 right-turning; 1 for a segment
    float l;           // chord length, at least kMinChord
    bool isArc;
    float box[4];      // the chord's end points widened by the bulge
};

CellPrim cellPrimOf(const EdgePrim& e);

// Forced inline where it is asked for: the cell searches call the distance for every candidate.
#if defined(__GNUC__) || defined(__clang__)
#define FX_HOT_INLINE inline __attribute__((always_inline))
#elif defined(_MSC_VER)
#define FX_HOT_INLINE __forceinline
#else
#define FX_HOT_INLINE inline
#endif

// Distance (px) from (px, py) to the primitive: to the chord for a segment; for an arc, to its
// circle inside the arc's wedge and to the nearer end point outside it: the distance the shader's
// ownership test measures, as the CPU computes it.
FX_HOT_INLINE float primDistance(const CellPrim& p, float px, float py) {
    if (p.isArc) {
        const float vx = px - p.centre[0], vy = py - p.centre[1];
        const float ax = p.a[0] - p.centre[0], ay = p.a[1] - p.centre[1];
        const float bx = p.b[0] - p.centre[0], by = p.b[1] - p.centre[1];
        if (p.turn * (ax * vy - ay * vx) >= 0.0f && p.turn * (vx * by - vy * bx) >= 0.0f)
            return std::fabs(std::sqrt(vx * vx + vy * vy) - p.radius);
        const float dax = px - p.a[0], day = py - p.a[1];
        const float dbx = px - p.b[0], dby = py - p.b[1];
        return std::min(std::sqrt(dax * dax + day * day), std::sqrt(dbx * dbx + dby * dby));
    }
    return std::sqrt(segmentDistance2(px, py, p.a[0], p.a[1], p.b[0], p.b[1]));
}

}  // namespace fx
