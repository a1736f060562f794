// The worst settings: what a frame costs when a VJ turns the knobs to their ends, at 1920 x 1080 on
// llvmpipe, the effect linked in and driven through FF_PROCESS_OPENGL.
//
// Every scene runs on a fresh instance (its own context), in two states:
//   change    the frame right after the scene's layout, as every frame is while a reach follows an
//             LFO: the quads as the layout made them (clipping waits for the layout to hold). The
//             look's specialised program is already built (a reach that moves leaves the look as
//             it is; when the look itself changes, see the program benchmarks).
//   settled   the same scene once the quads are clipped, as a steady show draws it.
// For each: process CPU per frame (llvmpipe's rasteriser threads included), as a ratio to the
// plugin's own pass-through (the input copy) and to a minimal effect that copies the input and
// draws one plain band, both measured on fresh instances in the same run; the band draw's fragment
// shader invocations per owned pixel (samples a probe body writes where the ownership test answers
// true; a pixel drawn by two units counts twice); and the band cost per owned pixel next to the
// same look on the full frame.
//
//   build/bench/worst_case_bench                              every scene (about a quarter of an hour)
//   build/bench/worst_case_bench --benchmark_filter='/0$'     one scene by its index
//   scripts/worst-case.sh                                     builds, runs, prints the table
// Before any header that includes glcorearb.h without them: this program calls GL directly.
#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_scenes.h"
#include "bench/inprocess_host.h"
#include "bench/ownership_probe.h"
#include "effect/beadrun_params.h"
#include "gl/gl_program.h"
#include "shaders/band_vertex_glsl.h"
#include "shaders/edge_library.glsl.h"
#include "shaders/uniform_table.h"
#include "tests/support/beadrun_probe.h"


namespace {

using fx::bench::InProcessHost;
using fx::bench::Scene;
using Params = std::vector<std::pair<std::string, std::string>>;

// ---- scenes --------------------------------------------------------------------------------------

std::string example(const char* file) { return std::string(BEADRUN_EXAMPLES_DIR "/") + file; }
std::string fixture(const char* file) { return std::string(BEADRUN_FIXTURES_DIR "/advanced-output/") + file; }

Params grid(int cols, int rows, float gap) {
    return {{"Slices", "1"}, {"Grid Columns", std::to_string(cols)}, {"Grid Rows", std::to_string(rows)},
            {"Grid Gap", std::to_string(gap)}};
}

Params operator+(Params a, const Params& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Params kWideGlow = {{"Glow Size", "60"}};

// The sweep: the settings that make the bands reach far (glow, size, inset, line gap, radius) or the
// pattern fine (spacing), on every kind of outline set, and grids from 4 x 4 to 64 x 64 with and
// without a gap, all with the widest glow.
std::vector<Scene> sweepScenes() {
    const std::string lattice = fx::bench::benchTempDir() + "/worst-lattice.xml";
    fx::bench::writeLatticePreset(lattice, 16, 10, 48, 8);
    const Params fullFrame = {{"Slices", "2"}};
    std::vector<Scene> s = {
        {"64x64 grid, glow size 60", grid(64, 64, 0) + kWideGlow},
        {"16x16 grid, glow size 60, size 80, spacing 4, glow 3",
         grid(16, 16, 0) + kWideGlow + Params{{"Size", "80"}, {"Spacing", "4"}, {"Glow", "3"}}},
        {"8x8 grid, radius 300, glow size 60", grid(8, 8, 0) + kWideGlow + Params{{"Corner Radius", "300"}}},
        {"64x64 grid, size 80", grid(64, 64, 0) + Params{{"Size", "80"}}},
        {"full frame, Triple Dash, size 80, line gap 80, glow size 60, glow 3",
         fullFrame + kWideGlow +
             Params{{"Border", "Triple Dash"}, {"Size", "80"}, {"Line Gap", "80"}, {"Glow", "3"}}},
        {"four-screen example, glow size 60, size 80",
         Params{{"Slices", "0"}, {"Preset File", example("four-screen-stage.xml")}} + kWideGlow +
             Params{{"Size", "80"}}},
        {"building facade, joined, radius 40, glow size 60, size 40",
         Params{{"Slices", "0"}, {"Preset File", example("building-facade.xml")}, {"Join Borders", "1"},
                {"Corner Radius", "40"}, {"Size", "40"}} +
             kWideGlow},
        {"full frame, Triple Dots, inset 300, line gap 80",
         fullFrame + Params{{"Border", "Triple Dots"}, {"Inset", "300"}, {"Line Gap", "80"}}},
        {"8x8 grid, Triple Dash, inset 300, line gap 80",
         grid(8, 8, 0) + Params{{"Border", "Triple Dash"}, {"Inset", "300"}, {"Line Gap", "80"}}},
        {"full frame, radius 300, glow size 60", fullFrame + kWideGlow + Params{{"Corner Radius", "300"}}},
        {"16x16 grid, spacing 4", grid(16, 16, 0) + Params{{"Spacing", "4"}}},
        {"tall LED file, glow size 60",
         Params{{"Slices", "0"}, {"Preset File", fixture(fx::bench::kTallLedFixture)}} + kWideGlow},
        {"joined lattice 16x10, radius 6, glow size 60",
         Params{{"Slices", "0"}, {"Preset File", lattice}, {"Join Borders", "1"}, {"Corner Radius", "6"}} +
             kWideGlow},
        {"4x4 grid, glow size 60", grid(4, 4, 0) + kWideGlow},
        {"4x4 grid, gap 12, glow size 60", grid(4, 4, 12) + kWideGlow},
        {"16x16 grid, glow size 60", grid(16, 16, 0) + kWideGlow},
        {"16x16 grid, gap 12, glow size 60", grid(16, 16, 12) + kWideGlow},
        {"32x32 grid, glow size 60", grid(32, 32, 0) + kWideGlow},
        {"32x32 grid, gap 12, glow size 60", grid(32, 32, 12) + kWideGlow},
        {"64x64 grid, gap 12, glow size 60", grid(64, 64, 12) + kWideGlow},
    };
    for (Scene& scene : s) scene.params.push_back({"Frame Only", "0"});
    return s;
}

// The same look on the full frame: the scene without its slice source.
Scene fullFrameTwin(const Scene& scene) {
    Scene twin{"full frame twin of " + scene.name, {{"Slices", "2"}}};
    for (const auto& [name, value] : scene.params) {
        if (name == "Slices" || name == "Preset File" || name == "Join Borders" || name.rfind("Grid ", 0) == 0) {
            continue;
        }
        twin.params.push_back({name, value});
    }
    return twin;
}

// ---- the minimal effect --------------------------------------------------------------------------

// The cheapest effect that does what every border effect must: copy the input, then draw one plain
// band (24 px along the four edges of the frame) with a constant colour, blended. Its frame is the
// floor the ratios are read against.
const char* const kMinimalVertex = R"GLSL(#version 410 core
uniform vec2 uView;
void main() {
    // Four quads of two triangles, one per edge of the frame.
    const float w = 24.0;
    int q = gl_VertexID / 6, v = gl_VertexID % 6;
    vec2 c = vec2((v == 1 || v == 2 || v == 4) ? 1.0 : 0.0, (v == 2 || v == 4 || v == 5) ? 1.0 : 0.0);
    vec2 lo = q == 0 ? vec2(0.0) : q == 1 ? vec2(0.0, uView.y - w) : q == 2 ? vec2(0.0) : vec2(uView.x - w, 0.0);
    vec2 size = q < 2 ? vec2(uView.x, w) : vec2(w, uView.y);
    gl_Position = vec4((lo + c * size) / uView * 2.0 - 1.0, 0.0, 1.0);
}
)GLSL";

const char* const kMinimalBody = R"GLSL(
out vec4 oCol;
void main() { oCol = vec4(0.9, 0.2, 0.6, 1.0) * 0.8; }
)GLSL";

