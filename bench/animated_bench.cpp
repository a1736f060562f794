// Animated parameters: what the effect's own CPU work costs per frame when a VJ maps "Size",
// "Glow Size", "Spacing", "Corner Radius" and "Grid Gap" to LFOs. The effect is linked in and driven
// frame by frame through the in-process host, with every GL entry a counting no-op (sink), so the
// time is the plugin's own work: the geometry update with whichever stages the moved parameters
// force (build, layout with cell grids, edge texels), the uploads handed to GL as calls, uniforms
// and the draw call issue.
//
//   BM_Animated/scene/threads   240 frames (4 s at 60 fps) with the five parameters on sines of
//                               different rates; worst frame and 99th percentile of the calling
//                               thread's CPU time, of the process's CPU time (grid workers
//                               included) and of the wall time. Target: worst frame <= 16.7 ms.
//   BM_SpacingOnly/scene        240 frames with only "Spacing" moving: the edge stage alone through
//                               the frame, its time and heap allocations per frame.
//
// Scenes are those of bench/rebuild_bench.cpp (same names, same set-ups, as host parameters).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/alloc_count.h"
#include "bench/bench_scenes.h"
#include "bench/inprocess_host.h"
#include "gl/gl_call_tally.h"
#include "plugin/fx_plugin.h"
#include "tests/support/beadrun_probe.h"

namespace {

using fx::bench::InProcessHost;
using fx::bench::Scene;

constexpr int kFrames = 240;
constexpr double kPi = 3.14159265358979;

// The scenes of rebuild_bench, in its order. Each names the "Corner Radius" and "Grid Gap" it
// starts from; the sines swing around them.
struct AnimatedScene {
    Scene scene;
    float radius;
    float gap;
};

AnimatedScene sceneFor(int64_t index) {
    const std::string dir = fx::bench::benchTempDir();
    auto scene = [](const char* name) { return Scene{name, {{"Frame Only", "0"}}}; };
    switch (index) {
    case 0: {
        Scene s = scene("full frame");
        s.params.push_back({"Slices", "2"});
        return {s, 0.0f, 0.0f};
    }
    case 1: {
        Scene s = scene("8x8 grid r10");
        s.params.insert(s.params.end(), {{"Slices", "1"}, {"Grid Columns", "8"}, {"Grid Rows", "8"}});
        return {s, 10.0f, 0.0f};
    }
    case 2: {
        Scene s = scene("32x32 grid r10");
        s.params.insert(s.params.end(), {{"Slices", "1"}, {"Grid Columns", "32"}, {"Grid Rows", "32"}});
        return {s, 10.0f, 0.0f};
    }
    case 3: {
        Scene s = scene("largest real file");
        s.params.push_back({"Preset File", std::string(BEADRUN_FIXTURES_DIR "/advanced-output/") +
                                               fx::bench::kLargestFixture});
        return {s, 0.0f, 0.0f};
    }
    case 4: {
        Scene s = scene("largest real file joined");
        s.params.push_back({"Preset File", std::string(BEADRUN_FIXTURES_DIR "/advanced-output/") +
                                               fx::bench::kLargestFixture});
        s.params.push_back({"Join Borders", "1"});
        return {s, 0.0f, 0.0f};
    }
    case 5: {
        const std::string path = dir + "/lattice16x10.xml";
        fx::bench::writeLatticePreset(path, 16, 10, 24, 4);
        Scene s = scene("joined complex unit");
        s.params.insert(s.params.end(), {{"Preset File", path}, {"Join Borders", "1"}});
        return {s, 6.0f, 0.0f};
    }
    default: {
        const std::string path = dir + "/lattice26x26.xml";
        fx::bench::writeLatticePreset(path, 26, 26, 36, 4);
        Scene s = scene("joined unit at the limit");
        s.params.insert(s.params.end(), {{"Preset File", path}, {"Join Borders", "1"}});
        return {s, 6.0f, 0.0f};
    }
    }
}

InProcessHost* host() {
    static std::unique_ptr<InProcessHost> h;
    static bool tried = false;
    if (!tried) {
        tried = true;
        h = std::make_unique<InProcessHost>();
        std::string why;
        if (!h->create(false, &why)) h.reset();
    }
    return h.get();
}

int rowOf(const fx::FxPlugin& p, const char* name) {
    for (int32_t r = 0; r < p.desc().paramCount; ++r)
        if (std::string(name) == p.desc().params[r].name) return r;
    return -1;
}

double seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

struct Samples {
    std::vector<double> ms;
    void add(double s) { ms.push_back(s * 1e3); }
    double worst() const { return ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()); }
    double mean() const {
        double t = 0.0;
        for (double x : ms) t += x;
        return ms.empty() ? 0.0 : t / double(ms.size());
    }
    // Nearest rank: the frame that 99 % of the frames do not exceed.
    double p99() const {
        if (ms.empty()) return 0.0;
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        const size_t rank = size_t(std::ceil(0.99 * double(s.size())));
        return s[std::min(s.size(), std::max<size_t>(rank, 1)) - 1];
    }
};

