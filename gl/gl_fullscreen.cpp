#include "gl/gl_fullscreen.h"

#include "ffgl/gl_table.h"

namespace fx {

// Vertices 0, 1, 2 map to (0, 0), (2, 0), (0, 2) in vUV, i.e. clip space (-1,-1), (3,-1), (-1,3):
// a triangle twice the viewport's size whose visible part is exactly the viewport.
const char* const kFullscreenVertexShader = R"GLSL(#version 410 core
out vec2 vUV;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUV = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)GLSL";

void createFullscreenVao(uint32_t& vao) {
    if (vao == 0) gl.genVertexArrays(1, &vao);
}

void deleteFullscreenVao(uint32_t& vao) {
    if (vao != 0) gl.deleteVertexArrays(1, &vao);
    vao = 0;
}

void drawFullscreen(uint32_t vao) {
    // A core profile has no default vertex array: drawing without one would only raise an error.
    if (vao == 0) return;
    gl.bindVertexArray(vao);
    gl.drawArrays(GL_TRIANGLES, 0, 3);
    gl.bindVertexArray(0);
}

}  // namespace fx
