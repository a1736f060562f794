#include "gl/gl_program.h"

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

int32_t GlProgram::resolve(const char* const* names, int32_t count, int32_t slot) {
    if (id == 0 || !names || slot < 0 || slot >= count || count > kMaxTableUniforms) return -1;
    if (table_ != names || tableCount_ != count) {
        for (int32_t i = 0; i < count; ++i) locations_[size_t(i)] = names[i] ? gl.getUniformLocation(id, names[i]) : -1;
        table_ = names;
        tableCount_ = count;
    }
    return locations_[size_t(slot)];
}

void GlProgram::release() {
    if (id != 0) gl.deleteProgram(id);
    id = 0;
    table_ = nullptr;
    tableCount_ = 0;
}

namespace {

std::string fragmentSourceOf(const char* fragmentBody) {
    std::string fragmentSource = "#version 410 core\n";
    fragmentSource += kCommonGlsl;
    fragmentSource += fragmentBody ? fragmentBody : "";
    return fragmentSource;
}

}  // namespace

bool buildProgram(GlProgram& program, const char* fragmentBody, const char* vertexSource, std::string* log) {
    const std::string fragmentSource = fragmentSourceOf(fragmentBody);
    std::string localLog;
    return program.link(vertexSource ? vertexSource : kFullscreenVertexShader, fragmentSource.c_str(),
                        log ? log : &localLog);
}

bool parallelShaderCompile() { return gl.maxShaderCompilerThreads != nullptr; }

bool GlProgramBuild::start(const char* vertexSource, const char* fragmentSource) {
    release();
    const char* sources[2] = {vertexSource ? vertexSource : "", fragmentSource ? fragmentSource : ""};
    vertexShader = gl.createShader(GL_VERTEX_SHADER);
    fragmentShader = gl.createShader(GL_FRAGMENT_SHADER);
    program = gl.createProgram();
    if (vertexShader == 0 || fragmentShader == 0 || program == 0) {
        release();
        return false;
    }
    const GLuint shaders[2] = {vertexShader, fragmentShader};
    for (int i = 0; i < 2; ++i) {
        gl.shaderSource(shaders[i], 1, &sources[i], nullptr);
        gl.compileShader(shaders[i]);
        gl.attachShader(program, shaders[i]);
    }
    // The shaders stay until the end: a failed build's logs are theirs.
    gl.linkProgram(program);
    return true;
}

GlProgramBuild::State GlProgramBuild::poll(GlProgram& out, std::string* log) {
    if (program == 0) return State::Idle;
    GLint complete = GL_FALSE;
    gl.getProgramiv(program, GL_COMPLETION_STATUS_KHR, &complete);
    if (complete != GL_TRUE) return State::Pending;
    GLint linked = GL_FALSE;
    gl.getProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE) {
        out.release();
        out.id = program;
        program = 0;
        release();
        return State::Linked;
    }
    if (log) {
        // The program's build is over, so its shaders' compiles are too: these do not wait.
        const GLuint shaders[2] = {vertexShader, fragmentShader};
        const char* prefixes[2] = {"[vs] ", "[fs] "};
        bool stageFailed = false;
        for (int i = 0; i < 2 && !stageFailed; ++i) {
            GLint compiled = GL_FALSE;
            gl.getShaderiv(shaders[i], GL_COMPILE_STATUS, &compiled);
            if (compiled != GL_TRUE) {
                appendInfoLog(gl.getShaderInfoLog, shaders[i], prefixes[i], *log);
                stageFailed = true;
            }
        }
        if (!stageFailed) appendInfoLog(gl.getProgramInfoLog, program, "[link] ", *log);
    }
    release();
    return State::Failed;
}

void GlProgramBuild::release() {
    if (program != 0) gl.deleteProgram(program);
    if (vertexShader != 0) gl.deleteShader(vertexShader);
    if (fragmentShader != 0) gl.deleteShader(fragmentShader);
    program = vertexShader = fragmentShader = 0;
}

bool startBuildProgram(GlProgramBuild& build, const char* fragmentBody, const char* vertexSource) {
    const std::string fragmentSource = fragmentSourceOf(fragmentBody);
    return build.start(vertexSource ? vertexSource : kFullscreenVertexShader, fragmentSource.c_str());
}

}  // namespace fx
