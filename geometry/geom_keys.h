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

// True when every value a key is formatted from is bit for bit the same in both (floats compared
// by their bits, so -0 and 0 differ): the formats would then give the same text again. A steady
// frame uses these to format nothing; any difference still goes through the format and the text
// comparison, so stages run exactly when the texts differ.
bool sameBits(float a, float b);
bool sameGeometryKeyInputs(const GeomRequest& a, uint32_t generationA, const GeomRequest& b, uint32_t generationB);
bool samePatternKeyInputs(const GeomRequest& a, const GeomRequest& b);

}  // namespace fx
