/*
 * Turns the command line into a RenderOptions and builds the output name of each frame.
 * parseRenderOptions walks the arguments once, checking each value as it is read, and leaves the
 * rules that join several options until after the loop, when their final values are known whatever
 * their order. The check for a frame number and its replacement share one search, placeholder, so
 * they cannot disagree about what counts as one.
 */
#include "tools/render_options.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tools/gif_animation.h"
#include "tools/option_values.h"

namespace fx::tools {

namespace {

// Largest render side in pixels: beyond any output a host drives, and small enough that a typo
// cannot ask for gigabytes.
constexpr int kMaxSide = 16384;
// Upper bound of --frames: about 4.6 hours at 60 frames per second.
constexpr int kMaxFrames = 1000000;

// Position and length of "%d" or "%0Nd" in pattern; npos when absent.
size_t placeholder(const std::string& pattern, size_t* length) {
    // A "%" that does not begin a placeholder is passed over and the search goes on, so
    // "50%_%03d.png" matches at the second "%".
    for (size_t i = pattern.find('%'); i != std::string::npos; i = pattern.find('%', i + 1)) {
        size_t j = i + 1;
        while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9') ++j;
        // j - i counts the "%" and the digits, so at most three digits pass: "%d" gives 1, "%05d"
        // gives 3, and "%1000d" gives 5 and is refused.
        if (j < pattern.size() && pattern[j] == 'd' && j - i <= 4) {
            *length = j - i + 1;
            // The first match wins; a later placeholder in the same name stays as plain text.
            return i;
        }
    }
    return std::string::npos;
}

}  // namespace

// The text contains "%d" and "%05d" literally, so it has to be printed as data and not as a printf
// format. Its numbers are typed in by hand: a changed default or limit needs an edit here too.
const char* renderUsage() {
    return "usage: beadrun-render [options]\n"
           "  --size WxH        render size in pixels (default 640x360)\n"
           "  --input FILE.png  input image (default: a generated test card)\n"
           "  --set Name=value  parameter by name: a number or an option's text (repeatable)\n"
           "  --frames N        frames to render (default 1)\n"
           "  --fps F           frames per second of the host's time and bar phase (default 60)\n"
           "  --bpm B           host tempo; the bar phase follows it (default 120)\n"
           "  --out FILE.png    output; a %d (or %05d) is replaced by the frame number (default beadrun.png)\n"
           "                    without one, only the last frame is written\n"
           "  --out FILE.gif    every frame into one looping animated GIF (--fps at most 50)\n"
           "  --preset FILE     Advanced Output file for the slices (sets \"Preset File\")\n"
           "  --gallery         every one of the 64 border styles on the full frame of its own\n"
           "                    labelled cell on one contact sheet; --size is then per cell\n"
           "                    (default 160x90)\n"
           "  --sheet NAME      a contact sheet of one labelled cell per option of the option\n"
           "                    parameter NAME (\"Colour\", \"Animation\", ...); --size is per cell\n"
           "  --cell TEXT       a cell of a contact sheet with its own values, \"Name=value; Name=value\",\n"
           "                    labelled with TEXT (repeatable; after the cells of --sheet)\n"
           "  --columns N       cells per row of a sheet (default: up to 4 in one row, then 4, then 8)\n"
           "  --plugin PATH     plugin file (default: Beadrun.so beside this program)\n"
           "  --quiet           no progress on standard error (shown for runs over a second)\n"
           "  --version         print the version and exit\n"
           "\n"
           "Time: frame i is sent as i / fps seconds with the bar phase of i / fps seconds at --bpm\n"
           "(4 beats a bar), so that with \"BPM Sync\" the march and the animation follow the beat\n"
           "and repeat exactly from run to run. The plugin's own clock is a steady wall clock that no\n"
           "host can drive: what follows it stays wall-clock and may differ between runs of more than\n"
           "one frame: the march and the animation without \"BPM Sync\", the colour drift of\n"
           "\"Color Speed\", and twinkling. The first frame starts a fresh instance with every phase\n"
           "at 0, so single frames and galleries repeat exactly. With slices from the preset store\n"
           "(\"Slices\" \"Advanced Output\"), frames on a throwaway instance first wait up to 1.5 s\n"
           "for the store to read the preset.\n";
}

// On false, *error holds the message, so error must not be null, and *o may already carry the
// options read before the bad one. A repeated option overwrites its earlier value, except --set
// and --cell, which collect theirs in order. --help and --version do not end the parse, so a bad
// argument after them still fails.
bool parseRenderOptions(int argc, const char* const* argv, RenderOptions* o, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Options without a value are handled before the check for a following argument; otherwise
        // one at the end of the line would be refused.
        if (arg == "--help" || arg == "-h") {
            o->help = true;
            continue;
        }
        if (arg == "--gallery") {
            o->gallery = true;
            continue;
        }
        if (arg == "--quiet") {
            o->quiet = true;
            continue;
        }
        if (arg == "--version") {
            o->version = true;
            continue;
        }
        if (i + 1 >= argc) {
            *error = arg.rfind("--", 0) == 0 ? arg + " needs a value" : "unknown argument " + arg;
            return false;
        }
        // Takes the next argument whatever it looks like, even one starting with "--", and moves i
        // so that the loop does not read it again as an option.
        const std::string value = argv[++i];
        if (arg == "--size") {
            if (!parseSize(value, kMaxSide, &o->width, &o->height)) {
                *error = "--size takes WxH with sides 1.." + std::to_string(kMaxSide) + ", not \"" + value + "\"";
                return false;
            }
            // The default size depends on the mode, 640x360 for a plain run and 160x90 per cell
            // for the gallery, so a size the user gave has to be told apart from a default.
            o->sizeGiven = true;
        } else if (arg == "--input") {
            o->input = value;
        } else if (arg == "--set") {
            // Only the "=" is checked here; whether the name exists cannot be known without the
            // plugin's parameters.
            if (value.find('=') == std::string::npos) {
                *error = "--set takes Name=value, not \"" + value + "\"";
                return false;
            }
            o->sets.push_back(value);
        } else if (arg == "--frames") {
            // parseNumber takes the whole text, so "12x" and "1.5" are refused rather than read as
            // 12 and 1.
            if (!parseNumber(value, &o->frames) || o->frames < 1 || o->frames > kMaxFrames) {
                *error = "--frames takes a whole number 1.." + std::to_string(kMaxFrames);
                return false;
            }
        } else if (arg == "--fps") {
            // from_chars also reads "nan" and "inf". NaN makes both range comparisons false and
            // would pass them, so isfinite has to catch it.
            if (!parseNumber(value, &o->fps) || !std::isfinite(o->fps) || o->fps <= 0.0 || o->fps > 1000.0) {
                *error = "--fps takes a number above 0 and up to 1000";
                return false;
            }
        } else if (arg == "--bpm") {
            if (!parseNumber(value, &o->bpm) || !std::isfinite(o->bpm) || o->bpm <= 0.0 || o->bpm >= 1000.0) {
                *error = "--bpm takes a number above 0 and below 1000";
                return false;
            }
        } else if (arg == "--out") {
            o->out = value;
        } else if (arg == "--preset") {
            if (value.empty()) {
                *error = "--preset must name a file";
                return false;
            }
            o->preset = value;
        } else if (arg == "--sheet") {
            o->sheet = value;
        } else if (arg == "--cell") {
            if (value.find('=') == std::string::npos) {
                *error = "--cell takes \"Name=value; Name=value\", not \"" + value + "\"";
                return false;
            }
            o->cells.push_back(value);
        } else if (arg == "--columns") {
            if (!parseNumber(value, &o->columns) || o->columns < 1 || o->columns > 64) {
                *error = "--columns takes a whole number 1..64";
                return false;
            }
        } else if (arg == "--plugin") {
            o->plugin = value;
        } else {
            *error = "unknown option " + arg;
            return false;
        }
    }
    // Catches an empty --out value, which the loop stores unchecked.
    if (o->out.empty()) {
        *error = "--out must name a file";
        return false;
    }
    // These rules wait until here because --fps may follow --out on the command line.
    if (isGifPath(o->out)) {
        if (hasFramePlaceholder(o->out)) {
            *error = "a GIF holds every frame in one file: --out takes no frame number";
            return false;
        }
        if (o->fps > kGifMaxFps) {
            *error = "a GIF shows at most 50 frames a second: use --fps 50 or less";
            return false;
        }
    }
    // The plugin counts bars from the wraps of the bar phase, which it can only see while a frame
    // moves the phase by less than half a bar.
    if (o->frames > 1 && o->bpm / 60.0 / 4.0 / o->fps >= 0.5) {
        *error = "--bpm and --fps move the bar phase by half a bar or more per frame, which the plugin cannot follow";
        // At 120 bpm, 1 fps moves the phase by 120 / 60 / 4 / 1 = 0.5 bar and is refused, while 2
        // fps moves it by 0.25 and passes. A single frame has no step between frames, so it is
        // exempt.
        return false;
    }
    return true;
}

bool isGifPath(const std::string& out) {
    if (out.size() < 4) return false;
    std::string ext = out.substr(out.size() - 4);
    // Folds ASCII capitals by hand, independent of the locale, so "A.GIF" counts as a GIF.
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext == ".gif";
}

bool hasFramePlaceholder(const std::string& pattern) {
    size_t length = 0;
    return placeholder(pattern, &length) != std::string::npos;
}

// A pattern without a placeholder comes back unchanged, so every frame gets the same name.
// Example: "out_%05d.png" with frame 7 has its placeholder at 4 with length 4, which prints as
// "00007" and gives "out_00007.png".
std::string framePath(const std::string& pattern, int frame) {
    size_t length = 0;
    const size_t at = placeholder(pattern, &length);
    if (at == std::string::npos) return pattern;
    // Only the matched piece becomes the format string. It holds a single int conversion, so any
    // other "%" in the name never reaches snprintf.
    const std::string format = pattern.substr(at, length);
    char number[32];
    std::snprintf(number, sizeof number, format.c_str(), frame);
    return pattern.substr(0, at) + number + pattern.substr(at + length);
}

}  // namespace fx::tools
