#include "geometry/corner_rounding.h"

#include <algorithm>
#include <cmath>

namespace fx {
namespace {

// Contours with less area than this are slivers left by the join, px².
constexpr double kMinContourArea = 0.5;
// Radii up to this are no rounding at all, px.
constexpr float kMinRadius = 0.05f;
// Edges shorter than this have no direction to round from, px.
constexpr float kMinEdge = 0.001f;
// Turns below this (about 1.7°) are straight enough to stay sharp, radians.
constexpr float kMinTurn = 0.03f;
// Turns beyond this (about 174.8°) are spikes whose arc would sit far from the corner, radians.
constexpr float kMaxTurn = 3.05f;
// Arcs whose effective radius comes out at this or less are not worth drawing, px.
constexpr float kMinEffectiveRadius = 0.5f;
// Segments between two arcs that meet are dropped below this length, px.
constexpr float kMinSegment = 0.02f;

struct Corner {
    bool rounded = false;
    Vec2 t1, m, t2;  // arc start, midpoint and end; all the corner point when sharp
    Vec2 centre;
    float radius = 0.0f;
    float turn = 1.0f;
};

Vec2 rotate(Vec2 v, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

Corner makeCorner(Vec2 prev, Vec2 p, Vec2 next, float radius) {
    Corner k;
    k.t1 = k.m = k.t2 = p;
    const Vec2 in = p - prev, out = next - p;
    const float lin = length(in), lout = length(out);
    if (!(radius > kMinRadius) || !(lin > kMinEdge) || !(lout > kMinEdge)) return k;
    const Vec2 din = in * (1.0f / lin), dout = out * (1.0f / lout);
    const float t = std::atan2(cross(din, dout), dot(din, dout));
    if (!(std::fabs(t) > kMinTurn && std::fabs(t) < kMaxTurn)) return k;
    const float halfTan = std::tan(std::fabs(t) * 0.5f);
    const float tangent = std::min(0.5f * std::min(lin, lout), radius * halfTan);
    const float r = tangent / halfTan;
    if (!(r > kMinEffectiveRadius)) return k;
    const float s = t > 0.0f ? 1.0f : -1.0f;
    k.rounded = true;
    k.t1 = p - din * tangent;
    k.centre = k.t1 + (s * r) * Vec2{-din.y, din.x};
    k.m = k.centre + rotate(k.t1 - k.centre, t * 0.5f);
    k.t2 = p + dout * tangent;
    k.radius = r;
    k.turn = s;
    return k;
}

}  // namespace

bool prepareContour(Outline& points, bool outer) {
    cleanPoints(points);
    if (points.size() < 3) return false;
    const double area = signedArea(points);
    if (std::fabs(area) < kMinContourArea) return false;
    if ((area > 0.0) != outer) std::reverse(points.begin(), points.end());
    return true;
}

void roundCorners(const Outline& points, float radius, std::vector<OutlinePiece>& pieces) {
    pieces.clear();
    const size_t n = points.size();
    if (n < 3) return;
    std::vector<Corner> corners(n);
    for (size_t k = 0; k < n; ++k) {
        corners[k] = makeCorner(points[(k + n - 1) % n], points[k], points[(k + 1) % n], radius);
    }
    auto arc = [](Vec2 a, Vec2 b, int32_t side, const Corner& c) {
        return OutlinePiece{a, b, side, true, c.centre, c.radius, c.turn};
    };
    for (size_t k = 0; k < n; ++k) {
        const Corner& c0 = corners[k];
        const Corner& c1 = corners[(k + 1) % n];
        const int32_t side = int32_t(k);
        if (c0.rounded) pieces.push_back(arc(c0.m, c0.t2, side, c0));
        if (length(c1.t1 - c0.t2) > kMinSegment) pieces.push_back({c0.t2, c1.t1, side, false, {}, 0.0f, 1.0f});
        if (c1.rounded) pieces.push_back(arc(c1.t1, c1.m, side, c1));
    }
}

}  // namespace fx
