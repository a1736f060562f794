#pragma once
// Pattern layout helpers: how far each band reaches around its primitive and which primitives of
// the same unit may own a pixel of its quad. Render px; reaches are the quantised ones. Inline:
// the layout runs them for every primitive and every candidate pair.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "geometry/edge_prim.h"
#include "geometry/prim_math.h"
#include "geometry/quad_box.h"

namespace fx {

// Every quad reaches this far beyond its reach on all four sides, px, so that anti-aliased edges
// and the one-pixel soft steps of the shading are not cut off.
constexpr float kQuadMargin = 1.5f;
// Mitred ends of sharp joints reach at most this many reach lengths beyond the chord's end.
constexpr float kMaxMitreReach = 2.5f;

// Depth inside the outline and reaches beyond the two ends of one primitive's band.
struct BandReach {
    float d;   // inside depth: reachInside capped by ri and by about half the unit's smaller extent
    float rs;  // beyond a, margin included
    float re;  // beyond b, margin included
};
// unit: the primitive's unit record, or null when its unit index names none.
inline BandReach bandReach(const EdgePrim& p, const UnitInfo* unit, float ri, float ro) {
    float d = std::min(p.reachInside, ri);
    if (unit) d = std::min(d, 0.5f * std::min(unit->max.x - unit->min.x, unit->max.y - unit->min.y) + 2.0f);
    d = std::max(d, 0.0f);
    BandReach r{d, 0.0f, 0.0f};
    if (p.isArc) {
        r.rs = r.re = kQuadMargin + std::max(ro, d);
    } else {
        r.rs = kQuadMargin + std::min(std::fabs(p.mitreStart), kMaxMitreReach) * (p.mitreStart >= 0.0f ? ro : d);
        r.re = kQuadMargin + std::min(std::fabs(p.mitreEnd), kMaxMitreReach) * (p.mitreEnd >= 0.0f ? ro : d);
    }
    return r;
}
// p's band quad, in its own frame (quad_box.h).
inline QuadBox quadBoxOf(const EdgePrim& p, const BandReach& r, float ro) {
    const float l = guardedLength(p.b - p.a);
    return {-r.rs, l + r.re, -(ro + kQuadMargin + p.bulge), r.d + kQuadMargin + p.bulge};
}

// Radius within which other primitives are candidates of p.
inline float candidateRadius(const EdgePrim& p, const BandReach& r, float ro) {
    const float e = std::max(ro, r.d) + kQuadMargin + p.bulge;
    const float m = std::max(r.rs, r.re);
    return 2.0f * std::sqrt(e * e + m * m) + 2.0f;
}

// The two halves of the squared distance between two chords (chordHalves).
struct ChordHalves {
    float toS, toW;
};
inline bool strictlyOpposite(float c1, float c2) { return (c1 > 0.0f && c2 < 0.0f) || (c1 < 0.0f && c2 > 0.0f); }

// Squared: the chord gap takes the least of four and one square root of it, which is the least
// of the four lengths to the bit (the square root is correctly rounded and never decreasing).
inline float pointToChord2(Vec2 p, Vec2 a, Vec2 b) { return segmentDistance2(p.x, p.y, a.x, a.y, b.x, b.y); }

// The two halves of the squared distance between chords s and w: from w's ends to s, and from s's
// ends to w; both 0 where the chords cross. The other way round they swap, bit for bit.
inline ChordHalves chordHalves(const EdgePrim& s, const EdgePrim& w) {
    const Vec2 es = s.b - s.a, ew = w.b - w.a;
    const bool cross1 = strictlyOpposite(cross(es, w.a - s.a), cross(es, w.b - s.a));
    const bool cross2 = strictlyOpposite(cross(ew, s.a - w.a), cross(ew, s.b - w.a));
    if (cross1 && cross2) return {0.0f, 0.0f};
    return {std::min(pointToChord2(w.a, s.a, s.b), pointToChord2(w.b, s.a, s.b)),
            std::min(pointToChord2(s.a, w.a, w.b), pointToChord2(s.b, w.a, w.b))};
}
// The distance between two chords from its halves, s's side first. std::min keeps its first
// argument against a NaN, so with one half NaN the two orders differ.
inline float chordDistance(ChordHalves h) { return std::sqrt(std::min(h.toS, h.toW)); }
inline float chordDistance(const EdgePrim& s, const EdgePrim& w) { return chordDistance(chordHalves(s, w)); }

// Gap between the chords of two primitives less both bulges, at least 0; 0 when the chords cross.
inline float chordGap(const EdgePrim& s, const EdgePrim& w) { return std::max(chordDistance(s, w) - s.bulge - w.bulge, 0.0f); }

}  // namespace fx
