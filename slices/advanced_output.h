#pragma once
// Reader of the host's Advanced Output XML: one forward pass over the bytes with a small tag
// scanner, a stack of open element names and a few rules that pick out screens, slices, their
// names, enabled flags and input outlines. It never builds a document tree and never looks at
// text between tags; it is tolerant of malformed XML and fails only on a text that is too short,
// nests too deeply or holds no ScreenSetup element.
#include <string>
#include <string_view>

#include "slices/slice_set.h"

namespace fx {

// Limits of one pass. They bound the work and memory of a pass, so both grow linearly with the
// size of the file.
inline constexpr size_t kMinAdvancedOutputBytes = 16;  // shorter text cannot hold a ScreenSetup
inline constexpr size_t kMaxTagAttributes = 32;        // further attributes are scanned and dropped
inline constexpr size_t kMaxOpenElements = 65;         // one more open element fails the pass
inline constexpr size_t kEntityReach = 12;             // bytes from "&" within which ";" must lie
inline constexpr size_t kMaxOutlinePoints = 256;       // per vertex list; further vertices ignored
inline constexpr float kMaxCoordinate = 1000000.0f;    // composition px; larger vertices ignored
inline constexpr size_t kMaxSlices = 4096;             // further slices dropped

// Resets `set` to the empty state and fills it from `text`. True when the text holds a
// ScreenSetup element; on false the caller discards `set`. Never sets sourcePath or generation.
bool parseAdvancedOutput(std::string_view text, SliceSet& set);

// Decodes the entities of one attribute value: the five named ones and numeric character
// references (written as UTF-8); anything else is copied unchanged.
std::string decodeEntities(const char* first, const char* last);

// The same into `out`, whose capacity is kept so that a pass over many attributes reuses it.
void decodeEntitiesInto(const char* first, const char* last, std::string& out);

}  // namespace fx
