#pragma once
// Border styles: up to three parallel rows along the outline, each a repeating pattern of up to
// four slots holding a glyph (or a gap). Lengths scale with the "Spacing", "Size", "Line Gap" and
// "Inset" parameters, all in render pixels.
#include <cstdint>
#include <string>

namespace fx {

struct BorderRow {
    int32_t glyph[4];   // glyph id per slot; 0 = gap
    float width[4];     // relative slot widths along the period; normalised to sum 1 before use
    float sizeScale;    // glyphs are sizeScale x Size px across
    float depthStep;    // row centre depth: Size/2 + Inset + depthStep x (Size + Line Gap) px
    float phase;        // shift along the outline, in periods
    int32_t colour;     // 0 palette, 1 palette shifted half a loop, 2 A/B alternating, 3 white
};

// Bits of BorderStyle::flags; the shader gets the whole word (uPat.w, or FX_FLAGS in a specialised
// program).
// Twinkle: every shape blinks on its own between full and dimmed (level.glsl.h).
inline constexpr int32_t kStyleTwinkle = 1;
// Set on "Barcode" and "EQ Bars" and passed on with the other bits, but nothing reads it: no
// picture depends on it. The table keeps it as the style catalogue gives it.
inline constexpr int32_t kStyleUnread = 2;

struct BorderStyle {
    const char* name;   // the option text
    float periodScale;  // period = periodScale x Spacing px
    int32_t rowCount;   // rows drawn, 1..3
    BorderRow rows[3];  // rows beyond rowCount are never drawn
    int32_t flags;      // kStyle* bits
};

inline constexpr int32_t kBorderStyleCount = 64;
extern const BorderStyle kBorderStyles[kBorderStyleCount];

// The "Border" option text: every style name joined with "|", then " Rows" after the whole list.
const std::string& borderOptionText();

// Style of a "Border" value: rounded half away from zero and clamped to 0..63; NaN gives 0.
int32_t styleIndex(float value);

// What one frame sends to the border shader for a style, in render pixels.
struct BorderPattern {
    float period;            // px, at least 2
    float glyph[3][4];       // glyph ids as floats, per row
    float width[3][4];       // normalised slot widths, per row
    float rowParams[3][4];   // per row: size scale, depth px, phase (periods), colour mode
    float rowCount;
    float flags;
    float reachIn;           // px the rows reach inside the outline (0 or more)
};

BorderPattern borderPattern(const BorderStyle& style, float size, float spacing, float lineGap, float inset);

}  // namespace fx
