#pragma once
// Pattern fit: how many pattern periods each side of a ring carries, and the reach rounding that
// keeps animated reach parameters from forcing a new layout on every frame.
//
// Lengths are render px along the ring; counts are pattern periods (pattern numbers).
// The fit modes are the request's kFitPerSide, kFitWholeLoop and kFitOff (geometry/geom_request.h);
// any other value lays periods exactly `period` px long, like "Off", but still rounds N.
#include <cstdint>
#include <vector>

#include "geometry/geom_request.h"

namespace fx {

// Rounds a reach (px) up to the next power of 1.25, in single precision. Values of 2 or less and
// NaN count as 2, so the smallest result is 1.25^4 (about 2.44).
float quantiseReach(float v);

// The period actually used: at least 0.5 px, NaN included, so a period never divides by zero.
float effectivePeriod(float period);

// Periods per px along one side of length sideLen (px) of a ring of length ringLen, for the
// effective period P.
float sideRate(float sideLen, float ringLen, float P, int32_t fit);

// One ring: rates per side and its period count N (whole, at least 1, unless the fit is "Off").
struct RingFit {
    std::vector<float> rates;  // periods per px, one per side
    float N = 0.0f;            // periods of the whole ring
};
RingFit fitRing(const std::vector<float>& sideLens, float P, int32_t fit);
// The same into a record that keeps its rates' storage from an earlier fit.
void fitRingInto(const std::vector<float>& sideLens, float P, int32_t fit, RingFit& out);

// Per-primitive fit over the whole primitive list, in list order. Inputs are plain arrays so that
// the arithmetic can be checked apart from the primitive record:
//   len[i], side[i], ringOf[i] (ring number), ringFirst[i] (list index of the ring's first primitive).
// A primitive whose ring or side names nothing carries 0 periods.
// Refitting into the same record allocates nothing once it has held as many rings, sides and
// primitives: a moving "Spacing" refits on every frame.
struct PatternFit {
    std::vector<float> ringN;         // per ring
    std::vector<float> countAtStart;  // per primitive: pattern number at its start point a
    std::vector<float> count;         // per primitive: periods it carries
    std::vector<RingFit> rings;       // per ring: its rates, kept for the next fit
};
void fitPattern(const std::vector<std::vector<float>>& ringSideLens, const float* len,
                const int32_t* side, const int32_t* ringOf, const int32_t* ringFirst, int32_t count,
                float period, int32_t fit, PatternFit& out);

}  // namespace fx
