// BandLayout's test seams; the layout itself is in pattern_layout.cpp, the grids in unit_grid.cpp.
#include "geometry/band_layout.h"

#include <cstring>

#include "geometry/arc_trim.h"

namespace fx {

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

void BandLayout::replaceBandInstance(int32_t index, const BandInstance& instance) {
    if (index < 0 || size_t(index + 1) * kBandInstanceFloats > bandInstances_.size()) return;
    std::memcpy(&bandInstances_[size_t(index) * kBandInstanceFloats], &instance, sizeof instance);
}

void BandLayout::takeCellsForTest(int64_t cells, float entry) { cellTable_.assign(size_t(cells) * 2, entry); }

}  // namespace fx
