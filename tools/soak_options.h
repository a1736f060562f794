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
    // Largest growth of resident memory after warm-up, MiB; negative: not checked. Never checked
    // under AddressSanitizer, whose quarantine holds freed memory for a while.
    double maxRssGrowthMiB = 2.0;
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
