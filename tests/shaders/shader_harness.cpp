/*
 * Compiles single shader stages to read the driver's log, and gives tests a float render target
 * whose pixels are copied to memory after each pass. A pass runs begin(), a draw such as
 * drawFullscreenPass(), then end(). at() looks only at the copy taken by end(), so it needs one
 * finished pass first and keeps showing that pass until the next end().
 */
#include "tests/shaders/shader_harness.h"

#include "gl/gl_common_glsl.h"
#include "gl/gl_fullscreen.h"

namespace fx::test {

std::string assembledFragment(const char* body) {
    return std::string("#version 410 core\n") + kCommonGlsl + body;
}

StageLog compileAlone(GLenum type, const std::string& source) {
    StageLog out;
    const GLuint shader = gl.createShader(type);
    const char* text = source.c_str();
    gl.shaderSource(shader, 1, &text, nullptr);
    gl.compileShader(shader);
    GLint status = GL_FALSE;
    gl.getShaderiv(shader, GL_COMPILE_STATUS, &status);
    out.compiled = status == GL_TRUE;
    GLint length = 0;
    gl.getShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length > 0) {
        std::string log(static_cast<size_t>(length), '\0');
        GLsizei written = 0;
        gl.getShaderInfoLog(shader, length, &written, log.data());
        // The queried length counts the terminating null while written does not, so this cut drops
        // the null and a log without text compares equal to "".
        log.resize(static_cast<size_t>(written));
        out.log = log;
    }
    gl.deleteShader(shader);
    return out;
}

std::string programLog(uint32_t program) {
    GLint length = 0;
    gl.getProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) return {};
    std::string log(static_cast<size_t>(length), '\0');
    GLsizei written = 0;
    gl.getProgramInfoLog(program, length, &written, log.data());
    log.resize(static_cast<size_t>(written));
    return log;
}

void FloatTarget::begin() {
    target_.bind();
    target_.clear(0.0f, 0.0f, 0.0f, 0.0f);
}

void FloatTarget::end() {
    pixels_ = target_.read();
    gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
}

Texel FloatTarget::at(int x, int y) const {
    const float* p = target_.at(pixels_, x, y);
    return {p[0], p[1], p[2], p[3]};
}

void drawFullscreenPass() {
    // A core profile context draws nothing without a bound vertex array, so each pass makes one
    // and deletes it again.
    uint32_t vao = 0;
    createFullscreenVao(vao);
    drawFullscreen(vao);
    deleteFullscreenVao(vao);
}

}  // namespace fx::test
