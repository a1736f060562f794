// The cell searches of one band of rows of a grid. A cell lists every primitive of the run that
// passes its box test and lies within g = f + reach of the cell centre, in the order of a
// depth-first walk of the box tree (walkBoxTree), f being the distance to the hint: the nearest
// primitive of the cell before it. The walk from the root for every cell is replaced, wherever it
// can be, by a walk over the shorter candidate list of the cell's tile: every primitive that can
// pass a cell's box test lies within g of the tile's box, so the tile's list gathered with a bound
// G >= g holds all of them, in the walk's order. A cell whose g exceeds its tile's G gathers the
// list again with its own (one whose g is not a number walks the tree itself). Both give the same
// list bit for bit (tests/geometry_layout/search_reference_test.cpp).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "geometry/cell_grid_work.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define FX_CELL_GRID_SSE2 1
#endif

namespace fx {

namespace {

constexpr int32_t kTileCells = kGridTileCells;
// A tile's list is gathered for the first cell's search radius plus this many cell sizes: from
// one cell to the next the hint's distance grows by at most a cell, and a cell whose radius still
// goes beyond it gathers the tile's list again with its own.
constexpr float kTileSlackCells = 3.0f;

// The neighbours of a finite float t >= 0: for such floats the bit patterns count up with the
// value (the step above the largest float is infinity, where the search below stops).
float floatBelow(float t) {
    uint32_t bits;
    std::memcpy(&bits, &t, sizeof bits);
    bits -= 1;
    std::memcpy(&t, &bits, sizeof t);
    return t;
}
inline float floatAbove(float t) {
    uint32_t bits;
    std::memcpy(&bits, &t, sizeof bits);
    bits += 1;
    std::memcpy(&t, &bits, sizeof t);
    return t;
}
// The largest float t with sqrt(t) <= g, so that sqrt(x) > g exactly when x > t for every float x
// (sqrt is correctly rounded and never decreasing): the box tests compare squares without a square
// root per box and still decide as the distances would.
float sqrtBoundSearch(float g) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    if (std::isnan(g) || g == kInf) return kInf;  // no square root is greater
    if (g < 0.0f) return -1.0f;                     // every one is (sums of squares are >= 0)
    float t = std::min(g * g, std::numeric_limits<float>::max());
    while (t > 0.0f && std::sqrt(t) > g) t = floatBelow(t);
    for (;;) {
        const float up = floatAbove(t);
        if (!(std::sqrt(up) <= g)) return t;
        t = up;
    }
}
// Every cell asks once. The answer is nearly always g * g or the float above it (sqrt rounds the
// values just above g * g down to g): those are the first two steps of the search above, taken
// inline, and which of the two it is is picked without a branch (it follows the rounding of g * g).
inline float sqrtBound(float g) {
    if (g >= 0.0f && g < 1e18f) {
        const float t = g * g;
        const float up = floatAbove(t);
        if (std::sqrt(t) <= g && !(std::sqrt(floatAbove(up)) <= g)) return std::sqrt(up) <= g ? up : t;
    }
    return sqrtBoundSearch(g);
}

// Squared gaps along one axis from the cell centre coordinate v to the boxes lo[k] .. hi[k] for k in
// begin .. end - 1 (and up to three beyond, which the last group of four loads and masks off), into out[k]: the same values,
// bit for bit, as the cell's own box test squares (no NaN here: such runs take the other loop).
void squaredGaps(float v, const float* lo, const float* hi, size_t begin, size_t end, float* out) {
    size_t k = begin;
#ifdef FX_CELL_GRID_SSE2
    const __m128 vv = _mm_set1_ps(v), zero = _mm_setzero_ps();
    for (; k < end; k += 4) {
        const __m128 d = _mm_max_ps(_mm_max_ps(_mm_sub_ps(vv, _mm_loadu_ps(hi + k)), _mm_sub_ps(_mm_loadu_ps(lo + k), vv)),
                                    zero);
        _mm_storeu_ps(out + k, _mm_mul_ps(d, d));
    }
#else
    for (; k < end; ++k) {
        const float d = std::max(std::max(v - hi[k], lo[k] - v), 0.0f);
        out[k] = d * d;
    }
#endif
}

}  // namespace

