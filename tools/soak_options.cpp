/*
 * Turns the command line of the soak run into a SoakOptions and holds its help text.
 * parseSoakOptions walks the arguments from left to right as pairs of option and value, apart from
 * the help flags, and stops at the first one it cannot accept. Each number is parsed straight into
 * its field and then checked, so options not given keep what the caller's struct held, and the
 * last of a repeated option wins. After a false return the struct may hold the rejected value and
 * must not be used.
 */
#include "tools/soak_options.h"

#include <charconv>
#include <cmath>

#include "tools/option_values.h"

namespace fx::tools {

namespace {

// Bounds that keep a typo from asking for the impossible: a week of running, a 8K frame, more
// instances than a host shows in one composition, a rate no UI thread reaches.
constexpr double kMaxSeconds = 7.0 * 24 * 3600;
constexpr int kMaxSide = 8192;
constexpr int kMaxInstances = 64;
constexpr int kMaxThreads = 16;
// At this rate a single parameter thread is due every 10 microseconds, and each of 16 threads
// every 160.
constexpr double kMaxRate = 100000.0;

// Both bounds are allowed values; NaN and infinity fail whatever the bounds are.
bool inRange(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }

}  // namespace

const char* soakUsage() {
    // The defaults quoted here repeat the initialisers in SoakOptions by hand, so a change to one
    // needs the same change in the other.
    return "usage: beadrun-soak [options]\n"
           "  --seconds N          length of the run (default 60)\n"
           "  --size WxH           framebuffer and instance size (default 640x360)\n"
           "  --instances N        instances alive at once, all on one GL context (default 8)\n"
           "  --seed N             seed of every random choice (default 1)\n"
           "  --replace-every N    frames (of any instance) between replacing the oldest instance;\n"
           "                       0: never (default 500)\n"
           "  --param-threads N    host threads making parameter calls (default 3)\n"
           "  --param-rate N       parameter calls per second, all threads together (default 1000)\n"
           "  --rewrite-ms N       period of rewriting both preset files (default 100)\n"
           "  --warmup N           seconds before the reference figures, at most a third of the run (default 10)\n"
           "  --warmup-frames N    and frames before them (default 1000); a shorter run checks no growth\n"
           "  --max-heap-growth M  fail when the heap in use with the show closed (no instance, no GL\n"
           "                       context) grows by more than M MiB from the warm-up to the end;\n"
           "                       negative: no check (default 2; never under AddressSanitizer)\n"
           "  --max-rss-growth M   the same for resident memory (default 8)\n"
           "  --max-gl-growth N    fail when the plugin's GL objects alive peak more than N above\n"
           "                       their warm-up peak (default 0)\n"
           "  --plugin PATH        plugin file (default: Beadrun.so beside this program)\n"
           "  --fixtures DIR       folder of real Advanced Output files to copy (default: the build's)\n"
           "\n"
           "A show on one GL context: the instances draw in turn into one host framebuffer every host\n"
           "frame, with different styles, some on preset file A, some on B, some on discovery; host\n"
           "threads set random values, texts and events through plugMain meanwhile; a writer rewrites\n"
           "both preset files (alternately by rename and in place, alternating two real variants);\n"
           "every --replace-every frames one instance is deleted and a new one made; after the warm-up\n"
           "the show is closed and opened again on a new GL context. Exit status 0 when no frame left\n"
           "a GL error or a changed GL state and the memory and GL object checks hold; 1 otherwise;\n"
           "2 for a bad command line; 3 when there is no GL context or plugin.\n";
}

bool parseSoakOptions(int argc, const char* const* argv, SoakOptions* o, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Tested before the check for a value, as help takes none. Parsing goes on afterwards, so
        // a bad option later in the line still makes the result false.
        if (arg == "--help" || arg == "-h") {
            o->help = true;
            continue;
        }
        // Everything else needs a value, so a last argument standing alone is an error whatever
        // its name: "--seed" gives "--seed needs a value", while "seed" gives "unknown argument
        // seed".
        if (i + 1 >= argc) {
            *error = arg.rfind("--", 0) == 0 ? arg + " needs a value" : "unknown argument " + arg;
            return false;
        }
        // The next argument is taken even when it starts with a dash, which is how
        // "--max-heap-growth -1" can pass a negative limit.
        const std::string value = argv[++i];
        bool ok = true;
        if (arg == "--seconds") {
            ok = parseNumber(value, &o->seconds) && inRange(o->seconds, 0.1, kMaxSeconds);
        } else if (arg == "--size") {
            ok = parseSize(value, kMaxSide, &o->width, &o->height);
        } else if (arg == "--instances") {
            ok = parseNumber(value, &o->instances) && o->instances >= 1 && o->instances <= kMaxInstances;
        } else if (arg == "--seed") {
            ok = parseNumber(value, &o->seed);
        } else if (arg == "--replace-every") {
            ok = parseNumber(value, &o->replaceEvery) && o->replaceEvery >= 0;
        } else if (arg == "--param-threads") {
            // Zero is accepted here and for the rate below; SoakHostThreads::start launches no
            // thread for either.
            ok = parseNumber(value, &o->paramThreads) && o->paramThreads >= 0 && o->paramThreads <= kMaxThreads;
        } else if (arg == "--param-rate") {
            ok = parseNumber(value, &o->paramRate) && inRange(o->paramRate, 0.0, kMaxRate);
        } else if (arg == "--rewrite-ms") {
            // A period of 0 would leave the deadline in SoakPresetFiles::writerLoop standing
            // still, and the writer would rewrite without a pause.
            ok = parseNumber(value, &o->rewriteMs) && o->rewriteMs >= 1;
        } else if (arg == "--warmup") {
            // The cap of a third of the run is not applied at this point, because a later
            // --seconds can still change the length.
            ok = parseNumber(value, &o->warmup) && inRange(o->warmup, 0.0, kMaxSeconds);
        } else if (arg == "--warmup-frames") {
            ok = parseNumber(value, &o->warmupFrames) && o->warmupFrames >= 0;
        } else if (arg == "--max-heap-growth") {
            // Negative limits pass because they turn the check off. NaN is refused because
            // comparing any growth with it is false, so the limit could never be exceeded.
            ok = parseNumber(value, &o->maxHeapGrowthMiB) && std::isfinite(o->maxHeapGrowthMiB);
        } else if (arg == "--max-rss-growth") {
            ok = parseNumber(value, &o->maxRssGrowthMiB) && std::isfinite(o->maxRssGrowthMiB);
        } else if (arg == "--max-gl-growth") {
            ok = parseNumber(value, &o->maxGlObjectGrowth) && o->maxGlObjectGrowth >= 0;
        } else if (arg == "--plugin") {
            o->plugin = value;
        } else if (arg == "--fixtures") {
            o->fixtures = value;
        } else {
            *error = "unknown option " + arg;
            return false;
        }
        if (!ok) {
            *error = "bad value \"" + value + "\" for " + arg + " (see --help)";
            return false;
        }
    }
    return true;
}

}  // namespace fx::tools
