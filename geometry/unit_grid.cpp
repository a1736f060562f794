// BandLayout::gridUnit: the cell grid of one complex unit run, its grid record and the shrinking of
// the run's quads to where each primitive can own pixels.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "geometry/band_layout.h"
#include "geometry/cell_grid.h"
#include "geometry/edge_texels.h"

namespace fx {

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

}  // namespace fx
