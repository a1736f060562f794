// The Beadrun parameter table as the effect base registers it (in process, no host).
#include <gtest/gtest.h>

#include "effect/beadrun.h"
#include "effect/beadrun_params.h"

namespace fx {
namespace {

TEST(BeadrunParams, FortyHostParametersInRowOrder) {
    Beadrun b;
    // Each of the two colour rows takes four host parameters, the other 32 rows one each: 32 + 2 *
    // 4 = 40. That is why the first indices step from 12 to 16 to 20, and the last row sits at 39.
    EXPECT_EQ(b.desc().paramCount, 34);
    EXPECT_EQ(b.numParams(), 40u);
    EXPECT_EQ(b.firstHostIndex()[kRowColorA], 12);
    EXPECT_EQ(b.firstHostIndex()[kRowColorB], 16);
    EXPECT_EQ(b.firstHostIndex()[kRowSize], 20);
    EXPECT_EQ(b.firstHostIndex()[kRowSourceMix], 39);
    EXPECT_EQ(b.value(kRowBorder), 8.0f);
    EXPECT_EQ(b.value(kRowSpacing), 30.0f);
    EXPECT_EQ(b.value(kRowColorSpeed), 0.2f);
    EXPECT_EQ(b.textValue(kRowPresetFile), "");
    EXPECT_EQ(b.param(10)->elements.size(), 64u);
    EXPECT_EQ(b.param(10)->elements[8].name, "Dash Dot");
}

TEST(BeadrunParams, FactoryMakesAnInstance) {
    CFFGLPlugin* p = nullptr;
    ASSERT_EQ(beadrunFactory(&p), FF_SUCCESS);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->numParams(), 40u);
    // The caller owns what the factory hands out and deletes it through the base pointer.
    delete p;
    EXPECT_EQ(beadrunFactory(nullptr), FF_FAIL);
}

}  // namespace
}  // namespace fx
