#pragma once
// The 12 palettes: the colour of one shape from its place around the ring x (in loops), its
// number cell, its side and the row's colour mode alt. uCol = (palette index, spread, colour
// phase, time); indices 11 and above are "Custom A/B" from uColA/uColB.

namespace fx {

inline constexpr char kPalette[] = R"GLSL(
// Every index outside the 11 fixed palettes is "Custom A/B".
bool paletteCustom() {
#ifdef FX_PALETTE
    int pal = FX_PALETTE;
#else
    int pal = int(uCol.x + 0.5);
#endif
    return pal < 0 || pal > 10;
}

vec3 palette(float x, float cell, float side, float alt) {
#ifdef FX_PALETTE
    // A program specialised for one palette: the other eleven are compiled out.
    int pal = FX_PALETTE;
#else
    int pal = int(uCol.x + 0.5);
#endif
    float g = fract(x * uCol.y + uCol.z);
    // Triangle wave: 1 at g = 0 and 1, 0 at g = 0.5, so gradients close seamlessly round a ring.
    float tri = abs(2.0 * g - 1.0);
    if (pal == 0) {
        return hsv2rgb(vec3(g, 0.95, 1.0));
    }
    if (pal == 1) {
        return mix(vec3(1.0, 0.05, 0.75), vec3(0.0, 0.92, 1.0), smoothstep(0.25, 0.75, tri));
    }
    if (pal == 2) {
        return mix(vec3(1.0, 0.12, 0.0), vec3(1.0, 0.86, 0.1), tri);
    }
    if (pal == 3) {
        return mix(vec3(0.1, 0.35, 1.0), vec3(0.75, 0.97, 1.0), tri);
    }
    if (pal == 4) {
        return mix(vec3(1.0, 0.62, 0.05), vec3(1.0, 0.95, 0.6), tri * tri);
    }
    if (pal == 5) {
        return vec3(1.0);
    }
    if (pal == 6) {
        float c = mod(cell + floor(uCol.z * 3.0), 3.0);
        return c < 0.5 ? vec3(1.0, 0.25, 0.7) : (c < 1.5 ? vec3(0.2, 0.95, 1.0) : vec3(1.0, 0.92, 0.2));
    }
    if (pal == 7) {
        float c = mod(side + floor(uCol.z * 4.0), 4.0);
        return c < 0.5 ? vec3(0.25, 0.3, 1.0)
             : c < 1.5 ? vec3(0.1, 1.0, 0.3)
             : c < 2.5 ? vec3(1.0, 0.95, 0.1)
                       : vec3(1.0, 0.1, 0.6);
    }
    if (pal == 8) {
        return mod(cell + floor(uCol.z * 2.0), 2.0) < 0.5 ? vec3(1.0, 0.08, 0.1) : vec3(0.1, 1.0, 0.25);
    }
    if (pal == 9) {
        return mix(mix(vec3(0.45, 0.1, 0.9), vec3(1.0, 0.2, 0.55), smoothstep(0.0, 0.5, tri)),
                   vec3(1.0, 0.65, 0.1), smoothstep(0.5, 1.0, tri));
    }
    if (pal == 10) {
        return mix(vec3(0.1, 1.0, 0.1), vec3(0.8, 1.0, 0.0), tri);
    }
    float f = alt > 1.5 ? step(0.5, mod(cell, 2.0)) : (alt > 0.5 ? 1.0 - tri : tri);
    return mix(uColA.rgb, uColB.rgb, f);
}
)GLSL";

}  // namespace fx
