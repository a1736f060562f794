// A show on the real plugin file (Beadrun.so through plugMain): for each scene of the frame
// benchmark and each real Advanced Output file, a few hundred frames in which the knobs move as a
// VJ moves them, first with one instance, then with four drawn in turn per host frame on one
// context (a layer stack). What it reports is what a host's render thread feels during a show:
// the CPU of each plugin call (median, 99th percentile, worst), per host frame with four, and the
// time the plugin spends compiling and linking programs on that thread.
//
// Knobs: "Glow Size", "Size", "Inset" and "Corner Radius" follow sine LFOs of different rates over
// the ranges a VJ sweeps; "Border", "Colour" and "Animation" change on cues every 1 to 2 s of frame
// time, going back to looks seen before and on to new ones; "Reload Slices" is pressed now and then.
// The dense grids run with one instance only (isDenseGrid).
// The frame clock is the host's (60 fps); the work is timed on CPU clocks, not against it.
//
// Clocks: CLOCK_THREAD_CPUTIME_ID around each instance's frame (its time, beat, parameters and
// FF_PROCESS_OPENGL) is the render thread's own work. llvmpipe rasterises on threads of its own,
// partly after the call returns, so the process CPU is given per call (what ran anywhere in the
// process during the call) and per host frame up to its glFinish (all of the frame's work).
// Program builds are timed by the GL census's hook on the plugin's own GL lookup
// (host/plugin_gl_census.h): the plugin is not changed for it.
//
// Flags besides Google Benchmark's: --frames=N (measured host frames per scene, default 240),
// --size=WxH (default 320x180), --trace-slow-calls (each call over 16.7 ms, on stderr).
// BEADRUN_PLUGIN names another build of the plugin (an older commit's, for before and after).
#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_scenes.h"
#include "ffgl/ffgl_abi.h"
#include "host/egl_context.h"
#include "host/gl_state_check.h"
#include "host/global_query.h"
#include "host/host_framebuffer.h"
#include "host/image.h"
#include "host/input_texture.h"
#include "host/plugin_gl_census.h"
#include "host/plugin_library.h"

namespace {

using namespace fx;

constexpr const char* kPluginFile = BEADRUN_BINARY_DIR "/Beadrun.so";

// A sixth of 1080p on each side. llvmpipe shades on the CPU, and a dense grid with glow shades the
// frame tens of times over, so at 1080p one scene of this show takes minutes on two cores. The
// knobs in pixels are scaled with the frame (kLfos), so the geometry, the pattern layout and the
// program builds on the render thread are those of the same show at 1080p; only the shading shrinks.
int gWidth = 320;
int gHeight = 180;
// The LFO ranges below are for a 1080p output.
constexpr double kLfoFrameHeight = 1080.0;
// Four seconds of show at 60 fps: four looks, the first of them seen again, and each LFO through at
// least a quarter of its cycle.
int gFrames = 240;
constexpr double kFps = 60.0;
// --trace-slow-calls: every call over a 60 fps frame's budget is printed with its frame and instance.
bool gTraceSlowCalls = false;
constexpr double kFrameBudgetMs = 1000.0 / kFps;
constexpr float kBpm = 128.0f;
// Instances of the layer stack: a VJ's deck of a few clips with the effect on each.
constexpr int kStackInstances = 4;

// Sine LFOs: name, low and high end of the sweep (the plugin's declared units, px of a 1080p
// output, scaled to the frame), rate in Hz and starting phase in cycles. The rates are unrelated so that the four never line up; the ranges
// are what a VJ rides during a set, not the ends of the knobs (bench/worst_case_bench.cpp has those).
struct Lfo {
    const char* name;
    float low, high, hz, phase;
};
constexpr Lfo kLfos[] = {
    {"Glow Size", 4.0f, 20.0f, 0.23f, 0.0f},
    {"Size", 6.0f, 16.0f, 0.37f, 0.25f},
    {"Inset", 0.0f, 12.0f, 0.11f, 0.5f},
    // Kept off 0: rounded corners through the show, so that the sweep is a change of reach only.
    {"Corner Radius", 1.0f, 20.0f, 0.07f, 0.75f},
};

// Looks the cues switch between: "Border" (style index), "Colour" (palette), "Animation".
struct Look {
    int border, colour, animation;
};
constexpr Look kLooks[] = {{8, 0, 0}, {21, 3, 1}, {40, 7, 4}, {8, 5, 5}, {58, 1, 2}, {30, 10, 6}, {63, 2, 3}};
constexpr int kLookCount = int(sizeof(kLooks) / sizeof(kLooks[0]));
// The order of the cues: the first look again after two others, new looks in between.
constexpr int kCueOrder[] = {0, 1, 2, 0, 3, 1, 4, 2, 5, 0, 6, 3};
constexpr int kCueCount = int(sizeof(kCueOrder) / sizeof(kCueOrder[0]));
// Frames between cues at 60 fps: 1, 1.5, 1, 1.25 and 2 s in turn.
constexpr int kCueFrames[] = {60, 90, 60, 75, 120};
constexpr int kCueGapCount = int(sizeof(kCueFrames) / sizeof(kCueFrames[0]));
// "Reload Slices" every 2.5 s: a VJ who re-saved the Advanced Output and wants it now.
constexpr int kReloadEvery = 150;
// Instance n of the stack runs the same cue list, n cue offsets and a third of a second later.
constexpr int kStackFrameOffset = 20;

double clockMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// The calling thread's kernel time and minor page faults, for the slow-call trace: a first touch of
// fresh memory is a fault, and costs the thread system time. The kernel splits a thread's time into
// user and system by timer ticks, so a call with a few ms of system time may show none.
struct ThreadUsage {
    double systemMs = 0.0;
    long minorFaults = 0;
};
ThreadUsage threadUsage() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return {double(u.ru_stime.tv_sec) * 1e3 + double(u.ru_stime.tv_usec) * 1e-3, u.ru_minflt};
}

