#include "gl/gl_loader.h"

#include <cstring>

#include "ffgl/gl_table.h"
#include "ffgl/once_result.h"
#include "gl/gl_errors.h"

namespace fx {

namespace {

OnceResult loaded;

bool listsExtension(const char* name) {
    GLint count = 0;
    gl.getIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const GLubyte* e = gl.getStringi(GL_EXTENSIONS, GLuint(i));
        if (e && std::strcmp(reinterpret_cast<const char*>(e), name) == 0) return true;
    }
    return false;
}

// Programs built off the frame (gl/gl_program.h): only where the context lists one of the two
// extensions, since GL libraries export the entry point whatever the driver offers.
void enableParallelCompile() {
    const char* entry = nullptr;
    if (listsExtension("GL_KHR_parallel_shader_compile")) {
        entry = "glMaxShaderCompilerThreadsKHR";
    } else if (listsExtension("GL_ARB_parallel_shader_compile")) {
        entry = "glMaxShaderCompilerThreadsARB";
    }
    if (!entry) return;
    const auto set = reinterpret_cast<PFNGLMAXSHADERCOMPILERTHREADSKHRPROC>(glExtensionProcAddress(entry));
    if (!set) return;
    // A count of 0 asks for no parallel builds, 0xFFFFFFFF for the driver's own maximum. The
    // count is context state that the host or the driver's starting value may have left at 0,
    // which would make every build complete on the calling thread; asking makes the builds leave
    // the frame where the driver can. The driver's maximum rather than a count of ours, since it
    // knows its cores and its other work. Once per process: hosts draw every instance on one
    // context, and the count is a hint that changes when builds finish, never what they make.
    set(0xFFFFFFFFu);
    drainGlErrors(kDrainAllErrors);
    gl.maxShaderCompilerThreads = set;
}

bool loadOnce() {
    if (!loadGlTable(&glProcAddress)) return false;
    if (!gl.createShader || !gl.genVertexArrays || !gl.vertexAttribDivisor || !gl.getString) return false;
    GLint major = 0;
    GLint minor = 0;
    gl.getIntegerv(GL_MAJOR_VERSION, &major);
    gl.getIntegerv(GL_MINOR_VERSION, &minor);
    drainGlErrors(kDrainAllErrors);
    if (!glVersionSupported(major, minor)) return false;
    enableParallelCompile();
    return true;
}

}  // namespace

bool loadGL() { return loaded.get(&loadOnce); }

}  // namespace fx
