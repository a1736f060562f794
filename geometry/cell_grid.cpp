#include "geometry/cell_grid.h"

#include "geometry/prim_math.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define FX_CELL_GRID_SSE2 1
#endif

namespace fx {

CellPrim cellPrimOf(const EdgePrim& e) {
    CellPrim c;
    const Vec2 chord = e.b - e.a;
    const float l = guardedLength(chord);
    c.a[0] = e.a.x;
    c.a[1] = e.a.y;
    c.b[0] = e.b.x;
    c.b[1] = e.b.y;
    c.centre[0] = e.centre.x;
    c.centre[1] = e.centre.y;
    c.dir[0] = chord.x / l;
    c.dir[1] = chord.y / l;
    c.normal[0] = -c.dir[1];
    c.normal[1] = c.dir[0];
    c.radius = e.radius;
    c.turn = e.turn;
    c.l = l;
    c.isArc = e.isArc;
    c.box[0] = std::min(e.a.x, e.b.x) - e.bulge;
    c.box[1] = std::min(e.a.y, e.b.y) - e.bulge;
    c.box[2] = std::max(e.a.x, e.b.x) + e.bulge;
    c.box[3] = std::max(e.a.y, e.b.y) + e.bulge;
    return c;
}

namespace {

// Leaves hold at most this many primitives: few enough that a leaf is checked one by one cheaply.
constexpr int32_t kLeafSize = 4;
// Start and "nothing yet" values of boxes and extents, px.
constexpr float kFar = 1e30f;
// Half a cell diagonal per cell size (sqrt(2) / 2), rounded up in single precision.
constexpr float kHalfDiagonal = 0.70710677f;
// Added to the search reach so that rounding of the cell centre never loses a primitive, px.
constexpr float kReachMargin = 0.05f;
// Box trees over at most kMaxPrimitives (49152) primitives with leaves of 4 are at most ~14 levels
// deep; the stack of pending nodes never holds more than one sibling per level plus the current node.
constexpr int32_t kStackDepth = 64;

// primDistance, in a form the cell loops inline: they call it for every candidate.
#if defined(__GNUC__) || defined(__clang__)
#define FX_CELL_GRID_INLINE inline __attribute__((always_inline))
#elif defined(_MSC_VER)
#define FX_CELL_GRID_INLINE __forceinline
#else
#define FX_CELL_GRID_INLINE inline
#endif
FX_CELL_GRID_INLINE float distanceTo(const CellPrim& p, float px, float py) {
    if (p.isArc) {
        const float vx = px - p.centre[0], vy = py - p.centre[1];
        const float ax = p.a[0] - p.centre[0], ay = p.a[1] - p.centre[1];
        const float bx = p.b[0] - p.centre[0], by = p.b[1] - p.centre[1];
        if (p.turn * (ax * vy - ay * vx) >= 0.0f && p.turn * (vx * by - vy * bx) >= 0.0f)
            return std::fabs(std::sqrt(vx * vx + vy * vy) - p.radius);
        const float dax = px - p.a[0], day = py - p.a[1];
        const float dbx = px - p.b[0], dby = py - p.b[1];
        return std::min(std::sqrt(dax * dax + day * day), std::sqrt(dbx * dbx + dby * dby));
    }
    return std::sqrt(segmentDistance2(px, py, p.a[0], p.a[1], p.b[0], p.b[1]));
}

constexpr int32_t kTileCells = kGridTileCells;
// A tile's list is gathered for the first cell's search radius plus this many cell sizes: from
// one cell to the next the hint's distance grows by at most a cell, and a cell whose radius still
// goes beyond it gathers the tile's list again with its own.
constexpr float kTileSlackCells = 3.0f;

// List entries per cell to make room for when a table grows: the grids of the joined units and
// the real files average 2 to 6 (a band's own list starts at half of it: it is written whole).
constexpr size_t kListEntriesPerCell = 8;
// Grids whose tables a growth makes room for at once.
constexpr size_t kGridsPerGrowth = 4;

// A primitive whose box has a coordinate that is not a number is never skipped by its own box
// test; only the tree nodes above it can keep it out of a cell's search.
bool boxHasNaN(const float* box) {
    return std::isnan(box[0]) || std::isnan(box[1]) || std::isnan(box[2]) || std::isnan(box[3]);
}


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

// What a cell adds to the extents of a primitive it lists, kFrameFloats per primitive:
// {dir x, normal x, dir x, normal x}, {dir y, normal y, dir y, normal y}, {-h, -h, h, h}, start
// point x, y (h: half the cell's width across the primitive's direction).
constexpr size_t kFrameFloats = 16;

void frameOf(const CellPrim& p, float cellSize, float* f) {
    const float h = 0.5f * cellSize * (std::fabs(p.dir[0]) + std::fabs(p.dir[1]));
    const float v[kFrameFloats] = {p.dir[0], p.normal[0], p.dir[0], p.normal[0], p.dir[1], p.normal[1],
                                   p.dir[1], p.normal[1], -h, -h, h, h, p.a[0], p.a[1], 0.0f, 0.0f};
    std::memcpy(f, v, sizeof v);
}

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

struct GridJob {
    const std::vector<CellPrim>* prims;
    const BoxTree* tree;
    const float* frames;  // kFrameFloats per primitive
    // Per local primitive: its leaf, and per node its parent (-1 at the root); only walked for
    // primitives whose box has a NaN.
    const std::vector<int32_t>* leafOf;
    const std::vector<int32_t>* parentOf;
    const std::vector<uint8_t>* nanBox;
    const std::vector<float>* orderBox;  // per position of the tree's order: its primitive's box
    // Some primitive's box has a NaN: cells test their tile lists one entry at a time, with the
    // tree nodes above such primitives.
    bool anyNanBox;
    GridShape shape;
    float reach;
    int32_t firstIndex;
    // List entries all bands together may still add; a band that takes it below zero stops, so
    // a grid beyond the entry limit is given up early instead of after all of its work.
    std::atomic<int64_t>* entryBudget;
};

using Found = GridBand::Found;

// The cells of one band of rows. A cell lists every primitive of the run that passes its box test
// and lies within g = f + reach of the cell centre, in the order of a depth-first walk of the box
// tree (right child first), f being the distance to the hint. The walk from the root for every
// cell is replaced, wherever it can be, by a walk over the shorter candidate list of the cell's
// tile: every primitive that can pass a cell's box test lies within g of the tile's box, so the
// tile's list gathered with a bound G >= g holds all of them, in the walk's order. A cell whose g
// exceeds its tile's G gathers the list again with its own (one whose g is not a number walks the
// tree itself). Both give the same list bit for bit.
void runBand(const GridJob& job, GridBand& band) {
    const std::vector<CellPrim>& prims = *job.prims;
    const std::vector<BoxNode>& nodes = job.tree->nodes;
    const std::vector<int32_t>& order = job.tree->order;
    const float* frames = job.frames;
    const std::vector<int32_t>& leafOf = *job.leafOf;
    const std::vector<int32_t>& parentOf = *job.parentOf;
    const std::vector<uint8_t>& nanBox = *job.nanBox;
    const float* orderBox = job.orderBox->data();
    const int32_t n = int32_t(prims.size());
    const GridShape& sh = job.shape;

    // Every cell is written below, so a kept table only needs the size.
    const size_t bandCells = size_t(band.row1 - band.row0) * size_t(sh.columns);
    band.cells.resize(bandCells * 2);
    // Room for the usual list lengths at once rather than by doublings that copy the entries.
    if (band.entries.size() < bandCells * kListEntriesPerCell / 2) band.entries.resize(bandCells * kListEntriesPerCell / 2);
    band.entryCount = 0;
    band.failed = false;
    band.extents.resize(size_t(n) * 4);
    for (size_t i = 0; i < size_t(n); ++i) {
        float* e = &band.extents[i * 4];
        e[0] = kFar, e[1] = kFar, e[2] = -kFar, e[3] = -kFar;
    }
    float* const extents = band.extents.data();
    // A cell finds each primitive at most once.
    if (band.found.size() < size_t(n)) band.found.resize(size_t(n));
    Found* const found = band.found.data();
    // A cell's passing tile entries (at most one per primitive, and a group of four written whole).
    if (band.candidates.size() < size_t(n) + 4) band.candidates.resize(size_t(n) + 4);
    int32_t* const candidates = band.candidates.data();

    auto centreX = [&](int32_t c) { return sh.originX + (float(c) + 0.5f) * sh.cellSize; };
    auto centreY = [&](int32_t r) { return sh.originY + (float(r) + 0.5f) * sh.cellSize; };

    // Tiles of the current tile row: gathered on first use, with the bound of the cell that asked.
    const int32_t tileCols = (sh.columns + kTileCells - 1) / kTileCells;
    band.tileBegin.assign(size_t(tileCols), 0);
    band.tileEnd.assign(size_t(tileCols), -1);
    band.tileBound.assign(size_t(tileCols), 0.0f);
    std::vector<int32_t>& tileBegin = band.tileBegin;
    std::vector<int32_t>& tileEnd = band.tileEnd;
    std::vector<float>& tileBound = band.tileBound;
    std::vector<int32_t>& tileLocal = band.tileLocal;
    std::vector<float>& tileDist2 = band.tileDist2;
    std::vector<float>& tileMinX = band.tileMinX;
    std::vector<float>& tileMinY = band.tileMinY;
    std::vector<float>& tileMaxX = band.tileMaxX;
    std::vector<float>& tileMaxY = band.tileMaxY;
    const float slack = sh.cellSize * kTileSlackCells + 0.01f;

    // Entries in use of the tile arrays; the arrays are grown before a gather to hold every
    // primitive once more (and a group of four beyond, which the four-wide loops may touch), so
    // that a gather writes without checking capacity.
    size_t tileUsed = 0;
    int32_t stack[kStackDepth];
    int32_t hint = -1;
    int32_t rowStartHint = -1;
    int32_t nextHint = -1;  // the hint whose distance from the next cell is nextF
    float nextF = 0.0f;
    size_t cellOut = 0;

    for (int32_t r = band.row0; r < band.row1; ++r) {
        const int32_t tileRow0 = band.row0 + (r - band.row0) / kTileCells * kTileCells;
        const int32_t tileRow = r - tileRow0;
        if (r == tileRow0) {
            std::fill(tileEnd.begin(), tileEnd.end(), -1);
            tileUsed = 0;
        }
        const size_t entriesBefore = band.entryCount;
        for (int32_t c = 0; c < sh.columns; ++c) {
            if (c == 0 && r > band.row0) hint = rowStartHint;
            const float px = centreX(c);
            const float py = centreY(r);

            // The hint's own distance, which its entry in the cell's search reuses.
            float f;
            if (hint >= 0 && hint == nextHint && c > 0) {
                f = nextF;
            } else if (hint >= 0) {
                f = distanceTo(prims[size_t(hint)], px, py);
            } else {
                f = kFar;
                for (int32_t i = 0; i < n; ++i) f = std::min(f, distanceTo(prims[size_t(i)], px, py));
            }
            const float g = f + job.reach;
            // The next cell's hint is nearly always this one's: its distance from the next cell,
            // worked out now (the same value bit for bit), lets the next cell's search start
            // before this cell's hits are settled instead of waiting on the whole chain of them.
            nextHint = hint;
            if (hint >= 0 && c + 1 < sh.columns) nextF = distanceTo(prims[size_t(hint)], centreX(c + 1), py);

            const size_t tc = size_t(c / kTileCells);
            const int32_t c0 = int32_t(tc) * kTileCells;
            if (tileEnd[tc] < 0 || !(g <= tileBound[tc])) {
                // The tile's box over its cell centres; the walk keeps what may be within G of it.
                const int32_t c1 = std::min(c0 + kTileCells, sh.columns) - 1;
                const int32_t r1 = std::min(tileRow0 + kTileCells, band.row1) - 1;
                const float tile[4] = {centreX(c0), centreY(tileRow0), centreX(c1), centreY(r1)};
                const float G = g + slack;
                const float bound2 = sqrtBound(G);
                tileBound[tc] = G;
                tileBegin[tc] = int32_t(tileUsed);
                if (tileLocal.size() < tileUsed + size_t(n) + 4) {
                    const size_t grown = std::max(tileUsed + size_t(n) + 4, tileLocal.size() * 2);
                    tileLocal.resize(grown);
                    tileDist2.resize(grown);
                    tileMinX.resize(grown);
                    tileMinY.resize(grown);
                    tileMaxX.resize(grown);
                    tileMaxY.resize(grown);
                    for (int32_t k = 0; k < kTileCells; ++k) {
                        band.tileDx2[k].resize(grown);
                        band.tileDy2[k].resize(grown);
                    }
                }
                int32_t* outLocal = tileLocal.data();
                float* outDist2 = tileDist2.data();
                float* outMinX = tileMinX.data();
                float* outMinY = tileMinY.data();
                float* outMaxX = tileMaxX.data();
                float* outMaxY = tileMaxY.data();
                const size_t begin = tileUsed;
                int32_t top = 0;
                stack[top++] = 0;
                while (top > 0) {
                    const BoxNode& node = nodes[size_t(stack[--top])];
                    if (boxToBox2(&node.minX, tile) > bound2) continue;
                    if (node.left >= 0) {
                        if (top + 2 > kStackDepth) continue;  // as in the cell's own walk
                        stack[top++] = node.left;
                        stack[top++] = node.right;
                        continue;
                    }
                    for (int32_t k = node.first; k < node.first + node.count; ++k) {
                        const float* box = orderBox + size_t(k) * 4;
                        const float d = boxToBox2(box, tile);
                        if (d > bound2) continue;
                        outLocal[tileUsed] = order[size_t(k)];
                        outDist2[tileUsed] = d;
                        outMinX[tileUsed] = box[0];
                        outMinY[tileUsed] = box[1];
                        outMaxX[tileUsed] = box[2];
                        outMaxY[tileUsed] = box[3];
                        ++tileUsed;
                    }
                }
                tileEnd[tc] = int32_t(tileUsed);
                if (!job.anyNanBox) {
                    // The two terms of every cell's box test, per column and per row still to come.
                    for (int32_t k = 0; k <= c1 - c0; ++k)
                        squaredGaps(centreX(c0 + k), outMinX, outMaxX, begin, tileUsed, band.tileDx2[k].data());
                    for (int32_t k = tileRow; k <= r1 - tileRow0; ++k)
                        squaredGaps(centreY(tileRow0 + k), outMinY, outMaxY, begin, tileUsed, band.tileDy2[k].data());
                }
            }

            int32_t hits = 0;
            // The nearest hit (least distance, then least number) as one key folded in as hits
            // come: a hit's distance is a float of at least +0 (never NaN, never -0), whose bit
            // pattern counts up with its value, so (bits, number) orders as (distance, number).
            // Written without branches: which entry is nearest is as unpredictable as a coin.
            uint64_t nearestKey = ~uint64_t(0);
            auto hit = [&](int32_t local, float d) {
                const bool in = d <= g;
                found[hits] = {local, d};
                hits += in ? 1 : 0;
                uint32_t bits;
                std::memcpy(&bits, &d, sizeof bits);
                const uint64_t key = (uint64_t(bits) << 32) | uint32_t(local);
                nearestKey = std::min(nearestKey, in ? key : ~uint64_t(0));
            };
            if (g <= tileBound[tc] && !job.anyNanBox) {
                // Without NaN boxes the tile distance never exceeds the cell's own box distance
                // (the tile's box holds the cell centre and rounding is monotonic), so the box test
                // alone decides: the sum of the cell's column and row terms, exactly the squared
                // box distance, against the squared bound. The entries that pass are collected
                // first, in order, then measured.
                const float g2 = sqrtBound(g);
                const float* dx2 = band.tileDx2[c - c0].data();
                const float* dy2 = band.tileDy2[tileRow].data();
                int32_t j = tileBegin[tc];
                const int32_t end = tileEnd[tc];
                int32_t passed = 0;
#ifdef FX_CELL_GRID_SSE2
                const __m128 vg2 = _mm_set1_ps(g2);
                auto group = [&](int32_t at, int lanes) {
                    const __m128 d2 = _mm_add_ps(_mm_loadu_ps(dx2 + at), _mm_loadu_ps(dy2 + at));
                    const int mask = _mm_movemask_ps(_mm_cmple_ps(d2, vg2)) & lanes;
                    const __m128i order = _mm_load_si128(reinterpret_cast<const __m128i*>(kLanesOf[mask]));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(candidates + passed),
                                     _mm_add_epi32(order, _mm_set1_epi32(at)));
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
                for (int32_t k = 0; k < passed; ++k) {
                    const int32_t local = tileLocal[size_t(candidates[k])];
                    hit(local, local == hint ? f : distanceTo(prims[size_t(local)], px, py));
                }
            } else if (g <= tileBound[tc]) {
                const float g2 = sqrtBound(g);
                for (int32_t j = tileBegin[tc]; j < tileEnd[tc]; ++j) {
                    if (tileDist2[size_t(j)] > g2) continue;
                    const int32_t local = tileLocal[size_t(j)];
                    const CellPrim& p = prims[size_t(local)];
                    if (boxDistance2(p.box, px, py) > g2) continue;
                    if (nanBox[size_t(local)]) {
                        bool reached = true;
                        for (int32_t at = leafOf[size_t(local)]; at >= 0 && reached; at = parentOf[size_t(at)])
                            reached = !(boxDistance(&nodes[size_t(at)].minX, px, py) > g);
                        if (!reached) continue;
                    }
                    hit(local, local == hint ? f : distanceTo(p, px, py));
                }
            } else {
                int32_t top = 0;
                stack[top++] = 0;
                while (top > 0) {
                    const BoxNode& node = nodes[size_t(stack[--top])];
                    if (boxDistance(&node.minX, px, py) > g) continue;
                    if (node.left >= 0) {
                        if (top + 2 > kStackDepth) continue;  // cannot happen with a balanced tree
                        stack[top++] = node.left;
                        stack[top++] = node.right;
                        continue;
                    }
                    for (int32_t k = node.first; k < node.first + node.count; ++k) {
                        const int32_t local = order[size_t(k)];
                        const CellPrim& p = prims[size_t(local)];
                        if (boxDistance(p.box, px, py) > g) continue;
                        hit(local, local == hint ? f : distanceTo(p, px, py));
                    }
                }
            }

            const size_t firstEntry = band.entryCount;
            if (hits == 0) {
                hint = -1;
            } else {
                hint = int32_t(uint32_t(nearestKey));
                const uint32_t nearestBits = uint32_t(nearestKey >> 32);
                float nearestD;
                std::memcpy(&nearestD, &nearestBits, sizeof nearestD);
                const float limit = nearestD + job.reach;
                if (band.entries.size() < firstEntry + size_t(hits))
                    band.entries.resize(std::max(firstEntry + size_t(hits), band.entries.size() * 2));
                int32_t* out = band.entries.data() + firstEntry;
                int32_t appended = 0;
                for (int32_t h = 0; h < hits; ++h) {
                    const Found& x = found[h];
                    const bool in = x.d <= limit;
                    out[appended] = job.firstIndex + x.local;
                    appended += in ? 1 : 0;
                    extend(frames + size_t(x.local) * kFrameFloats, px, py, extents + size_t(x.local) * 4, in);
                }
                band.entryCount = firstEntry + size_t(appended);
            }
            band.cells[cellOut++] = int32_t(firstEntry);
            band.cells[cellOut++] = int32_t(band.entryCount - firstEntry);
            if (c == 0) rowStartHint = hint;
        }
        const int64_t added = int64_t(band.entryCount - entriesBefore);
        if (job.entryBudget->fetch_sub(added, std::memory_order_relaxed) < added) {
            band.failed = true;
            return;
        }
    }
}

// A band on a worker thread must not let an exception (memory exhausted) escape: that would end
// the host's process. The band is marked failed instead and the grid declined.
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

int32_t buildNode(BoxTree& t, const std::vector<CellPrim>& prims, int32_t first, int32_t count) {
    BoxNode node{kFar, kFar, -kFar, -kFar, -1, -1, first, count};
    for (int32_t k = first; k < first + count; ++k) {
        const float* b = prims[size_t(t.order[size_t(k)])].box;
        node.minX = std::min(node.minX, b[0]);
        node.minY = std::min(node.minY, b[1]);
        node.maxX = std::max(node.maxX, b[2]);
        node.maxY = std::max(node.maxY, b[3]);
    }
    const int32_t index = int32_t(t.nodes.size());
    t.nodes.push_back(node);
    if (count <= kLeafSize) return index;

    const int32_t half = count / 2;
    const int axis = (node.maxX - node.minX) >= (node.maxY - node.minY) ? 0 : 1;
    auto key = [&](int32_t local) {
        const float* b = prims[size_t(local)].box;
        return b[axis] + b[axis + 2];
    };
    auto begin = t.order.begin() + first;
    std::nth_element(begin, begin + half, begin + count,
                     [&](int32_t x, int32_t y) { return key(x) < key(y); });
    const int32_t left = buildNode(t, prims, first, half);
    const int32_t right = buildNode(t, prims, first + half, count - half);
    BoxNode& stored = t.nodes[size_t(index)];
    stored.left = left;
    stored.right = right;
    stored.count = 0;
    return index;
}

// Grows v's capacity to hold `needed`, by at least kGridsPerGrowth grids of `perGrid` floats and
// never less than doubling.
void reserveForGrids(std::vector<float>& v, size_t needed, size_t perGrid) {
    if (v.capacity() >= needed) return;
    v.reserve(std::max({needed, v.capacity() * 2, v.size() + perGrid * kGridsPerGrowth}));
}

// The kept tree of scratch.prims: the one whose key is their boxes bit for bit, else the least
// recently used slot (or a new one) built anew.
const KeptTree& keptTreeFor(CellGridScratch& scratch) {
    const std::vector<CellPrim>& prims = scratch.prims;
    const size_t n = prims.size();
    KeptTree* slot = nullptr;
    for (KeptTree& t : scratch.trees) {
        if (t.key.size() != n * 4) continue;
        bool same = true;
        for (size_t i = 0; i < n && same; ++i) same = std::memcmp(&t.key[i * 4], prims[i].box, 4 * sizeof(float)) == 0;
        if (same) {
            slot = &t;
            break;
        }
    }
    scratch.uses += 1;
    if (slot != nullptr) {
        slot->lastUse = scratch.uses;
        return *slot;
    }
    if (scratch.trees.size() < size_t(kKeptTrees)) {
        slot = &scratch.trees.emplace_back();
    } else {
        slot = &scratch.trees[0];
        for (KeptTree& t : scratch.trees)
            if (t.lastUse < slot->lastUse) slot = &t;
    }
    KeptTree& kept = *slot;
    // No stale key may survive a build that fails half way (memory exhausted).
    kept.key.clear();
    kept.lastUse = scratch.uses;
    BoxTree& tree = kept.tree;
    tree.build(prims);
    std::vector<int32_t>& parentOf = kept.parentOf;
    std::vector<int32_t>& leafOf = kept.leafOf;
    std::vector<uint8_t>& nanBox = kept.nanBox;
    parentOf.assign(tree.nodes.size(), -1);
    leafOf.assign(n, -1);
    nanBox.resize(n);
    for (size_t i = 0; i < tree.nodes.size(); ++i) {
        const BoxNode& node = tree.nodes[i];
        if (node.left >= 0) {
            parentOf[size_t(node.left)] = int32_t(i);
            parentOf[size_t(node.right)] = int32_t(i);
        } else {
            for (int32_t k = node.first; k < node.first + node.count; ++k)
                leafOf[size_t(tree.order[size_t(k)])] = int32_t(i);
        }
    }
    std::vector<float>& orderBox = kept.orderBox;
    orderBox.resize(n * 4);
    for (size_t k = 0; k < n; ++k)
        std::memcpy(&orderBox[k * 4], prims[size_t(tree.order[k])].box, 4 * sizeof(float));
    kept.anyNanBox = false;
    for (size_t i = 0; i < n; ++i) {
        nanBox[i] = boxHasNaN(prims[i].box) ? 1 : 0;
        kept.anyNanBox = kept.anyNanBox || nanBox[i] != 0;
    }
    kept.key.resize(n * 4);
    for (size_t i = 0; i < n; ++i) std::memcpy(&kept.key[i * 4], prims[i].box, 4 * sizeof(float));
    scratch.treesBuilt += 1;
    return kept;
}

}  // namespace

float primDistance(const CellPrim& p, float px, float py) { return distanceTo(p, px, py); }

void BoxTree::build(const std::vector<CellPrim>& prims) {
    nodes.clear();
    order.resize(prims.size());
    for (size_t i = 0; i < prims.size(); ++i) order[i] = int32_t(i);
    nodes.reserve(prims.size() / 2 + 2);
    buildNode(*this, prims, 0, int32_t(prims.size()));
}

bool gridShapeFor(float minX, float minY, float maxX, float maxY, int64_t maxCells, GridShape& out) {
    if (!(maxX > minX) || !(maxY > minY)) return false;
    if (!std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) || !std::isfinite(maxY))
        return false;
    const float ox = minX - 1.0f, oy = minY - 1.0f;
    double w = double((maxX + 1.0f) - ox);
    double h = double((maxY + 1.0f) - oy);
    const double s = std::sqrt(w * h / kGridCellBudget);
    double cell = 1.0;
    if (s > 1.0) {
        cell = s;
        w /= s;
        h /= s;
    }
    const double columns = std::max(1.0, std::ceil(w));
    const double rows = std::max(1.0, std::ceil(h));
    if (!(columns * rows <= double(maxCells))) return false;
    out.originX = ox;
    out.originY = oy;
    out.cellSize = float(cell);
    out.columns = int32_t(columns);
    out.rows = int32_t(rows);
    return true;
}

