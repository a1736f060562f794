// A rebuild as one frame sees it when "Corner Radius", "Grid Gap", the slices or a reach change:
// the geometry build, the pattern layout (with cell grids) and the edge texture data, all on the
// CPU. Target: the 8 x 8 grid below 2 ms, every case below one 60 fps frame (16.7 ms).
//
// The stages alone, on the same scenes (arg 0: the scene in the order of the BM_Rebuild_* cases
// below; arg 1: grid threads):
//   BM_LayoutStage  layoutBands after a reach change (the quantised reaches alternate between two
//                   steps of 1.25 every iteration), what a moving "Size" or "Glow Size" costs.
//                   Target: <= 4 ms on every scene.
//   BM_EdgeStage    the edge texel data after a "Spacing" change (the period alternates), into a
//                   buffer kept between writes as writeEdges keeps its own; heap allocations per
//                   write. Target: none, and <= 1 ms at 8192 primitives.
//
// BM_InsideReach compares the inside-reach pass of a unit at the primitive limit done all-pairs
// (the plain quadratic loop) and through the point tree, in the same run.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/alloc_count.h"
#include "geometry/edge_texels.h"
#include "geometry/inside_reach.h"
#include "geometry/pattern_fit.h"
#include "geometry/geom_pipeline.h"
#include "slices/advanced_output.h"
#include "tests/support/slice_scenes.h"

