#pragma once
// One loaded Advanced Output preset: composition size, screens and slices.
//
// Coordinates are composition pixels: origin at the top-left corner of the composition, x to the
// right, y downwards. A published set is immutable and shared through SliceSetHandle; the reference
// count is the only thing that changes after publication.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fx {

struct Slice {
    std::string name;           // UTF-8, never empty (a generated name when the file has none)
    int32_t screen = 1;         // 1-based, in file order; 1 <= screen <= screenCount
    bool enabled = true;        // true when the file does not say
    std::vector<float> points;  // x0, y0, x1, y1, ...; 3 to 256 points, closed implicitly
};

struct SliceSet {
    std::vector<Slice> slices;  // file order; at most 4096
    float compWidth = 0.0f;     // 0 when the preset does not give it
    float compHeight = 0.0f;
    int32_t screenCount = 0;
    std::string presetFile;     // ScreenSetup's presetFile attribute; only discovery reads it
    std::string sourcePath;     // file the set was read from; empty for "no file"
    int32_t generation = 0;     // stamped by the store at publication; read as unsigned
};

using SliceSetHandle = std::shared_ptr<const SliceSet>;

// True when a freshly read set carries the same content as a published one. Floats compare as
// floats (NaN never equals anything); screenCount, presetFile and generation do not take part.
bool sameContent(const SliceSet& a, const SliceSet& b);

}  // namespace fx
