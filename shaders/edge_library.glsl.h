/*
 * Decides whether the primitive being drawn owns the pixel and, if so, describes the pixel in
 * pattern terms. fxEdge takes the primitive's squared distance with fxD2 and compares it with
 * rivals from the unit's grid cell or, without a grid, from the primitive's own list, read to 32
 * entries at most. It returns false at the first rival that is nearer or wins the tie in fxLoses,
 * and also when the grid cell does not list the primitive. FxEdge is filled only after that, so
 * the pattern and glow functions need a true result first; they work from the record's values, not
 * from the textures.
 */
#pragma once
// Edge shading library: the block of the band program's fragment stage that sits between the
// common helpers and the effect's body. For the fragment being shaded it decides which band owns
// the pixel (exactly one does), fills the edge record FxEdge (signed distance, place along the
// ring and along the pattern, side, unit, the second side at the nearest sharp joint) and offers
// the pattern distances and glows the effect composites from.
//
// Units: every distance and position is in render px, origin bottom-left, y up; a positive
// distance lies inside the unit. Pattern coordinates are in periods. Texel layouts of uEdgeTex,
// uGridTex, uCellTex and uListTex are those BandRenderer uploads; indices and counts are floats
// holding integers exactly, read back as int(v + 0.5), but a cell's first list entry as int(v): it
// reaches 2^24, and past 2^23 adding 0.5 rounds an odd one up to the next entry.
//
// Sections: declarations and the record; small helpers; pattern coordinates; local frames and
// pattern distances; glows; ownership; fxEdge.

#include "geometry/prim_math.h"
#include "shaders/glsl_concat.h"

