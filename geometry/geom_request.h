#pragma once
// What the effect asks of the geometry, filled completely before every geometry update. Lengths are
// render px (origin bottom-left, y up); counts and options are already rounded by the caller.
#include <cstdint>
#include <string>

namespace fx {

// Unit sources; any other value of GeomRequest::mode behaves as kModeFullFrame.
constexpr int32_t kModeAdvancedOutput = 0;
constexpr int32_t kModeGrid = 1;
constexpr int32_t kModeFullFrame = 2;

// GeomRequest::merge: every outline its own unit, or touching outlines joined into units.
constexpr int32_t kMergeOff = 0;
constexpr int32_t kMergeJoin = 2;

// Pattern fit (GeomRequest::fit), read by the pattern layout.
constexpr int32_t kFitPerSide = 0;
constexpr int32_t kFitWholeLoop = 1;
constexpr int32_t kFitOff = 2;

struct GeomRequest {
    int32_t mode = kModeAdvancedOutput;
    int32_t screen = 0;        // 0: all screens; n >= 1: only screen n
    int32_t sliceFrom = 0;     // first kept position among filtered slices, from 1; <= 1 keeps from the first
    int32_t sliceTo = 0;       // last kept position; <= 0: no upper limit
    std::string nameFilter;    // words separated by "," or ";", matched case-insensitively (ASCII)
    int32_t gridCols = 4;      // clamped to 1..64 where used
    int32_t gridRows = 2;      // clamped to 1..64 where used
    float gridGap = 0.0f;      // between cells and around the grid, render px
    int32_t merge = kMergeOff;
    float cornerRadius = 0.0f;  // render px
    float period = 0.0f;        // pattern period along the outline, px (pattern layout)
    int32_t fit = kFitPerSide;  // pattern layout
    float reachIn = 0.0f;       // band reach inside the outline, px (layout and band pass)
    float reachOut = 0.0f;      // band reach outside the outline, px
    int32_t viewW = 0;          // render target, px
    int32_t viewH = 0;
};

}  // namespace fx
