#include "effect/beadrun.h"

#include <array>
#include <cmath>
#include <new>
#include <string>

#include "effect/beadrun_params.h"
#include "effect/border_styles.h"
#include "ffgl/gl_table.h"
#include "geometry/geom_request.h"
#include "shaders/border_fragment.h"
#include "shaders/uniform_table.h"
#include "slices/preset_store.h"

namespace fx {

namespace {

// Host threads may set values while the frame runs: every read goes through value(), whole.
struct ValueReader {
    const FxPlugin& plugin;
    float operator[](int32_t row) const { return plugin.value(row); }
};

// Phases wrap here so that single-precision pattern positions keep sub-pixel resolution however
// long a show runs: 4096 periods (march, animation) and 64 colour phase units.
constexpr float kPhaseWrap = 4096.0f;
constexpr float kColourWrap = 64.0f;

// "BPM Sync" options 1..5 ("4 Beats" .. "1/4 Beat"): beats per cycle.
constexpr double kBeatsPerCycle[6] = {0.0, 4.0, 2.0, 1.0, 0.5, 0.25};

constexpr int32_t kAnimationMarch = 0;
constexpr int32_t kAnimationStatic = 7;
constexpr int32_t kCornersGap = 1;

// Round half away from zero; values that are not finite count as 0 (the stores never hold them,
// but a selector must not turn one into an undefined conversion).
int32_t roundSelect(float v) {
    if (!std::isfinite(v)) return 0;
    const float r = std::round(v);
    if (r > 2.0e9f) return 2000000000;
    if (r < -2.0e9f) return -2000000000;
    return static_cast<int32_t>(r);
}

void trim(std::string& s) {
    size_t first = 0, last = s.size();
    while (first < last && static_cast<unsigned char>(s[first]) <= 32) ++first;
    while (last > first && static_cast<unsigned char>(s[last - 1]) <= 32) --last;
    s.erase(last);
    s.erase(0, first);
}

}  // namespace

void hsbaToRgba(const float hsba[4], float rgba[4]) {
    const float h = hsba[0] - std::floor(hsba[0]);
    const float s = hsba[1], v = hsba[2];
    const float h6 = h * 6.0f;
    const int sector = static_cast<int>(h6) % 6;
    const float f = h6 - std::floor(h6);
    const float p = v * (1.0f - s), q = v * (1.0f - s * f), t = v * (1.0f - s * (1.0f - f));
    float r = v, g = t, b = p;
    switch (sector) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    default: r = v; g = p; b = q; break;
    }
    rgba[0] = r;
    rgba[1] = g;
    rgba[2] = b;
    rgba[3] = hsba[3];
}

Beadrun::Beadrun() : FxPlugin(beadrunDesc()) {}

Beadrun::~Beadrun() = default;

bool Beadrun::effectBuild() {
    programs.drop(true);
    // Without any one of these the bands could not draw: the frame passes the input through
    // instead of showing no border and saying nothing. The general program is taken only once
    // the geometry's objects exist.
    if (!geometry.initGL()) return false;
    return programs.acquire();
}

void Beadrun::effectRelease() {
    geometry.releaseGL();
    programs.drop(true);
}

void Beadrun::advancePhases(float dt, double beats) {
    const ValueReader v{*this};
    const int32_t animation = roundSelect(v[kRowAnimation]);
    const int32_t sync = roundSelect(v[kRowBpmSync]);
    // Cycles of the chosen beat length; sync options beyond the last act as the last.
    const double cycles = sync >= 1 ? beats / kBeatsPerCycle[sync > 5 ? 5 : sync] : 0.0;
    if (animation != kAnimationMarch) {
        if (sync <= 0) {
            animPhase = std::fmod(animPhase + dt * v[kRowAnimationSpeed], kPhaseWrap);
        } else {
            animPhase = static_cast<float>(std::fmod(0.5 * cycles, double(kPhaseWrap)));
        }
    } else if (sync <= 0) {
        marchPhase = std::fmod(marchPhase + v[kRowSpeed] * dt, kPhaseWrap);
        animPhase = std::fmod(animPhase + dt * v[kRowAnimationSpeed], kPhaseWrap);
    } else {
        marchPhase = static_cast<float>(std::fmod(cycles, double(kPhaseWrap))) * (v[kRowSpeed] < 0.0f ? -1.0f : 1.0f);
        animPhase = static_cast<float>(std::fmod(0.5 * cycles, double(kPhaseWrap)));
    }
    colourPhase = std::fmod(colourPhase + dt * v[kRowColorSpeed] + kColourWrap, kColourWrap);
}

