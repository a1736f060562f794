#pragma once
// Brightness of one shape under the 8 animation modes (mode 0 covers "March" and "Static"),
// times the per-shape random blink of twinkling styles (style flag bit 1). uAnim.z is the
// animation phase in phase units, uCol.w the effect time in seconds.

namespace fx {

inline constexpr char kLevel[] = R"GLSL(
float level(float cell, int row, float unit, float N, int mode, int flags) {
    // Per-shape seed; 37 and 11 keep shapes of neighbouring units and rows apart.
    float cid = mod(cell, N) + unit * 37.0 + float(row) * 11.0;
    float z = uAnim.z;
    float lv = 1.0;
    if (mode == 1) {
        lv = step(0.5, fract(z));
    } else if (mode == 2) {
        lv = mod(cell + floor(2.0 * z), 2.0) < 0.5 ? 1.0 : 0.12;
    } else if (mode == 3) {
        float h = h21(vec2(cid, floor(6.0 * z)));
        lv = 0.15 + 0.85 * h * h * h;
    } else if (mode == 4) {
        float f = fract(uDir * (cell + 0.5) / N - 0.5 * z);
        lv = 0.08 + 0.92 * f * f * f;
    } else if (mode == 5) {
        lv = 0.25 + 0.75 * (0.5 + 0.5 * sin(6.2831 * z));
    } else if (mode == 6) {
        lv = step(fract(uDir * (cell + 0.5) / N), 1.15 * fract(0.5 * z));
    }
    if ((flags & 1) != 0) {
        // Each shape flips between full and dimmed every fifth of a second, at its own moments.
        lv *= 0.12 + 0.88 * step(0.55, h21(vec2(cid, floor(5.0 * uCol.w + 3.0 * h11(cid)))));
    }
    return lv;
}
)GLSL";

}  // namespace fx
