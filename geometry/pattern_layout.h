#pragma once
// Pattern layout helpers: how far each band reaches around its primitive and which primitives of
// the same unit may own a pixel of its quad. Render px; reaches are the quantised ones.
#include <cstdint>

#include "geometry/edge_prim.h"
#include "geometry/quad_box.h"

namespace fx {

// Depth inside the outline and reaches beyond the two ends of one primitive's band.
struct BandReach {
    float d;   // inside depth: reachInside capped by ri and by about half the unit's smaller extent
    float rs;  // beyond a, margin included
    float re;  // beyond b, margin included
};
// unit: the primitive's unit record, or null when its unit index names none.
BandReach bandReach(const EdgePrim& p, const UnitInfo* unit, float ri, float ro);
QuadBox quadBoxOf(const EdgePrim& p, const BandReach& r, float ro);

// Radius within which other primitives are candidates of p.
float candidateRadius(const EdgePrim& p, const BandReach& r, float ro);

// Gap between the chords of two primitives less both bulges, at least 0; 0 when the chords cross.
float chordGap(const EdgePrim& s, const EdgePrim& w);

}  // namespace fx
