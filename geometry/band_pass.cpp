// The band pass: instance upload and the one instanced draw of every band quad.
#include "geometry/band_pass.h"

#include <algorithm>

#include "ffgl/gl_table.h"
#include "geometry/band_instance.h"
#include "geometry/geom_gpu.h"
#include "gl/gl_program.h"
#include "shaders/uniform_table.h"

namespace fx {

// The count passed on is in instances, not floats: 36 floats make n = 3.
void GeomGpu::uploadBands(const BandLayout& layout) {
    const std::vector<float>& bandInstances = layout.bandInstances();
    const int32_t n = int32_t(bandInstances.size() / kBandInstanceFloats);
    bandBuffer_.upload(bandInstances.data(), n);
}

// clipStep rewrites instances in place and keeps their number, so a range is enough after it. The
// pointer is the whole array's start, not that of instance first.
void GeomGpu::uploadBandRange(const BandLayout& layout, int32_t first, int32_t last) {
    bandBuffer_.uploadRange(layout.bandInstances().data(), first, last);
}

void GeomGpu::drawBands(GlProgram& program, int32_t edgeUnit, int32_t primitiveCount, const int32_t (&viewport)[4],
                        int32_t renderW, int32_t renderH) {
    // Never more instances than the buffer holds: a draw past its end reads undefined memory.
    const int32_t instances = std::min(primitiveCount, bandBuffer_.count);
    if (primitiveCount == 0 || instances <= 0) return;

    // Uniforms go to the program in use, so the caller must have made `program` current. Each
    // sampler gets a texture unit number, and edgeUnit must differ from the three fixed units.
    bindTexture(uint32_t(edgeUnit), edgeTex_.id);
    gl.uniform1i(program.location(kBandUniformNames, kUEdgeTex), edgeUnit);
    bindTexture(kGridTexUnit, gridTex_.id);
    gl.uniform1i(program.location(kBandUniformNames, kUGridTex), kGridTexUnit);
    bindTexture(kCellTexUnit, cellTex_.id);
    gl.uniform1i(program.location(kBandUniformNames, kUCellTex), kCellTexUnit);
    bindTexture(kListTexUnit, listTex_.id);
    gl.uniform1i(program.location(kBandUniformNames, kUListTex), kListTexUnit);

    gl.uniform2f(program.location(kBandUniformNames, kUFragOrg), float(viewport[0]), float(viewport[1]));
    gl.uniform2f(program.location(kBandUniformNames, kUFragScale), fragScale(renderW, viewport[2]),
                 fragScale(renderH, viewport[3]));

    gl.bindVertexArray(bandBuffer_.vao);
    // The strip starts anew for each instance: 8 vertices give 6 triangles, so 3 bands draw 18,
    // with none joining two bands.
    gl.drawArraysInstanced(GL_TRIANGLE_STRIP, 0, kBandStripVertices, instances);
    gl.bindVertexArray(0);
}

}  // namespace fx
