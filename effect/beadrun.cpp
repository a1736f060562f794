#include "effect/beadrun.h"

#include <array>
#include <cmath>
#include <new>
#include <string>

#include "effect/beadrun_frame.h"
#include "effect/beadrun_params.h"
#include "effect/border_styles.h"
#include "ffgl/gl_table.h"
#include "geometry/geom_request.h"
#include "shaders/border_fragment.h"
#include "shaders/uniform_table.h"
#include "slices/preset_store.h"

namespace fx {

namespace {

// "BPM Sync" options 1..5 ("4 Beats" .. "1/4 Beat"): beats per cycle.
constexpr double kBeatsPerCycle[6] = {0.0, 4.0, 2.0, 1.0, 0.5, 0.25};

void trim(std::string& s) {
    size_t first = 0, last = s.size();
    while (first < last && static_cast<unsigned char>(s[first]) <= 32) ++first;
    while (last > first && static_cast<unsigned char>(s[last - 1]) <= 32) --last;
    s.erase(last);
    s.erase(0, first);
}

}  // namespace

Beadrun::Beadrun() : FxPlugin(beadrunDesc()) {}

Beadrun::~Beadrun() = default;

bool Beadrun::effectBuild() {
    programs_.drop(true);
    // Without any one of these the bands could not draw: the frame passes the input through
    // instead of showing no border and saying nothing. The general program is taken only once
    // the geometry's objects exist.
    if (!geometry_.initGL()) return false;
    return programs_.acquire();
}

void Beadrun::effectRelease() {
    geometry_.releaseGL();
    programs_.drop(true);
}

void Beadrun::advancePhases(const FrameValues& v, float dt, double beats) {
    const int32_t animation = roundSelect(v[kRowAnimation]);
    const int32_t sync = roundSelect(v[kRowBpmSync]);
    // Cycles of the chosen beat length; sync options beyond the last act as the last.
    const double cycles = sync >= 1 ? beats / kBeatsPerCycle[sync > 5 ? 5 : sync] : 0.0;
    if (animation != kAnimationMarch) {
        if (sync <= 0) {
            phases_.anim = std::fmod(phases_.anim + dt * v[kRowAnimationSpeed], kPhaseWrap);
        } else {
            phases_.anim = static_cast<float>(std::fmod(0.5 * cycles, double(kPhaseWrap)));
        }
    } else if (sync <= 0) {
        phases_.march = std::fmod(phases_.march + v[kRowSpeed] * dt, kPhaseWrap);
        phases_.anim = std::fmod(phases_.anim + dt * v[kRowAnimationSpeed], kPhaseWrap);
    } else {
        phases_.march = static_cast<float>(std::fmod(cycles, double(kPhaseWrap))) * (v[kRowSpeed] < 0.0f ? -1.0f : 1.0f);
        phases_.anim = static_cast<float>(std::fmod(0.5 * cycles, double(kPhaseWrap)));
    }
    phases_.colour = std::fmod(phases_.colour + dt * v[kRowColorSpeed] + kColourWrap, kColourWrap);
}

FrameValues Beadrun::readValues() const {
    FrameValues v;
    valuesInto(v.row.data(), kBeadrunRowCount);
    v.colourA = colour(kRowColorA);
    v.colourB = colour(kRowColorB);
    return v;
}

namespace {

// In the order the band program's uniforms are set every frame.
void setBandUniforms(GlProgram& p, const BandUniforms& u) {
    gl.uniform2f(p.location(kBandUniformNames, kUView), u.view[0], u.view[1]);
    gl.uniform1i(p.location(kBandUniformNames, kUJoin), u.join);
    gl.uniform4fv(p.location(kBandUniformNames, kURowG), 3, &u.rowG[0][0]);
    gl.uniform4fv(p.location(kBandUniformNames, kURowW), 3, &u.rowW[0][0]);
    gl.uniform4fv(p.location(kBandUniformNames, kURowP), 3, &u.rowP[0][0]);
    gl.uniform4f(p.location(kBandUniformNames, kUPat), u.pat[0], u.pat[1], u.pat[2], u.pat[3]);
    gl.uniform4f(p.location(kBandUniformNames, kUAnim), u.anim[0], u.anim[1], u.anim[2], u.anim[3]);
    gl.uniform1f(p.location(kBandUniformNames, kUDir), u.dir);
    gl.uniform4f(p.location(kBandUniformNames, kUCol), u.col[0], u.col[1], u.col[2], u.col[3]);
    gl.uniform4fv(p.location(kBandUniformNames, kUColA), 1, u.colA);
    gl.uniform4fv(p.location(kBandUniformNames, kUColB), 1, u.colB);
    gl.uniform4f(p.location(kBandUniformNames, kUOut), u.out[0], u.out[1], u.out[2], u.out[3]);
}

}  // namespace

void Beadrun::effectRender(const FxFrame& frame) {
    const FrameValues v = readValues();
    const FrameLook look = frameLookOf(v);

    // Every field is set here; the member only keeps the name filter's buffer between frames.
    GeomRequest& request = frameRequest_;
    fillRequest(v, look, frame.viewport[2], frame.viewport[3], request);
    textValueInto(kRowNameFilter, request.nameFilter);
    PresetStore& store = PresetStore::instance();
    store.start();
    textValueInto(kRowPresetFile, presetPath_);
    trim(presetPath_);
    store.setPresetPath(presetView_, presetPath_);
    if (eventFired(kRowReloadSlices)) store.requestReload(presetView_);
    bool slicesRead = true;
    SliceSetHandle slices = store.snapshot(presetView_, &slicesRead);
    if (request.mode == kModeAdvancedOutput && !slicesRead) {
        // A new instance whose preset file the store's worker has not tried yet: the stand-in set
        // holds no slices, and drawing it would border the whole frame for a frame or two (a
        // white-hot rectangle around a projection) before the slices arrive.
        passThrough(frame);
        return;
    }
    geometry_.update(request, slices);

    gl.disable(GL_BLEND);
    if (v[kRowFrameOnly] > 0.5f || frame.inputTex == 0) {
        // Transparent black is also GL's default clear colour, which the host may expect back; a
        // read-back of the previous value would be a per-frame sync point on threaded drivers.
        gl.clearColor(0.0f, 0.0f, 0.0f, 0.0f);
        gl.clear(GL_COLOR_BUFFER_BIT);
    } else {
        copyPass(frame, v[kRowSourceMix]);
    }

    advancePhases(v, frame.dt, frame.beat);

    gl.enable(GL_BLEND);
    gl.blendEquation(GL_FUNC_ADD);
    gl.blendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    const ProgramKey key =
        programKeyOf(v, look, geometry_.built().hasArcs(), geometry_.layout().gridUnits() != 0);
    GlProgram& p = programs_.programFor(key);
    gl.useProgram(p.id);
    setBandUniforms(p, bandUniformsOf(v, look, phases_, frame.time, request.viewW, request.viewH));

    geometry_.drawBands(p, 0, frame.viewport);
    gl.disable(GL_BLEND);
}

FFResult beadrunFactory(CFFGLPlugin** instance) {
    if (!instance) return FF_FAIL;
    *instance = nullptr;
    try {
        *instance = new Beadrun();
    } catch (...) {
        return FF_FAIL;  // out of memory: no instance exists
    }
    return FF_SUCCESS;
}

FFResult beadrunDeinitialise() {
    // The host is about to unload the library: its code must not keep running on our worker.
    try {
        // Stops the worker and frees the store, so that nothing of it outlives the library.
        PresetStore::shutdown();
    } catch (...) {
    }
    return FF_SUCCESS;
}

}  // namespace fx
