// The pure half of a frame: values to request, program key and uniforms (no GL, no stores).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "effect/beadrun_frame.h"
#include "plugin/param_desc.h"

namespace fx {
namespace {

// Every row at its default, as a new instance holds them.
FrameValues defaults() {
    // The row loop fills one float per row from the descriptor, so the two colours, held outside
    // the row array as four components each, are set by hand. They differ in alpha too (1 and
    // 0.5), so a mix-up of A and B shows.
    FrameValues v;
    const PluginDesc& desc = beadrunDesc();
    for (int32_t r = 0; r < kBeadrunRowCount; ++r) v.row[size_t(r)] = desc.params[r].defaultValue;
    v.colourA = {0.9f, 0.8f, 1.0f, 1.0f};
    v.colourB = {0.5f, 1.0f, 1.0f, 0.5f};
    return v;
}

// Halves go away from zero, 2.5 to 3 and -2.5 to -3, where rounding to even would give 2 and -2.
// NaN and both infinities select 0, and a finite value too large for int32_t stops at 2000000000
// with its sign kept, so the conversion never overflows.
TEST(BeadrunFrame, SelectorsRoundHalfAwayFromZeroAndIgnoreWhatIsNotANumber) {
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();
    const struct {
        float in;
        int32_t out;
    } cases[] = {{0.49f, 0}, {0.5f, 1}, {-0.5f, -1}, {2.5f, 3}, {-2.5f, -3}, {kNaN, 0}, {kInf, 0}, {-kInf, 0},
                 {3e9f, 2000000000}, {-3e9f, -2000000000}};
    for (const auto& c : cases) EXPECT_EQ(roundSelect(c.in), c.out) << c.in;
}

// The reaches widen by the glow only while there is glow to see: "Glow" 0.001 and below leave
// "Glow Size" out, so a band does not grow by a glow no one sees.
TEST(BeadrunFrame, RequestReachesFollowTheRowsTheSizeAndTheVisibleGlow) {
    // With "Size" 10 and "Glow Size" 20 the outward reach is 2 + 2.2 * 20 + 10 / 4 = 48.5 px while
    // the glow counts, and 2 + 2.5 = 4.5 px once it doesn't. The cases 0.0011 and 0.001 pin the
    // threshold as exclusive.
    FrameValues v = defaults();
    v.row[kRowSize] = 10;
    v.row[kRowGlowSize] = 20;
    const struct {
        float glow;
        float reachOut;  // 2 + 2.2 glow size (when seen) + Size / 4
    } cases[] = {{0.5f, 2.0f + 44.0f + 2.5f}, {0.0011f, 2.0f + 44.0f + 2.5f}, {0.001f, 4.5f}, {0.0f, 4.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.glow);
        v.row[kRowGlow] = c.glow;
        const FrameLook look = frameLookOf(v);
        GeomRequest r;
        fillRequest(v, look, 640, 360, r);
        EXPECT_FLOAT_EQ(r.reachOut, c.reachOut);
        // Inward, the margin and the glow term are the same, but the pattern's own depth takes the
        // place of Size / 4 (2.5 here).
        EXPECT_FLOAT_EQ(r.reachIn, c.reachOut - 2.5f + look.pattern.reachIn);
        EXPECT_EQ(r.period, look.pattern.period);
        EXPECT_EQ(r.viewW, 640);
        EXPECT_EQ(r.viewH, 360);
    }
}

TEST(BeadrunFrame, RequestTakesTheSelectionAndTheShapeFromTheirRows) {
    FrameValues v = defaults();
    // Fractional selector values show that the request rounds them: 1.4 gives mode 1, the grid,
    // and 2.5 gives screen 3.
    v.row[kRowSlices] = 1.4f;
    v.row[kRowScreen] = 2.5f;
    v.row[kRowSliceFrom] = 3;
    v.row[kRowSliceTo] = 7;
    v.row[kRowGridColumns] = 16;
    v.row[kRowGridRows] = 9;
    v.row[kRowGridGap] = 12.5f;
    v.row[kRowJoinBorders] = 0.6f;
    v.row[kRowCornerRadius] = 40;
    v.row[kRowFit] = 2;
    GeomRequest r;
    // Set before the call, so the check below proves fillRequest leaves it alone.
    r.nameFilter = "kept";
    fillRequest(v, frameLookOf(v), 1920, 1080, r);
    EXPECT_EQ(r.mode, kModeGrid);
    EXPECT_EQ(r.screen, 3);
    EXPECT_EQ(r.sliceFrom, 3);
    EXPECT_EQ(r.sliceTo, 7);
    EXPECT_EQ(r.gridCols, 16);
    EXPECT_EQ(r.gridRows, 9);
    EXPECT_EQ(r.gridGap, 12.5f);
    EXPECT_EQ(r.merge, kMergeJoin);
    EXPECT_EQ(r.cornerRadius, 40.0f);
    EXPECT_EQ(r.fit, kFitOff);
    EXPECT_EQ(r.nameFilter, "kept") << "the text row is the caller's";
    // The switch needs more than 0.5 to be on, unlike a selector, where 0.5 already rounds up to
    // 1.
    v.row[kRowJoinBorders] = 0.5f;
    fillRequest(v, frameLookOf(v), 1920, 1080, r);
    EXPECT_EQ(r.merge, kMergeOff);
}

TEST(BeadrunFrame, ProgramKeyIsWhatTheGeneralProgramReadsFromItsUniforms) {
    FrameValues v = defaults();
    v.row[kRowBorder] = 12;
    v.row[kRowColour] = 4.4f;
    v.row[kRowAnimation] = float(kAnimationStatic);
    v.row[kRowGlow] = 0.0f;
    const FrameLook look = frameLookOf(v);
    // The two flags tell whether arcs and grids are present, while the key stores their absence,
    // so true and false come out as noArcs false and noGrids true.
    ProgramKey key = programKeyOf(v, look, true, false);
    EXPECT_EQ(key.style, 12);
    EXPECT_EQ(key.palette, 4);
    EXPECT_EQ(key.mode, kAnimationMarch) << "Static shades as March";
    EXPECT_FALSE(key.glowOn) << "only Glow 0 exactly leaves the glow out";
    EXPECT_FALSE(key.noArcs);
    EXPECT_TRUE(key.noGrids);
    // Key and uniforms are derived separately from the same values and must agree on palette and
    // mode, or a program built for the key would shade differently from the general one. Adding
    // 0.5 and truncating recovers the integer from the float.
    const BandUniforms u = bandUniformsOf(v, look, FramePhases{}, 0.0, 8, 8);
    EXPECT_EQ(key.palette, int32_t(u.col[0] + 0.5f));
    EXPECT_EQ(key.mode, int32_t(u.anim[1] + 0.5f));
    // Far below the 0.001 at which the reaches start to count the glow, yet the key still turns it
    // on: the two tests for glow are separate.
    v.row[kRowGlow] = 1e-6f;
    EXPECT_TRUE(programKeyOf(v, frameLookOf(v), false, true).glowOn);
}

TEST(BeadrunFrame, UniformsCarryThePatternPhasesAndOutput) {
    FrameValues v = defaults();
    v.row[kRowSize] = 12;
    v.row[kRowSpeed] = -1;
    v.row[kRowCorners] = float(kCornersGap);
    v.row[kRowColorSpread] = 2;
    v.row[kRowGlow] = 1.5f;
    v.row[kRowGlowSize] = 0.2f;
    v.row[kRowBrightness] = 1.25f;
    v.row[kRowFxOpacity] = 0.75f;
    const FrameLook look = frameLookOf(v);
    // Three different phases show which slot each lands in: 3.5 in anim[0], 1.25 in anim[2] and 7
    // in col[2]. The time 4098.5 s wraps to 2.5.
    const BandUniforms u = bandUniformsOf(v, look, FramePhases{3.5f, 1.25f, 7.0f}, 4096.0 + 2.5, 1920, 1080);
    EXPECT_EQ(u.view[0], 1920.0f);
    EXPECT_EQ(u.view[1], 1080.0f);
    EXPECT_EQ(u.join, 0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(u.rowG[i][j], look.pattern.glyph[i][j]);
            EXPECT_EQ(u.rowW[i][j], look.pattern.width[i][j]);
            EXPECT_EQ(u.rowP[i][j], look.pattern.rowParams[i][j]);
        }
    EXPECT_EQ(u.pat[0], look.pattern.period);
    EXPECT_EQ(u.pat[1], 12.0f);
    EXPECT_EQ(u.anim[0], 3.5f);
    EXPECT_EQ(u.anim[2], 1.25f);
    EXPECT_EQ(u.anim[3], 0.5f) << "Corners: Gap shifts the pattern half a period";
    EXPECT_EQ(u.dir, 1.0f) << "a negative speed turns the glyphs";
    EXPECT_EQ(u.col[1], 2.0f);
    EXPECT_EQ(u.col[2], 7.0f);
    EXPECT_FLOAT_EQ(u.col[3], 2.5f) << "the effect's time wraps at 4096 s";
    EXPECT_EQ(u.out[0], 1.5f);
    EXPECT_EQ(u.out[1], 0.5f) << "the glow's sigma never falls below half a pixel";
    EXPECT_EQ(u.out[2], 1.25f);
    EXPECT_EQ(u.out[3], 0.75f);
    float a[4], b[4];
    // The expected colours come from the same conversion helper, so this checks that each colour
    // reaches its own uniform as RGBA, not the conversion itself.
    hsbaToRgba(v.colourA.data(), a);
    hsbaToRgba(v.colourB.data(), b);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(u.colA[k], a[k]);
        EXPECT_EQ(u.colB[k], b[k]);
    }
    // Zero counts as not negative, so the direction is -1 here; only a speed below zero gives 1.
    v.row[kRowSpeed] = 0;
    EXPECT_EQ(bandUniformsOf(v, look, FramePhases{}, 0.0, 1, 1).dir, -1.0f);
}

}  // namespace
}  // namespace fx
