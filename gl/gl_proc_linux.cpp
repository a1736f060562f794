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

using CurrentFn = void* (*)();

// The current-context query of one API, or null when the host has not loaded its library. The API
// library is the host's, so it is only looked for (RTLD_NOLOAD), never loaded by the plugin; the
// host's own reference keeps it loaded after the dlclose.
CurrentFn currentQuery(const ContextApi& api, void** library) {
    *library = dlopen(api.library, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!*library) return nullptr;
    return reinterpret_cast<CurrentFn>(dlsym(*library, api.current));
}

}  // namespace

void* glCurrentContext() {
    for (const ContextApi& api : kContextApis) {
        void* library = nullptr;
        const CurrentFn current = currentQuery(api, &library);
        void* context = current ? current() : nullptr;
        if (library) dlclose(library);
        if (context) return context;
    }
    return nullptr;
}

void* glExtensionProcAddress(const char* name) {
    if (void* found = glProcAddress(name)) return found;
    if (!name) return nullptr;
    // glvnd's libOpenGL.so.0 exports GL's core entry points only. The API that made the current
    // context has the rest.
    using LookupFn = void* (*)(const char*);
    for (const ContextApi& api : kContextApis) {
        void* library = nullptr;
        const CurrentFn current = currentQuery(api, &library);
        const auto lookup = library ? reinterpret_cast<LookupFn>(dlsym(library, api.lookup)) : nullptr;
        void* found = current && lookup && current() ? lookup(name) : nullptr;
        if (library) dlclose(library);
        if (found) return found;
    }
    return nullptr;
}

}  // namespace fx
