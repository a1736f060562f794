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

}  // namespace fx
