// Corner arc quads cut down to the arc's wedge: the margins that make the cut safe, and the cut.
// Worked in double in the arc's chord frame (quad_box.h), where every float input is exact.
#include "geometry/arc_trim.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "geometry/prim_math.h"

namespace fx {

namespace {

// Arcs (and half arcs next to them) of at most this bulge over radius, a sweep below 120°, are
// trimmed: the wedge arguments need the sweep well below half a turn, and a corner's half arcs
// sweep at most 90°.
constexpr double kMaxBulgeOverRadius = 0.5;
// Lead of the neighbour's squared distance, px², at least this and this fraction of the largest
// squared distance in the box: the shader's squared distances are a few float steps (2^-23 of the
// value each) off, so the lead is at least 128 of them.
constexpr double kLeastLead2 = 1.0;
constexpr double kLeadFraction = 1.0 / 65536.0;
// A segment neighbour counts as leaving the arc square to the line from the centre (a smooth
// joint) when the cosine between its direction and that line's normal is at least this.
constexpr double kSquareCos = 0.99;
// Half arcs of one corner share their centre and radius up to this, px.
constexpr double kSameCircle = 1e-3;
// Added to the cut's extent to cover the rounding of the box's float ends, px.
constexpr double kEndRounding = 0.01;
// A wedge cut is drawn only where it leaves out at least this share of the box and this width on
// average over the box's height, px. Rasterisers shade pixels in blocks, and the blocks a slanted
// edge crosses are shaded whole, so a cut that removes a thin sliver costs more than it saves: the
// joined lattice's 6 px corners, clipped, drew 3 % more fragment invocations with their cuts (about
// 7 px wide) than without, the 8 x 8 grid's 10 px corners (17 px) 10 % fewer.
constexpr double kMinCutShare = 0.25;
constexpr double kMinCutWidth = 8.0;

struct P2 {
    double x, y;
};
P2 operator-(P2 a, P2 b) { return {a.x - b.x, a.y - b.y}; }
double dot2(P2 a, P2 b) { return a.x * b.x + a.y * b.y; }
double cross2(P2 a, P2 b) { return a.x * b.y - a.y * b.x; }
// Lengths here are of px-sized vectors, far from overflow: the plain square root, not std::hypot,
// which costs several times as much and runs a few dozen times per arc of every build.
double len2(P2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }

// The arc's chord frame: origin at its start, x along its chord, y along the chord's left normal.
struct Frame {
    double ax, ay, dx, dy;
    P2 of(Vec2 w) const {
        const double vx = double(w.x) - ax, vy = double(w.y) - ay;
        return {vx * dx + vy * dy, -vx * dy + vy * dx};
    }
};

// One end S of the arc seen from its centre C: the line CS, with its unit normal n pointing away
// from the wedge (a point p lies dot(n, p - C) beyond the line), and the unit vector w from C to S.
struct End {
    P2 S, w, n;
    double r;  // |S - C|
};
End endOf(P2 S, P2 C, P2 mid) {
    End e{S, {}, {}, len2(S - C)};
    e.w = {(S.x - C.x) / e.r, (S.y - C.y) / e.r};
    e.n = {-e.w.y, e.w.x};
    if (dot2(e.n, mid - C) > 0.0) e.n = {-e.n.x, -e.n.y};
    return e;
}

// What the margin next to one end of the arc takes from the neighbour X that shares that end S:
// for a segment |XS|, how square it leaves the line CS, and its tilt; for the other half arc of the
// corner, how far its ends lie off its circle, its least radius, sin(φ/2) of its sweep φ, and how
// far its centre lies from C. Not `ok` when the argument does not cover X. xEndsAtS: X ends at S
// (it comes before the arc), else it starts there. The divisions here and in the margins stay
// divisions (a product with a reciprocal rounds twice): what is cached per build leaves the boxes
// and flags exactly as a trim worked out whole would have them.
ArcNeighbour neighbourOf(const Frame& f, const EdgePrim& x, bool xEndsAtS, P2 C, const End& e) {
    ArcNeighbour out{};
    const P2 F = f.of(xEndsAtS ? x.a : x.b);  // the neighbour's far end
    const P2 S = e.S, n = e.n;
    const double lx = len2(F - S);
    if (!(lx > FX_MIN_CHORD)) return out;  // in double, as the frame is worked
    if (!x.isArc) {
        const P2 u{(F.x - S.x) / lx, (F.y - S.y) / lx};
        const double square = dot2(u, n);
        if (!(square >= kSquareCos)) return out;
        return {true, false, lx, square, std::fabs(dot2(u, e.w)), 0.0};
    }
    const P2 cx = f.of(x.centre);
    const double centreOff = len2(cx - C);
    const double rx = x.radius;
    if (!(centreOff <= kSameCircle) || !(rx > 0.0) || !(double(x.bulge) <= kMaxBulgeOverRadius * rx)) return out;
    if (!(double(x.turn) * cross2(f.of(x.a) - cx, f.of(x.b) - cx) > 0.0)) return out;
    if (!(dot2(F - S, n) > 0.0)) return out;
    const double rS = len2(S - cx), rF = len2(F - cx);
    const double rMin = std::min({rx, rS, rF}), rMax = std::max({rx, rS, rF});
    const double sinHalf = std::max(0.0, lx - std::fabs(rF - rS)) / (2.0 * rMax);
    if (!(rMin > 0.0) || !(sinHalf > 0.0)) return out;
    const double off = std::fabs(rx - rS) + std::fabs(rx - rF) + std::fabs(rS - rF);
    return {true, true, off, rMin, sinHalf, centreOff};
}

// How far beyond the line CS (on the neighbour's side) a point must lie for the neighbour to be
// nearer than S by at least lead2 in squared distance, everywhere within dmax of C. rootLead2: the
// square root of lead2.
double marginOf(const ArcNeighbour& x, double dmax, double lead2, double rootLead2) {
    if (!x.arc) {
        // x_f, how far a point lies beyond the segment's end normal at S, is at least
        // square * s - tilt * dmax for a point s beyond the line CS.
        const double lx = x.k0, square = x.k1, tilt = x.k2;
        const double need = std::max(rootLead2, lead2 / lx);
        return (need + tilt * dmax) / square;
    }
    const double off = x.k0, rMin = x.k1, sinHalf = x.k2, centreOff = x.k3;
    // Points off the circle by up to `off` shift the squared distances by up to 2 dmax off.
    const double lead = lead2 + 4.0 * dmax * off;
    const double need = std::max(std::sqrt(lead * dmax / rMin), lead / (4.0 * rMin * sinHalf * sinHalf));
    // Distances from the line through X's own centre and S differ by at most this.
    return need + dmax * centreOff / rMin;
}

// The x-interval of {p : dot(n1, p - C) <= m and dot(n2, p - C) <= m} on the line at height y,
// merged into [lo, hi].
void widenBy(P2 n1, P2 n2, P2 C, double m, double y, double& lo, double& hi) {
    double from = -HUGE_VAL, to = HUGE_VAL;
    for (P2 n : {n1, n2}) {
        const double rhs = m - n.y * (y - C.y);
        if (std::fabs(n.x) < 1e-12) {
            if (rhs < 0.0) return;  // the whole line lies outside
            continue;
        }
        const double bound = C.x + rhs / n.x;
        if (n.x > 0.0) to = std::min(to, bound);
        else from = std::max(from, bound);
    }
    if (!(from <= to)) return;
    lo = std::min(lo, from);
    hi = std::max(hi, to);
}

// The area of box q within x >= m0 y - M and x <= l - m1 y + M (the shape the shader draws with a
// wedge cut), by clipping the box's polygon to the two half-planes.
double keptArea(const QuadBox& q, double m0, double m1, double l, double M) {
    // Each half-plane adds at most one corner, 6 in all, were the signs exact; rounding can make
    // them alternate where the polygon runs along a line, and each corner then gives two: room for
    // 8 after the first cut and 16 after the second, on the stack (this runs on every layout).
    using Poly = std::array<P2, 16>;
    Poly a{P2{q.x0, q.y0}, P2{q.x1, q.y0}, P2{q.x1, q.y1}, P2{q.x0, q.y1}};
    Poly b;
    size_t count = 4;
    // Keeps the part of `from` where ca x + cb y + cc >= 0, into `to`.
    const auto clip = [&count](const Poly& from, Poly& to, double ca, double cb, double cc) {
        size_t kept = 0;
        for (size_t k = 0; k < count; ++k) {
            const P2 p = from[k], r = from[k + 1 == count ? 0 : k + 1];
            const double fp = ca * p.x + cb * p.y + cc, fr = ca * r.x + cb * r.y + cc;
            if (fp >= 0.0) to[kept++] = p;
            if ((fp >= 0.0) != (fr >= 0.0)) to[kept++] = {p.x + (r.x - p.x) * (fp / (fp - fr)), p.y + (r.y - p.y) * (fp / (fp - fr))};
        }
        count = kept;
    };
    clip(a, b, 1.0, -m0, M);      // x - m0 y + M >= 0
    clip(b, a, -1.0, -m1, l + M);  // l - m1 y + M - x >= 0
    double twice = 0.0;
    for (size_t k = 0; k < count; ++k) twice += cross2(a[k], a[k + 1 == count ? 0 : k + 1]);
    return 0.5 * std::fabs(twice);
}

// Whether a wedge cut with slopes m0, m1 and margin M leaves out enough of box q to pay.
bool cutPays(const QuadBox& q, double m0, double m1, double l, double M) {
    const double height = double(q.y1) - q.y0;
    const double boxArea = (double(q.x1) - q.x0) * height;
    const double removed = boxArea - keptArea(q, m0, m1, l, M);
    return removed >= kMinCutShare * boxArea && removed >= kMinCutWidth * height;
}

}  // namespace

ArcWedge arcWedgeOf(const std::vector<EdgePrim>& primitives, int32_t i) {
    ArcWedge w{};
    if (i < 0 || size_t(i) >= primitives.size()) return w;
    const EdgePrim& arc = primitives[size_t(i)];
    if (!arc.isArc) return w;
    const int32_t pi = arc.prev, ni = arc.next;
    if (pi == i || ni == i || pi < 0 || ni < 0 || size_t(pi) >= primitives.size() || size_t(ni) >= primitives.size())
        return w;
    const EdgePrim& prev = primitives[size_t(pi)];
    const EdgePrim& next = primitives[size_t(ni)];
    if (prev.unit != arc.unit || next.unit != arc.unit || !(prev.b == arc.a) || !(next.a == arc.b)) return w;
    const double r = arc.radius;
    if (!(r > 0.0) || !(double(arc.bulge) <= kMaxBulgeOverRadius * r)) return w;

    const double ex = double(arc.b.x) - double(arc.a.x), ey = double(arc.b.y) - double(arc.a.y);
    const double l = std::sqrt(ex * ex + ey * ey);
    if (!(l > FX_MIN_CHORD)) return w;
    const Frame f{arc.a.x, arc.a.y, ex / l, ey / l};
    const P2 C = f.of(arc.centre), A{0.0, 0.0}, B{l, 0.0}, mid{0.5 * l, 0.0};
    // The shader's wedge must be the sector from a to b, swept less than half a turn, with the
    // centre well off the chord (a bulge of at most half the radius puts it at least r / 2 away).
    if (!(double(arc.turn) * cross2(A - C, B - C) > 0.0)) return w;
    if (!(std::fabs(C.y) >= 0.25 * l)) return w;
    const End ea = endOf(A, C, mid), eb = endOf(B, C, mid);
    if (!(ea.r > 0.0) || !(eb.r > 0.0)) return w;
    w.prev = neighbourOf(f, prev, true, C, ea);
    w.next = neighbourOf(f, next, false, C, eb);
    if (!w.prev.ok || !w.next.ok) return w;

    w.cx = C.x;
    w.cy = C.y;
    w.l = l;
    w.rMax = std::max({r, ea.r, eb.r});
    // The lines from C through a and b, with their unit normals pointing away from the wedge.
    w.nax = ea.n.x;
    w.nay = ea.n.y;
    w.nbx = eb.n.x;
    w.nby = eb.n.y;
    // A point lies at least as far beyond the line through its nearer end as beyond the other one
    // when C lies on the chord's perpendicular bisector x = l / 2 (the two lines are then mirror
    // images). Otherwise the difference dot(na - nb, p - C), which changes sign on a line through C,
    // can go the wrong way between that line and x = l / 2, by at most its size on x = l / 2 within
    // the box: skewX + skewY dmax.
    const P2 dn = ea.n - eb.n;
    w.skewX = std::fabs(dn.x) * std::fabs(0.5 * l - C.x);
    w.skewY = std::fabs(dn.y);
    // A line moved out by m square to itself moves by m sqrt(1 + slope²) along the chord.
    const double slope = std::max(std::fabs(C.x / C.y), std::fabs((l - C.x) / C.y));
    w.slopeRoot = std::sqrt(1.0 + slope * slope);
    // The cut lines as the shader has them, in float (the margin bits do not change the slopes).
    bandCutSlopes(arc, kBandCutWedge, w.m0, w.m1);
    w.lf = guardedLength(arc.b - arc.a);
    w.ok = true;
    return w;
}

ArcTrim trimArcWith(const ArcWedge& w, const QuadBox& q) {
    const ArcTrim whole{q, 0};
    if (!w.ok || isEmpty(q)) return whole;
    const P2 C{w.cx, w.cy};
    double corner2 = 0.0;
    for (double x : {double(q.x0), double(q.x1)})
        for (double y : {double(q.y0), double(q.y1)}) corner2 = std::max(corner2, dot2(P2{x, y} - C, P2{x, y} - C));
    const double dmax = std::sqrt(corner2) + w.rMax;
    if (!std::isfinite(dmax)) return whole;
    const double lead2 = std::max(kLeastLead2, dmax * dmax * kLeadFraction);
    const double rootLead2 = std::sqrt(lead2);
    const double mPrev = marginOf(w.prev, dmax, lead2, rootLead2);
    if (!(mPrev >= 0.0)) return whole;
    const double mNext = marginOf(w.next, dmax, lead2, rootLead2);
    if (!(mNext >= 0.0)) return whole;
    const double skew = w.skewX + w.skewY * dmax;
    const double m = std::max(mPrev, mNext) + skew + kEndRounding;
    if (!std::isfinite(m)) return whole;

    // The widened wedge: within m of the wedge's side of both lines. It is symmetric about
    // x = l / 2 up to the skew above, far below kEndRounding, so its extent along the chord over the
    // box's height is that at the box's two heights, the corner where the lines meet lying between.
    const P2 na{w.nax, w.nay}, nb{w.nbx, w.nby};
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    widenBy(na, nb, C, m, q.y0, lo, hi);
    widenBy(na, nb, C, m, q.y1, lo, hi);
    if (!(lo <= hi)) return whole;
    ArcTrim out{q, 0};
    out.q.x0 = std::max(q.x0, float(lo - kEndRounding));
    out.q.x1 = std::min(q.x1, float(hi + kEndRounding));
    if (!(out.q.x1 > out.q.x0)) return whole;
    // The cut lines in the shader's form, x >= m0 y - M and x <= l - m1 y + M. The shader works the
    // slopes out in float; kEndRounding is far above what that moves the lines within the box.
    out.cuts = wedgeCutFlags(m * w.slopeRoot + kEndRounding);
    if (out.cuts == 0) return whole;
    // Past the corner where the two cut lines meet (beyond the centre) the shape is empty, and the
    // shader's strip, whose levels are the box's edges and where the lines leave its sides, would
    // run on to the box's far edge: the box ends there instead, with the lines as the shader has them.
    const double meet = (double(w.lf) + 2.0 * double(bandCutMargin(out.cuts))) / (double(w.m0) + double(w.m1));
    if (std::isfinite(meet) && meet > 0.0) out.q.y1 = std::min(out.q.y1, float(meet + kEndRounding));
    if (std::isfinite(meet) && meet < 0.0) out.q.y0 = std::max(out.q.y0, float(meet - kEndRounding));
    if (!(out.q.y1 > out.q.y0)) return whole;
    if (!cutPays(out.q, w.m0, w.m1, w.lf, bandCutMargin(out.cuts))) out.cuts = 0;
    return out;
}

ArcTrim trimArcToWedge(const std::vector<EdgePrim>& primitives, int32_t i, const QuadBox& q, bool prevCompared,
                       bool nextCompared) {
    if (!prevCompared || !nextCompared) return {q, 0};
    return trimArcWith(arcWedgeOf(primitives, i), q);
}

void ArcWedges::sync(const std::vector<EdgePrim>& primitives, uint64_t serial) {
    if (serial == serial_ && slot_.size() == primitives.size()) return;
    // Marked synced only at the end, and a slot is set only once its wedge is in: should an
    // allocation fail half way, no slot names a missing wedge and the next layout starts again.
    serial_ = 0;
    slot_.assign(primitives.size(), -1);
    wedges_.clear();
    for (size_t i = 0; i < primitives.size(); ++i) {
        if (!primitives[i].isArc) continue;
        const ArcWedge w = arcWedgeOf(primitives, int32_t(i));
        if (!w.ok) continue;
        wedges_.push_back(w);
        slot_[i] = int32_t(wedges_.size() - 1);
    }
    serial_ = serial;
}

ArcTrim ArcWedges::trim(int32_t i, const QuadBox& q, bool prevCompared, bool nextCompared) const {
    if (i < 0 || size_t(i) >= slot_.size() || slot_[size_t(i)] < 0 || !prevCompared || !nextCompared) return {q, 0};
    return trimArcWith(wedges_[size_t(slot_[size_t(i)])], q);
}

int32_t wedgeCutIfItPays(const EdgePrim& arc, const QuadBox& q, int32_t cuts) {
    if (!(cuts & kBandCutWedge) || isEmpty(q)) return cuts;
    float m0 = 0.0f, m1 = 0.0f;
    bandCutSlopes(arc, cuts, m0, m1);
    const double l = guardedLength(arc.b - arc.a);
    return cutPays(q, m0, m1, l, bandCutMargin(cuts)) ? cuts : 0;
}

}  // namespace fx
