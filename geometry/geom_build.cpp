// The geometry build: units from the request's source, joined and rounded outlines, and the edge
// primitive rings with their side lengths and unit records.
#include "geometry/geom_build.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

#include "geometry/corner_rounding.h"
#include "geometry/inside_reach.h"
#include "geometry/outline_join.h"
#include "geometry/unit_source.h"

namespace fx {
namespace {

// Lengths are held at least this, px, so that rates never divide by zero.
constexpr float kMinLen = 0.001f;
// Joints bending inwards by less than this cross product (px²) still count as convex, so that float
// noise along a straight continuation does not flip the joint.
constexpr float kConvexTolerance = -1e-4f;
// tan of half a turn of about 161°: sharper mitres would reach far beyond the corner.
constexpr float kMaxMitre = 6.0f;

float mitre(Vec2 before, Vec2 after) {
    const float theta = std::atan2(cross(before, after), dot(before, after));
    return std::clamp(std::tan(theta * 0.5f), -kMaxMitre, kMaxMitre);
}

bool anyArc(const std::vector<EdgePrim>& primitives) {
    for (const EdgePrim& p : primitives)
        if (p.isArc) return true;
    return false;
}
}  // namespace

uint64_t GeomBuild::nextSerial() {
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void GeomBuild::run(const GeomRequest& request, const SliceSet* snapshot) {
    serial_.value = nextSerial();
    primitives_.clear();
    ringSideLengths_.clear();
    primitiveRing_.clear();
    units_.clear();
    primitiveCount_ = 0;

    std::vector<OutlineUnit> shapes = formUnits(request, makeOutlines(request, snapshot));
    const int32_t maxPrimitives = sourceLimits(request).primitives;

    std::vector<OutlinePiece> pieces;
    for (size_t u = 0; u < shapes.size(); ++u) {
        const int32_t unitIndex = int32_t(u);
        const size_t unitFirst = primitives_.size();
        UnitInfo box{{1e9f, 1e9f}, {-1e9f, -1e9f}};
        for (size_t j = 0; j < shapes[u].contours.size(); ++j) {
            Outline& contour = shapes[u].contours[j];
            if (!prepareContour(contour, j == 0)) continue;
            roundCorners(contour, request.cornerRadius, pieces);
            const int32_t n = int32_t(pieces.size());
            const int32_t t = int32_t(primitives_.size());
            if (n <= 2 || t + n > maxPrimitives) continue;

            const int32_t ring = int32_t(ringSideLengths_.size());
            int32_t sides = 0;
            for (const OutlinePiece& q : pieces) sides = std::max(sides, q.side + 1);
            ringSideLengths_.emplace_back(size_t(sides), 0.0f);
            std::vector<float>& sideLen = ringSideLengths_.back();

            float s0 = 0.0f;
            for (int32_t k = 0; k < n; ++k) {
                const OutlinePiece& q = pieces[size_t(k)];
                EdgePrim p;
                p.a = q.a;
                p.b = q.b;
                p.side = q.side;
                p.isArc = q.isArc;
                if (q.isArc) {
                    p.centre = q.centre;
                    p.radius = q.radius;
                    p.turn = q.turn;
                    const Vec2 ca = q.a - q.centre, cb = q.b - q.centre;
                    const float sweep = std::atan2(cross(ca, cb), dot(ca, cb));
                    p.len = std::max(kMinLen, std::fabs(sweep) * q.radius);
                    p.bulge = (1.0f - std::cos(sweep * 0.5f)) * q.radius;
                } else {
                    p.len = std::max(kMinLen, length(q.b - q.a));
                }
                p.s0 = s0;
                s0 += p.len;
                p.prev = t + (k - 1 + n) % n;
                p.next = t + (k + 1) % n;
                p.unit = unitIndex;
                p.ringFirst = t;
                p.ringCount = n;
                sideLen[size_t(q.side)] += p.len;
                primitiveRing_.push_back(ring);
                box.min.x = std::min(box.min.x, std::min(p.a.x, p.b.x) - p.bulge);
                box.min.y = std::min(box.min.y, std::min(p.a.y, p.b.y) - p.bulge);
                box.max.x = std::max(box.max.x, std::max(p.a.x, p.b.x) + p.bulge);
                box.max.y = std::max(box.max.y, std::max(p.a.y, p.b.y) + p.bulge);
                primitives_.push_back(p);
            }
            for (int32_t k = 0; k < n; ++k) {
                EdgePrim& p = primitives_[size_t(t + k)];
                const EdgePrim& before = primitives_[size_t(p.prev)];
                const EdgePrim& after = primitives_[size_t(p.next)];
                const Vec2 own = p.b - p.a, prevChord = before.b - before.a, nextChord = after.b - after.a;
                p.ringLen = s0;
                if (cross(prevChord, own) >= kConvexTolerance) p.flags |= kJointConvexStart;
                if (cross(own, nextChord) >= kConvexTolerance) p.flags |= kJointConvexEnd;
                if (p.isArc) {
                    p.flags |= kJointSmoothStart | kJointSmoothEnd;
                    p.mitreStart = p.mitreEnd = 0.0f;
                    continue;
                }
                if (before.isArc) p.flags |= kJointSmoothStart;
                if (after.isArc) p.flags |= kJointSmoothEnd;
                p.mitreStart = (p.flags & kJointSmoothStart) ? 0.0f : mitre(prevChord, own);
                p.mitreEnd = (p.flags & kJointSmoothEnd) ? 0.0f : mitre(own, nextChord);
            }
        }
        if (primitives_.size() == unitFirst) box = UnitInfo{};
        units_.push_back(box);

        computeInsideReach(primitives_.data() + unitFirst, primitives_.size() - unitFirst);
    }
    primitiveCount_ = int32_t(primitives_.size());
    hasArcs_ = anyArc(primitives_);
}

void GeomBuild::clear() {
    serial_.value = nextSerial();
    primitives_.clear();
    units_.clear();
    primitiveCount_ = 0;
    hasArcs_ = false;
}

void GeomBuild::assign(std::vector<EdgePrim> primitives, std::vector<std::vector<float>> ringSideLengths,
                       std::vector<int32_t> primitiveRing) {
    primitives_ = std::move(primitives);
    serial_.value = nextSerial();
    ringSideLengths_ = std::move(ringSideLengths);
    primitiveRing_ = std::move(primitiveRing);
    primitiveCount_ = int32_t(primitives_.size());
    hasArcs_ = anyArc(primitives_);
}

}  // namespace fx
