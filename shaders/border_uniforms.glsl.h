#pragma once
// Declarations of the border fragment body: the effect's uniforms (values set once per frame by
// Beadrun::effectRender, in px, periods and palette inputs) and the premultiplied output colour.

namespace fx {

inline constexpr char kBorderUniforms[] = R"GLSL(
uniform vec4 uRowG[3];   // per row: glyph id of each of the 4 slots
uniform vec4 uRowW[3];   // per row: slot widths as fractions of the period (sum 1)
uniform vec4 uRowP[3];   // per row: size scale, depth of the row centre px, phase periods, colour mode
uniform vec4 uPat;       // period px, "Size" px, row count, style flags
uniform vec4 uAnim;      // march phase, animation mode, animation phase, corner shift
uniform float uDir;      // +1 or -1: the way glyphs point and chases run
uniform vec4 uCol;       // palette index, spread, colour phase, effect time s (mod 4096)
uniform vec4 uColA;      // custom colour A, rgba
uniform vec4 uColB;      // custom colour B, rgba
uniform vec4 uOut;       // glow amount, glow sigma px, brightness, opacity
out vec4 oCol;
)GLSL";

}  // namespace fx
