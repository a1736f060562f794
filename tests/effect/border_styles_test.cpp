// Border styles as plain numbers: style lookup, period, normalised widths, row depths and reach,
// against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "effect/border_styles.h"
#include "plugin/param_desc.h"

namespace fx {
namespace {

TEST(BorderStyles, StyleIndexRoundsAndClamps) {
    struct Row {
        float value;
        int32_t style;
    } rows[] = {
        {63.4f, 63}, {70.0f, 63}, {-3.0f, 0}, {7.5f, 8}, {7.49f, 7}, {0.49f, 0}, {0.5f, 1},
        {-0.5f, 0},  {12.0f, 12}, {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 63}, {-std::numeric_limits<float>::infinity(), 0},
    };
    for (const Row& r : rows) EXPECT_EQ(styleIndex(r.value), r.style) << r.value;
}

TEST(BorderStyles, OptionTextListsEveryStyleWithRowsAtTheEnd) {
    const std::vector<std::string> options = splitOptions(borderOptionText().c_str());
    ASSERT_EQ(options.size(), 64u);
    EXPECT_EQ(options[0], "Dash");
    EXPECT_EQ(options[8], "Dash Dot");
    EXPECT_EQ(options[12], "Triple Dash");
    EXPECT_EQ(options[46], "Solid Line");
    EXPECT_EQ(options[63], "Triple Dash Rows");
    for (int i = 0; i < 63; ++i) EXPECT_EQ(options[i], kBorderStyles[i].name) << i;
}

TEST(BorderStyles, TableShape) {
    for (int i = 0; i < kBorderStyleCount; ++i) {
        const BorderStyle& s = kBorderStyles[i];
        ASSERT_GE(s.rowCount, 1) << s.name;
        ASSERT_LE(s.rowCount, 3) << s.name;
        for (int r = s.rowCount; r < 3; ++r) {  // rows beyond rowCount hold the neutral row
            const BorderRow& row = s.rows[r];
            EXPECT_EQ(row.glyph[0] | row.glyph[1] | row.glyph[2] | row.glyph[3], 0) << s.name;
            EXPECT_EQ(row.width[0], 1.0f) << s.name;
            EXPECT_EQ(row.sizeScale, 1.0f) << s.name;
            EXPECT_EQ(row.depthStep, 0.0f) << s.name;
        }
    }
    // Spot checks across the table.
    EXPECT_EQ(kBorderStyles[26].flags, 1);  // Sparkle twinkles
    EXPECT_EQ(kBorderStyles[29].flags, 2);  // Barcode
    EXPECT_EQ(kBorderStyles[38].flags, 2);  // EQ Bars
    EXPECT_EQ(kBorderStyles[59].flags, 1);  // Marquee Bulbs
    EXPECT_EQ(kBorderStyles[58].rows[1].colour, 3);
    EXPECT_EQ(kBorderStyles[14].rows[0].glyph[0], 29);
    EXPECT_EQ(kBorderStyles[43].rows[0].glyph[1], 28);
    EXPECT_FLOAT_EQ(kBorderStyles[37].periodScale, 3.0f);
}

TEST(BorderStyles, DashAtSpacing30) {
    const BorderPattern p = borderPattern(kBorderStyles[0], 8, 30, 6, 2);
    EXPECT_FLOAT_EQ(p.period, 30.0f);
    EXPECT_FLOAT_EQ(p.width[0][0], 0.6f);  // dash over the first 60 % of the period
    EXPECT_FLOAT_EQ(p.width[0][1], 0.4f);
    EXPECT_EQ(p.glyph[0][0], 1.0f);
    EXPECT_EQ(p.glyph[0][1], 0.0f);
    EXPECT_FLOAT_EQ(p.rowParams[0][1], 6.0f);  // 8/2 + 2
    EXPECT_FLOAT_EQ(p.reachIn, 10.0f);         // 8/2 + 6
    EXPECT_EQ(p.rowCount, 1.0f);
}

TEST(BorderStyles, PeriodHasAFloorOf2) {
    struct Row {
        int style;
        float spacing;
        float period;
    } rows[] = {
        {5, 4.0f, 2.0f},    // Dense Dots: 0.42 x 4 = 1.68
        {5, 5.0f, 2.1f},    // 0.42 x 5
        {0, 2.0f, 2.0f},    // exactly 2 is raised too (not greater than 2)
        {37, 100.0f, 300.0f},
        {0, std::numeric_limits<float>::quiet_NaN(), 2.0f},
        {0, -10.0f, 2.0f},
    };
    for (const Row& r : rows)
        EXPECT_FLOAT_EQ(borderPattern(kBorderStyles[r.style], 8, r.spacing, 6, 2).period, r.period) << r.style;
}

TEST(BorderStyles, RowDepthsAndReach) {
    struct Row {
        int style;
        float size, lineGap, inset;
        float depth[3];
        float reach;
    } rows[] = {
        // Double Dash: 8/2 + 2 = 6; 6 + 1 x (8 + 6) = 20; reach 4 + 20.
        {47, 8, 6, 2, {6, 20, 6}, 24},
        // Brick: second row depth 6 + 0.82 x 14 = 17.48.
        {49, 8, 6, 2, {6, 17.48f, 6}, 21.48f},
        // Film Strip: 6, 6 + 0.9 x 14 = 18.6, 6 + 1.8 x 14 = 31.2; reach 4 + 31.2.
        {58, 8, 6, 2, {6, 18.6f, 31.2f}, 35.2f},
        // Pixel Dots: glyph scale 0.55 shrinks the reach: 0.55 x 8 / 2 + 6.
        {42, 8, 6, 2, {6, 6, 6}, 8.2f},
        // Triple Dots at Size 20, Line Gap 0, Inset 0: 10, 30, 50; reach 10 + 50.
        {62, 20, 0, 0, {10, 30, 50}, 60},
        // Long Short: the second row (scale 0.6) reaches 0.6 x 8/2 + 20 = 22.4.
        {53, 8, 6, 2, {6, 20, 6}, 22.4f},
    };
    for (const Row& r : rows) {
        const BorderPattern p = borderPattern(kBorderStyles[r.style], r.size, 30, r.lineGap, r.inset);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(p.rowParams[i][1], r.depth[i], 1e-4f) << r.style << " row " << i;
        EXPECT_NEAR(p.reachIn, r.reach, 1e-4f) << r.style;
    }
}

TEST(BorderStyles, WidthsAreNormalised) {
    BorderStyle s = kBorderStyles[0];
    s.rows[0] = BorderRow{{1, 3, 1, 0}, {1, 0.5f, 0.5f, 0}, 1, 0, 0, 0};  // sums to 2
    BorderPattern p = borderPattern(s, 8, 30, 6, 2);
    EXPECT_FLOAT_EQ(p.width[0][0], 0.5f);
    EXPECT_FLOAT_EQ(p.width[0][1], 0.25f);
    EXPECT_FLOAT_EQ(p.width[0][2], 0.25f);
    s.rows[0] = BorderRow{{1, 1, 1, 1}, {0, 0, 0, 0}, 1, 0, 0, 0};  // sum 0 is taken as 0.001
    p = borderPattern(s, 8, 30, 6, 2);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(p.width[0][k], 0.0f);
    // Every table row sums to 1 after normalisation.
    for (int i = 0; i < kBorderStyleCount; ++i) {
        const BorderPattern q = borderPattern(kBorderStyles[i], 8, 30, 6, 2);
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(q.width[r][0] + q.width[r][1] + q.width[r][2] + q.width[r][3], 1.0f, 1e-5f) << i;
    }
}

TEST(BorderStyles, RowValuesPassThrough) {
    // Offset Dash, second row: phase 0.5, palette shifted (colour 1), scale 1.
    const BorderPattern p = borderPattern(kBorderStyles[48], 8, 30, 6, 2);
    EXPECT_EQ(p.rowParams[1][0], 1.0f);
    EXPECT_EQ(p.rowParams[1][2], 0.5f);
    EXPECT_EQ(p.rowParams[1][3], 1.0f);
    EXPECT_EQ(p.rowCount, 2.0f);
    const BorderPattern q = borderPattern(kBorderStyles[59], 8, 30, 6, 2);  // Marquee Bulbs
    EXPECT_EQ(q.flags, 1.0f);
    EXPECT_EQ(q.rowParams[1][3], 3.0f);
    EXPECT_FLOAT_EQ(q.rowParams[1][0], 0.9f);
    EXPECT_FLOAT_EQ(q.period, 27.0f);
}

}  // namespace
}  // namespace fx
