// The band pass: instance upload and the one instanced draw of every band quad.
#include "geometry/band_pass.h"

#include <algorithm>

#include "ffgl/gl_table.h"
#include "geometry/band_instance.h"
#include "geometry/slice_geom.h"
#include "gl/gl_program.h"

namespace fx {

void SliceGeom::uploadBands() {
    const int32_t n = int32_t(bandInstances.size() / kBandInstanceFloats);
    bandBuffer.upload(bandInstances.data(), n);
}

void SliceGeom::drawBands(GlProgram& program, int32_t edgeUnit) {
    // Never more instances than the buffer holds: a draw past its end reads undefined memory.
    const int32_t instances = std::min(primitiveCount, bandBuffer.count);
    if (primitiveCount == 0 || instances <= 0) return;

    bindTexture(uint32_t(edgeUnit), edgeTex.id);
    gl.uniform1i(program.uniform("uEdgeTex"), edgeUnit);
    bindTexture(kGridTexUnit, gridTex.id);
    gl.uniform1i(program.uniform("uGridTex"), kGridTexUnit);
    bindTexture(kCellTexUnit, cellTex.id);
    gl.uniform1i(program.uniform("uCellTex"), kCellTexUnit);
    bindTexture(kListTexUnit, listTex.id);
    gl.uniform1i(program.uniform("uListTex"), kListTexUnit);

    GLint viewport[4] = {0, 0, 0, 0};
    gl.getIntegerv(GL_VIEWPORT, viewport);
    gl.uniform2f(program.uniform("uFragOrg"), float(viewport[0]), float(viewport[1]));
    gl.uniform2f(program.uniform("uFragScale"), fragScale(renderW, viewport[2]),
                 fragScale(renderH, viewport[3]));

    gl.bindVertexArray(bandBuffer.vao);
    gl.drawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, instances);
    gl.bindVertexArray(0);
}

}  // namespace fx
