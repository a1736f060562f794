#pragma once
// The three unit sources: the host's Advanced Output slices, a regular grid, the full frame. Each
// gives outlines in render px (origin bottom-left, y up), at most sourceLimits(request).outlines of
// them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/edge_prim.h"
#include "geometry/geom_request.h"
#include "geometry/outline.h"
#include "slices/slice_set.h"

namespace fx {

// The limits of the source request.mode chooses: a grid's or the slices'.
inline SourceLimits sourceLimits(const GeomRequest& request) {
    return request.mode == kModeGrid ? kGridLimits : kSliceLimits;
}

// Lower-cased, trimmed words of a name filter text; empty means no name filtering.
std::vector<std::string> filterWords(std::string_view text);

// Indices into set.slices, in set order, of the slices that pass the enabled flag, the screen, the
// name filter and the Slice From/To positions.
std::vector<int32_t> selectSlices(const GeomRequest& request, const SliceSet& set);

// Composition px (origin top-left, y down) to render px for this set and render size.
struct CompToRender {
    float sx = 1.0f;
    float sy = 1.0f;
    float compH = 0.0f;  // the height y is flipped about, composition px
    Vec2 map(float x, float y) const { return {x * sx, (compH - y) * sy}; }
};
CompToRender compToRender(const SliceSet& set, int32_t viewW, int32_t viewH);

// The rectangle (0, viewH), (viewW, viewH), (viewW, 0), (0, 0): clockwise with y up.
Outline fullFrameOutline(int32_t viewW, int32_t viewH);

// Grid cells row by row from the top, each clockwise with y up.
std::vector<Outline> gridOutlines(const GeomRequest& request);

// The outlines of the source chosen by request.mode, with every fall-back to the full frame.
std::vector<Outline> makeOutlines(const GeomRequest& request, const SliceSet* snapshot);

}  // namespace fx
