// EdgeTexelFill: the pattern fit and the edge texture data (layout in edge_texels.h).
#include "geometry/edge_texel_fill.h"

#include <algorithm>
#include <cstring>

#include "geometry/edge_texels.h"
#include "geometry/pattern_fit.h"

namespace fx {

int32_t EdgeTexelFill::fill(const GeomRequest& request, const GeomBuild& build, const BandLayout& layout,
                            std::vector<float>& texels) {
    const std::vector<EdgePrim>& primitives = build.primitives();
    const std::vector<int32_t>& primitiveRing = build.primitiveRing();
    const std::vector<std::vector<float>>& ringSideLengths = build.ringSideLengths();
    const std::vector<int32_t>& neighbours = layout.neighbours();
    const std::vector<int32_t>& neighbourCount = layout.neighbourCount();
    const int32_t n = std::min<int32_t>(int32_t(primitives.size()), kMaxPrimitives);
    // The buffer is the whole texture as made (2 MB), but only the rows that hold primitives go up
    // and are read: those are written in full below (records, their unused texels, the rest of the
    // last row), and the rest keeps what it held instead of being cleared on every fill.
    const int32_t rows = edgeRowsFor(n);
    texels.resize(edgeFloatsFor(n), 0.0f);
    std::fill(texels.begin() + std::ptrdiff_t(size_t(n) * kEdgeFloatsPerPrim),
              texels.begin() + std::ptrdiff_t(size_t(rows) * kEdgeTexWidth * 4), 0.0f);

    std::vector<float>& len = len_;
    std::vector<int32_t>& side = side_;
    std::vector<int32_t>& ringFirst = ringFirst_;
    std::vector<int32_t>& ringOf = ringOf_;
    len.resize(size_t(n));
    side.resize(size_t(n));
    ringFirst.resize(size_t(n));
    ringOf.assign(size_t(n), -1);
    for (int32_t i = 0; i < n; ++i) {
        const EdgePrim& p = primitives[size_t(i)];
        len[size_t(i)] = p.len;
        side[size_t(i)] = p.side;
        ringFirst[size_t(i)] = p.ringFirst;
        if (size_t(i) < primitiveRing.size()) ringOf[size_t(i)] = primitiveRing[size_t(i)];
    }
    PatternFit& fit = fit_;
    fitPattern(ringSideLengths, len.data(), side.data(), ringOf.data(), ringFirst.data(), n,
               request.period, request.fit, fit);

    for (int32_t k = 0; k < n; ++k) {
        const EdgePrim& p = primitives[size_t(k)];
        const int32_t ring = ringOf[size_t(k)];
        const bool ringKnown = ring >= 0 && size_t(ring) < ringSideLengths.size();
        const float ringN = ringKnown ? fit.ringN[size_t(ring)] : 0.0f;
        const float sides = ringKnown ? float(ringSideLengths[size_t(ring)].size()) : 0.0f;
        const int32_t count = size_t(k) < neighbourCount.size() ? neighbourCount[size_t(k)] : 0;

        float* t = &texels[size_t(k) * kEdgeFloatsPerPrim];
        const float head[6][4] = {
            {p.a.x, p.a.y, p.b.x, p.b.y},
            {p.s0, p.len, fit.countAtStart[size_t(k)], fit.count[size_t(k)]},
            {float(p.prev), float(p.next), float(p.flags), float(count)},
            {p.ringLen, ringN, float(p.side), sides},
            {p.centre.x, p.centre.y, p.isArc ? p.radius : 0.0f, p.turn},
            {p.mitreStart, p.mitreEnd, 0.0f, 0.0f},
        };
        std::memcpy(t, head, sizeof head);
        std::fill(t + sizeof head / sizeof(float), t + kEdgeNeighbourTexel * 4, 0.0f);
        float* list = t + kEdgeNeighbourTexel * 4;
        for (int32_t m = 0; m < kMaxNeighbours; ++m)
            list[m] = m < count ? float(neighbours[size_t(k) * kMaxNeighbours + size_t(m)]) : -1.0f;
    }
    return rows;
}

}  // namespace fx
