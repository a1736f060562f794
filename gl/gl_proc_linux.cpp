// Linux: glvnd's libOpenGL.so.0 exports every GL 4.x core entry point and dispatches each call to
// whatever context is current (EGL or GLX), so a plain dlsym is the whole lookup.
#include <dlfcn.h>

#include "gl/gl_loader.h"

namespace fx {

void* glProcAddress(const char* name) {
    // Loaded once and kept for the life of the process; the static's initialisation is thread-safe.
    static void* const library = dlopen("libOpenGL.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library || !name) return nullptr;
    return dlsym(library, name);
}

}  // namespace fx
