#pragma once
// The effect base: registers an effect's parameter table with the host, keeps every row's current
// value, and runs the per-frame pipeline around the effect's own build, release and render
// (slots 19 to 21, after the 19 slots of CFFGLPlugin).
//
// Values are stored per row (not per host index): `values` in declared units, `colours` as hue,
// saturation, brightness, alpha in 0..1, `texts` under `textLock`. The frame reads `values` and
// `colours` without a lock; a concurrent host write is a single 32-bit store.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "ffgl/ffgl_plugin.h"
#include "gl/gl_program.h"
#include "plugin/fx_frame.h"
#include "plugin/param_desc.h"

namespace fx {

class FxPlugin : public CFFGLPlugin {
public:
    struct HostParam {
        int32_t row;
        int32_t component;  // colour channel 0..3 (hue, saturation, brightness, alpha); else 0
    };

    // Longest text kept per text or file row, in bytes; longer texts are cut. Bounds what a host
    // (or a pasted path) can make every frame copy.
    static constexpr size_t kMaxTextBytes = 4096;

    // A text or file row's value in two slots. The host reads a get's answer after the call has
    // returned, possibly while another of its threads sets the row: so a set writes the slot that
    // is not current and only then makes it current, and the text a get answered stays whole and
    // in place until the row's next change has finished (the change after that reuses its slot).
    struct TextSlots {
        std::string slot[2];
        int current = 0;
        const std::string& value() const { return slot[current]; }
    };

    explicit FxPlugin(const PluginDesc& desc);
    ~FxPlugin() override;

    // ---- slots 2, 3, 9: GL life and the frame (fx_plugin_frame.cpp) ----
    FFResult initGL(const FFGLViewportStruct* viewport) override;
    FFResult deInitGL() override;
    FFResult processOpenGL(const ProcessOpenGLStruct* frame) override;

    // ---- slots 4 to 8: host-facing values (fx_plugin_values.cpp) ----
    const char* getParameterDisplay(uint32_t index) override;
    FFResult setFloatParameter(uint32_t index, float value) override;
    FFResult setTextParameter(uint32_t index, const char* value) override;
    float getFloatParameter(uint32_t index) override;
    const char* getTextParameter(uint32_t index) override;

    // ---- slots 19 to 21: the effect ----
    // Once per GL initialisation, on the first frame, with the shared GL objects in place; true
    // when the effect can draw.
    virtual bool effectBuild() = 0;
    // Frees what effectBuild created; safe after a partial or failed build.
    virtual void effectRelease() = 0;
    // Draws the whole output into the host framebuffer.
    virtual void effectRender(const FxFrame& frame) = 0;

    // Draws the frame's input over the viewport at the given opacity (premultiplied) with the shared
    // copy program; sets no blend state. Nothing without input or copy program.
    void copyPass(const FxFrame& frame, float opacity);

    // ---- effect-facing reads (from the frame) ----
    // A row's value or colour, read whole while host threads may be setting it; the frame reads
    // values and colours through these, never the stores directly.
    float value(int32_t row) const;
    std::array<float, 4> colour(int32_t row) const;
    std::string textValue(int32_t row);
    // The same into out, whose buffer is reused: no allocation per frame while the text fits.
    void textValueInto(int32_t row, std::string& out);
    // True once for any number of rising edges since the previous call.
    bool eventFired(int32_t row);

    // ---- fields, in this order ----
    uint32_t fullscreenVao = 0;  // empty vertex array of full-screen triangles; 0 = none
    PluginDesc desc;
    std::vector<HostParam> hostParams;     // per host index
    std::vector<int32_t> firstHostIndex;   // per row
    std::vector<float> values;             // per row
    std::vector<std::array<float, 4>> colours;  // per row
    std::vector<TextSlots> texts;          // per row, guarded by textLock
    std::vector<std::atomic<int32_t>> eventCounts;  // per row, atomic increments only
    std::vector<int32_t> eventSeen;        // per row, touched by the frame only
    std::mutex textLock;
    char displayBuffer[32] = {};
    bool glReady = false;
    bool built = false;
    bool effectReady = false;
    GlProgram copyProgram;
    double lastClock = 0.0;    // s, monotonic; 0 = no previous frame
    double time = 0.0;         // s of effect time
    double beat = 0.0;         // beats
    float lastBarPhase = 0.0f;
    double bars = 0.0;
    bool hostBeatSeen = false;
    uint64_t frameCount = 0;

private:
    // Frame steps (fx_plugin_frame.cpp): time step, tempo and beat into the record; the pass-through
    // of the input; the end-of-frame reset to the host's default GL state.
    void stepClock(FxFrame& frame);
    void passThrough(const FxFrame& frame);
    void resetFrameState(const FxFrame& frame);

    const ParamDesc* rowOf(uint32_t hostIndex, int32_t* row, int32_t* component) const;
};

}  // namespace fx
