#include "gl/gl_program.h"

#include <cstring>
#include <string>

#include "ffgl/gl_table.h"
#include "gl/gl_common_glsl.h"
#include "gl/gl_fullscreen.h"

namespace fx {

namespace {

// Info logs are read into a fixed buffer; a longer log is cut, which still names the first errors.
constexpr GLsizei kInfoLogChars = 4096;

// Appends prefix and the shader's or program's info log (cut at kInfoLogChars) to log; both info-log
// entry points share one signature.
void appendInfoLog(PFNGLGETSHADERINFOLOGPROC getLog, GLuint object, const char* prefix, std::string& log) {
    char buffer[kInfoLogChars] = {};
    GLsizei length = 0;
    getLog(object, kInfoLogChars - 1, &length, buffer);
    if (length < 0) length = 0;
    if (length > kInfoLogChars - 1) length = kInfoLogChars - 1;
    buffer[length] = '\0';
    log.append(prefix);
    log.append(buffer);
}

GLuint compileStage(GLenum type, const char* source, std::string* log) {
    const GLuint shader = gl.createShader(type);
    if (shader == 0) return 0;
    gl.shaderSource(shader, 1, &source, nullptr);
    gl.compileShader(shader);
    GLint status = GL_FALSE;
    gl.getShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE) return shader;
    if (log) appendInfoLog(gl.getShaderInfoLog, shader, type == GL_VERTEX_SHADER ? "[vs] " : "[fs] ", *log);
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
    if (program == 0) {
        gl.deleteShader(vs);
        gl.deleteShader(fs);
        return false;
    }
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
    if (log) appendInfoLog(gl.getProgramInfoLog, program, "[link] ", *log);
    gl.deleteProgram(program);
    return false;
}

int32_t GlProgram::uniform(const char* name) {
    if (!name) name = "";
    // A frame asks for the same names in the same order every time: start after the last hit, so
    // that each lookup of a steady frame compares one name.
    const size_t n = uniformCache.size();
    for (size_t k = 0; k < n; ++k) {
        size_t i = nextUniform + k;
        if (i >= n) i -= n;
        if (std::strcmp(uniformCache[i].name.c_str(), name) == 0) {
            nextUniform = i + 1;
            return uniformCache[i].location;
        }
    }
    const int32_t location = gl.getUniformLocation(id, name);
    uniformCache.push_back({name, location});
    nextUniform = uniformCache.size();
    return location;
}

void GlProgram::release() {
    if (id != 0) gl.deleteProgram(id);
    id = 0;
    uniformCache.clear();
    nextUniform = 0;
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
