// beadrun-soak: a show in one process, for as long as asked. Several instances of the real plugin
// file draw in turn on one GL context every host frame while host threads change their parameters,
// a writer rewrites their preset files, and now and then an instance is deleted and a new one made.
// Every frame is checked for GL errors and for GL state left changed; resident memory and the
// plugin's GL objects alive are taken after a warm-up and at the end.
//
// Memory is judged with no instance and no GL context alive. With instances alive the process holds
// what their looks need (programs, several MiB each on llvmpipe, up to a dozen an instance, and the
// layout buffers of the largest grid met, tens of MiB at 64 x 64), which a random show fills at
// random times: a live figure cannot tell that from a leak. And a GL context keeps what its driver
// keeps: llvmpipe frees a deleted texture's storage only once later frames are drawn, and each
// program it links leaves about 32 KiB in the context for good. So after the warm-up the show is
// closed (every instance deleted, then the context), the memory taken and the show opened again
// with a new context and as many new instances; at the end the show is closed again and the two
// figures compared, the host threads and the file writer paused both times. What the plugin or the
// host keeps beyond the life of its instances shows there. Not there: what an instance holds and
// frees when it is deleted (a cache of its own that grows), and what the context frees with
// itself; the plugin's GL object names are judged against their warm-up peak and must all be gone
// at each close.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>

#include "host/egl_context.h"
#include "host/gl_state_check.h"
#include "host/global_query.h"
#include "host/host_framebuffer.h"
#include "host/image.h"
#include "host/input_texture.h"
#include "host/plugin_gl_census.h"
#include "host/plugin_library.h"
#include "tools/soak_host_threads.h"
#include "tools/soak_options.h"
#include "tools/soak_preset_files.h"

namespace {

using namespace fx;
using Clock = std::chrono::steady_clock;

constexpr int kExitFault = 1;
constexpr int kExitUsage = 2;
constexpr int kExitSetup = 3;
// Host tempo and beats per bar: the bar phase the host sends follows them.
constexpr double kBpm = 120.0;
constexpr double kBeatsPerBar = 4.0;
// A progress line on stderr this often, so that a run that dies shows how far it got.
constexpr double kProgressSeconds = 10.0;
// At most this many messages of each kind are printed; the rest are counted.
constexpr size_t kShownMessages = 10;
// glGetError is read this many times after a frame (each read clears one error flag).
constexpr int kErrorReads = 8;
constexpr double kMiB = 1024.0 * 1024.0;
// 64 styles and 12 palettes: instance n starts on style n * 23 mod 64 and palette n mod 12, so
// neighbours differ and a long run meets every style.
constexpr int kStyles = 64, kStyleStride = 23, kPalettes = 12;

std::string besideThisProgram(const char* name) {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(name) : (self.parent_path() / name).string();
}

double residentMiB() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0.0;
    long size = 0, resident = 0;
    const int n = std::fscanf(f, "%ld %ld", &size, &resident);
    std::fclose(f);
    return n == 2 ? double(resident) * double(sysconf(_SC_PAGESIZE)) / kMiB : 0.0;
}

// The process's memory at one moment. Resident memory alone follows the allocator's high-water
// mark: a heavy frame (the driver bins a large scene, the plugin builds a large geometry) leaves
// freed pages resident, which looks like growth but is not a leak. So the allocator first gives
// its free pages back (malloc_trim), and the bytes it has handed out are taken as well.
struct MemoryFigures {
    double residentBeforeTrim = 0.0;  // MiB, as the process had it
    double resident = 0.0;            // MiB, after malloc_trim: what the growth check uses
    double heapInUse = 0.0;           // MiB handed out by malloc and not freed, all threads' arenas
};

MemoryFigures memoryNow() {
    MemoryFigures m;
    m.residentBeforeTrim = residentMiB();
    malloc_trim(0);
    m.resident = residentMiB();
    const struct mallinfo2 info = mallinfo2();
    m.heapInUse = double(info.uordblks + info.hblkhd) / kMiB;
    return m;
}

