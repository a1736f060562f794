#pragma once
// The three text keys of the geometry update. A stage runs when its key text changes, so the
// formats decide what counts as a change: two decimals for gap, radius and reaches (animated
// parameters must not force a rebuild on every frame), three for the period.
#include <cstdint>
#include <string>

#include "geometry/geom_request.h"

namespace fx {

// Build stage: snapshot generation (read as unsigned; 0 without a snapshot) and the selection.
std::string formatGeometryKey(const GeomRequest& request, uint32_t generation);
// Layout stage: the quantised reaches ri, ro.
std::string formatReachKey(float ri, float ro);
// Edge texture stage: period and fit.
std::string formatPatternKey(const GeomRequest& request);

}  // namespace fx
