// Inside reach by branch and bound over a box tree of the unit's start points. The value for P is
// max(0, max over Q of dot(Q.a - P.a, n)) in float arithmetic. A subtree is skipped only when an
// upper bound of that float value over its box, computed in double and widened by the worst
// rounding error of the float expression, stays below the best value already found; maxima of
// floats do not depend on the order they are taken in, so the result is exactly the all-pairs one.
#include "geometry/inside_reach.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/prim_math.h"

namespace fx {
namespace {

// Units of at most this many primitives are compared all-pairs: the tree would cost more than it
// saves (a rounded rectangle has 12).
constexpr size_t kAllPairsUpTo = 48;
// Start points per leaf: a few dot products are cheaper than another level of boxes.
constexpr int32_t kLeafPoints = 8;
// The float expression (two subtractions, two products, one sum) is off from the exact value by at
// most about 3 units of 2^-24 of |dx| |nx| + |dy| |ny|; this bound is five times that.
constexpr double kRoundingBound = 1e-6;
// Keeps the bound positive where every difference is 0.
constexpr double kTinyBound = 1e-30;
// Added to the depth beyond which a start point never gives the maximum, px: slack for the double
// arithmetic of the hull's edge lines.
constexpr double kTinyDepth = 1e-6;

struct Node {
    float minX, minY, maxX, maxY;
    int32_t left, right;  // children, -1 for a leaf
    int32_t first, count; // range of the order list
};

// The start points themselves, reordered into the tree: a maximum over them needs no index, and
// sorting and scanning them side by side is several times cheaper than through the primitives.
struct PointTree {
    std::vector<Node> nodes;
    std::vector<Vec2> points;

    int32_t build(int32_t first, int32_t count) {
        Node node{1e30f, 1e30f, -1e30f, -1e30f, -1, -1, first, count};
        for (int32_t i = first; i < first + count; ++i) {
            const Vec2 a = points[size_t(i)];
            node.minX = std::min(node.minX, a.x);
            node.minY = std::min(node.minY, a.y);
            node.maxX = std::max(node.maxX, a.x);
            node.maxY = std::max(node.maxY, a.y);
        }
        const int32_t index = int32_t(nodes.size());
        nodes.push_back(node);
        if (count <= kLeafPoints) return index;
        const int32_t half = count / 2;
        auto begin = points.begin() + first;
        if ((node.maxX - node.minX) >= (node.maxY - node.minY))
            std::nth_element(begin, begin + half, begin + count, [](Vec2 l, Vec2 r) { return l.x < r.x; });
        else
            std::nth_element(begin, begin + half, begin + count, [](Vec2 l, Vec2 r) { return l.y < r.y; });
        const int32_t left = build(first, half);
        const int32_t right = build(first + half, count - half);
        nodes[size_t(index)].left = left;
        nodes[size_t(index)].right = right;
        return index;
    }
};

// Hulls of more vertices than this are not used to thin the points out: each point is measured
// against every hull edge, and a round unit of thousands of points would make that quadratic.
constexpr size_t kMaxHullEdges = 64;

// The start points that can give some primitive its inside reach, into `out`. A point deeper inside
// the convex hull of all start points than kRoundingBound of the extent four times over never does:
// in every direction a hull vertex (itself a start point) lies farther out by that depth, more
// than the float error of both values together. A joined unit's windows lie deep inside its outer
// outline, so of its thousands of points a few dozen are left. All points where one is not finite
// (no order to sort them by, no extent to bound the error with), where the hull is degenerate or
// where it has more than kMaxHullEdges edges.
void hullCandidates(const EdgePrim* prims, size_t count, std::vector<Vec2>& out) {
    out.resize(count);
    if (count == 0) return;
    double minX = prims[0].a.x, maxX = minX, minY = prims[0].a.y, maxY = minY;
    for (size_t i = 0; i < count; ++i) {
        const Vec2 q = prims[i].a;
        if (!std::isfinite(q.x) || !std::isfinite(q.y)) {
            for (size_t k = 0; k < count; ++k) out[k] = prims[k].a;
            return;
        }
        out[i] = q;
        minX = std::min(minX, double(q.x)), maxX = std::max(maxX, double(q.x));
        minY = std::min(minY, double(q.y)), maxY = std::max(maxY, double(q.y));
    }
    std::vector<Vec2> pts = out;
    std::sort(pts.begin(), pts.end(), [](Vec2 l, Vec2 r) { return l.x < r.x || (l.x == r.x && l.y < r.y); });
    // Andrew's monotone chain, counter-clockwise; turns within rounding of straight are dropped,
    // which leaves hull vertices out (never adds one), so the hull only shrinks.
    const auto turn = [](Vec2 o, Vec2 a, Vec2 b) {
        return (double(a.x) - o.x) * (double(b.y) - o.y) - (double(a.y) - o.y) * (double(b.x) - o.x);
    };
    std::vector<Vec2> hull(2 * count);
    size_t k = 0;
    for (size_t i = 0; i < count; ++i) {
        while (k >= 2 && turn(hull[k - 2], hull[k - 1], pts[i]) <= 0.0) --k;
        hull[k++] = pts[i];
    }
    for (size_t i = count - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && turn(hull[k - 2], hull[k - 1], pts[i]) <= 0.0) --k;
        hull[k++] = pts[i];
    }
    const size_t edges = k - 1;  // the last vertex is the first again
    if (edges < 3 || edges > kMaxHullEdges) return;
    const double depth = 4.0 * kRoundingBound * ((maxX - minX) + (maxY - minY)) + kTinyDepth;
    // Inward unit normal and offset per edge: nx x + ny y + c is the distance inside the edge's line.
    struct Edge {
        double nx, ny, c;
    };
    std::vector<Edge> lines;
    lines.reserve(edges);
    for (size_t e = 0; e < edges; ++e) {
        const double dx = double(hull[e + 1].x) - hull[e].x, dy = double(hull[e + 1].y) - hull[e].y;
        const double len = std::sqrt(dx * dx + dy * dy);
        if (!(len > 0.0)) continue;
        const double nx = -dy / len, ny = dx / len;
        lines.push_back({nx, ny, -(nx * hull[e].x + ny * hull[e].y)});
    }
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        const Vec2 q = out[i];
        bool deep = true;
        for (const Edge& l : lines) {
            if (l.nx * q.x + l.ny * q.y + l.c <= depth) {
                deep = false;
                break;
            }
        }
        if (!deep) out[kept++] = q;
    }
    out.resize(kept);
}