constexpr bool underAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

// What the run found; the report is printed from it.
struct Findings {
    int64_t hostFrames = 0, instanceFrames = 0, failedFrames = 0;
    double slowestFrameMs = 0.0;
    int64_t glErrorFrames = 0, stateLeakFrames = 0, stateLeakOtherCalls = 0;
    int64_t replacements = 0, failedInstantiations = 0;
    std::vector<std::string> messages;
    size_t hiddenMessages = 0;
    MemoryFigures memWarm, memEnd;              // the show open: reported, not judged
    MemoryFigures memWarmClosed, memEndClosed;  // no instance, no context: what the growth check compares
    double slowestHostFrameMs = 0.0;
    bool warmTaken = false;
    double warmAt = 0.0, elapsed = 0.0;
    int64_t warmFrame = 0;
    int64_t aliveWarm = 0, aliveEnd = 0, peakWarm = 0, peakLate = 0, aliveAfterAll = -1, aliveAfterWarmClose = -1;
    bool reopenFailed = false;

    void note(const std::string& m) {
        if (messages.size() < kShownMessages) {
            messages.push_back(m);
        } else {
            ++hiddenMessages;
        }
    }
};

// The host's side of the GL context: its framebuffer, its input and the checks after each call.
class ShowHost {
public:
    ShowHost(const host::PluginLibrary& lib, int width, int height) : lib_(lib), viewport_{0, 0, width, height} {}
    ~ShowHost() {
        if (input_) glDeleteTextures(1, &input_);
    }

    bool create(std::string* error) {
        const int w = viewport_[2], h = viewport_[3];
        if (!framebuffer_.create(w, h, error)) return false;
        input_ = host::makeInputTexture(host::makeTestCard(w, h), 0, 0, true);
        inputInfo_ = FFGLTextureStruct{uint32_t(w), uint32_t(h), uint32_t(w), uint32_t(h), input_};
        host::restoreDefaultGlState(framebuffer_.fbo(), viewport_);
        if (glGetError() == GL_NO_ERROR) return true;
        if (error) *error = "a GL error while making the host's framebuffer and input texture";
        return false;
    }

    FFInstanceID instantiate(Findings& f) {
        bind();
        FFGLViewportStruct vp{0, 0, uint32_t(viewport_[2]), uint32_t(viewport_[3])};
        const FFMixed answer = lib_.callPointer(FF_INSTANTIATE_GL, &vp);
        checkCall(f, "FF_INSTANTIATE_GL", nullptr);
        if (host::isNoValue(answer.PointerValue)) {
            ++f.failedInstantiations;
            f.note("FF_INSTANTIATE_GL failed");
            return nullptr;
        }
        return answer.PointerValue;
    }

    void deinstantiate(FFInstanceID instance, Findings& f) {
        bind();
        lib_.callNumber(FF_DEINSTANTIATE_GL, 0, instance);
        checkCall(f, "FF_DEINSTANTIATE_GL", nullptr);
    }

    // One instance's frame as a host sends it: time, beat, then the frame with the host target bound.
    void frame(FFInstanceID instance, double seconds, Findings& f) {
        bind();
        lib_.callPointer(FF_SET_TIME, &seconds, instance);
        const double bars = seconds * kBpm / 60.0 / kBeatsPerBar;
        const SetBeatinfoStruct beat{float(kBpm), float(bars - std::floor(bars))};
        lib_.callPointer(FF_SET_BEATINFO, &beat, instance);
        FFGLTextureStruct* inputs[1] = {&inputInfo_};
        const ProcessOpenGLStruct process{1, inputs, framebuffer_.fbo()};
        const Clock::time_point begin = Clock::now();
        const uint32_t result = lib_.callPointer(FF_PROCESS_OPENGL, &process, instance).UIntValue;
        f.slowestFrameMs = std::max(f.slowestFrameMs, std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
        ++f.instanceFrames;
        const std::string call = "frame " + std::to_string(f.instanceFrames);
        if (result != FF_SUCCESS) {
            ++f.failedFrames;
            f.note(call + ": FF_PROCESS_OPENGL answered " + std::to_string(result));
        }
        checkCall(f, call, &f.glErrorFrames);
    }

    const int32_t* viewport() const { return viewport_; }

private:
    void bind() const {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.fbo());
        glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    }