std::string pluginFile() {
    const char* other = std::getenv("BEADRUN_PLUGIN");
    return other && *other ? std::string(other) : std::string(kPluginFile);
}

struct Stats {
    double median = 0.0, p99 = 0.0, worst = 0.0;
};

Stats statsOf(std::vector<double> v) {
    Stats s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    s.median = v[v.size() / 2];
    s.p99 = v[size_t(std::ceil(0.99 * double(v.size()))) - 1];
    s.worst = v.back();
    return s;
}

// The process: one context, the plugin file opened once with its census, the global queries.
struct Show {
    host::EglContext context;
    host::PluginLibrary lib;
    host::GlobalReport report;
    std::string error;

    bool create() {
        if (!context.create(&error)) return false;
        const std::string path = pluginFile();
        if (!lib.open(path, &error)) return false;
        if (!host::installGlCensus(path, &error)) return false;
        report = host::queryGlobal(lib, true);
        if (!report.ok) {
            error = "the plugin did not initialise: " + report.error;
            return false;
        }
        return true;
    }

    // The store's worker runs the plugin's code: it stops before the library goes.
    ~Show() {
        if (report.ok) lib.callNumber(FF_DEINITIALISE, 0);
    }
};

std::unique_ptr<Show> theShow;

Show* show(benchmark::State& state) {
    static bool tried = false;
    static std::string why = "no show";
    if (!tried) {
        tried = true;
        theShow = std::make_unique<Show>();
        if (!theShow->create()) {
            why = theShow->error;
            theShow.reset();
        }
    }
    if (!theShow) state.SkipWithError(why.c_str());
    return theShow.get();
}

// The host side of one scene: its framebuffer, input and instances, torn down at the end.
class Stage {
public:
    Stage(const Show& s) : lib_(s.lib), report_(s.report), viewport_{0, 0, gWidth, gHeight} {}
    ~Stage() {
        for (FFInstanceID id : instances_) lib_.callNumber(FF_DEINSTANTIATE_GL, 0, id);
        if (input_) glDeleteTextures(1, &input_);
    }

