#pragma once
// The band vertex shader: one quad per primitive (instance), its corner chosen by gl_VertexID, drawn
// as a 4-vertex triangle strip. Instance attributes and their meaning: geometry/band_instance.h.
// Positions are render px (origin bottom-left, y up); uView maps them to clip space.
namespace fx {

inline constexpr const char kBandVertexGlsl[] = R"(#version 410 core
layout(location = 0) in vec4 iAB;
layout(location = 1) in vec4 iIdx;
layout(location = 2) in vec4 iExt;
uniform vec2 uView;
out vec2 vP;
flat out vec2 vIdx;
void main() {
    vec2 a = iAB.xy;
    vec2 b = iAB.zw;
    vec2 d = b - a;
    float l = max(length(d), 1e-4);
    d = d / l;
    // The left normal points into the unit: the solid side of the outline.
    vec2 n = vec2(-d.y, d.x);
    float sx = (gl_VertexID & 1) == 0 ? -iExt.x : l + iExt.y;
    float sy = (gl_VertexID & 2) == 0 ? -(iExt.z + iIdx.z) : iIdx.w + iIdx.z;
    vec2 p = a + d * sx + n * sy;
    vP = p;
    vIdx = iIdx.xy;
    gl_Position = vec4(p / uView * 2.0 - 1.0, 0.0, 1.0);
}
)";

}  // namespace fx
