// The geometry build on arbitrary slice sets and requests: it always completes, every number in
// the primitive list is finite, every index points where it should, and every limit holds.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_slices.h"
#include "geometry/slice_geom.h"

namespace {

bool finite(fx::Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

void checkBuild(const fx::SliceGeom& g) {
    const int32_t n = int32_t(g.primitives.size());
    FX_FUZZ_CHECK(n <= fx::kMaxPrimitives);
    FX_FUZZ_CHECK(g.primitiveCount == n);
    FX_FUZZ_CHECK(g.primitiveRing.size() == g.primitives.size());
    FX_FUZZ_CHECK(!g.units.empty() && g.units.size() <= size_t(fx::kMaxUnits));
    for (const fx::UnitInfo& u : g.units) FX_FUZZ_CHECK(finite(u.min) && finite(u.max));
    for (int32_t i = 0; i < n; ++i) {
        const fx::EdgePrim& p = g.primitives[size_t(i)];
        FX_FUZZ_CHECK(finite(p.a) && finite(p.b) && finite(p.centre));
        FX_FUZZ_CHECK(std::isfinite(p.len) && p.len >= 0.001f);
        FX_FUZZ_CHECK(std::isfinite(p.s0) && std::isfinite(p.ringLen) && p.s0 <= p.ringLen);
        FX_FUZZ_CHECK(std::isfinite(p.radius) && std::isfinite(p.bulge) && std::isfinite(p.reachInside));
        FX_FUZZ_CHECK(p.turn == 1.0f || p.turn == -1.0f);
        FX_FUZZ_CHECK(p.mitreStart >= -6.0f && p.mitreStart <= 6.0f);
        FX_FUZZ_CHECK(p.mitreEnd >= -6.0f && p.mitreEnd <= 6.0f);
        FX_FUZZ_CHECK(p.ringCount >= 3 && p.ringFirst >= 0 && p.ringFirst + p.ringCount <= n);
        FX_FUZZ_CHECK(i >= p.ringFirst && i < p.ringFirst + p.ringCount);
        FX_FUZZ_CHECK(p.prev >= p.ringFirst && p.prev < p.ringFirst + p.ringCount);
        FX_FUZZ_CHECK(p.next >= p.ringFirst && p.next < p.ringFirst + p.ringCount);
        FX_FUZZ_CHECK(g.primitives[size_t(p.next)].prev == i);
        FX_FUZZ_CHECK(p.unit >= 0 && p.unit < int32_t(g.units.size()));
        const int32_t ring = g.primitiveRing[size_t(i)];
        FX_FUZZ_CHECK(ring >= 0 && size_t(ring) < g.ringSideLengths.size());
        FX_FUZZ_CHECK(p.side >= 0 && size_t(p.side) < g.ringSideLengths[size_t(ring)].size());
    }
    for (const auto& sides : g.ringSideLengths)
        for (float l : sides) FX_FUZZ_CHECK(std::isfinite(l) && l >= 0.0f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    fx::GeomRequest request;
    fx::fuzz::makeRequest(in, request);
    fx::SliceSet set;
    fx::fuzz::makeSliceSet(in, set);

    fx::SliceGeom geom;
    geom.build(request, in.ConsumeIntegralInRange<int>(0, 15) == 0 ? nullptr : &set);
    checkBuild(geom);
    // A second build into the same object leaves nothing of the first behind.
    request.cornerRadius = 0.0f;
    geom.build(request, &set);
    checkBuild(geom);
    return 0;
}
