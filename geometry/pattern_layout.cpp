// layoutBands: quad boxes, neighbour candidates, complex unit detection and band instances.
#include "geometry/pattern_layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "geometry/band_instance.h"
#include "geometry/slice_geom.h"

namespace fx {

namespace {

// Every quad reaches this far beyond its reach on all four sides, px, so that anti-aliased edges
// and the one-pixel soft steps of the shading are not cut off.
constexpr float kQuadMargin = 1.5f;
// Mitred ends of sharp joints reach at most this many reach lengths beyond the chord's end.
constexpr float kMaxMitreReach = 2.5f;
// Guards of degenerate chords: least chord length (px) and squared length (px²).
constexpr float kMinChord = 1e-4f;
constexpr float kMinChord2 = 1e-8f;
// Extra search distance around a primitive before the exact gap test, px.
constexpr float kSearchSlack = 64.0f;

float pointToChord(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 e = b - a;
    float t = dot(p - a, e) / std::max(dot(e, e), kMinChord2);
    t = std::clamp(t, 0.0f, 1.0f);
    return length(a + t * e - p);
}

bool strictlyOpposite(float c1, float c2) { return (c1 > 0.0f && c2 < 0.0f) || (c1 < 0.0f && c2 > 0.0f); }

struct Box {
    float minX, minY, maxX, maxY;
};
Box chordBox(const EdgePrim& p) {
    return {std::min(p.a.x, p.b.x), std::min(p.a.y, p.b.y), std::max(p.a.x, p.b.x),
            std::max(p.a.y, p.b.y)};
}
bool meets(const Box& x, const Box& y) {
    return x.minX <= y.maxX && y.minX <= x.maxX && x.minY <= y.maxY && y.minY <= x.maxY;
}

struct Candidate {
    float gap;
    int32_t index;
};
bool nearerFirst(const Candidate& x, const Candidate& y) {
    return x.gap < y.gap || (x.gap == y.gap && x.index < y.index);
}

}  // namespace

BandReach bandReach(const EdgePrim& p, const UnitInfo* unit, float ri, float ro) {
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

QuadBox quadBoxOf(const EdgePrim& p, const BandReach& r, float ro) {
    const float l = std::max(length(p.b - p.a), kMinChord);
    return {-r.rs, l + r.re, -(ro + kQuadMargin + p.bulge), r.d + kQuadMargin + p.bulge};
}

float candidateRadius(const EdgePrim& p, const BandReach& r, float ro) {
    const float e = std::max(ro, r.d) + kQuadMargin + p.bulge;
    const float m = std::max(r.rs, r.re);
    return 2.0f * std::sqrt(e * e + m * m) + 2.0f;
}

float chordGap(const EdgePrim& s, const EdgePrim& w) {
    const Vec2 es = s.b - s.a, ew = w.b - w.a;
    const bool cross1 = strictlyOpposite(cross(es, w.a - s.a), cross(es, w.b - s.a));
    const bool cross2 = strictlyOpposite(cross(ew, s.a - w.a), cross(ew, s.b - w.a));
    float dist = 0.0f;
    if (!(cross1 && cross2)) {
        dist = std::min(std::min(pointToChord(w.a, s.a, s.b), pointToChord(w.b, s.a, s.b)),
                        std::min(pointToChord(s.a, w.a, w.b), pointToChord(s.b, w.a, w.b)));
    }
    return std::max(dist - s.bulge - w.bulge, 0.0f);
}

void SliceGeom::layoutBands(float ri, float ro) {
    const int32_t n = int32_t(primitives.size());
    neighbours.assign(size_t(n) * kMaxNeighbours, -1);
    neighbourCount.assign(size_t(n), 0);

    std::vector<BandReach> reach(static_cast<size_t>(n));
    quadBoxes.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        const EdgePrim& p = primitives[size_t(i)];
        const UnitInfo* u = (p.unit >= 0 && size_t(p.unit) < units.size()) ? &units[size_t(p.unit)] : nullptr;
        reach[size_t(i)] = bandReach(p, u, ri, ro);
        quadBoxes[size_t(i)] = quadBoxOf(p, reach[size_t(i)], ro);
    }

    gridUnits = 0;
    gridCells = 0;
    gridRecords.fill(0.0f);
    cellTable.clear();
    listTable.clear();

    std::vector<Candidate> found;
    std::vector<Box> boxes(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) boxes[size_t(i)] = chordBox(primitives[size_t(i)]);

    for (int32_t first = 0; first < n;) {
        const int32_t unit = primitives[size_t(first)].unit;
        int32_t last = first + 1;
        while (last < n && primitives[size_t(last)].unit == unit) ++last;

        bool complex = false;
        for (int32_t s = first; s < last; ++s) {
            const EdgePrim& ps = primitives[size_t(s)];
            const float R = candidateRadius(ps, reach[size_t(s)], ro);
            const float grow = ps.bulge + R + kSearchSlack;
            const Box& own = boxes[size_t(s)];
            const Box search{own.minX - grow, own.minY - grow, own.maxX + grow, own.maxY + grow};
            found.clear();
            for (int32_t w = first; w < last; ++w) {
                if (w == s || !meets(boxes[size_t(w)], search)) continue;
                const float gap = chordGap(ps, primitives[size_t(w)]);
                if (gap <= R) found.push_back({gap, w});
            }
            if (found.size() > size_t(kMaxNeighbours)) complex = true;
            // Only the nearest 32 are ever used; the rest need no order.
            const size_t keep = std::min(found.size(), size_t(kMaxNeighbours));
            std::partial_sort(found.begin(), found.begin() + std::ptrdiff_t(keep), found.end(), nearerFirst);
            int32_t* list = &neighbours[size_t(s) * kMaxNeighbours];
            for (size_t k = 0; k < keep; ++k) list[k] = found[k].index;
            neighbourCount[size_t(s)] = int32_t(keep);
        }
        // A built grid replaces the run's neighbour lists (gridUnit empties them); a declined one
        // leaves the 32 nearest candidates in place.
        if (complex) gridUnit(first, last, quadBoxes);
        first = last;
    }

    bandInstances.assign(size_t(n) * kBandInstanceFloats, 0.0f);
    for (int32_t i = 0; i < n; ++i) {
        const BandInstance b = makeBandInstance(primitives[size_t(i)], i, quadBoxes[size_t(i)]);
        std::memcpy(&bandInstances[size_t(i) * kBandInstanceFloats], &b, sizeof b);
    }
}

BandInstance makeBandInstance(const EdgePrim& p, int32_t index, const QuadBox& q) {
    const float l = std::max(length(p.b - p.a), kMinChord);
    return {{p.a.x, p.a.y, p.b.x, p.b.y},
            {float(index), float(p.unit), p.bulge, q.y1 - p.bulge},
            {-q.x0, q.x1 - l, -q.y0 - p.bulge, 0.0f}};
}

}  // namespace fx
