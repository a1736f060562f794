#pragma once
// A picture of a geometry build for people: the units' contours as the join left them (grey), the
// primitives (segments blue, arcs red, a dot at every start) and the unit boxes (dashed). Render px
// are drawn with y flipped so the picture stands the right way up. Tools and tests only.
#include <string>
#include <vector>

#include "geometry/outline.h"
#include "geometry/geom_pipeline.h"

namespace fx {

std::string geometrySvg(const GeomPipeline& geom, const std::vector<OutlineUnit>& contours, int viewW, int viewH);

}  // namespace fx
