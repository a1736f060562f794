#include "geometry/cell_grid.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace fx {

namespace {

// Leaves hold at most this many primitives: few enough that a leaf is checked one by one cheaply.
constexpr int32_t kLeafSize = 4;
// Start and "nothing yet" values of boxes and extents, px.
constexpr float kFar = 1e30f;
// Half a cell diagonal per cell size (sqrt(2) / 2), rounded up in single precision.
constexpr float kHalfDiagonal = 0.70710677f;
// Added to the search reach so that rounding of the cell centre never loses a primitive, px.
constexpr float kReachMargin = 0.05f;
// Box trees over at most 8192 primitives with leaves of 4 are at most ~13 levels deep; the stack
// of pending nodes never holds more than one sibling per level plus the current node.
constexpr int32_t kStackDepth = 64;

float boxDistance(const float* box, float px, float py) {
    const float dx = std::max({px - box[2], box[0] - px, 0.0f});
    const float dy = std::max({py - box[3], box[1] - py, 0.0f});
    return std::sqrt(dx * dx + dy * dy);
}

struct GridJob {
    const std::vector<CellPrim>* prims;
    const BoxTree* tree;
    const std::vector<float>* halfWidth;
    GridShape shape;
    float reach;
    int32_t firstIndex;
    // List entries all bands together may still add; a band that takes it below zero stops, so
    // a grid beyond the entry limit is given up early instead of after all of its work.
    std::atomic<int64_t>* entryBudget;
};

// Result of one band of rows, written only by the thread that runs it.
struct GridBand {
    int32_t row0 = 0, row1 = 0;     // rows row0 .. row1 - 1
    std::vector<int32_t> cells;     // first entry (band-local), entry count; per cell
    std::vector<int32_t> entries;   // primitive indices in the whole list
    std::vector<float> alongMin, alongMax, acrossMin, acrossMax;
    bool failed = false;  // out of memory, or the entry budget ran out: the grid is declined
};

struct Found {
    int32_t local;
    float d;
};

void runBand(const GridJob& job, GridBand& band) {
    const std::vector<CellPrim>& prims = *job.prims;
    const std::vector<BoxNode>& nodes = job.tree->nodes;
    const std::vector<int32_t>& order = job.tree->order;
    const std::vector<float>& hw = *job.halfWidth;
    const int32_t n = int32_t(prims.size());
    const GridShape& sh = job.shape;

    band.cells.assign(size_t(band.row1 - band.row0) * size_t(sh.columns) * 2, 0);
    band.entries.clear();
    band.alongMin.assign(size_t(n), kFar);
    band.alongMax.assign(size_t(n), -kFar);
    band.acrossMin.assign(size_t(n), kFar);
    band.acrossMax.assign(size_t(n), -kFar);

    std::vector<Found> found;
    found.reserve(64);
    int32_t stack[kStackDepth];
    int32_t hint = -1;
    int32_t rowStartHint = -1;
    size_t cellOut = 0;

    for (int32_t r = band.row0; r < band.row1; ++r) {
        const size_t entriesBefore = band.entries.size();
        for (int32_t c = 0; c < sh.columns; ++c) {
            if (c == 0 && r > band.row0) hint = rowStartHint;
            const float px = sh.originX + (float(c) + 0.5f) * sh.cellSize;
            const float py = sh.originY + (float(r) + 0.5f) * sh.cellSize;

            float f;
            if (hint >= 0) {
                f = primDistance(prims[size_t(hint)], px, py);
            } else {
                f = kFar;
                for (int32_t i = 0; i < n; ++i) f = std::min(f, primDistance(prims[size_t(i)], px, py));
            }
            const float g = f + job.reach;

            found.clear();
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
                    const float d = primDistance(p, px, py);
                    if (d <= g) found.push_back({local, d});
                }
            }

            const int32_t firstEntry = int32_t(band.entries.size());
            int32_t appended = 0;
            if (found.empty()) {
                hint = -1;
            } else {
                Found nearest = found[0];
                for (const Found& x : found)
                    if (x.d < nearest.d || (x.d == nearest.d && x.local < nearest.local)) nearest = x;
                hint = nearest.local;
                const float limit = nearest.d + job.reach;
                for (const Found& x : found) {
                    if (!(x.d <= limit)) continue;
                    band.entries.push_back(job.firstIndex + x.local);
                    ++appended;
                    const CellPrim& p = prims[size_t(x.local)];
                    const float vx = px - p.a[0], vy = py - p.a[1];
                    const float along = p.dir[0] * vx + p.dir[1] * vy;
                    const float across = p.normal[0] * vx + p.normal[1] * vy;
                    const float h = hw[size_t(x.local)];
                    const size_t i = size_t(x.local);
                    band.alongMin[i] = std::min(band.alongMin[i], along - h);
                    band.alongMax[i] = std::max(band.alongMax[i], along + h);
                    band.acrossMin[i] = std::min(band.acrossMin[i], across - h);
                    band.acrossMax[i] = std::max(band.acrossMax[i], across + h);
                }
            }
            band.cells[cellOut++] = firstEntry;
            band.cells[cellOut++] = appended;
            if (c == 0) rowStartHint = hint;
        }
        const int64_t added = int64_t(band.entries.size() - entriesBefore);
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

}  // namespace

