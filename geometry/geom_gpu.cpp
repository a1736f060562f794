// GeomGpu's set-up and release; the uploads are in edge_textures.cpp, the draw in band_pass.cpp.
#include "geometry/geom_gpu.h"

#include "ffgl/gl_table.h"
#include "geometry/band_instance.h"
#include "geometry/edge_texels.h"

namespace fx {

bool GeomGpu::create() {
    const bool made = bandBuffer_.create({kBandAttributeFloats, kBandAttributeFloats, kBandAttributeFloats}, 1) &&
                      edgeTex_.create(kEdgeTexWidth, rowsOffPowerOfTwo(kEdgeTexHeight), GL_RGBA32F, GL_NEAREST,
                                      GL_CLAMP_TO_EDGE, nullptr, GL_RGBA, GL_FLOAT);
    if (!made) {
        bandBuffer_.release();
        edgeTex_.release();
    }
    return made;
}

void GeomGpu::release() {
    bandBuffer_.release();
    edgeTex_.release();
    gridTex_.release();
    cellTex_.release();
    listTex_.release();
}

}  // namespace fx
