#pragma once
// Command line of beadrun-render.
#include <string>
#include <vector>

namespace fx::tools {

struct RenderOptions {
    int width = 640;             // render size in pixels
    int height = 360;
    bool sizeGiven = false;      // --size was on the command line
    std::string input;           // PNG file; empty: the generated test card
    std::vector<std::string> sets;  // "Name=value", applied in order before the first frame
    int frames = 1;
    double fps = 60.0;           // frames per second of the effect's clock and the host time
    double bpm = 120.0;          // host tempo; the bar phase follows it (4 beats per bar)
    std::string out = "beadrun.png";  // a "%d" (or "%05d") is replaced by the frame number from 0
    std::string plugin;          // empty: Beadrun.so beside the executable
    std::string preset;          // Advanced Output file sent as "Preset File"; empty: not sent
    bool gallery = false;        // every border style on one contact sheet; size is then per cell
    std::string sheet;           // option parameter: a sheet of one cell per option
    std::vector<std::string> cells;  // sheet cells, "Name=value; Name=value" each (after the sheet's own)
    int columns = 0;             // cells per sheet row; 0: chosen from the cell count
    bool quiet = false;          // no progress on stderr
    bool version = false;
    bool help = false;
};

// Whether the run draws a contact sheet (--gallery, --sheet or --cell).
inline bool drawsSheet(const RenderOptions& o) { return o.gallery || !o.sheet.empty() || !o.cells.empty(); }

// Whether out names an animated GIF (".gif", any letter case): every frame goes into that one file.
bool isGifPath(const std::string& out);

// Parses argv; false with a message in error on a bad option or value.
bool parseRenderOptions(int argc, const char* const* argv, RenderOptions* options, std::string* error);

// The usage text.
const char* renderUsage();

// out with its frame-number placeholder filled in; out itself when it has none.
std::string framePath(const std::string& pattern, int frame);
// Whether the pattern holds a frame-number placeholder.
bool hasFramePlaceholder(const std::string& pattern);

}  // namespace fx::tools
