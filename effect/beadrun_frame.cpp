/*
 * Turns the values read at the start of a frame into what drawing needs, without keeping state
 * between calls. frameLookOf comes first: the style, pattern and glow it derives feed fillRequest,
 * programKeyOf and bandUniformsOf, so geometry, program and uniforms describe the same border. The
 * phases and the clock are supplied by the caller, and selectors held as floats become integers
 * through roundSelect.
 */
#include "effect/beadrun_frame.h"

#include <cmath>

namespace fx {

// Halves move away from zero, so 2.5 gives 3 and -2.5 gives -3. The limits are tested before the
// cast because converting a float outside the int32_t range is undefined.
int32_t roundSelect(float v) {
    if (!std::isfinite(v)) return 0;
    const float r = std::round(v);
    if (r > 2.0e9f) return 2000000000;
    if (r < -2.0e9f) return -2000000000;
    return static_cast<int32_t>(r);
}

// A glow amount of 0.001 or less zeroes the glow size, which keeps an invisible glow from widening
// the reach in fillRequest.
FrameLook frameLookOf(const FrameValues& v) {
    FrameLook look;
    look.style = styleIndex(v[kRowBorder]);
    look.pattern = borderPattern(kBorderStyles[look.style], v[kRowSize], v[kRowSpacing], v[kRowLineGap], v[kRowInset]);
    look.glowAmount = v[kRowGlow];
    look.glowSize = look.glowAmount > 0.001f ? v[kRowGlowSize] : 0.0f;
    return look;
}

void fillRequest(const FrameValues& v, const FrameLook& look, int32_t viewW, int32_t viewH, GeomRequest& out) {
    out.mode = roundSelect(v[kRowSlices]);
    out.screen = roundSelect(v[kRowScreen]);
    out.sliceFrom = roundSelect(v[kRowSliceFrom]);
    out.sliceTo = roundSelect(v[kRowSliceTo]);
    out.gridCols = roundSelect(v[kRowGridColumns]);
    out.gridRows = roundSelect(v[kRowGridRows]);
    out.gridGap = v[kRowGridGap];
    out.merge = v[kRowJoinBorders] > 0.5f ? kMergeJoin : kMergeOff;
    out.cornerRadius = v[kRowCornerRadius];
    out.period = look.pattern.period;
    out.fit = roundSelect(v[kRowFit]);
    // 2 px of anti-aliasing margin, 2.2 glow sigmas (the glow is invisible beyond), the rows.
    out.reachIn = 2.0f + 2.2f * look.glowSize + look.pattern.reachIn;
    // With "Glow Size" 8 and "Size" 8 this is 2 + 17.6 + 2 = 21.6 px; without glow it is 4 px.
    out.reachOut = 2.0f + 2.2f * look.glowSize + 0.25f * v[kRowSize];
    out.viewW = viewW;
    out.viewH = viewH;
}

namespace {

// The animation the shading runs: "Static" draws as "March" with the march phase held.
int32_t shadedAnimation(const FrameValues& v) {
    const int32_t mode = roundSelect(v[kRowAnimation]);
    return mode == kAnimationStatic ? kAnimationMarch : mode;
}

}  // namespace

// Must pick the same palette and animation as bandUniformsOf sends, or a specialised program would
// draw another picture than the general one. The cast truncates toward zero: 11 becomes 11.5 and
// then 11, while -1 becomes -0.5 and then 0.
ProgramKey programKeyOf(const FrameValues& v, const FrameLook& look, bool hasArcs, bool hasGrids) {
    ProgramKey key;
    key.style = look.style;
    // As the general program reads its uniforms: int(x + 0.5) of the floats it is sent.
    key.palette = static_cast<int32_t>(float(roundSelect(v[kRowColour])) + 0.5f);
    key.mode = static_cast<int32_t>(float(shadedAnimation(v)) + 0.5f);
    // Glow 0 multiplies every glow value by 0: the program without glow draws the same picture.
    key.glowOn = look.glowAmount != 0.0f;
    key.noArcs = !hasArcs;
    key.noGrids = !hasGrids;
    return key;
}

void hsbaToRgba(const float hsba[4], float rgba[4]) {
    // Keeps the fraction of the hue, so -0.25 wraps to 0.75.
    const float h = hsba[0] - std::floor(hsba[0]);
    const float s = hsba[1], v = hsba[2];
    const float h6 = h * 6.0f;
    // The remainder catches a hue that rounds up to exactly 1, where h6 is 6: it lands in sector
    // 0, red. Hue 0.5 at full saturation and brightness gives sector 3 with f = 0, hence r 0, g 1,
    // b 1: cyan.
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

BandUniforms bandUniformsOf(const FrameValues& v, const FrameLook& look, const FramePhases& phases, double time,
                            int32_t viewW, int32_t viewH) {
    const BorderPattern& pattern = look.pattern;
    BandUniforms u{};
    u.view[0] = float(viewW);
    u.view[1] = float(viewH);
    // "Join Borders" acts through the merge field set in fillRequest; this uniform leaves here as
    // 0 either way.
    u.join = 0;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            u.rowG[i][j] = pattern.glyph[i][j];
            u.rowW[i][j] = pattern.width[i][j];
            u.rowP[i][j] = pattern.rowParams[i][j];
        }
    }
    u.pat[0] = pattern.period;
    u.pat[1] = v[kRowSize];
    u.pat[2] = pattern.rowCount;
    u.pat[3] = pattern.flags;
    u.anim[0] = phases.march;
    u.anim[1] = float(shadedAnimation(v));
    u.anim[2] = phases.anim;
    u.anim[3] = roundSelect(v[kRowCorners]) == kCornersGap ? 0.5f : 0.0f;
    // A speed of exactly 0 takes the -1 branch, like positive speeds.
    u.dir = v[kRowSpeed] < 0.0f ? 1.0f : -1.0f;
    u.col[0] = float(roundSelect(v[kRowColour]));
    u.col[1] = v[kRowColorSpread];
    u.col[2] = phases.colour;
    // The wrap is done in double before narrowing, so a long-running clock keeps its fraction:
    // 5000.25 s becomes 904.25.
    u.col[3] = static_cast<float>(std::fmod(time, double(kPhaseWrap)));
    hsbaToRgba(v.colourA.data(), u.colA);
    hsbaToRgba(v.colourB.data(), u.colB);
    u.out[0] = look.glowAmount;
    // Never falls below 0.5, even when frameLookOf has zeroed the glow size; a size of 8 gives
    // 5.6.
    u.out[1] = std::fmax(0.7f * look.glowSize, 0.5f);
    u.out[2] = v[kRowBrightness];
    u.out[3] = v[kRowFxOpacity];
    return u;
}

}  // namespace fx
