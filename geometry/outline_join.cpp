// The one place that talks to Clipper (6.4.2, Debian's libpolyclipping). Its integer paths carry
// render px scaled by 100 (two decimals, rounded to nearest), which is what a double-precision
// Clipper at precision 2 does internally; offsets are scaled the same way.
#include "geometry/outline_join.h"

#include <algorithm>
#include <cmath>
#include <clipper.hpp>

#include "geometry/edge_prim.h"
#include "geometry/unit_source.h"

namespace fx {
namespace {

constexpr double kClipperScale = 100.0;  // integer units per px: two decimals of precision
// Half the bridging distance: outlines closer than 2 · 0.5 px grow into each other, px.
constexpr double kJoinGrow = 0.5;
// Large enough that no mitre of a real outline is squared off while growing and shrinking back;
// multiples of the offset distance.
constexpr double kMiterLimit = 1000.0;
// Units whose left edges are this close count as one column and go from the top down, px.
constexpr float kSortColumnTolerance = 0.5f;

ClipperLib::Path toPath(const Outline& o) {
    ClipperLib::Path p;
    p.reserve(o.size());
    for (Vec2 v : o) {
        p.emplace_back(ClipperLib::cInt(std::llround(double(v.x) * kClipperScale)),
                       ClipperLib::cInt(std::llround(double(v.y) * kClipperScale)));
    }
    return p;
}

Outline toOutline(const ClipperLib::Path& p) {
    Outline o;
    o.reserve(p.size());
    for (const ClipperLib::IntPoint& q : p) {
        o.push_back({float(double(q.X) / kClipperScale), float(double(q.Y) / kClipperScale)});
    }
    return o;
}

ClipperLib::Paths inflate(const ClipperLib::Paths& in, double delta) {
    ClipperLib::ClipperOffset offset(kMiterLimit, 0.0);
    offset.AddPaths(in, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
    ClipperLib::Paths out;
    offset.Execute(out, delta * kClipperScale);
    return out;
}

// Grow, unite, shrink, unite into a tree. Clipper throws its own exception on pathological input
// (coordinates out of range, an intersection order it cannot fix); the tree then holds whatever it
// got before, possibly nothing. Memory exhaustion is not input trouble: it goes on to the cache,
// which forgets its keys and lets the frame fall back.
void joinTree(const ClipperLib::Paths& ccw, ClipperLib::PolyTree& tree) {
    try {
        const ClipperLib::Paths grown = inflate(ccw, kJoinGrow);
        ClipperLib::Paths united;
        {
            ClipperLib::Clipper c;
            c.AddPaths(grown, ClipperLib::ptSubject, true);
            c.Execute(ClipperLib::ctUnion, united, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        }
        const ClipperLib::Paths shrunk = inflate(united, -kJoinGrow);
        ClipperLib::Clipper c;
        c.AddPaths(shrunk.empty() ? ccw : shrunk, ClipperLib::ptSubject, true);
        c.Execute(ClipperLib::ctUnion, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    } catch (const ClipperLib::clipperException&) {
    }
}

}  // namespace

std::vector<OutlineUnit> joinOutlines(const std::vector<Outline>& outlines, int32_t maxUnits) {
    ClipperLib::Paths ccw;
    ccw.reserve(outlines.size());
    for (const Outline& o : outlines) {
        ccw.push_back(toPath(o));
        if (o.size() >= 3 && signedArea(o) < 0.0) std::reverse(ccw.back().begin(), ccw.back().end());
    }
    ClipperLib::PolyTree tree;
    joinTree(ccw, tree);

    std::vector<OutlineUnit> units;
    std::vector<const ClipperLib::PolyNode*> stack(tree.Childs.begin(), tree.Childs.end());
    while (!stack.empty() && int32_t(units.size()) < maxUnits) {
        const ClipperLib::PolyNode* node = stack.back();
        stack.pop_back();
        OutlineUnit u;
        u.contours.push_back(toOutline(node->Contour));
        for (const ClipperLib::PolyNode* hole : node->Childs) {
            u.contours.push_back(toOutline(hole->Contour));
            for (const ClipperLib::PolyNode* island : hole->Childs) stack.push_back(island);
        }
        units.push_back(std::move(u));
    }
    if (units.empty()) {
        for (const Outline& o : outlines) units.push_back({{o}});
        return units;
    }
    sortUnits(units);
    return units;
}

std::vector<OutlineUnit> formUnits(const GeomRequest& request, std::vector<Outline> outlines) {
    std::vector<OutlineUnit> units;
    const int32_t maxUnits = sourceLimits(request).units;
    if (request.merge == kMergeJoin && outlines.size() >= 2) {
        units = joinOutlines(outlines, maxUnits);
    } else {
        units.reserve(outlines.size());
        for (Outline& o : outlines) units.push_back({{std::move(o)}});
    }
    if (units.size() > size_t(maxUnits)) units.resize(size_t(maxUnits));
    return units;
}

void sortUnits(std::vector<OutlineUnit>& units) {
    struct Key {
        float minX = 1e9f;
        float maxY = -1e9f;
        size_t index = 0;
    };
    std::vector<Key> keys(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        keys[i].index = i;
        if (units[i].contours.empty() || units[i].contours[0].empty()) continue;
        for (Vec2 p : units[i].contours[0]) {
            keys[i].minX = std::min(keys[i].minX, p.x);
            keys[i].maxY = std::max(keys[i].maxY, p.y);
        }
    }
    // The column tolerance makes this order intransitive (0, 0.4 and 0.8 px chain up), which
    // std::sort does not survive: its unguarded partition can run past the ends. A merge sort only
    // ever compares inside its ranges, so any comparator is safe; the order of a chain is then
    // whatever the merges give, as with any sort.
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (std::fabs(a.minX - b.minX) > kSortColumnTolerance) return a.minX < b.minX;
        return a.maxY > b.maxY;
    });
    std::vector<OutlineUnit> sorted;
    sorted.reserve(units.size());
    for (const Key& k : keys) sorted.push_back(std::move(units[k.index]));
    units = std::move(sorted);
}

}  // namespace fx
