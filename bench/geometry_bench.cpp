// The whole geometry build (units, join, rounding, primitives). An animated "Corner Radius" or
// "Grid Gap" rebuilds on every frame, so these must stay far below a frame's time.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <sstream>

#include "geometry/geom_pipeline.h"
#include "slices/advanced_output.h"

namespace {

fx::GeomRequest request(int32_t mode) {
    fx::GeomRequest r;
    r.mode = mode;
    r.viewW = 1920;
    r.viewH = 1080;
    return r;
}

void run(benchmark::State& state, const fx::GeomRequest& r, const fx::SliceSet* set) {
    fx::GeomPipeline g;
    for (auto _ : state) {
        g.build(r, set);
        benchmark::DoNotOptimize(g.built().primitives().data());
    }
    state.counters["primitives"] = double(g.primitiveCount());
    state.counters["units"] = double(g.built().units().size());
}

void BM_FullFrame(benchmark::State& state) { run(state, request(fx::kModeFullFrame), nullptr); }

void BM_Grid8x8Radius10(benchmark::State& state) {
    fx::GeomRequest r = request(fx::kModeGrid);
    r.gridCols = 8;
    r.gridRows = 8;
    r.cornerRadius = 10;
    run(state, r, nullptr);
}

void BM_Grid1024CellsRadius10(benchmark::State& state) {
    fx::GeomRequest r = request(fx::kModeGrid);
    r.gridCols = 32;
    r.gridRows = 32;
    r.cornerRadius = 10;
    run(state, r, nullptr);
}

// 64 slices in an 8 x 8 block of touching cells; every other cell of every other row is smaller,
// leaving a notch or hole, so the join gives one unit with many contours.
void BM_Slices64Joined(benchmark::State& state) {
    fx::SliceSet s;
    s.compWidth = 1920;
    s.compHeight = 1080;
    for (int j = 0; j < 8; ++j) {
        for (int k = 0; k < 8; ++k) {
            const float x = 160.0f + float(k) * 200.0f, y = 60.0f + float(j) * 120.0f;
            const bool small = j % 2 && k % 2;
            const float w = small ? 120.0f : 200.0f, h = small ? 60.0f : 120.0f;
            s.slices.push_back({"s", 1, true, {x, y, x + w, y, x + w, y + h, x, y + h}});
        }
    }
    fx::GeomRequest r = request(fx::kModeAdvancedOutput);
    r.merge = fx::kMergeJoin;
    r.cornerRadius = 6;
    run(state, r, &s);
}

// Real host files, joined: the largest (32 enabled polygons and slices on 4 screens, where full-frame
// "BG" slices swallow the rest) and the tall LED wall (27 slices, many touching).
void fixtureJoined(benchmark::State& state, const char* file) {
    std::ifstream in(std::string(BEADRUN_FIXTURES_DIR "/advanced-output/") + file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    fx::SliceSet s;
    if (!fx::parseAdvancedOutput(text.str(), s)) {
        state.SkipWithError("fixture missing or unreadable");
        return;
    }
    fx::GeomRequest r = request(fx::kModeAdvancedOutput);
    r.merge = fx::kMergeJoin;
    run(state, r, &s);
}

void BM_LargestFixtureJoined(benchmark::State& state) {
    fixtureJoined(state, "arena7_13_4screens_polygons_disabled.xml");
}

void BM_TallFixtureJoined(benchmark::State& state) {
    fixtureJoined(state, "arena7_17_tall4000x8800_led_slices.xml");
}

BENCHMARK(BM_FullFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Grid8x8Radius10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Grid1024CellsRadius10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Slices64Joined)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LargestFixtureJoined)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TallFixtureJoined)->Unit(benchmark::kMicrosecond);

}  // namespace
