// BandLayout::layout: quad boxes, neighbour candidates, complex unit detection and band instances.
#include "geometry/pattern_layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "geometry/arc_trim.h"
#include "geometry/band_cut.h"
#include "geometry/band_instance.h"
#include "geometry/band_layout.h"
#include "geometry/prim_math.h"

namespace fx {

namespace {

// Every quad reaches this far beyond its reach on all four sides, px, so that anti-aliased edges
// and the one-pixel soft steps of the shading are not cut off.
constexpr float kQuadMargin = 1.5f;
// Mitred ends of sharp joints reach at most this many reach lengths beyond the chord's end.
constexpr float kMaxMitreReach = 2.5f;
// Extra search distance around a primitive before the exact gap test, px.
constexpr float kSearchSlack = 64.0f;
// Rounding allowance of the box-gap shortcut, px: far above float error at render sizes, far
// below any distance that matters.
constexpr float kBoxGapMargin = 0.01f;

bool strictlyOpposite(float c1, float c2) { return (c1 > 0.0f && c2 < 0.0f) || (c1 < 0.0f && c2 > 0.0f); }

// Squared: the chord gap takes the least of four and one square root of it, which is the least
// of the four lengths to the bit (the square root is correctly rounded and never decreasing).
float pointToChord2(Vec2 p, Vec2 a, Vec2 b) { return segmentDistance2(p.x, p.y, a.x, a.y, b.x, b.y); }

// The two halves of the squared distance between chords s and w: from w's ends to s, and from s's
// ends to w; both 0 where the chords cross. The other way round they swap, bit for bit.
struct ChordHalves {
    float toS, toW;
};
ChordHalves chordHalves(const EdgePrim& s, const EdgePrim& w) {
    const Vec2 es = s.b - s.a, ew = w.b - w.a;
    const bool cross1 = strictlyOpposite(cross(es, w.a - s.a), cross(es, w.b - s.a));
    const bool cross2 = strictlyOpposite(cross(ew, s.a - w.a), cross(ew, s.b - w.a));
    if (cross1 && cross2) return {0.0f, 0.0f};
    return {std::min(pointToChord2(w.a, s.a, s.b), pointToChord2(w.b, s.a, s.b)),
            std::min(pointToChord2(s.a, w.a, w.b), pointToChord2(s.b, w.a, w.b))};
}
// The distance between two chords from its halves, s's side first. std::min keeps its first
// argument against a NaN, so with one half NaN the two orders differ.
float chordDistance(ChordHalves h) { return std::sqrt(std::min(h.toS, h.toW)); }
float chordDistance(const EdgePrim& s, const EdgePrim& w) { return chordDistance(chordHalves(s, w)); }

struct Box {
    float minX, minY, maxX, maxY;
};
Box chordBox(const EdgePrim& p) {
    return {std::min(p.a.x, p.b.x), std::min(p.a.y, p.b.y), std::max(p.a.x, p.b.x),
            std::max(p.a.y, p.b.y)};
}
// Squared, to be weighed against a squared bound: it runs for every pair of a run.
float boxGap2(const Box& x, const Box& y) {
    const float dx = std::max({x.minX - y.maxX, y.minX - x.maxX, 0.0f});
    const float dy = std::max({x.minY - y.maxY, y.minY - x.maxY, 0.0f});
    return dx * dx + dy * dy;
}
bool meets(const Box& x, const Box& y) {
    return x.minX <= y.maxX && y.minX <= x.maxX && x.minY <= y.maxY && y.minY <= x.maxY;
}

// Runs of at most this many primitives (a slice, a grid cell) are searched pair by pair: filing
// them into buckets costs more than it saves.
constexpr int32_t kSmallRun = 32;

// Side of the buckets that sort a run's chord boxes by place, px: about the size of a search box
// (candidate radius plus the 64 px slack), so that a search visits a few buckets.
constexpr float kBucketSize = 128.0f;
// At most this many buckets per axis, so a huge run costs no more than 64 K bucket heads.
constexpr int32_t kMaxBucketsPerAxis = 256;
// A box over more buckets than this (a long diagonal chord) is kept on a list of its own that
// every search looks at, instead of being filed into each bucket: filed, a few hundred such
// chords of one slice would fill millions of bucket entries and every search would walk them.
constexpr int64_t kMaxBucketsPerBox = 64;

// The chord boxes of one unit run filed into a coarse grid of buckets (a box goes into every
// bucket it overlaps), so that the candidate search looks only at primitives near the search box
// instead of the whole run. Which primitives become candidates is still decided by the exact box
// and gap tests, so the result is that of a search over the whole run. Boxes over many buckets
// are listed apart, and a search over more buckets than the run has primitives looks at the run.
class ChordBuckets {
public:
    // False when some box is not finite: the caller then searches the whole run.
    bool build(const std::vector<Box>& boxes, int32_t first, int32_t last) {
        float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
        for (int32_t i = first; i < last; ++i) {
            const Box& b = boxes[size_t(i)];
            if (!std::isfinite(b.minX) || !std::isfinite(b.minY) || !std::isfinite(b.maxX) || !std::isfinite(b.maxY))
                return false;
            minX = std::min(minX, b.minX);
            minY = std::min(minY, b.minY);
            maxX = std::max(maxX, b.maxX);
            maxY = std::max(maxY, b.maxY);
        }
        originX_ = minX;
        originY_ = minY;
        cols_ = std::clamp(int32_t(std::ceil((maxX - minX) / kBucketSize)), 1, kMaxBucketsPerAxis);
        rows_ = std::clamp(int32_t(std::ceil((maxY - minY) / kBucketSize)), 1, kMaxBucketsPerAxis);
        cellW_ = std::max(kBucketSize, (maxX - minX) / float(cols_));
        cellH_ = std::max(kBucketSize, (maxY - minY) / float(rows_));
        first_ = first;
        last_ = last;
        heads_.assign(size_t(cols_) * size_t(rows_) + 1, 0);
        wide_.clear();
        for (int32_t i = first; i < last; ++i) {
            int32_t c0, r0, c1, r1;
            span(boxes[size_t(i)], c0, r0, c1, r1);
            if (int64_t(c1 - c0 + 1) * int64_t(r1 - r0 + 1) > kMaxBucketsPerBox) wide_.push_back(i);
        }
        size_t nextWide = 0;
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) {
                for (size_t k = 1; k < heads_.size(); ++k) heads_[k] += heads_[k - 1];
                items_.resize(size_t(heads_.back()));
                fill_.assign(heads_.begin(), heads_.end() - 1);
            }
            nextWide = 0;
            for (int32_t i = first; i < last; ++i) {
                if (nextWide < wide_.size() && wide_[nextWide] == i) {
                    ++nextWide;
                    continue;
                }
                int32_t c0, r0, c1, r1;
                span(boxes[size_t(i)], c0, r0, c1, r1);
                for (int32_t r = r0; r <= r1; ++r) {
                    for (int32_t c = c0; c <= c1; ++c) {
                        const size_t b = size_t(r) * size_t(cols_) + size_t(c);
                        if (pass == 0) ++heads_[b + 1];
                        else items_[size_t(fill_[b]++)] = i;
                    }
                }
            }
        }
        return true;
    }
    // Calls f(w) once for every primitive filed in a bucket that the box overlaps.
    template <class F>
    void visit(const Box& box, int32_t stamp, std::vector<int32_t>& seen, F&& f) const {
        int32_t c0, r0, c1, r1;
        span(box, c0, r0, c1, r1);
        auto once = [&](int32_t w) {
            if (seen[size_t(w)] == stamp) return;
            seen[size_t(w)] = stamp;
            f(w);
        };
        if (int64_t(c1 - c0 + 1) * int64_t(r1 - r0 + 1) > int64_t(last_ - first_)) {
            for (int32_t w = first_; w < last_; ++w) once(w);
            return;
        }
        for (int32_t w : wide_) once(w);
        for (int32_t r = r0; r <= r1; ++r) {
            for (int32_t c = c0; c <= c1; ++c) {
                const size_t b = size_t(r) * size_t(cols_) + size_t(c);
                for (int32_t k = heads_[b]; k < heads_[b + 1]; ++k) once(items_[size_t(k)]);
            }
        }
    }

private:
    void span(const Box& b, int32_t& c0, int32_t& r0, int32_t& c1, int32_t& r1) const {
        auto col = [&](float x) {
            return int32_t(std::clamp(std::floor((x - originX_) / cellW_), 0.0f, float(cols_ - 1)));
        };
        auto row = [&](float y) {
            return int32_t(std::clamp(std::floor((y - originY_) / cellH_), 0.0f, float(rows_ - 1)));
        };
        c0 = col(b.minX);
        c1 = col(b.maxX);
        r0 = row(b.minY);
        r1 = row(b.maxY);
    }
    float originX_ = 0, originY_ = 0, cellW_ = 1, cellH_ = 1;
    int32_t cols_ = 1, rows_ = 1;
    int32_t first_ = 0, last_ = 0;
    std::vector<int32_t> heads_, fill_, items_;
    std::vector<int32_t> wide_;  // run order
};

