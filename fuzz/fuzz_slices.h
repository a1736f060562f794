#pragma once
// Slice sets and geometry requests made from fuzz bytes, for the geometry targets.
//
// Slices keep the reader's promises (3 to 256 finite points below 1e6 in size, a name, a screen
// within the set's screen count), because the store publishes nothing else; everything the reader
// does not bound (the composition size) and every request field is free, within a margin around
// what the effect's parameters can produce: sizes of 1 to 16384 px, radii and gaps beyond their
// parameter ranges, counts and options outside theirs.
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "geometry/geom_request.h"
#include "slices/advanced_output.h"
#include "slices/slice_set.h"

namespace fx::fuzz {

inline float anyFloat(FuzzedDataProvider& in) { return std::bit_cast<float>(in.ConsumeIntegral<uint32_t>()); }

// A coordinate: mostly on a coarse lattice, so that slices touch, overlap and repeat points (the
// join and clean-up paths), otherwise anywhere the reader lets through.
inline float coordinate(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
    case 1: return float(in.ConsumeIntegralInRange<int>(-4, 40)) * 50.0f;
    case 2: return in.ConsumeFloatingPointInRange<float>(-2000.0f, 4000.0f);
    default: {
        const float v = anyFloat(in);
        return (std::isfinite(v) && std::fabs(v) < kMaxCoordinate) ? v : 0.0f;
    }
    }
}

inline float compSize(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return 0.0f;
    case 1: return float(in.ConsumeIntegralInRange<int>(1, 8192));
    case 2: return in.ConsumeFloatingPointInRange<float>(-10.0f, 100000.0f);
    default: return anyFloat(in);  // the reader stores whatever number the file holds
    }
}

inline void makeSliceSet(FuzzedDataProvider& in, SliceSet& set) {
    set = SliceSet{};
    set.compWidth = compSize(in);
    set.compHeight = compSize(in);
    set.screenCount = in.ConsumeIntegralInRange<int32_t>(1, 4);
    const int count = in.ConsumeIntegralInRange<int>(0, 48);
    for (int i = 0; i < count && in.remaining_bytes() > 0; ++i) {
        Slice s;
        s.name = in.ConsumeRandomLengthString(12);
        if (s.name.empty()) s.name = "Slice " + std::to_string(i + 1);
        s.screen = in.ConsumeIntegralInRange<int32_t>(1, set.screenCount);
        s.enabled = in.ConsumeIntegralInRange<int>(0, 7) != 0;
        const int points = in.ConsumeIntegralInRange<int>(3, in.ConsumeBool() ? 8 : int(kMaxOutlinePoints));
        for (int k = 0; k < points; ++k) {
            s.points.push_back(coordinate(in));
            s.points.push_back(coordinate(in));
        }
        set.slices.push_back(std::move(s));
    }
}

inline float lengthParam(FuzzedDataProvider& in, float typicalMax) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return 0.0f;
    case 1: return in.ConsumeFloatingPointInRange<float>(0.0f, typicalMax);
    case 2: return in.ConsumeFloatingPointInRange<float>(-typicalMax, 100.0f * typicalMax);
    default: return float(in.ConsumeIntegralInRange<int>(0, 8)) * 0.25f * typicalMax;
    }
}

inline void makeRequest(FuzzedDataProvider& in, GeomRequest& r) {
    r = GeomRequest{};
    r.mode = in.ConsumeIntegralInRange<int32_t>(-1, 3);
    r.screen = in.ConsumeIntegralInRange<int32_t>(-1, 13);
    r.sliceFrom = in.ConsumeIntegralInRange<int32_t>(-2, 60);
    r.sliceTo = in.ConsumeIntegralInRange<int32_t>(-2, 60);
    r.nameFilter = in.ConsumeRandomLengthString(24);
    r.gridCols = in.ConsumeIntegralInRange<int32_t>(-2, 70);
    r.gridRows = in.ConsumeIntegralInRange<int32_t>(-2, 70);
    r.gridGap = lengthParam(in, 200.0f);
    r.merge = in.ConsumeBool() ? kMergeJoin : in.ConsumeIntegralInRange<int32_t>(-1, 3);
    r.cornerRadius = lengthParam(in, 300.0f);
    r.period = lengthParam(in, 400.0f);
    r.fit = in.ConsumeIntegralInRange<int32_t>(-1, 3);
    r.reachIn = lengthParam(in, 80.0f);
    r.reachOut = lengthParam(in, 80.0f);
    r.viewW = in.ConsumeIntegralInRange<int32_t>(1, in.ConsumeBool() ? 2048 : 16384);
    r.viewH = in.ConsumeIntegralInRange<int32_t>(1, in.ConsumeBool() ? 2048 : 16384);
}

}  // namespace fx::fuzz
