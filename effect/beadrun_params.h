#pragma once
// The effect's parameter rows, in host order. Rows are addressed by these numbers (never by host
// index). Lengths are render pixels; "Speed" periods per second; "Animation Speed" and
// "Color Speed" phase units per second.
#include <cstdint>

#include "plugin/param_desc.h"

namespace fx {

enum BeadrunRow : int32_t {
    kRowSlices = 0,
    kRowScreen = 1,
    kRowSliceFrom = 2,
    kRowSliceTo = 3,
    kRowNameFilter = 4,
    kRowGridColumns = 5,
    kRowGridRows = 6,
    kRowGridGap = 7,
    kRowPresetFile = 8,
    kRowReloadSlices = 9,
    kRowBorder = 10,
    kRowColour = 11,
    kRowColorA = 12,
    kRowColorB = 13,
    kRowSize = 14,
    kRowSpacing = 15,
    kRowSpeed = 16,
    kRowLineGap = 17,
    kRowInset = 18,
    kRowFit = 19,
    kRowCorners = 20,
    kRowAnimation = 21,
    kRowAnimationSpeed = 22,
    kRowBpmSync = 23,
    kRowColorSpread = 24,
    kRowColorSpeed = 25,
    kRowGlow = 26,
    kRowGlowSize = 27,
    kRowBrightness = 28,
    kRowFxOpacity = 29,
    kRowJoinBorders = 30,
    kRowCornerRadius = 31,
    kRowFrameOnly = 32,
    kRowSourceMix = 33,
    kBeadrunRowCount = 34,
};

// The descriptor handed to the effect base: 34 rows, 40 host parameters. Built on first use
// (the "Border" option text is assembled from the style table).
const PluginDesc& beadrunDesc();

}  // namespace fx
