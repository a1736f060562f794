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
    // Every cell's list moved `by` entries further into the list table, zeros before them: the
    // offsets a grid gets after other grids' lists (the band textures are not uploaded again).
    static void moveLists(BandLayout& layout, int32_t by) {
        layout.listTable_.insert(layout.listTable_.begin(), size_t(by), 0);
        for (size_t c = 0; c < layout.cellTable_.size(); c += 2) layout.cellTable_[c] += by;
    }
};

}  // namespace fx