    bool create(int count, std::string* error) {
        if (!framebuffer_.create(gWidth, gHeight, error)) return false;
        input_ = host::makeInputTexture(host::makeTestCard(gWidth, gHeight), 0, 0, true);
        inputInfo_ = FFGLTextureStruct{uint32_t(gWidth), uint32_t(gHeight), uint32_t(gWidth), uint32_t(gHeight), input_};
        host::restoreDefaultGlState(framebuffer_.fbo(), viewport_);
        for (int i = 0; i < count; ++i) {
            bind();
            FFGLViewportStruct vp{0, 0, uint32_t(gWidth), uint32_t(gHeight)};
            const FFMixed answer = lib_.callPointer(FF_INSTANTIATE_GL, &vp);
            if (host::isNoValue(answer.PointerValue)) {
                *error = "FF_INSTANTIATE_GL failed";
                return false;
            }
            instances_.push_back(answer.PointerValue);
        }
        return true;
    }

    const std::vector<FFInstanceID>& instances() const { return instances_; }

    void setValue(FFInstanceID id, const char* name, float value) {
        const int index = report_.indexOf(name);
        if (index < 0) return;
        SetParameterStruct set{};
        set.ParameterNumber = uint32_t(index);
        std::memcpy(&set.NewParameterValue.UIntValue, &value, sizeof value);
        lib_.callPointer(FF_SET_PARAMETER, &set, id);
    }

    // "Name=value" as the frame benchmark's scenes give it: a number, an option's name or a text.
    bool setText(FFInstanceID id, const std::string& name, const std::string& value, std::string* error) {
        const int index = report_.indexOf(name);
        if (index < 0) {
            *error = "no parameter " + name;
            return false;
        }
        const host::HostParamReport& p = report_.params[size_t(index)];
        if (p.type == FF_TYPE_TEXT || p.type == FF_TYPE_FILE) {
            SetParameterStruct set{};
            set.ParameterNumber = uint32_t(index);
            set.NewParameterValue.PointerValue = const_cast<char*>(value.c_str());
            lib_.callPointer(FF_SET_PARAMETER, &set, id);
            return true;
        }
        for (const host::HostParamReport::Element& e : p.elements) {
            if (e.name == value) {
                setValue(id, name.c_str(), e.value);
                return true;
            }
        }
        float number = 0.0f;
        const auto parsed = std::from_chars(value.data(), value.data() + value.size(), number);
        if (parsed.ec != std::errc() || parsed.ptr != value.data() + value.size()) {
            *error = "\"" + value + "\" for " + name;
            return false;
        }
        setValue(id, name.c_str(), number);
        return true;
    }

    // One instance's frame as a host sends it; the caller times it.
    void frame(FFInstanceID id, double seconds) {
        bind();
        lib_.callPointer(FF_SET_TIME, &seconds, id);
        const double bars = seconds * kBpm / 60.0 / 4.0;
        const SetBeatinfoStruct beat{kBpm, float(bars - std::floor(bars))};
        lib_.callPointer(FF_SET_BEATINFO, &beat, id);
        FFGLTextureStruct* inputs[1] = {&inputInfo_};
        const ProcessOpenGLStruct process{1, inputs, framebuffer_.fbo()};
        lib_.callPointer(FF_PROCESS_OPENGL, &process, id);
    }

private:
    void bind() const {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.fbo());
        glViewport(0, 0, gWidth, gHeight);
    }

    const host::PluginLibrary& lib_;
    const host::GlobalReport& report_;
    int32_t viewport_[4];
    host::HostFramebuffer framebuffer_;
    GLuint input_ = 0;
    FFGLTextureStruct inputInfo_{};
    std::vector<FFInstanceID> instances_;
};

// The cue in force at frame f for instance n: index into kLooks.
int lookAt(int frame, int instance) {
    int f = frame + instance * kStackFrameOffset;
    int cue = 0;
    for (int gap = 0;; ++gap) {
        const int length = kCueFrames[gap % kCueGapCount];
        if (f < length) break;
        f -= length;
        ++cue;
    }
    return kCueOrder[(cue + instance) % kCueCount] % kLookCount;
}

