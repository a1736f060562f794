#pragma once
// Scenes shared by the GL benchmarks: host parameter settings by name, and the slice files they
// read (written into a temporary folder, or the real host files beside the repository).
#include <string>
#include <utility>
#include <vector>

namespace fx::bench {

// The render size every GL benchmark uses: a 1080p output.
constexpr int kFrameW = 1920;
constexpr int kFrameH = 1080;

// The largest real host file: 4 screens of enabled polygons and slices.
constexpr const char* kLargestFixture = "arena7_13_4screens_polygons_disabled.xml";
// The real file with the most slices: a tall LED wall of 27 slices.
constexpr const char* kTallLedFixture = "arena7_17_tall4000x8800_led_slices.xml";

struct Scene {
    std::string name;
    // Host parameter name and value, in the plugin's declared units (option index for options);
    // "Preset File" takes a path.
    std::vector<std::pair<std::string, std::string>> params;
    // Frames a steady show runs before it looks like this scene's measurement: the changed stages
    // (and a preset file's load), eight frames before the specialised program and the clipping
    // start, the clipping's steps (up to three outside the joined unit), and a few to spare.
    int settleFrames = 16;
};

// Full frame, the default style; an 8 x 8 grid; the largest real file; one joined complex unit
// (16 x 10 windows); the default style and the heaviest three-row style with glow on the full frame.
Scene fullFrameScene();
Scene grid8x8Scene();
Scene realPresetScene();
Scene complexUnitScene();
Scene heavyStyleScene();
// A grid of cols x rows cells with the given gap and corner radius, default style.
Scene gridScene(int cols, int rows, float gap, float radius);
// The tall LED wall file, default style.
Scene tallLedScene();
// The scenes of the frame-time table, in its order: full frame default, the six three-row styles
// with glow 1.5 of size 24 ("Film Strip" first), the 8 x 8 grid with radius 10, the 32 x 32 and 64 x 64 grids,
// the tall LED file, the joined complex unit.
std::vector<Scene> frameTimeScenes();

// An Advanced Output file of touching bars around cols x rows windows of `pitch` px on a 1920 x
// 1080 composition, written to path. False when it cannot be written.
bool writeLatticePreset(const std::string& path, int cols, int rows, float pitch, float bar);
// A folder for the generated files, made once per process.
std::string benchTempDir();

}  // namespace fx::bench
