#pragma once
// The ownership probe of the GL benchmarks: a fragment body for the band draw that writes exactly the
// pixels the edge library's ownership test gives to the band, so that a sample count of its draw is
// the number of owned pixels (a pixel drawn by two units counts twice). Appended to the edge library.
#ifndef GL_FRAGMENT_SHADER_INVOCATIONS_ARB
#define GL_FRAGMENT_SHADER_INVOCATIONS_ARB 0x82F4
#endif

namespace fx::bench {

inline constexpr const char kOwnedProbeBody[] = R"GLSL(
out vec4 oCol;
void main() {
    FxEdge e;
    if (!fxEdge(e)) discard;
    oCol = vec4(1.0);
}
)GLSL";

}  // namespace fx::bench
