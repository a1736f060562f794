#pragma once
// The effect base: registers an effect's parameter table with the host, keeps every row's current
// value, and runs the per-frame pipeline around the effect's own build, release and render
// (slots 19 to 21, after the 19 slots of CFFGLPlugin).
//
// Values are stored per row (not per host index): values in declared units, colours as hue,
// saturation, brightness, alpha in 0..1, texts under a lock. The stores are private: host threads
// reach them through the FFGL slots, the frame and in-process drivers through the row accessors,
// which read and write each 32-bit value whole without a lock.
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
    // The frame's input unchanged over the viewport (blending off), or transparent black when it
    // cannot be copied: what an instance shows when it cannot draw its effect.
    void passThrough(const FxFrame& frame);

    // ---- effect-facing reads (from the frame) ----
    // A row's value or colour, read whole while host threads may be setting it; the frame reads
    // values and colours through these, never the stores directly.
    float value(int32_t row) const;
    // The values of rows 0 .. count - 1 into out, each read whole (rows beyond the table read 0).
    void valuesInto(float* out, int32_t count) const;
    std::array<float, 4> colour(int32_t row) const;
    std::string textValue(int32_t row);
    // The same into out, whose buffer is reused: no allocation per frame while the text fits.
    void textValueInto(int32_t row, std::string& out);
    // True once for any number of rising edges since the previous call.
    bool eventFired(int32_t row);

    // ---- in-process writes and observation (tools, benchmarks, tests) ----
    // Sets a row's value (declared units) or colour (hue, saturation, brightness, alpha) by row,
    // from any thread, under the same rule as the host's setter: each 32-bit value is stored whole.
    // Unlike the host's setter the value is stored as given, without range conversion or clamping,
    // and an event row counts no edge. Rows out of range are ignored.
    void setValue(int32_t row, float value);
    void setColour(int32_t row, const std::array<float, 4>& hsba);
    // Rising edges counted on an event row so far (0 for other rows); any thread.
    int32_t eventCount(int32_t row) const;

    // The frame's time and beat, stepped once per frame by the frame thread (fx_plugin_frame.cpp).
    struct ClockState {
        double lastClock = 0.0;     // s, monotonic; 0 = no previous frame
        double time = 0.0;          // s of effect time
        double beat = 0.0;          // beats
        float lastBarPhase = 0.0f;  // the host's last bar phase, 0..1
        double bars = 0.0;          // bars the host's phase has wrapped into
        bool hostBeatSeen = false;  // the host has moved its bar phase: the beat follows it
        uint64_t frameCount = 0;    // frames stepped
    };
    // Read on the frame thread, or between frames.
    const ClockState& clockState() const { return clock_; }

    // ---- what the frame has set up, read by tests and tools ----
    const PluginDesc& desc() const { return desc_; }
    // Per host index, the row and colour component it sets; fixed at construction.
    const std::vector<HostParam>& hostParams() const { return hostParams_; }
    // Per row, its first host index; fixed at construction.
    const std::vector<int32_t>& firstHostIndex() const { return firstHostIndex_; }
    // GL entry points loaded (initGL), the shared objects made on the first frame, and the
    // effect built on it.
    bool glReady() const { return glReady_; }
    bool built() const { return built_; }
    bool effectReady() const { return effectReady_; }
    // The shared objects: the copy program and the empty vertex array of full-screen triangles
    // (0 = none), which effects draw full-screen passes with.
    const GlProgram& copyProgram() const { return copyProgram_; }
    uint32_t fullscreenVao() const { return fullscreenVao_; }

private:
    // The frame tests take GL away under a built instance.
    friend class FxPluginFrameTest;

    // ---- fields, in this order: the stores below are sized from firstHostIndex_ ----
    uint32_t fullscreenVao_ = 0;
    PluginDesc desc_;
    std::vector<HostParam> hostParams_;
    std::vector<int32_t> firstHostIndex_;
    bool glReady_ = false;
    bool built_ = false;
    bool effectReady_ = false;
    GlProgram copyProgram_;

    // A text or file row's value in two slots. The host reads a get's answer after the call has
    // returned, possibly while another of its threads sets the row: so a set writes the slot that
    // is not current and only then makes it current, and the text a get answered stays whole and
    // in place until the row's next change has finished (the change after that reuses its slot).
    struct TextSlots {
        std::string slot[2];
        int current = 0;
        const std::string& value() const { return slot[current]; }
    };

    // The per-row stores, sized at construction from firstHostIndex_ (declared above them).
    std::vector<float> values_;                  // per row; relaxed atomic access only
    std::vector<std::array<float, 4>> colours_;  // per row; relaxed atomic access only
    std::vector<TextSlots> texts_;               // per row, guarded by textLock_
    std::vector<std::atomic<int32_t>> eventCounts_;  // per row, atomic increments only
    std::vector<int32_t> eventSeen_;             // per row, touched by the frame only
    std::mutex textLock_;
    ClockState clock_;                           // touched by the frame thread only

    // Frame steps (fx_plugin_frame.cpp): time step, tempo and beat into the record; the
    // end-of-frame reset to the host's default GL state.
    void stepClock(FxFrame& frame);
    void resetFrameState(const FxFrame& frame);

    const ParamDesc* rowOf(uint32_t hostIndex, int32_t* row, int32_t* component) const;
};

}  // namespace fx
