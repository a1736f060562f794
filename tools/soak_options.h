#pragma once
// Command line of beadrun-soak.
#include <cstdint>
#include <string>

namespace fx::tools {

struct SoakOptions {
    double seconds = 60.0;         // length of the run, wall clock
    int width = 640;               // size of the host framebuffer and of every instance, pixels
    int height = 360;
    int instances = 8;             // instances alive at any time
    uint64_t seed = 1;             // all random choices (parameter threads, styles) follow from it
    int replaceEvery = 500;        // frames (FF_PROCESS_OPENGL calls) between two replacements of an instance; 0: never
    int paramThreads = 3;          // host threads making parameter calls
    double paramRate = 1000.0;     // parameter calls per second, all threads together
    int rewriteMs = 100;           // period of the preset file writer, milliseconds
    // The reference figures are taken at the end of the first host frame after both: this many
    // seconds (at most a third of the run) and this many frames. A run that ends sooner checks no
    // growth.
    double warmup = 10.0;
    int64_t warmupFrames = 1000;
    // Largest growth, with the show closed, from the warm-up to the end, MiB; negative: not
    // checked. Never checked under AddressSanitizer, whose quarantine holds freed memory for a
    // while and whose heap mallinfo2 does not see.
    // Heap in use: what is still allocated, the figure a leak moves.
    double maxHeapGrowthMiB = 2.0;
    // Resident memory: also what the allocator keeps in partly used pages of its arenas (one per
    // thread that allocated, reader threads included), which ten-minute runs moved by 0.3 to
    // 1.9 MiB with the heap in use flat; and what a thread left running keeps.
    double maxRssGrowthMiB = 8.0;
    // Largest growth of the plugin's GL objects alive after warm-up (peak against peak).
    int64_t maxGlObjectGrowth = 0;
    std::string plugin;            // empty: Beadrun.so beside the executable
    std::string fixtures;          // folder of real Advanced Output files; empty: the build's default
    bool help = false;
};

// Parses argv; false with a message in error on a bad option or value.
bool parseSoakOptions(int argc, const char* const* argv, SoakOptions* options, std::string* error);

// The usage text.
const char* soakUsage();

}  // namespace fx::tools
