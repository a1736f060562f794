/*
 * Defines the border styles as a constant table and converts a chosen one to pixels for a frame.
 * Small constexpr builders fill the table, leaving unused slots and rows with neutral values. A
 * "Border" value passes through styleIndex to pick an entry, and borderPattern scales that entry
 * by the size, spacing, gap and inset parameters. The option text is generated from the same
 * table, so its order and the indices agree.
 */
#include "effect/border_styles.h"

#include <algorithm>
#include <cmath>

namespace fx {

namespace {

// Takes glyph and width in pairs, then size scale, depth step, phase and colour mode, in the order
// of the BorderRow fields. The builders below forward to it by position, so a change of order here
// must be made in each of them.
constexpr BorderRow row(int32_t g0, float w0, int32_t g1, float w1, int32_t g2, float w2, int32_t g3, float w3,
                        float s, float d, float p, int32_t c) {
    return BorderRow{{g0, g1, g2, g3}, {w0, w1, w2, w3}, s, d, p, c};
}
// One slot filling the whole period.
constexpr BorderRow one(int32_t g, float s = 1, float d = 0, float p = 0, int32_t c = 0) {
    return row(g, 1, 0, 0, 0, 0, 0, 0, s, d, p, c);
}
// The two unused slots get glyph 0 and width 0, so they take no share of the period. Arguments
// after the pairs are optional and default to full size, no extra depth, no phase shift and the
// palette colour.
constexpr BorderRow two(int32_t g0, float w0, int32_t g1, float w1, float s = 1, float d = 0, float p = 0,
                        int32_t c = 0) {
    return row(g0, w0, g1, w1, 0, 0, 0, 0, s, d, p, c);
}
constexpr BorderRow three(int32_t g0, float w0, int32_t g1, float w1, int32_t g2, float w2, float s = 1,
                          float d = 0, float p = 0, int32_t c = 0) {
    return row(g0, w0, g1, w1, g2, w2, 0, 0, s, d, p, c);
}
// A ninth argument is the size scale, not another width: "Pixel Dots" ends in 0.49f, 0.55f, a gap
// of 0.49 followed by glyphs at 0.55 of "Size". In one() the second argument is already the scale.
constexpr BorderRow four(int32_t g0, float w0, int32_t g1, float w1, int32_t g2, float w2, int32_t g3, float w3,
                         float s = 1, float d = 0, float p = 0, int32_t c = 0) {
    return row(g0, w0, g1, w1, g2, w2, g3, w3, s, d, p, c);
}
// A row beyond rowCount.
constexpr BorderRow kNoRow = row(0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0);

// The builder fixes rowCount to the number of rows it is given, so the two cannot disagree; kNoRow
// fills the rest.
constexpr BorderStyle single(const char* name, float period, BorderRow r, int32_t flags = 0) {
    return BorderStyle{name, period, 1, {r, kNoRow, kNoRow}, flags};
}
constexpr BorderStyle dual(const char* name, float period, BorderRow a, BorderRow b, int32_t flags = 0) {
    return BorderStyle{name, period, 2, {a, b, kNoRow}, flags};
}
// Rows are listed from the first to the third, but their depth comes from each row's own
// depthStep, not from its position.
constexpr BorderStyle triple(const char* name, float period, BorderRow a, BorderRow b, BorderRow c,
                             int32_t flags = 0) {
    return BorderStyle{name, period, 3, {a, b, c}, flags};
}

}  // namespace

// The index is the value of the "Border" option, so inserting or moving an entry changes which
// style an existing value selects; the row's default of 8 is "Dash Dot". The initialisers are
// constant expressions, so the table is ready before any dynamic initialiser runs. This matters
// because the plugin's registrar builds the option text while the library loads. Names must not
// contain "|", which separates the options.
const BorderStyle kBorderStyles[kBorderStyleCount] = {
    single("Dash", 1, two(1, 0.6f, 0, 0.4f)),
    single("Long Dash", 2.2f, two(1, 0.78f, 0, 0.22f)),
    single("Short Dash", 0.6f, two(1, 0.5f, 0, 0.5f)),
    single("Round Dash", 1.2f, two(2, 0.66f, 0, 0.34f)),
    single("Dots", 0.7f, one(3)),
    single("Dense Dots", 0.42f, one(3)),
    single("Wide Dots", 1.3f, one(3)),
    single("Square Dots", 0.7f, one(4)),
    single("Dash Dot", 1.5f, four(1, 0.46f, 0, 0.12f, 3, 0.3f, 0, 0.12f)),
    single("Dash Dot Dot", 2, four(1, 0.46f, 3, 0.22f, 3, 0.22f, 0, 0.1f)),
    single("Triple Dot", 1.6f, four(3, 0.2f, 3, 0.2f, 3, 0.2f, 0, 0.4f)),
    single("Morse", 2.6f, four(1, 0.36f, 3, 0.14f, 1, 0.36f, 3, 0.14f)),
    single("Triple Dash", 2, four(1, 0.2f, 1, 0.2f, 1, 0.2f, 0, 0.4f)),
    single("Diamonds", 0.9f, one(5)),
    single("Hollow Diamonds", 1.1f, one(29)),
    single("Hollow Dash", 1.6f, two(6, 0.72f, 0, 0.28f)),
    single("Rings", 0.9f, one(7)),
    single("Ring Dot", 1.5f, two(7, 0.6f, 17, 0.4f)),
    single("Chevrons", 0.9f, one(8)),
    single("Arrows", 1.8f, two(9, 0.8f, 0, 0.2f)),
    single("Arrow Dash", 1.8f, three(1, 0.5f, 8, 0.3f, 0, 0.2f)),
    single("Triangles", 0.9f, one(10)),
    single("Plus", 0.9f, one(11)),
    single("Cross", 0.9f, one(12)),
    single("Plus Dots", 1.5f, two(11, 0.6f, 17, 0.4f)),
    single("Stars", 1, one(13)),
    single("Sparkle", 0.8f, one(13), kStyleTwinkle),
    single("Twinkle Dots", 0.6f, one(3), kStyleTwinkle),
    single("Ticks", 0.45f, one(14)),
    single("Barcode", 0.5f, one(14), kStyleUnread),
    single("Slants", 0.6f, one(15)),
    single("Stitch", 1.2f, two(15, 0.5f, 16, 0.5f)),
    single("Wave", 1.6f, one(18)),
    single("Zigzag", 1.2f, one(19)),
    single("Sawtooth", 1, one(26)),
    single("Castle", 1.4f, one(21)),
    single("Scallop", 1, one(22)),
    single("Heartbeat", 3, one(23)),
    single("EQ Bars", 0.5f, one(20), kStyleUnread),
    single("Comet", 2.4f, two(25, 0.8f, 0, 0.2f)),
    single("Beads", 1.2f, two(3, 0.58f, 17, 0.42f)),
    single("Big Small Dots", 1.4f, three(3, 0.44f, 17, 0.28f, 17, 0.28f)),
    single("Pixel Dots", 1.4f, four(4, 0.17f, 4, 0.17f, 4, 0.17f, 0, 0.49f, 0.55f)),
    single("Chain", 1.3f, two(30, 0.62f, 28, 0.38f)),
    single("Dash Square", 1.6f, four(1, 0.46f, 0, 0.1f, 4, 0.34f, 0, 0.1f)),
    single("Diamond Dash", 1.8f, two(1, 0.55f, 5, 0.45f)),
    single("Solid Line", 1, one(24)),
    dual("Double Dash", 1, two(1, 0.6f, 0, 0.4f), two(1, 0.6f, 0, 0.4f, 1, 1, 0, 1)),
    dual("Offset Dash", 1, two(1, 0.5f, 0, 0.5f), two(1, 0.5f, 0, 0.5f, 1, 1, 0.5f, 1)),
    dual("Brick", 1.3f, two(1, 0.86f, 0, 0.14f), two(1, 0.86f, 0, 0.14f, 1, 0.82f, 0.5f, 0)),
    dual("Double Dots", 0.7f, one(3), one(3, 1, 1, 0.5f, 1)),
    dual("Dash + Dots", 1.2f, two(1, 0.64f, 0, 0.36f), two(3, 0.5f, 3, 0.5f, 0.7f, 1, 0, 1)),
    dual("Thick Thin", 1.4f, two(1, 0.66f, 0, 0.34f), one(28, 1, 0.9f, 0, 1)),
    dual("Long Short", 2, two(1, 0.76f, 0, 0.24f), four(1, 0.28f, 0, 0.22f, 1, 0.28f, 0, 0.22f, 0.6f, 1, 0, 1)),
    dual("Double Solid", 1, one(24), one(24, 0.6f, 1, 0, 1)),
    dual("Solid + Dots", 0.8f, one(24), one(3, 0.8f, 1, 0, 1)),
    dual("Double Wave", 1.6f, one(18), one(18, 1, 0.9f, 0.5f, 1)),
    dual("Rope", 0.7f, one(15), one(16, 1, 0.78f, 0, 1)),
    triple("Film Strip", 0.8f, one(28), two(4, 0.55f, 0, 0.45f, 0.8f, 0.9f, 0, 3), one(28, 1, 1.8f, 0, 0)),
    triple("Marquee Bulbs", 0.9f, one(28), one(3, 0.9f, 0.9f, 0, 3), one(28, 1, 1.8f, 0, 0),
           kStyleTwinkle),
    triple("Ladder", 0.8f, one(28), one(14, 1.6f, 0.9f, 0, 1), one(28, 1, 1.8f, 0, 0)),
    triple("Rail Dash", 1.2f, one(28), two(1, 0.6f, 0, 0.4f, 0.7f, 0.9f, 0, 1), one(28, 1, 1.8f, 0, 0)),
    triple("Triple Dots", 0.7f, one(3), one(3, 1, 1, 0.33f, 1), one(3, 1, 2, 0.66f, 0)),
    triple("Triple Dash", 1.2f, two(1, 0.6f, 0, 0.4f), two(1, 0.6f, 0, 0.4f, 1, 1, 0.33f, 1),
           two(1, 0.6f, 0, 0.4f, 1, 2, 0.66f, 0)),
};

// Built once, on first use. The parameter table keeps a pointer to these characters, so the string
// has to stay static and unchanged.
const std::string& borderOptionText() {
    static const std::string text = [] {
        std::string s;
        for (int32_t i = 0; i < kBorderStyleCount; ++i) {
            if (i > 0) s += '|';
            s += kBorderStyles[i].name;
        }
        // The suffix joins the last name only, so entry 63 reads "Triple Dash Rows" and differs
        // from the single-row "Triple Dash" at 12.
        return s + " Rows";
    }();
    return text;
}

int32_t styleIndex(float value) {
    if (!(value >= 0.5f)) return 0;  // NaN and everything that rounds to 0 or below
    const float r = std::round(value);
    // The upper limit is compared as a float before the cast, so infinity or 1e12 gives 63 without
    // an out-of-range conversion. Within range 0.5 gives 1 and 2.5 gives 3.
    return r >= static_cast<float>(kBorderStyleCount - 1) ? kBorderStyleCount - 1 : static_cast<int32_t>(r);
}

// Works on all three rows, so unused ones are filled with kNoRow's values, but only the first
// rowCount count toward reachIn.
BorderPattern borderPattern(const BorderStyle& s, float size, float spacing, float lineGap, float inset) {
    // Below 2 px a period has no room for a glyph and a gap, and the pattern fit would divide
    // a side into absurdly many periods.
    constexpr float kMinPeriodPx = 2.0f;
    // A row of all-zero widths is divided by this instead of 0, so it draws nothing.
    constexpr float kMinWidthSum = 0.001f;
    BorderPattern p{};
    p.period = s.periodScale * spacing;
    // The negated test also replaces a NaN period. "Dense Dots" at spacing 4 would be 0.42 x 4 =
    // 1.68 px and becomes 2.
    if (!(p.period > kMinPeriodPx)) p.period = kMinPeriodPx;
    float reach = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const BorderRow& r = s.rows[i];
        const float sum = std::max(kMinWidthSum, r.width[0] + r.width[1] + r.width[2] + r.width[3]);
        for (int k = 0; k < 4; ++k) {
            p.glyph[i][k] = static_cast<float>(r.glyph[k]);
            // Slots are shares of the period: widths 2 and 1 would become 0.667 and 0.333.
            p.width[i][k] = r.width[k] / sum;
        }
        // Centre line of the row, measured inward from the outline. With size 8, line gap 6 and
        // inset 2, step 0 gives 6 px and step 1 gives 20 px.
        const float depth = size / 2 + inset + r.depthStep * (size + lineGap);
        p.rowParams[i][0] = r.sizeScale;
        p.rowParams[i][1] = depth;
        p.rowParams[i][2] = r.phase;
        p.rowParams[i][3] = static_cast<float>(r.colour);
        // Half the scaled glyph lies beyond the row's centre, so the deepest edge is wanted, not
        // the deepest centre. For "Film Strip" with the same values the rows end at 10, 21.8 and
        // 35.2 px, so reachIn is 35.2. fillRequest adds the glow and anti-aliasing margins to it.
        if (i < s.rowCount) reach = std::max(reach, r.sizeScale * size / 2 + depth);
    }
    p.rowCount = static_cast<float>(s.rowCount);
    p.flags = static_cast<float>(s.flags);
    p.reachIn = reach;
    return p;
}

}  // namespace fx
