#pragma once
// A small host of the fault tests' own: it loads the real plugin file, makes a headless GL context,
// a host framebuffer and an opaque input of kSize x kSize, instantiates, and then does exactly
// the calls a test asks for, in the order it asks, from any thread it asks (FF_SET_PARAMETER,
// FF_SET_TIME, FF_SET_BEATINFO) - including what a well-behaved host never does.
#include <cstdint>
#include <string>
#include <vector>

#include "ffgl/ffgl_abi.h"
#include "host/egl_context.h"
#include "host/global_query.h"
#include "host/host_framebuffer.h"
#include "host/image.h"
#include "host/plugin_library.h"

namespace fx::test {

class RawHost {
public:
    static constexpr int kSize = 128;  // px; the border bands stay near the edges, the middle shows the input

    RawHost() = default;
    ~RawHost();
    RawHost(const RawHost&) = delete;
    RawHost& operator=(const RawHost&) = delete;

    // Context, plugin, global queries (declared units), framebuffer, input, instance. False with
    // the reason in *why ("no GL context: ..." when the context is missing).
    bool tryOpen(std::string* why);

    // FF_SET_PARAMETER through plugMain; callable from any thread.
    uint32_t setFloat(uint32_t index, float v) const;
    uint32_t setText(uint32_t index, const char* text) const;
    void setTime(double t) const;
    void setBeat(float bpm, float phase) const;

    // One FF_PROCESS_OPENGL with the host framebuffer and viewport bound, then the default-state
    // check: differences are appended (and put right, so the next frame starts clean).
    uint32_t frame(std::vector<std::string>* differences);
    // The host framebuffer, rows top first.
    host::Image output() const;
    // Binds the host framebuffer and viewport, as a host does before a call.
    void restore() const;
    // Pixels of the middle quarter of the output that differ from the input.
    int middleDifferences() const;

    host::PluginLibrary lib;
    host::GlobalReport report;
    FFInstanceID instance = nullptr;
    host::Image input;

private:
    host::EglContext context_;
    host::HostFramebuffer framebuffer_;
    uint32_t inputTex_ = 0;
    FFGLTextureStruct inputInfo_{};
};

}  // namespace fx::test
