#pragma once
// main of the border fragment body: finds the owning band (fxEdge), then for every row of the
// style and every slot of the row evaluates the glyph that falls on this pixel, colours it,
// animates its brightness, keeps the row's strongest glow, and writes one premultiplied colour.
// Later slots cover earlier ones, later rows cover earlier rows, and at a corner the second
// side's rigid shape covers the owning side's.

namespace fx {

inline constexpr char kBorderMain[] = R"GLSL(
void main() {
    FxEdge e;
    if (!fxEdge(e)) {
        discard;
    }
    int rows = int(uPat.z + 0.5);
    int flags = int(uPat.w + 0.5);
    int mode = int(uAnim.y + 0.5);
    float N = max(e.N, 1.0);

    vec3 acc = vec3(0.0);
    float al = 0.0;
    float glow = 0.0;
    vec3 gcol = vec3(0.0);

    for (int i = 0; i < 3; ++i) {
        if (i >= rows) {
            break;
        }
        vec4 G = uRowG[i];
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
        // Colour mode 1 shows the palette's other half: the gradient half a loop on, and for
        // Custom A/B the reversed blend, which palette() already gives for that mode; shifting it
        // as well would turn it back into the plain blend.
        float shift = (0.5 < P.w && P.w < 1.5 && !paletteCustom()) ? 0.5 : 0.0;

        for (int j = 0; j < 4; ++j) {
            float w = W[j];
            int id = int(G[j] + 0.5);
            // Centres of this slot sit on the whole numbers of (pattern coordinate + ph).
            float ph = phT - (start + 0.5 * w - 0.5 * W.x);
            start += w;
            if (id == 0 || w <= 0.0) {
                continue;
            }
            bool isRigid = rigid(id);
            // A rigid glyph is evaluated on the owning side and, at a joint, on the second side.
            int evals = isRigid && e.has2 ? 2 : 1;
            for (int v = 0; v < evals; ++v) {
                float sd;
                float cell;
                float fade;
                float cut = 1.0;
                float g;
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
                        continue;
                    }
                    sd = glyph(id, q, max(0.5 * w * px, 0.5), r, cell, fade);
                    lv = level(cell, i, e.unit, N, mode, flags);
                    g = fxG(max(sd, 0.0), uOut.y) * lv * fade;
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
                vec3 col = P.w > 2.5 ? vec3(1.0) : palette((cell + 0.5) / N + shift, cell, e.side, P.w);
                float a = clamp(0.5 - sd, 0.0, 1.0) * fade * lv * cut;
                acc = acc * (1.0 - a) + col * a;
                al = al + a * (1.0 - al);
                if (g > rowG) {
                    rowG = g;
                    rowGC = col;
                }
            }
        }
        glow += rowG;
        gcol += rowGC * rowG;
    }

    vec3 rgb = min(acc * uOut.z + gcol * uOut.x * 0.5, vec3(1.0));
    float alpha = clamp(al + glow * uOut.x * 0.4, 0.0, 1.0);
    // Glow stays visible over dark video: alpha never below the brightest channel.
    alpha = max(alpha, max(rgb.r, max(rgb.g, rgb.b)));
    oCol = vec4(rgb, alpha) * uOut.w;
}
)GLSL";

}  // namespace fx
