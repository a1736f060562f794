// Cell grids: the grid's shape and thread count, and the working memory kept between layouts.
// The build itself: cell_grid_merge.cpp, its bands cell_grid_band.cpp, its box trees
// cell_grid_tree.cpp; the primitive record: cell_prim.h.
#include "geometry/cell_grid.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "geometry/cell_grid_work.h"

namespace fx {

// Leaves out untouched on every false return. NaN bounds fail the negated comparisons here,
// infinite ones the isfinite test.
bool gridShapeFor(float minX, float minY, float maxX, float maxY, int64_t maxCells, GridShape& out) {
    if (!(maxX > minX) || !(maxY > minY)) return false;
    if (!std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) || !std::isfinite(maxY))
        return false;
    const float ox = minX - 1.0f, oy = minY - 1.0f;
    double w = double((maxX + 1.0f) - ox);
    double h = double((maxY + 1.0f) - oy);
    // Cell side that would split the widened box into kGridCellBudget squares: 1024 x 768 px gives
    // s = 4, so 256 x 192 cells. At s of 1 or less, cells stay 1 px.
    const double s = std::sqrt(w * h / kGridCellBudget);
    double cell = 1.0;
    if (s > 1.0) {
        cell = s;
        w /= s;
        h /= s;
    }
    const double columns = std::max(1.0, std::ceil(w));
    const double rows = std::max(1.0, std::ceil(h));
    // Rounding up can pass the budget, so the count is checked here, still in double, before the
    // casts to int32_t.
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
        // hardware_concurrency() may return 0 when the count is unknown; the clamp makes that 1.
        const int64_t hw = pinned > 0 ? pinned : int64_t(std::thread::hardware_concurrency());
        t = int32_t(std::clamp<int64_t>(hw, 1, kMaxGridThreads));
    }
    // With 16 pinned and 5 rows, the clamp gives 8 and this gives 5; zero rows still give 1.
    return std::max(1, std::min(t, rows));
}

// Defaulted here, where cell_grid_work.h completes CellGridWork: unique_ptr cannot delete an
// incomplete type.
CellGridScratch::CellGridScratch() = default;
CellGridScratch::~CellGridScratch() = default;
CellGridScratch::CellGridScratch(CellGridScratch&&) noexcept = default;
CellGridScratch& CellGridScratch::operator=(CellGridScratch&&) noexcept = default;

// work is null before the first grid and after a move from this scratch.
size_t CellGridScratch::keptTrees() const { return work ? work->trees.size() : 0; }

}  // namespace fx
