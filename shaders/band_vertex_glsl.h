#pragma once
// The band vertex shader: one quad per primitive (instance), less the wedges its mitre cuts (or a
// corner arc's wedge cut) leave out, its corners chosen by gl_VertexID, drawn as a triangle strip of
// kBandStripVertices.
// Instance attributes, their meaning and the strip: geometry/band_instance.h.
// Positions are render px (origin bottom-left, y up); uView maps them to clip space.
#include "geometry/prim_math.h"
#include "shaders/glsl_concat.h"

namespace fx {

inline constexpr auto kBandVertexGlslText = glslConcat("#version 410 core", kPrimMathGlsl, R"(
layout(location = 0) in vec4 iAB;
layout(location = 1) in vec4 iIdx;
layout(location = 2) in vec4 iExt;
uniform vec2 uView;
uniform sampler2D uEdgeTex;
out vec2 vP;
flat out vec2 vIdx;
void main() {
    vec2 a = iAB.xy;
    vec2 b = iAB.zw;
    vec2 d = b - a;
    float l = max(length(d), kMinChord);
    d = d / l;
    // The left normal points into the unit: the solid side of the outline.
    vec2 n = vec2(-d.y, d.x);
    float x0 = -iExt.x, x1 = l + iExt.y;
    float y0 = -(iExt.z + iIdx.z), y1 = iIdx.w + iIdx.z;
    // Cuts (band_cut.h): x >= m0 * y - M at the start, x <= l - m1 * y + M at the end. Mitre cuts
    // take the joints' mitres and M = 1.5; a corner arc's wedge cut the lines through its centre
    // and the margin its flags carry. The shape is the box between those lines, drawn as a strip
    // over four heights: both edges of the box and the heights where a cut line leaves the box's
    // side (one per end, both at y0 without cuts), so that each edge is straight between two heights.
    int flags = int(iExt.w + 0.5);
    int cuts = flags & 3;
    float M = 1.5;
    vec2 m = vec2(0.0);
    if ((flags & 4) != 0) {
        int t = 16 * int(iIdx.x + 0.5) + 4;
        vec2 c = texelFetch(uEdgeTex, ivec2(t & 255, t >> 8), 0).xy - a;
        float cx = dot(c, d), cy = dot(c, n);
        m = vec2(cx / cy, (l - cx) / cy);
        M = float(flags >> 4) * 0.0625;
        cuts = 3;
    } else if (cuts != 0) {
        int t = 16 * int(iIdx.x + 0.5) + 5;
        m = texelFetch(uEdgeTex, ivec2(t & 255, t >> 8), 0).xy;
    }
    bool cutA = (cuts & 1) != 0 && m.x != 0.0, cutB = (cuts & 2) != 0 && m.y != 0.0;
    float ka = cutA ? clamp((x0 + M) / m.x, y0, y1) : y0;
    float kb = cutB ? clamp((l + M - x1) / m.y, y0, y1) : y0;
    int level = gl_VertexID >> 1;
    float y = level == 0 ? y0 : level == 1 ? min(ka, kb) : level == 2 ? max(ka, kb) : y1;
    // At a cut line's own kink height the box's side itself, not the line worked out again, which
    // could round a hair inside it.
    bool atKa = level == 1 ? ka <= kb : level == 2 && ka > kb;
    bool atKb = (level == 1 || level == 2) && !atKa;
    float lo = cutA && !atKa ? max(x0, m.x * y - M) : x0;
    float hi = cutB && !atKb ? min(x1, l - m.y * y + M) : x1;
    // Above the point where the two cut lines meet the shape is empty: both ends at the middle,
    // inside the box, so the strip's triangles still hold the shape's tip.
    if (lo > hi) lo = hi = clamp(0.5 * (lo + hi), x0, x1);
    float sx = (gl_VertexID & 1) == 0 ? lo : hi;
    vec2 p = a + d * sx + n * y;
    vP = p;
    vIdx = iIdx.xy;
    gl_Position = vec4(p / uView * 2.0 - 1.0, 0.0, 1.0);
}
)");
inline constexpr const char* kBandVertexGlsl = kBandVertexGlslText.data();

}  // namespace fx