void Beadrun::effectRender(const FxFrame& frame) {
    const ValueReader v{*this};
    const int32_t styleNumber = styleIndex(v[kRowBorder]);
    const BorderStyle& style = kBorderStyles[styleNumber];
    const BorderPattern pattern =
        borderPattern(style, v[kRowSize], v[kRowSpacing], v[kRowLineGap], v[kRowInset]);
    // Glow size only counts while there is glow to see: it widens every band.
    const float glowAmount = v[kRowGlow];
    const float glowSize = glowAmount > 0.001f ? v[kRowGlowSize] : 0.0f;

    // Every field is set below; the member only keeps the name filter's buffer between frames.
    GeomRequest& request = frameRequest;
    request.mode = roundSelect(v[kRowSlices]);
    request.screen = roundSelect(v[kRowScreen]);
    request.sliceFrom = roundSelect(v[kRowSliceFrom]);
    request.sliceTo = roundSelect(v[kRowSliceTo]);
    textValueInto(kRowNameFilter, request.nameFilter);
    request.gridCols = roundSelect(v[kRowGridColumns]);
    request.gridRows = roundSelect(v[kRowGridRows]);
    request.gridGap = v[kRowGridGap];
    PresetStore& store = PresetStore::instance();
    store.start();
    textValueInto(kRowPresetFile, presetPath);
    trim(presetPath);
    store.setPresetPath(presetView, presetPath);
    if (eventFired(kRowReloadSlices)) store.requestReload(presetView);
    request.merge = v[kRowJoinBorders] > 0.5f ? kMergeJoin : kMergeOff;
    request.cornerRadius = v[kRowCornerRadius];
    request.period = pattern.period;
    request.fit = roundSelect(v[kRowFit]);
    // 2 px of anti-aliasing margin, 2.2 glow sigmas (the glow is invisible beyond), the rows.
    request.reachIn = 2.0f + 2.2f * glowSize + pattern.reachIn;
    request.reachOut = 2.0f + 2.2f * glowSize + 0.25f * v[kRowSize];
    request.viewW = frame.viewport[2];
    request.viewH = frame.viewport[3];
    bool slicesRead = true;
    SliceSetHandle slices = store.snapshot(presetView, &slicesRead);
    if (request.mode == kModeAdvancedOutput && !slicesRead) {
        // A new instance whose preset file the store's worker has not tried yet: the stand-in set
        // holds no slices, and drawing it would border the whole frame for a frame or two (a
        // white-hot rectangle around a projection) before the slices arrive.
        passThrough(frame);
        return;
    }
    geometry.update(request, slices);

    gl.disable(GL_BLEND);
    if (v[kRowFrameOnly] > 0.5f || frame.inputTex == 0) {
        // Transparent black is also GL's default clear colour, which the host may expect back; a
        // read-back of the previous value would be a per-frame sync point on threaded drivers.
        gl.clearColor(0.0f, 0.0f, 0.0f, 0.0f);
        gl.clear(GL_COLOR_BUFFER_BIT);
    } else {
        copyPass(frame, v[kRowSourceMix]);
    }

    advancePhases(frame.dt, frame.beat);

    float colourA[4], colourB[4];
    const std::array<float, 4> hsbaA = colour(kRowColorA), hsbaB = colour(kRowColorB);
    hsbaToRgba(hsbaA.data(), colourA);
    hsbaToRgba(hsbaB.data(), colourB);

    gl.enable(GL_BLEND);
    gl.blendEquation(GL_FUNC_ADD);
    gl.blendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    int32_t mode = roundSelect(v[kRowAnimation]);
    if (mode == kAnimationStatic) mode = kAnimationMarch;
    const float cornerShift = roundSelect(v[kRowCorners]) == kCornersGap ? 0.5f : 0.0f;

    const float paletteIndex = float(roundSelect(v[kRowColour]));
    // The constants of a specialised program, read as the general program reads the uniforms.
    ProgramKey key;
    key.style = styleNumber;
    key.palette = static_cast<int32_t>(paletteIndex + 0.5f);
    key.mode = static_cast<int32_t>(float(mode) + 0.5f);
    // Glow 0 multiplies every glow value by 0: the program without glow draws the same picture.
    key.glowOn = glowAmount != 0.0f;
    key.noArcs = !geometry.built().hasArcs();
    key.noGrids = geometry.layout().gridUnits() == 0;
    GlProgram& p = programs.programFor(key);
    gl.useProgram(p.id);
    gl.uniform2f(p.location(kBandUniformNames, kUView), float(request.viewW), float(request.viewH));
    gl.uniform1i(p.location(kBandUniformNames, kUJoin), 0);
    gl.uniform4fv(p.location(kBandUniformNames, kURowG), 3, &pattern.glyph[0][0]);
    gl.uniform4fv(p.location(kBandUniformNames, kURowW), 3, &pattern.width[0][0]);
    gl.uniform4fv(p.location(kBandUniformNames, kURowP), 3, &pattern.rowParams[0][0]);
    gl.uniform4f(p.location(kBandUniformNames, kUPat), pattern.period, v[kRowSize], pattern.rowCount, pattern.flags);
    gl.uniform4f(p.location(kBandUniformNames, kUAnim), marchPhase, float(mode), animPhase, cornerShift);
    gl.uniform1f(p.location(kBandUniformNames, kUDir), v[kRowSpeed] < 0.0f ? 1.0f : -1.0f);
    gl.uniform4f(p.location(kBandUniformNames, kUCol), paletteIndex, v[kRowColorSpread], colourPhase,
                 static_cast<float>(std::fmod(frame.time, double(kPhaseWrap))));
    gl.uniform4fv(p.location(kBandUniformNames, kUColA), 1, colourA);
    gl.uniform4fv(p.location(kBandUniformNames, kUColB), 1, colourB);
    gl.uniform4f(p.location(kBandUniformNames, kUOut), glowAmount, std::fmax(0.7f * glowSize, 0.5f), v[kRowBrightness],
                 v[kRowFxOpacity]);

    geometry.drawBands(p, 0, frame.viewport);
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
