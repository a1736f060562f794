// Palettes and brightness levels on a real GL context, against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "tests/shaders/effect_probe.h"
#include "tests/shaders/shader_harness.h"
#include "tests/support/gl_context.h"

namespace fx::test {
namespace {

struct Rgb {
    float r, g, b;
};

// Palette option indices.
constexpr float kRainbow = 0, kFire = 2, kMonoWhite = 5, kRgbSides = 7, kChristmas = 8, kCustom = 11;
// Animation modes.
constexpr int kStatic = 0, kBlink = 1, kAlternateBlink = 2, kChaseFade = 4, kBreathe = 5, kBuildUp = 6;
constexpr int kTwinkleFlag = 1;

class PaletteLevel : public ::testing::Test {
protected:
    void SetUp() override {
        FX_REQUIRE_GL();
        std::string log;
        ASSERT_TRUE(probe.build(&log)) << log;
        target = std::make_unique<FloatTarget>(8, 1);  // needs the context, so not a member initialiser
    }
    // Evaluates palette for columns 0..7: x = x0 + c * dx, cell = side = c.
    void paletteRow(float x0, float dx, float alt) {
        target->begin();
        probe.paletteRow(x0, dx, alt);
        target->end();
    }
    void levelRow(float z, int row, float unit, float n, int mode, int flags) {
        probe.setAnimPhase(z);
        target->begin();
        probe.levelRow(row, unit, n, mode, flags);
        target->end();
    }
    void expectRgb(int column, Rgb want, const char* what) {
        const Texel t = target->at(column, 0);
        EXPECT_NEAR(t.r, want.r, 1e-4f) << what << " column " << column;
        EXPECT_NEAR(t.g, want.g, 1e-4f) << what << " column " << column;
        EXPECT_NEAR(t.b, want.b, 1e-4f) << what << " column " << column;
    }
    EffectProbe probe;
    std::unique_ptr<FloatTarget> target;
};

TEST_F(PaletteLevel, MonoWhiteIgnoresSpreadAndPhase) {
    for (float spread : {1.0f, 3.0f}) {
        for (float phase : {0.0f, 0.37f, 12.5f}) {
            probe.setCol(kMonoWhite, spread, phase, 0.0f);
            paletteRow(0.1f, 0.13f, 0.0f);
            for (int c = 0; c < 8; ++c) expectRgb(c, {1, 1, 1}, "Mono White");
        }
    }
}

TEST_F(PaletteLevel, RgbSidesGiveEachSideItsColourAndMoveOnByQuarterPhases) {
    const Rgb sideColour[4] = {{0.25f, 0.3f, 1.0f}, {0.1f, 1.0f, 0.3f}, {1.0f, 0.95f, 0.1f}, {1.0f, 0.1f, 0.6f}};
    probe.setCol(kRgbSides, 1.0f, 0.0f, 0.0f);
    paletteRow(0.0f, 0.1f, 0.0f);
    for (int side = 0; side < 8; ++side) expectRgb(side, sideColour[side % 4], "RGB Sides");
    // A quarter unit of colour phase moves every side on by one colour.
    probe.setCol(kRgbSides, 1.0f, 0.25f, 0.0f);
    paletteRow(0.0f, 0.1f, 0.0f);
    for (int side = 0; side < 4; ++side) expectRgb(side, sideColour[(side + 1) % 4], "RGB Sides +0.25");
}

TEST_F(PaletteLevel, GradientsAndStepPalettes) {
    // Rainbow, spread 1: x = 0 is hue 0 -> (1, 0.05, 0.05); x = 1/3 is hue 1/3 -> (0.05, 1, 0.05).
    probe.setCol(kRainbow, 1.0f, 0.0f, 0.0f);
    paletteRow(0.0f, 1.0f / 3.0f, 0.0f);
    expectRgb(0, {1.0f, 0.05f, 0.05f}, "Rainbow x 0");
    expectRgb(1, {0.05f, 1.0f, 0.05f}, "Rainbow x 1/3");
    // Spread 2 runs through the hues twice: x = 1/6 is hue 1/3 again.
    probe.setCol(kRainbow, 2.0f, 0.0f, 0.0f);
    paletteRow(1.0f / 6.0f, 0.0f, 0.0f);
    expectRgb(0, {0.05f, 1.0f, 0.05f}, "Rainbow spread 2");
    // Fire at g = 0.5 (tri 0) is its first colour, at g = 0 its second.
    probe.setCol(kFire, 1.0f, 0.0f, 0.0f);
    paletteRow(0.5f, -0.5f, 0.0f);
    expectRgb(0, {1.0f, 0.12f, 0.0f}, "Fire g 0.5");
    expectRgb(1, {1.0f, 0.86f, 0.1f}, "Fire g 0");
    // Christmas alternates shape by shape, and half a phase unit swaps the two.
    probe.setCol(kChristmas, 1.0f, 0.0f, 0.0f);
    paletteRow(0.0f, 0.0f, 0.0f);
    expectRgb(0, {1.0f, 0.08f, 0.1f}, "Christmas cell 0");
    expectRgb(1, {0.1f, 1.0f, 0.25f}, "Christmas cell 1");
    probe.setCol(kChristmas, 1.0f, 0.5f, 0.0f);
    paletteRow(0.0f, 0.0f, 0.0f);
    expectRgb(0, {0.1f, 1.0f, 0.25f}, "Christmas cell 0, phase 0.5");
}

TEST_F(PaletteLevel, CustomBlendsAndOutOfRangeIndices) {
    const Rgb a{0.9f, 0.2f, 0.1f}, b{0.1f, 0.3f, 0.8f};
    probe.setCustom(a.r, a.g, a.b, b.r, b.g, b.b);
    for (float index : {kCustom, 15.0f}) {
        probe.setCol(index, 1.0f, 0.0f, 0.0f);
        // x = 0: tri = 1, so mode 0 gives B and mode 1 (the reversed blend) gives A.
        paletteRow(0.0f, 0.0f, 0.0f);
        expectRgb(0, b, "Custom mode 0");
        paletteRow(0.0f, 0.0f, 1.0f);
        expectRgb(0, a, "Custom mode 1");
        // x = 0.25: tri = 0.5, half way.
        paletteRow(0.25f, 0.0f, 0.0f);
        expectRgb(0, {0.5f, 0.25f, 0.45f}, "Custom half way");
        // Mode 2: A and B alternate shape by shape.
        paletteRow(0.0f, 0.0f, 2.0f);
        expectRgb(0, a, "Custom mode 2 cell 0");
        expectRgb(1, b, "Custom mode 2 cell 1");
        expectRgb(2, a, "Custom mode 2 cell 2");
    }
}

TEST_F(PaletteLevel, BlinkIsDarkAtQuarterAndBrightAtThreeQuarters) {
    levelRow(0.25f, 0, 0.0f, 8.0f, kBlink, 0);
    for (int c = 0; c < 8; ++c) EXPECT_EQ(target->at(c, 0).r, 0.0f) << "cell " << c;
    levelRow(0.75f, 0, 0.0f, 8.0f, kBlink, 0);
    for (int c = 0; c < 8; ++c) EXPECT_EQ(target->at(c, 0).r, 1.0f) << "cell " << c;
}

TEST_F(PaletteLevel, AlternateBlinkNeverGoesFullyDark) {
    for (int step = 0; step < 40; ++step) {
        const float z = step * 0.1f;
        levelRow(z, 0, 0.0f, 8.0f, kAlternateBlink, 0);
        for (int c = 0; c < 8; ++c) {
            // Cells whose cell + floor(2z) is even are on, the others at 12 %.
            const bool on = (c + static_cast<int>(2.0f * z)) % 2 == 0;
            EXPECT_NEAR(target->at(c, 0).r, on ? 1.0f : 0.12f, 1e-6f) << "z " << z << " cell " << c;
        }
    }
}

TEST_F(PaletteLevel, OtherModes) {
    // Static (mode 0): full level.
    levelRow(3.3f, 1, 2.0f, 8.0f, kStatic, 0);
    for (int c = 0; c < 8; ++c) EXPECT_EQ(target->at(c, 0).r, 1.0f);
    // Breathe at z = 0.25: 0.25 + 0.75 * (0.5 + 0.5 sin(6.2831 / 4)) = 1 within 1e-6.
    levelRow(0.25f, 0, 0.0f, 8.0f, kBreathe, 0);
    EXPECT_NEAR(target->at(3, 0).r, 1.0f, 1e-5f);
    // Chase Fade, N 4, z 0: cell 1 is 0.08 + 0.92 * 0.375^3 = 0.1285156.
    levelRow(0.0f, 0, 0.0f, 4.0f, kChaseFade, 0);
    EXPECT_NEAR(target->at(1, 0).r, 0.1285156f, 1e-5f);
    // Build Up, N 8, z 1: 1.15 * 0.5 = 0.575 holds cells whose (c + 0.5) / 8 is below it: 0..4.
    levelRow(1.0f, 0, 0.0f, 8.0f, kBuildUp, 0);
    for (int c = 0; c < 8; ++c) EXPECT_EQ(target->at(c, 0).r, c <= 4 ? 1.0f : 0.0f) << "cell " << c;
}

TEST_F(PaletteLevel, TwinkleFlagDimsShapesToTwelvePercent) {
    int dimmed = 0, full = 0;
    for (float time : {0.0f, 0.2f, 0.4f, 1.0f, 7.3f}) {
        probe.setCol(kMonoWhite, 1.0f, 0.0f, time);
        levelRow(0.0f, 0, 0.0f, 8.0f, kStatic, kTwinkleFlag);
        for (int c = 0; c < 8; ++c) {
            const float lv = target->at(c, 0).r;
            EXPECT_TRUE(lv == 1.0f || std::abs(lv - 0.12f) < 1e-6f) << "lv " << lv;
            (lv == 1.0f ? full : dimmed) += 1;
        }
    }
    EXPECT_GT(dimmed, 0);
    EXPECT_GT(full, 0);
}

}  // namespace
}  // namespace fx::test
