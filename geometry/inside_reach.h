#pragma once
// How deep a unit's material lies behind each of its primitives: for every primitive P of the unit,
// the largest distance (at least 0) of any of the unit's start points beyond P's chord along its
// left normal, plus the unit's largest bulge (EdgePrim::reachInside). Render px.
#include <cstddef>

#include "geometry/edge_prim.h"

namespace fx {

// Fills reachInside of prims[0 .. count - 1], which must be all the primitives of one unit. The
// values are bit for bit those of comparing every primitive with every other one; a tree over the
// start points only skips those that provably cannot raise the maximum.
void computeInsideReach(EdgePrim* prims, size_t count);

// The same by the plain all-pairs comparison, quadratic in count: the reference the tree is tested
// and benchmarked against.
void computeInsideReachAllPairs(EdgePrim* prims, size_t count);

}  // namespace fx