class MinimalBandEffect : public fx::FxPlugin {
public:
    MinimalBandEffect() : FxPlugin(fx::beadrunDesc()) {}
    bool effectBuild() override { return fx::buildProgram(band_, kMinimalBody, kMinimalVertex); }
    void effectRelease() override { band_.release(); }
    void effectRender(const fx::FxFrame& frame) override {
        copyPass(frame, 1.0f);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(band_.id);
        glUniform2f(band_.location(fx::kBandUniformNames, fx::kUView), float(fx::bench::kFrameW), float(fx::bench::kFrameH));
        glBindVertexArray(fullscreenVao());
        glDrawArrays(GL_TRIANGLES, 0, 24);
        glBindVertexArray(0);
        glDisable(GL_BLEND);
    }

private:
    fx::GlProgram band_;
};

// ---- measuring -----------------------------------------------------------------------------------

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

struct Measured {
    double cpuMs = 0.0;
    uint64_t invocations = 0;
};

// One frame, finished, with its process CPU and fragment shader invocations.
Measured measuredFrame(InProcessHost& h) {
    GLuint q = 0;
    glGenQueries(1, &q);
    h.finish();
    const double start = processCpuMs();
    glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, q);
    h.frame();
    glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
    h.finish();
    Measured m;
    m.cpuMs = processCpuMs() - start;
    glGetQueryObjectui64v(q, GL_QUERY_RESULT, &m.invocations);
    glDeleteQueries(1, &q);
    return m;
}

// The median of a few frames of a reference effect: cheap, so several.
Measured referenceFrame(std::unique_ptr<fx::FxPlugin> plugin, bool passThrough) {
    InProcessHost h;
    std::string why;
    const bool made = plugin ? h.create(std::move(plugin), &why) : h.create(passThrough, &why);
    if (!made) return {};
    h.frame();
    std::vector<Measured> runs;
    for (int i = 0; i < 7; ++i) runs.push_back(measuredFrame(h));
    std::sort(runs.begin(), runs.end(), [](const Measured& a, const Measured& b) { return a.cpuMs < b.cpuMs; });
    return runs[runs.size() / 2];
}

