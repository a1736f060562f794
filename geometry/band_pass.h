#pragma once
// Band pass helpers that need no GL.
#include <cstdint>

namespace fx {

// Render px per window px along one axis: the render size over the viewport size when both are
// positive and differ, else 1 (bands drawn into a target of another size than the render size).
inline float fragScale(int32_t renderSize, int32_t viewportSize) {
    if (renderSize > 0 && viewportSize > 0 && renderSize != viewportSize)
        return float(renderSize) / float(viewportSize);
    return 1.0f;
}

// Texture units of the grid textures; the edge texture's unit is the caller's choice.
inline constexpr int32_t kGridTexUnit = 5;
inline constexpr int32_t kCellTexUnit = 6;
inline constexpr int32_t kListTexUnit = 7;

}  // namespace fx