    // GL errors first (each read clears one), then the default state; both put right afterwards
    // so that the next call is judged on its own. errorCount null: not a frame.
    void checkCall(Findings& f, const std::string& call, int64_t* errorCount) {
        std::string errors;
        for (int i = 0; i < kErrorReads; ++i) {
            const GLenum e = glGetError();
            if (e == GL_NO_ERROR) break;
            errors += (errors.empty() ? "" : ", ") + std::to_string(e);
        }
        if (!errors.empty()) {
            if (errorCount) ++*errorCount;
            else ++f.stateLeakOtherCalls;
            f.note(call + ": GL error " + errors);
        }
        const std::vector<std::string> differences = host::checkDefaultGlState(framebuffer_.fbo(), viewport_);
        if (differences.empty()) return;
        if (errorCount) ++f.stateLeakFrames;
        else ++f.stateLeakOtherCalls;
        f.note(call + ": " + differences.front() +
               (differences.size() > 1 ? " (and " + std::to_string(differences.size() - 1) + " more)" : ""));
        host::restoreDefaultGlState(framebuffer_.fbo(), viewport_);
    }

    const host::PluginLibrary& lib_;
    int32_t viewport_[4];
    host::HostFramebuffer framebuffer_;
    GLuint input_ = 0;
    FFGLTextureStruct inputInfo_{};
};

// Instance n's own settings before the host threads take over: its style and palette, its preset
// file (A, B, discovery in turn) and the Advanced Output slices.
void startSettings(const host::PluginLibrary& lib, const host::GlobalReport& report, FFInstanceID instance,
                   int64_t serial, const std::vector<std::string>& files) {
    const auto set = [&](const char* name, float v) {
        if (const int i = report.indexOf(name); i >= 0) tools::sendFloat(lib, instance, uint32_t(i), v);
    };
    set("Border", float((serial * kStyleStride) % kStyles));
    set("Colour", float(serial % kPalettes));
    set("Slices", 0.0f);
    if (const int i = report.indexOf("Preset File"); i >= 0) {
        tools::sendText(lib, instance, uint32_t(i), files[size_t(serial) % files.size()]);
    }
}

int64_t aliveNow() { return host::glCensus().aliveTotal(); }