// Samples the band draw writes where the ownership test answers true.
uint64_t ownedPixels(InProcessHost& h) {
    const std::string body = std::string(fx::kEdgeLibrary.data()) + fx::bench::kOwnedProbeBody;
    fx::GlProgram probe;
    if (!fx::buildProgram(probe, body.c_str(), fx::kBandVertexGlsl)) return 0;
    GLuint q = 0;
    glGenQueries(1, &q);
    glBindFramebuffer(GL_FRAMEBUFFER, h.fbo());
    glViewport(0, 0, fx::bench::kFrameW, fx::bench::kFrameH);
    glUseProgram(probe.id);
    glUniform2f(probe.location(fx::kBandUniformNames, fx::kUView), float(fx::bench::kFrameW), float(fx::bench::kFrameH));
    glUniform1i(probe.location(fx::kBandUniformNames, fx::kUJoin), 0);
    glBeginQuery(GL_SAMPLES_PASSED, q);
    fx::BeadrunProbe::geometry(*h.beadrun()).drawBands(probe, 0, h.viewport4());
    glEndQuery(GL_SAMPLES_PASSED);
    uint64_t samples = 0;
    glGetQueryObjectui64v(q, GL_QUERY_RESULT, &samples);
    glDeleteQueries(1, &q);
    glUseProgram(0);
    probe.release();
    return samples;
}

struct References {
    Measured passThrough;
    Measured minimal;
};

const References& references() {
    static const References r = [] {
        References refs;
        refs.passThrough = referenceFrame(nullptr, true);
        refs.minimal = referenceFrame(std::make_unique<MinimalBandEffect>(), false);
        return refs;
    }();
    return r;
}

struct SceneRun {
    Measured change, settled;
    uint64_t owned = 0;
    std::string error;
};

// A fresh instance of the scene: the change frame, then the settled frame.
SceneRun runScene(const Scene& scene) {
    SceneRun run;
    InProcessHost h;
    if (!h.create(false, &run.error)) return run;
    // The look's program from the first frame: this measures the quads, not the program builds.
    fx::BeadrunProbe::programs(*h.beadrun()).setSettleFrames(1);
    if (!h.apply(scene, &run.error, 1)) return run;
    run.change = measuredFrame(h);
    run.owned = ownedPixels(h);
    fx::BeadrunProbe::geometry(*h.beadrun()).clipQuads();
    fx::BeadrunProbe::geometry(*h.beadrun()).uploadBands();
    run.settled = measuredFrame(h);
    return run;
}

void BM_WorstCase(benchmark::State& state) {
    static const std::vector<Scene> scenes = sweepScenes();
    const Scene& scene = scenes[size_t(state.range(0))];
    const References& refs = references();
    if (refs.passThrough.cpuMs <= 0.0 || refs.minimal.cpuMs <= 0.0) {
        state.SkipWithError("no GL context, or a reference effect did not draw");
        return;
    }
    SceneRun run, twin;
    for (auto _ : state) {
        run = runScene(scene);
        twin = runScene(fullFrameTwin(scene));
    }
    if (!run.error.empty() || !twin.error.empty()) {
        state.SkipWithError((run.error + twin.error).c_str());
        return;
    }
    state.SetLabel(scene.name);
    // The band draw's share: the frame less the input copy every frame starts with.
    const auto bandInv = [&](const Measured& m) {
        return double(m.invocations > refs.passThrough.invocations ? m.invocations - refs.passThrough.invocations : 0);
    };
    const auto perOwned = [](double v, uint64_t owned) { return v / double(owned ? owned : 1); };
    const auto bandNsPerOwned = [&](const Measured& m, uint64_t owned) {
        return perOwned(std::max(m.cpuMs - refs.passThrough.cpuMs, 0.0) * 1e6, owned);
    };
    state.counters["ownedPx"] = double(run.owned);
    state.counters["changeMs"] = run.change.cpuMs;
    state.counters["settledMs"] = run.settled.cpuMs;
    state.counters["passMs"] = refs.passThrough.cpuMs;
    state.counters["minimalMs"] = refs.minimal.cpuMs;
    state.counters["changeXPass"] = run.change.cpuMs / refs.passThrough.cpuMs;
    state.counters["settledXPass"] = run.settled.cpuMs / refs.passThrough.cpuMs;
    state.counters["changeXMinimal"] = run.change.cpuMs / refs.minimal.cpuMs;
    state.counters["settledXMinimal"] = run.settled.cpuMs / refs.minimal.cpuMs;
    state.counters["changeInvPerPx"] = perOwned(bandInv(run.change), run.owned);
    state.counters["settledInvPerPx"] = perOwned(bandInv(run.settled), run.owned);
    state.counters["changeNsPerPx"] = bandNsPerOwned(run.change, run.owned);
    state.counters["settledNsPerPx"] = bandNsPerOwned(run.settled, run.owned);
    state.counters["twinNsPerPx"] = bandNsPerOwned(twin.settled, twin.owned);
    const double twinNs = bandNsPerOwned(twin.settled, twin.owned);
    state.counters["changeXTwinPerPx"] = twinNs > 0.0 ? bandNsPerOwned(run.change, run.owned) / twinNs : 0.0;
}

BENCHMARK(BM_WorstCase)
    ->DenseRange(0, int(sweepScenes().size()) - 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