int32_t gridThreadCount(int64_t cells, int32_t rows, int32_t pinned) {
    int32_t t = 1;
    if (cells > kGridSingleThreadCells) {
        const int64_t hw = pinned > 0 ? pinned : int64_t(std::thread::hardware_concurrency());
        t = int32_t(std::clamp<int64_t>(hw, 1, kMaxGridThreads));
    }
    return std::max(1, std::min(t, rows));
}

bool buildCellGrid(const std::vector<CellPrim>& prims, const QuadBox* quads, int32_t firstIndex,
                   int32_t threads, std::vector<float>& cellTable, std::vector<float>& listTable,
                   CellGridResult& out) {
    CellGridScratch scratch;
    scratch.prims = prims;
    if (!buildCellGrid(scratch, quads, firstIndex, threads, cellTable, listTable)) return false;
    out = std::move(scratch.result);
    return true;
}

bool buildCellGrid(CellGridScratch& scratch, const QuadBox* quads, int32_t firstIndex, int32_t threads,
                   std::vector<float>& cellTable, std::vector<float>& listTable) {
    const std::vector<CellPrim>& prims = scratch.prims;
    const int32_t n = int32_t(prims.size());
    if (n < 1) return false;

    float minX = kFar, minY = kFar, maxX = -kFar, maxY = -kFar;
    for (int32_t i = 0; i < n; ++i) {
        const CellPrim& p = prims[size_t(i)];
        const QuadBox& q = quads[i];
        for (float x : {q.x0, q.x1}) {
            for (float y : {q.y0, q.y1}) {
                const float cx = p.a[0] + p.dir[0] * x + p.normal[0] * y;
                const float cy = p.a[1] + p.dir[1] * x + p.normal[1] * y;
                minX = std::min(minX, cx);
                maxX = std::max(maxX, cx);
                minY = std::min(minY, cy);
                maxY = std::max(maxY, cy);
            }
        }
    }
    const int64_t cellsBefore = int64_t(cellTable.size() / 2);
    GridShape shape;
    if (!gridShapeFor(minX, minY, maxX, maxY, kMaxGridCells - cellsBefore, shape)) return false;
    const int64_t cells = int64_t(shape.columns) * shape.rows;

    const KeptTree& kept = keptTreeFor(scratch);
    const BoxTree& tree = kept.tree;
    std::vector<float>& frames = scratch.frames;
    frames.resize(size_t(n) * kFrameFloats);
    for (int32_t i = 0; i < n; ++i) frameOf(prims[size_t(i)], shape.cellSize, &frames[size_t(i) * kFrameFloats]);
    std::atomic<int64_t> entryBudget{kMaxGridListEntries - int64_t(listTable.size())};
    const GridJob job{&prims, &tree, frames.data(), &kept.leafOf, &kept.parentOf, &kept.nanBox, &kept.orderBox, kept.anyNanBox, shape,
                      shape.cellSize * kHalfDiagonal * 2.0f + kReachMargin, firstIndex, &entryBudget};

    const int32_t T = gridThreadCount(cells, shape.rows, threads);
    std::vector<GridBand>& bands = scratch.bands;
    if (bands.size() < size_t(T)) bands.resize(size_t(T));
    for (int32_t t = 0; t < T; ++t) {
        bands[size_t(t)].row0 = int32_t(int64_t(shape.rows) * t / T);
        bands[size_t(t)].row1 = int32_t(int64_t(shape.rows) * (t + 1) / T);
    }
    if (T > 1 && !scratch.workers) {
        try {
            scratch.workers = std::make_unique<WorkerPool>();
        } catch (...) {
            // No memory for the pool: every band is done here, with the same result.
        }
    }
    struct BandRun {
        const GridJob* job;
        std::vector<GridBand>* bands;
    } bandRun{&job, &bands};
    const WorkerPool::Task runOne = [](void* context, int32_t t) {
        const BandRun& r = *static_cast<const BandRun*>(context);
        runBandCaught(*r.job, (*r.bands)[size_t(t)]);
    };
    if (scratch.workers) {
        scratch.workers->run(T, runOne, &bandRun);
    } else {
        for (int32_t t = 0; t < T; ++t) runOne(&bandRun, t);
    }
    for (int32_t t = 0; t < T; ++t)
        if (bands[size_t(t)].failed) return false;

    int64_t entries = int64_t(listTable.size());
    for (int32_t t = 0; t < T; ++t) entries += int64_t(bands[size_t(t)].entryCount);
    if (entries > kMaxGridListEntries) return false;

    CellGridResult& out = scratch.result;
    // Tables that outgrow their memory move to fresh pages, and on this kind of machine a page's
    // first touch costs more than the grid's work on it: grow them by room for a few grids at a
    // time (kept by the caller, so this happens on the first frames only).
    reserveForGrids(cellTable, size_t(cellsBefore + cells) * 2, size_t(kGridCellBudget) * 2);
    reserveForGrids(listTable, size_t(entries), size_t(kGridCellBudget) * kListEntriesPerCell);
    cellTable.resize(size_t(cellsBefore + cells) * 2, 0.0f);
    out.shape = shape;
    out.firstCell = int32_t(cellsBefore);
    out.alongMin.assign(size_t(n), kFar);
    out.alongMax.assign(size_t(n), -kFar);
    out.acrossMin.assign(size_t(n), kFar);
    out.acrossMax.assign(size_t(n), -kFar);
    for (int32_t t = 0; t < T; ++t) {
        const GridBand& b = bands[size_t(t)];
        const size_t base = size_t(cellsBefore + int64_t(b.row0) * shape.columns) * 2;
        const int32_t offset = int32_t(listTable.size());
        for (size_t i = 0; i < b.cells.size(); i += 2) {
            cellTable[base + i] = float(b.cells[i] + offset);
            cellTable[base + i + 1] = float(b.cells[i + 1]);
        }
        const size_t listAt = listTable.size();
        listTable.resize(listAt + b.entryCount);
        float* list = listTable.data() + listAt;
        for (size_t i = 0; i < b.entryCount; ++i) list[i] = float(b.entries[i]);
        for (size_t i = 0; i < size_t(n); ++i) {
            const float* e = &b.extents[i * 4];
            out.alongMin[i] = std::min(out.alongMin[i], e[0]);
            out.alongMax[i] = std::max(out.alongMax[i], e[2]);
            out.acrossMin[i] = std::min(out.acrossMin[i], e[1]);
            out.acrossMax[i] = std::max(out.acrossMax[i], e[3]);
        }
    }
    return true;
}

}  // namespace fx