// The knobs of frame f (0 = the first measured frame) for instance n.
void moveKnobs(Stage& stage, FFInstanceID id, int frame, int instance, bool first) {
    const double t = double(frame) / kFps;
    for (const Lfo& lfo : kLfos) {
        const double phase = lfo.phase + 0.125 * instance + lfo.hz * t;
        const double s = 0.5 + 0.5 * std::sin(2.0 * M_PI * phase);
        const double scale = double(gHeight) / kLfoFrameHeight;
        stage.setValue(id, lfo.name, float(scale * (lfo.low + (lfo.high - lfo.low) * s)));
    }
    const int look = lookAt(frame, instance);
    if (first || look != lookAt(frame - 1, instance)) {
        stage.setValue(id, "Border", float(kLooks[look].border));
        stage.setValue(id, "Colour", float(kLooks[look].colour));
        stage.setValue(id, "Animation", float(kLooks[look].animation));
    }
    if (frame > 0 && (frame + instance * kStackFrameOffset) % kReloadEvery == 0) {
        // A button press: the rising edge, then the release, as a host sends it.
        stage.setValue(id, "Reload Slices", 1.0f);
        stage.setValue(id, "Reload Slices", 0.0f);
    }
}

void runShow(benchmark::State& state, const bench::Scene& scene, int count) {
    Show* s = show(state);
    if (!s) return;
    for (auto _ : state) {
        Stage stage(*s);
        std::string error;
        if (!stage.create(count, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        for (FFInstanceID id : stage.instances()) {
            for (const auto& [name, value] : scene.params) {
                if (!stage.setText(id, name, value, &error)) {
                    state.SkipWithError(error.c_str());
                    return;
                }
            }
        }
        // The scene as a show finds it: its file read, its look's program built.
        double seconds = 10.0;
        for (int f = 0; f < scene.settleFrames; ++f) {
            seconds += 1.0 / kFps;
            for (FFInstanceID id : stage.instances()) stage.frame(id, seconds);
            glFinish();
        }

        std::vector<double> callCpu, callProc, frameCpu, frameProc, callBuild;
        callCpu.reserve(size_t(gFrames * count));
        const host::GlCensusCounts before = host::glCensus();
        for (int f = 0; f < gFrames; ++f) {
            seconds += 1.0 / kFps;
            const double frameProc0 = clockMs(CLOCK_PROCESS_CPUTIME_ID);
            double frameThread = 0.0;
            for (int n = 0; n < count; ++n) {
                const FFInstanceID id = stage.instances()[size_t(n)];
                const host::GlCensusCounts census0 = host::glCensus();
                const double build0 = census0.buildThreadCpuMs;
                const ThreadUsage usage0 = gTraceSlowCalls ? threadUsage() : ThreadUsage{};
                const double proc0 = clockMs(CLOCK_PROCESS_CPUTIME_ID);
                const double cpu0 = clockMs(CLOCK_THREAD_CPUTIME_ID);
                moveKnobs(stage, id, f, n, f == 0);
                stage.frame(id, seconds);
                const double cpu = clockMs(CLOCK_THREAD_CPUTIME_ID) - cpu0;
                const ThreadUsage usage1 = gTraceSlowCalls ? threadUsage() : ThreadUsage{};
                callProc.push_back(clockMs(CLOCK_PROCESS_CPUTIME_ID) - proc0);
                callCpu.push_back(cpu);
                callBuild.push_back(host::glCensus().buildThreadCpuMs - build0);
                frameThread += cpu;
                if (gTraceSlowCalls && cpu > kFrameBudgetMs) {
                    const host::GlCensusCounts census1 = host::glCensus();
                    std::fprintf(stderr,
                                 "slow call: %s, frame %d, instance %d: %.1f ms, of which builds %.1f, "
                                 "system %.1f; minor page faults %ld; GL objects made %lld, deleted %lld\n",
                                 scene.name.c_str(), f, n, cpu, callBuild.back(), usage1.systemMs - usage0.systemMs,
                                 usage1.minorFaults - usage0.minorFaults,
                                 static_cast<long long>(census1.created - census0.created),
                                 static_cast<long long>(census1.deleted - census0.deleted));
                }
            }
            glFinish();
            frameCpu.push_back(frameThread);
            frameProc.push_back(clockMs(CLOCK_PROCESS_CPUTIME_ID) - frameProc0);
        }
        const host::GlCensusCounts after = host::glCensus();

        const Stats call = statsOf(callCpu), proc = statsOf(callProc), host = statsOf(frameCpu),
                    hostProc = statsOf(frameProc), build = statsOf(callBuild);
        const auto put = [&](const std::string& name, const Stats& st) {
            state.counters[name + "Med"] = st.median;
            state.counters[name + "P99"] = st.p99;
            state.counters[name + "Max"] = st.worst;
        };
        put("call", call);
        put("callProc", proc);
        if (count > 1) put("frame", host);
        put("frameProc", hostProc);
        // Program builds on the render thread over the measured frames: CPU and wall in ms, links,
        // and the largest share of one call.
        state.counters["buildCpu"] = after.buildThreadCpuMs - before.buildThreadCpuMs;
        state.counters["buildWall"] = after.buildWallMs - before.buildWallMs;
        state.counters["links"] = double(after.linkCalls - before.linkCalls);
        state.counters["buildCallMax"] = build.worst;
        state.SetLabel(scene.name + (count > 1 ? " x" + std::to_string(count) : ""));
    }
}

// The frame benchmark's scenes, then every real Advanced Output file (the preference files beside
// them name a preset and hold no slices).
std::vector<bench::Scene> showScenes() {
    std::vector<bench::Scene> scenes = bench::frameTimeScenes();
    const std::filesystem::path dir = std::filesystem::path(BEADRUN_FIXTURES_DIR) / "advanced-output";
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".xml" && name.rfind("prefs_", 0) != 0) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& file : files) {
        bench::Scene s{"file " + file.stem().string(), {{"Slices", "0"}, {"Preset File", file.string()}}};
        scenes.push_back(s);
    }
    return scenes;
}

