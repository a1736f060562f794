#pragma once
// A point or direction in the plane, two 32-bit floats. Which space it is in (render px, y up, or
// composition px, y down) is stated by the type or function that holds it.
#include <cmath>

namespace fx {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
};
static_assert(sizeof(Vec2) == 8, "Vec2 is two packed floats");

inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
inline Vec2 operator*(float s, Vec2 a) { return {a.x * s, a.y * s}; }
inline bool operator==(Vec2 a, Vec2 b) { return a.x == b.x && a.y == b.y; }
inline float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline float cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
inline float length(Vec2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }

}  // namespace fx
