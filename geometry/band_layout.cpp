// BandLayout: the layout (quad boxes, neighbour candidates, complex unit detection, band
// instances), the cell grid of a complex unit and the clipping steps.
#include "geometry/band_layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "geometry/arc_trim.h"
#include "geometry/band_cut.h"
#include "geometry/band_instance.h"
#include "geometry/cell_grid.h"
#include "geometry/edge_texels.h"
#include "geometry/pattern_layout.h"
#include "geometry/prim_math.h"

namespace fx {

namespace {

// Extra search distance around a primitive before the exact gap test, px.
constexpr float kSearchSlack = 64.0f;
// Rounding allowance of the box-gap shortcut, px: far above float error at render sizes, far
// below any distance that matters.
constexpr float kBoxGapMargin = 0.01f;

// Read as four floats in this order by the box distances of prim_math.h.
struct Box {
    float minX, minY, maxX, maxY;
};
static_assert(sizeof(Box) == 4 * sizeof(float));
Box chordBox(const EdgePrim& p) {
    return {std::min(p.a.x, p.b.x), std::min(p.a.y, p.b.y), std::max(p.a.x, p.b.x),
            std::max(p.a.y, p.b.y)};
}
// Squared, to be weighed against a squared bound: it runs for every pair of a run.
// y first: the operand order, and so the NaN cases, the layout always had.
float boxGap2(const Box& x, const Box& y) { return boxToBox2(&y.minX, &x.minX); }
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

bool BandLayout::gridUnit(const GeomBuild& build, int32_t first, int32_t last, std::vector<QuadBox>& boxes) {
    const std::vector<EdgePrim>& primitives = build.primitives();
    const int32_t n = last - first;
    if (n < 1 || first < 0 || size_t(last) > primitives.size() || size_t(last) > boxes.size()) return false;
    const int32_t u = primitives[size_t(first)].unit;
    if (u < 0 || u >= kMaxGridUnits) return false;

    std::vector<CellPrim>& prims = gridScratch_.prims;
    prims.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) prims[size_t(i)] = cellPrimOf(primitives[size_t(first + i)]);

    if (!buildCellGrid(gridScratch_, &boxes[size_t(first)], first, gridThreads_, cellTable_, listTable_))
        return false;
    const CellGridResult& grid = gridScratch_.result;
    gridUnits_ += 1;
    gridCells_ += grid.shape.columns * grid.shape.rows;

    for (int32_t i = 0; i < n; ++i) {
        QuadBox& q = boxes[size_t(first + i)];
        const QuadBox s{std::max(q.x0, grid.alongMin[size_t(i)]), std::min(q.x1, grid.alongMax[size_t(i)]),
                        std::max(q.y0, grid.acrossMin[size_t(i)]), std::min(q.y1, grid.acrossMax[size_t(i)])};
        q = (s.x1 > s.x0 && s.y1 > s.y0) ? s : QuadBox{};
        const size_t k = size_t(first + i);
        // Entries beyond a list's count are already -1.
        if (k < neighbourCount_.size() && neighbourCount_[k] > 0) {
            std::fill_n(&neighbours_[k * kMaxNeighbours], neighbourCount_[k], -1);
            neighbourCount_[k] = 0;
        }
    }

    const UnitGrid record{grid.shape.originX, grid.shape.originY, 1.0f / grid.shape.cellSize,
                          float(grid.shape.columns), float(grid.shape.rows), float(grid.firstCell),
                          0.0f, 0.0f};
    // Listed first: should the list fail to grow, no record is left that the next layout would
    // not clear.
    gridRecordUnits_.push_back(u);
    std::memcpy(&gridRecords_[size_t(u) * kUnitGridFloats], &record, sizeof record);
    return true;
}

QuadClipRun::Step BandLayout::clipStep(const GeomBuild& build, int64_t budget) {
    const std::vector<EdgePrim>& primitives = build.primitives();
    const OwnershipTables tables{&primitives,       &neighbours_, &neighbourCount_, kMaxNeighbours,
                                 gridRecords_.data(), &cellTable_,  &listTable_};
    const QuadClipRun::Step step = clip_.step(tables, quadBoxes_, budget);
    for (int32_t i = step.first; i < step.last; ++i) {
        // A corner arc's wedge cut may no longer pay on the smaller box.
        if (size_t(i) < bandCuts_.size() && size_t(i) < primitives.size() && primitives[size_t(i)].isArc)
            bandCuts_[size_t(i)] = wedgeCutIfItPays(primitives[size_t(i)], quadBoxes_[size_t(i)], bandCuts_[size_t(i)]);
        writeBandInstance(primitives, i);
    }
    return step;
}

}  // namespace fx
