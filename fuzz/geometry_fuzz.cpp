// The geometry build and the pattern layout on arbitrary slice sets and requests: both always
// complete, every number in the primitive list, the band instances and the edge texels is finite,
// every index points where it should, and every limit holds (primitives, units, neighbours, grid
// cells and list entries).
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_slices.h"
#include "geometry/band_instance.h"
#include "geometry/edge_texels.h"
#include "geometry/pattern_fit.h"
#include "geometry/geom_pipeline.h"
#include "geometry/unit_source.h"

namespace {

bool finite(fx::Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

void checkBuild(const fx::GeomPipeline& g, const fx::GeomRequest& request) {
    const int32_t n = int32_t(g.built().primitives().size());
    FX_FUZZ_CHECK(n <= fx::sourceLimits(request).primitives);
    FX_FUZZ_CHECK(g.primitiveCount() == n);
    FX_FUZZ_CHECK(g.built().primitiveRing().size() == g.built().primitives().size());
    FX_FUZZ_CHECK(!g.built().units().empty() && g.built().units().size() <= size_t(fx::sourceLimits(request).units));
    for (const fx::UnitInfo& u : g.built().units()) FX_FUZZ_CHECK(finite(u.min) && finite(u.max));
    for (int32_t i = 0; i < n; ++i) {
        const fx::EdgePrim& p = g.built().primitives()[size_t(i)];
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
        FX_FUZZ_CHECK(g.built().primitives()[size_t(p.next)].prev == i);
        FX_FUZZ_CHECK(p.unit >= 0 && p.unit < int32_t(g.built().units().size()));
        const int32_t ring = g.built().primitiveRing()[size_t(i)];
        FX_FUZZ_CHECK(ring >= 0 && size_t(ring) < g.built().ringSideLengths().size());
        FX_FUZZ_CHECK(p.side >= 0 && size_t(p.side) < g.built().ringSideLengths()[size_t(ring)].size());
    }
    for (const auto& sides : g.built().ringSideLengths())
        for (float l : sides) FX_FUZZ_CHECK(std::isfinite(l) && l >= 0.0f);
}

bool allFinite(const float* v, size_t count) {
    for (size_t k = 0; k < count; ++k)
        if (!std::isfinite(v[k])) return false;
    return true;
}

void checkLayout(const fx::GeomPipeline& g) {
    const size_t n = g.built().primitives().size();
    FX_FUZZ_CHECK(g.layout().quadBoxes().size() == n && g.layout().neighbourCount().size() == n);
    FX_FUZZ_CHECK(g.layout().neighbours().size() == n * size_t(fx::kMaxNeighbours));
    FX_FUZZ_CHECK(g.layout().bandInstances().size() == n * size_t(fx::kBandInstanceFloats));
    FX_FUZZ_CHECK(allFinite(g.layout().bandInstances().data(), g.layout().bandInstances().size()));
    for (size_t i = 0; i < n; ++i) {
        const fx::QuadBox& q = g.layout().quadBoxes()[i];
        FX_FUZZ_CHECK(allFinite(&q.x0, 4));
        const int32_t count = g.layout().neighbourCount()[i];
        FX_FUZZ_CHECK(count >= 0 && count <= fx::kMaxNeighbours);
        const int32_t* list = &g.layout().neighbours()[i * size_t(fx::kMaxNeighbours)];
        for (int32_t k = 0; k < fx::kMaxNeighbours; ++k) {
            if (k >= count) {
                FX_FUZZ_CHECK(list[k] == -1);
                continue;
            }
            // A neighbour is another primitive of the same unit: ownership is never decided
            // across units.
            FX_FUZZ_CHECK(list[k] >= 0 && size_t(list[k]) < n && size_t(list[k]) != i);
            FX_FUZZ_CHECK(g.built().primitives()[size_t(list[k])].unit == g.built().primitives()[i].unit);
        }
    }

    FX_FUZZ_CHECK(g.layout().gridUnits() >= 0 && g.layout().gridUnits() <= fx::kMaxGridUnits);
    FX_FUZZ_CHECK(g.layout().gridCells() >= 0 && int64_t(g.layout().gridCells()) <= fx::kMaxGridCells);
    FX_FUZZ_CHECK(g.layout().cellTable().size() == size_t(g.layout().gridCells()) * 2);
    FX_FUZZ_CHECK(int64_t(g.layout().listTable().size()) <= fx::kMaxGridListEntries);
    for (size_t c = 0; c < g.layout().cellTable().size(); c += 2) {
        const int32_t first = g.layout().cellTable()[c], entries = g.layout().cellTable()[c + 1];
        FX_FUZZ_CHECK(first >= 0 && entries >= 0);
        FX_FUZZ_CHECK(int64_t(first) + int64_t(entries) <= int64_t(g.layout().listTable().size()));
    }
    for (int32_t e : g.layout().listTable()) FX_FUZZ_CHECK(e >= 0 && e < n);
    FX_FUZZ_CHECK(allFinite(g.layout().gridRecords().data(), g.layout().gridRecords().size()));
    for (size_t u = 0; u < size_t(fx::kMaxGridUnits); ++u) {
        fx::UnitGrid grid;
        std::memcpy(&grid, &g.layout().gridRecords()[u * fx::kUnitGridFloats], sizeof grid);
        if (grid.columns == 0.0f) continue;
        FX_FUZZ_CHECK(grid.columns >= 1.0f && grid.rows >= 1.0f && grid.invCellSize > 0.0f);
        FX_FUZZ_CHECK(double(grid.firstCell) + double(grid.columns) * double(grid.rows) <=
                      double(g.layout().gridCells()));
    }
}

// The edge stage writes into working memory the geometry keeps, so it takes the build non-const.
void checkTexels(fx::GeomPipeline& g, const fx::GeomRequest& request) {
    const std::vector<float>& texels = g.edgeTexels();
    const int32_t rows = g.fillEdgeTexels(request);
    FX_FUZZ_CHECK(texels.size() == fx::edgeFloatsFor(g.primitiveCount()));
    FX_FUZZ_CHECK(rows >= 1 && rows <= fx::kEdgeTexMaxHeight && size_t(rows) * fx::kEdgeTexWidth * 4 <= texels.size());
    // Slices read from a file never need more than the texture as made.
    if (request.mode != fx::kModeGrid) FX_FUZZ_CHECK(rows <= fx::kEdgeTexHeight);
    FX_FUZZ_CHECK(allFinite(texels.data(), texels.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    fx::GeomRequest request;
    fx::fuzz::makeRequest(in, request);
    fx::SliceSet set;
    fx::fuzz::makeSliceSet(in, set);

    fx::GeomPipeline geom;
    geom.build(request, in.ConsumeIntegralInRange<int>(0, 15) == 0 ? nullptr : &set);
    checkBuild(geom, request);
    // The layout as the cache runs it: quantised reaches, grid workers pinned so that a run's
    // threads do not depend on the machine.
    geom.setGridThreads(in.ConsumeIntegralInRange<int32_t>(1, 3));
    geom.layoutBands(fx::quantiseReach(request.reachIn), fx::quantiseReach(request.reachOut));
    checkLayout(geom);
    checkTexels(geom, request);
    // A second build into the same object leaves nothing of the first behind.
    request.cornerRadius = 0.0f;
    geom.build(request, &set);
    checkBuild(geom, request);
    return 0;
}
