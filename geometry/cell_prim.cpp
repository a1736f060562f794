/*
 * Converts an edge into the flat arrays the grid works on: its points, the chord's direction and
 * normal, and a box around both end points, widened by the bulge on all four sides.
 */
#include "geometry/cell_prim.h"

#include <algorithm>

namespace fx {

CellPrim cellPrimOf(const EdgePrim& e) {
    CellPrim c;
    const Vec2 chord = e.b - e.a;
    const float l = guardedLength(chord);
    c.a[0] = e.a.x;
    c.a[1] = e.a.y;
    c.b[0] = e.b.x;
    c.b[1] = e.b.y;
    c.centre[0] = e.centre.x;
    c.centre[1] = e.centre.y;
    c.dir[0] = chord.x / l;
    c.dir[1] = chord.y / l;
    // A quarter turn of dir: (1, 0) gives (0, 1).
    c.normal[0] = -c.dir[1];
    c.normal[1] = c.dir[0];
    c.radius = e.radius;
    c.turn = e.turn;
    c.l = l;
    c.isArc = e.isArc;
    c.box[0] = std::min(e.a.x, e.b.x) - e.bulge;
    c.box[1] = std::min(e.a.y, e.b.y) - e.bulge;
    c.box[2] = std::max(e.a.x, e.b.x) + e.bulge;
    c.box[3] = std::max(e.a.y, e.b.y) + e.bulge;
    return c;
}

}  // namespace fx