// The 32 x 32 and 64 x 64 grids with glow shade the frame tens of times over (docs/performance.md,
// section 7): one instance of either costs llvmpipe about half a second a frame here, so a stack
// of four of them would take most of an hour. They run with one instance only.
bool isDenseGrid(const bench::Scene& scene) {
    return scene.name.rfind("32x32", 0) == 0 || scene.name.rfind("64x64", 0) == 0;
}

bool parseOwnFlag(const char* arg) {
    if (std::strcmp(arg, "--trace-slow-calls") == 0) {
        gTraceSlowCalls = true;
        return true;
    }
    if (std::strncmp(arg, "--frames=", 9) == 0) {
        gFrames = std::max(1, std::atoi(arg + 9));
        return true;
    }
    if (std::strncmp(arg, "--size=", 7) == 0) {
        int w = 0, h = 0;
        if (std::sscanf(arg + 7, "%dx%d", &w, &h) == 2 && w > 0 && h > 0) {
            gWidth = w;
            gHeight = h;
        }
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // Mesa keeps compiled shaders on disk between runs: a second run would find every look's program
    // there and measure no build. A show's first visit of a look builds, so the cache stays off
    // unless the caller asks for it.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (!parseOwnFlag(argv[i])) argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const std::vector<bench::Scene> scenes = showScenes();
    for (int count : {1, kStackInstances}) {
        for (const bench::Scene& scene : scenes) {
            if (count > 1 && isDenseGrid(scene)) continue;
            const std::string name = "BM_Show/" + std::to_string(count) + "/" + scene.name;
            benchmark::RegisterBenchmark(name.c_str(), [scene, count](benchmark::State& st) { runShow(st, scene, count); })
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::AddCustomContext("show", std::to_string(gWidth) + "x" + std::to_string(gHeight) + ", " +
                                            std::to_string(gFrames) + " frames");
    benchmark::AddCustomContext("plugin", pluginFile());
    benchmark::RunSpecifiedBenchmarks();
    theShow.reset();
    benchmark::Shutdown();
    return 0;
}
