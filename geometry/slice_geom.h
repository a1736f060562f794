#pragma once
// fx::SliceGeom: everything between the geometry request and the band draw. This file holds the
// CPU-side outputs of the build (units, rings, primitives); render px, origin bottom-left, y up.
#include <cstdint>
#include <vector>

#include "geometry/edge_prim.h"
#include "geometry/geom_request.h"
#include "slices/slice_set.h"

namespace fx {

class SliceGeom {
public:
    // Rebuilds every output below from the request and the slice set, which may be null. Cannot
    // fail: when nothing usable is selected it borders the full frame.
    void build(const GeomRequest& request, const SliceSet* snapshot);

    std::vector<EdgePrim> primitives;                 // at most kMaxPrimitives
    std::vector<std::vector<float>> ringSideLengths;  // per ring (build order), per side
    std::vector<int32_t> primitiveRing;               // per primitive, its ring number
    std::vector<UnitInfo> units;                      // per unit, also units without a ring
    int32_t primitiveCount = 0;
};

}  // namespace fx
