// A GL object the effect needs that the driver will not make (no name, or an error on the upload):
// the frame must pass the input through unchanged and say FF_SUCCESS, never draw an empty border
// and look fine. Each failure is made through the entry-point table, on a real context.
#include <gtest/gtest.h>

#include <vector>

#include "effect/beadrun_params.h"
#include "tests/effect/effect_target_test.h"
#include "tests/support/gl_create_fault.h"

namespace fx {
namespace {

using test::GlCreateFault;

constexpr int kW = 96;
constexpr int kH = 64;

// A clock that stands still: every frame shows the same phase, so frames compare pixel by pixel.
double stillClock() { return 100.0; }

class GlCreateFaultTest : public test::EffectTargetTest {
protected:
    GlCreateFaultTest() : EffectTargetTest(kW, kH, &stillClock) {}
    void makeEffect() {
        EffectTargetTest::makeEffect();
        effect->setValue(kRowSlices, 2);  // full frame: no preset anywhere
        effect->setValue(kRowGlow, 0);
        // Over transparent black, so that a frame drawing no border cannot pass for the input.
        effect->setValue(kRowFrameOnly, 1);
    }
    std::vector<float> frame() {
        const float nothingDrawn[4] = {0.9f, 0.1f, 0.9f, 0.1f};  // what a frame that draws nothing would leave
        return frameOver(nothingDrawn);
    }
    // Pixels that are not the input's colour.
    static int notInput(const std::vector<float>& px) {
        int n = 0;
        for (size_t i = 0; i < px.size(); i += 4) {
            for (int c = 0; c < 4; ++c) {
                if (px[i + c] != kInput[c]) {
                    ++n;
                    break;
                }
            }
        }
        return n;
    }
};

// The first frame makes, in order: the full-screen vertex array, the copy program (two shaders,
// one program), the band buffer (a vertex array and a buffer), the edge texture (a name and an
// image), the border program (two shaders, one program); the first geometry update then makes the
// three grid textures. `skip` lets the objects before the one under test succeed.
struct Case {
    GlCreateFault fault;
    int skip;
    bool recovers;  // the failure is in the update, which the next frame runs again
};

TEST_F(GlCreateFaultTest, AnObjectThatCannotBeMadePassesTheInputThrough) {
    makeEffect();
    const std::vector<float> bordered = frame();
    ASSERT_GT(notInput(bordered), 0) << "the scene must show a border when nothing fails";
    effect->deInitGL();

    const Case cases[] = {
        {GlCreateFault::kVertexArrays, 1, false}, {GlCreateFault::kBufferNames, 0, false},
        {GlCreateFault::kTextureNames, 0, false}, {GlCreateFault::kTextureImages, 0, false},
        {GlCreateFault::kShaders, 2, false},      {GlCreateFault::kShaders, 3, false},
        {GlCreateFault::kPrograms, 1, false},     {GlCreateFault::kTextureNames, 1, true},
        {GlCreateFault::kTextureNames, 3, true},  {GlCreateFault::kTextureImages, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(test::faultName(c.fault)) + " after " + std::to_string(c.skip));
        makeEffect();
        {
            test::GlCreateFaultScope fault(c.fault, c.skip);
            for (int f = 0; f < 2; ++f) EXPECT_EQ(notInput(frame()), 0) << "frame " << f;
            EXPECT_GT(fault.failed(), 0) << "the fault must have been reached";
        }
        // A failed build stays failed until GL is set up anew; a failed update runs again.
        const std::vector<float> after = frame();
        if (c.recovers) {
            EXPECT_TRUE(after == bordered) << notInput(after) << " px not the input's colour";
        } else {
            EXPECT_EQ(notInput(after), 0);
        }
        effect->deInitGL();
        effect.reset();
    }
}

}  // namespace
}  // namespace fx
