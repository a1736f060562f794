// macOS: the OpenGL framework exports every entry point of the core profile it supports.
#include <dlfcn.h>

#include "gl/gl_loader.h"

namespace fx {

void* glProcAddress(const char* name) {
    static void* const library =
        dlopen("/System/Library/Frameworks/OpenGL.framework/OpenGL", RTLD_NOW | RTLD_LOCAL);
    if (!library || !name) return nullptr;
    return dlsym(library, name);
}

// The lookup above already serves extensions.
void* glExtensionProcAddress(const char* name) { return glProcAddress(name); }

}  // namespace fx
