#pragma once
// Joining outlines that overlap, touch or lie less than 1 px apart into units, and the unit order.
#include <vector>

#include "geometry/geom_request.h"
#include "geometry/outline.h"

namespace fx {

// Grows every outline by half a pixel, unites them, shrinks the result back and unites again into a
// tree of outer contours and holes; units come from the tree (at most maxUnits) and are sorted
// with sortUnits. When the join yields nothing, every outline is a unit of its own, unsorted.
std::vector<OutlineUnit> joinOutlines(const std::vector<Outline>& outlines, int32_t maxUnits);

// The units of a build: joined when request.merge asks for it and there are two outlines or more,
// otherwise one unit per outline in outline order. At most sourceLimits(request).units.
std::vector<OutlineUnit> formUnits(const GeomRequest& request, std::vector<Outline> outlines);

// Left to right by the smallest x of the outer contour; units whose smallest x differ by 0.5 px or
// less go from the top down (larger largest y first).
void sortUnits(std::vector<OutlineUnit>& units);

}  // namespace fx
