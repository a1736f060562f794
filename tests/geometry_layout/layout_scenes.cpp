#include "tests/geometry_layout/layout_scenes.h"

#include <cmath>
#include <memory>

#include "tests/support/slice_scenes.h"

namespace fx::test {

SliceSetHandle rectSet(const std::vector<RectPx>& rects, float compW, float compH, int32_t generation) {
    auto set = std::make_shared<SliceSet>();
    set->compWidth = compW;
    set->compHeight = compH;
    set->screenCount = 1;
    set->generation = generation;
    int n = 0;
    for (const RectPx& r : rects) {
        Slice s;
        s.name = "Slice " + std::to_string(++n);
        s.points = {r.x, r.y, r.x + r.w, r.y, r.x + r.w, r.y + r.h, r.x, r.y + r.h};
        set->slices.push_back(std::move(s));
    }
    return set;
}

SliceSetHandle latticeSet(int cols, int rows, float pitch, float bar, float x0, float y0, float compW, float compH) {
    auto set = std::make_shared<SliceSet>(latticeSlices(cols, rows, pitch, bar, x0, y0, compW, compH));
    set->generation = 1;
    return set;
}

SliceSetHandle octagonSet(int count, float compW, float compH) {
    auto set = std::make_shared<SliceSet>(octagonSlices(count, compW, compH));
    set->generation = 1;
    return set;
}

GeomRequest requestFor(int32_t w, int32_t h) {
    GeomRequest r;
    r.mode = kModeAdvancedOutput;
    r.merge = kMergeOff;
    r.period = 40.0f;
    r.fit = kFitPerSide;
    r.reachIn = 10.0f;
    r.reachOut = 6.0f;
    r.viewW = w;
    r.viewH = h;
    return r;
}

EdgePrim segment(Vec2 a, Vec2 b, int32_t unit) {
    EdgePrim p;
    p.a = a;
    p.b = b;
    p.len = std::fmax(length(b - a), 0.001f);
    p.unit = unit;
    p.ringLen = p.len;
    p.ringCount = 1;
    return p;
}

void appendComb(SliceGeom& geom, int32_t unit, int teeth, float x0, float y0) {
    std::vector<EdgePrim> prims = geom.built().primitives();
    std::vector<std::vector<float>> rings = geom.built().ringSideLengths();
    std::vector<int32_t> ringOf = geom.built().primitiveRing();
    auto add = [&](EdgePrim p) {
        const int32_t k = int32_t(prims.size());
        p.prev = p.next = p.ringFirst = k;
        prims.push_back(p);
        ringOf.push_back(int32_t(rings.size()));
        rings.push_back({p.len});
    };
    add(segment({x0, y0}, {x0 + 100.0f * float(teeth), y0}, unit));
    for (int k = 0; k < teeth; ++k) {
        const float x = x0 + 10.0f + 100.0f * float(k);
        add(segment({x, y0 + 5.0f}, {x + 10.0f, y0 + 5.0f}, unit));
    }
    geom.built().assign(std::move(prims), std::move(rings), std::move(ringOf));
}

}  // namespace fx::test