void printReport(const tools::SoakOptions& o, const Findings& f, const tools::SoakHostThreads& threads,
                 const tools::SoakPresetFiles& files, double rssLimit, double heapLimit, bool ok) {
    const host::GlCensusCounts census = host::glCensus();
    std::printf("beadrun-soak: %d instances at %dx%d on one GL context at a time, seed %llu, %.1f s\n", o.instances, o.width,
                o.height, static_cast<unsigned long long>(o.seed), f.elapsed);
    std::printf("frames                %lld (%.2f per second, failed %lld, slowest call %.0f ms)\n",
                static_cast<long long>(f.instanceFrames), f.elapsed > 0 ? double(f.instanceFrames) / f.elapsed : 0.0,
                static_cast<long long>(f.failedFrames), f.slowestFrameMs);
    std::printf("host frames           %lld (every instance once, then glFinish; slowest %.0f ms)\n",
                static_cast<long long>(f.hostFrames), f.slowestHostFrameMs);
    std::printf("instances replaced    %lld (failed instantiations %lld)\n", static_cast<long long>(f.replacements),
                static_cast<long long>(f.failedInstantiations));
    std::printf("parameter calls       %lld (%.0f per second on %d threads; answered FF_FAIL %lld)\n",
                static_cast<long long>(threads.calls()), f.elapsed > 0 ? double(threads.calls()) / f.elapsed : 0.0,
                o.paramThreads, static_cast<long long>(threads.failedCalls()));
    std::printf("preset file rewrites  %lld (failed %lld)\n", static_cast<long long>(files.rewrites()),
                static_cast<long long>(files.writeFailures()));
    std::printf("GL errors             %lld frames\n", static_cast<long long>(f.glErrorFrames));
    std::printf("GL state not restored %lld frames (other calls with an error or changed state: %lld)\n",
                static_cast<long long>(f.stateLeakFrames), static_cast<long long>(f.stateLeakOtherCalls));
    // AddressSanitizer serves malloc itself: mallinfo2 knows nothing of its heap.
    const auto memoryLine = [](const char* when, const MemoryFigures& m) {
        std::printf("  %-20s resident %.2f MiB (%.2f before malloc_trim)", when, m.resident, m.residentBeforeTrim);
        if (underAddressSanitizer()) {
            std::printf("\n");
        } else {
            std::printf(", heap in use %.2f MiB\n", m.heapInUse);
        }
    };
    if (f.warmTaken) {
        std::printf("resident memory       %+.2f MiB with the show closed, from the warm-up (%.1f s, frame %lld) to the end",
                    f.memEndClosed.resident - f.memWarmClosed.resident, f.warmAt, static_cast<long long>(f.warmFrame));
        if (rssLimit >= 0) {
            std::printf(" (limit %.2f)", rssLimit);
        } else {
            std::printf(" (not checked)");
        }
        if (underAddressSanitizer()) {
            std::printf("\n");
        } else {
            std::printf("; heap in use %+.2f MiB", f.memEndClosed.heapInUse - f.memWarmClosed.heapInUse);
            if (heapLimit >= 0) {
                std::printf(" (limit %.2f)\n", heapLimit);
            } else {
                std::printf(" (not checked)\n");
            }
        }
        std::printf("                      %+.2f MiB with the show open (not judged: the looks its instances met)\n",
                    f.memEnd.resident - f.memWarm.resident);
        memoryLine("warm-up, open", f.memWarm);
        memoryLine("warm-up, closed", f.memWarmClosed);
        memoryLine("end, open", f.memEnd);
        memoryLine("end, closed", f.memEndClosed);
        std::printf("GL objects alive      %lld after warm-up, %lld at the end; peak %lld up to warm-up, %lld from then on\n",
                    static_cast<long long>(f.aliveWarm), static_cast<long long>(f.aliveEnd),
                    static_cast<long long>(f.peakWarm), static_cast<long long>(f.peakLate));
    } else {
        std::printf("resident memory       not checked: the run ended within the warm-up\n");
        memoryLine("at the end", f.memEnd);
    }
    std::printf("GL objects            %lld created, %lld deleted, %lld alive after every instance was deleted",
                static_cast<long long>(census.created), static_cast<long long>(census.deleted),
                static_cast<long long>(f.aliveAfterAll));
    if (f.warmTaken) std::printf(" (%lld at the warm-up)", static_cast<long long>(f.aliveAfterWarmClose));
    std::printf(", %lld deletes of names not alive\n", static_cast<long long>(census.strayDeletes));
    for (const std::string& m : f.messages) std::printf("  %s\n", m.c_str());
    if (f.hiddenMessages) std::printf("  ... and %zu more\n", f.hiddenMessages);
    std::printf("result                %s\n", ok ? "ok" : "FAILED");
}

}  // namespace

