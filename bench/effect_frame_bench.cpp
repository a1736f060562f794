// The effect's frame with the plugin linked in, on a headless llvmpipe context at 1920 x 1080.
//
// Steady state: one FF_PROCESS_OPENGL when nothing changed.
//   BM_SteadyFrameOwn     the plugin's own CPU work: every GL entry is a counting no-op (sink), so
//                         the time is the effect base, the geometry update that runs no stage, the
//                         uniforms and the draw call issue; counters give GL calls, bytes uploaded
//                         and heap allocations per frame. Target: a few microseconds, a few dozen
//                         calls, no upload.
//   BM_SteadyFrameDriver  the same frame with the real driver and a glFinish: the calling thread's
//                         CPU time (llvmpipe rasterises on its own threads) and the wall time.
//   BM_PassThrough*       the same two for the plugin's own pass-through (the effect base with an
//                         effect that does not build: one input copy per frame), the reference of
//                         the same run.
// Fragments: BM_Fragments counts fragment shader invocations (GL_ARB_pipeline_statistics_query)
// of the effect's band draw per owned border pixel (pixels for which the ownership test of the
// edge library answers true), next to a draw of simple bands (every primitive's own band, chord
// long, as wide as its reach, no ownership) and a full-screen pass over the same target.
// Invocation cost: BM_InvocationCost times the frame (process CPU, llvmpipe's threads included)
// with variants of the border fragment body that leave one part out (glow, palette, level, glyph
// shapes, the ownership loop), or keep only the ownership test, or nothing; the differences to the
// full body say what each part costs. The variants draw wrong pictures: they are measurements only.
// BM_SpecialisedCost does the same to the program specialised for the scene's look, the one the
// effect draws with.
// Before any header that includes glcorearb.h without them: this program calls GL directly.
#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/alloc_count.h"
#include "bench/bench_scenes.h"
#include "bench/inprocess_host.h"
#include "bench/ownership_probe.h"
#include "effect/beadrun_params.h"
#include "effect/border_styles.h"
#include "geometry/pattern_fit.h"
#include "geometry/pattern_layout.h"
#include "gl/gl_call_tally.h"
#include "gl/gl_program.h"
#include "shaders/band_vertex_glsl.h"
#include "shaders/border_fragment.h"
#include "shaders/edge_library.glsl.h"
#include "shaders/uniform_table.h"
#include "tests/support/beadrun_probe.h"


