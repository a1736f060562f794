#pragma once
// main of the border fragment body: finds the owning band (fxEdge), then for every row of the
// style and every slot of the row evaluates the glyph that falls on this pixel, colours it,
// animates its brightness, keeps the row's strongest glow, and writes one premultiplied colour.
// Later slots cover earlier ones, later rows cover earlier rows, and at a corner the second
// side's rigid shape covers the owning side's.
//
// kBorderMain holds the row and slot functions; main is kBorderMainHead, then the rows, then
// kBorderMainTail. The general program's rows (kBorderMainRows) read the glyph ids from uRowG; a
// program specialised for one style (border_fragment.cpp) calls fxRow with the ids as constants.
// Both run the same arithmetic in the same order, so they draw the same picture; the specialised
// one is cheaper wherever branches cost what they skip (a CPU rasteriser runs both sides of every
// branch under a mask, so the general program pays for every glyph shape in every slot).

namespace fx {

inline constexpr char kBorderMain[] = R"GLSL(
// One slot of one row (glyph id `id`, normalised width w, phase ph): the glyph that falls on this
// pixel on the owning side and, for a rigid glyph at a joint, on the second side, each coloured,
// animated and composited over acc/al, its glow kept in rowG/rowGC when it is the row's strongest.
// With glowOn false the glow is left out: the effect passes false only while "Glow" is 0, where
// every glow value is multiplied by 0 in the output.
void fxSlotEval(FxEdge e, int v, int i, int id, bool isRigid, float w, float ph, float r, float D, float y,
                float pp, float kS, vec4 P, float N, int mode, int flags, bool glowOn, inout vec3 acc,
                inout float al, inout float rowG, inout vec3 rowGC) {
    float sd;
    float cell;
    float fade;
    float cut = 1.0;
    float g = 0.0;
    float lv;
    if (isRigid) {
        vec2 q;
        float px;
        if (v == 0) {
            q = fxCellOf(e.kp, e.kc, e.rng, e.d1, D, ph);
            cell = fxCellId(e.kp, e.kc, e.rng, D, ph);
            px = pp;
        } else {
            q = fxCellOf(e.kp2, e.kc2, e.rng2, e.d2, D, ph);
            cell = fxCellId(e.kp2, e.kc2, e.rng2, D, ph);
            px = fxPeriodPx(e.kp2, e.kc2, D);
        }
        if (q.x > 9e4) {
            return;
        }
        sd = glyph(id, q, max(0.5 * w * px, 0.5), r, cell, fade);
        lv = level(cell, i, e.unit, N, mode, flags);
        if (glowOn) {
            g = fxG(max(sd, 0.0), uOut.y) * lv * fade;
        }
    } else {
        float u = kS + ph;
        cell = floor(u + 0.5);
        float x = (u - cell) * pp;
        float hx = max(0.5 * w * pp, 0.5);
        sd = glyph(id, vec2(x, y), hx, r, cell, fade);
        lv = level(cell, i, e.unit, N, mode, flags);
        bool isLine = id == 24 || id == 28;
        bool isBoxy = id == 1 || id == 2 || id == 6 || id == 25 || id == 30;
        if (!isBoxy && !isLine && w < 0.999) {
            // Cut the shape at the slot ends when the slot is narrower than the period.
            cut = clamp(hx - abs(x) + 0.5, 0.0, 1.0);
        }
        if (glowOn) {
            if (isLine) {
                float hh = id == 24 ? r : max(0.22 * r, 0.75);
                g = fxBandGlow(e, D - hh, D + hh, uOut.y);
            } else if (isBoxy) {
                g = fxDashGlow(e, D - r, D + r, ph, 0.5 * w, uOut.y);
            } else {
                g = max(fxG(max(sd, 0.0), uOut.y), 0.45 * fxBandGlow(e, D - r, D + r, uOut.y));
            }
            g *= lv;
            if (id == 25) {
                g *= 0.6;
            }
        }
    }
    // Colour mode 1 shows the palette's other half: the gradient half a loop on, and for Custom
    // A/B the reversed blend, which palette() already gives for that mode; shifting it as well
    // would turn it back into the plain blend.
    float s = (0.5 < P.w && P.w < 1.5 && !paletteCustom()) ? 0.5 : 0.0;
    vec3 col = P.w > 2.5 ? vec3(1.0) : palette((cell + 0.5) / N + s, cell, e.side, P.w);
    float a = clamp(0.5 - sd, 0.0, 1.0) * fade * lv * cut;
    acc = acc * (1.0 - a) + col * a;
    al = al + a * (1.0 - al);
    if (g > rowG) {
        rowG = g;
        rowGC = col;
    }
}

// Row i with its four glyph ids: every slot from the first to the fourth, so that later slots
// cover earlier ones; the row adds its strongest glow, in that shape's colour, to glow/gcol.
// A specialised program passes the ids as constants, and the compiler then keeps only the glyph
// shapes, classes and sides those ids use.
void fxRow(FxEdge e, int i, ivec4 ids, float N, int mode, int flags, bool glowOn, inout vec3 acc,
           inout float al, inout float glow, inout vec3 gcol) {
    vec4 W = uRowW[i];
    vec4 P = uRowP[i];
    float r = uPat.y * 0.5 * P.x;
    float D = P.y;
    float y = e.d - D;
    float pp = fxPeriodPx(e.kp, e.kc, D);
    float phT = uAnim.x + P.z + uAnim.w;
    float kS = fxK(e, D);
    float rowG = 0.0;
    vec3 rowGC = vec3(0.0);
    float start = 0.0;
    for (int j = 0; j < 4; ++j) {
        float w = W[j];
        int id = ids[j];
        // Centres of this slot sit on the whole numbers of (pattern coordinate + ph).
        float ph = phT - (start + 0.5 * w - 0.5 * W.x);
        start += w;
        if (id == 0 || w <= 0.0) {
            continue;
        }
        bool isRigid = rigid(id);
        fxSlotEval(e, 0, i, id, isRigid, w, ph, r, D, y, pp, kS, P, N, mode, flags, glowOn, acc, al, rowG, rowGC);
        // A rigid glyph is evaluated on the owning side and, at a joint, on the second side.
        if (isRigid && e.has2) {
            fxSlotEval(e, 1, i, id, isRigid, w, ph, r, D, y, pp, kS, P, N, mode, flags, glowOn, acc, al, rowG,
                       rowGC);
        }
    }
    glow += rowG;
    gcol += rowGC * rowG;
}
)GLSL";