void frameOf(const CellPrim& p, float cellSize, float* f) {
    const float h = 0.5f * cellSize * (std::fabs(p.dir[0]) + std::fabs(p.dir[1]));
    const float v[kFrameFloats] = {p.dir[0], p.normal[0], p.dir[0], p.normal[0], p.dir[1], p.normal[1],
                                   p.dir[1], p.normal[1], -h, -h, h, h, p.a[0], p.a[1], 0.0f, 0.0f};
    std::memcpy(f, v, sizeof v);
}

namespace {

// Widens e = {along min, across min, along max, across max} by the cell at (px, py): along and
// across are the cell centre's coordinates in the primitive's frame, widened by h either way.
// x + (-h) is x - h exactly, and the SSE2 minimum and maximum with the new value first pick what
// std::min and std::max with the old one first pick, NaN included (a NaN is never taken). Only
// when `in`: the SSE2 form stores the old values back otherwise, without a branch.
inline void extend(const float* f, float px, float py, float* e, bool in) {
    const float vx = px - f[12], vy = py - f[13];
#ifdef FX_CELL_GRID_SSE2
    const __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(f), _mm_set1_ps(vx)),
                                           _mm_mul_ps(_mm_loadu_ps(f + 4), _mm_set1_ps(vy))),
                                _mm_loadu_ps(f + 8));
    const __m128 old = _mm_loadu_ps(e);
    const __m128 lo = _mm_min_ps(v, old), hi = _mm_max_ps(v, old);
    const __m128 merged = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 2, 1, 0));
    const __m128 take = _mm_castsi128_ps(_mm_set1_epi32(in ? -1 : 0));
    _mm_storeu_ps(e, _mm_or_ps(_mm_and_ps(take, merged), _mm_andnot_ps(take, old)));
#else
    if (!in) return;
    const float along = f[0] * vx + f[4] * vy;
    const float across = f[1] * vx + f[5] * vy;
    e[0] = std::min(e[0], along + f[8]);
    e[1] = std::min(e[1], across + f[9]);
    e[2] = std::max(e[2], along + f[10]);
    e[3] = std::max(e[3], across + f[11]);
#endif
}

#ifdef FX_CELL_GRID_SSE2
// For each 4-bit mask, the positions of its set bits in ascending order (then zeros): a group's
// passing entries are written four at a time and the count advanced by the mask's bits.
alignas(16) constexpr int32_t kLanesOf[16][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0},
                                                 {2, 0, 0, 0}, {0, 2, 0, 0}, {1, 2, 0, 0}, {0, 1, 2, 0},
                                                 {3, 0, 0, 0}, {0, 3, 0, 0}, {1, 3, 0, 0}, {0, 1, 3, 0},
                                                 {2, 3, 0, 0}, {0, 2, 3, 0}, {1, 2, 3, 0}, {0, 1, 2, 3}};