namespace {

using fx::bench::InProcessHost;
using fx::bench::Scene;

// One effect host and one pass-through host for the whole run: contexts and programs are built
// once, scenes are switched by parameters.
InProcessHost* host(bool passThrough) {
    static std::map<bool, std::unique_ptr<InProcessHost>> hosts;
    auto& h = hosts[passThrough];
    if (!h) {
        h = std::make_unique<InProcessHost>();
        std::string why;
        if (!h->create(passThrough, &why)) {
            h.reset();
            return nullptr;
        }
    }
    return h.get();
}

Scene sceneFor(int64_t index) {
    switch (index) {
    case 0: return fx::bench::fullFrameScene();
    case 1: return fx::bench::grid8x8Scene();
    case 2: return fx::bench::realPresetScene();
    case 3: return fx::bench::complexUnitScene();
    default: return fx::bench::heavyStyleScene();
    }
}

InProcessHost* prepared(benchmark::State& state, bool passThrough, const Scene* scene) {
    InProcessHost* h = host(passThrough);
    if (!h) {
        state.SkipWithError("no GL context or the plugin did not build");
        return nullptr;
    }
    h->use();
    std::string why;
    // Enough frames for the look to settle and get its own program from the driver: a program
    // built inside a sink's frames would fail, and the steady frames would not be steady.
    if (scene && !h->apply(*scene, &why, fx::ProgramCache::kSettleFrames + 2)) {
        state.SkipWithError(why.c_str());
        return nullptr;
    }
    if (scene) state.SetLabel(scene->name);
    // The quads as a steady show draws them: clipping, which the frames after a layout spread
    // over many frames, gone through the whole layout.
    if (scene && h->beadrun()) {
        fx::BeadrunProbe::geometry(*h->beadrun()).clipQuads();
        fx::BeadrunProbe::geometry(*h->beadrun()).uploadBands();
    }
    return h;
}

// A steady frame makes no GL object. One made inside the sink carries a name the driver never gave,
// and the benchmarks after this one draw with the same instance for real: the plugin makes its GL
// objects again, and the figures of this one are not of steady frames.
void madeNothingInTheSink(benchmark::State& state, InProcessHost& h) {
    if (!fx::GlCallTally::takeSinkNames()) return;
    h.restartGL();
    state.SkipWithError("a steady frame made GL objects");
}

void tallyCounters(benchmark::State& state, const fx::GlCallTally& tally, int64_t allocations) {
    const double frames = double(state.iterations());
    state.counters["glCalls"] = double(tally.total()) / frames;
    state.counters["uploadB"] = double(tally.uploadBytes()) / frames;
    state.counters["allocs"] = double(allocations) / frames;
    state.counters["uniforms"] =
        double(tally.count("glUniform1i") + tally.count("glUniform1f") + tally.count("glUniform2f") +
               tally.count("glUniform4f") + tally.count("glUniform4fv")) / frames;
}

void steadyOwn(benchmark::State& state, bool passThrough) {
    const Scene scene = sceneFor(state.range(0));
    InProcessHost* h = prepared(state, passThrough, passThrough ? nullptr : &scene);
    if (!h) return;
    {
        fx::GlCallTally tally(true, h->viewport());
        const int64_t before = fx::bench::threadAllocations();
        for (auto _ : state) benchmark::DoNotOptimize(h->frame());
        tallyCounters(state, tally, fx::bench::threadAllocations() - before);
    }
    madeNothingInTheSink(state, *h);
}

void steadyDriver(benchmark::State& state, bool passThrough) {
    const Scene scene = sceneFor(state.range(0));
    InProcessHost* h = prepared(state, passThrough, passThrough ? nullptr : &scene);
    if (!h) return;
    fx::GlCallTally tally(false, h->viewport());
    const int64_t before = fx::bench::threadAllocations();
    for (auto _ : state) {
        benchmark::DoNotOptimize(h->frame());
        h->finish();
    }
    tallyCounters(state, tally, fx::bench::threadAllocations() - before);
}

void BM_SteadyFrameOwn(benchmark::State& state) { steadyOwn(state, false); }
void BM_PassThroughOwn(benchmark::State& state) { steadyOwn(state, true); }
void BM_SteadyFrameDriver(benchmark::State& state) { steadyDriver(state, false); }
void BM_PassThroughDriver(benchmark::State& state) { steadyDriver(state, true); }

// Which entries a steady frame of the default style calls, per frame (the counters are GL names).
void BM_SteadyFrameCallsByEntry(benchmark::State& state) {
    const Scene scene = fx::bench::fullFrameScene();
    InProcessHost* h = prepared(state, false, &scene);
    if (!h) return;
    {
        fx::GlCallTally tally(true, h->viewport());
        for (auto _ : state) benchmark::DoNotOptimize(h->frame());
        tally.forEachCalled([&](const char* name, int64_t calls) {
            state.counters[name] = double(calls) / double(state.iterations());
        });
    }
    madeNothingInTheSink(state, *h);
}

BENCHMARK(BM_SteadyFrameCallsByEntry)->Iterations(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PassThroughOwn)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SteadyFrameOwn)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PassThroughDriver)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SteadyFrameDriver)->Arg(0)->Unit(benchmark::kMicrosecond);

// ---- fragments -------------------------------------------------------------------------------------

using fx::bench::kOwnedProbeBody;

const char* const kPlainVertex = R"GLSL(#version 410 core
layout(location = 0) in vec2 iP;
uniform vec2 uView;
void main() {
    // Without vertices, a triangle that covers the whole viewport.
    vec2 p = uView.x > 0.0 ? iP / uView * 2.0 - 1.0 : vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
    gl_Position = vec4(p, 0.0, 1.0);
}
)GLSL";

const char* const kPlainBody = R"GLSL(
out vec4 oCol;
void main() { oCol = vec4(1.0); }
)GLSL";

struct Counted {
    uint64_t invocations = 0;
    uint64_t samples = 0;
};

template <typename Draw>
Counted count(Draw draw) {
    GLuint q[2];
    glGenQueries(2, q);
    glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, q[0]);
    glBeginQuery(GL_SAMPLES_PASSED, q[1]);
    draw();
    glEndQuery(GL_SAMPLES_PASSED);
    glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
    Counted c;
    glGetQueryObjectui64v(q[0], GL_QUERY_RESULT, &c.invocations);
    glGetQueryObjectui64v(q[1], GL_QUERY_RESULT, &c.samples);
    glDeleteQueries(2, q);
    return c;
}