Vec2 leftNormal(const EdgePrim& p) {
    const Vec2 e = p.b - p.a;
    const float l = guardedLength(e);
    return Vec2{-e.y / l, e.x / l};
}

float largestBulge(const EdgePrim* prims, size_t count) {
    float b = 0.0f;
    for (size_t i = 0; i < count; ++i) b = std::max(b, prims[i].bulge);
    return b;
}

// Greatest float value dot(Q.a - a, n) can take for a start point Q inside the node's box.
double upperBound(const Node& node, Vec2 a, Vec2 n) {
    const double nx = n.x, ny = n.y;
    const double x0 = double(node.minX) - a.x, x1 = double(node.maxX) - a.x;
    const double y0 = double(node.minY) - a.y, y1 = double(node.maxY) - a.y;
    const double exact = std::max(x0 * nx, x1 * nx) + std::max(y0 * ny, y1 * ny);
    const double scale = std::max(std::fabs(x0), std::fabs(x1)) * std::fabs(nx) +
                         std::max(std::fabs(y0), std::fabs(y1)) * std::fabs(ny);
    return exact + kRoundingBound * scale + kTinyBound;
}

}  // namespace

void computeInsideReachAllPairs(EdgePrim* prims, size_t count) {
    const float bulge = largestBulge(prims, count);
    for (size_t i = 0; i < count; ++i) {
        EdgePrim& p = prims[i];
        const Vec2 normal = leftNormal(p);
        float depth = 0.0f;
        for (size_t k = 0; k < count; ++k) depth = std::max(depth, dot(prims[k].a - p.a, normal));
        p.reachInside = depth + bulge;
    }
}

void computeInsideReach(EdgePrim* prims, size_t count) {
    if (count <= kAllPairsUpTo) {
        computeInsideReachAllPairs(prims, count);
        return;
    }
    const float bulge = largestBulge(prims, count);
    PointTree tree;
    hullCandidates(prims, count, tree.points);
    tree.nodes.reserve(tree.points.size() / (kLeafPoints / 2) + 1);
    tree.build(0, int32_t(tree.points.size()));

    std::vector<int32_t> stack;
    stack.reserve(64);
    for (size_t i = 0; i < count; ++i) {
        EdgePrim& p = prims[i];
        const Vec2 normal = leftNormal(p);
        float depth = 0.0f;
        stack.clear();
        stack.push_back(0);
        while (!stack.empty()) {
            const Node& node = tree.nodes[size_t(stack.back())];
            stack.pop_back();
            if (upperBound(node, p.a, normal) < double(depth)) continue;
            if (node.left < 0) {
                for (int32_t k = node.first; k < node.first + node.count; ++k) {
                    depth = std::max(depth, dot(tree.points[size_t(k)] - p.a, normal));
                }
                continue;
            }
            // The more promising child last, so that it is taken first and raises the bound early.
            const Node& l = tree.nodes[size_t(node.left)];
            const Node& r = tree.nodes[size_t(node.right)];
            const bool leftFirst = upperBound(l, p.a, normal) >= upperBound(r, p.a, normal);
            stack.push_back(leftFirst ? node.right : node.left);
            stack.push_back(leftFirst ? node.left : node.right);
        }
        p.reachInside = depth + bulge;
    }
}

}  // namespace fx