struct Candidate {
    float gap;
    int32_t index;
};
struct NearerFirst {
    bool operator()(const Candidate& x, const Candidate& y) const {
        return x.gap < y.gap || (x.gap == y.gap && x.index < y.index);
    }
};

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
    const float l = guardedLength(p.b - p.a);
    return {-r.rs, l + r.re, -(ro + kQuadMargin + p.bulge), r.d + kQuadMargin + p.bulge};
}

float candidateRadius(const EdgePrim& p, const BandReach& r, float ro) {
    const float e = std::max(ro, r.d) + kQuadMargin + p.bulge;
    const float m = std::max(r.rs, r.re);
    return 2.0f * std::sqrt(e * e + m * m) + 2.0f;
}

float chordGap(const EdgePrim& s, const EdgePrim& w) { return std::max(chordDistance(s, w) - s.bulge - w.bulge, 0.0f); }

void BandLayout::layout(const GeomBuild& build, float ri, float ro) {
    const std::vector<EdgePrim>& primitives = build.primitives();
    const std::vector<UnitInfo>& units = build.units();
    const int32_t n = int32_t(primitives.size());
    // Entries beyond a list's count are -1: where the lists are those of the last layout of as many
    // primitives, only the entries it listed need clearing, not all 32 of each.
    if (neighbourCount_.size() == size_t(n) && neighbours_.size() == size_t(n) * kMaxNeighbours) {
        for (int32_t i = 0; i < n; ++i) {
            std::fill_n(&neighbours_[size_t(i) * kMaxNeighbours], neighbourCount_[size_t(i)], -1);
            neighbourCount_[size_t(i)] = 0;
        }
    } else {
        neighbours_.assign(size_t(n) * kMaxNeighbours, -1);
        neighbourCount_.assign(size_t(n), 0);
    }

    std::vector<BandReach> reach(static_cast<size_t>(n));
    quadBoxes_.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        const EdgePrim& p = primitives[size_t(i)];
        const UnitInfo* u = (p.unit >= 0 && size_t(p.unit) < units.size()) ? &units[size_t(p.unit)] : nullptr;
        reach[size_t(i)] = bandReach(p, u, ri, ro);
        quadBoxes_[size_t(i)] = quadBoxOf(p, reach[size_t(i)], ro);
    }

    gridUnits_ = 0;
    gridCells_ = 0;
    for (int32_t u : gridRecordUnits_) std::fill_n(&gridRecords_[size_t(u) * kUnitGridFloats], kUnitGridFloats, 0.0f);
    gridRecordUnits_.clear();
    cellTable_.clear();
    listTable_.clear();

    std::vector<Candidate> found;
    ChordBuckets buckets;
    // A small run's chord distances, [s - first][w - first], each pair worked out once for both
    // orders; NaN where not yet (or where it is NaN, and it is then worked out again: the same).
    std::array<float, size_t(kSmallRun) * size_t(kSmallRun)> pairDistance;
    std::vector<int32_t> seen(static_cast<size_t>(n), -1);
    std::vector<Box> boxes(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) boxes[size_t(i)] = chordBox(primitives[size_t(i)]);

    for (int32_t first = 0; first < n;) {
        const int32_t unit = primitives[size_t(first)].unit;
        int32_t last = first + 1;
        while (last < n && primitives[size_t(last)].unit == unit) ++last;

        const bool bucketed = last - first > kSmallRun && buckets.build(boxes, first, last);
        const bool paired = last - first <= kSmallRun;
        if (paired) std::fill_n(pairDistance.begin(), size_t(last - first) * size_t(kSmallRun), NAN);
        // Candidates of s, nearest first; answers whether s has more than the shader's bound.
        auto listCandidates = [&](int32_t s) {
            const EdgePrim& ps = primitives[size_t(s)];
            const float R = candidateRadius(ps, reach[size_t(s)], ro);
            const float grow = ps.bulge + R + kSearchSlack;
            const Box& own = boxes[size_t(s)];
            const Box search{own.minX - grow, own.minY - grow, own.maxX + grow, own.maxY + grow};
            found.clear();
            auto consider = [&](int32_t w) {
                if (w == s || !meets(boxes[size_t(w)], search)) return;
                const EdgePrim& pw = primitives[size_t(w)];
                // Two chords are never closer than their boxes: a box gap beyond the radius and
                // both bulges (with a margin for rounding) settles it without the four distances.
                // Compared squared, it decides otherwise than the gap itself would only within a
                // few float steps of `far`, where the margin leaves the pair beyond R anyway.
                const float far = R + kBoxGapMargin + ps.bulge + pw.bulge;
                if (boxGap2(own, boxes[size_t(w)]) > far * far) return;
                float dist;
                if (paired) {
                    float& known = pairDistance[size_t(s - first) * size_t(kSmallRun) + size_t(w - first)];
                    if (std::isnan(known)) {
                        const ChordHalves h = chordHalves(ps, pw);
                        known = chordDistance(h);
                        pairDistance[size_t(w - first) * size_t(kSmallRun) + size_t(s - first)] =
                            std::isnan(h.toS) || std::isnan(h.toW) ? chordDistance({h.toW, h.toS}) : known;
                    }
                    dist = known;
                } else {
                    dist = chordDistance(ps, pw);
                }
                // chordGap's sum, in its order.
                const float gap = std::max(dist - ps.bulge - pw.bulge, 0.0f);
                if (gap <= R) found.push_back({gap, w});
            };
            // A search box that is not finite (an unbounded reach) meets everything: whole run.
            if (bucketed && std::isfinite(search.minX) && std::isfinite(search.minY) &&
                std::isfinite(search.maxX) && std::isfinite(search.maxY)) {
                buckets.visit(search, s, seen, consider);
            } else {
                for (int32_t w = first; w < last; ++w) consider(w);
            }
            // Only the nearest 32 are ever used; the rest need no order. The order is total, so
            // a plain sort of a short list (insertion sort, with the comparison inlined) gives the
            // same list as the heap of the partial sort, at a fraction of its cost.
            const size_t keep = std::min(found.size(), size_t(kMaxNeighbours));
            if (keep == found.size()) std::sort(found.begin(), found.end(), NearerFirst{});
            else std::partial_sort(found.begin(), found.begin() + std::ptrdiff_t(keep), found.end(), NearerFirst{});
            int32_t* list = &neighbours_[size_t(s) * kMaxNeighbours];
            for (size_t k = 0; k < keep; ++k) list[k] = found[k].index;
            neighbourCount_[size_t(s)] = int32_t(keep);
            return found.size() > size_t(kMaxNeighbours);
        };
        int32_t s = first;
        bool complex = false;
        while (s < last && !complex) complex = listCandidates(s++);
        // A built grid replaces every neighbour list of the run (gridUnit empties them), so the
        // lists of the primitives after the first busy one are only needed when it declines.
        if (complex && !gridUnit(build, first, last, quadBoxes_)) {
            while (s < last) listCandidates(s++);
        }
        first = last;
    }

    // The quads are clipped towards what each primitive can own over the next frames
    // (quad_clip.h): a layout that an animated reach reruns every frame never pays for it.
    clip_.restart();

    // Mitre cuts from the quads as laid out, and corner arcs cut to their wedges: clipping only
    // shrinks a quad, which keeps its cuts sound.
    bandCuts_.assign(size_t(n), 0);
    arcWedges_.sync(primitives, build.serial());
    for (int32_t i = 0; i < n; ++i) {
        const EdgePrim& p = primitives[size_t(i)];
        if (p.isArc) {
            const ArcTrim t = arcWedges_.trim(i, quadBoxes_[size_t(i)], compares(p, p.prev, i), compares(p, p.next, i));
            quadBoxes_[size_t(i)] = t.q;
            bandCuts_[size_t(i)] = t.cuts;
        } else {
            bandCuts_[size_t(i)] = fx::bandCuts(primitives, i, quadBoxes_[size_t(i)], compares(p, p.prev, i),
                                            compares(p, p.next, i));
        }
    }

    bandInstances_.assign(size_t(n) * kBandInstanceFloats, 0.0f);
    for (int32_t i = 0; i < n; ++i) writeBandInstance(primitives, i);
}

bool BandLayout::compares(const EdgePrim& p, int32_t other, int32_t i) const {
    // A cell grid lists the nearest primitive of every point of a cell, and that one beats i
    // wherever the other one does.
    if (p.unit >= 0 && p.unit < kMaxGridUnits && gridRecords_[size_t(p.unit) * kUnitGridFloats + 2] > 0.0f) return true;
    const int32_t* list = &neighbours_[size_t(i) * kMaxNeighbours];
    return std::find(list, list + neighbourCount_[size_t(i)], other) != list + neighbourCount_[size_t(i)];
}

void BandLayout::writeBandInstance(const std::vector<EdgePrim>& primitives, int32_t i) {
    if (size_t(i) >= primitives.size() || size_t(i + 1) * kBandInstanceFloats > bandInstances_.size()) return;
    const int32_t cuts = size_t(i) < bandCuts_.size() ? bandCuts_[size_t(i)] : 0;
    const BandInstance b = makeBandInstance(primitives[size_t(i)], i, quadBoxes_[size_t(i)], cuts);
    std::memcpy(&bandInstances_[size_t(i) * kBandInstanceFloats], &b, sizeof b);
}

}  // namespace fx
