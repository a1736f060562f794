#pragma once
// Linux: which library the GL entry points come from. glvnd's libOpenGL.so.0 is GL alone and
// dispatches each call to whatever context is current (EGL or GLX); machines whose driver predates
// glvnd, or that ship only the compatibility library, have libGL.so.1, which exports the same
// entry points. The first of the list that opens serves every lookup for the life of the process.
#include <cstddef>

namespace fx {

inline constexpr const char* kGlLibraryNames[] = {"libOpenGL.so.0", "libGL.so.1"};

// dlopen handle of the first library of names[0..count) that opens; null when none does.
void* openFirstLibrary(const char* const* names, std::size_t count);

}  // namespace fx
