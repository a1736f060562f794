#pragma once
// Outlines and units before they become rings. An outline (contour) is a closed polygon in render
// px, origin bottom-left, y up; the closing edge is implied and the first point is not repeated.
#include <vector>

#include "geometry/vec2.h"

namespace fx {

using Outline = std::vector<Vec2>;

// One bordered shape: contours[0] is the outer contour, the others are its holes.
struct OutlineUnit {
    std::vector<Outline> contours;
};

// Points closer than this to the point kept before them are repeats, px. Well below a pixel, so
// only duplicates and float noise from the host's files go.
constexpr float kPointMergeDistance = 0.05f;

// Drops repeated points and a closing point that repeats the first (in place).
void cleanPoints(Outline& points);

// Half the shoelace sum, accumulated in double; positive is counter-clockwise with y up. 0 if empty.
double signedArea(const Outline& points);

}  // namespace fx
