// Windows: opengl32.dll exports only GL 1.1; everything newer comes from the driver through
// wglGetProcAddress, which answers 0, 1, 2, 3 or -1 (all bits set) for names it does not serve.
#include <windows.h>

#include <cstdint>

#include "gl/gl_loader.h"

namespace fx {

namespace {

using WglGetProcAddressFn = PROC(WINAPI*)(LPCSTR);

// Each one-time step is a function-local static: its initialisation runs once per process, and
// concurrent first callers wait for it.
HMODULE openglLibrary() {
    static const HMODULE library = LoadLibraryA("opengl32.dll");
    return library;
}

WglGetProcAddressFn wglLookup(HMODULE library) {
    static const WglGetProcAddressFn lookup =
        reinterpret_cast<WglGetProcAddressFn>(reinterpret_cast<void*>(GetProcAddress(library, "wglGetProcAddress")));
    return lookup;
}

bool isWglFailure(PROC proc) {
    const auto value = reinterpret_cast<intptr_t>(proc);
    return value == 0 || value == 1 || value == 2 || value == 3 || value == -1;
}

}  // namespace

void* glProcAddress(const char* name) {
    const HMODULE library = openglLibrary();
    if (!library || !name) return nullptr;
    if (const WglGetProcAddressFn lookup = wglLookup(library)) {
        const PROC proc = lookup(name);
        if (!isWglFailure(proc)) return reinterpret_cast<void*>(proc);
    }
    return reinterpret_cast<void*>(GetProcAddress(library, name));
}

void* glCurrentContext() {
    using WglGetCurrentContextFn = HGLRC(WINAPI*)();
    static const WglGetCurrentContextFn current =
        openglLibrary() ? reinterpret_cast<WglGetCurrentContextFn>(reinterpret_cast<void*>(
                              GetProcAddress(openglLibrary(), "wglGetCurrentContext")))
                        : nullptr;
    return current ? reinterpret_cast<void*>(current()) : nullptr;
}

// The lookup above already serves extensions.
void* glExtensionProcAddress(const char* name) { return glProcAddress(name); }

}  // namespace fx
