// Pattern layout with the cell grid of a joined complex unit, and the edge texture data. Both run
// only when the geometry, a quantised reach or the pattern changes, but then inside one frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "geometry/edge_texels.h"
#include "geometry/pattern_fit.h"
#include "geometry/geom_pipeline.h"
#include "tests/support/slice_scenes.h"

#if BEADRUN_LAYOUT_BENCH_GL
#include "ffgl/gl_table.h"
#include "geometry/slice_geom.h"
#include "gl/gl_loader.h"
#include "host/egl_context.h"
#endif

namespace {

// A window-frame lattice of touching bar slices (cols x rows windows of `pitch` px): joined, one
// unit with a hole per window, whose primitives see far more than 32 others.
std::shared_ptr<fx::SliceSet> lattice(int cols, int rows, float pitch, float bar) {
    return std::make_shared<fx::SliceSet>(fx::test::latticeSlices(cols, rows, pitch, bar, 100, 100, 1920, 1080));
}

// 1024 octagons of 8 segments: exactly the 8192-primitive limit.
std::shared_ptr<fx::SliceSet> octagons() { return std::make_shared<fx::SliceSet>(fx::test::octagonSlices(1024, 1280, 1280)); }

fx::GeomRequest request(int32_t w, int32_t h, int32_t merge) {
    fx::GeomRequest r;
    r.mode = fx::kModeAdvancedOutput;
    r.merge = merge;
    r.period = 40;
    r.reachIn = 10;
    r.reachOut = 6;
    r.viewW = w;
    r.viewH = h;
    return r;
}

// layoutBands (quad boxes, candidates, and gridUnit for the complex unit); arg 0 = grid threads.
void BM_LayoutJoinedComplexUnit(benchmark::State& state) {
    const auto set = lattice(16, 10, 24, 4);
    const fx::GeomRequest r = request(1920, 1080, fx::kMergeJoin);
    fx::GeomPipeline g;
    g.build(r, set.get());
    g.setGridThreads(int32_t(state.range(0)));
    const float ri = fx::quantiseReach(r.reachIn), ro = fx::quantiseReach(r.reachOut);
    for (auto _ : state) {
        g.layoutBands(ri, ro);
        benchmark::DoNotOptimize(g.layout().listTable().data());
    }
    state.counters["primitives"] = double(g.primitiveCount());
    state.counters["units"] = double(g.built().units().size());
    state.counters["gridUnits"] = double(g.layout().gridUnits());
    state.counters["cells"] = double(g.layout().gridCells());
    state.counters["entries"] = double(g.layout().listTable().size());
}
BENCHMARK(BM_LayoutJoinedComplexUnit)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The worst case of the quadratic candidate search: one joined unit near the 8192-primitive limit.
void BM_LayoutLargestJoinedUnit(benchmark::State& state) {
    const auto set = lattice(44, 44, 22, 4);
    const fx::GeomRequest r = request(1920, 1080, fx::kMergeJoin);
    fx::GeomPipeline g;
    g.build(r, set.get());
    g.setGridThreads(2);
    const float ri = fx::quantiseReach(r.reachIn), ro = fx::quantiseReach(r.reachOut);
    for (auto _ : state) {
        g.layoutBands(ri, ro);
        benchmark::DoNotOptimize(g.layout().listTable().data());
    }
    state.counters["primitives"] = double(g.primitiveCount());
    state.counters["cells"] = double(g.layout().gridCells());
}
BENCHMARK(BM_LayoutLargestJoinedUnit)->Unit(benchmark::kMillisecond);

// One slice as a host may send it: 256 points zigzagging over 900,000 px, so that every chord's
// box covers most of the candidate search's buckets.
void BM_LayoutZigzagSlice(benchmark::State& state) {
    fx::GeomPipeline g;
    std::vector<fx::EdgePrim> prims;
    for (int i = 0; i < 256; ++i) {
        fx::EdgePrim p;
        p.a = {float(i) * 3500.0f, i % 2 ? 900000.0f : 0.0f};
        p.b = {float(i + 1) * 3500.0f, i % 2 ? 0.0f : 900000.0f};
        p.len = fx::length(p.b - p.a);
        p.ringLen = p.len;
        p.ringCount = 1;
        p.prev = p.next = p.ringFirst = i;
        p.unit = 0;
        prims.push_back(p);
    }
    g.built().assign(std::move(prims));
    const float ri = fx::quantiseReach(10), ro = fx::quantiseReach(6);
    for (auto _ : state) {
        g.layoutBands(ri, ro);
        benchmark::DoNotOptimize(g.layout().neighbours().data());
    }
}
BENCHMARK(BM_LayoutZigzagSlice)->Unit(benchmark::kMillisecond);

// The CPU half of writeEdges: pattern fit and the 64 floats of each of 8192 primitives.
void BM_EdgeTexels8192(benchmark::State& state) {
    const auto set = octagons();
    const fx::GeomRequest r = request(1280, 1280, fx::kMergeOff);
    fx::GeomPipeline g;
    g.build(r, set.get());
    g.layoutBands(fx::quantiseReach(r.reachIn), fx::quantiseReach(r.reachOut));
    const std::vector<float>& texels = g.edgeTexels();
    for (auto _ : state) {
        benchmark::DoNotOptimize(g.fillEdgeTexels(r));
        benchmark::DoNotOptimize(texels.data());
    }
    state.counters["primitives"] = double(g.primitiveCount());
}
BENCHMARK(BM_EdgeTexels8192)->Unit(benchmark::kMillisecond);

#if BEADRUN_LAYOUT_BENCH_GL
// The whole writeEdges of 8192 primitives, upload of all 512 rows included, on a headless context
// (Mesa llvmpipe here: a GPU driver copies differently).
void BM_WriteEdges8192(benchmark::State& state) {
    fx::host::EglContext context;
    std::string why;
    if (!context.create(&why) || !fx::loadGL()) {
        state.SkipWithError(("no GL context: " + why).c_str());
        return;
    }
    const auto set = octagons();
    const fx::GeomRequest r = request(1280, 1280, fx::kMergeOff);
    fx::SliceGeom g;
    g.initGL();
    g.update(r, set);
    for (auto _ : state) {
        g.writeEdges(r);
        fx::gl.finish();
    }
    state.counters["primitives"] = double(g.primitiveCount());
    g.releaseGL();
}
BENCHMARK(BM_WriteEdges8192)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