namespace fx {

// A primitive takes 16 texels, read in rows of 256: number 20 starts at texel 320, column 64 of
// row 1. At equal distance the larger line distance owns the pixel, then the lower index. fxKof
// clamps to the side, fxKraw runs past its ends: kp (10, 5, 30, 100) with both trims 1 gives 10 +
// 5 * 20 / 80 = 11.25 at depth 10. fxCellOf's ranges are half-open: rng 0 to 5 at phase 0 holds
// shapes 0 to 4. Beyond a sharp joint, the smaller signed distance wins if convex, the larger if
// concave; when that is the neighbour's, the sides swap.
inline constexpr auto kEdgeLibrary = glslConcat(kPrimMathGlsl, R"GLSL(
// ---- declarations ----------------------------------------------------------------------------
// A program drawn only over geometry without corner arcs (FX_NO_ARCS) or without cell grids
// (FX_NO_GRIDS) leaves those branches out: no pixel of its draws would take them, so every value
// stays what it was, while a CPU rasteriser, which runs both sides of every branch, saves their
// cost on every pixel.
#ifdef FX_NO_ARCS
#define FX_ARC(c) false
#else
#define FX_ARC(c) (c)
#endif
#ifdef FX_NO_GRIDS
#define FX_GRID(c) false
#else
#define FX_GRID(c) (c)
#endif
uniform sampler2D uEdgeTex;
uniform sampler2D uGridTex;
uniform sampler2D uCellTex;
uniform sampler2D uListTex;
uniform int uJoin;
uniform vec2 uFragOrg;
uniform vec2 uFragScale;
in vec2 vP;
flat in vec2 vIdx;

// The edge record of the pixel a band owns. The owning side is the primitive whose pattern the
// pixel takes (at a sharp corner, possibly the neighbour's); the second side is the straight side
// that meets it at the nearest sharp joint. Render px, origin bottom-left, y up; + is inside.
//   field   type   meaning                                                        unit
//   d       float  signed distance to the outline, mitred at sharp corners        px
//   s       float  place along the ring, from the start of its first primitive    px
//   k       float  place along the ring on the outline itself                     periods
//   L       float  length of the ring                                             px
//   N       float  periods in the ring (at least 1e-3)                            periods
//   side    float  side of the ring the owning side belongs to                    index
//   sides   float  sides in the ring                                              count
//   unit    float  unit the ring belongs to                                       index
//   corner  float  along the owning segment to its nearer end; 0 on a corner arc  px
//   kp      vec4   owning side's pattern: x periods before it, y periods on it,   periods, periods,
//                  z place along it, w its length                                 px, px
//   kc      vec3   trim per px of depth: x at the start, y at the end (the        px per px
//                  mitres; negative lengthens), z turn x sweep of a corner arc
//   d1      float  signed distance to the owning side's endless line (arc: d)     px
//   has2    bool   a second side meets the owning one at the nearest sharp joint
//   cvx     bool   that joint is convex
//   d2      float  signed distance to the second side's endless line              px
//   kp2     vec4   kp of the second side                                          as kp
//   kc2     vec3   kc of the second side                                          as kc
//   rng     vec2   pattern numbers whose shapes belong to the owning side;        periods
//                  -1e9 / 1e9 where a smooth joint leaves that end open
//   rng2    vec2   rng of the second side                                         periods
struct FxEdge {
    float d;
    float s;
    float k;
    float L;
    float N;
    float side;
    float sides;
    float unit;
    float corner;
    vec4 kp;
    vec3 kc;
    float d1;
    bool has2;
    bool cvx;
    float d2;
    vec4 kp2;
    vec3 kc2;
    vec2 rng;
    vec2 rng2;
};

// ---- small helpers ---------------------------------------------------------------------------
vec4 fxET(int i) {
    return texelFetch(uEdgeTex, ivec2(i & 255, i >> 8), 0);
}

float fxCross(vec2 a, vec2 b) {
    // precise: the ownership wedge tests of two bands must agree bit for bit.
    precise float c = a.x * b.y - a.y * b.x;
    return c;
}

float fxG(float x, float sigma) {
    return exp(-x * x / max(2.0 * sigma * sigma, 1e-4));
}

// ---- pattern coordinate on the line `depth` px inside the outline ----------------------------
float fxKof(vec4 kp, vec3 kc, float depth) {
    return kp.x + kp.y * clamp((kp.z - depth * kc.x) / max(kp.w - depth * (kc.x + kc.y), 1e-3),
                               0.0, 1.0);
}

float fxK(FxEdge e, float depth) {
    return fxKof(e.kp, e.kc, depth);
}

float fxKraw(vec4 kp, vec3 kc, float depth) {
    return kp.x + kp.y * (kp.z - depth * kc.x) / max(kp.w - depth * (kc.x + kc.y), 1e-3);
}

float fxPeriodPx(vec4 kp, vec3 kc, float depth) {
    return max(kp.w - depth * (kc.x + kc.y + kc.z), 1e-3) / max(kp.y, 1e-3);
}

// ---- local frames and pattern distances ------------------------------------------------------
vec2 fxLocal(vec4 kp, vec3 kc, float d, float depth, float dk) {
    if (FX_ARC(kc.z != 0.0)) {
        float sweep = abs(kc.z);
        float sg = sign(kc.z);
        float r = kp.w / sweep;
        float lv = r - sg * d;
        float rl = r - sg * depth;
        float a = clamp(dk / max(kp.y, 1e-3) * sweep, -3.14159, 3.14159);
        return vec2(lv * sin(a), sg * (rl - lv * cos(a)));
    }
    return vec2(dk * fxPeriodPx(kp, kc, depth), d - depth);
}

vec2 fxDashPos(vec4 kp, vec3 kc, vec2 rng, float d, float depth, float phase, float h) {
    float k = fxKraw(kp, kc, depth);
    float kl = clamp(k, rng.x, rng.y);
    float g = fract(kl + phase);
    float dk = k - kl;
    if (h < g && g < 1.0 - h) {
        float kL = kl - (g - h);
        float kR = kl + (1.0 - h - g);
        float dL = kL >= rng.x ? k - kL : 1e9;
        float dR = kR <= rng.y ? kR - k : 1e9;
        if (dL > 1e8 && dR > 1e8) {
            return vec2(1e5, 1e5);
        }
        dk = dL <= dR ? dL : -dR;
    }
    return vec2(dk * max(kp.w - depth * (kc.x + kc.y), 1e-3) / max(kp.y, 1e-3), d - depth);
}

float fxDashDist(FxEdge e, float lo, float hi, float phase, float h) {
    float D = (lo + hi) / 2.0;
    float hw = (hi - lo) / 2.0;
    vec2 q = fxDashPos(e.kp, e.kc, e.rng, e.d1, D, phase, h);
    float r = length(vec2(q.x, max(abs(q.y) - hw, 0.0)));
    if (e.has2) {
        vec2 q2 = fxDashPos(e.kp2, e.kc2, e.rng2, e.d2, D, phase, h);
        r = min(r, length(vec2(q2.x, max(abs(q2.y) - hw, 0.0))));
    }
    return r;
}

// ---- glows -----------------------------------------------------------------------------------
float fxDashGlow(FxEdge e, float lo, float hi, float phase, float h, float sigma) {
    return fxG(fxDashDist(e, lo, hi, phase, h), sigma);
}

float fxBandGlow(FxEdge e, float lo, float hi, float sigma) {
    float o1 = fxG(max(lo - e.d1, 0.0), sigma);
    float i1 = fxG(max(e.d1 - hi, 0.0), sigma);
    if (!e.has2) {
        return o1 * i1;
    }
    float o2 = fxG(max(lo - e.d2, 0.0), sigma);
    float i2 = fxG(max(e.d2 - hi, 0.0), sigma);
    return e.cvx ? (o1 * o2) * (i1 + i2 - i1 * i2) : (o1 + o2 - o1 * o2) * (i1 * i2);
}

// ---- rigid shapes, one per period ------------------------------------------------------------
vec2 fxCellOf(vec4 kp, vec3 kc, vec2 rng, float d, float depth, float phase) {
    float u = fxKraw(kp, kc, depth) + phase;
    float lo = ceil(rng.x + phase - 1e-4);
    float hi = ceil(rng.y + phase - 1e-4) - 1.0;
    if (hi < lo) {
        return vec2(1e5, 1e5);
    }
    return fxLocal(kp, kc, d, depth, u - clamp(floor(u + 0.5), lo, hi));
}

float fxCellId(vec4 kp, vec3 kc, vec2 rng, float depth, float phase) {
    float u = fxKraw(kp, kc, depth) + phase;
    float lo = ceil(rng.x + phase - 1e-4);
    float hi = ceil(rng.y + phase - 1e-4) - 1.0;
    return clamp(floor(u + 0.5), lo, max(lo, hi));
}

// ---- ownership -------------------------------------------------------------------------------
// Every band that covers a pixel evaluates these for itself and for its rivals; `precise` keeps
// the arithmetic identical in every evaluation so that the comparison is a strict order.
float fxD2(vec2 p, vec4 o, vec4 oc) {
    precise float r;
    if (FX_ARC(oc.z > 0.0)) {
        precise vec2 v = p - oc.xy;
        precise vec2 va = o.xy - oc.xy;
        precise vec2 vb = o.zw - oc.xy;
        precise float wa = oc.w * fxCross(va, v);
        precise float wb = oc.w * fxCross(v, vb);
        if (wa >= 0.0 && wb >= 0.0) {
            precise float dr = length(v) - oc.z;
            r = dr * dr;
        } else {
            precise vec2 pa = p - o.xy;
            precise vec2 pb = p - o.zw;
            r = min(dot(pa, pa), dot(pb, pb));
        }
    } else {
        precise vec2 ab = o.zw - o.xy;
        precise vec2 pa = p - o.xy;
        precise vec2 pb = p - o.zw;
        precise float l2 = max(dot(ab, ab), kMinChord2);
        precise float t = dot(pa, ab) / l2;
        if (t <= 0.0) {
            r = dot(pa, pa);
        } else if (t >= 1.0) {
            r = dot(pb, pb);
        } else {
            precise vec2 q = pa - ab * t;
            r = min(dot(q, q), min(dot(pa, pa), dot(pb, pb)));
        }
    }
    return r;
}

float fxLine(vec2 p, int k) {
    vec4 o = fxET(16 * k);
    vec4 oc = fxET(16 * k + 4);
    precise float r;
    if (FX_ARC(oc.z > 0.0)) {
        precise vec2 v = p - oc.xy;
        r = abs(length(v) - oc.z);
    } else {
        precise vec2 dd = o.zw - o.xy;
        precise vec2 pa = p - o.xy;
        r = abs(dd.x * pa.y - dd.y * pa.x) * inversesqrt(max(dot(dd, dd), 1e-12));
    }
    return r;
}

bool fxLoses(vec2 p, int me, int j) {
    precise float lj = fxLine(p, j);
    precise float lm = fxLine(p, me);
    return lj > lm || (lj == lm && j < me);
}

// ---- the edge record -------------------------------------------------------------------------
bool fxEdge(out FxEdge e) {
    int me = int(vIdx.x + 0.5);
    int base = 16 * me;
    vec4 h2 = fxET(base + 2);
    int cnt = int(h2.w + 0.5);
    // The pixel centre from the window position, not the interpolated vP: every band covering
    // the pixel must see the very same p.
    precise vec2 p = (gl_FragCoord.xy - uFragOrg) * uFragScale;
    vec4 ab = fxET(base);
    vec4 ac = fxET(base + 4);
    precise float dme = fxD2(p, ab, ac);

    int ui = int(vIdx.y + 0.5);
    vec4 g0 = texelFetch(uGridTex, ivec2((2 * ui) & 255, (2 * ui) >> 8), 0);
    if (FX_GRID(g0.z > 0.0)) {
        vec4 g1 = texelFetch(uGridTex, ivec2((2 * ui + 1) & 255, (2 * ui + 1) >> 8), 0);
        int nx = int(g0.w + 0.5);
        int ny = int(g1.x + 0.5);
        vec2 cf = floor((p - g0.xy) * g0.z);
        int cx = int(clamp(cf.x, 0.0, float(nx - 1)));
        int cy = int(clamp(cf.y, 0.0, float(ny - 1)));
        int ci = int(g1.y + 0.5) + cy * nx + cx;
        vec4 cell = texelFetch(uCellTex, ivec2(ci & 2047, ci >> 11), 0);
        int off = int(cell.x);
        int n = int(cell.y + 0.5);
        bool listed = false;
        for (int q = 0; q < n; ++q) {
            int li = off + q;
            int j = int(texelFetch(uListTex, ivec2(li & 2047, li >> 11), 0).x + 0.5);
            if (j == me) {
                listed = true;
                continue;
            }
            precise float dj = fxD2(p, fxET(16 * j), fxET(16 * j + 4));
            if (dj < dme || (dj == dme && fxLoses(p, me, j))) {
                return false;
            }
        }
        if (!listed) {
            return false;
        }
    } else {
        vec4 nb = vec4(-1.0);
        int count = min(cnt, 32);
        for (int n = 0; n < count; ++n) {
            if ((n & 3) == 0) {
                nb = fxET(base + 8 + n / 4);
            }
            int j = int(nb[n & 3] + 0.5);
            precise float dj = fxD2(p, fxET(16 * j), fxET(16 * j + 4));
            if (dj < dme || (dj == dme && fxLoses(p, me, j))) {
                return false;
            }
        }
    }

    // The pixel is this band's.
    vec4 h1 = fxET(base + 1);
    vec4 h3 = fxET(base + 3);
    // Joint bits of the primitive (EdgePrim::flags), not the style's flags: 1 and 2 convex at the
    // start and the end, 4 and 8 smooth (an arc on either side of the joint) at the start and the end.
    int joints = int(h2.z + 0.5);
    float side = h3.z;
    vec4 kp = vec4(h1.z, h1.w, 0.0, h1.y);
    vec3 kc = vec3(0.0);
    float s0 = h1.x;
    bool has2 = false;
    bool cvx = true;
    float d2 = 0.0;
    vec4 kp2 = vec4(0.0);
    vec3 kc2 = vec3(0.0);
    vec2 rng2 = vec2(0.0);
    vec2 rng = vec2(-1e9, 1e9);
    vec2 a = ab.xy;
    vec2 b = ab.zw;
    float d;
    float d1;

    if (FX_ARC(ac.z > 0.0)) {
        vec2 c = ac.xy;
        float r = ac.z;
        float w = ac.w;
        vec2 v = p - c;
        vec2 va = a - c;
        vec2 vb = b - c;
        float lv = max(length(v), 1e-4);
        float sweep = max(h1.y / r, 1e-4);
        float th;
        if (w * fxCross(va, v) >= 0.0 && w * fxCross(v, vb) >= 0.0) {
            th = acos(clamp(dot(va, v) / (r * lv), -1.0, 1.0));
            d = w * (r - lv);
        } else {
            vec2 pa = p - a;
            vec2 pb = p - b;
            float da = dot(pa, pa);
            float db = dot(pb, pb);
            th = da < db ? 0.0 : sweep;
            d = (w * (r - lv) >= 0.0 ? 1.0 : -1.0) * sqrt(min(da, db));
        }
        kp.z = clamp(th, 0.0, sweep) * r;
        kc.z = w * sweep;
        d1 = d;
    } else {
        vec2 dir = (b - a) / h1.y;
        vec2 nrm = vec2(-dir.y, dir.x);
        float dl = dot(p - a, nrm);
        float tt = dot(p - a, dir);
        d = dl;
        d1 = dl;
        kp.z = tt;
        kc = vec3(fxET(base + 5).xy, 0.0);
        if ((joints & 4) == 0) {
            rng.x = h1.z;
        }
        if ((joints & 8) == 0) {
            rng.y = h1.z + h1.w;
        }
        bool atEnd = tt > 0.5 * h1.y;
        bool beyond = tt < 0.0 || tt > h1.y;
        vec2 V = atEnd ? b : a;
        if ((joints & (atEnd ? 8 : 4)) != 0) {
            // Smooth joint: the corner arc owns what lies beyond, this side stops at its end.
            if (beyond) {
                d = (dl >= 0.0 ? 1.0 : -1.0) * length(p - V);
                d1 = d;
                kp.z = clamp(tt, 0.0, h1.y);
            }
        } else {
            int o = atEnd ? int(h2.y + 0.5) : int(h2.x + 0.5);
            bool convex = (joints & (atEnd ? 2 : 1)) != 0;
            vec4 oab = fxET(16 * o);
            vec4 oh1 = fxET(16 * o + 1);
            vec4 oh2 = fxET(16 * o + 2);
            vec4 oh3 = fxET(16 * o + 3);
            vec4 om = fxET(16 * o + 5);
            vec2 odir = (oab.zw - oab.xy) / oh1.y;
            float odl = dot(p - oab.xy, vec2(-odir.y, odir.x));
            float ott = dot(p - oab.xy, odir);
            vec4 okp = vec4(oh1.z, oh1.w, ott, oh1.y);
            vec3 okc = vec3(om.xy, 0.0);
            float os0 = oh1.x;
            // Across the ring's seam both sides count on without a jump.
            if (atEnd && o < me) {
                os0 += h3.x;
                okp.x += h3.y;
            }
            if (!atEnd && o > me) {
                os0 -= h3.x;
                okp.x -= h3.y;
            }
            int ojoints = int(oh2.z + 0.5);
            vec2 orng = vec2((ojoints & 4) == 0 ? okp.x : -1e9,
                             (ojoints & 8) == 0 ? okp.x + okp.y : 1e9);
            has2 = true;
            cvx = convex;
            kp2 = okp;
            kc2 = okc;
            d2 = odl;
            rng2 = orng;
            if (beyond) {
                bool other = convex ? (odl < dl) : (odl > dl);
                d = convex ? min(dl, odl) : max(dl, odl);
                if (other) {
                    kp2 = kp;
                    kc2 = kc;
                    d2 = dl;
                    rng2 = rng;
                    kp = okp;
                    kc = okc;
                    s0 = os0;
                    d1 = odl;
                    rng = orng;
                    side = oh3.z;
                }
            }
        }
    }

    e.d = d;
    e.s = s0 + kp.z;
    e.k = kp.x + kp.y * kp.z / kp.w;
    e.L = h3.x;
    e.N = max(h3.y, 1e-3);
    e.side = side;
    e.sides = h3.w;
    e.unit = vIdx.y;
    e.corner = ac.z > 0.0 ? 0.0 : max(min(kp.z, kp.w - kp.z), 0.0);
    e.kp = kp;
    e.kc = kc;
    e.d1 = d1;
    e.has2 = has2;
    e.cvx = cvx;
    e.d2 = d2;
    e.kp2 = kp2;
    e.kc2 = kc2;
    e.rng = rng;
    e.rng2 = rng2;
    return true;
}
)GLSL");

}  // namespace fx