void BM_Fragments(benchmark::State& state) {
    Scene scene = sceneFor(state.range(0));
    // Cleared instead of copied: the band draw is the frame's only draw.
    scene.params.push_back({"Frame Only", "1"});
    InProcessHost* h = prepared(state, false, &scene);
    if (!h) return;
    static fx::GlProgram owned, plain;
    if (owned.id == 0) {
        std::string log;
        const std::string body = std::string(fx::kEdgeLibrary.data()) + kOwnedProbeBody;
        if (!fx::buildProgram(owned, body.c_str(), fx::kBandVertexGlsl, &log) ||
            !fx::buildProgram(plain, kPlainBody, kPlainVertex, &log)) {
            state.SkipWithError(("probe programs: " + log).c_str());
            return;
        }
    }
    fx::SliceGeom& g = fx::BeadrunProbe::geometry(*h->beadrun());

    // Simple bands: every primitive's quad from a to b (no reach beyond its ends), as wide as the
    // effect's band reaches (its quad box before any grid, arc trim or clipping shrank it), in one draw
    // without ownership.
    const float ri = g.cache().keyed().reachIn, ro = g.cache().keyed().reachOut;
    std::vector<float> corners;
    for (size_t k = 0; k < g.layout().quadBoxes().size() && k < g.built().primitives().size(); ++k) {
        const fx::EdgePrim& pk = g.built().primitives()[k];
        const std::vector<fx::UnitInfo>& units = g.built().units();
        const fx::UnitInfo* unit = (pk.unit >= 0 && size_t(pk.unit) < units.size()) ? &units[size_t(pk.unit)] : nullptr;
        const fx::QuadBox q = fx::quadBoxOf(pk, fx::bandReach(pk, unit, ri, ro), ro);
        if (q.y1 <= q.y0) continue;
        const fx::Vec2 a = g.built().primitives()[k].a, b = g.built().primitives()[k].b;
        const fx::Vec2 e = b - a;
        const float l = std::max(fx::length(e), 1e-4f);
        const fx::Vec2 d{e.x / l, e.y / l}, n{-d.y, d.x};
        const fx::Vec2 p[4] = {a + n * q.y0, b + n * q.y0, a + n * q.y1, b + n * q.y1};
        for (int i : {0, 1, 2, 2, 1, 3}) {
            corners.push_back(p[i].x);
            corners.push_back(p[i].y);
        }
    }
    GLuint vao = 0, vbo = 0;
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(corners.size() * sizeof(float)), corners.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    const float w = float(fx::bench::kFrameW), hgt = float(fx::bench::kFrameH);
    Counted effect, own, simple, full;
    for (auto _ : state) {
        effect = count([&] { h->frame(); });
        glBindFramebuffer(GL_FRAMEBUFFER, h->fbo());
        glViewport(0, 0, fx::bench::kFrameW, fx::bench::kFrameH);
        glUseProgram(owned.id);
        glUniform2f(owned.location(fx::kBandUniformNames, fx::kUView), w, hgt);
        glUniform1i(owned.location(fx::kBandUniformNames, fx::kUJoin), 0);
        const int32_t viewport[4] = {0, 0, fx::bench::kFrameW, fx::bench::kFrameH};
        own = count([&] { g.drawBands(owned, 0, viewport); });
        glUseProgram(plain.id);
        glUniform2f(plain.location(fx::kBandUniformNames, fx::kUView), w, hgt);
        glBindVertexArray(vao);
        simple = count([&] { glDrawArrays(GL_TRIANGLES, 0, GLsizei(corners.size() / 2)); });
        glUniform2f(plain.location(fx::kBandUniformNames, fx::kUView), 0.0f, 0.0f);
        full = count([&] { glDrawArrays(GL_TRIANGLES, 0, 3); });
        glBindVertexArray(0);
        glUseProgram(0);
    }
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);

    const double ownedPx = double(own.samples ? own.samples : 1);
    state.counters["primitives"] = double(g.primitiveCount());
    state.counters["ownedPx"] = double(own.samples);
    state.counters["effectInv"] = double(effect.invocations);
    state.counters["effectPerPx"] = double(effect.invocations) / ownedPx;
    state.counters["ownTestInv"] = double(own.invocations);
    state.counters["simplePerPx"] = double(simple.invocations) / ownedPx;
    state.counters["simplePx"] = double(simple.samples);
    state.counters["fullPerPx"] = double(full.invocations) / ownedPx;
    state.counters["effectOverSimple"] = double(effect.invocations) / double(simple.invocations ? simple.invocations : 1);
}
BENCHMARK(BM_Fragments)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- cost of one invocation ------------------------------------------------------------------------

struct BodyVariant {
    const char* name;
    // Text replaced in the border fragment body, every occurrence; a text that is not there skips the
    // variant, so that an edit of the shader cannot silently turn it into the full body.
    std::vector<std::pair<const char*, const char*>> edits;
    const char* wholeBody;  // when set, the body instead of the edited one
};

