// Reach quantisation and the pattern fit, with numbers worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "geometry/edge_texels.h"
#include "geometry/pattern_fit.h"
#include "tests/geometry_layout/layout_scenes.h"

namespace fx {
namespace {

TEST(LayoutReach, QuantisesUpToTheNextPowerOfOnePointTwoFive) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float v;
        float expected;  // 1.25^n
    } cases[] = {
        {16.0f, 18.189894f},  // n = 13
        {18.0f, 18.189894f},  // the same step: nothing is laid out again
        {40.0f, 44.408921f},  // n = 17
        {2.5f, 3.0517578f},   // n = 5
        {2.0f, 2.4414062f},   // n = 4, the smallest result
        {0.0f, 2.4414062f},
        {-7.0f, 2.4414062f},
        {nan, 2.4414062f},
        {100.0f, 108.42022f},  // n = 21
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_NEAR(quantiseReach(c.v), c.expected, c.expected * 1e-5f);
    }
    for (float v = 2.01f; v < 500.0f; v *= 1.07f) {
        const float q = quantiseReach(v);
        EXPECT_GE(q, v);
        EXPECT_LE(q, v * 1.25f * 1.00001f);
    }
}

struct FitCase {
    const char* name;
    std::vector<float> sides;    // side lengths of one ring, px
    float period;
    int32_t fit;
    std::vector<float> count;    // per side (one primitive per side)
    std::vector<float> atStart;
    float N;
};

TEST(LayoutFit, RingsOfOnePrimitivePerSide) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float third = 1.0f / 3.0f;
    const FitCase cases[] = {
        // 100 x 50 rectangle, period 40: 2.5 rounds up to 3, 1.25 down to 1.
        {"rect per side", {100, 50, 100, 50}, 40, kFitPerSide, {3, 1, 3, 1}, {0, 3, 4, 7}, 8},
        // 300 / 40 = 7.5 rounds to 8 periods over the loop: rate 8/300.
        {"rect whole loop", {100, 50, 100, 50}, 40, kFitWholeLoop,
         {8 * third, 4 * third, 8 * third, 4 * third}, {0, 8 * third, 4, 20 * third}, 8},
        {"rect off", {100, 50, 100, 50}, 40, kFitOff, {2.5f, 1.25f, 2.5f, 1.25f}, {0, 2.5f, 3.75f, 6.25f}, 7.5f},
        // 10 x 10 square: no side carries a period, but a ring counts at least one.
        {"square per side", {10, 10, 10, 10}, 40, kFitPerSide, {0, 0, 0, 0}, {0, 0, 0, 0}, 1},
        {"square whole loop", {10, 10, 10, 10}, 40, kFitWholeLoop, {0.25f, 0.25f, 0.25f, 0.25f},
         {0, 0.25f, 0.5f, 0.75f}, 1},
        // Periods of 0.5 or less (and NaN) count as 0.5.
        {"period 0", {10, 5}, 0, kFitOff, {20, 10}, {0, 20}, 30},
        {"period negative", {10, 5}, -3, kFitPerSide, {20, 10}, {0, 20}, 30},
        {"period NaN", {10, 5}, nan, kFitOff, {20, 10}, {0, 20}, 30},
        {"period 0.25", {10, 5}, 0.25f, kFitOff, {20, 10}, {0, 20}, 30},
        // Sides of 0.001 px or less carry nothing; a ring that short carries nothing either.
        {"tiny side", {100, 0.001f, 100}, 40, kFitPerSide, {3, 0, 3}, {0, 3, 3}, 6},
        {"tiny ring", {0.0005f, 0.0005f}, 40, kFitWholeLoop, {0, 0}, {0, 0}, 1},
        // Any fit other than 0 and 1 lays exact periods like "Off", but N is still rounded.
        {"fit 7", {100, 50}, 40, 7, {2.5f, 1.25f}, {0, 2.5f}, 4},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t n = int32_t(c.sides.size());
        std::vector<int32_t> side(c.sides.size()), ring(c.sides.size(), 0), first(c.sides.size(), 0);
        for (int32_t i = 0; i < n; ++i) side[size_t(i)] = i;
        PatternFit fit;
        fitPattern({c.sides}, c.sides.data(), side.data(), ring.data(), first.data(), n, c.period, c.fit, fit);
        ASSERT_EQ(fit.ringN.size(), 1u);
        EXPECT_NEAR(fit.ringN[0], c.N, 1e-4f);
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_NEAR(fit.count[size_t(i)], c.count[size_t(i)], 1e-4f) << "primitive " << i;
            EXPECT_NEAR(fit.countAtStart[size_t(i)], c.atStart[size_t(i)], 1e-4f) << "primitive " << i;
        }
    }
}

