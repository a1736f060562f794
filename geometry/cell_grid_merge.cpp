// A grid's build: its shape over the run's quads, its bands of rows run on the workers (or here),
// and their cells, entries and extents merged into the layout's tables in row order.
#include <algorithm>
#include <atomic>

#include "geometry/cell_grid_work.h"

namespace fx {

namespace {

// Half a cell diagonal per cell size (sqrt(2) / 2), rounded up in single precision.
constexpr float kHalfDiagonal = 0.70710677f;
// Added to the search reach so that rounding of the cell centre never loses a primitive, px.
constexpr float kReachMargin = 0.05f;
// Grids whose tables a growth makes room for at once.
constexpr size_t kGridsPerGrowth = 4;

// Grows v's capacity to hold `needed`, by at least kGridsPerGrowth grids of `perGrid` entries and
// never less than doubling.
void reserveForGrids(std::vector<int32_t>& v, size_t needed, size_t perGrid) {
    if (v.capacity() >= needed) return;
    v.reserve(std::max({needed, v.capacity() * 2, v.size() + perGrid * kGridsPerGrowth}));
}

// The box of the run's quads, their corners in render px.
void quadsBox(const std::vector<CellPrim>& prims, const QuadBox* quads, float& minX, float& minY, float& maxX,
              float& maxY) {
    minX = kGridFar, minY = kGridFar, maxX = -kGridFar, maxY = -kGridFar;
    for (size_t i = 0; i < prims.size(); ++i) {
        const CellPrim& p = prims[i];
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
}

// Runs the T bands of the job, on the scratch's workers where there are some.
void runBands(CellGridWork& work, const GridJob& job, int32_t T) {
    if (T > 1 && !work.workers) {
        try {
            work.workers = std::make_unique<WorkerPool>();
        } catch (...) {
            // No memory for the pool: every band is done here, with the same result.
        }
    }
    struct BandRun {
        const GridJob* job;
        std::vector<GridBand>* bands;
    } bandRun{&job, &work.bands};
    const WorkerPool::Task runOne = [](void* context, int32_t t) {
        const BandRun& r = *static_cast<const BandRun*>(context);
        runBandCaught(*r.job, (*r.bands)[size_t(t)]);
    };
    if (work.workers) {
        work.workers->run(T, runOne, &bandRun);
    } else {
        for (int32_t t = 0; t < T; ++t) runOne(&bandRun, t);
    }
}

// The bands' cells and entries appended to the tables (band-local entry numbers made global),
// their extents folded into out.
void mergeBands(const std::vector<GridBand>& bands, int32_t T, int64_t cellsBefore, int64_t cells, int64_t entries,
                size_t n, std::vector<int32_t>& cellTable, std::vector<int32_t>& listTable, CellGridResult& out) {
    // Tables that outgrow their memory move to fresh pages, and on this kind of machine a page's
    // first touch costs more than the grid's work on it: grow them by room for a few grids at a
    // time (kept by the caller, so this happens on the first frames only).
    reserveForGrids(cellTable, size_t(cellsBefore + cells) * 2, size_t(kGridCellBudget) * 2);
    reserveForGrids(listTable, size_t(entries), size_t(kGridCellBudget) * kListEntriesPerCell);
    cellTable.resize(size_t(cellsBefore + cells) * 2, 0);
    out.firstCell = int32_t(cellsBefore);
    out.alongMin.assign(n, kGridFar);
    out.alongMax.assign(n, -kGridFar);
    out.acrossMin.assign(n, kGridFar);
    out.acrossMax.assign(n, -kGridFar);
    for (int32_t t = 0; t < T; ++t) {
        const GridBand& b = bands[size_t(t)];
        const size_t base = size_t(cellsBefore + int64_t(b.row0) * out.shape.columns) * 2;
        const int32_t offset = int32_t(listTable.size());
        for (size_t i = 0; i < b.cells.size(); i += 2) {
            cellTable[base + i] = b.cells[i] + offset;
            cellTable[base + i + 1] = b.cells[i + 1];
        }
        const size_t listAt = listTable.size();
        listTable.resize(listAt + b.entryCount);
        std::copy_n(b.entries.data(), b.entryCount, listTable.data() + listAt);
        for (size_t i = 0; i < n; ++i) {
            const float* e = &b.extents[i * 4];
            out.alongMin[i] = std::min(out.alongMin[i], e[0]);
            out.alongMax[i] = std::max(out.alongMax[i], e[2]);
            out.acrossMin[i] = std::min(out.acrossMin[i], e[1]);
            out.acrossMax[i] = std::max(out.acrossMax[i], e[3]);
        }
    }
}

}  // namespace

bool buildCellGrid(const std::vector<CellPrim>& prims, const QuadBox* quads, int32_t firstIndex,
                   int32_t threads, std::vector<int32_t>& cellTable, std::vector<int32_t>& listTable,
                   CellGridResult& out) {
    CellGridScratch scratch;
    scratch.prims = prims;
    if (!buildCellGrid(scratch, quads, firstIndex, threads, cellTable, listTable)) return false;
    out = std::move(scratch.result);
    return true;
}

bool buildCellGrid(CellGridScratch& scratch, const QuadBox* quads, int32_t firstIndex, int32_t threads,
                   std::vector<int32_t>& cellTable, std::vector<int32_t>& listTable) {
    const std::vector<CellPrim>& prims = scratch.prims;
    const int32_t n = int32_t(prims.size());
    if (n < 1) return false;

    float minX, minY, maxX, maxY;
    quadsBox(prims, quads, minX, minY, maxX, maxY);
    const int64_t cellsBefore = int64_t(cellTable.size() / 2);
    GridShape shape;
    if (!gridShapeFor(minX, minY, maxX, maxY, kMaxGridCells - cellsBefore, shape)) return false;
    const int64_t cells = int64_t(shape.columns) * shape.rows;

    if (!scratch.work) scratch.work = std::make_unique<CellGridWork>();
    CellGridWork& work = *scratch.work;
    const KeptTree& kept = keptTreeFor(scratch);
    work.frames.resize(size_t(n) * kFrameFloats);
    for (int32_t i = 0; i < n; ++i) frameOf(prims[size_t(i)], shape.cellSize, &work.frames[size_t(i) * kFrameFloats]);
    std::atomic<int64_t> entryBudget{kMaxGridListEntries - int64_t(listTable.size())};
    const GridJob job{&prims, &kept, work.frames.data(), shape, shape.cellSize * kHalfDiagonal * 2.0f + kReachMargin,
                      firstIndex, &entryBudget};

    const int32_t T = gridThreadCount(cells, shape.rows, threads);
    std::vector<GridBand>& bands = work.bands;
    if (bands.size() < size_t(T)) bands.resize(size_t(T));
    for (int32_t t = 0; t < T; ++t) {
        bands[size_t(t)].row0 = int32_t(int64_t(shape.rows) * t / T);
        bands[size_t(t)].row1 = int32_t(int64_t(shape.rows) * (t + 1) / T);
    }
    runBands(work, job, T);
    for (int32_t t = 0; t < T; ++t)
        if (bands[size_t(t)].failed) return false;

    int64_t entries = int64_t(listTable.size());
    for (int32_t t = 0; t < T; ++t) entries += int64_t(bands[size_t(t)].entryCount);
    if (entries > kMaxGridListEntries) return false;

    scratch.result.shape = shape;
    mergeBands(bands, T, cellsBefore, cells, entries, size_t(n), cellTable, listTable, scratch.result);
    return true;
}

}  // namespace fx
