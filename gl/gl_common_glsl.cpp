#include "gl/gl_common_glsl.h"

namespace fx {

// Hash constants are the well-known "hash without sine" set: cheap, stateless and free of the
// precision loss of sin() on large arguments. aastep and band work in pixels: x and the edges are
// pixel distances, so the ramp is one pixel wide.
const char* const kCommonGlsl = R"GLSL(
float h11(float p) {
    p = fract(p * 0.1031);
    p = p * (p + 33.33);
    p = p * (p + p);
    return fract(p);
}
float h21(vec2 p) {
    vec3 p3 = fract(p.xyx * 0.1031);
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.x + p3.y) * p3.z);
}
vec2 h22(vec2 p) {
    vec3 p3 = fract(p.xyx * vec3(0.1031, 0.1030, 0.0973));
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.xx + p3.yz) * p3.zy);
}
vec3 h31(float p) {
    vec3 p3 = fract(vec3(p) * vec3(0.1031, 0.1030, 0.0973));
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.xxy + p3.yzz) * p3.zyx);
}
float vnoise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    return mix( mix( h21( i ), h21( i + vec2( 1, 0 ) ), f.x ), mix( h21( i + vec2( 0, 1 ) ), h21( i + vec2( 1, 1 ) ), f.x ), f.y );
}
float pnoise(vec2 p, float per) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    float x0 = mod(i.x, per);
    float x1 = mod(i.x + 1.0, per);
    return mix( mix( h21( vec2( x0, i.y ) ), h21( vec2( x1, i.y ) ), f.x ), mix( h21( vec2( x0, i.y + 1.0 ) ), h21( vec2( x1, i.y + 1.0 ) ), f.x ), f.y );
}
float fbm(vec2 p) {
    float a = 0.5;
    float s = 0.0;
    for (int k = 0; k < 4; ++k) {
        s += a * vnoise(p);
        p = p * 2.03 + 17.1;
        a = a * 0.5;
    }
    return s;
}
float pfbm(vec2 p, float per) {
    float a = 0.5;
    float s = 0.0;
    for (int k = 0; k < 3; ++k) {
        s += a * pnoise(p, per);
        p = p * 2.0;
        per = per * 2.0;
        a = a * 0.5;
    }
    return s;
}
vec3 hsv2rgb(vec3 c) {
    vec3 p = abs(fract(c.xxx + vec3(0.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0);
    return c.z * mix(vec3(1.0), clamp(p - 1.0, 0.0, 1.0), c.y);
}
float luma(vec3 c) {
    return dot(c, vec3(0.299, 0.587, 0.114));
}
float aastep(float edge, float x) {
    return clamp((x - edge) + 0.5, 0.0, 1.0);
}
float band(float x, float lo, float hi) {
    return clamp(min(x - lo, hi - x) + 0.5, 0.0, 1.0);
}
)GLSL";

}  // namespace fx