TEST(LayoutFit, PrimitivesOfOneSideShareItsRateAndEveryRingStartsAtZero) {
    // Ring 0: side 0 of 100 px in two pieces (30 + 70), side 1 of 50 px. Ring 1: one side of 80 px.
    const std::vector<std::vector<float>> sides = {{100, 50}, {80}};
    const float len[] = {30, 70, 50, 80};
    const int32_t side[] = {0, 0, 1, 0};
    const int32_t ring[] = {0, 0, 0, 1};
    const int32_t first[] = {0, 0, 0, 3};
    PatternFit fit;
    fitPattern(sides, len, side, ring, first, 4, 40, kFitPerSide, fit);
    // Side 0: 3 periods over 100 px; side 1: 1 over 50; ring 1: 2 over 80.
    const float count[] = {0.9f, 2.1f, 1.0f, 2.0f};
    const float atStart[] = {0.0f, 0.9f, 3.0f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(fit.count[size_t(i)], count[i], 1e-5f);
        EXPECT_NEAR(fit.countAtStart[size_t(i)], atStart[i], 1e-5f);
    }
    EXPECT_FLOAT_EQ(fit.ringN[0], 4.0f);
    EXPECT_FLOAT_EQ(fit.ringN[1], 2.0f);
}

TEST(LayoutFit, BuiltRectangleCarriesTheFitIntoItsTexels) {
    // A 100 x 50 slice on a 200 x 100 target: the ring runs bottom, right, top, left.
    GeomPipeline geom;
    GeomRequest req = test::requestFor(200, 100);
    auto set = test::rectSet({{20, 20, 100, 50}}, 200, 100);
    geom.build(req, set.get());
    ASSERT_EQ(geom.built().primitives().size(), 4u);
    geom.layoutBands(quantiseReach(req.reachIn), quantiseReach(req.reachOut));

    struct Case {
        int32_t fit;
        float count[4];
        float atStart[4];
        float N;
    } cases[] = {
        {kFitPerSide, {3, 1, 3, 1}, {0, 3, 4, 7}, 8},
        {kFitWholeLoop, {8 / 3.0f, 4 / 3.0f, 8 / 3.0f, 4 / 3.0f}, {0, 8 / 3.0f, 4, 20 / 3.0f}, 8},
        {kFitOff, {2.5f, 1.25f, 2.5f, 1.25f}, {0, 2.5f, 3.75f, 6.25f}, 7.5f},
    };
    const std::vector<float>& texels = geom.edgeTexels();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fit);
        req.fit = c.fit;
        EXPECT_EQ(geom.fillEdgeTexels(req), 1);
        for (int k = 0; k < 4; ++k) {
            const float* t = &texels[size_t(k) * kEdgeFloatsPerPrim];
            EXPECT_NEAR(t[4 + 2], c.atStart[k], 1e-4f) << "primitive " << k;
            EXPECT_NEAR(t[4 + 3], c.count[k], 1e-4f) << "primitive " << k;
            EXPECT_NEAR(t[12 + 1], c.N, 1e-4f);
            EXPECT_EQ(t[12 + 3], 4.0f);  // sides of the ring
        }
    }
}

}  // namespace
}  // namespace fx
