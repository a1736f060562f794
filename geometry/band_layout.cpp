// BandLayout's test seams; the layout itself is in pattern_layout.cpp, the grids in unit_grid.cpp.
#include "geometry/band_layout.h"

#include <cstring>

namespace fx {

void BandLayout::replaceBandInstance(int32_t index, const BandInstance& instance) {
    if (index < 0 || size_t(index + 1) * kBandInstanceFloats > bandInstances_.size()) return;
    std::memcpy(&bandInstances_[size_t(index) * kBandInstanceFloats], &instance, sizeof instance);
}

void BandLayout::takeCellsForTest(int64_t cells, float entry) { cellTable_.assign(size_t(cells) * 2, entry); }

}  // namespace fx
