#pragma once
// The band program's uniforms: one slot each, named once. The effect sets the first twelve in this
// order every frame (effect/beadrun.cpp), the band pass the last six before its draw
// (geometry/band_renderer.cpp); tests and benchmarks set theirs through the same slots. GlProgram
// resolves the whole table once per link (gl/gl_program.h). What each holds:
// shaders/border_uniforms.glsl.h, shaders/edge_library.glsl.h and shaders/band_vertex_glsl.h.
#include <cstdint>

namespace fx {

enum BandUniform : int32_t {
    kUView,       // vec2: render size px (band vertex shader)
    kUJoin,       // int: joint shape (always the mitre)
    kURowG,       // vec4[3]: glyph ids per row
    kURowW,       // vec4[3]: slot widths per row
    kURowP,       // vec4[3]: size scale, depth, phase, colour mode per row
    kUPat,        // vec4: period, "Size", rows, style flags
    kUAnim,       // vec4: march phase, animation, animation phase, corner shift
    kUDir,        // float: direction of glyphs and chases
    kUCol,        // vec4: palette, spread, colour phase, time
    kUColA,       // vec4: custom colour A
    kUColB,       // vec4: custom colour B
    kUOut,        // vec4: glow amount, glow sigma, brightness, opacity
    kUEdgeTex,    // sampler2D: edge texture
    kUGridTex,    // sampler2D: unit grid records
    kUCellTex,    // sampler2D: cell table
    kUListTex,    // sampler2D: list table
    kUFragOrg,    // vec2: the viewport's origin, window px
    kUFragScale,  // vec2: render px per window px
    kBandUniformCount
};

inline constexpr const char* kBandUniformNames[kBandUniformCount] = {
    "uView", "uJoin", "uRowG", "uRowW", "uRowP",    "uPat",     "uAnim",    "uDir",     "uCol",
    "uColA", "uColB", "uOut",  "uEdgeTex", "uGridTex", "uCellTex", "uListTex", "uFragOrg", "uFragScale",
};

}  // namespace fx
