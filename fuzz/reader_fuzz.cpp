// The Advanced Output reader on arbitrary bytes: whatever the text, the pass ends, and what it
// hands over obeys the reader's limits (the geometry relies on them without checking again).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "slices/advanced_output.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fx::SliceSet set;
    set.generation = 77;  // the pass must reset what it was handed
    set.sourcePath = "kept?";
    const bool ok = fx::parseAdvancedOutput(text, set);
    FX_FUZZ_CHECK(set.generation == 0);
    FX_FUZZ_CHECK(set.sourcePath.empty());
    if (size < fx::kMinAdvancedOutputBytes) FX_FUZZ_CHECK(!ok);
    if (!ok) return 0;
    FX_FUZZ_CHECK(text.find("<ScreenSetup") != std::string_view::npos);
    FX_FUZZ_CHECK(set.slices.size() <= fx::kMaxSlices);
    FX_FUZZ_CHECK(set.screenCount >= 0);
    for (const fx::Slice& s : set.slices) {
        FX_FUZZ_CHECK(!s.name.empty());
        FX_FUZZ_CHECK(s.screen >= 1 && s.screen <= set.screenCount);
        FX_FUZZ_CHECK(s.points.size() % 2 == 0);
        FX_FUZZ_CHECK(s.points.size() >= 6 && s.points.size() <= 2 * fx::kMaxOutlinePoints);
        for (float v : s.points) FX_FUZZ_CHECK(std::isfinite(v) && std::fabs(v) < fx::kMaxCoordinate);
    }
    // A second pass over the same text gives the same content: the reader keeps no state.
    fx::SliceSet again;
    FX_FUZZ_CHECK(fx::parseAdvancedOutput(text, again));
    FX_FUZZ_CHECK(again.slices.size() == set.slices.size());
    FX_FUZZ_CHECK(again.screenCount == set.screenCount && again.presetFile == set.presetFile);
    return 0;
}
