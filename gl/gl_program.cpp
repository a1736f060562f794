#include "gl/gl_program.h"

#include <string>

#include "ffgl/gl_table.h"
#include "gl/gl_common_glsl.h"
#include "gl/gl_fullscreen.h"

namespace fx {

namespace {

// Info logs are read into a fixed buffer; a longer log is cut, which still names the first errors.
constexpr GLsizei kInfoLogChars = 4096;

GLuint compileStage(GLenum type, const char* source, std::string* log) {
    const GLuint shader = gl.createShader(type);
    if (shader == 0) return 0;
    gl.shaderSource(shader, 1, &source, nullptr);
    gl.compileShader(shader);
    GLint status = GL_FALSE;
    gl.getShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE) return shader;
    if (log) {
        char buffer[kInfoLogChars] = {};
        GLsizei length = 0;
        gl.getShaderInfoLog(shader, kInfoLogChars - 1, &length, buffer);
        if (length < 0) length = 0;
        if (length > kInfoLogChars - 1) length = kInfoLogChars - 1;
        buffer[length] = '\0';
        log->append(type == GL_VERTEX_SHADER ? "[vs] " : "[fs] ");
        log->append(buffer);
    }
    gl.deleteShader(shader);
    return 0;
}

}  // namespace

bool GlProgram::link(const char* vertexSource, const char* fragmentSource, std::string* log) {
    release();
    const GLuint vs = compileStage(GL_VERTEX_SHADER, vertexSource ? vertexSource : "", log);
    if (vs == 0) return false;
    const GLuint fs = compileStage(GL_FRAGMENT_SHADER, fragmentSource ? fragmentSource : "", log);
    if (fs == 0) {
        gl.deleteShader(vs);
        return false;
    }
    const GLuint program = gl.createProgram();
    gl.attachShader(program, vs);
    gl.attachShader(program, fs);
    gl.linkProgram(program);
    gl.deleteShader(vs);
    gl.deleteShader(fs);
    GLint status = GL_FALSE;
    gl.getProgramiv(program, GL_LINK_STATUS, &status);
    if (status == GL_TRUE) {
        id = program;
        return true;
    }
    if (log) {
        char buffer[kInfoLogChars] = {};
        GLsizei length = 0;
        gl.getProgramInfoLog(program, kInfoLogChars - 1, &length, buffer);
        if (length < 0) length = 0;
        if (length > kInfoLogChars - 1) length = kInfoLogChars - 1;
        buffer[length] = '\0';
        log->append("[link] ");
        log->append(buffer);
    }
    gl.deleteProgram(program);
    return false;
}

int32_t GlProgram::uniform(const char* name) {
    const std::string key = name ? name : "";
    for (const CachedUniform& entry : uniformCache) {
        if (entry.name == key) return entry.location;
    }
    const int32_t location = gl.getUniformLocation(id, key.c_str());
    uniformCache.push_back({key, location});
    return location;
}

void GlProgram::release() {
    if (id != 0) gl.deleteProgram(id);
    id = 0;
    uniformCache.clear();
}

bool buildProgram(GlProgram& program, const char* fragmentBody, const char* vertexSource, std::string* log) {
    std::string fragmentSource = "#version 410 core\n";
    fragmentSource += kCommonGlsl;
    fragmentSource += fragmentBody ? fragmentBody : "";
    std::string localLog;
    return program.link(vertexSource ? vertexSource : kFullscreenVertexShader, fragmentSource.c_str(),
                        log ? log : &localLog);
}

}  // namespace fx
