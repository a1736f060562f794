#include "gl/gl_loader.h"

#include <atomic>
#include <mutex>

#include "ffgl/gl_table.h"
#include "gl/gl_errors.h"

namespace fx {

namespace {

enum LoaderState : int { kNotTried = 0, kReady = 1, kFailed = 2 };

std::atomic<int> loaderState{kNotTried};
std::mutex loaderMutex;

bool loadOnce() {
    if (!loadGlTable(&glProcAddress)) return false;
    if (!gl.createShader || !gl.genVertexArrays || !gl.vertexAttribDivisor || !gl.getString) return false;
    loaderState.store(kReady);
    GLint major = 0;
    GLint minor = 0;
    gl.getIntegerv(GL_MAJOR_VERSION, &major);
    gl.getIntegerv(GL_MINOR_VERSION, &minor);
    drainGlErrors(kDrainAllErrors);
    return glVersionSupported(major, minor);
}

}  // namespace

bool loadGL() {
    int state = loaderState.load();
    if (state != kNotTried) return state == kReady;
    std::lock_guard<std::mutex> lock(loaderMutex);
    state = loaderState.load();
    if (state != kNotTried) return state == kReady;
    const bool ok = loadOnce();
    loaderState.store(ok ? kReady : kFailed);
    return ok;
}

}  // namespace fx
