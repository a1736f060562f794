#pragma once
// Counts the GL objects a loaded plugin has alive (named minus deleted), by kind, as the plugin
// itself sees them, and times the plugin's calls that compile and link programs. A plugin on Linux finds its GL entry points with dlsym on the GL library, so
// the census hooks that one import of the plugin's file: its slot in the plugin's global offset
// table is pointed at a lookup that answers counting forwarders for the entry points that create
// and delete objects, and the driver's own address for every other name. Nothing else in the
// process changes, and the host's own GL calls are not counted.
//
// Install it after the library is opened and before the plugin's first GL initialisation (the
// plugin looks its entry points up once per process). One census per process; ELF (Linux) only.
#include <cstdint>
#include <string>

namespace fx::host {

// The kinds of object counted; glGen*/glDelete* for the first six, glCreate*/glDelete* for the
// last two.
enum class GlObjectKind : int { Texture, Buffer, VertexArray, Framebuffer, Renderbuffer, Sampler, Shader, Program };
inline constexpr int kGlObjectKinds = 8;
const char* glObjectKindName(GlObjectKind kind);

struct GlCensusCounts {
    int64_t alive[kGlObjectKinds] = {};
    int64_t created = 0;           // names handed out in total
    int64_t deleted = 0;           // alive names deleted in total
    int64_t strayDeletes = 0;      // deletes of a non-zero name the plugin did not have alive
    int64_t lookups = 0;           // entry points the plugin looked up through the hook
    // Program builds: glCompileShader, glLinkProgram and the status and log queries, which a driver
    // that compiles on its own threads makes wait for the build. Time inside those calls, summed
    // over every thread that made them (the plugin makes them on the host's render thread).
    int64_t buildCalls = 0;
    int64_t linkCalls = 0;         // glLinkProgram alone: one per program built
    double buildThreadCpuMs = 0.0;  // CPU of the calling thread (CLOCK_THREAD_CPUTIME_ID)
    double buildWallMs = 0.0;
    int64_t aliveTotal() const;
};

// Hooks the plugin file at pluginPath, which must already be loaded. False with the reason in
// *error when the file is not loaded, has no dlsym import, or the census is installed already.
bool installGlCensus(const std::string& pluginPath, std::string* error);

// The counts so far; callable from any thread.
GlCensusCounts glCensus();

}  // namespace fx::host
