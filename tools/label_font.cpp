/*
 * Measures and draws UTF-8 labels with a FreeType face, or hands both jobs to the bitmap font when
 * no face is set. The constructor settles that choice once, and the two text methods test face_ on
 * each call. Both walk the text through nextCodePoint and add up glyph advances in 1/64 px,
 * turning them into whole pixels only at the end or per glyph.
 */
#include "tools/label_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>

#include "tools/bitmap_font.h"

namespace fx::tools {

namespace {

FT_Library lib(void* p) { return static_cast<FT_Library>(p); }
FT_Face face(void* p) { return static_cast<FT_Face>(p); }

}  // namespace

// *i must be inside the text on entry. A malformed sequence moves it by one byte, a good one by
// its full length, so a loop over the text always ends. Example: C3 A9 gives extra = 1, 0xC3 &
// 0x1F = 3, then (3 << 6) | 0x29 = 0xE9.
uint32_t nextCodePoint(const std::string& text, size_t* i) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t b = byte(*i);
    // The lead byte's high bits give the number of continuation bytes; -1 marks a byte that cannot
    // lead.
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (extra < 0 || *i + static_cast<size_t>(extra) >= text.size()) {
        ++*i;
        return 0xFFFD;
    }
    uint32_t cp = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const uint8_t c = byte(*i + k);
        if ((c >> 6) != 2) {
            ++*i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    *i += static_cast<size_t>(extra) + 1;
    return cp;
}

LabelFont::LabelFont() {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) return;
    library_ = l;
    const char* env = std::getenv("BEADRUN_LABEL_FONT");
    FT_Face f = nullptr;
    if (FT_New_Face(l, env && *env ? env : kLabelFontPath, 0, &f) != 0) return;
    if (FT_Set_Pixel_Sizes(f, 0, kLabelPixelSize) != 0) {
        FT_Done_Face(f);
        return;
    }
    // Set only after every step has succeeded, since a non-null face_ is what switches off the
    // bitmap fallback. library_ is stored earlier so that the destructor frees it even when no
    // face loads.
    face_ = f;
}

LabelFont::~LabelFont() {
    // The face goes first: FT_Done_FreeType also destroys the faces of its library.
    if (face_) FT_Done_Face(face(face_));
    if (library_) FT_Done_FreeType(lib(library_));
}

int LabelFont::textWidth(const std::string& text) const {
    if (!face_) return tools::textWidth(text);
    FT_Face f = face(face_);
    long width = 0;
    for (size_t i = 0; i < text.size();) {
        if (FT_Load_Char(f, nextCodePoint(text, &i), FT_LOAD_DEFAULT) == 0) width += f->glyph->advance.x;
    }
    // Rounds up to whole pixels: 65 units become (65 + 63) / 64 = 2 px.
    return static_cast<int>((width + 63) / 64);
}

void LabelFont::drawText(host::Image* image, int x, int y, const std::string& text, const uint8_t rgb[3]) const {
    if (!face_) {
        // The bitmap font's 7 px glyphs, set in the middle of the line box.
        tools::drawText(image, x, y + (kLabelPixelSize + 2 - kGlyphHeight) / 2, text, rgb);
        return;
    }
    FT_Face f = face(face_);
    const int baseline = y + static_cast<int>((f->size->metrics.ascender + 63) / 64);
    // The pen keeps 1/64 px units so that fractional advances add up without a rounding error per
    // glyph.
    long pen = static_cast<long>(x) * 64;
    for (size_t i = 0; i < text.size();) {
        if (FT_Load_Char(f, nextCodePoint(text, &i), FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot g = f->glyph;
        const FT_Bitmap& bm = g->bitmap;
        const int left = static_cast<int>(pen / 64) + g->bitmap_left;
        const int top = baseline - g->bitmap_top;
        for (unsigned row = 0; row < bm.rows; ++row) {
            for (unsigned col = 0; col < bm.width; ++col) {
                const int px = left + static_cast<int>(col), py = top + static_cast<int>(row);
                if (px < 0 || py < 0 || px >= image->width || py >= image->height) continue;
                const int a = bm.buffer[row * static_cast<unsigned>(bm.pitch) + col];
                uint8_t* d = image->pixel(px, py);
                // Coverage 0 leaves the pixel as it was and 255 gives the pure ink; adding 127
                // rounds to nearest.
                for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((rgb[c] * a + d[c] * (255 - a) + 127) / 255);
            }
        }
        pen += g->advance.x;
    }
}

}  // namespace fx::tools
