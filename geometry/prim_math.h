#pragma once
// The distances the layout, the cell grid and the clipping share, and the chord guards those and
// the shaders share: each written once, here. Render px, origin bottom-left, y up; boxes are
// float[4] {minX, minY, maxX, maxY}.
//
// The guards are also GLSL constants (kPrimMathGlsl, at the head of the band vertex shader and of
// the edge library): both languages read them from the same macro, so the shaders and the CPU
// cannot drift apart. The shader's own distances are written for the GPU (edge_library.glsl.h);
// the CPU side decides with margins far above their rounding differences.
#include <algorithm>
#include <cmath>

#include "geometry/vec2.h"

// The shortest chord a direction is taken from, px: a degenerate chord gets a direction all the
// same, and nothing divides by zero. Squared, the guard of a projection onto a chord.
#define FX_MIN_CHORD 1e-4
#define FX_MIN_CHORD2 1e-8
#define FX_PRIM_TEXT2(x) #x
#define FX_PRIM_TEXT(x) FX_PRIM_TEXT2(x)
#define FX_PRIM_FLOAT2(x) x##f
#define FX_PRIM_FLOAT(x) FX_PRIM_FLOAT2(x)

namespace fx {

inline constexpr float kMinChord = FX_PRIM_FLOAT(FX_MIN_CHORD);
inline constexpr float kMinChord2 = FX_PRIM_FLOAT(FX_MIN_CHORD2);

inline constexpr char kPrimMathGlsl[] = "\nconst float kMinChord = " FX_PRIM_TEXT(FX_MIN_CHORD) ";\n"
                                        "const float kMinChord2 = " FX_PRIM_TEXT(FX_MIN_CHORD2) ";\n";

// A chord's length as directions are taken from it: never below kMinChord.
inline float guardedLength(Vec2 chord) { return std::max(length(chord), kMinChord); }

// Squared distance from (px, py) to the segment from (ax, ay) to (bx, by): the nearest point of
// the segment by its clamped projection.
inline float segmentDistance2(float px, float py, float ax, float ay, float bx, float by) {
    const float ex = bx - ax, ey = by - ay;
    const float vx = px - ax, vy = py - ay;
    float t = (vx * ex + vy * ey) / std::max(ex * ex + ey * ey, kMinChord2);
    t = std::clamp(t, 0.0f, 1.0f);
    const float qx = ax + t * ex - px, qy = ay + t * ey - py;
    return qx * qx + qy * qy;
}

// Squared distance from a point to a box, 0 inside. NaN coordinates: std::max({a, b, 0}) picks
// what std::max(std::max(a, b), 0) does, so both forms below give the same bits.
inline float boxDistance2(const float* box, float px, float py) {
    const float dx = std::max(std::max(px - box[2], box[0] - px), 0.0f);
    const float dy = std::max(std::max(py - box[3], box[1] - py), 0.0f);
    return dx * dx + dy * dy;
}
inline float boxDistance(const float* box, float px, float py) { return std::sqrt(boxDistance2(box, px, py)); }

// Squared gap between two boxes, 0 where they overlap.
inline float boxToBox2(const float* box, const float* other) {
    const float dx = std::max(std::max(other[0] - box[2], box[0] - other[2]), 0.0f);
    const float dy = std::max(std::max(other[1] - box[3], box[1] - other[3]), 0.0f);
    return dx * dx + dy * dy;
}

}  // namespace fx
