// Frame time of the real plugin file (Beadrun.so) driven by fxhost like a VJ host, at 1920 x 1080
// on llvmpipe, divided by the time of the plugin's own pass-through copy measured in the same run
// on the same context and host framebuffer (the effect base with an effect that does not build,
// linked into this program: it draws exactly the copy every Beadrun frame starts with).
//
// Each iteration is one FF_PROCESS_OPENGL and a glFinish. Two clocks: wall time (noisy on a shared
// machine) and the CPU time of the whole process, which adds up llvmpipe's rasteriser threads and
// so measures the work itself; the ratios of both are given.
// Before any header that includes glcorearb.h without them: this program calls GL directly.
#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_scenes.h"
#include "effect/beadrun_params.h"
#include "effect/border_styles.h"
#include "host/frame_driver.h"
#include "host/image.h"
#include "plugin/fx_plugin.h"

namespace {

using fx::bench::kFrameH;
using fx::bench::kFrameW;

constexpr const char* kPluginFile = BEADRUN_BINARY_DIR "/Beadrun.so";

// BEADRUN_PLUGIN names another build of the plugin (an older commit's, for before and after
// from one run of this program); the pass-through reference stays this build's.
std::string pluginFile() {
    const char* other = std::getenv("BEADRUN_PLUGIN");
    return other && *other ? std::string(other) : std::string(kPluginFile);
}

class PassThroughEffect : public fx::FxPlugin {
public:
    PassThroughEffect() : FxPlugin(fx::beadrunDesc()) {}
    bool effectBuild() override { return false; }
    void effectRelease() override {}
    void effectRender(const fx::FxFrame&) override {}
};

struct Rig {
    fx::host::FrameDriver driver;
    std::unique_ptr<PassThroughEffect> passThrough;
    GLuint input = 0;
    GLuint hostFbo = 0;
    fx::FFGLTextureStruct inputInfo{};
    fx::FFGLTextureStruct* inputs[1] = {&inputInfo};
    double seconds = 10.0;
    std::string error;

    bool create() {
        if (!driver.load(pluginFile(), true, &error)) return false;
        if (!driver.instantiate(kFrameW, kFrameH, &error)) return false;
        const fx::host::Image card = fx::host::makeTestCard(kFrameW, kFrameH);
        if (!driver.setInput(card)) {
            error = "no input";
            return false;
        }
        driver.setCheckState(false);
        driver.frame(seconds, 120.0f, 0.0f);
        GLint fbo = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fbo);
        hostFbo = GLuint(fbo);
        // The pass-through reads an input of the same size and format as the driver's.
        glGenTextures(1, &input);
        glBindTexture(GL_TEXTURE_2D, input);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kFrameW, kFrameH, 0, GL_RGBA, GL_UNSIGNED_BYTE, card.rgba.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        inputInfo = fx::FFGLTextureStruct{uint32_t(kFrameW), uint32_t(kFrameH), uint32_t(kFrameW), uint32_t(kFrameH), input};
        passThrough = std::make_unique<PassThroughEffect>();
        const fx::FFGLViewportStruct vp{0, 0, uint32_t(kFrameW), uint32_t(kFrameH)};
        if (passThrough->initGL(&vp) != fx::FF_SUCCESS) {
            error = "the pass-through did not initialise";
            return false;
        }
        return true;
    }

    void effectFrame() {
        seconds += 1.0 / 60.0;
        driver.frame(seconds, 120.0f, 0.0f);
        glFinish();
    }

    void passThroughFrame() {
        glBindFramebuffer(GL_FRAMEBUFFER, hostFbo);
        glViewport(0, 0, kFrameW, kFrameH);
        const fx::ProcessOpenGLStruct process{1, inputs, hostFbo};
        passThrough->processOpenGL(&process);
        glFinish();
    }
};

std::unique_ptr<Rig> theRig;

// Before exit, in order: the pass-through's GL objects while the context exists, then the driver
// (instance, library, context). Left to static destruction, the context could go first.
void tearDown() {
    if (!theRig) return;
    if (theRig->passThrough) theRig->passThrough->deInitGL();
    theRig->passThrough.reset();
    theRig.reset();
}

Rig* rig(benchmark::State& state) {
    std::unique_ptr<Rig>& r = theRig;
    static bool tried = false;
    if (!tried) {
        tried = true;
        r = std::make_unique<Rig>();
        if (!r->create()) {
            static std::string why;
            why = r->error;
            r.reset();
            state.SkipWithError(why.c_str());
            return nullptr;
        }
    }
    if (!r) state.SkipWithError("no plugin rig");
    return r.get();
}

// Back to the parameter defaults, then the scene's own values.
bool applyScene(Rig& r, const fx::bench::Scene& scene, benchmark::State& state) {
    for (const fx::host::HostParamReport& p : r.driver.report().params) {
        if (p.type == fx::FF_TYPE_TEXT || p.type == fx::FF_TYPE_FILE) {
            r.driver.setText(p.name, p.defaultText);
        } else if (p.type != fx::FF_TYPE_EVENT) {
            r.driver.setValue(p.name, p.defaultValue);
        }
    }
    for (const auto& [name, value] : scene.params) {
        std::string why;
        if (!r.driver.setFromText(name + "=" + value, &why)) {
            state.SkipWithError(why.c_str());
            return false;
        }
    }
    // The first frames run the changed stages and let a preset file load; after eight frames of
    // the same look the effect draws with its specialised program and starts clipping the quads
    // of the layout, which it finishes within the scene's settle frames (docs/performance.md).
    for (int i = 0; i < scene.settleFrames; ++i) r.effectFrame();
    state.SetLabel(scene.name);
    return true;
}

void BM_PassThroughCopy(benchmark::State& state) {
    Rig* r = rig(state);
    if (!r) return;
    r->passThroughFrame();
    for (auto _ : state) r->passThroughFrame();
}

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// After the scene's frames, as many pass-through frames (at least three): the counters give both
// process CPU times and their ratio, so that a load that changes during a long run (the machine
// is shared) moves the reference with the scene instead of making the ratios of early and late
// scenes disagree.
void frameOf(benchmark::State& state, const fx::bench::Scene& scene) {
    Rig* r = rig(state);
    if (!r || !applyScene(*r, scene, state)) return;
    int64_t frames = 0;
    const double start = processCpuMs();
    for (auto _ : state) {
        r->effectFrame();
        ++frames;
    }
    const double effectMs = (processCpuMs() - start) / double(std::max<int64_t>(frames, 1));
    const int64_t references = std::max<int64_t>(frames, 3);
    r->passThroughFrame();
    const double refStart = processCpuMs();
    for (int64_t i = 0; i < references; ++i) r->passThroughFrame();
    const double passMs = (processCpuMs() - refStart) / double(references);
    state.counters["cpuMs"] = effectMs;
    state.counters["passCpuMs"] = passMs;
    state.counters["xPass"] = passMs > 0.0 ? effectMs / passMs : 0.0;
}

// The scenes of the frame-time table (bench_scenes.h), one benchmark each (Arg: index). Each is
// read as its time divided by BM_PassThroughCopy of the same run.
void BM_EffectFrame(benchmark::State& state) {
    static const std::vector<fx::bench::Scene> scenes = fx::bench::frameTimeScenes();
    frameOf(state, scenes[size_t(state.range(0))]);
}

BENCHMARK(BM_PassThroughCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_EffectFrame)
    ->DenseRange(0, int(fx::bench::frameTimeScenes().size()) - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    tearDown();
    benchmark::Shutdown();
    return 0;
}
