// macOS: the OpenGL framework exports every entry point of the core profile it supports.
#include <dlfcn.h>

#include "gl/gl_loader.h"

namespace fx {

namespace {

void* openglFramework() {
    static void* const library =
        dlopen("/System/Library/Frameworks/OpenGL.framework/OpenGL", RTLD_NOW | RTLD_LOCAL);
    return library;
}

}  // namespace

void* glProcAddress(const char* name) {
    void* library = openglFramework();
    if (!library || !name) return nullptr;
    return dlsym(library, name);
}

void* glCurrentContext() {
    using CurrentFn = void* (*)();
    void* library = openglFramework();
    const auto current = library ? reinterpret_cast<CurrentFn>(dlsym(library, "CGLGetCurrentContext")) : nullptr;
    return current ? current() : nullptr;
}

// The lookup above already serves extensions.
void* glExtensionProcAddress(const char* name) { return glProcAddress(name); }

}  // namespace fx
