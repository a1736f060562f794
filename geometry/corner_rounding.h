#pragma once
// Contour preparation (clean-up, orientation) and corner rounding into pieces. Render px, y up.
#include <cstdint>
#include <vector>

#include "geometry/outline.h"

namespace fx {

// One piece of a rounded contour: a straight segment or half of a rounded corner's arc.
struct OutlinePiece {
    Vec2 a;                // start point
    Vec2 b;                // end point
    int32_t side = 0;      // contour side (0..n-1 for n points) the piece belongs to
    bool isArc = false;
    Vec2 centre;           // arc centre; 0, 0 for a segment
    float radius = 0.0f;   // arc radius; 0 for a segment
    float turn = 1.0f;     // +1 left-turning corner, -1 right-turning; 1 for a segment
};

// Cleans the points, then keeps the contour only if it has 3 points or more and at least 0.5 px²
// of area, and orients it: outer contours counter-clockwise, holes clockwise, so that the unit's
// inside lies on the left. Returns false for a contour to drop.
bool prepareContour(Outline& points, bool outer);

// Pieces of a prepared contour (n >= 3 points) with corners rounded to radius px where they turn
// enough and have room. Side k runs from the middle of corner k's arc to the middle of corner
// k + 1's, so the pieces start at corner 0. Replaces the contents of pieces.
void roundCorners(const Outline& points, float radius, std::vector<OutlinePiece>& pieces);

}  // namespace fx
