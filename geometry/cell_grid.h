#pragma once
// Cell grid of a complex unit: a grid of square cells over the unit's bands that lists, for every
// cell, each primitive that can be the nearest one somewhere in the cell. The shader then compares
// only those instead of a neighbour list.
//
// Coordinates are render px (origin bottom-left, y up). The cell and list tables hold integers;
// the GL side turns them into the float texels of their textures (exact below 2^24) as it uploads.
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/box_tree.h"
#include "geometry/cell_prim.h"
#include "geometry/edge_prim.h"
#include "geometry/quad_box.h"

namespace fx {

// Limits of the grids of one layout.
inline constexpr int32_t kMaxGridUnits = kMaxUnits;    // every unit index may have a grid
inline constexpr int64_t kMaxGridCells = 1048576;      // all grids of one layout together
// Float texels hold integers exactly only below 2^24; a longer list table would name wrong
// primitives (and would outgrow the list texture's 8192 rows, 9216 with the upload's headroom).
inline constexpr int64_t kMaxGridListEntries = 16777216;
inline constexpr int32_t kMaxGridThreads = 8;
// About this many cells per large unit, whatever its size in px; cells are never below 1 px.
inline constexpr double kGridCellBudget = 49152.0;
// Grids of at most this many cells are built on the calling thread alone: starting threads costs
// more than the work.
inline constexpr int32_t kGridSingleThreadCells = 4095;
inline constexpr int32_t kUnitGridFloats = 8;          // floats per UnitGrid record
// Cells per side of a tile. The cells of a tile share one candidate list, gathered from the box
// tree once for 36 cells. Cells test their tile's list four boxes at a time, so a longer list costs
// little; tiles of 6 x 6 with a slack of 3 cells took the fewest instructions on the joined units
// (measured against 4 x 4 and 8 x 8 with slacks of 2 to 4 cells).
inline constexpr int32_t kGridTileCells = 6;

// Placement of one grid.
struct GridShape {
    float originX = 0.0f, originY = 0.0f;  // bottom-left corner of cell (0, 0), px
    float cellSize = 1.0f;                 // px
    int32_t columns = 0, rows = 0;
};

// Grid over the box (least X, least Y) .. (greatest X, greatest Y) of a unit's quads, widened by
// 1 px on every side. Answers false when the box encloses no area, is not finite, or the grid
// would need more than maxCells cells.
bool gridShapeFor(float minX, float minY, float maxX, float maxY, int64_t maxCells, GridShape& out);

// How many threads build a grid: 1 for small grids, else the hardware's count (or the pinned
// count when pinned > 0) clamped to 1 .. 8, never more than one per row.
int32_t gridThreadCount(int64_t cells, int32_t rows, int32_t pinned);

// What a grid build adds for one unit run.
struct CellGridResult {
    GridShape shape;
    int32_t firstCell = 0;
    // Extents per primitive of the run, in its own frame: where it can own pixels at all.
    std::vector<float> alongMin, alongMax, acrossMin, acrossMax;
};

// Box trees kept: one per complex unit of a layout up to this many (a real file can have several).
// With more complex units than this, the units come in the same order every layout and the least
// recently used tree is always the one needed next, so every tree is rebuilt: slower, never wrong.
inline constexpr int32_t kKeptTrees = 8;

// Working memory of grid builds. Kept by the caller from one layout to the next, so that a
// rebuild of the same unit (an animated reach or corner radius) neither allocates nor touches
// fresh pages once its largest grid has been built, and a grid of unchanged primitives builds no
// tree.
struct CellGridWork;  // the kept trees, bands and workers (cell_grid_work.h)
struct CellGridScratch {
    std::vector<CellPrim> prims;  // filled by the caller: the run, in run order
    CellGridResult result;
    int32_t treesBuilt = 0;  // trees built (not found kept) so far: tests see the reuse
    std::unique_ptr<CellGridWork> work;  // made by the first grid

    CellGridScratch();
    ~CellGridScratch();
    CellGridScratch(CellGridScratch&&) noexcept;
    CellGridScratch& operator=(CellGridScratch&&) noexcept;
    // Trees kept for the grids to come, at most kKeptTrees.
    size_t keptTrees() const;
};

// Builds the grid of one run (prims in run order; quads in the same order; firstIndex = list
// index of the run's first primitive). Appends its cells to cellTable (2 entries each: first
// entry, entry count) and its entries to listTable (primitive indices in the whole list).
// threads: 0 = the hardware's count. Declines (false, tables unchanged) for an empty run, quads
// without area, or grids beyond the cell or entry limits.
bool buildCellGrid(const std::vector<CellPrim>& prims, const QuadBox* quads, int32_t firstIndex,
                   int32_t threads, std::vector<int32_t>& cellTable, std::vector<int32_t>& listTable,
                   CellGridResult& out);
// The same with the working memory of earlier builds: the run is scratch.prims and the result
// is left in scratch.result.
bool buildCellGrid(CellGridScratch& scratch, const QuadBox* quads, int32_t firstIndex, int32_t threads,
                   std::vector<int32_t>& cellTable, std::vector<int32_t>& listTable);

}  // namespace fx
