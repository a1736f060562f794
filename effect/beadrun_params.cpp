/*
 * Holds the effect's parameter table and hands out one shared descriptor for it. The table and
 * descriptor are function-local statics, built together on the first call and reused afterwards.
 * Values are later looked up by row number, so the table's order is a contract with the BeadrunRow
 * enumeration.
 */
#include "effect/beadrun_params.h"

#include "effect/border_styles.h"

namespace fx {

// Initialisation of the statics is thread-safe, and the returned reference stays valid after the
// call.
const PluginDesc& beadrunDesc() {
    using K = ParamKind;
    // Entry n must be the row whose BeadrunRow value is n; move both together. The array size
    // rejects extra entries at compile time, but a missing one would only leave an empty row at
    // the end. Option values are positions in the "|" list counted from 0: "Static" is the eighth
    // animation, matching kAnimationStatic = 7, and "Gap" the second corner choice, matching
    // kCornersGap = 1. Reordering a list therefore means changing such constants too. The "Border"
    // text is a pointer into the static string of borderOptionText(), which outlives this call.
    static const ParamDesc rows[kBeadrunRowCount] = {
        {"Slices", K::Option, 0, 0, 0, "Slices", "Advanced Output|Grid|Full Frame", 0},
        {"Screen", K::Option, 0, 0, 0, "Slices", "All|1|2|3|4|5|6|7|8|9|10|11|12", 0},
        {"Slice From", K::Int, 0, 0, 512, "Slices", nullptr, 0},
        {"Slice To", K::Int, 0, 0, 512, "Slices", nullptr, 0},
        {"Name Filter", K::Text, 0, 0, 0, "Slices", nullptr, 0},
        {"Grid Columns", K::Int, 4, 1, 64, "Slices", nullptr, 0},
        {"Grid Rows", K::Int, 2, 1, 64, "Slices", nullptr, 0},
        {"Grid Gap", K::Float, 0, 0, 200, "Slices", nullptr, 0},
        {"Preset File", K::File, 0, 0, 0, "Slices", "xml", 0},
        {"Reload Slices", K::Event, 0, 0, 1, "Slices", nullptr, 0},
        {"Border", K::Option, 8, 0, 0, "Border", borderOptionText().c_str(), 0},
        {"Colour", K::Option, 0, 0, 0, "Border",
         "Rainbow|Neon Duo|Fire|Ice|Gold|Mono White|Candy|RGB Sides|Christmas|Sunset|Toxic|Custom A/B", 0},
        {"Color A", K::Colour, 0, 0, 1, "Border", nullptr, 0xFF2BD6},
        {"Color B", K::Colour, 0, 0, 1, "Border", nullptr, 0x00E5FF},
        {"Size", K::Float, 8, 1, 80, "Shape", nullptr, 0},
        {"Spacing", K::Float, 30, 4, 400, "Shape", nullptr, 0},
        {"Speed", K::Float, 1, -12, 12, "Shape", nullptr, 0},
        {"Line Gap", K::Float, 6, 0, 80, "Shape", nullptr, 0},
        {"Inset", K::Float, 2, 0, 300, "Shape", nullptr, 0},
        {"Fit", K::Option, 0, 0, 0, "Shape", "Per Side|Whole Loop|Off", 0},
        {"Corners", K::Option, 0, 0, 0, "Shape", "Glyph|Gap", 0},
        {"Animation", K::Option, 0, 0, 0, "Motion",
         "March|Blink|Alternate Blink|Twinkle|Chase Fade|Breathe|Build Up|Static", 0},
        {"Animation Speed", K::Float, 1, 0, 8, "Motion", nullptr, 0},
        {"BPM Sync", K::Option, 0, 0, 0, "Motion", "Off|4 Beats|2 Beats|1 Beat|1/2 Beat|1/4 Beat", 0},
        {"Color Spread", K::Float, 1, 0.05f, 8, "Motion", nullptr, 0},
        {"Color Speed", K::Float, 0.2f, -4, 4, "Motion", nullptr, 0},
        {"Glow", K::Float, 0.5f, 0, 3, "Output", nullptr, 0},
        {"Glow Size", K::Float, 8, 0, 60, "Output", nullptr, 0},
        {"Brightness", K::Float, 1, 0, 3, "Output", nullptr, 0},
        {"FX Opacity", K::Float, 1, 0, 1, "Output", nullptr, 0},
        {"Join Borders", K::Bool, 0, 0, 1, "Output", nullptr, 0},
        {"Corner Radius", K::Float, 0, 0, 300, "Output", nullptr, 0},
        {"Frame Only", K::Bool, 0, 0, 1, "Output", nullptr, 0},
        {"Source Mix", K::Float, 1, 0, 1, "Output", nullptr, 0},
    };
    // Declared after the rows, since its initialiser uses them.
    static const PluginDesc desc{rows, kBeadrunRowCount};
    return desc;
}

}  // namespace fx
