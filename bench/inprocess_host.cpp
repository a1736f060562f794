// Before any header that includes glcorearb.h without them: this program calls GL directly.
#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>

#include "bench/inprocess_host.h"

#include <chrono>
#include <cstdlib>
#include <vector>

#include "effect/beadrun_params.h"
#include "host/input_texture.h"
#include "plugin/fx_clock.h"
#include "slices/preset_store.h"

namespace fx::bench {

namespace {

// The frame clock the effect base reads: advanced by exactly one 60 fps frame per frame, so that
// the time step never counts as a pause however slow a measured frame is.
double clockNow = 1000.0;
double benchClock() { return clockNow; }
constexpr double kFrameSeconds = 1.0 / 60.0;

class PassThroughEffect : public FxPlugin {
public:
    PassThroughEffect() : FxPlugin(beadrunDesc()) {}
    bool effectBuild() override { return false; }
    void effectRelease() override {}
    void effectRender(const FxFrame&) override {}
};

int rowByName(const FxPlugin& p, const std::string& name) {
    for (int32_t r = 0; r < p.desc().paramCount; ++r) {
        if (name == p.desc().params[r].name) return r;
    }
    return -1;
}

}  // namespace

InProcessHost::~InProcessHost() {
    if (plugin_) {
        context_.makeCurrent();
        plugin_->deInitGL();
        plugin_.reset();
    }
    if (context_.valid()) {
        context_.makeCurrent();
        framebuffer_.release();
        glDeleteTextures(1, &input_);
    }
}

bool InProcessHost::create(bool passThrough, std::string* error) {
    if (passThrough) return create(std::make_unique<PassThroughEffect>(), error);
    auto effect = std::make_unique<Beadrun>();
    beadrun_ = effect.get();
    return create(std::move(effect), error);
}

bool InProcessHost::create(std::unique_ptr<FxPlugin> plugin, std::string* error) {
    // The preset store's discovery must not find a set-up of whoever runs the benchmark.
    setenv("HOME", benchTempDir().c_str(), 1);
    if (!context_.create(error)) return false;
    setFrameClock(&benchClock);

    if (!framebuffer_.create(kFrameW, kFrameH, error)) return false;
    // A test card of vertical colour bars as input.
    host::Image card(kFrameW, kFrameH);
    for (size_t i = 0; i < card.rgba.size(); i += 4) {
        const size_t x = (i / 4) % kFrameW;
        card.rgba[i] = uint8_t(x * 255 / kFrameW);
        card.rgba[i + 1] = uint8_t(255 - x * 255 / kFrameW);
        card.rgba[i + 2] = uint8_t((x / 64) % 2 ? 200 : 40);
        card.rgba[i + 3] = 255;
    }
    input_ = host::makeInputTexture(card, 0, 0, true);
    inputInfo_ = FFGLTextureStruct{uint32_t(kFrameW), uint32_t(kFrameH), uint32_t(kFrameW), uint32_t(kFrameH), input_};
    process_ = ProcessOpenGLStruct{1, inputs_, framebuffer_.fbo()};

    plugin_ = std::move(plugin);
    glViewport(0, 0, kFrameW, kFrameH);
    const FFGLViewportStruct vp{0, 0, uint32_t(kFrameW), uint32_t(kFrameH)};
    if (plugin_->initGL(&vp) != FF_SUCCESS) {
        if (error) *error = "initGL failed";
        return false;
    }
    if (frame() != FF_SUCCESS) {
        if (error) *error = "the first frame failed";
        return false;
    }
    return true;
}

bool InProcessHost::restartGL() {
    context_.makeCurrent();
    plugin_->deInitGL();
    glViewport(0, 0, kFrameW, kFrameH);
    const FFGLViewportStruct vp{0, 0, uint32_t(kFrameW), uint32_t(kFrameH)};
    return plugin_->initGL(&vp) == FF_SUCCESS;
}

bool InProcessHost::apply(const Scene& scene, std::string* error, int steadyFrames) {
    FxPlugin& p = *plugin_;
    bool newPreset = false;
    // Every scene starts from the defaults, so that no value of the previous one stays.
    for (int32_t r = 0; r < p.desc().paramCount; ++r) {
        const ParamDesc& d = p.desc().params[r];
        if (d.kind == ParamKind::Float || d.kind == ParamKind::Int || d.kind == ParamKind::Bool ||
            d.kind == ParamKind::Option) {
            p.setValue(r, d.defaultValue);
        } else if ((d.kind == ParamKind::Text || d.kind == ParamKind::File) && !p.textValue(r).empty()) {
            p.setTextParameter(uint32_t(p.firstHostIndex()[size_t(r)]), "");
            newPreset = true;
        }
    }
    for (const auto& [name, value] : scene.params) {
        const int row = rowByName(p, name);
        if (row < 0) {
            if (error) *error = "no parameter " + name;
            return false;
        }
        const ParamDesc& d = p.desc().params[row];
        if (d.kind == ParamKind::Text || d.kind == ParamKind::File) {
            p.setTextParameter(uint32_t(p.firstHostIndex()[size_t(row)]), value.c_str());
            newPreset = true;
            continue;
        }
        float v = 0.0f;
        if (d.kind == ParamKind::Option && d.text && (value.empty() || value[0] < '0' || value[0] > '9')) {
            // An option by its element name.
            const std::string options = std::string("|") + d.text + "|";
            const size_t at = options.find("|" + value + "|");
            if (at == std::string::npos) {
                if (error) *error = "no option " + value + " of " + name;
                return false;
            }
            for (size_t i = 0; i < at; ++i) v += options[i] == '|' ? 1.0f : 0.0f;
        } else {
            v = std::strtof(value.c_str(), nullptr);
        }
        p.setValue(row, v);
    }
    PresetStore& store = PresetStore::instance();
    // The passthrough instance has no preset view and never waits for one.
    PresetView spare;
    PresetView& view = beadrun_ ? beadrun_->presetView() : spare;
    const int32_t generation = store.snapshot(view)->generation;
    frame();
    if (newPreset) {
        store.waitForGenerationChange(view, generation, PresetStore::Clock::now() + std::chrono::seconds(5));
    }
    // By default two frames: the first runs whatever stage changed, the second is a steady one.
    for (int i = 0; i < steadyFrames; ++i) frame();
    finish();
    return true;
}

uint32_t InProcessHost::frame() {
    clockNow += kFrameSeconds;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.fbo());
    glViewport(0, 0, kFrameW, kFrameH);
    return plugin_->processOpenGL(&process_);
}

void InProcessHost::finish() { glFinish(); }

}  // namespace fx::bench
