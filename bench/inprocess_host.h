#pragma once
// The Beadrun effect linked into the benchmark and driven the way a host drives it (initGL, then
// processOpenGL with an RGBA8 input texture and a host framebuffer of kFrameW x kFrameH), on a
// headless context the benchmark owns. Linked in, the plugin's GL calls go through the entry-point
// table the benchmark can count (gl/gl_call_tally.h). The reference is the plugin's own pass-through:
// the same effect base with an effect that declines to build, so every frame is the input copy.
#include <memory>
#include <string>

#include "bench/bench_scenes.h"
#include "effect/beadrun.h"
#include "ffgl/ffgl_abi.h"
#include "host/egl_context.h"
#include "host/host_framebuffer.h"

namespace fx::bench {

class InProcessHost {
public:
    InProcessHost() = default;
    ~InProcessHost();
    InProcessHost(const InProcessHost&) = delete;
    InProcessHost& operator=(const InProcessHost&) = delete;

    // Context, target, input and one instance: Beadrun, or the pass-through (passThrough true).
    bool create(bool passThrough, std::string* error);
    // The same with an effect of the caller's (a reference effect of a benchmark).
    bool create(std::unique_ptr<FxPlugin> plugin, std::string* error);
    // Applies a scene's parameters; a new preset file is waited for (up to 5 s) and drawn once,
    // then steadyFrames more frames are drawn.
    bool apply(const Scene& scene, std::string* error, int steadyFrames = 2);
    // One FF_PROCESS_OPENGL, 1/60 s after the previous one. Answers the result code.
    uint32_t frame();
    // De-initialises and initialises the plugin's GL again: after a sinking tally handed the plugin
    // names the driver never made (GlCallTally::takeSinkNames). False when initGL failed.
    bool restartGL();
    // Makes this host's context current (several hosts share one thread).
    void use() { context_.makeCurrent(); }
    void finish();

    Beadrun* beadrun() { return beadrun_; }
    FxPlugin* plugin() { return plugin_.get(); }
    uint32_t fbo() const { return framebuffer_.fbo(); }
    const int32_t* viewport() const { return viewport_; }
    const int32_t (&viewport4() const)[4] { return viewport_; }

private:
    host::EglContext context_;
    host::HostFramebuffer framebuffer_;
    uint32_t input_ = 0;
    FFGLTextureStruct inputInfo_{};
    FFGLTextureStruct* inputs_[1] = {&inputInfo_};
    ProcessOpenGLStruct process_{};
    int32_t viewport_[4] = {0, 0, kFrameW, kFrameH};
    std::unique_ptr<FxPlugin> plugin_;
    Beadrun* beadrun_ = nullptr;
};

}  // namespace fx::bench
