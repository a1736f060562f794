#pragma once
// The set-up of the tests that drive Beadrun's frame on a real context the way a host does: an empty
// Documents folder (the preset store's discovery must not see the machine's), the test's frame
// clock, an RGBA32F input of one colour (kInput) and a render target of the same size, with the
// process record pointing at them. The effect itself is made by the test (makeEffect).
#include <memory>
#include <vector>

#include "effect/beadrun.h"
#include "gl/gl_texture.h"
#include "plugin/fx_clock.h"
#include "tests/support/gl_context.h"
#include "tests/support/gl_target.h"
#include "tests/support/test_env.h"

namespace fx::test {

class EffectTargetTest : public GlTest {
protected:
    static constexpr float kInput[4] = {0.2f, 0.4f, 0.6f, 0.8f};

    EffectTargetTest(int width, int height, FrameClock clock) : width_(width), height_(height), clock_(clock) {}
    void SetUp() override;
    void TearDown() override;

    // A new Beadrun, initialised for the target's size.
    void makeEffect();
    // One frame over a target cleared to `clear`; answers the target's pixels.
    std::vector<float> frameOver(const float clear[4]);

    std::unique_ptr<TempDir> home;
    FrameClock previousClock = nullptr;
    GlTexture inputTex;
    std::unique_ptr<RenderTarget> target;
    FFGLTextureStruct texture{};
    FFGLTextureStruct* texturePtr = nullptr;
    ProcessOpenGLStruct host{};
    std::unique_ptr<Beadrun> effect;

private:
    int width_;
    int height_;
    FrameClock clock_;
};

}  // namespace fx::test