// main, before the rows: ownership, then the accumulators.
inline constexpr char kBorderMainHead[] = R"GLSL(
void main() {
    FxEdge e;
    if (!fxEdge(e)) {
        discard;
    }
    int rows = int(uPat.z + 0.5);
    // A specialised program has the style's flags and the animation mode as constants.
#ifdef FX_FLAGS
    int flags = FX_FLAGS;
#else
    int flags = int(uPat.w + 0.5);
#endif
#ifdef FX_MODE
    int mode = FX_MODE;
#else
    int mode = int(uAnim.y + 0.5);
#endif
    float N = max(e.N, 1.0);

    vec3 acc = vec3(0.0);
    float al = 0.0;
    float glow = 0.0;
    vec3 gcol = vec3(0.0);
)GLSL";

// The rows of the general program: any style, from the uniforms.
inline constexpr char kBorderMainRows[] = R"GLSL(
    for (int i = 0; i < 3; ++i) {
        if (i >= rows) {
            break;
        }
        fxRow(e, i, ivec4(uRowG[i] + 0.5), N, mode, flags, true, acc, al, glow, gcol);
    }
)GLSL";

// main, after the rows: the output.
inline constexpr char kBorderMainTail[] = R"GLSL(
    vec3 rgb = min(acc * uOut.z + gcol * uOut.x * 0.5, vec3(1.0));
    float alpha = clamp(al + glow * uOut.x * 0.4, 0.0, 1.0);
    // Glow stays visible over dark video: alpha never below the brightest channel.
    alpha = max(alpha, max(rgb.r, max(rgb.g, rgb.b)));
    oCol = vec4(rgb, alpha) * uOut.w;
}
)GLSL";

}  // namespace fx
