#pragma once
// fx::StageKey: what each stage of the geometry update is computed from, filled by stageKeyOf
// alone. A stage runs when its key text changes; the texts and the steady frame's bit-for-bit
// test both walk the same field lists (buildFields, reachFields, patternFields), so a field added
// to a stage's list reaches both, and a request field in no list is a change no stage sees.
//
// The texts decide what counts as a change: two decimals for gap, radius and reaches (animated
// parameters must not force a rebuild on every frame), three for the period. Floats print as
// doubles, fields are joined by "|", and the name filter closes the build key unchanged.
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "geometry/geom_request.h"

namespace fx {

struct StageKey {
    // Build stage: the snapshot's generation (read as unsigned; 0 without a snapshot) and the
    // selection, shape and render size.
    uint32_t generation = 0;
    int32_t mode = 0, screen = 0;        // as in GeomRequest, whose units every field keeps
    int32_t sliceFrom = 0, sliceTo = 0;
    int32_t gridCols = 0, gridRows = 0;
    float gridGap = 0.0f;
    int32_t merge = 0;
    float cornerRadius = 0.0f;
    int32_t viewW = 0, viewH = 0;
    // The request's own text: a key lives no longer than the request it was made from (the cache
    // keeps a copy of its own), so that a steady frame copies no string.
    std::string_view nameFilter;
    // Layout stage: the reaches as quantiseReach rounds them, which the layout is given.
    float reachIn = 0.0f;
    float reachOut = 0.0f;
    // Edge stage.
    float period = 0.0f;
    int32_t fit = 0;
};

StageKey stageKeyOf(const GeomRequest& request, uint32_t generation);

// A float printed with D decimals; equal only to the same bits (so -0 and 0 differ), since equal
// bits are the one case where the text is known without printing it.
template <int D>
struct Decimals {
    float value;
};
bool sameBits(float a, float b);
template <int D>
bool operator==(Decimals<D> a, Decimals<D> b) {
    return sameBits(a.value, b.value);
}

// The fields of each stage's key, in the order of its text.
inline auto buildFields(const StageKey& k) {
    return std::make_tuple(k.generation, k.mode, k.screen, k.sliceFrom, k.sliceTo, k.gridCols, k.gridRows,
                           Decimals<2>{k.gridGap}, k.merge, Decimals<2>{k.cornerRadius}, k.viewW, k.viewH,
                           k.nameFilter);
}
inline auto reachFields(const StageKey& k) { return std::make_tuple(Decimals<2>{k.reachIn}, Decimals<2>{k.reachOut}); }
inline auto patternFields(const StageKey& k) { return std::make_tuple(Decimals<3>{k.period}, k.fit); }

// The key texts.
std::string geometryKeyText(const StageKey& key);
std::string reachKeyText(const StageKey& key);
std::string patternKeyText(const StageKey& key);

}  // namespace fx
