#pragma once
// The pure half of a Beadrun frame: from the parameter values to the geometry request, the look's
// program key and the band program's uniforms. No GL, no stores: tested on its own
// (tests/effect/beadrun_frame_test.cpp); effect/beadrun.cpp reads the values and makes the calls.
// Lengths are render px, phases in periods (march, animation) and palette units (colour).
#include <array>
#include <cstdint>

#include "effect/beadrun_params.h"
#include "effect/border_styles.h"
#include "effect/program_cache.h"
#include "geometry/geom_request.h"

namespace fx {

// Phases wrap here so that single-precision pattern positions keep sub-pixel resolution however
// long a show runs: 4096 periods (march, animation) and 64 colour phase units.
inline constexpr float kPhaseWrap = 4096.0f;
inline constexpr float kColourWrap = 64.0f;

// Option values the frame tests.
inline constexpr int32_t kAnimationMarch = 0;
inline constexpr int32_t kAnimationStatic = 7;
inline constexpr int32_t kCornersGap = 1;

// Round half away from zero; values that are not finite count as 0 (the stores never hold them,
// but a selector must not turn one into an undefined conversion); clamped to +-2e9.
int32_t roundSelect(float v);

// A frame's parameter values, read once at its start so that every step of the frame (request,
// phases, program key, uniforms) sees the same, whatever host threads set meanwhile.
struct FrameValues {
    std::array<float, kBeadrunRowCount> row{};  // value of every row, declared units
    std::array<float, 4> colourA{}, colourB{};  // "Color A", "Color B": hue, saturation, brightness, alpha
    float operator[](int32_t r) const { return row[size_t(r)]; }
};

// What the values make of the border, shared by the request, the key and the uniforms.
struct FrameLook {
    int32_t style = 0;
    BorderPattern pattern{};
    float glowAmount = 0.0f;
    // "Glow Size" while there is glow to see (it widens every band), else 0.
    float glowSize = 0.0f;
};
FrameLook frameLookOf(const FrameValues& v);

// Every field of the geometry request but the name filter, which the caller copies from its text
// row into the same record (whose buffer it keeps between frames).
void fillRequest(const FrameValues& v, const FrameLook& look, int32_t viewW, int32_t viewH, GeomRequest& out);

// The look's program: what a specialised program is built for, as the general program reads it
// from the uniforms. hasArcs, hasGrids: of the geometry drawn.
ProgramKey programKeyOf(const FrameValues& v, const FrameLook& look, bool hasArcs, bool hasGrids);

// The phases the frame draws with (Beadrun::advancePhases).
struct FramePhases {
    float march = 0.0f;   // pattern shift, periods
    float anim = 0.0f;    // animation phase
    float colour = 0.0f;  // colour phase, [0, 64)
};

// The band program's uniforms, in the order and the form the GL calls take them
// (shaders/uniform_table.h, shaders/border_uniforms.glsl.h).
struct BandUniforms {
    float view[2];      // uView
    int32_t join;       // uJoin
    float rowG[3][4];   // uRowG
    float rowW[3][4];   // uRowW
    float rowP[3][4];   // uRowP
    float pat[4];       // uPat
    float anim[4];      // uAnim
    float dir;          // uDir
    float col[4];       // uCol
    float colA[4];      // uColA, rgba
    float colB[4];      // uColB, rgba
    float out[4];       // uOut
};
static_assert(sizeof(BandUniforms) == 64 * sizeof(float), "BandUniforms: plain floats and one int, unpadded");

// time: the effect's clock, s.
BandUniforms bandUniformsOf(const FrameValues& v, const FrameLook& look, const FramePhases& phases, double time,
                            int32_t viewW, int32_t viewH);

// "Color A"/"Color B" (hue, saturation, brightness, alpha in 0..1) as RGBA: the six-sector HSV
// conversion, alpha passed through.
void hsbaToRgba(const float hsba[4], float rgba[4]);

}  // namespace fx