const char* const kNothingBody = R"GLSL(
out vec4 oCol;
void main() { oCol = vec4(0.0); }
)GLSL";

const std::vector<BodyVariant>& bodyVariants() {
    static const std::vector<BodyVariant> v = {
        {"full", {}, nullptr},
        {"no glow",
         {{"g = fxBandGlow(e, D - hh, D + hh, uOut.y);", "g = 0.0;"},
          {"g = fxDashGlow(e, D - r, D + r, ph, 0.5 * w, uOut.y);", "g = 0.0;"},
          {"g = max(fxG(max(sd, 0.0), uOut.y), 0.45 * fxBandGlow(e, D - r, D + r, uOut.y));", "g = 0.0;"},
          {"g = fxG(max(sd, 0.0), uOut.y) * lv * fade;", "g = 0.0;"}},
         nullptr},
        {"no palette", {{"palette((cell + 0.5) / N + s, cell, e.side, P.w)", "vec3(0.5)"}}, nullptr},
        {"no level", {{"lv = level(cell, i, e.unit, N, mode, flags);", "lv = 1.0;"}}, nullptr},
        {"no glyph",
         {{"sd = glyph(id, q, max(0.5 * w * px, 0.5), r, cell, fade);", "sd = length(q) - r; fade = 1.0;"},
          {"sd = glyph(id, vec2(x, y), hx, r, cell, fade);", "sd = length(vec2(x, y)) - r; fade = 1.0;"}},
         nullptr},
        {"no neighbour loop", {{"int count = min(cnt, 32);", "int count = 0;"}}, nullptr},
        {"ownership only", {}, kOwnedProbeBody},
        {"nothing", {}, kNothingBody},
        {"specialised (as drawn)", {}, nullptr},
    };
    return v;
}

bool variantBody(const BodyVariant& v, std::string* body) {
    if (v.wholeBody) {
        *body = std::string(v.wholeBody == kNothingBody ? "" : fx::kEdgeLibrary.data()) + v.wholeBody;
        return true;
    }
    *body = fx::borderFragmentBody();
    for (const auto& [from, to] : v.edits) {
        const std::string f = from;
        size_t at = body->find(f);
        if (at == std::string::npos) return false;
        while (at != std::string::npos) {
            body->replace(at, f.size(), to);
            at = body->find(f, at + std::string(to).size());
        }
    }
    return true;
}

