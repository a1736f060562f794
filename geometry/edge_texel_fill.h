#pragma once
// fx::EdgeTexelFill: the pattern fit of every ring and the edge texture data of a build and its
// layout (texel layout in edge_texels.h). Plain CPU work: the GL side uploads what it writes.
#include <cstdint>
#include <vector>

#include "geometry/band_layout.h"
#include "geometry/geom_build.h"
#include "geometry/geom_request.h"
#include "geometry/pattern_fit.h"

namespace fx {

class EdgeTexelFill {
public:
    // The 64 floats of every primitive into texels, resized to the whole texture and zeroed first.
    // Answers the rows to upload. With a texel buffer kept by the caller it allocates nothing
    // once it has seen as many primitives and rings.
    int32_t fill(const GeomRequest& request, const GeomBuild& build, const BandLayout& layout,
                 std::vector<float>& texels);

private:
    // Working memory kept between fills, so that an animated period neither allocates nor touches
    // fresh pages.
    std::vector<float> len_;
    std::vector<int32_t> side_, ringFirst_, ringOf_;
    PatternFit fit_;
};

}  // namespace fx
