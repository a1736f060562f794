#pragma once
// States of a BandLayout that a real layout reaches only with huge scenes, made by hand.
#include <cstdint>
#include <cstring>

#include "geometry/band_instance.h"
#include "geometry/band_layout.h"

namespace fx {

struct BandLayoutProbe {
    // Band instance `index` replaced (a quad a grid emptied).
    static void replaceBandInstance(BandLayout& layout, int32_t index, const BandInstance& instance) {
        if (index < 0 || size_t(index + 1) * kBandInstanceFloats > layout.bandInstances_.size()) return;
        std::memcpy(&layout.bandInstances_[size_t(index) * kBandInstanceFloats], &instance, sizeof instance);
    }
    // The cell table already holding `cells` cells of earlier grids (both values of each `entry`),
    // for the cell limit and a grid's first cell.
    static void takeCells(BandLayout& layout, int64_t cells, int32_t entry) {
        layout.cellTable_.assign(size_t(cells) * 2, entry);
    }
};

}  // namespace fx
