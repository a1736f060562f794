// Mitre cuts of band quads: which joints may be cut, and the shape the band vertex shader draws.
#include "geometry/band_cut.h"

#include <algorithm>
#include <cmath>

#include "geometry/prim_math.h"

namespace fx {

namespace {

// Least |mitre| cut: below it the wedge is a sliver, and the two lines' distances beyond the
// bisector differ by less than the tie-break of the ownership test can be trusted to see.
constexpr float kMinCutMitre = 0.02f;
// Greatest |mitre| cut: tan 45°, a turn of 90°, with room for the rounding of the tangent.
constexpr float kMaxCutMitre = 1.001f;
// The cut region must end this far before the other segment's far end, px.
constexpr float kSlabMargin = 0.05f;
// Largest difference between a stored mitre and the tangent of the half turn its joint really
// makes: the cut line then strays from the bisector by at most this times the quad's depth, well
// inside kBandCutMargin for any reach up to 1000 px.
constexpr float kMitreTolerance = 1e-3f;

// Whether the part of q beyond the cut line at one end lies within the slab of `other`, the
// segment that meets this one there: its corners (the box's corners beyond the line and where the
// line crosses the box's edges) all project onto `other` short of its far end.
bool withinOtherSlab(const EdgePrim& me, const QuadBox& q, bool atEnd, float mitre, const EdgePrim& other) {
    const Vec2 e = me.b - me.a;
    const float l = guardedLength(e);
    const Vec2 dir{e.x / l, e.y / l}, normal{-dir.y, dir.x};
    // How far (x, y) of the frame lies beyond the cut line, along x: positive is cut.
    const auto beyond = [&](float x, float y) {
        return atEnd ? x - (l - mitre * y + kBandCutMargin) : (mitre * y - kBandCutMargin) - x;
    };
    const Vec2 oe = other.b - other.a;
    const float ol = length(oe);
    if (!(ol > kSlabMargin)) return false;
    // From the joint into the other segment.
    const Vec2 into = atEnd ? Vec2{oe.x / ol, oe.y / ol} : Vec2{-oe.x / ol, -oe.y / ol};
    const Vec2 joint = atEnd ? me.b : me.a;
    const auto shortOfFarEnd = [&](float x, float y) {
        const Vec2 p = me.a + dir * x + normal * y;
        return dot(p - joint, into) <= ol - kSlabMargin;
    };
    const float xs[4] = {q.x0, q.x1, q.x1, q.x0}, ys[4] = {q.y0, q.y0, q.y1, q.y1};
    for (int k = 0; k < 4; ++k) {
        const float x = xs[k], y = ys[k], nx = xs[(k + 1) % 4], ny = ys[(k + 1) % 4];
        const float f = beyond(x, y), nf = beyond(nx, ny);
        if (f > 0.0f && !shortOfFarEnd(x, y)) return false;
        if ((f > 0.0f) != (nf > 0.0f)) {
            // The box's edge from corner k to the next crosses the cut line.
            const float t = f / (f - nf);
            if (!shortOfFarEnd(x + (nx - x) * t, y + (ny - y) * t)) return false;
        }
    }
    return true;
}

bool cuttable(const std::vector<EdgePrim>& primitives, int32_t i, const QuadBox& q, bool atEnd) {
    const EdgePrim& me = primitives[size_t(i)];
    const int32_t o = atEnd ? me.next : me.prev;
    if (o == i || o < 0 || size_t(o) >= primitives.size()) return false;
    const EdgePrim& other = primitives[size_t(o)];
    if (me.isArc || other.isArc || other.unit != me.unit) return false;
    if (me.flags & (atEnd ? kJointSmoothEnd : kJointSmoothStart)) return false;
    if (!(atEnd ? me.b == other.a : me.a == other.b)) return false;
    const float mitre = atEnd ? me.mitreEnd : me.mitreStart;
    if (!(std::fabs(mitre) >= kMinCutMitre && std::fabs(mitre) <= kMaxCutMitre)) return false;
    // The shader cuts along the stored mitre; the proof needs the joint's real bisector.
    const Vec2 before = atEnd ? me.b - me.a : other.b - other.a, after = atEnd ? other.b - other.a : me.b - me.a;
    const float lb = length(before), la = length(after);
    if (!(lb > 0.0f && la > 0.0f)) return false;
    const float turnCos = dot(before, after) / (lb * la), turnSin = cross(before, after) / (lb * la);
    if (!(std::fabs(turnSin / (1.0f + turnCos) - mitre) <= kMitreTolerance)) return false;
    return withinOtherSlab(me, q, atEnd, mitre, other);
}

}  // namespace

int32_t bandCuts(const std::vector<EdgePrim>& primitives, int32_t i, const QuadBox& q, bool startCompared,
                 bool endCompared) {
    if (i < 0 || size_t(i) >= primitives.size() || isEmpty(q)) return 0;
    int32_t cuts = 0;
    if (startCompared && cuttable(primitives, i, q, false)) cuts |= kBandCutStart;
    if (endCompared && cuttable(primitives, i, q, true)) cuts |= kBandCutEnd;
    return cuts;
}

int32_t wedgeCutFlags(double margin) {
    const double steps = std::ceil(margin / double(kBandCutMarginStep));
    if (!(steps >= 0.0 && steps <= double(kMaxBandCutMarginSteps))) return 0;
    return kBandCutWedge | (int32_t(steps) << kBandCutMarginShift);
}

float bandCutMargin(int32_t cuts) {
    if (!(cuts & kBandCutWedge)) return kBandCutMargin;
    return float(cuts >> kBandCutMarginShift) * kBandCutMarginStep;
}

void bandCutSlopes(const EdgePrim& p, int32_t cuts, float& m0, float& m1) {
    if (!(cuts & kBandCutWedge)) {
        m0 = p.mitreStart;
        m1 = p.mitreEnd;
        return;
    }
    const Vec2 e = p.b - p.a;
    const float l = guardedLength(e);
    const Vec2 d{e.x / l, e.y / l}, n{-d.y, d.x};
    const Vec2 c = p.centre - p.a;
    const float cx = dot(c, d), cy = dot(c, n);
    m0 = cx / cy;
    m1 = (l - cx) / cy;
}

bool insideBandShape(const QuadBox& q, int32_t cuts, float m0, float m1, float l, float x, float y) {
    if (x < q.x0 || x > q.x1 || y < q.y0 || y > q.y1) return false;
    const float margin = bandCutMargin(cuts);
    const bool wedge = (cuts & kBandCutWedge) != 0;
    if ((wedge || (cuts & kBandCutStart)) && x < m0 * y - margin) return false;
    if ((wedge || (cuts & kBandCutEnd)) && x > l - m1 * y + margin) return false;
    return true;
}

}  // namespace fx
