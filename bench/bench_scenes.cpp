/*
 * Builds the benchmark scenes as plain lists of host parameter names and text values; nothing is
 * rendered here. Each builder starts from common() and appends its own settings, and a host later
 * applies the list. Scenes that read a slice file pass "Slices" as 0, the others 1 or 2. The
 * lattice scene also writes its file first, into the folder benchTempDir() makes on first use.
 */
#include "bench/bench_scenes.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "effect/border_styles.h"
#include "tests/support/slice_scenes.h"

namespace fx::bench {

namespace {

// Glow on, wider than the default, as a show would push it.
std::vector<std::pair<std::string, std::string>> common() {
    return {{"Frame Only", "0"}};
}

}  // namespace

std::string benchTempDir() {
    // The static initialiser runs on the first call only, so later calls return the same folder
    // and paths built from it stay valid.
    static const std::string dir = [] {
        // mkdtemp replaces the six X's in place, so this must be a writable array, not a pointer
        // to a literal.
        char pattern[] = "/tmp/beadrun-bench-XXXXXX";
        const char* made = mkdtemp(pattern);
        // When no folder can be made, files go straight into /tmp.
        return std::string(made ? made : "/tmp");
    }();
    return dir;
}

bool writeLatticePreset(const std::string& path, int cols, int rows, float pitch, float bar) {
    std::ofstream out(path, std::ios::binary);
    out << test::latticePresetXml(cols, rows, pitch, bar, 100, 100, 1920, 1080);
    return bool(out);
}

Scene fullFrameScene() {
    Scene s{"full frame", common()};
    s.params.push_back({"Slices", "2"});
    return s;
}

Scene grid8x8Scene() {
    Scene s{"8x8 grid r10", common()};
    s.params.push_back({"Slices", "1"});
    s.params.push_back({"Grid Columns", "8"});
    s.params.push_back({"Grid Rows", "8"});
    s.params.push_back({"Grid Gap", "12"});
    s.params.push_back({"Corner Radius", "10"});
    return s;
}

Scene realPresetScene() {
    Scene s{"real preset", common()};
    s.params.push_back({"Slices", "0"});
    s.params.push_back({"Preset File", std::string(BEADRUN_FIXTURES_DIR "/advanced-output/") + kLargestFixture});
    return s;
}

Scene complexUnitScene() {
    // The path is the same on every call, so building this scene again rewrites the file with the
    // same lattice.
    const std::string path = benchTempDir() + "/lattice.xml";
    writeLatticePreset(path, 16, 10, 48, 8);
    Scene s{"joined complex unit", common()};
    s.params.push_back({"Slices", "0"});
    s.params.push_back({"Preset File", path});
    s.params.push_back({"Join Borders", "1"});
    s.params.push_back({"Corner Radius", "6"});
    // Its clipping takes about 55 frames of steps (docs/performance.md), after the eight.
    s.settleFrames = 80;
    return s;
}

Scene heavyStyleScene() {
    Scene s{"Film Strip + glow", common()};
    s.params.push_back({"Slices", "2"});
    s.params.push_back({"Border", "Film Strip"});
    s.params.push_back({"Glow", "1.5"});
    s.params.push_back({"Glow Size", "24"});
    return s;
}

Scene gridScene(int cols, int rows, float gap, float radius) {
    Scene s{std::to_string(cols) + "x" + std::to_string(rows) + " grid", common()};
    // The name carries the radius only when there is one: gridScene(32, 32, 0, 0) is "32x32 grid",
    // while radius 10 would give "32x32 grid r10". A fraction is cut off.
    if (radius > 0) s.name += " r" + std::to_string(int(radius));
    s.params.push_back({"Slices", "1"});
    s.params.push_back({"Grid Columns", std::to_string(cols)});
    s.params.push_back({"Grid Rows", std::to_string(rows)});
    s.params.push_back({"Grid Gap", std::to_string(gap)});
    s.params.push_back({"Corner Radius", std::to_string(radius)});
    return s;
}

Scene tallLedScene() {
    Scene s{"tall LED file", common()};
    s.params.push_back({"Slices", "0"});
    s.params.push_back({"Preset File", std::string(BEADRUN_FIXTURES_DIR "/advanced-output/") + kTallLedFixture});
    return s;
}

std::vector<Scene> frameTimeScenes() {
    std::vector<Scene> scenes;
    Scene def = fullFrameScene();
    def.name = "full frame default";
    scenes.push_back(def);
    // The six three-row styles are the last six of the table; "Film Strip" is the first of them.
    for (int style = kBorderStyleCount - 6; style < kBorderStyleCount; ++style) {
        Scene s = heavyStyleScene();
        // Overwrites the "Film Strip" entry in place with the style's table index, so the list
        // keeps a single "Border" entry and the same glow settings for all six.
        for (auto& [name, value] : s.params) {
            if (name == "Border") value = std::to_string(style);
        }
        s.name = std::string(kBorderStyles[style].name) + " + glow";
        scenes.push_back(s);
    }
    scenes.push_back(grid8x8Scene());
    scenes.push_back(gridScene(32, 32, 0, 0));
    scenes.push_back(gridScene(64, 64, 0, 0));
    scenes.push_back(tallLedScene());
    scenes.push_back(complexUnitScene());
    return scenes;
}

}  // namespace fx::bench
