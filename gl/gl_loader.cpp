#include "gl/gl_loader.h"

#include "ffgl/gl_table.h"
#include "ffgl/once_result.h"
#include "gl/gl_errors.h"

namespace fx {

namespace {

OnceResult loaded;

bool loadOnce() {
    if (!loadGlTable(&glProcAddress)) return false;
    if (!gl.createShader || !gl.genVertexArrays || !gl.vertexAttribDivisor || !gl.getString) return false;
    GLint major = 0;
    GLint minor = 0;
    gl.getIntegerv(GL_MAJOR_VERSION, &major);
    gl.getIntegerv(GL_MINOR_VERSION, &minor);
    drainGlErrors(kDrainAllErrors);
    return glVersionSupported(major, minor);
}

}  // namespace

bool loadGL() { return loaded.get(&loadOnce); }

}  // namespace fx
