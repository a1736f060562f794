#pragma once
// A tiny built-in bitmap font for labels on host images: 5 x 7 px capitals, digits and a little
// punctuation, on a 6 px advance (one blank column) and 7 px rows. Lower case is drawn as upper
// case; any other byte as a hollow box, so that a missing glyph shows instead of vanishing.
#include <cstdint>
#include <string>

#include "host/image.h"

namespace fx::tools {

constexpr int kGlyphWidth = 5;   // px
constexpr int kGlyphHeight = 7;  // px
constexpr int kGlyphAdvance = 6; // px from one glyph's left edge to the next

// Width of the text in px (no trailing blank column).
int textWidth(const std::string& text);

// Draws the text with its top-left corner at (x, y) (image pixels, rows top first) in an opaque
// colour; pixels outside the image are skipped.
void drawText(host::Image* image, int x, int y, const std::string& text, const uint8_t rgb[3]);

}  // namespace fx::tools
