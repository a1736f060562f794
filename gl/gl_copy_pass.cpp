#include "gl/gl_copy_pass.h"

#include "ffgl/gl_table.h"
#include "gl/gl_fullscreen.h"
#include "gl/gl_texture.h"

namespace fx {

// uMaxUV maps the viewport onto the used part of a host texture whose hardware size exceeds its
// image size; the rest of such a texture is undefined.
const char* const kCopyFragmentBody = R"GLSL(
uniform sampler2D uTex;
uniform vec2 uMaxUV;
uniform float uOp;
in vec2 vUV;
out vec4 oCol;
void main() {
    oCol = texture(uTex, vUV * uMaxUV) * uOp;
}
)GLSL";

namespace {
enum CopyUniform : int32_t { kCopyTex, kCopyMaxUV, kCopyOp, kCopyUniformCount };
constexpr const char* kCopyUniformNames[kCopyUniformCount] = {"uTex", "uMaxUV", "uOp"};
}  // namespace

void copyPass(const CopySource& source, GlProgram& copyProgram, uint32_t fullscreenVao, float opacity) {
    if (source.texture == 0 || copyProgram.id == 0) return;
    gl.useProgram(copyProgram.id);
    bindTexture(0, source.texture);
    gl.uniform1i(copyProgram.location(kCopyUniformNames, kCopyTex), 0);
    gl.uniform2f(copyProgram.location(kCopyUniformNames, kCopyMaxUV), source.maxUV[0], source.maxUV[1]);
    gl.uniform1f(copyProgram.location(kCopyUniformNames, kCopyOp), opacity);
    drawFullscreen(fullscreenVao);
}

}  // namespace fx
