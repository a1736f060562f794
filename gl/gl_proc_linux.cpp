// Linux: a plain dlsym in the GL library is the whole lookup (see gl_proc_linux.h).
#include "gl/gl_proc_linux.h"

#include <dlfcn.h>

#include <iterator>

#include "gl/gl_loader.h"

namespace fx {

void* openFirstLibrary(const char* const* names, std::size_t count) {
    for (std::size_t i = 0; names && i < count; ++i) {
        if (!names[i]) continue;
        if (void* library = dlopen(names[i], RTLD_NOW | RTLD_LOCAL)) return library;
    }
    return nullptr;
}

void* glProcAddress(const char* name) {
    // Loaded once and kept for the life of the process; the static's initialisation is thread-safe.
    static void* const library = openFirstLibrary(kGlLibraryNames, std::size(kGlLibraryNames));
    if (!library || !name) return nullptr;
    return dlsym(library, name);
}

namespace {

// The APIs a host makes its context with: library, current-context query, lookup.
struct ContextApi {
    const char* library;
    const char* current;
    const char* lookup;
};
constexpr ContextApi kContextApis[] = {
    {"libEGL.so.1", "eglGetCurrentContext", "eglGetProcAddress"},
    {"libGLX.so.0", "glXGetCurrentContext", "glXGetProcAddressARB"},
    {"libGL.so.1", "glXGetCurrentContext", "glXGetProcAddressARB"},
};

}  // namespace

void* glExtensionProcAddress(const char* name) {
    if (void* found = glProcAddress(name)) return found;
    if (!name) return nullptr;
    // glvnd's libOpenGL.so.0 exports GL's core entry points only. The API that made the current
    // context has the rest; its library is the host's, so it is only looked for (RTLD_NOLOAD),
    // never loaded by the plugin.
    using CurrentFn = void* (*)();
    using LookupFn = void* (*)(const char*);
    for (const ContextApi& api : kContextApis) {
        void* library = dlopen(api.library, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        if (!library) continue;
        const auto current = reinterpret_cast<CurrentFn>(dlsym(library, api.current));
        const auto lookup = reinterpret_cast<LookupFn>(dlsym(library, api.lookup));
        void* found = current && lookup && current() ? lookup(name) : nullptr;
        // The host's own reference keeps the library loaded.
        dlclose(library);
        if (found) return found;
    }
    return nullptr;
}

}  // namespace fx