// Args: scene (sceneFor), variant (bodyVariants).
void BM_InvocationCost(benchmark::State& state) {
    Scene scene = sceneFor(state.range(0));
    scene.params.push_back({"Frame Only", "1"});
    InProcessHost* h = prepared(state, false, &scene);
    if (!h) return;
    const BodyVariant& v = bodyVariants()[size_t(state.range(1))];
    if (std::string(v.name).rfind("specialised", 0) == 0) {
        // The program the effect draws with: specialised for the scene's style.
        fx::BeadrunProbe::programs(*h->beadrun()).setSpecialise(true);
        fx::BeadrunProbe::programs(*h->beadrun()).setSettleFrames(1);
        h->frame();
        h->finish();
        for (auto _ : state) {
            h->frame();
            h->finish();
        }
        state.SetLabel(scene.name + ": " + v.name);
        return;
    }
    // The variants replace the general program, which draws only while specialising is off.
    fx::BeadrunProbe::programs(*h->beadrun()).setSpecialise(false);
    std::string body, log;
    fx::GlProgram variant;
    if (!variantBody(v, &body)) {
        state.SkipWithError("the variant's text is not in the body");
        return;
    }
    if (!fx::buildProgram(variant, body.c_str(), fx::kBandVertexGlsl, &log)) {
        state.SkipWithError(("variant program: " + log).c_str());
        return;
    }
    std::swap(variant, fx::BeadrunProbe::programs(*h->beadrun()).general());
    h->frame();
    h->finish();
    for (auto _ : state) {
        h->frame();
        h->finish();
    }
    std::swap(variant, fx::BeadrunProbe::programs(*h->beadrun()).general());
    variant.release();
    fx::BeadrunProbe::programs(*h->beadrun()).setSpecialise(true);
    state.SetLabel(scene.name + ": " + v.name);
}
BENCHMARK(BM_InvocationCost)
    ->ArgsProduct({{0, 4}, {0, 1, 2, 3, 4, 5, 6, 7, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The same breakdown for the program the effect draws with: the body specialised for the scene's
// look, with the same parts left out. Args: scene (sceneFor), variant (bodyVariants, 0 to 4).
void BM_SpecialisedCost(benchmark::State& state) {
    Scene scene = sceneFor(state.range(0));
    scene.params.push_back({"Frame Only", "1"});
    InProcessHost* h = prepared(state, false, &scene);
    if (!h) return;
    fx::Beadrun* fx = h->beadrun();
    fx::BeadrunProbe::programs(*fx).setSpecialise(true);
    fx::BeadrunProbe::programs(*fx).setSettleFrames(1);
    h->frame();
    h->finish();
    // The program that frame drew with is the one used last.
    const fx::ProgramCache::Slot* drawn = nullptr;
    for (const auto& sp : fx::BeadrunProbe::programs(*fx).slots())
        if (sp.key.style >= 0 && !sp.failed() && (!drawn || sp.lastUse > drawn->lastUse)) drawn = &sp;
    if (!drawn) {
        state.SkipWithError("no specialised program was built");
        return;
    }
    const BodyVariant& v = bodyVariants()[size_t(state.range(1))];
    std::string body = fx::borderFragmentBodyFor(fx::ProgramCache::specialisationOf(drawn->key));
    for (const auto& [from, to] : v.edits) {
        const std::string f = from;
        size_t at = body.find(f);
        // A part the look does not have (no line of that glow form) is simply not there.
        while (at != std::string::npos) {
            body.replace(at, f.size(), to);
            at = body.find(f, at + std::string(to).size());
        }
    }
    std::string log;
    fx::GlProgram variant;
    if (!fx::buildProgram(variant, body.c_str(), fx::kBandVertexGlsl, &log)) {
        state.SkipWithError(("variant program: " + log).c_str());
        return;
    }
    std::swap(variant, drawn->shelved->program);
    h->frame();
    h->finish();
    for (auto _ : state) {
        h->frame();
        h->finish();
    }
    std::swap(variant, drawn->shelved->program);
    variant.release();
    state.SetLabel(scene.name + ": specialised, " + v.name);
}
BENCHMARK(BM_SpecialisedCost)
    ->ArgsProduct({{0, 4}, {0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// Building the border program: the general one (Arg -1) or the one specialised for a style (Arg:
// style number, glow on), what the first frame of a newly chosen style pays once.
void BM_ProgramBuild(benchmark::State& state) {
    InProcessHost* h = prepared(state, false, nullptr);
    if (!h) return;
    const int style = int(state.range(0));
    std::string body;
    if (style >= 0) {
        const fx::BorderStyle& st = fx::kBorderStyles[style];
        fx::BorderSpecialisation look{};
        look.rowCount = st.rowCount;
        for (int i = 0; i < st.rowCount; ++i) {
            for (int j = 0; j < 4; ++j) look.glyphIds[i][j] = float(st.rows[i].glyph[j]);
        }
        look.flags = st.flags;
        look.glowOn = true;
        body = fx::borderFragmentBodyFor(look);
        state.SetLabel(st.name);
    } else {
        body = fx::borderFragmentBody();
        state.SetLabel("general");
    }
    for (auto _ : state) {
        fx::GlProgram p;
        std::string log;
        if (!fx::buildProgram(p, body.c_str(), fx::kBandVertexGlsl, &log)) {
            state.SkipWithError(log.c_str());
            return;
        }
        // Linking may defer code generation to the first draw: one draw of nothing.
        glUseProgram(p.id);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 0);
        h->finish();
        glUseProgram(0);
        p.release();
    }
}
// Frames that switch the style every time, over more styles than the effect keeps programs for,
// so that each frame builds a specialised program (Arg 1), next to the same frames drawn by the
// general program (Arg 0): the difference is what a style change costs its first frame.
void BM_StyleSwitchFrame(benchmark::State& state) {
    Scene scene = sceneFor(0);
    scene.params.push_back({"Frame Only", "1"});
    InProcessHost* h = prepared(state, false, &scene);
    if (!h) return;
    fx::BeadrunProbe::programs(*h->beadrun()).setSpecialise(state.range(0) != 0);
    // Every switch builds at once, as a look that had settled would.
    fx::BeadrunProbe::programs(*h->beadrun()).setSettleFrames(1);
    int i = 0;
    for (auto _ : state) {
        h->plugin()->setValue(fx::kRowBorder, float(40 + (i++ % 16)));
        h->frame();
        h->finish();
    }
    fx::BeadrunProbe::programs(*h->beadrun()).setSpecialise(true);
    state.SetLabel(state.range(0) ? "specialised, each frame a new program" : "general program");
}
BENCHMARK(BM_StyleSwitchFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

BENCHMARK(BM_ProgramBuild)->Arg(-1)->Arg(8)->Arg(58)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
