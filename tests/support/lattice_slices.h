#pragma once
// The window-frame lattice, a scene of tests and benchmarks: cols x rows square windows of `pitch`
// px, separated by bars `bar` px wide, each bar a slice of its own (rows + 1 across, cols + 1 down),
// the top-left corner at (x0, y0). Composition px, y down. Joined, the bars make one unit with a hole
// per window whose primitives see far more than 32 others: the complex unit of the layout, cell
// grid and inside-reach work. Header only, so that benchmarks reach it without the test libraries.
#include <string>

#include "slices/slice_set.h"

namespace fx::test {

inline SliceSet latticeSlices(int cols, int rows, float pitch, float bar, float x0, float y0, float compW,
                              float compH) {
    SliceSet set;
    set.compWidth = compW;
    set.compHeight = compH;
    set.screenCount = 1;
    auto addBar = [&](float x, float y, float w, float h) {
        Slice s;
        s.name = "Bar " + std::to_string(set.slices.size() + 1);
        s.points = {x, y, x + w, y, x + w, y + h, x, y + h};
        set.slices.push_back(std::move(s));
    };
    const float w = float(cols) * pitch + bar, h = float(rows) * pitch + bar;
    for (int j = 0; j <= rows; ++j) addBar(x0, y0 + float(j) * pitch, w, bar);
    for (int i = 0; i <= cols; ++i) addBar(x0 + float(i) * pitch, y0, bar, h);
    return set;
}

}  // namespace fx::test
