#pragma once
// Run-time loading of the GL entry points into `fx::gl` (ffgl/gl_table.h), once per process.
namespace fx {

// Address of a GL entry point by its full name, from the platform's GL library; null when the
// library or the name is missing. One implementation per OS (gl_proc_<os>.cpp).
void* glProcAddress(const char* name);

// Address of an extension's entry point, which the GL library need not export: glProcAddress,
// else the lookup of the API that made the current context. Ask only for an extension the context
// lists, since such lookups answer a dispatch stub for any name.
void* glExtensionProcAddress(const char* name);

// The context current on the calling thread, as the API that made it names it (EGL or GLX on
// Linux, WGL on Windows, CGL on macOS); null when none is current or the API is not one of these.
// Used as a key only: it tells apart the contexts of one process, never to call into.
void* glCurrentContext();

// On the first call: fills the entry-point table through glProcAddress and requires a current
// context of GL 3.3 or later. Every later call answers the first call's result without touching GL.
// Call on the host's GL thread with its context current.
bool loadGL();

// The version rule of loadGL: 3.3 or later.
constexpr bool glVersionSupported(int major, int minor) { return major > 3 || (major == 3 && minor >= 3); }

}  // namespace fx