float primDistance(const CellPrim& p, float px, float py) {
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
    const float ex = p.b[0] - p.a[0], ey = p.b[1] - p.a[1];
    const float vx = px - p.a[0], vy = py - p.a[1];
    float t = (vx * ex + vy * ey) / std::max(ex * ex + ey * ey, 1e-8f);
    t = std::clamp(t, 0.0f, 1.0f);
    const float qx = p.a[0] + t * ex - px, qy = p.a[1] + t * ey - py;
    return std::sqrt(qx * qx + qy * qy);
}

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

    BoxTree tree;
    tree.build(prims);
    std::vector<float> halfWidth(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const CellPrim& p = prims[size_t(i)];
        halfWidth[size_t(i)] = 0.5f * shape.cellSize * (std::fabs(p.dir[0]) + std::fabs(p.dir[1]));
    }
    std::atomic<int64_t> entryBudget{kMaxGridListEntries - int64_t(listTable.size())};
    const GridJob job{&prims, &tree, &halfWidth, shape,
                      shape.cellSize * kHalfDiagonal * 2.0f + kReachMargin, firstIndex, &entryBudget};

    const int32_t T = gridThreadCount(cells, shape.rows, threads);
    std::vector<GridBand> bands(static_cast<size_t>(T));
    for (int32_t t = 0; t < T; ++t) {
        bands[size_t(t)].row0 = int32_t(int64_t(shape.rows) * t / T);
        bands[size_t(t)].row1 = int32_t(int64_t(shape.rows) * (t + 1) / T);
    }
    {
        std::vector<std::thread> workers;
        workers.reserve(size_t(T));
        for (int32_t t = 1; t < T; ++t) {
            try {
                workers.emplace_back(runBandCaught, std::cref(job), std::ref(bands[size_t(t)]));
            } catch (...) {
                // No thread to be had: the band is done here instead, with the same result.
                runBandCaught(job, bands[size_t(t)]);
            }
        }
        // Nothing below can throw, so every worker is joined before the bands go away.
        runBandCaught(job, bands[0]);
        for (std::thread& w : workers) w.join();
    }
    for (const GridBand& b : bands)
        if (b.failed) return false;

    int64_t entries = int64_t(listTable.size());
    for (const GridBand& b : bands) entries += int64_t(b.entries.size());
    if (entries > kMaxGridListEntries) return false;

    cellTable.resize(size_t(cellsBefore + cells) * 2, 0.0f);
    out.shape = shape;
    out.firstCell = int32_t(cellsBefore);
    out.alongMin.assign(size_t(n), kFar);
    out.alongMax.assign(size_t(n), -kFar);
    out.acrossMin.assign(size_t(n), kFar);
    out.acrossMax.assign(size_t(n), -kFar);
    for (const GridBand& b : bands) {
        const size_t base = size_t(cellsBefore + int64_t(b.row0) * shape.columns) * 2;
        const int32_t offset = int32_t(listTable.size());
        for (size_t i = 0; i < b.cells.size(); i += 2) {
            cellTable[base + i] = float(b.cells[i] + offset);
            cellTable[base + i + 1] = float(b.cells[i + 1]);
        }
        for (int32_t e : b.entries) listTable.push_back(float(e));
        for (size_t i = 0; i < size_t(n); ++i) {
            out.alongMin[i] = std::min(out.alongMin[i], b.alongMin[i]);
            out.alongMax[i] = std::max(out.alongMax[i], b.alongMax[i]);
            out.acrossMin[i] = std::min(out.acrossMin[i], b.acrossMin[i]);
            out.acrossMax[i] = std::max(out.acrossMax[i], b.acrossMax[i]);
        }
    }
    return true;
}

}  // namespace fx
