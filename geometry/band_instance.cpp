/*
 * Packs a primitive's chord and quad box into twelve floats, the box sides stored as reaches
 * beyond the chord.
 */
#include "geometry/band_instance.h"

#include "geometry/prim_math.h"

namespace fx {

BandInstance makeBandInstance(const EdgePrim& p, int32_t index, const QuadBox& q, int32_t cuts) {
    const float l = guardedLength(p.b - p.a);
    return {{p.a.x, p.a.y, p.b.x, p.b.y},
            {float(index), float(p.unit), p.bulge, q.y1 - p.bulge},
            {-q.x0, q.x1 - l, -q.y0 - p.bulge, float(cuts)}};
}

}  // namespace fx