namespace {

// The largest real host file: 4 screens of enabled polygons and slices.
constexpr const char* kLargestFixture = "arena7_13_4screens_polygons_disabled.xml";

fx::GeomRequest request(int32_t mode) {
    fx::GeomRequest r;
    r.mode = mode;
    r.period = 40;
    r.reachIn = 10;
    r.reachOut = 6;
    r.viewW = 1920;
    r.viewH = 1080;
    return r;
}

// Touching bars around cols x rows windows: joined, one complex unit with a hole per window.
fx::SliceSet lattice(int cols, int rows, float pitch, float bar) {
    return fx::test::latticeSlices(cols, rows, pitch, bar, 20, 20, 1920, 1080);
}

const fx::SliceSet& largestFixture() {
    static const fx::SliceSet set = [] {
        std::ifstream in(std::string(BEADRUN_FIXTURES_DIR "/advanced-output/") + kLargestFixture, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        fx::SliceSet s;
        fx::parseAdvancedOutput(text.str(), s);
        return s;
    }();
    return set;
}

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// build + layoutBands + fillEdgeTexels, what update() runs on the CPU when the geometry key changes.
void rebuild(benchmark::State& state, const fx::GeomRequest& r, const fx::SliceSet* set, int32_t threads = 1) {
    if (set && set->slices.empty()) {
        state.SkipWithError("fixture missing or unreadable");
        return;
    }
    fx::GeomPipeline g;
    g.setGridThreads(threads);
    const std::vector<float>& texels = g.edgeTexels();
    const float ri = fx::quantiseReach(r.reachIn), ro = fx::quantiseReach(r.reachOut);
    double stage[3] = {0.0, 0.0, 0.0};
    for (auto _ : state) {
        const double t0 = threadSeconds();
        g.build(r, set);
        const double t1 = threadSeconds();
        g.layoutBands(ri, ro);
        const double t2 = threadSeconds();
        benchmark::DoNotOptimize(g.fillEdgeTexels(r));
        benchmark::DoNotOptimize(texels.data());
        const double t3 = threadSeconds();
        stage[0] += t1 - t0;
        stage[1] += t2 - t1;
        stage[2] += t3 - t2;
    }
    // Where the calling thread's time went, ms per rebuild (grid workers not included).
    const double runs = double(std::max<int64_t>(state.iterations(), 1));
    state.counters["buildMs"] = stage[0] * 1e3 / runs;
    state.counters["layoutMs"] = stage[1] * 1e3 / runs;
    state.counters["edgesMs"] = stage[2] * 1e3 / runs;
    state.counters["primitives"] = double(g.primitiveCount());
    state.counters["units"] = double(g.built().units().size());
    state.counters["gridCells"] = double(g.layout().gridCells());
}

void BM_Rebuild_FullFrame(benchmark::State& state) { rebuild(state, request(fx::kModeFullFrame), nullptr); }

void BM_Rebuild_Grid8x8Radius10(benchmark::State& state) {
    fx::GeomRequest r = request(fx::kModeGrid);
    r.gridCols = r.gridRows = 8;
    r.cornerRadius = 10;
    rebuild(state, r, nullptr);
}

void BM_Rebuild_Grid1024CellsRadius10(benchmark::State& state) {
    fx::GeomRequest r = request(fx::kModeGrid);
    r.gridCols = r.gridRows = 32;
    r.cornerRadius = 10;
    rebuild(state, r, nullptr);
}

void BM_Rebuild_LargestFixture(benchmark::State& state) {
    fx::GeomRequest r = request(fx::kModeAdvancedOutput);
    rebuild(state, r, &largestFixture());
}

void BM_Rebuild_LargestFixtureJoined(benchmark::State& state) {
    fx::GeomRequest r = request(fx::kModeAdvancedOutput);
    r.merge = fx::kMergeJoin;
    rebuild(state, r, &largestFixture());
}

// 16 x 10 windows of 24 px, rounded: one joined unit of 1932 primitives whose quads span about
// 390 x 250 px, which the cell grid covers with about 49152 cells. Arg: grid threads.
void BM_Rebuild_JoinedComplexUnit(benchmark::State& state) {
    static const fx::SliceSet set = lattice(16, 10, 24, 4);
    fx::GeomRequest r = request(fx::kModeAdvancedOutput);
    r.merge = fx::kMergeJoin;
    r.cornerRadius = 6;
    rebuild(state, r, &set, int32_t(state.range(0)));
}

// 26 x 26 rounded windows: one joined unit of 8124 primitives, next to the 8192 limit; the case an
// animated "Corner Radius" rebuilds on every frame. Arg: grid threads.
void BM_Rebuild_JoinedUnitAtLimit(benchmark::State& state) {
    static const fx::SliceSet set = lattice(26, 26, 36, 4);
    fx::GeomRequest r = request(fx::kModeAdvancedOutput);
    r.merge = fx::kMergeJoin;
    r.cornerRadius = 6;
    rebuild(state, r, &set, int32_t(state.range(0)));
}

// The scenes of the BM_Rebuild_* cases above, by number, for the stage benchmarks.
struct StageScene {
    const char* name;
    fx::GeomRequest request;
    const fx::SliceSet* set;
};
StageScene stageScene(int64_t index) {
    static const fx::SliceSet complexUnit = lattice(16, 10, 24, 4);
    static const fx::SliceSet atLimit = lattice(26, 26, 36, 4);
    fx::GeomRequest r = request(fx::kModeAdvancedOutput);
    switch (index) {
    case 0: return {"full frame", request(fx::kModeFullFrame), nullptr};
    case 1:
    case 2:
        r = request(fx::kModeGrid);
        r.gridCols = r.gridRows = index == 1 ? 8 : 32;
        r.cornerRadius = 10;
        return {index == 1 ? "8x8 grid r10" : "32x32 grid r10", r, nullptr};
    case 3: return {"largest real file", r, &largestFixture()};
    case 4: r.merge = fx::kMergeJoin; return {"largest real file joined", r, &largestFixture()};
    case 5:
    default:
        r.merge = fx::kMergeJoin;
        r.cornerRadius = 6;
        return {index == 5 ? "joined complex unit" : "joined unit at the limit", r,
                index == 5 ? &complexUnit : &atLimit};
    }
}

// The scene of state.range(0) built on `threads` grid threads; false (the benchmark skipped) when
// its fixture is missing.
bool builtStage(benchmark::State& state, int32_t threads, StageScene& sc, fx::GeomPipeline& g) {
    sc = stageScene(state.range(0));
    if (sc.set && sc.set->slices.empty()) {
        state.SkipWithError("fixture missing or unreadable");
        return false;
    }
    g.setGridThreads(threads);
    g.build(sc.request, sc.set);
    return true;
}

void BM_LayoutStage(benchmark::State& state) {
    StageScene sc;
    fx::GeomPipeline g;
    if (!builtStage(state, int32_t(state.range(1)), sc, g)) return;
    const float ri[2] = {fx::quantiseReach(sc.request.reachIn), fx::quantiseReach(sc.request.reachIn * 1.25f)};
    const float ro[2] = {fx::quantiseReach(sc.request.reachOut), fx::quantiseReach(sc.request.reachOut * 1.25f)};
    int64_t k = 0;
    for (auto _ : state) {
        g.layoutBands(ri[k & 1], ro[k & 1]);
        ++k;
        benchmark::DoNotOptimize(g.layout().listTable().data());
    }
    state.SetLabel(sc.name);
    state.counters["primitives"] = double(g.primitiveCount());
    state.counters["gridCells"] = double(g.layout().gridCells());
}

// Clipping the quads of a layout (quad_clip.h) on the scenes of BM_LayoutStage, one thread. Arg 1
// = 0: the whole layout at once (what a frame would pay if it clipped in the layout stage);
// 1: one frame's step of GeomPipeline::kClipFrameWork, the layout run again untimed whenever the
// clipping of the last one is done; steps = steps one layout takes.
void BM_ClipQuads(benchmark::State& state) {
    StageScene sc;
    fx::GeomPipeline g;
    if (!builtStage(state, 1, sc, g)) return;
    const float ri = fx::quantiseReach(sc.request.reachIn), ro = fx::quantiseReach(sc.request.reachOut);
    const bool stepped = state.range(1) != 0;
    int64_t layouts = 0, steps = 0;
    for (auto _ : state) {
        if (!stepped || !g.layout().clipPending()) {
            state.PauseTiming();
            g.layoutBands(ri, ro);
            ++layouts;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(g.layout().clipStep(g.built(), stepped ? fx::GeomPipeline::kClipFrameWork : 0));
        ++steps;
    }
    state.SetLabel(sc.name);
    state.counters["primitives"] = double(g.primitiveCount());
    if (stepped) state.counters["steps"] = double(steps) / double(std::max<int64_t>(layouts, 1));
}

// The edge texel data written every iteration into a kept buffer, the period alternating between
// r[0] and r[1]; allocs = heap allocations per write.
void measureEdgeStage(benchmark::State& state, fx::GeomPipeline& g, const fx::GeomRequest (&r)[2]) {
    const std::vector<float>& texels = g.edgeTexels();
    benchmark::DoNotOptimize(g.fillEdgeTexels(r[1]));
    int64_t allocations = 0, k = 0;
    for (auto _ : state) {
        const int64_t before = fx::bench::threadAllocations();
        benchmark::DoNotOptimize(g.fillEdgeTexels(r[k & 1]));
        allocations += fx::bench::threadAllocations() - before;
        ++k;
        benchmark::DoNotOptimize(texels.data());
    }
    state.counters["primitives"] = double(g.primitiveCount());
    state.counters["allocs"] = double(allocations) / double(std::max<int64_t>(k, 1));
}

void BM_EdgeStage(benchmark::State& state) {
    StageScene sc;
    fx::GeomPipeline g;
    if (!builtStage(state, 1, sc, g)) return;
    g.layoutBands(fx::quantiseReach(sc.request.reachIn), fx::quantiseReach(sc.request.reachOut));
    fx::GeomRequest r[2] = {sc.request, sc.request};
    r[1].period = sc.request.period + 1.0f;
    measureEdgeStage(state, g, r);
    state.SetLabel(sc.name);
}

// The edge stage at the primitive limit: 1024 octagons of 8 segments, 8192 primitives.
void BM_EdgeStage8192(benchmark::State& state) {
    const fx::SliceSet set = fx::test::octagonSlices(1024, 1280, 1280);
    fx::GeomRequest r[2] = {request(fx::kModeAdvancedOutput), request(fx::kModeAdvancedOutput)};
    r[0].viewW = r[0].viewH = r[1].viewW = r[1].viewH = 1280;
    r[1].period = r[0].period + 1.0f;
    fx::GeomPipeline g;
    g.build(r[0], &set);
    g.layoutBands(fx::quantiseReach(r[0].reachIn), fx::quantiseReach(r[0].reachOut));
    measureEdgeStage(state, g, r);
}

// The inside-reach pass alone on the unit at the limit. Arg 0: all pairs; arg 1: point tree.
void BM_InsideReach_UnitAtLimit(benchmark::State& state) {
    static const fx::SliceSet set = lattice(26, 26, 36, 4);
    fx::GeomRequest r = request(fx::kModeAdvancedOutput);
    r.merge = fx::kMergeJoin;
    r.cornerRadius = 6;
    fx::GeomPipeline g;
    g.build(r, &set);
    std::vector<fx::EdgePrim> prims = g.built().primitives();
    for (auto _ : state) {
        if (state.range(0) == 0) {
            fx::computeInsideReachAllPairs(prims.data(), prims.size());
        } else {
            fx::computeInsideReach(prims.data(), prims.size());
        }
        benchmark::DoNotOptimize(prims.data());
    }
    state.counters["primitives"] = double(prims.size());
    state.SetLabel(state.range(0) == 0 ? "all pairs" : "point tree");
}

BENCHMARK(BM_Rebuild_FullFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rebuild_Grid8x8Radius10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rebuild_Grid1024CellsRadius10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rebuild_LargestFixture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rebuild_LargestFixtureJoined)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rebuild_JoinedComplexUnit)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rebuild_JoinedUnitAtLimit)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutStage)
    ->Args({0, 1})->Args({1, 1})->Args({2, 1})->Args({3, 1})->Args({4, 1})
    ->Args({5, 1})->Args({5, 2})->Args({6, 1})->Args({6, 2})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClipQuads)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EdgeStage)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EdgeStage8192)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsideReach_UnitAtLimit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