int main(int argc, char** argv) {
    tools::SoakOptions o;
    std::string error;
    if (!tools::parseSoakOptions(argc, argv, &o, &error)) {
        std::fprintf(stderr, "beadrun-soak: %s\n", error.c_str());
        return kExitUsage;
    }
    if (o.help) {
        std::fputs(tools::soakUsage(), stdout);
        return 0;
    }
    // AddressSanitizer's quarantine keeps freed memory resident for a while, so resident memory
    // says nothing there; its LeakSanitizer reports leaks at exit instead.
    const double rssLimit = underAddressSanitizer() ? -1.0 : o.maxRssGrowthMiB;
    const double heapLimit = underAddressSanitizer() ? -1.0 : o.maxHeapGrowthMiB;
    const std::string pluginPath = o.plugin.empty() ? besideThisProgram("Beadrun.so") : o.plugin;
    const std::filesystem::path fixtures =
        o.fixtures.empty() ? std::filesystem::path(BEADRUN_FIXTURES_DIR) / "advanced-output" : std::filesystem::path(o.fixtures);
    const auto setupFailure = [](const std::string& why) {
        std::fprintf(stderr, "beadrun-soak: %s\n", why.c_str());
        return kExitSetup;
    };

    tools::SoakPresetFiles files;
    if (!files.create(fixtures, &error)) return setupFailure(error);
    // Before the plugin exists: its preset store reads HOME on its own thread.
    ::setenv("HOME", files.home().c_str(), 1);

    host::EglContext context;
    if (!context.create(&error)) return setupFailure("no GL context: " + error);
    host::PluginLibrary lib;
    if (!lib.open(pluginPath, &error)) return setupFailure(error);
    if (!host::installGlCensus(pluginPath, &error)) return setupFailure(error);
    const host::GlobalReport report = host::queryGlobal(lib, true);
    if (!report.ok) return setupFailure("the plugin did not initialise: " + report.error);

    Findings f;
    {
        auto show = std::make_unique<ShowHost>(lib, o.width, o.height);
        if (!show->create(&error)) return setupFailure(error);
        const std::vector<std::string> startFiles = {files.fileA().string(), files.fileB().string(), ""};
        tools::SoakTexts texts;
        texts.presetFiles = {files.fileA().string(), files.fileB().string(), "", (files.home() / "missing.xml").string()};
        texts.nameFilters = {"", "Slice", "slice 2, screen", "Fl\xC3\xA4" "che; Slice 1", "no such slice",
                             std::string(5000, 'x')};

        tools::SoakInstances instances;
        int64_t serial = 0;
        const auto addInstance = [&] {
            if (FFInstanceID id = show->instantiate(f)) {
                startSettings(lib, report, id, serial, startFiles);
                instances.add(id);
            }
            ++serial;
        };
        for (int i = 0; i < o.instances; ++i) addInstance();
        // Every instance deleted (newest first), then the host's objects and the context.
        const auto closeShow = [&] {
            while (!instances.list().empty()) {
                if (FFInstanceID old = instances.take(instances.list().size() - 1)) show->deinstantiate(old, f);
            }
            show.reset();
            context.destroy();
        };
        // What a host does when it makes its GL context anew: a new context, then new instances.
        const auto openShow = [&](size_t count) {
            if (!context.create(&error)) return false;
            show = std::make_unique<ShowHost>(lib, o.width, o.height);
            if (!show->create(&error)) return false;
            for (size_t i = 0; i < count; ++i) addInstance();
            return true;
        };

        tools::SoakHostThreads threads(lib, report, instances, texts);
        files.startWriter(o.rewriteMs);
        threads.start(o.paramThreads, o.paramRate, o.seed);

        const double warmup = std::min(o.warmup, o.seconds / 3.0);
        const Clock::time_point start = Clock::now();
        double nextProgress = kProgressSeconds;
        for (;;) {
            const double now = std::chrono::duration<double>(Clock::now() - start).count();
            if (now >= o.seconds) break;
            const Clock::time_point hostFrameStart = Clock::now();
            for (FFInstanceID id : instances.list()) {
                show->frame(id, now, f);
                // A heavy frame can take a minute on a software rasteriser; after the first host
                // frame (which every instance draws) the run ends on time all the same.
                if (f.hostFrames > 0 && Clock::now() - start >= std::chrono::duration<double>(o.seconds)) break;
            }
            // What a host's buffer swap does: the frame is done before the next one starts.
            glFinish();
            f.slowestHostFrameMs = std::max(
                f.slowestHostFrameMs, std::chrono::duration<double, std::milli>(Clock::now() - hostFrameStart).count());
            ++f.hostFrames;
            const int64_t alive = aliveNow();
            f.aliveEnd = alive;
            if (!f.warmTaken) {
                f.peakWarm = std::max(f.peakWarm, alive);
                if (now >= warmup && f.instanceFrames >= o.warmupFrames) {
                    f.warmTaken = true;
                    f.warmAt = now;
                    f.warmFrame = f.instanceFrames;
                    // Taken as at the end: no host thread call or file rewrite half done.
                    threads.stop();
                    files.stopWriter();
                    f.memWarm = memoryNow();
                    f.aliveWarm = alive;
                    const size_t live = instances.list().size();
                    closeShow();
                    f.memWarmClosed = memoryNow();
                    f.aliveAfterWarmClose = aliveNow();
                    if (!openShow(live)) {
                        f.reopenFailed = true;
                        f.note("the show could not be opened again after the warm-up: " + error);
                        break;
                    }
                    files.startWriter(o.rewriteMs);
                    threads.start(o.paramThreads, o.paramRate, o.seed + 1);
                    f.peakLate = aliveNow();
                }
            } else {
                f.peakLate = std::max(f.peakLate, alive);
            }
            // Between host frames, as a host changes its composition: the oldest instance goes, so
            // every instance is replaced in turn.
            while (o.replaceEvery > 0 && f.replacements < f.instanceFrames / o.replaceEvery) {
                if (FFInstanceID old = instances.take(0)) show->deinstantiate(old, f);
                addInstance();
                ++f.replacements;
            }
            if (now >= nextProgress) {
                std::fprintf(stderr, "beadrun-soak: %.0f s, %lld frames, %lld replaced, %.2f MiB resident, %lld GL objects alive\n",
                             now, static_cast<long long>(f.instanceFrames), static_cast<long long>(f.replacements),
                             residentMiB(), static_cast<long long>(alive));
                nextProgress += kProgressSeconds;
            }
        }
        f.elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        threads.stop();
        files.stopWriter();
        f.memEnd = memoryNow();
        closeShow();
        f.memEndClosed = memoryNow();
        f.aliveAfterAll = aliveNow();
        lib.callNumber(FF_DEINITIALISE, 0);

        const host::GlCensusCounts census = host::glCensus();
        bool ok = f.failedFrames == 0 && f.glErrorFrames == 0 && f.stateLeakFrames == 0 && f.stateLeakOtherCalls == 0 &&
                  f.failedInstantiations == 0 && f.aliveAfterAll == 0 && census.strayDeletes == 0 && f.hostFrames > 0 &&
                  !f.reopenFailed && (!f.warmTaken || f.aliveAfterWarmClose == 0);
        if (census.created == 0) {
            // Every instance makes programs: a census that saw none has lost its hook.
            ok = false;
            f.note("the GL census saw no object created: the plugin's GL lookup was not hooked");
        }
        if (f.warmTaken) {
            if (rssLimit >= 0 && f.memEndClosed.resident - f.memWarmClosed.resident > rssLimit) ok = false;
            if (heapLimit >= 0 && f.memEndClosed.heapInUse - f.memWarmClosed.heapInUse > heapLimit) ok = false;
            if (f.peakLate > f.peakWarm + o.maxGlObjectGrowth) ok = false;
        }
        printReport(o, f, threads, files, rssLimit, heapLimit, ok);
        std::fflush(stdout);
        return ok ? 0 : kExitFault;
    }
}