// The bits set in each 4-bit mask (a table: without a population-count instruction in the
// baseline instruction set, std::popcount is a library call).
constexpr int32_t kBitsOf[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
#endif

using Found = GridBand::Found;

// One band's search state: what every cell reads, and the cell being searched. A local of runBand
// whose steps below are all inlined into it, so that its fields live in registers.
struct BandCursor {
    const GridJob& job;
    GridBand& band;
    const std::vector<CellPrim>& prims;
    const KeptTree& kept;
    const GridShape& sh;
    const int32_t n;
    float* extents = nullptr;
    Found* found = nullptr;
    int32_t* candidates = nullptr;
    float slack = 0.0f;
    // Entries in use of the tile arrays; the arrays are grown before a gather to hold every
    // primitive once more (and a group of four beyond, which the four-wide loops may touch), so
    // that a gather writes without checking capacity.
    size_t tileUsed = 0;
    int32_t hint = -1;
    int32_t rowStartHint = -1;
    int32_t nextHint = -1;  // the hint whose distance from the next cell is nextF
    float nextF = 0.0f;
    // The cell: its row and column, its tile (row of the tile's first cell, its column number and
    // first column), its centre, the hint's distance f and the search radius g.
    int32_t r = 0, c = 0;
    int32_t tileRow0 = 0;
    size_t tc = 0;
    int32_t c0 = 0;
    float px = 0.0f, py = 0.0f, f = 0.0f, g = 0.0f;
    // The cell's hits so far and the nearest of them as one key (see hit()).
    int32_t hits = 0;
    uint64_t nearestKey = 0;

    float centreX(int32_t col) const { return sh.originX + (float(col) + 0.5f) * sh.cellSize; }
    float centreY(int32_t row) const { return sh.originY + (float(row) + 0.5f) * sh.cellSize; }
};

// Sizes the band's arrays for the run; every cell is written later, so a kept table only needs
// the size.
FX_HOT_INLINE void prepareBand(BandCursor& k) {
    GridBand& band = k.band;
    const size_t bandCells = size_t(band.row1 - band.row0) * size_t(k.sh.columns);
    band.cells.resize(bandCells * 2);
    // Room for the usual list lengths at once rather than by doublings that copy the entries.
    if (band.entries.size() < bandCells * kListEntriesPerCell / 2) band.entries.resize(bandCells * kListEntriesPerCell / 2);
    band.entryCount = 0;
    band.failed = false;
    band.extents.resize(size_t(k.n) * 4);
    for (size_t i = 0; i < size_t(k.n); ++i) {
        float* e = &band.extents[i * 4];
        e[0] = kGridFar, e[1] = kGridFar, e[2] = -kGridFar, e[3] = -kGridFar;
    }
    k.extents = band.extents.data();
    // A cell finds each primitive at most once.
    if (band.found.size() < size_t(k.n)) band.found.resize(size_t(k.n));
    k.found = band.found.data();
    // A cell's passing tile entries (at most one per primitive, and a group of four written whole).
    if (band.candidates.size() < size_t(k.n) + 4) band.candidates.resize(size_t(k.n) + 4);
    k.candidates = band.candidates.data();
    // Tiles of the current tile row: gathered on first use, with the bound of the cell that asked.
    const size_t tileCols = size_t((k.sh.columns + kTileCells - 1) / kTileCells);
    band.tileBegin.assign(tileCols, 0);
    band.tileEnd.assign(tileCols, -1);
    band.tileBound.assign(tileCols, 0.0f);
    k.slack = k.sh.cellSize * kTileSlackCells + 0.01f;
}

// The hint's distance from the cell, f, which its entry in the cell's search reuses, and the
// search radius g.
FX_HOT_INLINE void hintDistance(BandCursor& k) {
    const std::vector<CellPrim>& prims = k.prims;
    if (k.hint >= 0 && k.hint == k.nextHint && k.c > 0) {
        k.f = k.nextF;
    } else if (k.hint >= 0) {
        k.f = primDistance(prims[size_t(k.hint)], k.px, k.py);
    } else {
        k.f = kGridFar;
        for (int32_t i = 0; i < k.n; ++i) k.f = std::min(k.f, primDistance(prims[size_t(i)], k.px, k.py));
    }
    k.g = k.f + k.job.reach;
    // The next cell's hint is nearly always this one's: its distance from the next cell, worked
    // out now (the same value bit for bit), lets the next cell's search start before this cell's
    // hits are settled instead of waiting on the whole chain of them.
    k.nextHint = k.hint;
    if (k.hint >= 0 && k.c + 1 < k.sh.columns) k.nextF = primDistance(prims[size_t(k.hint)], k.centreX(k.c + 1), k.py);
}

// Grows the tile arrays so that a gather can append every primitive once more.
FX_HOT_INLINE void growTileArrays(BandCursor& k) {
    GridBand& band = k.band;
    if (band.tileLocal.size() >= k.tileUsed + size_t(k.n) + 4) return;
    const size_t grown = std::max(k.tileUsed + size_t(k.n) + 4, band.tileLocal.size() * 2);
    band.tileLocal.resize(grown);
    band.tileDist2.resize(grown);
    band.tileMinX.resize(grown);
    band.tileMinY.resize(grown);
    band.tileMaxX.resize(grown);
    band.tileMaxY.resize(grown);
    for (int32_t t = 0; t < kTileCells; ++t) {
        band.tileDx2[t].resize(grown);
        band.tileDy2[t].resize(grown);
    }
}

// Gathers the cell's tile list with the bound G = g + slack: the tile's box over its cell centres,
// and the walk keeps what may be within G of it; then, without NaN boxes, the two terms of every
// cell's box test per column and per row still to come.
FX_HOT_INLINE void gatherTile(BandCursor& k) {
    GridBand& band = k.band;
    const int32_t c1 = std::min(k.c0 + kTileCells, k.sh.columns) - 1;
    const int32_t r1 = std::min(k.tileRow0 + kTileCells, band.row1) - 1;
    const float tile[4] = {k.centreX(k.c0), k.centreY(k.tileRow0), k.centreX(c1), k.centreY(r1)};
    const float G = k.g + k.slack;
    const float bound2 = sqrtBound(G);
    band.tileBound[k.tc] = G;
    band.tileBegin[k.tc] = int32_t(k.tileUsed);
    growTileArrays(k);
    int32_t* outLocal = band.tileLocal.data();
    float* outDist2 = band.tileDist2.data();
    float* outMinX = band.tileMinX.data();
    float* outMinY = band.tileMinY.data();
    float* outMaxX = band.tileMaxX.data();
    float* outMaxY = band.tileMaxY.data();
    const float* orderBox = k.kept.orderBox.data();
    const std::vector<int32_t>& order = k.kept.tree.order;
    const size_t begin = k.tileUsed;
    size_t used = k.tileUsed;
    walkBoxTree(
        k.kept.tree, [&](const BoxNode& node) { return !(boxToBox2(&node.minX, tile) > bound2); },
        [&](int32_t at) {
            const float* box = orderBox + size_t(at) * 4;
            const float d = boxToBox2(box, tile);
            if (d > bound2) return;
            outLocal[used] = order[size_t(at)];
            outDist2[used] = d;
            outMinX[used] = box[0];
            outMinY[used] = box[1];
            outMaxX[used] = box[2];
            outMaxY[used] = box[3];
            ++used;
        });
    k.tileUsed = used;
    band.tileEnd[k.tc] = int32_t(used);
    if (!k.kept.anyNanBox) {
        const int32_t tileRow = k.r - k.tileRow0;
        for (int32_t t = 0; t <= c1 - k.c0; ++t)
            squaredGaps(k.centreX(k.c0 + t), outMinX, outMaxX, begin, used, band.tileDx2[t].data());
        for (int32_t t = tileRow; t <= r1 - k.tileRow0; ++t)
            squaredGaps(k.centreY(k.tileRow0 + t), outMinY, outMaxY, begin, used, band.tileDy2[t].data());
    }
}

// One primitive met by the cell's search at distance d: kept when within g. The nearest hit (least
// distance, then least number) is folded in as one key: a hit's distance is a float of at least +0
// (never NaN, never -0), whose bit pattern counts up with its value, so (bits, number) orders as
// (distance, number). Written without branches: which entry is nearest is as unpredictable as a
// coin.
FX_HOT_INLINE void hit(BandCursor& k, int32_t local, float d) {
    const bool in = d <= k.g;
    k.found[k.hits] = {local, d};
    k.hits += in ? 1 : 0;
    uint32_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    const uint64_t key = (uint64_t(bits) << 32) | uint32_t(local);
    k.nearestKey = std::min(k.nearestKey, in ? key : ~uint64_t(0));
}

// The hint's entry reuses its distance f.
FX_HOT_INLINE void hitLocal(BandCursor& k, int32_t local) {
    hit(k, local, local == k.hint ? k.f : primDistance(k.prims[size_t(local)], k.px, k.py));
}

// Without NaN boxes the tile distance never exceeds the cell's own box distance (the tile's box
// holds the cell centre and rounding is monotonic), so the box test alone decides: the sum of the
// cell's column and row terms, exactly the squared box distance, against the squared bound. The
// entries that pass are collected first, in order, then measured.
FX_HOT_INLINE void scanTile(BandCursor& k) {
    const GridBand& band = k.band;
    const float g2 = sqrtBound(k.g);
    const float* dx2 = band.tileDx2[k.c - k.c0].data();
    const float* dy2 = band.tileDy2[k.r - k.tileRow0].data();
    int32_t* const candidates = k.candidates;
    int32_t j = band.tileBegin[k.tc];
    const int32_t end = band.tileEnd[k.tc];
    int32_t passed = 0;
#ifdef FX_CELL_GRID_SSE2
    const __m128 vg2 = _mm_set1_ps(g2);
    auto group = [&](int32_t at, int lanes) {
        const __m128 d2 = _mm_add_ps(_mm_loadu_ps(dx2 + at), _mm_loadu_ps(dy2 + at));
        const int mask = _mm_movemask_ps(_mm_cmple_ps(d2, vg2)) & lanes;
        const __m128i order = _mm_load_si128(reinterpret_cast<const __m128i*>(kLanesOf[mask]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(candidates + passed), _mm_add_epi32(order, _mm_set1_epi32(at)));
        passed += kBitsOf[mask];
    };
    for (; j + 4 <= end; j += 4) group(j, 15);
    // The last group may reach past the list (the arrays have room): those lanes are off.
    if (j < end) group(j, (1 << (end - j)) - 1);
#else
    for (; j < end; ++j) {
        candidates[passed] = j;
        passed += dx2[size_t(j)] + dy2[size_t(j)] <= g2 ? 1 : 0;
    }
#endif
    const int32_t* tileLocal = band.tileLocal.data();
    for (int32_t t = 0; t < passed; ++t) hitLocal(k, tileLocal[size_t(candidates[t])]);
}

// The tile list one entry at a time, for runs with a NaN box: such a primitive is met only where
// every tree node above it passes the cell's test, as in the walk.
FX_HOT_INLINE void scanTileWithNaN(BandCursor& k) {
    const GridBand& band = k.band;
    const KeptTree& kept = k.kept;
    const float g2 = sqrtBound(k.g);
    for (int32_t j = band.tileBegin[k.tc]; j < band.tileEnd[k.tc]; ++j) {
        if (band.tileDist2[size_t(j)] > g2) continue;
        const int32_t local = band.tileLocal[size_t(j)];
        const CellPrim& p = k.prims[size_t(local)];
        if (boxDistance2(p.box, k.px, k.py) > g2) continue;
        if (kept.nanBox[size_t(local)]) {
            bool reached = true;
            for (int32_t at = kept.leafOf[size_t(local)]; at >= 0 && reached; at = kept.parentOf[size_t(at)])
                reached = !(boxDistance(&kept.tree.nodes[size_t(at)].minX, k.px, k.py) > k.g);
            if (!reached) continue;
        }
        hitLocal(k, local);
    }
}

// The cell's own walk of the tree, for a g its tile's list does not cover (or that is not a number).
FX_HOT_INLINE void walkForCell(BandCursor& k) {
    const std::vector<int32_t>& order = k.kept.tree.order;
    walkBoxTree(
        k.kept.tree, [&](const BoxNode& node) { return !(boxDistance(&node.minX, k.px, k.py) > k.g); },
        [&](int32_t at) {
            const int32_t local = order[size_t(at)];
            if (boxDistance(k.prims[size_t(local)].box, k.px, k.py) > k.g) return;
            hitLocal(k, local);
        });
}

// Writes the cell: the hits within the nearest hit's distance plus the reach become its entries
// (and widen those primitives' extents), and the nearest is the next cell's hint.
FX_HOT_INLINE void appendCell(BandCursor& k, size_t& cellOut) {
    GridBand& band = k.band;
    const size_t firstEntry = band.entryCount;
    if (k.hits == 0) {
        k.hint = -1;
    } else {
        k.hint = int32_t(uint32_t(k.nearestKey));
        const uint32_t nearestBits = uint32_t(k.nearestKey >> 32);
        float nearestD;
        std::memcpy(&nearestD, &nearestBits, sizeof nearestD);
        const float limit = nearestD + k.job.reach;
        if (band.entries.size() < firstEntry + size_t(k.hits))
            band.entries.resize(std::max(firstEntry + size_t(k.hits), band.entries.size() * 2));
        // Locals: the stores below may alias whatever they are read from.
        int32_t* out = band.entries.data() + firstEntry;
        const Found* found = k.found;
        const float* frames = k.job.frames;
        float* extents = k.extents;
        const int32_t firstIndex = k.job.firstIndex, hits = k.hits;
        const float px = k.px, py = k.py;
        int32_t appended = 0;
        for (int32_t h = 0; h < hits; ++h) {
            const Found& x = found[h];
            const bool in = x.d <= limit;
            out[appended] = firstIndex + x.local;
            appended += in ? 1 : 0;
            extend(frames + size_t(x.local) * kFrameFloats, px, py, extents + size_t(x.local) * 4, in);
        }
        band.entryCount = firstEntry + size_t(appended);
    }
    band.cells[cellOut++] = int32_t(firstEntry);
    band.cells[cellOut++] = int32_t(band.entryCount - firstEntry);
}

void runBand(const GridJob& job, GridBand& band) {
    BandCursor k{job, band, *job.prims, *job.kept, job.shape, int32_t(job.prims->size())};
    prepareBand(k);
    size_t cellOut = 0;
    for (k.r = band.row0; k.r < band.row1; ++k.r) {
        k.tileRow0 = band.row0 + (k.r - band.row0) / kTileCells * kTileCells;
        if (k.r == k.tileRow0) {
            std::fill(band.tileEnd.begin(), band.tileEnd.end(), -1);
            k.tileUsed = 0;
        }
        const size_t entriesBefore = band.entryCount;
        for (k.c = 0; k.c < k.sh.columns; ++k.c) {
            if (k.c == 0 && k.r > band.row0) k.hint = k.rowStartHint;
            k.px = k.centreX(k.c);
            k.py = k.centreY(k.r);
            hintDistance(k);
            k.tc = size_t(k.c / kTileCells);
            k.c0 = int32_t(k.tc) * kTileCells;
            if (band.tileEnd[k.tc] < 0 || !(k.g <= band.tileBound[k.tc])) gatherTile(k);
            k.hits = 0;
            k.nearestKey = ~uint64_t(0);
            if (k.g <= band.tileBound[k.tc] && !k.kept.anyNanBox) {
                scanTile(k);
            } else if (k.g <= band.tileBound[k.tc]) {
                scanTileWithNaN(k);
            } else {
                walkForCell(k);
            }
            appendCell(k, cellOut);
            if (k.c == 0) k.rowStartHint = k.hint;
        }
        const int64_t added = int64_t(band.entryCount - entriesBefore);
        if (job.entryBudget->fetch_sub(added, std::memory_order_relaxed) < added) {
            band.failed = true;
            return;
        }
    }
}

}  // namespace

void runBandCaught(const GridJob& job, GridBand& band) noexcept {
    try {
        runBand(job, band);
    } catch (...) {
        band.failed = true;
        // The tile arrays grow together only while tileLocal's size says they are short: after a
        // growth that ran out of memory part way, they must all be grown again on the next use.
        band.tileLocal.clear();
    }
}

}  // namespace fx
