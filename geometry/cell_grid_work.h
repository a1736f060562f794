#pragma once
// The cell grid's own working types, included by the cell grid's files only: cell_grid.cpp,
// cell_grid_tree.cpp (box trees, kept between layouts), cell_grid_band.cpp (the cell searches of
// one band of rows) and cell_grid_merge.cpp (bands run on the workers, merged into the tables).
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/box_tree.h"
#include "geometry/cell_grid.h"
#include "geometry/worker_pool.h"

namespace fx {

// Start and "nothing yet" values of boxes and extents, px.
inline constexpr float kGridFar = 1e30f;
// What a cell adds to the extents of a primitive it lists, kFrameFloats per primitive:
// {dir x, normal x, dir x, normal x}, {dir y, normal y, dir y, normal y}, {-h, -h, h, h}, start
// point x, y (h: half the cell's width across the primitive's direction).
inline constexpr size_t kFrameFloats = 16;
// List entries per cell to make room for when a table grows: the grids of the joined units and
// the real files average 2 to 6 (a band's own list starts at half of it: it is written whole).
inline constexpr size_t kListEntriesPerCell = 8;

// Result of one band of rows of a grid, written only by the thread that runs it, with the
// working lists of its cell searches.
struct GridBand {
    int32_t row0 = 0, row1 = 0;     // rows row0 .. row1 - 1
    std::vector<int32_t> cells;     // first entry (band-local), entry count; per cell
    std::vector<int32_t> entries;   // primitive indices in the whole list
    // Extents per primitive of the run: along min, across min, along max, across max.
    std::vector<float> extents;
    bool failed = false;  // out of memory, or the entry budget ran out: the grid is declined
    // Candidate lists of the tiles of the current tile row.
    std::vector<int32_t> tileBegin, tileEnd, tileLocal;
    std::vector<float> tileBound, tileDist2;  // bound (px), squared distance to the tile (px²)
    // Boxes of the tile list's entries, one array per side, as the gather found them.
    std::vector<float> tileMinX, tileMinY, tileMaxX, tileMaxY;
    // Per column (row) of the tile, each entry's squared distance across (along) to that
    // column's (row's) cell centres: a cell's box test is then one sum, four entries at a time.
    std::vector<float> tileDx2[kGridTileCells], tileDy2[kGridTileCells];
    struct Found {
        int32_t local;
        float d;
    };
    std::vector<Found> found;         // one cell's hits; sized for every primitive of the run
    std::vector<int32_t> candidates;  // one cell's tile entries that pass the box test
    // The band's list entries are entries[0 .. entryCount - 1]; the vector only grows, so that a
    // later layout writes into memory it already has.
    size_t entryCount = 0;
};

// The box tree of a run and what the cell searches derive from it. All of it follows from the
// boxes of the run's primitives alone, so a grid of the same primitives (a reach that moved, which
// changes the grid's shape but no primitive) takes it as it is.
struct KeptTree {
    std::vector<float> key;  // the run's boxes, 4 floats per primitive in run order
    BoxTree tree;
    // Per local primitive its leaf, per node its parent (-1 at the root): walked upwards only for
    // primitives whose box has a NaN.
    std::vector<int32_t> leafOf, parentOf;
    std::vector<uint8_t> nanBox;
    std::vector<float> orderBox;  // the boxes in the tree's order, 4 floats each
    bool anyNanBox = false;
    uint64_t lastUse = 0;
};

// What CellGridScratch keeps besides the run and the result.
struct CellGridWork {
    std::vector<KeptTree> trees;
    uint64_t uses = 0;
    std::vector<float> frames;  // kFrameFloats per primitive of the run
    std::vector<GridBand> bands;
    // The threads that build the bands of large grids, kept parked from one layout to the next.
    std::unique_ptr<WorkerPool> workers;
};

// What every band of one grid reads.
struct GridJob {
    const std::vector<CellPrim>* prims;
    const KeptTree* kept;
    const float* frames;  // kFrameFloats per primitive
    GridShape shape;
    float reach;
    int32_t firstIndex;
    // List entries all bands together may still add; a band that takes it below zero stops, so
    // a grid beyond the entry limit is given up early instead of after all of its work.
    std::atomic<int64_t>* entryBudget;
};

// The kept tree of scratch.prims (cell_grid_tree.cpp): the one whose key is their boxes bit for
// bit, else the least recently used slot (or a new one) built anew.
const KeptTree& keptTreeFor(CellGridScratch& scratch);

// A primitive's frame for the extents (cell_grid_band.cpp), kFrameFloats into f.
void frameOf(const CellPrim& p, float cellSize, float* f);

// The cells of one band of rows (cell_grid_band.cpp). Never throws: a band on a worker thread
// that runs out of memory is marked failed instead, and the grid declined.
void runBandCaught(const GridJob& job, GridBand& band) noexcept;

}  // namespace fx