InProcessHost* prepared(benchmark::State& state, const AnimatedScene& a) {
    InProcessHost* h = host();
    if (!h) {
        state.SkipWithError("no GL context or the plugin did not build");
        return nullptr;
    }
    h->use();
    Scene s = a.scene;
    s.params.push_back({"Corner Radius", std::to_string(a.radius)});
    std::string why;
    if (!h->apply(s, &why)) {
        state.SkipWithError(why.c_str());
        return nullptr;
    }
    state.SetLabel(s.name);
    return h;
}

// One parameter on a sine: centre + amplitude * sin(2 pi rate t + phase), t in seconds.
struct Wave {
    const char* name;
    float centre, amplitude, rate, phase;
};

template <typename Apply>
void runFrames(benchmark::State& state, InProcessHost* h, Apply apply) {
    fx::SliceGeom& g = fx::BeadrunProbe::geometry(*h->beadrun());
    const fx::StageRuns before = g.stageRuns();
    Samples threadCpu, processCpu, wall;
    int64_t allocations = 0;
    for (auto _ : state) {
        fx::GlCallTally tally(true, h->viewport());
        for (int f = 0; f < kFrames; ++f) {
            apply(double(f) / 60.0);
            const int64_t a0 = fx::bench::threadAllocations();
            const double t0 = seconds(CLOCK_THREAD_CPUTIME_ID), p0 = seconds(CLOCK_PROCESS_CPUTIME_ID);
            const auto w0 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(h->frame());
            const auto w1 = std::chrono::steady_clock::now();
            threadCpu.add(seconds(CLOCK_THREAD_CPUTIME_ID) - t0);
            processCpu.add(seconds(CLOCK_PROCESS_CPUTIME_ID) - p0);
            wall.add(std::chrono::duration<double>(w1 - w0).count());
            allocations += fx::bench::threadAllocations() - a0;
        }
    }
    const double frames = double(threadCpu.ms.size());
    state.counters["worstCpuMs"] = threadCpu.worst();
    state.counters["p99CpuMs"] = threadCpu.p99();
    state.counters["meanCpuMs"] = threadCpu.mean();
    state.counters["worstProcMs"] = processCpu.worst();
    state.counters["p99ProcMs"] = processCpu.p99();
    state.counters["worstWallMs"] = wall.worst();
    state.counters["p99WallMs"] = wall.p99();
    state.counters["builds"] = double(g.stageRuns().build - before.build) / frames;
    state.counters["layouts"] = double(g.stageRuns().layout - before.layout) / frames;
    state.counters["edges"] = double(g.stageRuns().edges - before.edges) / frames;
    state.counters["allocs"] = double(allocations) / frames;
    state.counters["primitives"] = double(g.primitiveCount());
    // The plugin's GL objects after the sink's frames are not what it thinks: textures made there
    // carry the sink's names, uploads and deletes went nowhere, and a look that settled there has
    // a failed program. The next scene draws for real, so the plugin makes them all again.
    fx::GlCallTally::takeSinkNames();
    if (!h->restartGL()) state.SkipWithError("initGL failed after the frames");
}

void BM_Animated(benchmark::State& state) {
    const AnimatedScene a = sceneFor(state.range(0));
    InProcessHost* h = prepared(state, a);
    if (!h) return;
    fx::FxPlugin& p = *h->plugin();
    fx::BeadrunProbe::geometry(*h->beadrun()).setGridThreads(int32_t(state.range(1)));
    // Rates in Hz, none a multiple of another, so that the five meet in ever new combinations.
    const Wave waves[] = {
        {"Size", 10.0f, 6.0f, 0.53f, 0.0f},
        {"Glow Size", 14.0f, 12.0f, 0.37f, 1.0f},
        {"Spacing", 36.0f, 20.0f, 0.71f, 2.0f},
        {"Corner Radius", a.radius + 3.0f, 3.0f, 0.29f, 3.0f},
        {"Grid Gap", a.gap + 8.0f, 8.0f, 0.43f, 4.0f},
    };
    int rows[5];
    for (int i = 0; i < 5; ++i) rows[i] = rowOf(p, waves[i].name);
    runFrames(state, h, [&](double t) {
        for (int i = 0; i < 5; ++i) {
            const Wave& w = waves[i];
            p.setValue(rows[i], w.centre + w.amplitude * float(std::sin(2.0 * kPi * w.rate * t + w.phase)));
        }
    });
}

void BM_SpacingOnly(benchmark::State& state) {
    const AnimatedScene a = sceneFor(state.range(0));
    InProcessHost* h = prepared(state, a);
    if (!h) return;
    fx::FxPlugin& p = *h->plugin();
    const int row = rowOf(p, "Spacing");
    runFrames(state, h, [&](double t) {
        p.setValue(row, 36.0f + 20.0f * float(std::sin(2.0 * kPi * 0.71 * t + 2.0)));
    });
}

BENCHMARK(BM_Animated)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {1, 2}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpacingOnly)->DenseRange(0, 6)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
