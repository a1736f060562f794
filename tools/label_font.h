#pragma once
// Labels of the contact sheets, drawn with FreeType from a TrueType font that Debian ships
// (fonts-dejavu-core), anti-aliased, in UTF-8. When the font cannot be loaded the labels fall back
// to the built-in 5 x 7 bitmap font (tools/bitmap_font.h), so a sheet always gets its labels.
#include <cstdint>
#include <string>

#include "host/image.h"

namespace fx::tools {

// The font file tried first; $BEADRUN_LABEL_FONT names another.
constexpr const char* kLabelFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Pixel size of the labels: their capitals and descenders fit the 12 px strip under a cell.
constexpr int kLabelPixelSize = 10;

class LabelFont {
public:
    LabelFont();
    ~LabelFont();
    LabelFont(const LabelFont&) = delete;
    LabelFont& operator=(const LabelFont&) = delete;

    // Whether the TrueType font is in use (false: the bitmap font).
    bool trueType() const { return face_ != nullptr; }
    // Advance width of the text in px.
    int textWidth(const std::string& text) const;
    // Draws the text with the top of its line box at y and its pen starting at x (image pixels,
    // rows top first), blending the ink over the image by the glyphs' coverage.
    void drawText(host::Image* image, int x, int y, const std::string& text, const uint8_t rgb[3]) const;

private:
    void* library_ = nullptr;  // FT_Library
    void* face_ = nullptr;     // FT_Face
};

// The next code point of UTF-8 text at i, moving i on; a malformed byte reads as U+FFFD.
uint32_t nextCodePoint(const std::string& text, size_t* i);

}  // namespace fx::tools
